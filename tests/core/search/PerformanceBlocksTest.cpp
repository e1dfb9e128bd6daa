// The day aggregates of a route and kind are built a day a call, only for past days, each day once: a block records
// the run of days done, grows by a day, merges with the block that follows and is unlocked again in the same
// transaction; a route another visit works on is left alone, and a failure leaves the blocks as they were. The
// aggregates count, per day, each child of the route's node with everything below it and the node's own hits, or the
// distinct users of each; the table of earlier versions adds to the first month's keys.

#include "tests/core/search/StatsFixture.h"

#include "platform/crypto/Digest.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/StatementLog.h"

#include <latch>
#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Checks how the day aggregates of site 91001 are built, against a real database. The suite
// inserts its page hits once; the tests then ask PrepareData for ranges of days and read the block
// table and the two aggregate tables back through the admin connection. Existing block rows decide
// what a later call still has to build, so the purge after each test lets the next one start from
// the first day. The hits outlive the tests, and a test that alters them has to put them back.
platform::Date Day(int month, int day) {
    return platform::Date::FromParts(2024, month, day);
}

class PerformanceBlocksTest : public StatsTest {
protected:
    // This hides the static method of the base, so the base's version has to be called by hand
    // before the hits are written. The tests share these hits, and their expected counts depend on
    // them.
    static void SetUpTestSuite() {
        StatsTest::SetUpTestSuite();
        // May 1: two hits below node 12 of section 5, one on section 5 itself, one on section 7; May 2: one two levels
        // below section 5.
        for (int i = 0; i < 2; ++i) {
            // The list ends with the page viewed: "0,5,12," is a hit of node 12 itself and also
            // counts for section 5 and the root.
            View(SiteId(), "0,5,12,", 2024, 5, 1, 10, 0, i);
        }
        View(SiteId(), "0,5,", 2024, 5, 1, 11, 0, 0);
        View(SiteId(), "0,7,", 2024, 5, 1, 12, 0, 0);
        View(SiteId(), "0,5,12,13,", 2024, 5, 2, 9, 0, 0);
    }
    void SetUp() override {
        StatsTest::SetUp();
        // One test creates this table and leaves it behind; with it in place the following tests
        // would count its rows too.
        Admin().Exec("DROP TABLE IF EXISTS wq_91001.pagehit");
    }
    void TearDown() override {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        visit->Features()->Performance()->PurgeData();
        StatsTest::TearDown();
    }

    // The clock stands at 2024-05-20 12:00:00.
    static bool Prepare(platform::Date from, platform::Date to, std::string_view route, long kind = 0) {
        const FrozenClock clock(2024, 5, 20, 12, 0, 0);
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        // False tells the caller to come again; true can already come from the call that builds
        // the last day.
        return visit->Features()->Performance()->PrepareData(from, to, route, kind);
    }
    static bool Ready(platform::Date from, platform::Date to, std::string_view route, long kind = 0) {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        return visit->Features()->Performance()->DataReady(from, to, route, kind);
    }
    // Plants an unlocked block of kind 0 unless told otherwise. The values go into the SQL text
    // unescaped, so pass plain literals.
    static void AddBlock(const std::string& from, const std::string& to, std::string_view route = "0,5,",
                         bool locked = false) {
        Admin().Exec("INSERT INTO wq_91001.performanceblock(datefrom, dateto, pageroute, type, locked) VALUES('" +
                     from + "', '" + to + "', '" + std::string(route) + "', 0, " + (locked ? "-1" : "0") + ")");
    }
    // A row comes back as one string with its columns joined by "|". The last 0 in
    // "2024-05-01|2024-05-03|0,5,|0|0" is the cleared lock flag, so comparing whole rows also
    // checks the unlocking.
    static std::vector<std::string> Blocks() {
        return Admin().Rows("SELECT DATE(datefrom), DATE(dateto), pageroute, type, locked FROM "
                            "wq_91001.performanceblock ORDER BY datefrom");
    }
    // The last column is the hit count or, for the user table, the user id. Ordering by column 4
    // as well keeps several users of one node and day in a fixed order.
    static std::vector<std::string> Counts(const char* table = "featureperformanceday") {
        return Admin().Rows(std::string("SELECT DATE(hitday), pageroute, navigationid, ") +
                            (std::string(table) == "featureperformanceday" ? "hitcount" : "userid") +
                            " FROM wq_91001." + table + " ORDER BY hitday, pageroute, navigationid, 4");
    }
};

TEST_F(PerformanceBlocksTest, EachCallPreparesOneMorePastDayOfTheRange) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> blocksBefore;
        platform::Date from;
        platform::Date to;
        std::vector<bool> results;
        std::vector<std::string> blocksAfter;
    };
    // In the first case two calls build May 1 and May 2 and answer false, the third builds May 3
    // and answers true, and the fourth has nothing to do. In the gap case May 4 is the one day
    // missing, yet the first call answers false and the second true. A range without a past day is
    // complete from the start and leaves no block. A month without a hit table still gets its days
    // recorded, or later calls would try them again.
    const Case cases[] = {
        {"three past days: a day a call, then complete at once",
         {},
         Day(5, 1),
         Day(5, 3),
         {false, false, true, true},
         {"2024-05-01|2024-05-03|0,5,|0|0"}},
        {"a range that ends today or later ends yesterday",
         {},
         Day(5, 18),
         Day(5, 25),
         {false, true, true},
         {"2024-05-18|2024-05-19|0,5,|0|0"}},
        {"a range wholly in the future", {}, Day(5, 21), Day(5, 23), {true}, {}},
        {"an end before the start", {}, Day(5, 3), Day(5, 1), {true}, {}},
        {"the gap before the following block: it is merged in",
         {{"2024-05-01", "2024-05-03"}, {"2024-05-05", "2024-05-09"}},
         Day(5, 1),
         Day(5, 9),
         {false, true},
         {"2024-05-01|2024-05-09|0,5,|0|0"}},
        {"a first day before a block: the block grows backwards",
         {{"2024-05-02", "2024-05-03"}},
         Day(5, 1),
         Day(5, 3),
         {false, true},
         {"2024-05-01|2024-05-03|0,5,|0|0"}},
        {"days of a month without a table: prepared without rows",
         {},
         Day(4, 28),
         Day(4, 29),
         {false, true},
         {"2024-04-28|2024-04-29|0,5,|0|0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one route and kind, so blocks left by the case before would change the
        // answers.
        Admin().Exec({"DELETE FROM wq_91001.performanceblock", "DELETE FROM wq_91001.featureperformanceday"});
        for (const auto& [from, to] : c.blocksBefore) {
            AddBlock(from, to);
        }
        std::vector<bool> results;
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            results.push_back(Prepare(c.from, c.to, "0,5,"));
        }
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(Blocks(), c.blocksAfter);
        // DataReady does not stop at yesterday as PrepareData does: for May 18 to 25 PrepareData
        // answers true once the 19th is built, but DataReady still answers false. Without a block
        // it is false too, even for a range that needs no day.
        EXPECT_EQ(Ready(c.from, c.to, "0,5,"), !c.blocksAfter.empty() && c.to <= Day(5, 19));
    }
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
}

// The four calls build May 1 and May 2 of section 5, May 1 of the root and May 1 of node 12's
// users. Under the root, section 5 gets 3: two views of node 12 and its own one.
TEST_F(PerformanceBlocksTest, TheDaysRowsCountTheChildrenAndTheNodesOwnHits) {
    EXPECT_FALSE(Prepare(Day(5, 1), Day(5, 3), "0,5,"));
    EXPECT_FALSE(Prepare(Day(5, 1), Day(5, 3), "0,5,"));
    EXPECT_FALSE(Prepare(Day(5, 1), Day(5, 3), "0,"));
    EXPECT_FALSE(Prepare(Day(5, 1), Day(5, 2), "0,5,12,", UniqueUserPerformanceType));
    EXPECT_THAT(Counts(), ElementsAre(
                              // the root: its sections with everything under them, never the root's own roll-up id
                              "2024-05-01|0,|5|3", "2024-05-01|0,|7|1",
                              // below section 5: node 12 with everything under it, and section 5's own hit
                              "2024-05-01|0,5,|5|1", "2024-05-01|0,5,|12|2", "2024-05-02|0,5,|12|1"));
    // Both views of node 12 belong to user 0, so they give one row.
    EXPECT_THAT(Counts("userperformanceday"), ElementsAre("2024-05-01|0,5,12,|12|0"));
    // A day is never aggregated twice.
    EXPECT_TRUE(Prepare(Day(5, 1), Day(5, 2), "0,5,"));
    EXPECT_EQ(Counts().size(), 5u);

    // The purge empties the three tables; the next call starts from the first day again.
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    visit->Features()->Performance()->PurgeData();
    EXPECT_THAT(Blocks(), IsEmpty());
    EXPECT_THAT(Counts(), IsEmpty());
    EXPECT_THAT(Counts("userperformanceday"), IsEmpty());
    EXPECT_FALSE(Prepare(Day(5, 1), Day(5, 2), "0,5,"));
    EXPECT_THAT(Blocks(), ElementsAre("2024-05-01|2024-05-01|0,5,|0|0"));
}

TEST_F(PerformanceBlocksTest, ACallSendsTheBlockStatementsInsideOneTransactionUnderTheRoutesLock) {
    const std::string lockName = "wq_perf_91001_" + platform::Digest::Md5Hex("0,5,|0");
    StatementLog log(Admin());
    EXPECT_FALSE(Prepare(Day(5, 1), Day(5, 2), "0,5,"));
    const auto statements = log.Containing("performance");
    // The list is matched whole and in order, so an added or reworded statement fails the test.
    // The first SELECT looks for a block holding the start day, the second for one that begins
    // right after the new day and could be merged. Neither exists here, so a new locked block is
    // inserted.
    EXPECT_THAT(statements,
                ElementsAre("SELECT blockid, dateto FROM performanceblock WHERE datefrom <= '2024-05-01 00:00:00' AND "
                            "dateto >= '2024-05-01 00:00:00' AND pageroute = '0,5,' AND type = 0",
                            "SELECT blockid, dateto FROM performanceblock WHERE datefrom = '2024-05-02 00:00:00' AND "
                            "pageroute = '0,5,' AND type = 0",
                            "INSERT INTO performanceblock(datefrom, dateto, pageroute, type, locked) "
                            "VALUES('2024-05-01 00:00:00', '2024-05-01 00:00:00', '0,5,',0,  -1)",
                            "INSERT INTO featureperformanceday(hitday, pageroute, navigationid, linktext, "
                            "linkquerystring, hitcount) SELECT '2024-05-01 00:00:00' AS hitday, '0,5,' AS pageroute, "
                            "navigationid, linktext, linkquerystring, COUNT(pagehitid) AS hitcount FROM "
                            "pagehit_2024_05 WHERE hittime >= '2024-05-01 00:00:00' AND hittime < '2024-05-02 "
                            "00:00:00' AND ((ancestors = '0,5,' AND navigationid > 0) OR (ancestors = '0,' AND "
                            "navigationid = 5 AND eventid = 0) ) GROUP BY navigationid, linktext, linkquerystring",
                            StartsWith("UPDATE performanceblock SET locked = 0 WHERE blockid = ")));
    const auto all = log.Statements();
    // Gives the position of the first statement that starts with the text, or the size of the list
    // if there is none; a statement missing on the left side of a comparison therefore fails it.
    const auto at = [&](const std::string& text) {
        return std::find_if(all.begin(), all.end(), [&](const std::string& s) { return s.find(text) == 0; }) -
               all.begin();
    };
    // The lock has to come before the blocks are read; otherwise two visits could both find no
    // block and build the day twice.
    EXPECT_LT(at("SELECT GET_LOCK('" + lockName + "', 0)"), at("SELECT blockid"));
    EXPECT_LT(at("START TRANSACTION"), at("INSERT INTO performanceblock"));
    EXPECT_LT(at("UPDATE performanceblock SET locked = 0"), at("COMMIT"));
    // Releasing before the commit would let the next visit in while the new block is still
    // invisible to it.
    EXPECT_LT(at("COMMIT"), at("SELECT RELEASE_LOCK('" + lockName + "')"));
}

TEST_F(PerformanceBlocksTest, ARouteAnotherVisitWorksOnIsLeftAlone) {
    // A named lock belongs to a database session, so the admin connection can play the other
    // visit.
    Admin().Exec("SELECT GET_LOCK('wq_perf_91001_" + platform::Digest::Md5Hex("0,5,|0") + "', 0)");
    EXPECT_FALSE(Prepare(Day(5, 1), Day(5, 2), "0,5,"));
    EXPECT_THAT(Blocks(), IsEmpty());
    // Another kind of the same route is another lock.
    EXPECT_FALSE(Prepare(Day(5, 1), Day(5, 2), "0,5,", UniqueUserPerformanceType));
    EXPECT_EQ(Blocks().size(), 1u);
    // Until released, the lock lasts as long as the admin session and would hold off later tests
    // on this route.
    Admin().Exec("SELECT RELEASE_LOCK('wq_perf_91001_" + platform::Digest::Md5Hex("0,5,|0") + "')");
}

TEST_F(PerformanceBlocksTest, TwoVisitsOnOneNewRouteAndDayAggregateItOnce) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Admin().Exec({"DELETE FROM wq_91001.performanceblock", "DELETE FROM wq_91001.featureperformanceday"});
        std::latch start(2);
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&] {
                auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
                auto performance = visit->Features()->Performance();
                // The visits are opened before the latch, so that both threads reach PrepareData
                // close together. Its answer is not checked, because it depends on which thread
                // gets the lock.
                start.arrive_and_wait();
                performance->PrepareData(Day(5, 1), Day(5, 1), "0,5,", 0);
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_THAT(Blocks(), ElementsAre("2024-05-01|2024-05-01|0,5,|0|0"));
        EXPECT_THAT(Counts(), ElementsAre("2024-05-01|0,5,|5|1", "2024-05-01|0,5,|12|2"));
    }
}

TEST_F(PerformanceBlocksTest, AFailureLeavesTheBlocksAsTheyWere) {
    AddBlock("2024-05-01", "2024-05-01");
    // With its table gone, the INSERT of the day's rows fails after the block was changed in the
    // same transaction, so the block has to be rolled back.
    Admin().Exec("RENAME TABLE wq_91001.featureperformanceday TO wq_91001.featureperformanceday_away");
    const FrozenClock clock(2024, 5, 20, 12, 0, 0);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_FALSE(visit->Features()->Performance()->PrepareData(Day(5, 1), Day(5, 2), "0,5,", 0));
    EXPECT_TRUE(visit->IsShutDown());
    // The retry below and the purge in TearDown both need the table back.
    Admin().Exec("RENAME TABLE wq_91001.featureperformanceday_away TO wq_91001.featureperformanceday");
    EXPECT_THAT(Blocks(), ElementsAre("2024-05-01|2024-05-01|0,5,|0|0"));
    EXPECT_TRUE(Prepare(Day(5, 1), Day(5, 2), "0,5,"));
    EXPECT_THAT(Blocks(), ElementsAre("2024-05-01|2024-05-02|0,5,|0|0"));
}

TEST_F(PerformanceBlocksTest, TheTableOfEarlierVersionsAddsToTheFirstMonthsKeys) {
    // The old table holds the same May 1 rows once more, one hit of a node the month table lacks, and a user seen in
    // both.
    Admin().Exec(
        {"CREATE TABLE wq_91001.pagehit LIKE wq_91001.pagehit_2024_05",
         "INSERT INTO wq_91001.pagehit SELECT * FROM wq_91001.pagehit_2024_05 WHERE DATE(hittime) = "
         "'2024-05-01'",
         "INSERT INTO wq_91001.pagehit(featureid, navigationid, parentid, ancestors, hittime, eventid, userid) "
         "VALUES(41, 14, 5, '0,5,', '2024-05-01 08:00:00', 0, 5)",
         "UPDATE wq_91001.pagehit_2024_05 SET userid = 5 WHERE navigationid = 12 AND eventid = 0"});
    EXPECT_FALSE(Prepare(Day(5, 1), Day(5, 2), "0,5,"));
    // Old and new rows are summed per node: section 5 has 1 + 1, node 12 has 2 + 2, and node 14 is
    // in the old table alone.
    EXPECT_THAT(Counts(), ElementsAre("2024-05-01|0,5,|5|2", "2024-05-01|0,5,|12|4", "2024-05-01|0,5,|14|1"));
    EXPECT_FALSE(Prepare(Day(5, 1), Day(5, 2), "0,5,", UniqueUserPerformanceType));
    // The old rows were copied before the month table's user was changed, so node 12 has user 0
    // from one table and user 5 from the other. User 0 of section 5 is in both and gives one row.
    EXPECT_THAT(Counts("userperformanceday"), ElementsAre("2024-05-01|0,5,|5|0", "2024-05-01|0,5,|12|0",
                                                          "2024-05-01|0,5,|12|5", "2024-05-01|0,5,|14|5"));
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
    // The hits are inserted once for the suite, and another test expects user 0 on them.
    Admin().Exec("UPDATE wq_91001.pagehit_2024_05 SET userid = 0");
}

TEST_F(PerformanceBlocksTest, ARouteThatIsNotOneIsRefusedBeforeAnyStatement) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto performance = visit->Features()->Performance();
    StatementLog log(Admin());
    // These break the form "0,5,": a missing leading 0 or closing comma, an empty part, or
    // something other than digits between the commas.
    for (const char* route : {"", "0", "5,", "0,5", "0,,", "0,5,x,", "0,5,' OR 1=1 -- ", ",0,5,", "0,-5,"}) {
        SCOPED_TRACE(route);
        EXPECT_EQ(ErrorNumberOf([&] { performance->PrepareData(Day(5, 1), Day(5, 2), route, 0); }), 5);
        EXPECT_EQ(ErrorDescriptionOf([&] { performance->DataReady(Day(5, 1), Day(5, 2), route, 0); }),
                  "Invalid page route");
    }
    EXPECT_THAT(log.Containing("performance"), IsEmpty());
    // Unlike a failed statement, a refused argument leaves the visit usable.
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
