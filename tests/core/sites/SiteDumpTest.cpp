// The logical dump of site archives: the checked reader refuses every statement outside the forms the schemas use
// (a table of hostile statements) and accepts every table of a real site and master database; the files of a data
// folder are checked whole; values that would break a naive format (NULL, TAB, line breaks, backslashes, NUL, bytes,
// zero dates, exact decimals, an AUTO_INCREMENT 0) come back from a dump and its load unchanged; bad row lines are
// refused.
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TempFolder.h"

#include "core/sites/SiteDump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

AdminConnection& Admin() {
    return SiteDatabaseFixture::Admin();
}

void WriteFile(const fs::path& path, const std::string& text) {
    // Binary mode keeps line feeds and other bytes as given. The stream closes on return, so a
    // check that follows reads the complete file.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The message of the refusal, "" when the statement was accepted.
std::string Refusal(const std::string& statement, const std::string& table = "t") {
    // Only SiteDumpRefused counts as a refusal; another exception goes through and fails the test.
    try {
        SiteDump::CheckCreateTable(statement, table);
        return {};
    } catch (const SiteDumpRefused& e) {
        return e.Description();
    }
}

TEST(SiteDumpReaderTest, RefusesEveryStatementOutsideTheAllowedForm) {
    struct Case {
        const char* what;
        const char* statement;
    };
    // Many of these are valid SQL, such as a CHECK, a foreign key or an enum column, and must be
    // refused all the same because the reader accepts known forms only. Names follow two rules:
    // the table name must match exactly, so `T` is refused for t, while column names are compared
    // without regard to letter case, so `a` and `A` count as the same column twice.
    const Case cases[] = {
        {"a second statement", "CREATE TABLE `t` (`a` int(11)); DROP DATABASE wq_wendquill"},
        {"a trailing semicolon", "CREATE TABLE `t` (`a` int(11));"},
        {"a SELECT", "CREATE TABLE `t` SELECT * FROM wq_wendquill.installation"},
        {"a SELECT after the columns", "CREATE TABLE `t` (`a` int(11)) SELECT 1 AS `a`"},
        {"a LIKE", "CREATE TABLE `t` LIKE `wq_wendquill`.`installation`"},
        {"a qualified name", "CREATE TABLE `wq_wendquill`.`t` (`a` int(11))"},
        {"an unquoted qualified name", "CREATE TABLE wq_wendquill.t (`a` int(11))"},
        {"another table's name", "CREATE TABLE `u` (`a` int(11))"},
        {"a name in other letter case", "CREATE TABLE `T` (`a` int(11))"},
        {"a bad identifier", "CREATE TABLE `t` (`a b` int(11))"},
        {"a doubled back quote", "CREATE TABLE `t` (`a``b` int(11))"},
        {"an over-long identifier",
         "CREATE TABLE `t` (`aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa` int(11))"},
        {"an unquoted column name", "CREATE TABLE `t` (a int(11))"},
        {"a forbidden engine", "CREATE TABLE `t` (`a` int(11)) ENGINE=CONNECT"},
        {"a data directory", "CREATE TABLE `t` (`a` int(11)) ENGINE=InnoDB DATA DIRECTORY='/tmp'"},
        {"a merge union", "CREATE TABLE `t` (`a` int(11)) ENGINE=MyISAM UNION=(`x`)"},
        {"a block comment", "CREATE TABLE `t` (`a` int(11)) /* x */"},
        {"an executable comment", "CREATE TABLE `t` (`a` int(11)) /*!50000 ENGINE=CONNECT */"},
        {"a line comment", "CREATE TABLE `t` (`a` int(11)) -- x"},
        {"a hash comment", "CREATE TABLE `t` (`a` int(11)) # x"},
        {"a generated column", "CREATE TABLE `t` (`a` int(11), `b` int(11) AS (`a` + 1))"},
        {"a CHECK", "CREATE TABLE `t` (`a` int(11), CHECK (`a` > 0))"},
        {"a FOREIGN KEY", "CREATE TABLE `t` (`a` int(11), FOREIGN KEY (`a`) REFERENCES `u` (`a`))"},
        {"an expression default", "CREATE TABLE `t` (`a` int(11) DEFAULT (1 + 1))"},
        {"a function default", "CREATE TABLE `t` (`a` varchar(36) DEFAULT uuid())"},
        {"a key over an unknown column", "CREATE TABLE `t` (`a` int(11), KEY `k` (`b`))"},
        {"a column twice", "CREATE TABLE `t` (`a` int(11), `A` int(11))"},
        {"a temporary table", "CREATE TEMPORARY TABLE `t` (`a` int(11))"},
        {"CREATE OR REPLACE", "CREATE OR REPLACE TABLE `t` (`a` int(11))"},
        {"IF NOT EXISTS", "CREATE TABLE IF NOT EXISTS `t` (`a` int(11))"},
        {"a type the schemas never use", "CREATE TABLE `t` (`a` enum('x','y'))"},
        {"a double-quoted string", "CREATE TABLE `t` (`a` int(11) COMMENT \"x\")"},
        {"an unfinished string", "CREATE TABLE `t` (`a` int(11) COMMENT 'x)"},
        {"no column", "CREATE TABLE `t` ()"},
        {"nothing", ""},
        {"a view", "CREATE VIEW `t` AS SELECT 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The message must name the file the statement would come from. An accepted statement
        // gives an empty text and fails here as well.
        EXPECT_THAT(Refusal(c.statement), HasSubstr("t.sql: "));
    }
}

TEST(SiteDumpReaderTest, AcceptsTheFormsTheServerWrites) {
    // The counterpart to the refusals above. Comment marks and a semicolon are allowed inside a
    // quoted string, where they are only text, and a quote may be escaped by doubling or by a
    // backslash. current_timestamp() passes as a default although uuid() does not. Negative and
    // exponent numbers, bit literals, a key over the first 15 characters and the usual table
    // options must pass too.
    EXPECT_EQ(Refusal("CREATE TABLE `t` (\n"
                      "  `id` int(10) unsigned NOT NULL AUTO_INCREMENT,\n"
                      "  `name` varchar(100) CHARACTER SET latin1 COLLATE latin1_swedish_ci DEFAULT 'it''s \\'x\\'',\n"
                      "  `amount` decimal(17,2) NOT NULL DEFAULT 0.00,\n"
                      "  `ratio` double NOT NULL DEFAULT -1.5e3,\n"
                      "  `flag` bit(1) DEFAULT b'0',\n"
                      "  `body` longtext DEFAULT NULL COMMENT 'a comment; -- /* not one */',\n"
                      "  `data` mediumblob,\n"
                      "  `changed` timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),\n"
                      "  `day` date DEFAULT '0000-00-00',\n"
                      "  PRIMARY KEY (`id`),\n"
                      "  UNIQUE KEY `name_idx` (`name`(15)),\n"
                      "  KEY `both` (`id`,`amount`),\n"
                      "  FULLTEXT KEY `body_ft` (`body`)\n"
                      ") ENGINE=InnoDB AUTO_INCREMENT=7 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci "
                      "ROW_FORMAT=DYNAMIC COMMENT='x'"),
              "");
}

// Each test dumps from one scratch database and, where it loads, loads into another, so source and
// result can be compared side by side.
class SiteDumpTest : public SiteDatabaseTest {
protected:
    void SetUp() override {
        // Dropped first as well, because a database left by an interrupted run would make CREATE
        // DATABASE fail.
        SiteDatabaseFixture::DropDatabase("wq_dump_source");
        SiteDatabaseFixture::DropDatabase("wq_dump_target");
        Admin().Exec({"CREATE DATABASE wq_dump_source", "CREATE DATABASE wq_dump_target"});
    }
    void TearDown() override {
        SiteDatabaseFixture::DropDatabase("wq_dump_source");
        SiteDatabaseFixture::DropDatabase("wq_dump_target");
    }
    // Every row of the table with each column as hexadecimal text (NULL apart), in key order.
    static std::vector<std::string> HexRows(const std::string& table, const std::string& columns) {
        // Turns the column list into one select expression per column. For "id,label" the first
        // round cuts at position 2 and takes id, the second starts at 3, finds no further comma,
        // takes label and stops. The names go between back quotes as they are, so the list must
        // not hold blanks.
        std::string select;
        std::string from = columns;
        for (std::size_t start = 0; start <= from.size();) {
            const std::size_t comma = from.find(',', start);
            const std::string column =
                from.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // The word NULL cannot be mistaken for a value, as it is not hexadecimal text; an
            // empty string gives empty text and so stays apart from NULL.
            select += (select.empty() ? "" : ", ") + std::string("IFNULL(HEX(`") + column + "`), 'NULL')";
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        // Sorts by the hexadecimal text of the first column. That column should be unique, so that
        // two tables with the same rows list them in the same order.
        return Admin().Rows("SELECT " + select + " FROM " + table + " ORDER BY 1");
    }
    TempFolder temp_;
};

TEST_F(SiteDumpTest, EveryTableOfASiteAndOfTheMasterCopiesPassesTheReader) {
    const fs::path data = fs::path(temp_.Path()) / "data";
    fs::create_directories(data);
    SiteDump::Write(Admin().Connection(), "wq_" + std::to_string(SiteId()), data);
    Admin().Exec("USE wq_wendquill");
    for (const std::string& table : Admin().Rows("SHOW TABLES FROM wq_wendquill")) {
        std::string statement = Admin().Rows("SHOW CREATE TABLE wq_wendquill." + table).front();
        // Rows joins the columns of a row with a bar, and SHOW CREATE TABLE gives the table name
        // first, so the statement begins behind the first bar.
        statement = statement.substr(statement.find('|') + 1);
        SCOPED_TRACE(table);
        EXPECT_EQ(Refusal(statement, table), "");
    }
    // Check reads the folder written from the site database above. The lower bound on the count
    // keeps an empty or cut-off dump from passing.
    const auto tables = SiteDump::Check(data);
    EXPECT_GT(tables.size(), 50u);
}

TEST_F(SiteDumpTest, ValuesComeBackUnchangedThroughTheDumpAndTheLoad) {
    // Row 0 needs NO_AUTO_VALUE_ON_ZERO: without it the 0 would be replaced by the next number, 1,
    // and clash with the row that follows. Rows 0 and 1 set empty strings against NULL. Row 3
    // holds a backslash and an N as real text, which a format that marks NULL that way could
    // confuse. The decimal in row 2 has 30 digits, more than a double can carry. Row 4 has a NUL
    // inside a text and a character of four bytes.
    Admin().Exec({"CREATE TABLE wq_dump_source.values_t (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                  "label VARCHAR(200) CHARACTER SET latin1 DEFAULT NULL, body LONGTEXT, raw BLOB, "
                  "stamp DATETIME DEFAULT NULL, amount DECIMAL(30,10) DEFAULT NULL, flag BIT(3) DEFAULT NULL, "
                  "ratio DOUBLE DEFAULT NULL)",
                  "SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION,NO_AUTO_VALUE_ON_ZERO'",
                  "INSERT INTO wq_dump_source.values_t VALUES "
                  "(0, 'zero id', '', '', '0000-00-00 00:00:00', 0, b'000', 0),"
                  "(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
                  "(2, 'tab\\there', 'line\\nbreak\\r\\nand\\\\backslash', X'00FF0A095C4E', '2024-02-29 23:59:59', "
                  "12345678901234567890.0123456789, b'101', 0.1),"
                  "(3, '\\\\N', '\\\\N', X'5C4E', '1000-01-01 00:00:00', -0.0000000001, b'111', -1e300),"
                  "(4, 'caf\xc3\xa9', 'nul\\0inside \xf0\x9f\x98\x80', X'', NULL, NULL, NULL, NULL)",
                  "SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION'", "CREATE TABLE wq_dump_source.empty_t (a INT)"});
    const fs::path data = fs::path(temp_.Path()) / "data";
    fs::create_directories(data);
    SiteDump::Write(Admin().Connection(), "wq_dump_source", data);
    // Load works on the tables Check returns, so the folder has to pass the check before anything
    // is loaded from it.
    const auto tables = SiteDump::Check(data);
    // The table without rows counts too: it must be dumped and made again like the other.
    ASSERT_EQ(tables.size(), 2u);
    SiteDump::Load(Admin().Connection(), "wq_dump_target", tables);

    const std::string columns = "id,label,body,raw,stamp,amount,flag,ratio";
    EXPECT_EQ(HexRows("wq_dump_target.values_t", columns), HexRows("wq_dump_source.values_t", columns));
    // The comparison above would also hold for two empty lists, so the number of rows is checked
    // on its own.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_dump_target.values_t"), "5");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_dump_target.empty_t"), "0");
    // Compares the definition as the server prints it, which includes the keys, the column
    // character sets and the AUTO_INCREMENT counter.
    EXPECT_EQ(Admin().Rows("SHOW CREATE TABLE wq_dump_target.values_t"),
              Admin().Rows("SHOW CREATE TABLE wq_dump_source.values_t"));
    // The connection is given back its database and session mode.
    EXPECT_EQ(Admin().Scalar("SELECT @@SESSION.sql_mode"), "NO_ENGINE_SUBSTITUTION");
}

TEST_F(SiteDumpTest, TheTokenTablesTravelWithoutTheirRows) {
    // The security table is the control: its row must travel, which shows that the missing token
    // rows are left out on purpose.
    Admin().Exec({"CREATE TABLE wq_dump_source.security (userid INT)",
                  "CREATE TABLE wq_dump_source.logintoken (tokenhash CHAR(64))",
                  "CREATE TABLE wq_dump_source.passwordreset (tokenhash CHAR(64))",
                  "INSERT INTO wq_dump_source.security VALUES (7)",
                  "INSERT INTO wq_dump_source.logintoken VALUES (SHA2('secret', 256))",
                  "INSERT INTO wq_dump_source.passwordreset VALUES (SHA2('reset', 256))"});
    const fs::path data = fs::path(temp_.Path()) / "data";
    fs::create_directories(data);
    SiteDump::Write(Admin().Connection(), "wq_dump_source", data);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory listing has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("logintoken.sql", "logintoken.tsv", "passwordreset.sql", "passwordreset.tsv",
                                   "security.sql", "security.tsv"));
    const auto read = [&](const char* name) {
        std::ifstream in(data / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The file is still written, with its header line alone, because a statement without its rows
    // file is refused by Check.
    EXPECT_EQ(read("logintoken.tsv"), "tokenhash\n");
    EXPECT_EQ(read("passwordreset.tsv"), "tokenhash\n");
    EXPECT_EQ(read("security.tsv"), "userid\n7\n");
}

TEST_F(SiteDumpTest, FoldersAndRowLinesOutsideTheFormatAreRefused) {
    const fs::path data = fs::path(temp_.Path()) / "data";
    // All the cases below share these two columns, so the only correct header holds a and b,
    // parted by a tab.
    const std::string statement = "CREATE TABLE `t` (`a` int(11), `b` text)";
    struct Case {
        const char* what;
        // Pairs of file name and content to put into the folder; the last field is a part of the
        // expected message.
        std::vector<std::pair<std::string, std::string>> files;
        const char* refusal;
    };
    // These faults must be found by Check alone, before a database is involved. The two files of a
    // table need each other, other names are refused, and the header must name each column of the
    // statement exactly once.
    const Case folderCases[] = {
        {"a statement without rows", {{"t.sql", statement}}, "t.tsv: missing"},
        {"rows without a statement", {{"t.tsv", "a\tb\n"}}, "t.sql: missing"},
        {"another file", {{"t.sql", statement}, {"t.tsv", "a\tb\n"}, {"notes.txt", ""}}, "not a file of the dump"},
        {"a file name outside the names", {{"t-1.sql", statement}}, "not a file of the dump"},
        {"a header naming another column", {{"t.sql", statement}, {"t.tsv", "a\tc\n"}}, "no column of the table"},
        {"a header leaving a column out", {{"t.sql", statement}, {"t.tsv", "a\n"}}, "leaves out columns"},
        {"a header naming a column twice", {{"t.sql", statement}, {"t.tsv", "a\ta\tb\n"}}, "twice"},
        {"an empty rows file", {{"t.sql", statement}, {"t.tsv", ""}}, "no header line"},
    };
    for (const Case& c : folderCases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty folder, since a file from the case before would change
        // what is refused.
        fs::remove_all(data);
        fs::create_directories(data);
        for (const auto& [name, text] : c.files) {
            WriteFile(data / name, text);
        }
        try {
            SiteDump::Check(data);
            // Reached only if Check returns without throwing, which means that the folder was
            // accepted.
            ADD_FAILURE() << "accepted";
        } catch (const SiteDumpRefused& e) {
            EXPECT_THAT(e.Description(), HasSubstr(c.refusal));
        }
    }

    const Case rowCases[] = {
        {"too few fields", {{"t.tsv", "a\tb\n1\n"}}, "line 2: 1 fields for 2 columns"},
        {"too many fields", {{"t.tsv", "a\tb\n1\tx\ty\n"}}, "3 fields for 2 columns"},
        {"an unknown escape", {{"t.tsv", "a\tb\n1\tx\\qy\n"}}, "unknown escape"},
        {"a lone backslash", {{"t.tsv", "a\tb\n1\tx\\\n"}}, "lone backslash"},
    };
    for (const Case& c : rowCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data);
        fs::create_directories(data);
        WriteFile(data / "t.sql", statement);
        WriteFile(data / "t.tsv", c.files.front().second);
        // Stands outside the try block because Check has to accept these folders; a refusal at
        // this point fails the test.
        const auto tables = SiteDump::Check(data);
        // The target is made anew for each case, so that a table t left by an earlier load cannot
        // get in the way of this one.
        Admin().Exec({"DROP DATABASE wq_dump_target", "CREATE DATABASE wq_dump_target"});
        try {
            SiteDump::Load(Admin().Connection(), "wq_dump_target", tables);
            ADD_FAILURE() << "loaded";
        } catch (const SiteDumpRefused& e) {
            EXPECT_THAT(e.Description(), HasSubstr(c.refusal));
        }
    }
}

} // namespace
} // namespace wq::test
