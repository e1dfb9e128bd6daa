// The schedule: next run times from schedule strings under a fixed clock, the rows written and
// deleted by their key, and one run over the master table: what runs, what moves on, what is
// deleted, what waits, and what a failing or refused task leaves.
#include "tests/core/features/FeaturesFixture.h"
#include "tests/support/LocalTime.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TempFolder.h"

#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "platform/automation/Conversions.h"
#include "platform/os/FolderLock.h"
#include "platform/os/StopRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Checks how schedule strings become run times and how a run works through the schedule table. The
// first two tests call date functions of Features directly, under a frozen clock where the answer
// depends on now. The fixture tests share the master database and an installation folder, which
// SetUp clears of leftovers. They plant rows through SetScheduledTask or plain SQL, let a master
// visit run PerformScheduledTasks, and read the outcome from the rows, the disk, the statement log
// and the error reports. The clock must be frozen before a run, since due rows are measured
// against it.
struct Moment {
    int year, month, day, hour, minute, second = 0;
};

// The not-set date becomes words so that a failing case reads clearly. A date at midnight prints
// without its time, hence the expected strings that hold a day only.
std::string Text(platform::Date date) {
    return date == Utilities::NotSetDate() ? "not set" : platform::CStr(platform::Variant(date));
}

// A time equal to now still counts as next: 06:30 asked at 06:30 gives the same day, asked at
// 07:00 the day after. A malformed string gives the not-set date, not an error.
TEST(FeatureScheduleTimes, NextRunTimesFollowTheSchedule) {
    struct Case {
        // The first five numbers are kind, month, day, hour and minute. For kind 1 the day is a
        // weekday with Monday as 2: "1 0 2 8 0" asked on Wednesday 4 March gives Monday 9 March at
        // 08:00. For kinds 2 and 3 a day past the month's end falls back to its last day, so 31
        // gives 30 April.
        const char* schedule;
        Moment now;
        // Five further numbers repeat the run within the day. From 08:00 in steps of 15 minutes
        // until 17:00, 10:07 gives 10:15, but 16:50 gives 08:00 the next day, because a step
        // landing on the end no longer counts. With 1 as the third of them the last two are a
        // length: 3 hours from 08:00 end at 11:00, so 10:40 also moves to the next day.
        const char* next;
    } const cases[] = {
        // 4 March 2026 is a Wednesday.
        {"0 0 0 6 30", {2026, 3, 4, 5, 0}, "2026-03-04 06:30:00"},
        {"0 0 0 6 30", {2026, 3, 4, 7, 0}, "2026-03-05 06:30:00"},
        {"0 0 0 6 30", {2026, 3, 4, 6, 30}, "2026-03-04 06:30:00"},
        {"1 0 2 8 0", {2026, 3, 4, 10, 0}, "2026-03-09 08:00:00"},
        {"1 0 2 8 0", {2026, 3, 2, 7, 59}, "2026-03-02 08:00:00"},
        {"2 0 31 0 0", {2026, 4, 2, 10, 0}, "2026-04-30"},
        {"2 0 31 0 0", {2026, 4, 30, 0, 0, 1}, "2026-05-31"},
        {"2 0 5 9 0", {2026, 12, 20, 0, 0}, "2027-01-05 09:00:00"},
        {"3 2 29 12 0", {2027, 1, 10, 0, 0}, "2027-02-28 12:00:00"},
        {"3 1 5 9 0", {2026, 12, 20, 0, 0}, "2027-01-05 09:00:00"},
        {"0 0 0 8 0 15 0 0 17 0", {2026, 3, 4, 10, 7}, "2026-03-04 10:15:00"},
        {"0 0 0 8 0 15 0 0 17 0", {2026, 3, 4, 16, 50}, "2026-03-05 08:00:00"},
        {"0 0 0 8 0 15 0 0 17 0", {2026, 3, 4, 18, 0}, "2026-03-05 08:00:00"},
        {"0 0 0 8 30 1 1 0 17 0", {2026, 3, 4, 10, 10}, "2026-03-04 11:30:00"},
        {"0 0 0 22 0 30 0 0 2 0", {2026, 3, 4, 23, 10}, "2026-03-04 23:30:00"},
        {"0 0 0 22 0 30 0 0 2 0", {2026, 3, 4, 0, 10}, "2026-03-04 22:00:00"},
        {"0 0 0 8 0 30 0 1 3 0", {2026, 3, 4, 10, 20}, "2026-03-04 10:30:00"},
        {"0 0 0 8 0 30 0 1 3 0", {2026, 3, 4, 10, 40}, "2026-03-05 08:00:00"},
        // No next run.
        {"5 0 0 8 0", {2026, 3, 4, 10, 0}, "not set"},
        {"", {2026, 3, 4, 10, 0}, "not set"},
        {"0 0 0 8", {2026, 3, 4, 10, 0}, "not set"},
        {"10 0 0 8 0", {2026, 3, 4, 10, 0}, "not set"},
        {"0  0 0 8 0", {2026, 3, 4, 10, 0}, "not set"},
        {"0 0 0 8 0\n", {2026, 3, 4, 10, 0}, "not set"},
        {"0 0 0 8 0 2147483648 0 0 17 0", {2026, 3, 4, 10, 0}, "not set"},
        {"0 0 0 2147483647 0", {2026, 3, 4, 10, 0}, "not set"},
        {"3 2147483647 1 0 0", {2026, 3, 4, 10, 0}, "not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.schedule) + " at " + std::to_string(c.now.month) + "-" + std::to_string(c.now.day) +
                     " " + std::to_string(c.now.hour) + ":" + std::to_string(c.now.minute));
        const FrozenClock clock(c.now.year, c.now.month, c.now.day, c.now.hour, c.now.minute, c.now.second);
        EXPECT_EQ(Text(Features::GetNextRunTime(c.schedule)), c.next);
    }
}

// Months and hours beyond their range carry over, while a day past the month's end is held back:
// month 13 of 2026 is January 2027 and hour 25 is 01:00 the next day, but 30 February is 28
// February.
TEST(FeatureScheduleTimes, ScheduleDatesCarryMonthsAndKeepToTheMonthsEnd) {
    struct Case {
        long year, month, day, hour, minute;
        const char* date;
    } const cases[] = {
        {2026, 13, 1, 0, 0, "2027-01-01"},           {2026, 3, 0, 0, 0, "2026-01-31"},
        {2026, 2, 30, 12, 0, "2026-02-28 12:00:00"}, {2024, 2, 29, 0, 0, "2024-02-29"},
        {2026, 4, 31, 6, 5, "2026-04-30 06:05:00"},  {2026, 1, 1, 25, 0, "2026-01-02 01:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(Text(Features::BuildScheduleDate(c.year, c.month, c.day, c.hour, c.minute)), c.date);
    }
}

// ---------------------------------------------------------------- rows of the master table

class FeatureScheduleTest : public FeaturesTestBase {
protected:
    // Old error reports would satisfy a later search, and a leftover page-hit table would make its
    // CREATE TABLE fail. The scripts folder goes so that a site-map task finds no program to
    // start.
    void SetUp() override {
        FeaturesTestBase::SetUp();
        root_ = SiteDatabaseFixture::UseTestInstallation();
        fs::remove_all(root_ + "/errors");
        fs::remove_all(root_ + "/scripts");
        Admin().Exec({"DELETE FROM wq_wendquill.schedule", "DROP TABLE IF EXISTS wq_91001.pagehit_2026_01"});
    }
    void TearDown() override { Admin().Exec("DELETE FROM wq_wendquill.site WHERE siteid IN (91002, 91003, 91004)"); }

    static std::vector<std::string> Rows() {
        return Admin().Rows("SELECT CONCAT_WS('|', siteid, featureid, tasktype, schedule, nextruntime, lastruntime, "
                            "IFNULL(text, 'null')) FROM wq_wendquill.schedule ORDER BY siteid, tasktype, text");
    }
    // Writes past SetScheduledTask, so a test can plant overdue rows and odd texts. Values enter
    // the statement as they are, so a text must hold no single quote; the last run time is left to
    // the column's default.
    static void AddRow(long siteId, long featureId, long taskType, const std::string& schedule, const std::string& text,
                       const std::string& next) {
        Admin().Exec("INSERT INTO wq_wendquill.schedule(siteid, featureid, tasktype, schedule, nextruntime, text) "
                     "VALUES(" +
                     std::to_string(siteId) + ", " + std::to_string(featureId) + ", " + std::to_string(taskType) +
                     ", '" + schedule + "', '" + next + "', '" + text + "')");
    }

    std::string root_;
};

TEST_F(FeatureScheduleTest, RowsAreWrittenAndDeletedByTheirKey) {
    const FrozenClock clock(2026, 3, 4, 5, 0, 0);
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto features = visit->Features();
    const platform::Date notSet = Utilities::NotSetDate();
    // The not-set date asks for the next run to be worked out from the schedule. The calls below
    // pass an empty schedule with a date, which is stored as given.
    features->SetScheduledTask(SiteId(), 7, FeatureTaskTypeBuildSiteMap, "0 0 0 6 30", "", notSet);
    features->SetScheduledTask(0, 0, FeatureTaskTypeFileManagementDeleteFile, "", "/it's.txt",
                               platform::Date::FromParts(2026, 5, 1, 8, 0, 0));
    features->SetScheduledTask(0, 0, FeatureTaskTypeFileManagementDeleteFile, "", "/b.txt",
                               platform::Date::FromParts(2026, 5, 1, 8, 0, 0));
    // The same key again: the row is updated.
    features->SetScheduledTask(0, 0, FeatureTaskTypeFileManagementDeleteFile, "", "/it's.txt",
                               platform::Date::FromParts(2026, 6, 1, 0, 0, 0));
    // No next run: nothing is written, and the row keeps its values.
    features->SetScheduledTask(SiteId(), 7, FeatureTaskTypeBuildSiteMap, "", "", notSet);
    features->SetScheduledTask(SiteId(), 8, FeatureTaskTypeBuildSiteMap, "9 0 0 0 0", "", notSet);
    EXPECT_THAT(Rows(), ElementsAre("0|0|5||2026-05-01 08:00:00|1000-01-01 00:00:00|/b.txt",
                                    "0|0|5||2026-06-01 00:00:00|1000-01-01 00:00:00|/it's.txt",
                                    "91001|7|0|0 0 0 6 30|2026-03-04 06:30:00|1000-01-01 00:00:00|"));

    // With a text, only the row of that text goes. The second delete passes an empty text and
    // takes what is left of the same site, feature and type, here /b.txt.
    features->DeleteScheduledTask(0, 0, FeatureTaskTypeFileManagementDeleteFile, "/it's.txt");
    EXPECT_EQ(Rows().size(), 2u);
    features->DeleteScheduledTask(0, 0, FeatureTaskTypeFileManagementDeleteFile, "");
    EXPECT_THAT(Rows(), ElementsAre("91001|7|0|0 0 0 6 30|2026-03-04 06:30:00|1000-01-01 00:00:00|"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeatureScheduleTest, ARunRunsTheDueRowsOfUsableSitesAndMovesThemOn) {
    const TempFolder outside;
    outside.Put("f.txt", "keep");
    fs::create_directories(SiteFolder());
    // create_symlink fails when the name is taken, so a link left by a broken-off run goes first;
    // remove takes the link, not its target.
    fs::remove(root_ + "/outlink");
    fs::create_symlink(outside.Path(), root_ + "/outlink");
    std::ofstream(SiteFolder() / "old.txt") << "old";
    std::ofstream(SiteFolder() / "later.txt") << "later";
    Admin().Exec({"CREATE TABLE wq_91001.pagehit_2026_01(pagehitid INT)",
                  "INSERT INTO wq_wendquill.site(siteid, suspended) VALUES(91002, -1)",
                  "INSERT INTO wq_wendquill.site(siteid, sitestarted) VALUES(91003, 0)",
                  "INSERT INTO wq_wendquill.site(siteid, transaction) VALUES(91004, -1)"});
    const std::string due = "2026-03-04 11:00:00";
    AddRow(0, 0, 5, "", "/wwwroot/sites/91001/old.txt", due);
    AddRow(0, 0, 5, "", "/outlink/f.txt", due);
    // An empty text names nothing below the installation root: the row is used up, and the root
    // folder must still stand afterwards.
    AddRow(0, 0, 6, "", "", due);
    AddRow(0, 0, 13, "", "pagehit_2026_01", due);
    AddRow(0, 0, 5, "", "/wwwroot/sites/91001/later.txt", "2026-03-04 12:00:01");
    AddRow(SiteId(), 7, 0, "0 0 0 6 30", "", due);
    AddRow(SiteId(), 7, 8, "", "3F2504E0-4F89-41D3-9A0C-0305E82C3301", due);
    AddRow(SiteId(), 0, 13, "", "x;DROP", due);
    AddRow(SiteId(), 0, 13, "", "pagehit_2026_01", due);
    for (const long site : {91002, 91003, 91004}) {
        AddRow(site, 0, 13, "", "pagehit_2026_01", due);
    }

    const FrozenClock clock(2026, 3, 4, 12, 0, 0);
    StatementLog log(Admin());
    auto visit = SiteDatabaseFixture::MasterVisit();
    visit->PerformScheduledTasks();
    EXPECT_FALSE(visit->IsShutDown());

    // Twelve rows went in and seven are left. The five missing ones had no schedule and are
    // deleted whether their task ran, as for old.txt, or was refused, as for x;DROP, so a refused
    // task does not come back in the next run.
    EXPECT_THAT(Rows(), ElementsAre(
                            // a site-0 optimisation does not run; a later row is not due
                            "0|0|5||2026-03-04 12:00:01|1000-01-01 00:00:00|/wwwroot/sites/91001/later.txt",
                            "0|0|13||2026-03-04 11:00:00|1000-01-01 00:00:00|pagehit_2026_01",
                            // recurring: moved to its next time, started now; an event wake-up waits
                            "91001|7|0|0 0 0 6 30|2026-03-05 06:30:00|2026-03-04 12:00:00|",
                            "91001|7|8||2026-03-04 11:00:00|1000-01-01 00:00:00|3F2504E0-4F89-41D3-9A0C-0305E82C3301",
                            // suspended, stopped and in-transaction sites wait
                            "91002|0|13||2026-03-04 11:00:00|1000-01-01 00:00:00|pagehit_2026_01",
                            "91003|0|13||2026-03-04 11:00:00|1000-01-01 00:00:00|pagehit_2026_01",
                            "91004|0|13||2026-03-04 11:00:00|1000-01-01 00:00:00|pagehit_2026_01"));
    EXPECT_FALSE(fs::exists(SiteFolder() / "old.txt"));
    EXPECT_TRUE(fs::exists(SiteFolder() / "later.txt"));
    EXPECT_EQ(outside.Contents("f.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(root_));
    EXPECT_THAT(log.Containing("OPTIMIZE TABLE"), ElementsAre("OPTIMIZE TABLE wq_91001.`pagehit_2026_01`"));

    // The refused tasks and the missing site-map program are reported, and the run went on.
    const std::string reports = SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(reports, HasSubstr("Location:Features.RunTask\r\nMessage:SiteId\r\nSource:Features\r\n"
                                   "Description:75 - "));
    EXPECT_THAT(reports, HasSubstr("/outlink/f.txt"));
    EXPECT_THAT(reports, HasSubstr("Description:5 - Not a table name: x;DROP"));
    // The site-map row above moved to the next day although its program could not be started: the
    // failure is reported, and the row keeps its new time.
    EXPECT_THAT(reports, HasSubstr("Location:BackgroundService.RunScript"));
    fs::remove(root_ + "/outlink");
}

TEST_F(FeatureScheduleTest, ASecondRunAtTheSameTimeReturnsAtOnce) {
    const FrozenClock clock(2026, 3, 4, 12, 0, 0);
    fs::create_directories(SiteFolder());
    std::ofstream(SiteFolder() / "old.txt") << "old";
    AddRow(0, 0, 5, "", "/wwwroot/sites/91001/old.txt", "2026-03-04 11:00:00");
    auto visit = SiteDatabaseFixture::MasterVisit();
    {
        fs::create_directories(root_ + "/BackgroundService/schedule");
        const platform::FolderLock otherRun(root_ + "/BackgroundService/schedule");
        // Unless the lock is really held, the run below would rightly go ahead and the checks
        // would say nothing about a second run.
        ASSERT_TRUE(otherRun.Held());
        visit->PerformScheduledTasks();
        EXPECT_EQ(Rows().size(), 1u);
        EXPECT_TRUE(fs::exists(SiteFolder() / "old.txt"));
    }
    visit->PerformScheduledTasks();
    EXPECT_THAT(Rows(), IsEmpty());
    EXPECT_FALSE(fs::exists(SiteFolder() / "old.txt"));
}

TEST_F(FeatureScheduleTest, AStopOfTheServiceLeavesTheDueRowsForTheNextRunAndTheDailyMarkerIsNoScheduleMarker) {
    const FrozenClock clock(2026, 3, 4, 12, 0, 0);
    fs::create_directories(SiteFolder());
    std::ofstream(SiteFolder() / "old.txt") << "old";
    AddRow(0, 0, 5, "", "/wwwroot/sites/91001/old.txt", "2026-03-04 11:00:00");
    fs::remove_all(root_ + "/BackgroundService/schedule");
    fs::remove_all(root_ + "/BackgroundService/state");
    auto visit = SiteDatabaseFixture::MasterVisit();
    // The request is not tied to the visit, so it has to be cleared before the second run, which
    // would otherwise stop as well.
    platform::StopRequest::Request();
    visit->PerformScheduledTasks();
    platform::StopRequest::Clear();
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(fs::exists(SiteFolder() / "old.txt"));
    visit->PerformScheduledTasks();
    EXPECT_THAT(Rows(), IsEmpty());
    EXPECT_FALSE(fs::exists(SiteFolder() / "old.txt"));
    // the daily pass's marker lies beside the schedule folder, which any file in it would ask to run
    EXPECT_TRUE(fs::exists(root_ + "/BackgroundService/state/dailypass"));
    // is_empty throws for a missing path, so this also shows that the folder removed above was
    // made again.
    EXPECT_TRUE(fs::is_empty(root_ + "/BackgroundService/schedule"));
}

} // namespace
} // namespace wq::test
