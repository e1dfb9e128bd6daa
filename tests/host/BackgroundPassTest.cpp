// The background pass runs its steps an interval after the previous pass ended, reports a failing step without
// stopping the others (a member that is not built yet, error 445, is no failure), and on a stop finishes the step
// it runs but starts no other. While the background service holds its lock the pass stands aside.

#include "host/BackgroundPass.h"

#include "core/common/NotBuilt.h"
#include "platform/os/FolderLock.h"
#include "tests/host/HostFixture.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace wq::host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Polls until `done` holds or 15 seconds have gone by (the assertions after it then tell what did not happen).
template <class Done>
void WaitUntil(Done done) {
    // The steady clock does not jump when the system time is set, so the limit stays at 15
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // The condition is tested before the time, so one that already holds returns without a sleep,
    // and one that comes true during the last sleep still counts. Running out of time is not
    // signalled here.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Both steps throw in each pass. That the second one still runs shows that an exception ends its
// own step only.
TEST(BackgroundPassTest, StepsRunEveryIntervalAndFailuresAreReportedOnTheirOwn) {
    RecordingErrorReport errors;
    // The steps run on the thread of the pass while the test reads the counters, hence the
    // atomics. They and the error report are declared before the pass, which refers to them, and
    // so outlive it.
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    {
        BackgroundPass pass(std::chrono::seconds(1), errors,
                            {{"NotBuilt",
                              [&] {
                                  ++first;
                                  // The step leaves out its third member, and error 445 then stays
                                  // out of the reports: only the lines of "Failing" are expected
                                  // below.
                                  RaiseNotBuilt("Features", "RunScheduledTasks");
                              }},
                             {"Failing",
                              [&] {
                                  ++second;
                                  throw Error(1146, "ADODB.Connection", "Table 'wq_logs.x' doesn't exist");
                              }}},
                            {});
        pass.Start();
        // Two passes, however late a loaded machine starts the thread.
        WaitUntil([&] { return second >= 2; });
        // The stop has to come within the one-second interval after the second pass, since the
        // counts below are exact. Waiting on the last step means that the first has run twice by
        // then as well.
        pass.RequestStop();
        EXPECT_TRUE(pass.Join(std::chrono::seconds(1)));
    }
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);
    // A report consists of the step's name, the error number in brackets and the description; the
    // error's source is not part of it.
    EXPECT_THAT(errors.Reports(), ElementsAre("Failing: [1146] Table 'wq_logs.x' doesn't exist",
                                              "Failing: [1146] Table 'wq_logs.x' doesn't exist"));
}

TEST(BackgroundPassTest, TheHourlyStatisticsAreBuiltSoTheirNotBuiltErrorIsReported) {
    // The order of the list matters as well as its content, because steps run in the order in
    // which they are listed.
    const auto hourly = BackgroundPass::HourlySteps();
    ASSERT_EQ(hourly.size(), 2u);
    EXPECT_STREQ(hourly[0].name, "PrepareHourlySiteStats");
    EXPECT_FALSE(hourly[0].quietWhenNotBuilt);
    // The invoicing run follows the statistics it bills.
    EXPECT_STREQ(hourly[1].name, "CalculateMonthlyInvoices");
    EXPECT_FALSE(hourly[1].quietWhenNotBuilt);

    RecordingErrorReport errors;
    {
        // The false is quietWhenNotBuilt. With it the same error 445 that the test above expects
        // to be passed over is reported like any other failure.
        BackgroundPass pass(std::chrono::seconds(1), errors,
                            {{"Built", [] { RaiseNotBuilt("Performance", "PrepareHourlySiteStats"); }, false}}, {});
        pass.Start();
        EXPECT_TRUE(errors.WaitFor("not built yet"));
        pass.RequestStop();
    }
    // Further passes may have run before the stop and added the same report again, so only the
    // first one is looked at.
    EXPECT_THAT(errors.Reports().front(),
                HasSubstr("Built: [445] Performance.PrepareHourlySiteStats is not built yet"));
}

// The step takes 500 ms and the stop arrives soon after it begins. Waiting 100 ms is then too
// short and waiting 2 more seconds is ample, which shows that the stop lets the step run to its
// end.
TEST(BackgroundPassTest, AStopFinishesTheRunningStepAndStartsNoOther) {
    RecordingErrorReport errors;
    std::atomic<bool> inStep{false};
    std::atomic<bool> stepFinished{false};
    std::atomic<bool> nextStarted{false};
    BackgroundPass pass(std::chrono::seconds(1), errors,
                        {{"Long",
                          [&] {
                              inStep = true;
                              std::this_thread::sleep_for(std::chrono::milliseconds(500));
                              stepFinished = true;
                          }},
                         {"Next", [&] { nextStarted = true; }}},
                        {});
    pass.Start();
    // The stop must fall inside the first step. If it came earlier, the pass might start no step
    // at all and the test would show nothing about a running one.
    while (!inStep) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pass.RequestStop();
    EXPECT_FALSE(pass.Join(std::chrono::milliseconds(100))) << "the step in progress is not cut short";
    // A Join that ran out of time may be called again; this second call waits for the same thread.
    EXPECT_TRUE(pass.Join(std::chrono::seconds(2)));
    EXPECT_TRUE(stepFinished);
    // "Next" belongs to the same pass as "Long", so the stop is heeded between two steps and not
    // just between passes.
    EXPECT_FALSE(nextStarted);
    EXPECT_TRUE(errors.Reports().empty());
}

TEST(BackgroundPassTest, AnIntervalOfZeroRunsNothing) {
    RecordingErrorReport errors;
    std::atomic<int> runs{0};
    BackgroundPass pass(std::chrono::seconds(0), errors, {{"Step", [&] { ++runs; }}}, {});
    pass.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // No stop was requested, and a wait of zero still succeeds: with an interval of 0 there is no
    // running thread to wait for.
    EXPECT_TRUE(pass.Join(std::chrono::milliseconds(0)));
    EXPECT_EQ(runs, 0);
}

// The pass is skipped only while another holder has the lock. A folder that does not exist counts
// like a free lock, so the steps run there too.
TEST(BackgroundPassTest, AHeldServiceLockSkipsThePassAndTheHourlyStepsAFreeOrMissingOneRunsThem) {
    struct Case {
        const char* name;
        bool folder;   // the lock folder is there
        bool held;     // another holder has it
        bool runs;
        const char* console;
    };
    const Case cases[] = {
        {"held by the service", true, true, false, "wqhost: wqService runs the background pass; the host stands aside\n"},
        {"free", true, false, true, "wqhost: the background pass runs in wqhost\n"},
        {"no lock folder", false, false, true, "wqhost: the background pass runs in wqhost\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder tree;
        const std::string folder = tree.At("BackgroundService/service");
        // In the last case the folder is not made and the path leads nowhere.
        if (c.folder) {
            std::filesystem::create_directories(folder);
        }
        // The holder lives until the end of the round, so in the held case the lock is taken
        // during the whole life of the pass and while the results are checked.
        std::optional<platform::FolderLock> service;
        if (c.held) {
            service.emplace(folder);
            // Without the lock in hand the case would prove nothing, so the test ends here if it
            // cannot be had.
            ASSERT_TRUE(service->Held());
        }
        RecordingErrorReport errors;
        std::atomic<int> pass{0};
        std::atomic<int> hourly{0};
        // The pass writes to this stream through a pointer, so the stream is declared outside the
        // block in which the pass lives. It is read only after that block.
        std::ostringstream console;
        {
            // the hourly steps every second here, so that they come after the first pass
            BackgroundPass background(std::chrono::seconds(1), errors, {{"Pass", [&] { ++pass; }}},
                                      {{"Hourly", [&] { ++hourly; }}}, std::chrono::seconds(1));
            // The lock has to be known before the thread starts; otherwise the first pass could
            // run without looking at it.
            background.WatchServiceLock(folder, &console);
            background.Start();
            if (c.runs) {
                // A loaded machine can start the thread late: wait for the hourly step rather than a fixed time.
                WaitUntil([&] { return hourly >= 1; });
            } else {
                // That nothing happens cannot be waited for, so this takes a fixed time: 2.4
                // seconds leave room for two intervals of the pass and of the hourly steps.
                std::this_thread::sleep_for(std::chrono::milliseconds(2400));
            }
            background.RequestStop();
            EXPECT_TRUE(background.Join(std::chrono::seconds(5)));
        }
        if (c.runs) {
            EXPECT_GE(pass, 1);
            // The hourly count is exact because the stop follows at most a poll of about 20 ms
            // after the first hourly step, well before the next is due a second later. The pass
            // itself may have run more than once by then.
            EXPECT_EQ(hourly, 1);
        } else {
            EXPECT_EQ(pass, 0);
            EXPECT_EQ(hourly, 0);
        }
        EXPECT_EQ(console.str(), c.console) << "said once, not at every pass";
        if (c.folder && !c.held) {
            // The temporary takes the lock and gives it back at the end of the statement.
            EXPECT_TRUE(platform::FolderLock(folder).Held()) << "the pass lets go of the lock at once";
        }
        EXPECT_TRUE(errors.Reports().empty());
    }
}

TEST(BackgroundPassTest, TheConsoleSaysWhoRunsThePassWhenThatChanges) {
    test::TempFolder tree;
    const std::string folder = tree.At("service");
    std::filesystem::create_directories(folder);
    // A pointer lets the test give the lock up halfway, while the pass goes on running.
    auto service = std::make_unique<platform::FolderLock>(folder);
    RecordingErrorReport errors;
    std::atomic<int> pass{0};
    std::ostringstream console;
    BackgroundPass background(std::chrono::seconds(1), errors, {{"Pass", [&] { ++pass; }}}, {});
    background.WatchServiceLock(folder, &console);
    background.Start();
    // The wait covers more than one interval, so the pass stands aside repeatedly before the lock
    // is freed. The console text at the end still has that message once.
    std::this_thread::sleep_for(std::chrono::milliseconds(2400));
    EXPECT_EQ(pass, 0);
    service.reset(); // the service ended (a kill -9 frees it too)
    WaitUntil([&] { return pass >= 1; });
    background.RequestStop();
    // The text is compared after the thread has ended, so nothing is writing to the stream any
    // more.
    EXPECT_TRUE(background.Join(std::chrono::seconds(1)));
    EXPECT_GE(pass, 1);
    EXPECT_EQ(console.str(), "wqhost: wqService runs the background pass; the host stands aside\n"
                             "wqhost: the background pass runs in wqhost\n");
}

TEST(BackgroundPassTest, AMarkerInTheScheduleFolderStartsAPassAtOnce) {
    RecordingErrorReport errors;
    wq::test::TempFolder folder;
    const std::filesystem::path schedule = folder.Path() / "schedule";
    std::filesystem::create_directories(schedule);
    std::atomic<int> passes{0};
    std::vector<bool> markerAtPass;
    std::mutex seen;
    {
        // With an interval of an hour, a pass during this test can only come from a marker.
        BackgroundPass pass(std::chrono::seconds(3600), errors,
                            {{"Counting",
                              [&] {
                                  // The vector is filled on the thread of the pass and read by the
                                  // test, so both take this mutex.
                                  const std::lock_guard lock(seen);
                                  markerAtPass.push_back(!std::filesystem::is_empty(schedule));
                                  // The counter goes up after the entry is stored, so a count of 2
                                  // means that both entries are there.
                                  ++passes;
                              }}},
                            {});
        pass.WatchFolder(schedule.string());
        pass.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(passes, 0); // nothing due: the pass waits for its interval
        for (int round = 1; round <= 2; ++round) {
            // The temporary stream closes at the end of the statement, so the text is written out
            // before the wait begins.
            std::ofstream(schedule / ("request" + std::to_string(round) + ".txt")) << "due";
            // The wait is at most 100 times 20 ms, or 2 seconds, for each marker.
            for (int i = 0; i < 100 && passes < round; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_EQ(passes, round);
        }
        // A marker left behind would start a third pass in this time.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_EQ(passes, 2); // no marker left: the next pass waits for the interval
        EXPECT_TRUE(std::filesystem::is_empty(schedule));
        pass.RequestStop();
        EXPECT_TRUE(pass.Join(std::chrono::seconds(2)));
    }
    const std::lock_guard lock(seen);
    // Each pass deleted its marker before its steps ran.
    EXPECT_THAT(markerAtPass, ElementsAre(false, false));
}

} // namespace
} // namespace wq::host::testing
