// The service's jobs and handlers: which job a tick, a change or a pending flag starts and in which order, what a
// failure writes, what the schedule folder keeps, pause and continue, and a stop in the middle of a job.

#include "service/ServiceMain.h"

#include "platform/automation/Error.h"
#include "platform/os/StopRequest.h"
#include "tests/service/ServiceDoubles.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <system_error>

namespace wq::service::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Drives ServiceMain without real jobs, timers or clock: one ServiceRecorder is passed for all
// four of its interfaces and notes the job calls, entries and timer states. Events that arrive in
// the middle of a job are played by closures which the recorder runs inside a named job or at the
// next pump, so everything happens on one thread and in a fixed order. The request folder is real
// and lies in a temporary tree. The table tests build a new recorder and service for each row,
// while the others use the fixture's own. The stop request is shared by the whole process and is
// therefore cleared before and after each test.
class ServiceMainTest : public ::testing::Test {
protected:
    ServiceMainTest() : main(tree.Path().string(), jobs, jobs, jobs, jobs) {
        std::filesystem::create_directories(tree.At("BackgroundService/schedule"));
        platform::StopRequest::Clear();
    }
    ~ServiceMainTest() override { platform::StopRequest::Clear(); }

    // The order of these three matters: `main` is built from the tree's path and the recorder, so
    // it has to come last, and it is then also the first to be destroyed.
    test::TempFolder tree;
    ServiceRecorder jobs;
    ServiceMain main;
};

TEST_F(ServiceMainTest, TheHourlyJobRunsAtTheFirstTickAfterAStartAndAtEachChangeOfTheHour) {
    struct Case {
        const char* name;
        std::vector<int> hours; // the local hour at each tick
        std::vector<std::string> calls;
    };
    // The hourly job runs whenever the hour differs from the one remembered, not only when it is
    // greater, so 5 to 4 and 23 to 0 both count. Hours 5, 4, 4 give hourly and minute job, again
    // both, then the minute job alone: five calls.
    const Case cases[] = {
        {"first tick, then the same hour", {5, 5}, {"RunHourlyJobs", "CrunchLogs", "CrunchLogs"}},
        {"the next hour", {5, 6}, {"RunHourlyJobs", "CrunchLogs", "RunHourlyJobs", "CrunchLogs"}},
        {"the clock put back by an hour", {5, 4, 4}, {"RunHourlyJobs", "CrunchLogs", "RunHourlyJobs", "CrunchLogs",
                                                      "CrunchLogs"}},
        {"midnight", {23, 0}, {"RunHourlyJobs", "CrunchLogs", "RunHourlyJobs", "CrunchLogs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRecorder recorder;
        ServiceMain service(tree.Path().string(), recorder, recorder, recorder, recorder);
        service.Start();
        EXPECT_TRUE(recorder.minuteTimer);
        EXPECT_TRUE(recorder.startUpDue);
        // No local hour equals -1, so the first tick always sees a change and runs the hourly job.
        EXPECT_EQ(service.LastHour(), -1);
        for (const int hour : c.hours) {
            recorder.hour = hour;
            service.MinuteTick();
        }
        EXPECT_THAT(recorder.calls, ElementsAreArray(c.calls));
        EXPECT_EQ(service.LastHour(), c.hours.back());
        EXPECT_THAT(recorder.failures, IsEmpty());
    }
}

TEST_F(ServiceMainTest, WorkAskedForDuringAJobWaitsAndRunsAfterItBackgroundJobFirst) {
    struct Case {
        const char* name;
        const char* job;                    // the job that runs
        std::vector<const char*> askedFor;  // what arrives while it runs
        std::vector<std::string> calls;     // every job call, in order
    };
    // Waiting work runs in a fixed order, not in order of arrival: in the second row the hourly
    // job is asked for first and still runs after the schedule. A request is a flag, not a count,
    // so two requests give one run. A minute tick sets no flag and is lost while a job runs.
    const Case cases[] = {
        // the hourly job clears its own pending flag when it ends, and the background job the schedule's
        {"a marker, an hour and a request during the hourly job", "RunHourlyJobs",
         {"DoSchedule", "RunHourlyJobs", "DoBackgroundService"}, {"RunHourlyJobs", "DoBackgroundService"}},
        {"schedule before hourly", "CrunchLogs", {"RunHourlyJobs", "DoSchedule"},
         {"CrunchLogs", "DoSchedule", "RunHourlyJobs"}},
        {"a minute tick during a job is skipped", "DoSchedule", {"CrunchLogs"}, {"DoSchedule"}},
        {"one pending run however often asked for", "DoSchedule", {"DoBackgroundService", "DoBackgroundService"},
         {"DoSchedule", "DoBackgroundService"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRecorder recorder;
        ServiceMain service(tree.Path().string(), recorder, recorder, recorder, recorder);
        // The recorder removes the closure before running it, so a later run of the same job does
        // not ask for the work again.
        recorder.inside[c.job] = [&] {
            EXPECT_TRUE(service.Busy());
            // The copy into std::string makes the comparisons below compare text; two `const
            // char*` would be compared by address.
            for (const std::string asked : c.askedFor) {
                if (asked == "CrunchLogs") {
                    service.CrunchLogs();
                } else if (asked == "DoBackgroundService") {
                    service.DoBackgroundService();
                } else if (asked == "DoSchedule") {
                    service.DoSchedule();
                } else {
                    service.RunHourlyJobs();
                }
            }
        };
        const std::string job = c.job;
        if (job == "CrunchLogs") {
            service.CrunchLogs();
        } else if (job == "DoSchedule") {
            service.DoSchedule();
        } else {
            service.RunHourlyJobs();
        }
        EXPECT_THAT(recorder.calls, ElementsAreArray(c.calls));
        EXPECT_FALSE(service.Busy());
        EXPECT_FALSE(service.BackgroundPending() || service.SchedulePending() || service.HourlyPending());
    }
}

TEST_F(ServiceMainTest, AChangeOfHourDuringAJobMakesTheHourlyJobPendingAndMovesTheHourOn) {
    main.Start();
    jobs.hour = 7;
    // This tick uses up the hourly run that follows a start and sets the remembered hour to 7, so
    // that only the step to 8 can cause the next one.
    main.MinuteTick();
    jobs.calls.clear();
    // the tick of the new hour comes while a background job runs (delivered by a pump inside it)
    jobs.inside["DoBackgroundService"] = [&] {
        jobs.hour = 8;
        main.MinuteTick();
        EXPECT_TRUE(main.HourlyPending());
        // The hour moves on when the run is made pending, not when it is done.
        EXPECT_EQ(main.LastHour(), 8);
    };
    main.DoBackgroundService();
    EXPECT_THAT(jobs.calls, ElementsAre("DoBackgroundService", "RunHourlyJobs"));
    // The remembered hour is already 8, so this tick runs the minute job only; otherwise the
    // hourly job would run twice for one hour.
    main.MinuteTick();
    EXPECT_THAT(jobs.calls, ElementsAre("DoBackgroundService", "RunHourlyJobs", "CrunchLogs"));
}

TEST_F(ServiceMainTest, EachFailureWritesOneEntryWithItsHandlersPrefixAndLaterJobsStillRun) {
    struct Case {
        const char* name;
        const char* job;
        std::exception_ptr failure;
        std::string entry;
    };
    // The number in brackets comes from the kind of exception: the error's own number, the code of
    // a system error, or 0 for any other. Background and schedule entries begin with the job's
    // name, while minute and hourly entries have no prefix.
    const Case cases[] = {
        {"the background job, a core error", "DoBackgroundService",
         std::make_exception_ptr(Error(3146, "ADODB.Connection", "Lost connection to server")),
         "DoBackgroundService: [3146] Lost connection to server"},
        {"the schedule run, a system error", "DoSchedule",
         std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::permission_denied), "open")),
         "DoSchedule: [13] open: Permission denied"},
        {"the minute job, any other failure", "CrunchLogs", std::make_exception_ptr(std::runtime_error("bad")),
         "[0] bad"},
        {"the hourly job", "RunHourlyJobs", std::make_exception_ptr(Error(445, "Performance", "not built")),
         "[445] not built"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRecorder recorder;
        ServiceMain service(tree.Path().string(), recorder, recorder, recorder, recorder);
        service.Start();
        recorder.hour = 3;
        service.MinuteTick(); // the first hourly run is out of the way
        recorder.calls.clear();
        recorder.inside[c.job] = [&, failure = c.failure] {
            // Only a normal end runs what is pending or clears a flag. In the schedule's own row
            // the job asks for itself again, and that flag stays up as well.
            service.DoSchedule(); // pending while the job runs
            std::rethrow_exception(failure);
        };
        const std::string job = c.job;
        if (job == "DoBackgroundService") {
            service.DoBackgroundService();
        } else if (job == "DoSchedule") {
            service.DoSchedule();
        } else if (job == "CrunchLogs") {
            // Reached through the tick; the hour is still 3, so the hourly job stays out of the
            // expected entry.
            service.MinuteTick();
        } else {
            service.RunHourlyJobs();
        }
        EXPECT_THAT(recorder.failures, ElementsAre(c.entry));
        EXPECT_FALSE(service.Busy());
        EXPECT_TRUE(service.SchedulePending()) << "the pending flags stay after a failure";
        // the next tick still runs, and its normal end runs what is pending
        recorder.calls.clear();
        // The failing closure was used up by its first run, so the same job now ends normally and
        // the pending schedule follows it.
        service.MinuteTick();
        EXPECT_THAT(recorder.calls, ElementsAre("CrunchLogs", "DoSchedule"));
        EXPECT_EQ(recorder.failures.size(), 1u);
    }
}

TEST_F(ServiceMainTest, AFolderChangeRunsTheJobItsFilesAskForAndTheScheduleFolderIsCleared) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        std::vector<std::string> calls;
        std::vector<const char*> left; // what is still there afterwards
    };
    // A file directly in the request folder asks for the background job, one directly in
    // `schedule` for the schedule run. With both present the background job covers the schedule
    // too, so one call is made and the marker still goes. `1.xml` stays because the recorded job
    // does not process it.
    const Case cases[] = {
        {"a request and a marker together: one background job, the marker goes",
         {"BackgroundService/1.xml", "BackgroundService/schedule/marker"}, {"DoBackgroundService"},
         {"BackgroundService/1.xml"}},
        {"a marker alone", {"BackgroundService/schedule/marker"}, {"DoSchedule"}, {}},
        {"a file in another subfolder counts for nothing", {"BackgroundService/writing/5.tmp"}, {},
         {"BackgroundService/writing/5.tmp"}},
        {"the schedule folder's subfolders are left alone",
         {"BackgroundService/schedule/marker", "BackgroundService/schedule/sub/kept"}, {"DoSchedule"},
         {"BackgroundService/schedule/sub/kept"}},
        {"nothing at all", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A tree of its own for each row, since a file left over from one row would start a job in
        // the next.
        test::TempFolder root;
        std::filesystem::create_directories(root.At("BackgroundService/schedule"));
        for (const char* file : c.files) {
            root.Put(file, "x");
        }
        ServiceRecorder recorder;
        ServiceMain service(root.Path().string(), recorder, recorder, recorder, recorder);
        service.BackgroundFolderChanged();
        EXPECT_THAT(recorder.calls, ElementsAreArray(c.calls));
        EXPECT_THAT(recorder.failures, IsEmpty());
        for (const char* file : c.files) {
            const bool kept = std::find_if(c.left.begin(), c.left.end(), [&](const char* left) {
                                  return std::string(left) == file;
                              }) != c.left.end();
            EXPECT_EQ(root.Exists(file), kept) << file;
        }
    }
}

TEST_F(ServiceMainTest, AMissingOrEmptyScheduleFolderIsNoFailureAMissingRequestFolderIs) {
    std::filesystem::remove_all(tree.At("BackgroundService/schedule"));
    main.BackgroundFolderChanged();
    // The background job deals with the schedule folder too, so it is also run with that folder
    // missing.
    main.DoBackgroundService();
    EXPECT_THAT(jobs.calls, ElementsAre("DoBackgroundService"));
    EXPECT_THAT(jobs.failures, IsEmpty());

    std::filesystem::remove_all(tree.At("BackgroundService"));
    main.BackgroundFolderChanged();
    // Has to be an ASSERT: the next line reads the first entry, which would not exist if the count
    // were 0.
    ASSERT_EQ(jobs.failures.size(), 1u);
    EXPECT_THAT(jobs.failures[0], ::testing::StartsWith("BackgroundFolderChanged: [2] "));
}

TEST_F(ServiceMainTest, AReadOnlyMarkerIsNotForcedAndItsJobSaysSo) {
    // On Linux, deleting a file needs write permission on its folder, not on the file, so a plain
    // removal would succeed here. The refusal has to come from a check of the marker's own mode.
    const std::string marker = tree.Put("BackgroundService/schedule/marker", "x");
    ::chmod(marker.c_str(), 0444);
    // Puts an hourly run in the queue, to show that a failure in clearing the folder counts as a
    // failure of the job and holds back pending work.
    jobs.inside["DoSchedule"] = [&] { main.RunHourlyJobs(); };
    main.BackgroundFolderChanged();
    EXPECT_TRUE(tree.Exists("BackgroundService/schedule/marker"));
    ASSERT_EQ(jobs.failures.size(), 1u);
    EXPECT_THAT(jobs.failures[0], ::testing::StartsWith("DoSchedule: [70] "));
    EXPECT_THAT(jobs.calls, ElementsAre("DoSchedule")) << "the pending job waits for a job that ends normally";
}

TEST_F(ServiceMainTest, PauseAndContinueStopAndStartTheTimersAndWriteTheirNotices) {
    main.Start();
    jobs.hour = 1;
    main.Pause();
    EXPECT_EQ(main.State(), 2);
    EXPECT_FALSE(jobs.minuteTimer);
    EXPECT_FALSE(jobs.startUpDue);
    main.MinuteTick(); // a tick that was already under way does nothing
    EXPECT_THAT(jobs.calls, IsEmpty());
    // Control leaves no trace: neither the notices nor the failures compared below contain
    // anything from it.
    main.Control();
    main.Continue();
    EXPECT_EQ(main.State(), 3);
    EXPECT_TRUE(jobs.minuteTimer);
    EXPECT_TRUE(jobs.startUpDue) << "the watch resumes at the next start-up call";
    // The tick during the pause returned before looking at the hour, so this is still the first
    // tick after the start and the hourly job comes first.
    main.MinuteTick();
    EXPECT_THAT(jobs.calls, ElementsAre("RunHourlyJobs", "CrunchLogs"));
    EXPECT_THAT(jobs.notices, ElementsAre("Service paused", "Service continued"));
    EXPECT_THAT(jobs.failures, IsEmpty());
}

TEST_F(ServiceMainTest, AStopDuringAJobLetsItFinishAndStartsNothingMore) {
    main.Start();
    bool finished = false;
    // the stop arrives through the pump between the statistics and the invoicing
    jobs.inside["RunHourlyJobs"] = [&] {
        main.DoBackgroundService(); // pending
        // The recorder calls the pump callback after the job's body, while the hourly job still
        // counts as running. At that moment a background run is pending and the tick has yet to
        // start its minute job, so the stop has to hold back both.
        jobs.pump = [&] {
            platform::StopRequest::Request();
            main.Stop();
        };
    };
    jobs.inside["CrunchLogs"] = [&] { finished = true; };
    jobs.hour = 9;
    main.MinuteTick();
    EXPECT_TRUE(main.Stopped());
    EXPECT_FALSE(jobs.minuteTimer);
    EXPECT_THAT(jobs.calls, ElementsAre("RunHourlyJobs")) << "neither the pending job nor the tick's own job starts";
    EXPECT_FALSE(finished);
    EXPECT_FALSE(main.Busy());
    // After a stop, a direct request and a tick are both ignored without an entry.
    main.DoSchedule();
    main.MinuteTick();
    EXPECT_THAT(jobs.calls, ElementsAre("RunHourlyJobs"));
    EXPECT_THAT(jobs.failures, IsEmpty());
}

TEST_F(ServiceMainTest, TheStartUpRunsTheWaitingRequestsThenWatchesUntilPaused) {
    tree.Put("BackgroundService/1.xml", "<Zip/>");
    main.Start();
    // the first step of the watch: pause it from the pump
    jobs.pump = [&] { main.Pause(); };
    // This call returns only when the watch ends, so the pause has to come from a pump inside it;
    // a pause written after this line would never be reached.
    main.StartUpTick();
    EXPECT_THAT(jobs.calls, ElementsAre("DoBackgroundService"));
    EXPECT_FALSE(main.Watching());
    EXPECT_EQ(main.State(), 2);
    // a continue resumes the watch; what came while paused is not reported
    tree.Put("BackgroundService/schedule/marker", "x");
    main.Continue();
    // the continue's first pump is in closing the kept watch; the stop comes at the new watch's first step
    jobs.pump = [&] { jobs.pump = [&] { main.Stop(); }; };
    // The recorder empties its pump before running the action, so the outer closure can set the
    // one for the next pump: the first pump only prepares, the second stops.
    main.StartUpTick();
    // `1.xml` is still in the folder, yet there is no second background job: a start-up after a
    // continue goes straight back to watching, without first running the requests that wait there.
    EXPECT_THAT(jobs.calls, ElementsAre("DoBackgroundService"));
    EXPECT_TRUE(main.Stopped());
    EXPECT_THAT(jobs.failures, IsEmpty());
}

TEST_F(ServiceMainTest, AMissingRequestFolderIsWrittenOnceAndEachTickTriesTheStartUpAgain) {
    std::filesystem::remove_all(tree.At("BackgroundService"));
    main.Start();
    main.StartUpTick();
    // The second attempt fails in the same way but adds no entry; StartUpFailed stays set between
    // the attempts.
    main.StartUpTick();
    ASSERT_EQ(jobs.failures.size(), 1u);
    // 76 is the number the folder watch raises for a folder that does not exist.
    EXPECT_THAT(jobs.failures[0], ::testing::StartsWith("ServiceMain.BackgroundServiceDirTimer_Timer [76] "));
    EXPECT_TRUE(main.StartUpFailed());
    EXPECT_FALSE(jobs.startUpDue);
    main.MinuteTick();
    EXPECT_TRUE(jobs.startUpDue) << "the tick asks for the start-up again";
    // Only the request folder comes back; its missing schedule subfolder is no failure.
    std::filesystem::create_directories(tree.At("BackgroundService"));
    // Needed for the start-up below to return, since this time it succeeds and goes on into the
    // watch.
    jobs.pump = [&] { main.Stop(); };
    main.StartUpTick();
    EXPECT_FALSE(main.StartUpFailed());
    EXPECT_EQ(jobs.failures.size(), 1u);
}

TEST_F(ServiceMainTest, AFailingRequestHandlerWritesItsOwnPrefix) {
    struct Case {
        const char* name;
        std::function<void(ServiceMain&)> request;
        std::string entry;
    };
    // The shared tail lacks its opening bracket, so each row can put its own prefix before it: `[`
    // gives `[9] timerfd_settime: Bad file descriptor`.
    const std::string timer = "9] timerfd_settime: Bad file descriptor";
    const Case cases[] = {
        {"start", [](ServiceMain& m) { m.Start(); }, "[" + timer},
        {"pause", [](ServiceMain& m) { m.Pause(); }, "[" + timer},
        {"continue", [](ServiceMain& m) { m.Continue(); }, "[" + timer},
        {"stop", [](ServiceMain& m) { m.Stop(); }, "ServiceMain.NTService1_Stop [" + timer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRecorder recorder;
        ServiceMain service(tree.Path().string(), recorder, recorder, recorder, recorder);
        // The recorder raises before it looks at on or off, so requests that stop the timer fail
        // just like those that start it.
        recorder.timerFails = true;
        c.request(service);
        EXPECT_THAT(recorder.failures, ElementsAre(c.entry));
        // A notice may be written only after the timers were switched; written earlier, it would
        // report a pause that did not happen.
        EXPECT_THAT(recorder.notices, IsEmpty()) << "no notice for a request that failed";
    }
}

} // namespace
} // namespace wq::service::testing
