/*
 * Runs statements through DB and the helpers built on it against real site databases, and compares
 * three things: the value handed back, what the visit's test utility recorded (reports, mails,
 * error code), and the state left on the server or connection. Tables are prepared and inspected
 * through the admin connection, apart from the DB under test. Failures mostly come back as null,
 * -1 or 0, with a report whose texts have their secrets masked. One fixture works on a small Items
 * table, the other on a user with a password, to follow failures to connect.
 */
#include "core/request/data/DB.h"
#include "core/request/data/ByteArrSafeRs.h"
#include "core/request/data/DBCommand.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/data/queryBuilder.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Date.h"
#include "tests/core/request/data/DataAccessFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <chrono>
#include <cstdint>
#include <memory>

namespace wq::test {
namespace {

using platform::Recordset;

// The counts in the tests rest on the three rows made here: ids 1 to 3, two of them with Qty 1 and
// one with Qty 2. The next insert therefore gets id 4.
class DBTest : public DataAccessTest {
protected:
    void SetUp() override {
        DataAccessTest::SetUp();
        // There is no IF NOT EXISTS, so the site database must come from the base's SetUp without
        // an Items table.
        admin.Exec("CREATE TABLE wq_91001.Items (Id INT AUTO_INCREMENT PRIMARY KEY, Name VARCHAR(50), "
                   "Tmp VARCHAR(50) NOT NULL DEFAULT '', Qty INT NOT NULL DEFAULT 0)");
        admin.Exec("INSERT INTO wq_91001.Items (Name, Qty) VALUES ('a', 1), ('b', 1), ('c', 2)");
    }
};

TEST_F(DBTest, RunQueryGivesStaticRecordSetThatOutlivesTheConnection) {
    auto rs = db().RunQuery("SELECT Id, Name FROM Items ORDER BY Id;");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->CursorType(), platform::adOpenStatic);
    EXPECT_EQ(rs->LockType(), platform::adLockReadOnly);
    // Closing before the first read shows that the rows were already fetched in full and do not
    // depend on the server any more.
    db().ShutDown(); // the record set needs no connection
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(rs->Fields()["Name"].Value().AsString(), "a");
    // A later statement opens the connection again.
    EXPECT_EQ(db().ExecuteQuery("UPDATE Items SET Qty=Qty WHERE Qty=1;"), 2);
    EXPECT_TRUE(utility.reports.empty());
}

TEST_F(DBTest, ExecuteQueryCountsMatchedRows) {
    // Rows whose value does not change still count: update-else-insert relies on it.
    EXPECT_EQ(db().ExecuteQuery("UPDATE Items SET Qty=1 WHERE Qty=1;"), 2);
    // 0 means that the statement ran and matched nothing; a statement that fails gives -1, so the
    // two must not be treated alike.
    EXPECT_EQ(db().ExecuteQuery("UPDATE Items SET Qty=1 WHERE Id=999;"), 0);
    EXPECT_EQ(db().ExecuteQuery("INSERT INTO Items (Name) VALUES ('d');"), 1);
    EXPECT_EQ(db().GetLastInsertId(), 4);
}

TEST_F(DBTest, FailedStatementsReportOnlyWhenAsked) {
    EXPECT_EQ(db().ExecuteQuery2("UPDATE NoSuchTable SET x=1;", false), -1);
    EXPECT_EQ(db().RunQuery2("SELECT * FROM NoSuchTable;", 0, false, false), nullptr);
    EXPECT_EQ(utility.reportCalls, 0);

    // The same statement as above, now through the form that reports, so the difference lies in
    // the report and not in the returned -1.
    EXPECT_EQ(db().ExecuteQuery("UPDATE NoSuchTable SET x=1;"), -1);
    ASSERT_EQ(utility.reports.size(), 1u);
    const auto& r = utility.reports[0];
    EXPECT_EQ(r.module, "DB");
    EXPECT_EQ(r.method, "ExecuteQuery");
    EXPECT_EQ(r.message, "psQuery=UPDATE NoSuchTable SET x=1;");
    EXPECT_EQ(r.source, "ADODB.Connection");
    EXPECT_NE(r.description.find("doesn't exist"), std::string::npos) << r.description;
}

TEST_F(DBTest, FailedQueryReportsStatementAndStep) {
    EXPECT_EQ(db().RunQuery("SELEC 1;"), nullptr);
    ASSERT_EQ(utility.reports.size(), 1u);
    EXPECT_EQ(utility.reports[0].method, "RunQuery");
    // The first semicolon belongs to the statement, the second separates it from lPos, the step at
    // which the call failed.
    EXPECT_EQ(utility.reports[0].message, "psQuery=SELEC 1;; lPos: 4");
}

TEST_F(DBTest, ReportedStatementsCarryNoPasswordOrHash) {
    db().ExecuteQuery("UPDATE NoSuchTable SET Password='Secr3t', Name='bob' WHERE PwHash='abc123';");
    // This statement fails as well, yet the list keeps a single entry, that of the first failure.
    // Tests that want to see a later report have to clear the list before it.
    db().RunQuery("SELECT 1 FROM NoSuchTable;");
    ASSERT_EQ(utility.reports.size(), 1u);
    // The literal is masked by the column it is compared with or assigned to: Password and PwHash
    // are hidden, while Name keeps 'bob' so that the report stays useful.
    EXPECT_EQ(utility.reports[0].message,
              "psQuery=UPDATE NoSuchTable SET Password='***', Name='bob' WHERE PwHash='***';");
}

// The server quotes the statement near a syntax error and the value of a duplicate key in its own
// message: a secret the statement text hides must not come back through that message.
TEST_F(DBTest, ServerMessagesCarryNoSecretTheStatementHides) {
    admin.Exec("CREATE TABLE wq_91001.Acc (id INT PRIMARY KEY, name VARCHAR(50), webmasterpassword VARCHAR(100), "
               "passwordhash VARCHAR(200) UNIQUE)");
    // This row makes the later insert of the same hash break the UNIQUE key, which brings the
    // value into the server's message without any syntax error.
    admin.Exec("INSERT INTO wq_91001.Acc (id, passwordhash) VALUES (1, 'dup$ecretHash')");
    // Longer than the piece of a statement the server quotes, so its message breaks off inside the
    // secret and no closing quote marks the end. The case looks for the first 40 characters,
    // because the whole secret could not appear in a shortened message anyway.
    const std::string longSecret(120, 'q');
    struct Case {
        const char* name;
        // Text that may appear neither in the description nor in the message of the report.
        std::string secret;
        std::string serverSays; // a piece of the server's message that must survive
        std::function<void()> run;
    };
    // In the syntax cases the error stands before the secret, because the server quotes the
    // statement from the error onwards; an error after it would leave the secret out of the
    // message and test nothing.
    const std::vector<Case> cases = {
        {"syntax error before a password literal", "the secret", "near",
         [&] { db().ExecuteQuery("UPDATE Acc SET name = 'a', , webmasterpassword = 'the secret';"); }},
        {"the server cuts a long secret", longSecret.substr(0, 40), "...",
         [&] { db().RunQuery("SELECT * FROM Acc WHERE name = 'a' AND AND passwordhash = '" + longSecret + "';"); }},
        {"a quote escaped inside the secret", "it\\'s mine", "near",
         [&] { db().ExecuteQuery("UPDATE Acc SET , webmasterpassword = 'it\\'s mine';"); }},
        {"duplicate key on a hash column", "dup$ecretHash", "Duplicate entry",
         [&] { db().ExecuteQuery("INSERT INTO Acc (id, passwordhash) VALUES (2, 'dup$ecretHash');"); }},
        {"a bound password parameter", "bound 'secret'", "near",
         [&] {
             DBCommand bad;
             // The second placeholder belongs to webmasterpassword, so the value to hide has to be
             // found by its position. That value contains quotes itself, so masking may not stop
             // at the first one.
             bad.SetQuery("UPDATE Acc SET name = ?, , webmasterpassword = ?;");
             bad.AddStringInputParam("bob");
             bad.AddStringInputParam("bound 'secret'");
             bad.ExecuteQuery(db());
         }},
        {"a builder insert naming a reserved word", "builder-secret", "near",
         [&] {
             auto builder = utility.DataBases()->GetInsertUpdateQueryBuilder();
             builder->TableName("Acc");
             builder->AddStringUpdateParam("passwordhash", "builder-secret");
             // key is a reserved word in MySQL, so the INSERT the builder writes does not parse
             // and the server quotes part of it.
             builder->AddLongUpdateParam("key", 1);
             builder->ExecuteInsertQuery(db());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to start from an empty list, or the report of the first would stand for
        // all.
        utility.reports.clear();
        c.run();
        ASSERT_EQ(utility.reports.size(), 1u);
        const auto& description = utility.reports[0].description;
        // The server's own words must still be there, so blanking the whole description would not
        // pass; the stars then show that something was masked and not merely absent.
        EXPECT_THAT(description, ::testing::HasSubstr(c.serverSays));
        EXPECT_THAT(description, ::testing::HasSubstr("***"));
        EXPECT_THAT(description, ::testing::Not(::testing::HasSubstr(c.secret)));
        EXPECT_THAT(utility.reports[0].message, ::testing::Not(::testing::HasSubstr(c.secret)));
    }
}

// 5000000000 does not fit in 32 bits: cut down to them it would become 705032704. Both ways to the
// id, DB and the builder, are checked with such a value.
TEST_F(DBTest, LastInsertIdIsTheWhole64BitId) {
    admin.Exec("CREATE TABLE wq_91001.Big (Id BIGINT AUTO_INCREMENT PRIMARY KEY, Name VARCHAR(10)) "
               "AUTO_INCREMENT=5000000000");
    EXPECT_EQ(db().ExecuteQuery("INSERT INTO Big (Name) VALUES ('a');"), 1);
    EXPECT_EQ(db().GetLastInsertId(), std::int64_t{5000000000});
    // The builder's insert hands the id on whole.
    queryBuilder builder;
    builder.Configure(&utility);
    builder.AddStringField("Name", "b");
    EXPECT_EQ(builder.ExecuteInsert_WithSiteId(db(), kSiteId, "Big"), std::int64_t{5000000001});
    EXPECT_TRUE(utility.reports.empty());

    // The id the last statement generated comes from the client library, without a statement: 0 after one that
    // generated none.
    const long selects = SessionStatus("Com_select");
    EXPECT_EQ(db().ExecuteQuery("INSERT INTO Big (Name) VALUES ('c');"), 1);
    EXPECT_EQ(db().LastGeneratedId(), std::int64_t{5000000002});
    // The server's count of SELECT statements in this session has not moved, so the id was given
    // without asking the server.
    EXPECT_EQ(SessionStatus("Com_select"), selects);
    EXPECT_EQ(db().ExecuteQuery("UPDATE Big SET Name = 'd' WHERE Id = 5000000002;"), 1);
    EXPECT_EQ(db().LastGeneratedId(), 0);
    // The two calls part ways after an UPDATE: LastGeneratedId speaks of the last statement and
    // gives 0, while GetLastInsertId still gives the id of the last insert in the session.
    EXPECT_EQ(db().GetLastInsertId(), std::int64_t{5000000002});
    // A DB that was not configured has no connection to ask, and answers 0 without trying to open
    // one.
    DB unopened;
    EXPECT_EQ(unopened.LastGeneratedId(), 0);
}

TEST_F(DBTest, GetIdFindsRowByTemporaryIdentifierAndClearsIt) {
    // The doubled quote is SQL escaping, so the stored identifier is tmp-o'k. GetId is given that
    // plain text below and has to escape it itself.
    admin.Exec("INSERT INTO wq_91001.Items (Name, Tmp) VALUES ('e', 'tmp-o''k')");
    const long before = SessionStatus("Com_update");
    EXPECT_EQ(db().GetId("Items", "Id", "Tmp", "missing"), 0);
    EXPECT_EQ(SessionStatus("Com_update"), before); // no UPDATE for a missing identifier
    EXPECT_EQ(db().GetId("Items", "Id", "Tmp", "tmp-o'k"), 4);
    // Once found, the identifier is emptied in the row, so it cannot lead to the same row a second
    // time.
    EXPECT_EQ(AdminValue("SELECT Tmp FROM wq_91001.Items WHERE Id=4"), "");
    EXPECT_TRUE(utility.reports.empty());
}

TEST_F(DBTest, SiteCallsRunInTheOtherSiteAndRestoreTheDefault) {
    admin.Exec("CREATE TABLE wq_91002.Items (Id INT AUTO_INCREMENT PRIMARY KEY, Name VARCHAR(50))");
    EXPECT_EQ(db().ExecuteQuery_WithSiteId(kOtherSiteId, "INSERT INTO Items (Name) VALUES ('x'), ('y');"), 2);
    // DATABASE() is evaluated by the server, so it proves where the statement ran, and the count
    // proves that the insert went to the same place.
    auto rs = db().RunQuery_WithSiteId(kOtherSiteId, "SELECT DATABASE() AS d, COUNT(*) AS n FROM Items;");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->Fields()["d"].Value().AsString(), "wq_91002");
    EXPECT_EQ(platform::CLng(rs->Fields()["n"].Value()), 2);
    EXPECT_EQ(db().Conn()->DefaultDatabase(), "wq_91001");

    auto reader = db().GetByteArrSafeRs_WithSiteId(kOtherSiteId, "SELECT Name FROM Items ORDER BY Id;");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->FieldStringValByName("Name"), "x");

    // A site without a database: nothing, no report, and the default database stays.
    EXPECT_EQ(db().RunQuery_WithSiteId(kMissingSiteId, "SELECT 1;"), nullptr);
    // A missing site gives 0 here, not the -1 of a failed statement, so the caller cannot tell it
    // from an UPDATE that matched no row.
    EXPECT_EQ(db().ExecuteQuery_WithSiteId(kMissingSiteId, "UPDATE Items SET Name='z';"), 0);
    EXPECT_EQ(db().Conn()->DefaultDatabase(), "wq_91001");
    EXPECT_EQ(utility.reportCalls, 0);

    // A statement that fails inside the other site restores the default too.
    EXPECT_EQ(db().RunQuery_WithSiteId(kOtherSiteId, "SELECT * FROM NoSuchTable;", false), nullptr);
    EXPECT_EQ(db().Conn()->DefaultDatabase(), "wq_91001");
}

TEST_F(DBTest, CallsSurviveTheVisitDroppingTheDatabaseOnAReport) {
    // A fatal report shuts the visit down, which releases its DB while the call is still running.
    utility.dropDbOnReport = true;
    // A raw pointer is used on purpose: a second shared_ptr held by the test would keep the DB
    // alive and hide a call that touches its object after the visit let go of it.
    DB* raw = utility.db.get();
    // The plain ExecuteQuery gives -1 for a failed statement; through the site form, with the DB
    // dropped on the way, the result is 0.
    EXPECT_EQ(raw->ExecuteQuery_WithSiteId(kOtherSiteId, "UPDATE NoSuchTable SET x=1;"), 0);
    EXPECT_EQ(utility.db, nullptr);
    EXPECT_EQ(utility.reports.size(), 1u);

    // The first half left the visit without a DB, so a new one is set up before the same drop is
    // tried through a helper that gets its DB from the visit.
    utility.db = std::make_shared<DB>();
    utility.db->Configure(&utility, SiteString(kSiteId));
    utility.reports.clear();
    utility.DataBases()->AddColumnIfMissing("NoSuchTable", "x", "INT");
    EXPECT_EQ(utility.db, nullptr);
    EXPECT_EQ(utility.reports.size(), 1u);
    utility.db = std::make_shared<DB>(); // for TearDown
}

// Connects as a user with a password, so that a failed connection has a secret in its connection
// string that could reach a report.
class DBConnectionTest : public DataAccessTest {
protected:
    void SetUp() override {
        DataAccessTest::SetUp();
        // A user left by a run that was broken off would make CREATE USER fail.
        admin.Exec("DROP USER IF EXISTS 'wq_dbtest'@'localhost'");
        admin.Exec("CREATE USER 'wq_dbtest'@'localhost' IDENTIFIED BY 'Secr3t-pw'");
        admin.Exec("GRANT ALL ON *.* TO 'wq_dbtest'@'localhost'");
        // The diagnosis asks the master database; the test server has one only while these tests run.
        createdMaster = AdminValue("SHOW DATABASES LIKE 'wq_wendquill'") == "<no row>";
        // The flag remembers whether the master database was made here, so that TearDown leaves
        // one alone that was there before.
        if (createdMaster) {
            admin.Exec("CREATE DATABASE wq_wendquill");
        }
    }
    void TearDown() override {
        if (createdMaster) {
            admin.Exec("DROP DATABASE IF EXISTS wq_wendquill");
        }
        admin.Exec("DROP USER IF EXISTS 'wq_dbtest'@'localhost'");
        DataAccessTest::TearDown();
    }
    // The base string with the password user in place of the test server's own.
    static std::string PasswordString(const std::string& database) {
        // Server, socket and port are taken over from the base string, and the last two only if it
        // has them, so the test reaches the same server whichever way that one is addressed.
        const platform::ConnectionString base(BaseConnectionString());
        std::string s = "Server=" + base.Server() + ";";
        if (!base.Socket().empty()) {
            s += "Socket=" + base.Socket() + ";";
        }
        if (base.Port()) {
            s += "Port=" + std::to_string(*base.Port()) + ";";
        }
        return s + "Uid=wq_dbtest;Pwd=Secr3t-pw;Database=" + database + ";";
    }
    bool createdMaster = false;
};

TEST_F(DBConnectionTest, MissingSiteDatabaseGivesCodeFourAndOneReportWithoutPassword) {
    DB site;
    site.Configure(&utility, PasswordString("wq_91003"));
    // Both calls need the connection and both fail, but the report and the code come once, from
    // the attempt to connect, as the method name Conn shows.
    EXPECT_EQ(site.RunQuery("SELECT 1;"), nullptr);
    EXPECT_EQ(site.ExecuteQuery("UPDATE x SET y=1;"), -1);
    EXPECT_EQ(utility.errorCode, ShutDownReasonSiteDbNotFound);
    ASSERT_EQ(utility.reports.size(), 1u);
    const auto& r = utility.reports[0];
    EXPECT_EQ(r.module, "DB");
    EXPECT_EQ(r.method, "Conn");
    // rfind with position 0 matches at the start of the text alone, so this checks how the message
    // begins.
    EXPECT_EQ(r.message.rfind("msDefaultDatabase=;msDb=", 0), 0u) << r.message;
    // User and database stay readable around the hidden password, so the report still tells which
    // connection failed.
    EXPECT_NE(r.message.find("Uid=wq_dbtest;Pwd="), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(";Database=wq_91003;;"), std::string::npos) << r.message;
    for (const auto& text : {r.message, r.source, r.description}) {
        EXPECT_EQ(text.find("Secr3t"), std::string::npos) << text;
    }
}

TEST_F(DBConnectionTest, OtherConnectionFailuresAreReportedWithoutDiagnosis) {
    // Missing databases whose names are not of the site form: reported, but no diagnosis and no
    // code, although the master database is there to ask.
    for (const std::string database : {"nosuchdb", "wq_", "wq_12a", "wq_91003x"}) {
        SCOPED_TRACE(database);
        // Each name gets a utility of its own, so the count of one report and the unset code
        // belong to that name.
        TestUtility local;
        DB other;
        other.Configure(&local, PasswordString(database));
        // The false argument silences a failed statement, not a failed connection: the report
        // below is made all the same, under the method Conn.
        EXPECT_EQ(other.ExecuteQuery2("SELECT 1;", false), -1);
        EXPECT_EQ(local.errorCode, ShutDownReasonNone);
        ASSERT_EQ(local.reports.size(), 1u);
        EXPECT_EQ(local.reports[0].method, "Conn");
        EXPECT_EQ(local.reports[0].message.find("Secr3t"), std::string::npos);
    }
}

TEST_F(DBTest, SlowQuerySendsOneAlertAboveFiveSeconds) {
    // A clock that moves on by a fixed step at every reading: start and end of a query differ by it.
    auto steppingClock = [](int step) {
        // The time is held by a shared_ptr, so copies of the clock function move one common time
        // on; a time captured by value would start again in every copy.
        auto when = std::make_shared<std::chrono::system_clock::time_point>(std::chrono::system_clock::now());
        return [when, step] { return *when += std::chrono::seconds(step); };
    };
    // Exactly 5 seconds sends no mail and 6 seconds sends one, so the limit itself still counts as
    // fast enough.
    platform::SetClock(steppingClock(5));
    db().RunQuery("SELECT 1 AS x;");
    EXPECT_TRUE(utility.mails.empty());
    platform::SetClock(steppingClock(6));
    db().RunQuery("SELECT 1 AS x;");
    // The clock is put back before the ASSERT that may leave the test, or the stepping clock would
    // stay on for the tests after it.
    platform::SetClock({});
    ASSERT_EQ(utility.mails.size(), 1u);
    EXPECT_EQ(utility.mails[0].subject, "query processing time alert (10.0.0.1); 6 seconds to process");
    EXPECT_EQ(utility.mails[0].body, "query: SELECT 1 AS x;database: wq_91001");
    EXPECT_TRUE(utility.mails[0].alternate);
}

TEST_F(DBTest, CommandsRunOnTheConnectionAndReportTheirParameters) {
    DBCommand select;
    select.SetQuery("SELECT Name FROM Items WHERE Qty = ? ORDER BY Id;");
    select.AddLongInputParam(1);
    auto rs = select.RunQuery(db());
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(select.Command()->ActiveConnection(), nullptr); // lent for the call only

    DBCommand bad;
    bad.SetQuery("UPDATE NoSuchTable SET Password = ?, Name = ?;");
    bad.AddStringInputParam("Secr3t");
    bad.AddStringInputParam("bob");
    bool failed = false;
    // 0 is also what an UPDATE without a match would give, so the flag is the way to tell a
    // failure from it when no report is made.
    EXPECT_EQ(bad.ExecuteQuery2(db(), false, &failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(utility.reportCalls, 0);

    EXPECT_EQ(bad.ExecuteQuery(db()), 0);
    ASSERT_EQ(utility.reports.size(), 1u);
    EXPECT_EQ(utility.reports[0].method, "CommandErrorHandler");
    // Values are listed in the order of the placeholders and masked by the column each one belongs
    // to: the first goes to Password and is hidden, the second to Name and is shown.
    EXPECT_EQ(utility.reports[0].message, "ComandText: UPDATE NoSuchTable SET Password = ?, Name = ?;\r\n"
                                          "Parameter: ? = ***\r\n"
                                          "Parameter: ? = bob\r\n");
}

TEST_F(DBTest, ByteArrSafeRsReadsBinaryAsTextCutAtNul) {
    admin.Exec("CREATE TABLE wq_91001.Bin (Id INT PRIMARY KEY, B VARBINARY(20), Fixed BINARY(6), T VARCHAR(20))");
    // In the first row B has a zero byte after its third character, and Fixed is filled up from
    // 'ab' to six bytes with zeros. In the second row both values hold six characters without a
    // zero, so nothing may be cut from them.
    admin.Exec("INSERT INTO wq_91001.Bin VALUES (1, X'61626300646566', 'ab', 'plain text'), "
               "(2, 'abcdef', 'abcdef', 'x''y')");
    auto reader = db().GetByteArrSafeRs("SELECT B, Fixed, T FROM Bin ORDER BY Id;");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->FieldStringValByName("B"), "abc");
    EXPECT_EQ(reader->FieldStringValByName("Fixed"), "ab"); // the padding NULs are cut
    EXPECT_EQ(reader->FieldStringValByName("T"), "plain text");
    // Columns are counted from 0, so index 2 is T, the same value as by name.
    EXPECT_EQ(reader->FieldStringValByIdx(2), "plain text");
    reader->MoveNext();
    EXPECT_EQ(reader->FieldStringValByIdx(0), "abcdef");
    EXPECT_EQ(reader->FieldStringValByName("T"), "x'y");
    reader->MoveNext();
    EXPECT_TRUE(reader->Eof());
    EXPECT_THROW(reader->FieldStringValByName("T"), Error); // no current row: raised, not reported
    reader->CloseRs();
    EXPECT_TRUE(utility.reports.empty());
}

} // namespace
} // namespace wq::test
