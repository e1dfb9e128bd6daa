// Whole-database copies of a site: copy mode for a new site, temporary mode for an export, and
// the row copy of one table.
#include "tests/support/SchemaProbe.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "core/sites/Sites.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/LocalTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace wq::test {
namespace {

// The source is built once and shared by the tests of the suite, so a test that changes it must
// undo the change. The target is dropped and made again by each test that uses it.
constexpr long kSource = 91002;
constexpr long kTarget = 91003;

std::string Db(long id) {
    return "wq_" + std::to_string(id);
}

std::vector<std::string> Tables(long id) {
    return SchemaProbe().Tables(Db(id));
}

// The second field of a statement's one row: the statement of SHOW CREATE TABLE, the sum of
// CHECKSUM TABLE.
std::string SecondField(const std::string& sql) {
    // A row arrives as one string with a bar between its fields. Everything after the first bar is
    // returned, so further bars inside the second field are kept.
    const std::vector<std::string> rows = SiteDatabaseFixture::Admin().Rows(sql);
    return rows.size() == 1 ? rows.front().substr(rows.front().find('|') + 1) : "<not one row>";
}

// The statement names the table without its database, so the texts of two databases can be
// compared directly. It also contains the AUTO_INCREMENT position.
std::string CreateStatement(long id, const std::string& table) {
    return SecondField("SHOW CREATE TABLE " + Db(id) + "." + table);
}

// EXTENDED makes the server read the rows themselves. The sum depends on the column layout too, so
// it is compared only between tables of the same structure.
std::string Checksum(long id, const std::string& table) {
    return SecondField("CHECKSUM TABLE " + Db(id) + "." + table + " EXTENDED");
}

bool Exists(long id) {
    return SchemaProbe().HasDatabase(Db(id));
}

class CopySiteDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SiteDatabaseFixture::CreateMasterDatabase();
        SiteDatabaseFixture::CreateSite(kSource);
        // The quote in web'master would break a copy that pastes the name unescaped into a
        // statement. Setting webmasterusername to that name is what makes user 3 the webmaster.
        // Row 40 of form_7 is inserted and deleted again, so the next id is 41 although the last
        // row is 4.
        const std::string s = Db(kSource);
        // Rows with gaps in their ids, the webmaster among the users, a cached page, and a table
        // that another service added, with every kind of value and an AUTO_INCREMENT position
        // beyond its last row.
        SiteDatabaseFixture::Admin().Exec(
            {"INSERT INTO " + s +
                 ".feature(featureid, featurename, componentid) VALUES(5, 'Home', 100), "
                 "(17, 'Shop', 1700)",
             "INSERT INTO " + s +
                 ".security(userid, username, password, firstname, countryid) VALUES"
                 "(3, 'web''master', 'secret', 'Web', 44), (8, 'alice', 'pw', 'Alice', 1)",
             "INSERT INTO " + s + ".htmlcache(featureid, queryinstanceid, filename) VALUES(5, 1, 'a.htm')",
             "INSERT INTO " + s + ".logintoken(tokenhash, userid, expires) VALUES('t', 8, NOW() + INTERVAL 1 DAY)",
             "INSERT INTO " + s + ".passwordreset(tokenhash, userid, expires) VALUES('r', 8, NOW() + INTERVAL 1 HOUR)",
             "INSERT INTO " + s +
                 ".text(textid, featureid, text, previoustext) VALUES(9, 5, "
                 "'Ünïcode \\'quoted\\' text', NULL)",
             "CREATE TABLE " + s +
                 ".form_7(recordid INT NOT NULL AUTO_INCREMENT, amount DECIMAL(17,2), "
                 "ratio DOUBLE, note LONGTEXT, photo BLOB, created DATETIME, flag BOOL DEFAULT -1, "
                 "PRIMARY KEY(recordid))",
             "INSERT INTO " + s +
                 ".form_7(recordid, amount, ratio, note, photo, created) VALUES"
                 "(2, 12.34, 0.125, 'first', X'00FF10', '2026-03-05 09:07:03'), "
                 "(4, NULL, NULL, NULL, NULL, NULL), (40, 1, 1, 'gone', NULL, NULL)",
             "DELETE FROM " + s + ".form_7 WHERE recordid = 40",
             "UPDATE wq_wendquill.installation SET webmasterusername = 'web''master'"});
    }
    static void TearDownTestSuite() {
        SiteDatabaseFixture::DropSite(kSource);
        SiteDatabaseFixture::DropMasterDatabase();
    }
    // Runs after failed checks as well, so the databases noted by Made do not stay on the server
    // for the next test.
    void TearDown() override {
        for (const auto& name : made_) {
            SiteDatabaseFixture::DropDatabase(name);
        }
    }
    // Drops the database when the test ends.
    void Made(long id) { made_.push_back(Db(id)); }

    std::vector<std::string> made_;
};

TEST_F(CopySiteDatabaseTest, CopyModeKeepsEveryTableRowAndIdAndLeavesTheHtmlCacheAndLogInTokensEmpty) {
    // A target left by an interrupted run would make the creation fail, and with it the check that
    // the visit stays open.
    SiteDatabaseFixture::DropDatabase(Db(kTarget));
    Made(kTarget);
    auto visit = SiteDatabaseFixture::SiteVisit(kSource);
    EXPECT_EQ(visit->Sites()->CopySiteDatabase(kSource, kTarget, false), kTarget);
    EXPECT_FALSE(visit->IsShutDown());

    const auto tables = Tables(kSource);
    EXPECT_EQ(Tables(kTarget), tables);
    // The fixed count includes form_7. Comparing the two lists alone would also pass if both were
    // incomplete.
    EXPECT_EQ(tables.size(), 71u);
    for (const auto& table : tables) {
        SCOPED_TRACE(table);
        // Same structure, options and AUTO_INCREMENT position.
        EXPECT_EQ(CreateStatement(kTarget, table), CreateStatement(kSource, table));
        if (table == "htmlcache" || table == "logintoken" || table == "passwordreset") {
            // The source must have rows in these tables; otherwise an empty target would prove
            // nothing.
            EXPECT_NE(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + Db(kSource) + "." + table), "0");
            EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + Db(kTarget) + "." + table), "0");
        } else {
            EXPECT_EQ(Checksum(kTarget, table), Checksum(kSource, table));
        }
    }
    // The gap between 5 and 17 must survive, since other tables refer to features by these ids.
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT GROUP_CONCAT(featureid ORDER BY featureid) FROM " +
                                                  Db(kTarget) + ".feature"),
              "5,17");
    // Copy mode keeps the webmaster's name and password; blanking them belongs to temporary mode.
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT CONCAT(username, '/', password) FROM " + Db(kTarget) +
                                                  ".security WHERE userid = 3"),
              "web'master/secret");
    EXPECT_EQ(
        SiteDatabaseFixture::Admin().Scalar("SELECT HEX(photo) FROM " + Db(kTarget) + ".form_7 WHERE recordid = 2"),
        "00FF10");
    // Row 40 was deleted in the source, so the new row gets 41. Had the position been rebuilt from
    // the last row, 4, it would get 5.
    SiteDatabaseFixture::Admin().Exec("INSERT INTO " + Db(kTarget) + ".form_7(note) VALUES('next')");
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT MAX(recordid) FROM " + Db(kTarget) + ".form_7"), "41");
}

// A failed statement is reported and shuts the visit down, but the copy goes on with the rest:
// into a target that exists already, every table still arrives with its rows.
TEST_F(CopySiteDatabaseTest, CopyGoesOnAfterAFailedStatement) {
    SiteDatabaseFixture::DropDatabase(Db(kTarget));
    Made(kTarget);
    // The existing database makes the copy's own creation statement fail, while the tables can
    // still be created in it.
    SiteDatabaseFixture::Admin().Exec("CREATE DATABASE " + Db(kTarget));
    auto visit = SiteDatabaseFixture::SiteVisit(kSource);
    EXPECT_EQ(visit->Sites()->CopySiteDatabase(kSource, kTarget, false), kTarget);
    // The shutdown is the sign of the failure; the returned id is the same as after a clean copy.
    EXPECT_TRUE(visit->IsShutDown());

    EXPECT_EQ(Tables(kTarget), Tables(kSource));
    for (const char* table : {"feature", "security", "text", "form_7"}) {
        EXPECT_EQ(Checksum(kTarget, table), Checksum(kSource, table)) << table;
    }
}

TEST_F(CopySiteDatabaseTest, TemporaryModeBlanksOnlyTheWebmastersCredentials) {
    // The id is built from the current second. With the clock frozen, the expected id worked out
    // here and the one chosen inside the copy cannot fall in different seconds.
    const FrozenClock clock(std::chrono::system_clock::now());
    auto visit = SiteDatabaseFixture::SiteVisit(kSource);
    const long expected = Sites::TemporarySiteId(platform::Now(), 0);
    SiteDatabaseFixture::DropDatabase(Db(expected));
    Made(expected);

    // The target id passed is 0 because temporary mode picks its own and returns it.
    EXPECT_EQ(visit->Sites()->CopySiteDatabase(kSource, 0, true), expected);
    EXPECT_FALSE(visit->IsShutDown());

    // CONCAT_WS leaves out NULL values but keeps empty strings. The three slashes in "3///Web"
    // therefore show that name and password are empty and not NULL.
    const std::string columns = "CONCAT_WS('/', userid, username, password, firstname, countryid, created)";
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT " + columns + " FROM " + Db(expected) +
                                                  ".security WHERE userid = 3"),
              "3///Web/44/1001-01-01 00:00:00");
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT " + columns + " FROM " + Db(expected) +
                                                  ".security WHERE userid = 8"),
              "8/alice/pw/Alice/1/1001-01-01 00:00:00");
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + Db(expected) + ".htmlcache"), "0");
    // Only the webmaster's row is changed; the rows of other tables arrive as they are.
    EXPECT_EQ(Checksum(expected, "form_7"), Checksum(kSource, "form_7"));
    // The source keeps its users.
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT username FROM " + Db(kSource) + ".security WHERE userid = 3"),
              "web'master");
}

// Rows the copy cannot move (a column named by a reserved word, which the column list does not
// quote) are reported and shut the visit down; the webmaster's credentials are still blanked.
TEST_F(CopySiteDatabaseTest, TemporaryModeBlanksTheWebmasterAfterAFailedStatement) {
    const FrozenClock clock(std::chrono::system_clock::now());
    const long expected = Sites::TemporarySiteId(platform::Now(), 0);
    SiteDatabaseFixture::DropDatabase(Db(expected));
    Made(expected);
    // The column is quoted here so that the table can be created at all. It is the copy's own
    // column list that then fails on the word.
    SiteDatabaseFixture::Admin().Exec("CREATE TABLE " + Db(kSource) + ".form_8(`order` INT)");
    auto visit = SiteDatabaseFixture::SiteVisit(kSource);
    const long made = visit->Sites()->CopySiteDatabase(kSource, 0, true);
    // Dropped before the checks because the source is shared: another table would upset the count
    // of 71 in other tests.
    SiteDatabaseFixture::Admin().Exec("DROP TABLE " + Db(kSource) + ".form_8");

    EXPECT_EQ(made, expected);
    EXPECT_TRUE(visit->IsShutDown());
    // The blanking must not depend on the rows having been copied without error, or a failed
    // export would carry the webmaster's password.
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT CONCAT_WS('/', username, password, firstname) FROM " +
                                                  Db(expected) + ".security WHERE userid = 3"),
              "//Web");
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT CONCAT_WS('/', username, password) FROM " + Db(expected) +
                                                  ".security WHERE userid = 8"),
              "alice/pw");
}

TEST_F(CopySiteDatabaseTest, TemporaryModeMovesOnPastTakenNames) {
    // Day 31, 23:59:58 and n = 0 join to 31|23|59|58|0, which is 312359580; n = 1 gives 312359581.
    const FrozenClock clock(2026, 12, 31, 23, 59, 58);
    // The third id is not expected to be made. It is cleared first so that the last check can show
    // that two copies took exactly two names.
    for (long id : {312359580L, 312359581L, 312359582L}) {
        SiteDatabaseFixture::DropDatabase(Db(id));
        Made(id);
    }
    auto visit = SiteDatabaseFixture::SiteVisit(kSource);
    EXPECT_EQ(visit->Sites()->CopySiteDatabase(kSource, 0, true), 312359580);
    // Two copies in the same second: the second finds the first name taken.
    EXPECT_EQ(visit->Sites()->CopySiteDatabase(kSource, 0, true), 312359581);
    EXPECT_FALSE(visit->IsShutDown());
    // The second copy must be complete, not just a name reserved after the collision.
    EXPECT_EQ(Tables(312359581).size(), 71u);
    EXPECT_FALSE(Exists(312359582));
}

TEST_F(CopySiteDatabaseTest, ConcurrentTemporaryCopiesNeverShareADatabase) {
    // All copies see the same second, so each begins with the same name and they have to compete
    // for it.
    const FrozenClock clock(std::chrono::system_clock::now());
    const long first = Sites::TemporarySiteId(platform::Now(), 0);
    constexpr int kCopies = 4;
    for (int n = 0; n < kCopies; ++n) {
        SiteDatabaseFixture::DropDatabase(Db(Sites::TemporarySiteId(platform::Now(), n)));
    }
    std::vector<long> ids(kCopies, 0);
    std::vector<bool> shutDown(kCopies, false);
    {
        // A jthread joins when it is destroyed, so the end of this block waits for all copies
        // before their results are read.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kCopies; ++i) {
            threads.emplace_back([&, i] {
                auto visit = SiteDatabaseFixture::SiteVisit(kSource);
                ids[i] = visit->Sites()->CopySiteDatabase(kSource, 0, true);
                shutDown[i] = visit->IsShutDown();
            });
        }
    }
    std::set<long> distinct;
    for (int i = 0; i < kCopies; ++i) {
        // The ids are known only now, so the databases are registered for removal here and not
        // before the copies start.
        Made(ids[i]);
        distinct.insert(ids[i]);
        // Finding a name taken by another copy is an expected outcome and must not count as a
        // failed statement that shuts the visit down.
        EXPECT_FALSE(shutDown[i]) << "copy " << i;
        EXPECT_EQ(Checksum(ids[i], "feature"), Checksum(kSource, "feature")) << ids[i];
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kCopies));
    // The ids grow with n, so the smallest must be the one for n = 0: the first name was used and
    // not skipped by all.
    EXPECT_EQ(*distinct.begin(), first);
}

TEST_F(CopySiteDatabaseTest, TemporaryModeRaisesOverflowBeforeMakingADatabase) {
    // On the 31st every n from 10 on gives ten digits beyond the Long range.
    const FrozenClock clock(2026, 12, 31, 23, 59, 58);
    // Takes the names for n = 0 to 9, 312359580 to 312359589. The next, n = 10, would be
    // 3123595810, above the Long limit of 2147483647.
    for (long n = 0; n < 10; ++n) {
        const long id = 312359580 + n;
        SiteDatabaseFixture::DropDatabase(Db(id));
        SiteDatabaseFixture::Admin().Exec("CREATE DATABASE " + Db(id));
        Made(id);
    }
    // Read after the ten databases are in place, so an equal list afterwards means that the copy
    // neither added nor removed one.
    const std::vector<std::string> before = SchemaProbe().Databases();
    auto visit = SiteDatabaseFixture::SiteVisit(kSource);
    EXPECT_EQ(ErrorNumberOf([&] { visit->Sites()->CopySiteDatabase(kSource, 0, true); }), ErrorNumber::Overflow);
    EXPECT_EQ(SchemaProbe().Databases(), before);
}

TEST(TemporarySiteIdTest, JoinsDayHourMinuteSecondAndN) {
    struct Case {
        // Hour, minute and second take two digits each, while the day has no leading zero: day 5,
        // 09:07:03 and n = 0 give 5|09|07|03|0 = 50907030. With n = 10, day 21 at 23:59:59 still
        // fits as 2123595910, but day 22 at midnight gives 2200000010 and overflows. On day 5, n =
        // 99 fits and n = 100 does not.
        int day, hour, minute, second;
        long n;
        long expected; // 0: overflow
    };
    const Case cases[] = {
        {5, 9, 7, 3, 0, 50907030}, {31, 23, 59, 58, 0, 312359580}, {31, 23, 59, 58, 1, 312359581},
        {1, 0, 0, 0, 0, 10000000}, {5, 9, 7, 3, 99, 509070399},    {21, 23, 59, 59, 10, 2123595910},
        {22, 0, 0, 0, 10, 0},      {31, 23, 59, 58, 10, 0},        {5, 9, 7, 3, 100, 0},
    };
    for (const auto& c : cases) {
        // Year and month do not enter the id, so one fixed pair serves all cases.
        const platform::Date when = platform::Date::FromParts(2026, 12, c.day, c.hour, c.minute, c.second);
        SCOPED_TRACE(std::to_string(c.day) + " " + std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" +
                     std::to_string(c.second) + " n=" + std::to_string(c.n));
        if (c.expected == 0) {
            EXPECT_THROW(Sites::TemporarySiteId(when, c.n), Error);
        } else {
            EXPECT_EQ(Sites::TemporarySiteId(when, c.n), c.expected);
        }
    }
}

TEST_F(CopySiteDatabaseTest, CopySiteTableRowsCopiesEveryColumnByName) {
    constexpr long kRows = 91004;
    SiteDatabaseFixture::DropDatabase(Db(kRows));
    Made(kRows);
    SiteDatabaseFixture::Admin().Exec("CREATE DATABASE " + Db(kRows));
    // The same columns in another order: each value must land in the column of its name.
    SiteDatabaseFixture::Admin().Exec("CREATE TABLE " + Db(kRows) +
                                      ".form_7(flag BOOL DEFAULT 0, photo BLOB, created DATETIME, note LONGTEXT, "
                                      "ratio DOUBLE, amount DECIMAL(17,2), recordid INT NOT NULL AUTO_INCREMENT, "
                                      "PRIMARY KEY(recordid))");
    auto visit = SiteDatabaseFixture::SiteVisit(kSource);
    // Only rows are moved: the target table has to exist already, and its own column order is
    // kept.
    visit->Sites()->CopySiteTableRows(kSource, kRows, "form_7");
    EXPECT_FALSE(visit->IsShutDown());
    // CONCAT_WS drops NULL values, so the two ISNULL columns tell a missing amount or note from an
    // empty one. Without them row 4 would show little more than its id and flag.
    const std::string row = "SELECT CONCAT_WS('|', recordid, amount, ratio, note, HEX(photo), created, flag, "
                            "ISNULL(amount), ISNULL(note)) FROM ";
    for (const char* id : {"2", "4"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar(row + Db(kRows) + ".form_7 WHERE recordid = " + id),
                  SiteDatabaseFixture::Admin().Scalar(row + Db(kSource) + ".form_7 WHERE recordid = " + id));
    }
    // The fixed text guards against both sides being wrong alike. The flag of -1 comes from the
    // source's default; the target's default is 0, so a flag that was not copied would show.
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar(row + Db(kRows) + ".form_7 WHERE recordid = 2"),
              "2|12.34|0.125|first|00FF10|2026-03-05 09:07:03|-1|0|0");
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + Db(kRows) + ".form_7"), "2");
}

} // namespace
} // namespace wq::test
