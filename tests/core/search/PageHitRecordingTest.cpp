// Recording a page view: the hit row and one roll-up row per navigation node above the feature go into the site's
// table of the month, made by the month's first hit; at most two statements a hit and never a read; each roll-up row
// names its own hit, also past 32-bit ids; a failure ends the visit after one report. Through the request's page-hit
// recorder a counted page of a web request writes one hit, a failed or background visit none.

#include "tests/core/search/StatsFixture.h"

#include "core/features/Feature.h"
#include "core/request/visit/PageHit.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/asp/FakeScriptingContext.h"
#include "tests/support/StatementLog.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The month here must stay that of the moment Hit freezes, May 2024, and the site that of
// SiteId(); otherwise the queries below look at a table the hits never reach.
constexpr const char* kMonth = "wq_91001.pagehit_2024_05";

// Drives the recorder directly with a RoutedFeature, which is handed its route as text, so these
// tests choose any depth of navigation without storing nodes. Results are checked both in the rows
// and in the statements sent.
class PageHitRecordingTest : public StatsTest {
protected:
    // Drops the site's page-hit tables of whatever month, so that a test starts without one and
    // the row counts and the "first hit" of the month do not depend on which test ran before.
    void SetUp() override {
        StatsTest::SetUp();
        for (const auto& table : Admin().Rows("SHOW TABLES FROM wq_91001 LIKE 'pagehit%'")) {
            Admin().Exec("DROP TABLE wq_91001." + table);
        }
    }

    // Records one hit of the feature at the route with the clock at 2024-05-15 09:41:05; gives the hit's id.
    static std::int64_t Hit(Visit& visit, const std::string& route, std::string_view referer = "",
                            std::string_view linkText = "Link", std::shared_ptr<User> user = nullptr) {
        // The frozen time decides both the month's table and the hittime column, and it holds
        // until Hit returns, so the id is also looked up while May is the current month.
        const FrozenClock clock(2024, 5, 15, 9, 41, 5);
        auto feature = std::make_shared<RoutedFeature>(SiteId(), 40, route);
        auto performance = visit.Features()->Performance();
        // A user can only be handed in through LogPageHit, whose result is not used here, so the
        // id is read back from the table. MAX gives the newest row of either kind: use a user only
        // with a route such as "0,", which writes the hit row alone.
        if (user) {
            performance->LogPageHit(feature, user, "www.example", "192.0.2.9", referer, 3, "memo", linkText, "a=1", 1,
                                    1);
            return std::stoll(Admin().Scalar(std::string("SELECT MAX(pagehitid) FROM ") + kMonth));
        }
        return performance->InsertPageHit(feature, 0, "www.example", "192.0.2.9", referer, 3, "memo", linkText, "a=1",
                                          1, 1);
    }

    // The rows of the month: navigationid|parentid|childid|ancestors|eventid|integer|memo|linktext|query.
    static std::vector<std::string> Rows() {
        return Admin().Rows(std::string("SELECT navigationid, parentid, childid, ancestors, eventid, integer_value, "
                                        "COALESCE(memo_value, '-'), linktext, linkquerystring FROM ") +
                            kMonth + " ORDER BY pagehitid");
    }
};

// Follows the statements of one visit, first with no table for the month and then with the table
// there.
TEST_F(PageHitRecordingTest, TheMonthsFirstHitMakesItsTableAndLaterHitsSendTwoStatements) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    visit->Features()->Performance(); // the visit's own set-up is not what is counted
    StatementLog log(Admin());
    const std::int64_t first = Hit(*visit, "0,5,12,");
    // The very first insert fails for want of a table; that failure must stay quiet and leave the
    // visit running.
    ASSERT_FALSE(visit->IsShutDown());
    const auto firstStatements = log.Containing("pagehit_2024_05");
    // The four are the failing insert, the table's creation, the insert again, and one insert for
    // the roll-up rows. No statement asks beforehand whether the table exists; the failed insert
    // is what tells.
    ASSERT_EQ(firstStatements.size(), 4u);
    EXPECT_THAT(firstStatements[0], StartsWith(std::string("INSERT INTO ") + kMonth + "(servername, featureid, "));
    // The logged text lacks the closing semicolon, so it is put back to compare the whole
    // definition. The key and eventid are both BIGINT, as eventid holds another row's key.
    EXPECT_THAT(firstStatements[1] + ";",
                testing::Eq(std::string("CREATE TABLE IF NOT EXISTS ") + kMonth +
                            " (pagehitid BIGINT NOT NULL AUTO_INCREMENT,featureid INT NOT NULL DEFAULT 0,parentid INT "
                            "NOT NULL DEFAULT 0,navigationid INT NOT NULL DEFAULT 0,childid INT NOT NULL DEFAULT "
                            "0,userid BIGINT NOT NULL DEFAULT 0,ipaddress VARCHAR(20) NOT NULL DEFAULT '',hittime "
                            "DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00',integer_value INT NOT NULL DEFAULT "
                            "0,memo_value LONGTEXT,referer VARCHAR(255) NOT NULL DEFAULT '',languageid INT NOT NULL "
                            "DEFAULT 0,accesstype INT NOT NULL DEFAULT 0,eventid BIGINT NOT NULL DEFAULT 0,ancestors "
                            "VARCHAR(255) NOT NULL DEFAULT '',linktext VARCHAR(50) NOT NULL DEFAULT '',linkquerystring "
                            "VARCHAR(255) NOT NULL DEFAULT '',servername VARCHAR(100) NOT NULL DEFAULT '',PRIMARY KEY  "
                            "(pagehitid),INDEX hittimeidx(hittime), INDEX eventid_idx(eventid));"));
    // The repeated insert has to be the same text, so that the hit that made the table loses none
    // of its values.
    EXPECT_EQ(firstStatements[2], firstStatements[0]);
    // Both roll-up rows go in one statement and carry the hit's id as eventid. For "0,5,12," node
    // 5 has parent 0 and child 12, and node 0 has child 5. The top node has no parent, yet its
    // ancestors are '0,' and not empty.
    EXPECT_EQ(firstStatements[3], std::string("INSERT INTO ") + kMonth +
                                      "(servername, featureid, navigationid, parentid, childid, userid, ipaddress, "
                                      "languageid, accesstype, hittime, eventid, ancestors) VALUES('www.example', 40, "
                                      "5, 0, 12, 0, '192.0.2.9', 1, 1, '2024-05-15 09:41:05', " +
                                      std::to_string(first) +
                                      ", '0,'), ('www.example', 40, 0, 0, 5, 0, '192.0.2.9', "
                                      "1, 1, '2024-05-15 09:41:05', " +
                                      std::to_string(first) + ", '0,')");

    // A new log leaves the set-up of the table out of the count. The route "0,5,12," sends a hit
    // and a roll-up insert, the empty route only a hit: 2 + 1 = 3. With no SELECT sent, the hit's
    // id has to come from the insert itself.
    StatementLog later(Admin());
    Hit(*visit, "0,5,12,");
    Hit(*visit, "");
    EXPECT_EQ(later.Containing("pagehit_2024_05").size(), 3u);
    EXPECT_THAT(later.Statements("SELECT"), IsEmpty());
    EXPECT_THAT(later.Statements("SHOW"), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(PageHitRecordingTest, EachRouteGivesTheHitRowAndARollUpRowPerNodeAboveTheFeature) {
    // Rows stand in the order written: the hit on the last node of the route, then the nodes above
    // it from the nearest up to 0. Each roll-up row's childid is the node one step further down
    // the route.
    struct Case {
        const char* route;
        std::vector<std::string> rows; // after the hit row's navigationid|parentid|childid|ancestors
    };
    // An empty route and "0," both give a single row on node 0, told apart only by the ancestors.
    // The last route has twelve nodes, so one hit row and eleven roll-up rows; its ids 10 and 11
    // show that the route is split at the commas and not by character.
    const Case cases[] = {
        {"", {"0|0|0|"}},
        {"0,", {"0|0|0|0,"}},
        {"0,5,", {"5|0|0|0,", "0|0|5|0,"}},
        {"0,5,12,", {"12|5|0|0,5,", "5|0|12|0,", "0|0|5|0,"}},
        {"0,1,2,3,4,5,6,7,8,9,10,11,",
         {"11|10|0|0,1,2,3,4,5,6,7,8,9,10,", "10|9|11|0,1,2,3,4,5,6,7,8,9,", "9|8|10|0,1,2,3,4,5,6,7,8,",
          "8|7|9|0,1,2,3,4,5,6,7,", "7|6|8|0,1,2,3,4,5,6,", "6|5|7|0,1,2,3,4,5,", "5|4|6|0,1,2,3,4,", "4|3|5|0,1,2,3,",
          "3|2|4|0,1,2,", "2|1|3|0,1,", "1|0|2|0,", "0|0|1|0,"}},
    };
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        // Dropping the table leaves only this case's rows to compare. The visit is the same
        // throughout, so it must make the table anew although it has already written to it in an
        // earlier case.
        Admin().Exec(std::string("DROP TABLE IF EXISTS ") + kMonth);
        const std::int64_t id = Hit(*visit, c.route);
        ASSERT_FALSE(visit->IsShutDown());
        const auto rows = Admin().Rows(std::string("SELECT navigationid, parentid, childid, ancestors FROM ") + kMonth +
                                       " ORDER BY pagehitid");
        EXPECT_EQ(rows, c.rows);
        // The hit row carries what the page set, the roll-up rows only the columns they share with it.
        EXPECT_THAT(Admin().Rows(std::string("SELECT pagehitid, eventid, integer_value, COALESCE(memo_value, '-'), "
                                             "linktext, linkquerystring FROM ") +
                                 kMonth + " WHERE eventid = 0"),
                    ElementsAre(std::to_string(id) + "|0|3|memo|Link|a=1"));
        // The rows bound to this hit are those of the case less the hit row itself, for example 12
        // - 1 = 11 for the longest route and 0 for the empty one. Columns the roll-up insert does
        // not name must show their defaults.
        EXPECT_EQ(Admin().Scalar(std::string("SELECT COUNT(*) FROM ") + kMonth +
                                 " WHERE eventid = " + std::to_string(id) +
                                 " AND integer_value = 0 AND memo_value IS NULL AND linktext = '' AND "
                                 "linkquerystring = '' AND referer = '' AND servername = 'www.example' AND "
                                 "ipaddress = '192.0.2.9' AND hittime = '2024-05-15 09:41:05' AND featureid = 40"),
                  std::to_string(c.rows.size() - 1));
    }
}

// Text that is too long must neither be refused nor end the visit: the page view matters more than
// the tail of an address.
TEST_F(PageHitRecordingTest, TextsAreKeptOrCutAsTheirColumnsAllowAndAnAnonymousVisitorIsUserZero) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    struct User42 : User {
        // The id is set from inside a derived class, which gives a known visitor without any
        // stored user.
        User42() { userId_ = 42; }
    };
    // The address is 25 characters long and the padding 275, 300 together against a column of 255.
    // LEFT(referer, 25) below shows that the beginning is what is kept.
    const std::string longReferer = "http://elsewhere.example/" + std::string(275, 'r');
    Hit(*visit, "0,", "", "Link", std::make_shared<User>());                          // anonymous: a user without an id
    Hit(*visit, "0,", longReferer, std::string(60, 'l'), std::make_shared<User42>()); // both cut
    Hit(*visit, "0,", "http://short.example/");
    ASSERT_FALSE(visit->IsShutDown());
    // The link text of 60 characters comes back as 50, the width of its column, while "Link" keeps
    // its 4 characters and the short referer its 21.
    EXPECT_THAT(
        Admin().Rows(std::string("SELECT userid, CHAR_LENGTH(referer), LEFT(referer, 25), CHAR_LENGTH(linktext) "
                                 "FROM ") +
                     kMonth + " ORDER BY pagehitid"),
        ElementsAre("0|0||4", "42|255|http://elsewhere.example/|50", "0|21|http://short.example/|4"));
    EXPECT_EQ(longReferer.size(), 300u);

    // An empty referer is left out of the statement: the column keeps its default.
    StatementLog log(Admin());
    Hit(*visit, "0,");
    const auto inserts = log.Statements("INSERT");
    // The route "0," has no node above it, so the hit's own insert is the only one to expect.
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_THAT(inserts[0], Not(HasSubstr("referer")));
}

// LogPageHit is called directly, because Hit would freeze the clock at its own moment in May.
TEST_F(PageHitRecordingTest, TheLastSecondOfAMonthAndTheNextGoToTheirMonthsTables) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto performance = visit->Features()->Performance();
    const auto feature = std::make_shared<RoutedFeature>(SiteId(), 40, "0,5,");
    // The two moments are one second apart and go through the same recorder, so the table name
    // must be worked out anew for each hit and not kept from the first.
    for (const auto& when : {LocalTime(2024, 4, 30, 23, 59, 59), LocalTime(2024, 5, 1, 0, 0, 0)}) {
        const FrozenClock clock(when);
        performance->LogPageHit(feature, nullptr, "www.example", "192.0.2.9", "", 0, "", "", "", 1, 1);
    }
    ASSERT_FALSE(visit->IsShutDown());
    // Each view leaves two rows, the hit (eventid = 0 gives 1) and the roll-up for node 0 (gives
    // 0). Both bear the same time and so lie in the same month's table.
    EXPECT_THAT(
        Admin().Rows("SELECT CAST(hittime AS CHAR), eventid = 0 FROM wq_91001.pagehit_2024_04 ORDER BY pagehitid"),
        ElementsAre("2024-04-30 23:59:59|1", "2024-04-30 23:59:59|0"));
    EXPECT_THAT(
        Admin().Rows("SELECT CAST(hittime AS CHAR), eventid = 0 FROM wq_91001.pagehit_2024_05 ORDER BY pagehitid"),
        ElementsAre("2024-05-01 00:00:00|1", "2024-05-01 00:00:00|0"));
}

TEST_F(PageHitRecordingTest, EachRollUpRowNamesItsOwnHitPastThirtyTwoBitIds) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // This hit is only there to create the table, which must exist before its counter can be
    // moved.
    Hit(*visit, "0,");
    // The counter is set just above 2147483647, the largest signed 32-bit number; an id narrowed
    // on its way into eventid would no longer match.
    Admin().Exec(std::string("ALTER TABLE ") + kMonth + " AUTO_INCREMENT = 2147483650");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(Hit(*visit, "0,5,12,"));
    }
    ASSERT_FALSE(visit->IsShutDown());
    EXPECT_GT(ids[0], 2147483647);
    for (const std::int64_t id : ids) {
        SCOPED_TRACE(id);
        // Nodes 5 and 0 lie above 12, so each hit owns exactly two roll-up rows. A row that named
        // a neighbouring hit would make one count too high and another too low.
        EXPECT_EQ(
            Admin().Scalar(std::string("SELECT COUNT(*) FROM ") + kMonth + " WHERE eventid = " + std::to_string(id)),
            "2");
    }
    // Every page view counts once.
    EXPECT_EQ(Admin().Scalar(std::string("SELECT COUNT(*) FROM ") + kMonth + " WHERE eventid = 0"), "4");
}

TEST_F(PageHitRecordingTest, NothingIsRecordedWithoutAFeatureOrASiteAndAFailureEndsTheVisitAfterOneReport) {
    {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        auto performance = visit->Features()->Performance();
        StatementLog log(Admin());
        // A missing feature, site 0 and a negative site are turned away before any statement is
        // built, and InsertPageHit answers 0 for no hit. LogPageHit has no result to check, so the
        // log has to show it.
        EXPECT_EQ(performance->InsertPageHit(nullptr, 0, "s", "i", "", 0, "", "", "", 1, 1), 0);
        EXPECT_EQ(performance->InsertPageHit(std::make_shared<RoutedFeature>(0, 40, "0,"), 0, "s", "i", "", 0, "", "",
                                             "", 1, 1),
                  0);
        performance->LogPageHit(std::make_shared<RoutedFeature>(-3, 40, "0,"), nullptr, "s", "i", "", 0, "", "", "", 1,
                                1);
        EXPECT_THAT(log.Containing("pagehit"), IsEmpty());
    }

    // A site whose database went: the quiet insert fails, the table cannot be made, and that is the one report.
    SiteDatabaseFixture::CreateSite(kA);
    // The visit and its recorder are set up while the database still exists, so that the first
    // thing to meet its absence is the hit itself.
    auto visit = SiteDatabaseFixture::SiteVisit(kA);
    auto performance = visit->Features()->Performance();
    // Reports add up over time; the length so far is remembered so that only the text added by
    // this hit is examined.
    const std::string reportsBefore = SiteDatabaseFixture::ErrorReports();
    SiteDatabaseFixture::DropDatabase("wq_91011");
    StatementLog log(Admin());
    const FrozenClock clock(2024, 5, 15, 9, 41, 5);
    EXPECT_EQ(performance->InsertPageHit(std::make_shared<RoutedFeature>(kA, 40, "0,5,12,"), 0, "s", "i", "", 0, "", "",
                                         "", 1, 1),
              0);
    EXPECT_TRUE(visit->IsShutDown());
    const auto statements = log.Containing("pagehit_2024_05");
    // After the table's creation fails, neither the repeated insert nor the roll-up insert
    // follows, although the route has two nodes above the feature.
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_THAT(statements[0], StartsWith("INSERT INTO wq_91011.pagehit_2024_05(servername"));
    EXPECT_THAT(statements[1], StartsWith("CREATE TABLE IF NOT EXISTS wq_91011.pagehit_2024_05"));
    const std::string reports = SiteDatabaseFixture::ErrorReports().substr(reportsBefore.size());
    EXPECT_THAT(reports, HasSubstr("CREATE TABLE IF NOT EXISTS wq_91011.pagehit_2024_05"));
    // A failed first insert is normal at the start of a month and so is not reported; only the
    // failure to create the table is.
    EXPECT_THAT(reports, Not(HasSubstr("INSERT INTO")));
    // After the shut-down nothing more is sent.
    StatementLog after(Admin());
    // The recorder outlives the visit's shut-down here, and a further call must return without
    // sending anything.
    performance->LogPageHit(std::make_shared<RoutedFeature>(kA, 40, "0,"), nullptr, "s", "i", "", 0, "", "", "", 1, 1);
    EXPECT_THAT(after.Containing("pagehit"), IsEmpty());
}

// ---- through the request's page-hit recorder

struct AnonymousUsers : Users {
    // Whoever is asked for, the answer is a user without an id, so the hits of these requests
    // carry userid 0.
    std::shared_ptr<User> GetUser(long, long, std::string_view, std::string_view) override {
        return std::make_shared<User>();
    }
};

// Here the route is not given but has to come from the stored navigation of the visit's feature,
// and the values from the request and the page.
class PageHitThroughVisitTest : public PageHitRecordingTest {
protected:
    // This function hides the base's one of the same name, and googletest calls only this one, so
    // the base's must be called by hand, before the rows are inserted.
    static void SetUpTestSuite() {
        PageHitRecordingTest::SetUpTestSuite();
        // Feature 7 sits on node 12 under node 5. The stored ancestors begin with a comma and
        // include the node itself; in the hit they must appear as "0,5,".
        Admin().Exec({"INSERT INTO wq_91001.feature(featureid, featurename, componentid, componentfile) VALUES(7, "
                      "'Home', 400, 'text.wq')",
                      "INSERT INTO wq_91001.navigation(navigationid, featureid, parentid, ancestors, level, sequence) "
                      "VALUES(12, 7, 5, ',0,5,12,', 2, 1)"});
    }

    // The referer is present in each request, so an empty referer column can only come from the
    // page's LogReferer setting. Server name and address are the values expected again in the hit
    // row.
    static std::shared_ptr<platform::asp::FakeScriptingContext> Request(std::string_view page) {
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        auto& request = context->Request();
        request.SetServerVariable("HTTP_HOST", "w.example");
        request.SetServerVariable("SCRIPT_NAME", "/" + std::string(page));
        request.SetServerVariable("PATH_TRANSLATED", "/srv/wwwroot/sites/91001/" + std::string(page));
        request.SetServerVariable("SERVER_NAME", "w.example");
        request.SetServerVariable("REMOTE_ADDR", "198.51.100.4");
        request.SetServerVariable("HTTP_REFERER", "http://elsewhere.example/");
        return context;
    }
    // A web request of the site's feature 7 on `page`; `logReferer` as the page sets it.
    static void WebRequest(std::string_view page, bool logReferer, bool fail = false) {
        // The clock stays frozen up to the end of the function because the hit is written at the
        // shut-down, after the page has set its values.
        const FrozenClock clock(2024, 5, 15, 9, 41, 5);
        auto visit = std::make_shared<Visit>();
        visit->SetUsersFactory([] { return std::make_shared<AnonymousUsers>(); });
        visit->OnStartPage(Request(page));
        visit->Configure2(SiteId(), 7);
        visit->PageHit()->LogReferer(logReferer);
        visit->PageHit()->LinkText("Home link");
        visit->PageHit()->IntegerValue(9);
        if (fail) {
            // The error is set last, so a failed request differs from a counted one in nothing
            // else, and no hit may have been written by then.
            visit->SetErrorCode(ShutDownReasonDbConnFail);
        }
        visit->ShutDown();
    }
};

// The upper-case name in the first request shows that the page is recognised whatever its case.
TEST_F(PageHitThroughVisitTest, ACountedPageOfAWebRequestWritesOneHitAndOtherVisitsNone) {
    WebRequest("TEXT.WQ", false);
    WebRequest("text.wq", true);
    WebRequest("image.wq", true);      // not a counted page
    WebRequest("text.wq", true, true); // a failed request
    {
        // With the clock in the same month, a hit wrongly written by the background visit would
        // land in the table read below and be noticed.
        const FrozenClock clock(2024, 5, 15, 9, 41, 5);
        auto background = SiteDatabaseFixture::BackgroundVisit(); // no request at all
        background->ShutDown();
    }
    EXPECT_THAT(Admin().Rows(std::string("SELECT featureid, navigationid, parentid, ancestors, servername, "
                                         "ipaddress, referer, languageid, accesstype, integer_value, linktext, userid "
                                         "FROM ") +
                             kMonth + " WHERE eventid = 0 ORDER BY pagehitid"),
                ElementsAre("7|12|5|0,5,|w.example|198.51.100.4||1|1|9|Home link|0",
                            "7|12|5|0,5,|w.example|198.51.100.4|http://elsewhere.example/|1|1|9|Home link|0"));
    // Two counted requests, each with the nodes 5 and 0 above node 12: 2 x 2 = 4 roll-up rows.
    EXPECT_EQ(Admin().Scalar(std::string("SELECT COUNT(*) FROM ") + kMonth + " WHERE eventid <> 0"), "4");
}

} // namespace
} // namespace wq::test
