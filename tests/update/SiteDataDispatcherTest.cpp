// The site-data dispatcher: each step once, in threshold order, whole or not at all, on the private
// test server. Steps of the tests' own write a log table, so that the order and the repeats show.

#include "core/common/NotBuilt.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "platform/automation/Error.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "update/SiteData.h"
#include "update/Update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using namespace wq::update;

constexpr long kSite = 91301;
bool gFail = false;

template <int N> void Log(Schema& schema, long siteId) {
    schema.Execute("INSERT INTO wq_" + std::to_string(siteId) + ".steplog(step) VALUES(" + std::to_string(N) + ");");
}

// Writes its log row through a core manager's own transaction guard, which joins the step's
// transaction instead of committing it; then fails while gFail is set: the row must not stay.
void LogThenFail(Schema& schema, long siteId) {
    {
        DbTransaction inner(schema.Utility()->SiteDB(), schema.Utility().get());
        Log<2>(schema, siteId);
        EXPECT_FALSE(inner.Owns());
        EXPECT_TRUE(inner.Commit());
    }
    if (gFail) {
        schema.Execute("INSERT INTO wq_" + std::to_string(siteId) + ".nosuchtable(step) VALUES(2);");
    }
}

// A definition of its own: it stays whatever the step's rows do, and running it again changes nothing.
void Definition(Schema& schema, long siteId) {
    schema.Execute("CREATE TABLE IF NOT EXISTS wq_" + std::to_string(siteId) + ".madebydefinition(id INT);");
}

class SiteDataDispatcherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SiteDatabaseFixture::UseTestInstallation();
        SiteDatabaseFixture::CreateMasterDatabase();
    }
    static void TearDownTestSuite() { SiteDatabaseFixture::DropMasterDatabase(); }
    void SetUp() override {
        gFail = false;
        Admin().Exec({"DROP DATABASE IF EXISTS wq_91301", "CREATE DATABASE wq_91301",
                      "CREATE TABLE wq_91301.steplog(n INT NOT NULL AUTO_INCREMENT, step INT NOT NULL, PRIMARY "
                      "KEY(n))"});
    }
    void TearDown() override {
        gFail = false;
        Admin().Exec("DROP DATABASE IF EXISTS wq_91301");
    }
    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }

    // Runs the steps on a visit of its own, as one update run does.
    static void Run(double version, const std::vector<SiteDataStep>& steps) {
        ScopedVisit visit = SiteDatabaseFixture::MasterVisit();
        Schema schema(visit.get());
        RunSiteDataSteps(schema, kSite, StepSelection{version}, steps);
    }
    static std::string Logged() {
        std::string text;
        for (const std::string& row : Admin().Rows("SELECT step FROM wq_91301.steplog ORDER BY n")) {
            text += (text.empty() ? "" : ",") + row;
        }
        return text;
    }
    static std::string Finished() {
        if (Admin().Scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'wq_91301' AND "
                           "table_name = 'datamigration'") == "0") {
            return "<no table>";
        }
        std::string text;
        for (const std::string& row : Admin().Rows("SELECT threshold FROM wq_91301.datamigration ORDER BY threshold")) {
            text += (text.empty() ? "" : ",") + row;
        }
        return text;
    }
};

TEST_F(SiteDataDispatcherTest, RunsTheStepsAboveTheVersionInOrderEachOnce) {
    // 1.005 and 1.0053 run the same step and each keeps its own row.
    const std::vector<SiteDataStep> steps = {
        {1.0001, nullptr, Log<1>},  {1.0005, nullptr, Log<5>},   {1.005, nullptr, Log<50>},
        {1.0053, nullptr, Log<50>}, {1.0261, nullptr, Log<261>},
    };
    struct Case {
        double version;
        const char* logged;
        const char* finished;
    };
    for (const Case c : {Case{1.0, "1,5,50,50,261", "1.0001,1.0005,1.0050,1.0053,1.0261"},
                         Case{1.0005, "50,50,261", "1.0050,1.0053,1.0261"}, Case{1.005, "50,261", "1.0053,1.0261"},
                         Case{1.0261, "", "<no table>"}, Case{1.03, "", "<no table>"}}) {
        SCOPED_TRACE(c.version);
        SetUp();
        Run(c.version, steps);
        EXPECT_EQ(Logged(), c.logged);
        EXPECT_EQ(Finished(), c.finished);
        // A second run finds every step finished and runs none again.
        Run(c.version, steps);
        EXPECT_EQ(Logged(), c.logged);
        EXPECT_EQ(Finished(), c.finished);
    }
}

TEST_F(SiteDataDispatcherTest, AFailedStepLeavesNoneOfItsRowsAndRunsAgainWhole) {
    const std::vector<SiteDataStep> steps = {
        {1.0001, nullptr, Log<1>},
        {1.0002, Definition, LogThenFail},
        {1.0003, nullptr, Log<3>},
    };
    gFail = true;
    EXPECT_THROW(Run(1.0, steps), Error);
    EXPECT_EQ(Logged(), "1");
    EXPECT_EQ(Finished(), "1.0001");
    // The definition ran before the rows and stays; it is made so that it can run again.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'wq_91301' AND "
                             "table_name = 'madebydefinition'"),
              "1");
    gFail = false;
    Run(1.0, steps);
    EXPECT_EQ(Logged(), "1,2,3");
    EXPECT_EQ(Finished(), "1.0001,1.0002,1.0003");
}

TEST_F(SiteDataDispatcherTest, ASiteBelowAStepNotBuiltYetIsNotTouched) {
    const std::vector<SiteDataStep> steps = {
        {1.0001, nullptr, Log<1>},
        {1.0002, nullptr, nullptr, false},
        {1.0003, nullptr, Log<3>},
    };
    try {
        Run(1.0, steps);
        ADD_FAILURE() << "a site below a step not built was migrated";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), ErrorNotSupported);
    }
    EXPECT_EQ(Logged(), "");
    EXPECT_EQ(Finished(), "<no table>");
    // Above it the site migrates.
    Run(1.0002, steps);
    EXPECT_EQ(Logged(), "3");
}

TEST_F(SiteDataDispatcherTest, TheStepTableAscendsFrom1_0001To1_0281) {
    const std::vector<SiteDataStep> steps = SiteDataSteps();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(ThresholdText(steps.front().threshold), "1.0001");
    EXPECT_EQ(ThresholdText(steps.back().threshold), "1.0281");
    EXPECT_EQ(steps.back().threshold, kLastSiteDataThreshold);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_LT(steps[i - 1].threshold, steps[i].threshold) << ThresholdText(steps[i].threshold);
        // Every threshold is its own row in the datamigration table.
        EXPECT_NE(ThresholdText(steps[i - 1].threshold), ThresholdText(steps[i].threshold));
    }
    std::vector<std::string> thresholds;
    for (const SiteDataStep& step : steps) {
        thresholds.push_back(ThresholdText(step.threshold));
    }
    for (const char* t : {"1.0050", "1.0053", "1.0010", "1.0100", "1.0240"}) {
        EXPECT_NE(std::find(thresholds.begin(), thresholds.end(), t), thresholds.end()) << t;
    }
    EXPECT_EQ(thresholds.size(), 85u);
}

} // namespace
} // namespace wq::test
