// The query cache beside DB and the generations: which statements may be kept and which writes bump (a table of
// texts), a kept result answered as a clone of its own without the server, a write through any DB dropping it, a
// transaction's writes bumping at its end, a DB that sent any other statement reading the server again, no caching
// outside web requests, the size and age limits, and the generation files another process writes.

#include "core/request/data/QueryCache.h"
#include "core/request/data/Generations.h"
#include "core/request/data/SqlStatement.h"
#include "tests/core/request/data/DataAccessFixture.h"
#include "tests/support/TempFolder.h"

#include "platform/ado/Connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = SqlStatementFacts::Kind;

TEST(SqlStatementTest, WhichStatementsAreKeptAndWhichWritesBump) {
    struct Case {
        std::string sql;
        Kind kind;
        bool cacheable;
        bool logWrite;
    };
    const Case cases[] = {
        {"SELECT a FROM t WHERE id = 1;", Kind::Read, true, false},
        {"select currencyid, 'now()' AS x, \"@\" FROM c", Kind::Read, true, false},
        {"SELECT NOW()", Kind::Read, false, false},
        {"SELECT CURRENT_TIMESTAMP", Kind::Read, false, false},
        {"SELECT CURDATE() ", Kind::Read, false, false},
        {"SELECT UTC_TIMESTAMP", Kind::Read, false, false},
        {"SELECT a FROM t WHERE d < sysdate ()", Kind::Read, false, false},
        {"SELECT UNIX_TIMESTAMP(), RAND()", Kind::Read, false, false},
        {"SELECT UUID_SHORT()", Kind::Read, false, false},
        {"SELECT GET_LOCK('x', 1)", Kind::Read, false, false},
        {"SELECT LAST_INSERT_ID()", Kind::Read, false, false},
        {"SELECT FOUND_ROWS(), ROW_COUNT(), CONNECTION_ID()", Kind::Read, false, false},
        {"SELECT DATABASE()", Kind::Read, false, false},
        {"SELECT CURRENT_USER(), SESSION_USER()", Kind::Read, false, false},
        {"SELECT SLEEP(1)", Kind::Read, false, false},
        {"SELECT a FROM t FOR UPDATE", Kind::Read, false, false},
        {"SELECT a FROM t LOCK IN SHARE MODE", Kind::Read, false, false},
        {"SELECT SQL_CALC_FOUND_ROWS a FROM t LIMIT 1", Kind::Read, false, false},
        {"SELECT a INTO @x FROM t", Kind::Read, false, false},
        {"SELECT @x", Kind::Read, false, false},
        {"SELECT COUNT(*) FROM pagehit2019", Kind::Read, false, false},
        {"SELECT n FROM uniquenumber", Kind::Read, false, false},
        {"SELECT a FROM wq_logs.accesslog", Kind::Read, false, false},
        {"SELECT table_name FROM information_schema.tables", Kind::Read, false, false},
        {"/*!50000 SELECT 1 */", Kind::Write, false, false},
        {"SELECT 1 -- why", Kind::Read, false, false},
        {"SELECT 1; DELETE FROM feature", Kind::Write, false, false},
        {"SHOW TABLES", Kind::Read, false, false},
        {"START TRANSACTION;", Kind::Read, false, false},
        {"COMMIT;", Kind::EndTransaction, false, false},
        {"rollback", Kind::EndTransaction, false, false},
        {"UPDATE feature SET a = 1", Kind::Write, false, false},
        {"DELETE FROM `navigation` WHERE featureid = 3", Kind::Write, false, false},
        {"INSERT IGNORE INTO pagehit(a) VALUES(1)", Kind::Write, false, true},
        {"UPDATE uniquenumber SET n = n + 1", Kind::Write, false, true},
        {"INSERT INTO wq_logs.accesslog VALUES(1)", Kind::Write, false, true},
        {"REPLACE INTO htmlcache VALUES(1)", Kind::Write, false, true},
        {"DELETE FROM searchlog", Kind::Write, false, true},
        {"CREATE TABLE IF NOT EXISTS pagelog (id INT)", Kind::Write, false, true},
        {"TRUNCATE TABLE wq_5.pagehitarchive", Kind::Write, false, true},
        {"ALTER TABLE feature ADD x INT", Kind::Write, false, false},
        {"", Kind::Write, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const SqlStatementFacts facts = ExamineStatement(c.sql);
        EXPECT_EQ(facts.kind, c.kind);
        EXPECT_EQ(facts.cacheable, c.cacheable);
        EXPECT_EQ(facts.logWrite, c.logWrite);
    }
    EXPECT_THAT(ExamineStatement("SELECT s.a FROM wq_wendquill.site s JOIN `wq_5`.feature f JOIN WQ_5.x").databases,
                ElementsAre("wq_wendquill", "wq_5"));
    EXPECT_THAT(ExamineStatement("SELECT 'wq_7.x' FROM t").databases, IsEmpty());
}

class QueryCacheTest : public CachedDataTest {
protected:
    static std::string Name(DB& db, long id = 1) {
        auto rs = db.RunQuery("SELECT Name FROM Items WHERE Id = " + std::to_string(id) + ";");
        return rs && !rs->Eof() ? platform::CStr(rs->Fields()["Name"].Value()) : std::string("(none)");
    }
    // Changed behind the cache's back: the admin connection bumps nothing.
    void Rename(const std::string& name) { admin.Exec("UPDATE wq_91001.Items SET Name = '" + name + "' WHERE Id = 1"); }
};

TEST_F(QueryCacheTest, AKeptResultIsACloneOfItsOwnAndNeedsNoConnection) {
    DB& first = Web();
    auto rows = first.RunQuery("SELECT Id, Name FROM Items ORDER BY Id;");
    ASSERT_NE(rows, nullptr);
    rows->MoveLast();
    rows->Filter(platform::Variant("Name = 'c'"));
    Rename("changed");
    DB& second = Web();
    auto again = second.RunQuery("SELECT Id, Name FROM Items ORDER BY Id;");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(second.IsConnected()); // answered without the server
    EXPECT_EQ(again->RecordCount(), 3); // the first caller's filter and cursor are its own
    EXPECT_EQ(platform::CStr(again->Fields()["Name"].Value()), "a");
    // the same text in another database is another statement
    EXPECT_EQ(platform::CStr(second.RunQuery_WithSiteId(kOtherSiteId, "SELECT 1 AS x;")->Fields()["x"].Value()), "1");
}

TEST_F(QueryCacheTest, AWriteThroughAnyDbDropsWhatItChanged) {
    EXPECT_EQ(Name(Web()), "a");
    Rename("b1");
    EXPECT_EQ(Name(Web()), "a"); // kept
    // a write of background work in wq_91001, by a statement that names the database
    Web(false).ExecuteQuery("UPDATE wq_91001.Items SET Name = 'b2' WHERE Id = 2;");
    EXPECT_EQ(Name(Web()), "b1");
    // a write in a transaction bumps at its end
    DB& writer = Web();
    EXPECT_EQ(Name(Web(), 3), "c");
    ASSERT_TRUE(writer.BeginTransaction());
    const auto before = Generations::Instance().Of("wq_91001");
    writer.ExecuteQuery("UPDATE Items SET Name = 'c2' WHERE Id = 3;");
    EXPECT_EQ(Generations::Instance().Of("wq_91001"), before);
    EXPECT_TRUE(writer.CommitTransaction());
    EXPECT_GT(Generations::Instance().Of("wq_91001"), before);
    EXPECT_EQ(Name(Web(), 3), "c2");
    // writes to log and counter tables bump nothing
    admin.Exec("CREATE TABLE wq_91001.pagehit (id INT)");
    const auto quiet = Generations::Instance().Of("wq_91001");
    Web().ExecuteQuery("INSERT INTO pagehit VALUES (1);");
    EXPECT_EQ(Generations::Instance().Of("wq_91001"), quiet);
}

TEST_F(QueryCacheTest, ADbThatSentAnyOtherStatementAndBackgroundWorkReadTheServer) {
    EXPECT_EQ(Name(Web()), "a");
    Rename("changed");
    DB& web = Web();
    EXPECT_EQ(Name(web), "a");
    web.ExecuteQuery("SET @wq = 1;"); // changes no rows, bumps nothing
    EXPECT_EQ(Name(web), "changed");
    EXPECT_EQ(Name(Web()), "a"); // other visits still get the kept rows
    EXPECT_EQ(Name(Web(false)), "changed");
    DB& inTransaction = Web();
    ASSERT_TRUE(inTransaction.BeginTransaction());
    EXPECT_EQ(Name(inTransaction), "changed");
    inTransaction.RollbackTransaction();
}

TEST_F(QueryCacheTest, AWriteToACounterTableOutsideATransactionKeepsTheVisitsCachedReads) {
    // A first visit draws its anonymous id from the counter table before it reads its page: that changes no result
    // the cache gives, so its reads may still come from the cache; a counter written in a transaction does not.
    admin.Exec("CREATE TABLE wq_91001.uniquenumber (id BIGINT NOT NULL AUTO_INCREMENT, PRIMARY KEY(id))");
    EXPECT_EQ(Name(Web()), "a");
    Rename("changed");
    DB& visit = Web();
    EXPECT_GT(visit.ExecuteQuery("INSERT INTO uniquenumber() VALUES();"), 0);
    EXPECT_GT(visit.LastGeneratedId(), 0);
    visit.ExecuteQuery("DELETE FROM uniquenumber WHERE id = " + std::to_string(visit.LastGeneratedId()) + ";");
    EXPECT_EQ(Name(visit), "a");
    DB& inTransaction = Web();
    ASSERT_TRUE(inTransaction.BeginTransaction());
    inTransaction.ExecuteQuery("INSERT INTO uniquenumber() VALUES();");
    inTransaction.RollbackTransaction();
    EXPECT_EQ(Name(inTransaction), "changed");
}

TEST_F(QueryCacheTest, TheSizeAndAgeLimits) {
    admin.Exec("CREATE TABLE wq_91001.Big (t LONGTEXT)");
    admin.Exec("INSERT INTO wq_91001.Big VALUES (REPEAT('x', 1100000))");
    Web().RunQuery("SELECT t FROM Big;");
    EXPECT_EQ(QueryCache::Instance().Counts().entries, 0U); // over 1 MiB: not kept
    // the least recently used go when the bytes run out
    QueryCache::Instance().Configure(3000, std::chrono::seconds(30));
    for (int i = 0; i < 40; ++i) {
        Web().RunQuery("SELECT Id, Name, " + std::to_string(i) + " AS n FROM Items;");
    }
    const auto counts = QueryCache::Instance().Counts();
    EXPECT_LE(counts.bytes, 3000U);
    EXPECT_GT(counts.entries, 0U);
    EXPECT_LT(counts.entries, 40U);
    // past its life an entry is a miss
    QueryCache::Instance().Configure(1 << 20, std::chrono::seconds(0));
    EXPECT_EQ(Name(Web()), "a");
    Rename("changed");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Name(Web()), "changed");
}

// What the cache counts for an entry is what the entry holds in memory, as the allocator measures it around
// building entries (the rows read on a connection of their own, kept, the caller's cursor dropped): results of one
// small row (what most statements of a page read), of many rows with texts, and of many columns, each within 20%.
TEST_F(QueryCacheTest, AnEntryCountsWhatItHoldsInMemory) {
    admin.Exec("CREATE TABLE wq_91001.Many (Id INT PRIMARY KEY, Txt VARCHAR(100))");
    admin.Exec("INSERT INTO wq_91001.Many WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < "
               "300) SELECT n, REPEAT('y', n % 60) FROM s");
    std::string wide = "SELECT Id";
    for (int i = 0; i < 40; ++i) {
        wide += ", Name AS name" + std::to_string(i);
    }
    struct Case {
        std::string name;
        std::function<std::string(int)> sql;
        int entries;
    };
    const Case cases[] = {
        {"one small row",
         [](int i) { return "SELECT Id, Name, " + std::to_string(i) + " AS n FROM Items WHERE Id = 1"; }, 300},
        {"300 rows with texts",
         [](int i) {
             return "SELECT Id, Txt, CONCAT(Txt, 'long enough to leave the string object ', " + std::to_string(i) +
                    ") AS t FROM Many";
         },
         20},
        {"41 columns", [&wide](int i) { return wide + ", " + std::to_string(i) + " AS n FROM Items LIMIT 1"; }, 200},
    };
    platform::Connection connection;
    connection.Open(SiteString(kSiteId));
    QueryCache::Instance().Configure(64 << 20, std::chrono::seconds(30));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connection.Execute(c.sql(-1)); // the connection's buffers grown before the count
        std::vector<std::string> texts;
        for (int i = 0; i < c.entries; ++i) {
            texts.push_back(c.sql(i));
        }
        const std::size_t counted = QueryCache::Instance().Counts().bytes;
        const std::size_t allocated = mallinfo2().uordblks;
        for (const std::string& sql : texts) {
            auto rows = connection.Execute(sql);
            ASSERT_NE(rows, nullptr);
            QueryCache::Instance().Store("wq_91001", sql, {}, *rows);
        }
        const double byCache = static_cast<double>(QueryCache::Instance().Counts().bytes - counted);
        const double byAllocator = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(allocated);
        ASSERT_GT(byCache, 0);
        EXPECT_NEAR(byCache / byAllocator, 1.0, 0.2) << "counted " << byCache << " bytes, allocated " << byAllocator;
    }
    connection.Close();
}

TEST_F(QueryCacheTest, ALargeCacheSpreadOverShardsKeepsAndDropsLikeOne) {
    QueryCache::Instance().Configure(64 << 20, std::chrono::seconds(30)); // 16 shards of their own locks
    const auto query = [](int i) { return "SELECT Id, Name, " + std::to_string(i) + " AS n FROM Items ORDER BY Id;"; };
    for (int i = 0; i < 40; ++i) {
        Web().RunQuery(query(i));
    }
    EXPECT_EQ(QueryCache::Instance().Counts().entries, 40U);
    Rename("changed");
    for (int i = 0; i < 40; ++i) {
        DB& reader = Web();
        const auto rows = reader.RunQuery(query(i));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(platform::CStr(rows->Fields()["Name"].Value()), "a");
        EXPECT_FALSE(reader.IsConnected());
    }
    // a write through DB makes every result of the database old, whichever shard holds it
    Web(false).ExecuteQuery("UPDATE Items SET Name = 'written' WHERE Id = 1;");
    for (int i = 0; i < 40; ++i) {
        const auto rows = Web().RunQuery(query(i));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(platform::CStr(rows->Fields()["Name"].Value()), "written");
    }
    QueryCache::Instance().Configure(1 << 20, std::chrono::seconds(30));
    EXPECT_EQ(QueryCache::Instance().Counts().entries, 0U);
    EXPECT_EQ(QueryCache::Instance().Counts().bytes, 0U);
}

// A write to one table drops every kept result that read it and leaves every other, whether this process or
// another one of the installation sent it (through its generation files and this process's watch of them).
class TableGenerationsTest : public QueryCacheTest {
protected:
    void SetUp() override {
        QueryCacheTest::SetUp();
        admin.Exec({"CREATE TABLE wq_91001.Other (Id INT PRIMARY KEY, Name VARCHAR(50))",
                    "INSERT INTO wq_91001.Other VALUES (1, 'o')", "CREATE TABLE wq_91001.Third (Id INT PRIMARY KEY)",
                    "INSERT INTO wq_91001.Third VALUES (1)", "CREATE TABLE wq_91002.Remote (Id INT PRIMARY KEY)",
                    "INSERT INTO wq_91002.Remote VALUES (1)"});
        std::filesystem::create_directories(root.At("cache/generation"));
        Generations::Instance().SetFolder(root.At("cache/generation"));
        ASSERT_TRUE(Generations::Instance().StartWatch());
        // the databases' folders are made by their first writes, which count as writes to every table once
        Web(false).ExecuteQuery("UPDATE Third SET Id = Id WHERE Id = -1;");
        Web(false).ExecuteQuery("UPDATE wq_91002.Remote SET Id = Id WHERE Id = -1;");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void TearDown() override {
        Generations::Instance().StopWatch();
        Generations::Instance().SetFolder(""); // the folder goes with the test
        QueryCacheTest::TearDown();
    }
    // The statements through one DB of this process, or of another program of the installation.
    void Write(bool elsewhere, const std::vector<std::string>& statements) {
        if (elsewhere) {
            std::string command =
                "WQ_ROOT='" + root.Path().string() + "' '" + WQ_DB_WRITE_PROGRAM + "' '" + SiteString(kSiteId) + "'";
            for (const std::string& statement : statements) {
                command += " '" + statement + "'";
            }
            std::system(command.c_str()); // a failed write fails the program: what it named is bumped all the same
            return;
        }
        DB& db = Web(false);
        for (const std::string& statement : statements) {
            if (statement == "BEGIN") {
                db.BeginTransaction();
            } else if (statement == "ROLLBACK") {
                db.RollbackTransaction();
            } else {
                db.ExecuteQuery2(statement, false);
            }
        }
    }
    TempFolder root;
};

TEST_F(TableGenerationsTest, AWriteDropsWhatReadItsTablesAndLeavesTheRest) {
    const std::vector<std::string> reads = {
        "SELECT Name FROM Items WHERE Id = 1;",                       // 0: one table
        "SELECT i.Name FROM Items i JOIN Other o ON o.Id = i.Id;",    // 1: joined
        "SELECT Name FROM Other WHERE Id IN (SELECT Id FROM Third);", // 2: a subquery
        "SELECT Id FROM Third UNION SELECT Id FROM wq_91002.Remote;", // 3: a UNION, across databases
        "SELECT Id FROM wq_91002.Remote;",                            // 4: qualified
        "SELECT Id FROM Other;",                                      // 5: another table
    };
    struct Case {
        const char* what;
        std::vector<std::string> statements;
        std::vector<std::size_t> dropped; // the reads that must go
    };
    const Case cases[] = {
        {"an unqualified write to one table", {"UPDATE Items SET Name = Name WHERE Id = 1;"}, {0, 1}},
        {"a qualified write to another database", {"UPDATE wq_91002.Remote SET Id = Id;"}, {3, 4}},
        {"a write to the subquery's table", {"DELETE FROM Third WHERE Id = -1;"}, {2, 3}},
        {"an ALTER", {"ALTER TABLE Other ADD COLUMN x INT;"}, {1, 2, 5}},
        {"a failed write", {"UPDATE Items SET Nope = 1;"}, {0, 1}},
        {"a rolled-back transaction", {"BEGIN", "INSERT INTO Third VALUES (7);", "ROLLBACK"}, {2, 3}},
        {"a table no read names", {"CREATE TABLE Fourth (Id INT);"}, {}},
        {"a write whose tables cannot be named: every table of its database",
         {"ANALYZE TABLE Items;"},
         {0, 1, 2, 3, 5}},
    };
    for (const bool elsewhere : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (elsewhere ? ", in another process" : ", in this process"));
            admin.Exec("DROP TABLE IF EXISTS wq_91001.Fourth");
            admin.Exec("ALTER TABLE wq_91001.Other DROP COLUMN IF EXISTS x");
            QueryCache::Instance().Clear();
            for (const std::string& read : reads) {
                Web().RunQuery(read);
            }
            for (const std::string& read : reads) {
                ASSERT_NE(QueryCache::Instance().Find("wq_91001", read), nullptr) << read;
            }
            Write(elsewhere, c.statements);
            // the dropped ones go (at once here; within moments from another process), the others stay
            std::vector<bool> gone(reads.size(), false);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            for (bool waiting = true; waiting && std::chrono::steady_clock::now() < until;) {
                waiting = false;
                for (const std::size_t i : c.dropped) {
                    gone[i] = gone[i] || QueryCache::Instance().Find("wq_91001", reads[i]) == nullptr;
                    waiting = waiting || !gone[i];
                }
                if (waiting) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(elsewhere ? 200 : 0)); // a drop too many is seen
            for (std::size_t i = 0; i < reads.size(); ++i) {
                const bool dropped = std::find(c.dropped.begin(), c.dropped.end(), i) != c.dropped.end();
                EXPECT_EQ(gone[i] || QueryCache::Instance().Find("wq_91001", reads[i]) == nullptr, dropped) << reads[i];
            }
        }
    }
}

// A visit reads the same rows once: with the query cache off, the second of two same reads of one DB is answered
// from what it read, until something could have changed them for it.
TEST_F(QueryCacheTest, AVisitsSecondSameReadIsAnsweredFromItsFirstUntilAWriteOrALock) {
    QueryCache::Instance().Configure(0, std::chrono::seconds(30));
    admin.Exec("CREATE TABLE wq_91001.Other (Id INT PRIMARY KEY)");
    struct Case {
        const char* what;
        bool web;
        std::function<void(DB& db)> between; // after the first read, before the second
        bool fresh;                          // the second read goes to the server
    };
    const Case cases[] = {
        {"nothing between", true, [](DB&) {}, false},
        {"background work keeps none", false, [](DB&) {}, true},
        {"a write of this DB, to another table", true,
         [](DB& db) { db.ExecuteQuery("UPDATE Other SET Id = Id WHERE Id = -1;"); }, true},
        {"a session setting", true, [](DB& db) { db.ExecuteQuery("SET @wq = 1;"); }, true},
        {"a locking read", true, [](DB& db) { db.RunQuery("SELECT Id FROM Items WHERE Id = 2 FOR UPDATE;"); }, true},
        {"another read", true, [](DB& db) { db.RunQuery("SELECT Id FROM Other;"); }, false},
        {"another DB's write to the table", true,
         [this](DB&) { Web(false).ExecuteQuery("UPDATE Items SET Name = Name WHERE Id = -1;"); }, true},
        {"another DB's write to another table", true,
         [this](DB&) { Web(false).ExecuteQuery("UPDATE Other SET Id = Id WHERE Id = -1;"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rename("a");
        DB& db = Web(c.web);
        EXPECT_EQ(Name(db), "a");
        Rename("changed"); // behind the DB's back: a read of the server sees it
        c.between(db);
        EXPECT_EQ(Name(db), c.fresh ? "changed" : "a");
        EXPECT_EQ(Name(Web(c.web)), "changed"); // another visit reads its own
    }
    // inside a transaction, whose writes bump only at its end, a read sees the transaction's own write
    Rename("a");
    DB& db = Web();
    EXPECT_EQ(Name(db), "a");
    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_EQ(Name(db), "a");
    db.ExecuteQuery("UPDATE Items SET Name = 'in the transaction' WHERE Id = 1;");
    EXPECT_EQ(Name(db), "in the transaction");
    db.RollbackTransaction();
    EXPECT_EQ(Name(db), "a");
}

TEST(GenerationsTest, ACounterKeptByItsReaderFollowsEveryBumpOfWhatItStandsFor) {
    Generations generations;
    generations.SetFolder(""); // no files
    const auto text = generations.CounterOf("WQ_5", "Text");
    EXPECT_EQ(text, generations.CounterOf("wq_5", "text")); // one counter, whatever the case, at one address
    const auto every = generations.CounterOf("wq_5");
    EXPECT_EQ(every, generations.CounterOf("wq_5", ""));
    const auto feature = generations.CounterOf("wq_5", "feature");
    const auto other = generations.CounterOf("wq_6", "text");
    struct Step {
        const char* what;
        std::function<void()> bump;
        bool text, every, feature, other; // which counters move
    };
    const Step steps[] = {
        {"a write to the table", [&] { generations.Bump("wq_5", "TEXT"); }, true, true, false, false},
        {"a write to another table", [&] { generations.Bump("wq_5", "feature"); }, false, true, true, false},
        {"a write to every table of the database", [&] { generations.Bump("wq_5"); }, true, true, true, false},
        {"a table name that is no file's counts as every table", [&] { generations.Bump("wq_5", "a b"); }, true, true,
         true, false},
        {"a write to another database", [&] { generations.Bump("wq_6", "text"); }, false, false, false, true},
        {"everything", [&] { generations.BumpAll(); }, true, true, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before =
            std::array{generations.Of(text), generations.Of(every), generations.Of(feature), generations.Of(other)};
        step.bump();
        EXPECT_EQ(generations.Of(text) > before[0], step.text);
        EXPECT_EQ(generations.Of(every) > before[1], step.every);
        EXPECT_EQ(generations.Of(feature) > before[2], step.feature);
        EXPECT_EQ(generations.Of(other) > before[3], step.other);
    }
    generations.CounterOf("wq_7", "new"); // other counters are made beside them, and these stay
    EXPECT_EQ(text, generations.CounterOf("wq_5", "text"));
    EXPECT_EQ(generations.Of("wq_5", "text"), generations.Of(text));
}

TEST(GenerationsTest, AFileAnotherProcessWroteBumpsItsTable) {
    TempFolder folder;
    // a file of the one-file-a-database layout gives way to the database's folder
    std::ofstream(folder.At("wq_7")) << "1\n";
    Generations generations;
    generations.SetFolder(folder.Path().string());
    generations.Bump("wq_7", "text");
    std::ifstream own(folder.At("wq_7/text"));
    std::string writer;
    std::getline(own, writer);
    EXPECT_EQ(writer, std::to_string(::getpid()));
    EXPECT_TRUE(std::filesystem::exists(folder.At("wq_7/.any")));
    EXPECT_EQ(generations.LastWriteFile("WQ_7"), folder.At("wq_7/.any"));
    ASSERT_TRUE(generations.StartWatch());
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a bump too many would be there by now
    };
    const auto text = generations.Of("wq_7", "text");
    const auto feature = generations.Of("wq_7", "feature");
    generations.Bump("wq_7", "text");                  // its own write is counted once
    std::ofstream(folder.At("wq_7/feature")) << "1\n"; // another process's write to another table
    waitFor([&] { return generations.Of("wq_7", "feature") > feature; });
    EXPECT_EQ(generations.Of("wq_7", "feature"), feature + 1);
    EXPECT_EQ(generations.Of("wq_7", "text"), text + 1);
    // another process's write to every table of a database
    const auto every = generations.Of("wq_7", "text");
    std::ofstream(folder.At("wq_7/.all")) << "1\n";
    waitFor([&] { return generations.Of("wq_7", "text") > every; });
    EXPECT_EQ(generations.Of("wq_7", "text"), every + 1);
    // a database folder another process made: what it wrote there before the watch saw the folder is not lost
    const auto eight = generations.Of("wq_8", "text");
    std::filesystem::create_directory(folder.At("wq_8"));
    std::ofstream(folder.At("wq_8/feature")) << "1\n";
    waitFor([&] { return generations.Of("wq_8", "text") > eight; });
    EXPECT_GT(generations.Of("wq_8", "text"), eight);
    generations.BumpAll();
    EXPECT_EQ(generations.Of("wq_never", "t"), 2U) << "the start of the watch and this bump move every counter";
    generations.StopWatch();
}

// A bump writes its process's id over what the file held (cut to its length: a longer id of another process leaves
// nothing behind) and moves the time of the database's last write, also when the files are there already.
TEST(GenerationsTest, ABumpWritesItsIdOverALongerOneAndMovesTheTimeOfTheLastWrite) {
    TempFolder folder;
    Generations generations;
    generations.SetFolder(folder.Path().string());
    generations.Bump("wq_9", "text");
    std::ofstream(folder.At("wq_9/text")) << "1234567890123\nleft over\n";
    const auto before = std::filesystem::last_write_time(folder.At("wq_9/.any"));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    generations.Bump("wq_9", "text");
    std::ifstream file(folder.At("wq_9/text"), std::ios::binary);
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, std::to_string(::getpid()) + "\n");
    EXPECT_GT(std::filesystem::last_write_time(folder.At("wq_9/.any")), before);
    EXPECT_GT(std::filesystem::last_write_time(folder.At("wq_9/text")), before);
}

} // namespace
} // namespace wq::test
