// ExamineRepeatedStatement tells of every text what ExamineStatement tells, however the texts a thread sends come
// and go: a kept answer never stands for another text.
#include "core/request/data/SqlStatement.h"
#include "tests/core/request/data/SqlStatementOracle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using wq::ExamineRepeatedStatement;
using wq::ExamineStatement;
using wq::SqlStatementFacts;

namespace {

// Compares two answers field by field. The checks are EXPECT, so one run shows every field that
// differs, not just the first. reads and writes are vectors, so the order of their tables counts
// as well as the names. A field added to SqlStatementFacts has to be added here too, or a
// difference in it goes unnoticed by the tests that call this.
void ExpectSame(const SqlStatementFacts& kept, const SqlStatementFacts& fresh) {
    EXPECT_EQ(kept.kind, fresh.kind);
    EXPECT_EQ(kept.cacheable, fresh.cacheable);
    EXPECT_EQ(kept.logWrite, fresh.logWrite);
    EXPECT_EQ(kept.databases, fresh.databases);
    EXPECT_EQ(kept.reads, fresh.reads);
    EXPECT_EQ(kept.writes, fresh.writes);
}

} // namespace

// Sends eight texts through ExamineRepeatedStatement in an order that makes them return at
// different distances: 16 calls in turn, 16 in pairs, and one last call for the first text, 33 in
// all. Each answer is held against a fresh ExamineStatement of the same text, so the test needs no
// expected values of its own.
TEST(SqlStatement, RepeatedTextsAreToldAsTheyAre) {
    // Several texts are near twins. The two INSERTs differ only in a second row of values, and the
    // fifth text is the fourth with FOR UPDATE after it. An answer found by a shared beginning
    // alone would be given to the wrong text.
    const std::vector<std::string> texts = {
        "INSERT INTO wq_5.pagehit_2027_01(servername, featureid) VALUES(?, ?);",
        "INSERT INTO wq_5.pagehit_2027_01(servername, featureid) VALUES(?, ?), (?, ?);",
        "UPDATE wq_5.feature SET a = ? WHERE featureid = 3;",
        "SELECT a FROM wq_wendquill.site WHERE siteid = 5",
        "SELECT a FROM wq_wendquill.site WHERE siteid = 5 FOR UPDATE",
        "COMMIT;",
        "DELETE FROM wq_7.searchlog",
        // a text longer than the kept ones
        "SELECT a FROM wq_9.t WHERE b IN (" + std::string(5000, '1') + ")",
    };
    // in turn, more texts than a thread keeps, then each twice running, then back to the first
    std::vector<std::size_t> order;
    // Going through the whole list twice means that each text comes back only after the seven
    // others have been sent.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            order.push_back(i);
        }
    }
    // Here the order is 0, 0, 1, 1 and so on up to 7, 7, so the second call of a pair follows
    // directly on the first for the same text.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        order.push_back(i);
        order.push_back(i);
    }
    // Text 0 was last sent before the fourteen calls for the seven other texts, so this is its
    // return after a long gap.
    order.push_back(0);
    for (const std::size_t i : order) {
        // The last text is over 5000 characters long, so the trace shows only the first 80.
        SCOPED_TRACE(texts[i].substr(0, 80));
        ExpectSame(ExamineRepeatedStatement(texts[i]), ExamineStatement(texts[i]));
    }
}

// The tables a statement reads and writes; "*" for every table of a database, "" for the default database.
TEST(SqlStatement, TheTablesAStatementReadsAndWrites) {
    // One statement with the tables expected of it, in the order the answer must list them.
    struct Case {
        std::string sql;
        std::vector<std::string> reads;  // "database.table"
        std::vector<std::string> writes; // "database.table"
    };
    // The expected lists follow the order in which the tables appear in the text: a subquery in
    // the select list puts .t2 before .t1. A table named twice, as in DELETE FROM t1 USING t1 JOIN
    // t2, is listed once. Names are expected in lower case, so Items becomes .items. In these
    // cases a written table stands among the reads as well.
    const std::vector<Case> cases = {
        {"SELECT a FROM Items WHERE id = 1", {".items"}, {}},
        {"SELECT 1 AS x", {}, {}},
        {"SELECT s.a FROM wq_wendquill.site s JOIN `wq_5`.feature f ON s.x = f.y LEFT OUTER JOIN nav AS n USING (id)",
         {"wq_wendquill.site", "wq_5.feature", ".nav"},
         {}},
        {"SELECT a FROM t1, t2 b, (t3 CROSS JOIN t4) WHERE t1.x IN (SELECT y FROM t5 WHERE EXISTS (SELECT 1 FROM t6))"
         " ORDER BY a, b LIMIT 0, 10",
         {".t1", ".t2", ".t3", ".t4", ".t5", ".t6"},
         {}},
        {"SELECT a FROM t1 UNION ALL SELECT b FROM wq_7.t2 UNION (SELECT c FROM t3)", {".t1", "wq_7.t2", ".t3"}, {}},
        {"SELECT d.a FROM (SELECT a FROM t1 GROUP BY a) AS d STRAIGHT_JOIN t2 FORCE INDEX (PRIMARY) ON d.a = t2.a",
         {".t1", ".t2"},
         {}},
        {"SELECT EXTRACT(YEAR FROM d), TRIM(BOTH 'x' FROM s) FROM t WHERE a.`order` = 1", {".t"}, {}},
        {"SELECT (SELECT COUNT(*) FROM t2 WHERE t2.a = t1.a) AS n FROM t1 FOR UPDATE", {".t2", ".t1"}, {}},
        {"SELECT a FROM `select`", {".select"}, {}},
        {"INSERT INTO wq_5.text (a, b) VALUES (1, (SELECT MAX(b) FROM textversion))",
         {"wq_5.text", ".textversion"},
         {"wq_5.text"}},
        {"INSERT INTO t1 (a) SELECT a FROM t2 ON DUPLICATE KEY UPDATE a = VALUES(a)", {".t1", ".t2"}, {".t1"}},
        {"REPLACE INTO t SET a = 1", {".t"}, {".t"}},
        {"UPDATE feature SET a = 1 WHERE id IN (SELECT id FROM navigation)", {".feature", ".navigation"}, {".feature"}},
        {"UPDATE t1 JOIN wq_5.t2 ON t1.a = t2.a SET t1.b = t2.b", {".t1", "wq_5.t2"}, {".t1", "wq_5.t2"}},
        {"DELETE FROM `navigation` WHERE featureid = 3", {".navigation"}, {".navigation"}},
        {"DELETE t1, t2 FROM t1 JOIN t2 ON t1.a = t2.a WHERE t1.b IN (SELECT b FROM t3)",
         {".t1", ".t2", ".t3"},
         {".t1", ".t2"}},
        {"DELETE FROM t1 USING t1 JOIN t2", {".t1", ".t2"}, {".t1", ".t2"}},
        {"TRUNCATE TABLE wq_5.t", {"wq_5.t"}, {"wq_5.t"}},
        {"CREATE TABLE IF NOT EXISTS t (id INT, KEY k (id))", {".t"}, {".t"}},
        {"CREATE TABLE t2 SELECT a FROM t1", {".t2", ".t1"}, {".t2"}},
        {"CREATE UNIQUE INDEX i ON t (a)", {".t"}, {".t"}},
        {"DROP TABLE IF EXISTS t1, wq_5.t2", {".t1", "wq_5.t2"}, {".t1", "wq_5.t2"}},
        {"DROP INDEX i ON t", {".t"}, {".t"}},
        {"ALTER TABLE feature ADD x INT, RENAME COLUMN a TO b", {".feature"}, {".feature"}},
        {"ALTER TABLE t1 RENAME TO t2", {".t1", ".t2"}, {".t1", ".t2"}},
        {"RENAME TABLE a TO b, wq_5.c TO wq_5.d", {".a", ".b", "wq_5.c", "wq_5.d"}, {".a", ".b", "wq_5.c", "wq_5.d"}},
        {"CREATE DATABASE wq_9", {"wq_9.*"}, {"wq_9.*"}},
        {"DROP DATABASE IF EXISTS wq_9;", {"wq_9.*"}, {"wq_9.*"}},
        {"START TRANSACTION;", {}, {}},
        // what is not understood table by table: every table of the default database and of those it names
        {"SHOW TABLES", {".*"}, {}},
        {"SELECT a FROM JSON_TABLE('[]', '$' COLUMNS (a INT PATH '$')) j", {".*"}, {}},
        {"SELECT a FROM t WHERE SUBSTRING_INDEX(x FROM 1) = 1", {".*"}, {}},
        {"SELECT a FROM wq_5.t1 -- why", {".*", "wq_5.*"}, {}},
        {"SELECT a FROM", {".*"}, {}},
        {"SELECT a FROM (t1", {".*"}, {}},
        {"SELECT a FROM t1 WHERE b = 'unterminated", {".*"}, {}},
        {"WITH c AS (SELECT a FROM wq_5.t) SELECT a FROM c", {".*", "wq_5.*"}, {".*", "wq_5.*"}},
        {"SELECT 1; DELETE FROM wq_5.feature", {".*", "wq_5.*"}, {".*", "wq_5.*"}},
        {"CREATE VIEW v AS SELECT a FROM t", {".*"}, {".*"}},
        {"LOCK TABLES t WRITE", {".*"}, {".*"}},
        {"", {".*"}, {".*"}},
    };
    // Turns the tables into the short form used in the cases. A database of wq_5 with the table
    // feature gives "wq_5.feature", an empty database gives ".items", and an empty table name
    // gives "wq_9.*". With both empty the result is ".*", every table of the default database.
    const auto names = [](const std::vector<wq::SqlTable>& tables) {
        std::vector<std::string> out;
        for (const auto& table : tables) {
            out.push_back(table.database + "." + (table.table.empty() ? "*" : table.table));
        }
        return out;
    };
    // Vectors are compared whole, so a missing, surplus or misplaced table fails the case. The
    // trace names the statement, as the lists alone would not tell which one it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const SqlStatementFacts facts = ExamineStatement(c.sql);
        EXPECT_EQ(names(facts.reads), c.reads);
        EXPECT_EQ(names(facts.writes), c.writes);
    }
    // a write to log and counter tables only is one; with another table it is not
    EXPECT_TRUE(ExamineStatement("INSERT INTO wq_5.pagehit_2027_01 (a) VALUES (1)").logWrite);
    // feature is an ordinary table, so its presence in the join is enough to make the whole
    // statement no log write, although uniquenumber stands first.
    EXPECT_FALSE(ExamineStatement("UPDATE uniquenumber JOIN feature SET a = 1").logWrite);
}

namespace {

// The statements of a cold rendering of a text page (the benchmark's fixture), one a line.
std::vector<std::string> ColdPageStatements() {
    // WQ_BENCH_DATA is a macro the build must define as the folder of the fixture. A file that
    // cannot be opened raises nothing here: the stream fails, the loop does not run and the caller
    // gets an empty list, which it has to check.
    std::ifstream in(std::filesystem::path(WQ_BENCH_DATA) / "cold-page-statements.sql");
    std::vector<std::string> statements;
    // The reading is by line, so a statement broken over two lines would arrive as two texts.
    // Empty lines are left out.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            statements.push_back(line);
        }
    }
    return statements;
}

} // namespace

// The reader whose tokens are views into the text tells of every text exactly what the reader that copied and
// upper-cased every word told, kept answer or not: a corpus of comments, quotes with their escapes, backticks, case
// and several statements, the cold page's statements, and texts pieced together from fragments (a fixed seed).
TEST(SqlStatement, TellsEveryTextAsTheCopyingReaderDid) {
    // The hand-written part of the corpus. Many entries are broken on purpose, with open quotes,
    // lone brackets or a name missing after a dot. No answer is written beside them, because the
    // older reader supplies it below; what matters is that both readers agree, also on text that
    // is not valid SQL.
    std::vector<std::string> corpus = {
        "SELECT a FROM t WHERE id = 1;",
        "select A from T where ID = 1",
        "SeLeCt a FrOm Wq_5.FeAtUrE f JoIn wq_WENDQUILL.site s",
        "SELECT `select`, `from` FROM `wq_5`.`feature` JOIN `Weird Name`.`t t` ON 1",
        "SELECT `unterminated FROM t",
        "SELECT `` FROM t",
        "SELECT a FROM `` JOIN t",
        "SELECT 'it''s', \"say \"\"hi\"\"\", 'back\\\\slash', 'esc\\'aped' FROM t WHERE b = 'x;y'",
        "SELECT 'ends in a backslash\\",
        "SELECT \"unterminated FROM t",
        "SELECT a FROM t # a comment",
        "SELECT a FROM t -- a comment",
        "SELECT a FROM t /* a comment */ WHERE b = 1",
        "SELECT a-b, a - -b, a/b, a*b FROM t",
        "SELECT 1; SELECT 2",
        "SELECT 1;",
        "SELECT 1 ; ",
        "INSERT INTO t (a) VALUES (1); DELETE FROM u",
        "update Feature set a = 1 where id in (select id from Navigation)",
        "delete from PageHit_2027_01 where 1",
        "insert into WQ_LOGS.accesslog values (1)",
        "SELECT now(), Now (), NOW",
        "SELECT current_timestamp, Current_User(), localtime, LocalTimeStamp",
        "SELECT GET_LOCK('x', 1), RELEASE_ALL_LOCKS(), is_used_lock('y')",
        "SELECT a FROM t for update",
        "SELECT a FROM t lock in share mode",
        "SELECT a INTO @x FROM t",
        "SELECT @@version",
        "SELECT EXTRACT(year FROM d), trim(both 'x' from s), `extract`(a from b), mid(s from 2) FROM t",
        "SELECT a FROM t WHERE x IN (select b from u union select c from wq_9.v)",
        "SELECT d.a FROM (select a from t1) AS d straight_join t2 USE INDEX (i) ON 1",
        "SELECT a FROM t1, t2 b, (t3 cross join t4)",
        "SELECT a FROM t1 ,, t2",
        "SELECT a FROM t1 WHERE (b = 1",
        "SELECT a FROM t1 WHERE b = 1)",
        "SELECT 9a FROM 9t",
        "SELECT \xc3\xa9t\xc3\xa9 FROM caf\xc3\xa9 JOIN \xc3\x89T\xc3\x89",
        "WITH c AS (SELECT a FROM wq_5.t) SELECT a FROM c",
        "`SELECT` a FROM t",
        "'literal' first",
        "(SELECT 1)",
        "  \t\r\n SELECT\ta\nFROM\r\nt",
        "",
        "   ",
        ";",
        "commit",
        "RollBack;",
        "start transaction",
        "show tables",
        "create table if not exists T (id int)",
        "CREATE TABLE t2 select a from t1",
        "create unique index I on T (a)",
        "drop table if exists t1, wq_5.t2 cascade",
        "drop index i on t",
        "alter table t1 rename to T2",
        "ALTER TABLE t ADD x INT, RENAME COLUMN a TO b, rename index i to j",
        "rename table a to b, wq_5.c to wq_5.d",
        "RENAME TABLE a TO",
        "create database WQ_9",
        "drop schema if exists wq_9;",
        "truncate wq_5.PageLog",
        "replace into HtmlCache set a = 1",
        "insert low_priority ignore into t select a from u on duplicate key update a = values(a)",
        "DELETE t1.*, t2 FROM t1 JOIN t2 USING (id)",
        "delete quick from t1 using t1 join t2",
        "UPDATE low_priority t1 join wq_5.t2 on t1.a = t2.a set t1.b = t2.b",
        "SELECT table_name FROM Information_Schema.tables",
        "SELECT sql_calc_found_rows a FROM t",
        "SELECT a FROM json_table('[]', '$' columns (a int path '$')) j",
        "SELECT password, pwhash FROM users WHERE name = 'x'",
        "SELECT a FROM t WHERE passwordhash = 'secret'",
        "LOCK TABLES t WRITE",
        "SET @a = 1",
        "do sleep(1)",
        "SELECT a FROM t WHERE b LIKE 'x\\_%' ESCAPE '\\\\'",
        "SELECT a FROM t WHERE a.`order` = 1 AND t.from = 2",
        "SELECT a FROM t.",
        "SELECT a FROM db.t.*",
        "SELECT a FROM t WHERE EXISTS(SELECT 1 FROM u WHERE u.x = t.x) GROUP BY a HAVING COUNT(*) > 1 ORDER BY a LIMIT "
        "5",
        "SELECT a FROM t1 LEFT JOIN (t2 JOIN t3 ON 1) ON 1 WINDOW w AS ()",
        "SELECT (SELECT 1 FROM u) FROM t",
        "SELECT f(SELECT 1) FROM t",
    };
    const std::vector<std::string> cold = ColdPageStatements();
    // An unreadable fixture gives an empty list, and the comparison below would then pass without
    // having seen a single cold page statement. The ASSERT ends the test instead, and asks for at
    // least 21 statements.
    ASSERT_GT(cold.size(), 20U) << "the cold page's statements are missing";
    corpus.insert(corpus.end(), cold.begin(), cold.end());
    // texts pieced together from fragments that each start or end something the reader tells apart
    const std::vector<std::string> fragments = {
        "SELECT ",
        "select ",
        "INSERT INTO ",
        "update ",
        "DELETE ",
        "a",
        "t",
        "wq_5",
        "WQ_LOGS",
        ".",
        ",",
        " ",
        "FROM ",
        "from ",
        "JOIN ",
        "join ",
        "WHERE ",
        "(",
        ")",
        ";",
        "'",
        "''",
        "\"",
        "\\",
        "`",
        "``",
        "#",
        "--",
        "/*",
        "-",
        "/",
        "*",
        "@",
        "NOW",
        "now(",
        "FOR UPDATE",
        "LOCK IN",
        "INTO ",
        "pagehit",
        "SearchLog",
        "\xc3\xa9",
        "1",
        "9x",
        "\n",
        "SET ",
        "USING ",
        "ON ",
        "DUPLICATE ",
        "SELECT a FROM t WHERE b = 'x'",
    };
    // The C++ standard fixes the numbers mt19937 gives for a seed, so every run builds the same
    // texts and a failure can be repeated. Taking remainders keeps it so, whereas the standard
    // distributions may differ between libraries. Changing the seed, the fragments or the order of
    // the draws changes the whole set of texts.
    std::mt19937 random(62);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        // The remainder is 0 to 11, so a text has 1 to 12 fragments. Short ones leave a quote or
        // comment open at the very end, and longer ones put several such pieces together.
        const int count = 1 + static_cast<int>(random() % 12);
        for (int j = 0; j < count; ++j) {
            text += fragments[random() % fragments.size()];
        }
        corpus.push_back(std::move(text));
    }
    for (int round = 0; round < 2; ++round) { // the second round finds the kept answers
        for (const std::string& text : corpus) {
            SCOPED_TRACE(text.substr(0, 200));
            // The older reader is asked again in each round, so its answer does not depend on the
            // kept ones under test.
            const SqlStatementFacts oracle = wq::test::OldExamineStatement(text);
            // Three ways to the answer are checked against the same oracle: ReadStatement,
            // ExamineStatement and the variant that keeps answers. When only the last one fails,
            // the keeping is the place to look; when ReadStatement fails, the reading itself is.
            ExpectSame(wq::ReadStatement(text), oracle);
            ExpectSame(ExamineStatement(text), oracle);
            ExpectSame(ExamineRepeatedStatement(text), oracle);
            // Stops after the first text that differs. The corpus holds more than 20,000 texts and
            // is gone through twice, so one mistake in the reader could otherwise fill the log
            // with thousands of reports.
            if (HasFailure()) {
                return;
            }
        }
    }
}

// What is kept per text: SELECTs only, never a text that names a password or hash column; the kept answers are one
// shared object for every thread.
TEST(SqlStatement, KeptAnswersAreSharedAndHoldNoSecrets) {
    // The table name is used by this test alone in this file, so the other tests here have not
    // already asked for the same text.
    const std::string select = "SELECT a FROM wq_5.kept_answers_test WHERE id = 1";
    // first stays alive until the end of the test. Its address therefore cannot be taken by a new
    // object, and equal pointers below do mean the same object.
    const auto first = wq::ExamineKeptStatement(select);
    std::shared_ptr<const SqlStatementFacts> other;
    // join waits for the thread before the temporary is destroyed, so other is completely written
    // when it is read below and needs no lock.
    std::thread([&] { other = wq::ExamineKeptStatement(select); }).join();
    // Comparing shared_ptr values compares addresses, not contents. Two equal answers made
    // separately would fail here.
    EXPECT_EQ(first, other);
    // The first two texts name such a column, once plainly and once in backticks and mixed case,
    // so neither spelling may slip through. The third is an UPDATE without one, which checks the
    // rule that only SELECTs are kept.
    for (const std::string text :
         {"SELECT a FROM users WHERE password = 'secret1'", "SELECT a FROM users WHERE `PwHash` = 'secret2'",
          "UPDATE wq_5.kept_answers_test SET a = 1 WHERE id = 1"}) {
        SCOPED_TRACE(text);
        // Both pointers are alive while they are compared, so the second answer cannot reuse the
        // address of the first. Different addresses show that each call made its own object, and
        // that none was handed out again.
        EXPECT_NE(wq::ExamineKeptStatement(text), wq::ExamineKeptStatement(text));
    }
}
