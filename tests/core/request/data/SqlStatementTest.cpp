// ExamineRepeatedStatement tells of every text what ExamineStatement tells, however the texts a thread sends come
// and go: a kept answer never stands for another text.
#include "core/request/data/SqlStatement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using wq::ExamineRepeatedStatement;
using wq::ExamineStatement;
using wq::SqlStatementFacts;

namespace {

void ExpectSame(const SqlStatementFacts& kept, const SqlStatementFacts& fresh) {
    EXPECT_EQ(kept.kind, fresh.kind);
    EXPECT_EQ(kept.cacheable, fresh.cacheable);
    EXPECT_EQ(kept.logWrite, fresh.logWrite);
    EXPECT_EQ(kept.databases, fresh.databases);
    EXPECT_EQ(kept.reads, fresh.reads);
    EXPECT_EQ(kept.writes, fresh.writes);
}

} // namespace

TEST(SqlStatement, RepeatedTextsAreToldAsTheyAre) {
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
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            order.push_back(i);
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        order.push_back(i);
        order.push_back(i);
    }
    order.push_back(0);
    for (const std::size_t i : order) {
        SCOPED_TRACE(texts[i].substr(0, 80));
        ExpectSame(ExamineRepeatedStatement(texts[i]), ExamineStatement(texts[i]));
    }
}

// The tables a statement reads and writes; "*" for every table of a database, "" for the default database.
TEST(SqlStatement, TheTablesAStatementReadsAndWrites) {
    struct Case {
        std::string sql;
        std::vector<std::string> reads;  // "database.table"
        std::vector<std::string> writes; // "database.table"
    };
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
    const auto names = [](const std::vector<wq::SqlTable>& tables) {
        std::vector<std::string> out;
        for (const auto& table : tables) {
            out.push_back(table.database + "." + (table.table.empty() ? "*" : table.table));
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const SqlStatementFacts facts = ExamineStatement(c.sql);
        EXPECT_EQ(names(facts.reads), c.reads);
        EXPECT_EQ(names(facts.writes), c.writes);
    }
    // a write to log and counter tables only is one; with another table it is not
    EXPECT_TRUE(ExamineStatement("INSERT INTO wq_5.pagehit_2027_01 (a) VALUES (1)").logWrite);
    EXPECT_FALSE(ExamineStatement("UPDATE uniquenumber JOIN feature SET a = 1").logWrite);
}
