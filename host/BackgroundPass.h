#pragma once
// The background pass of the request queue and the schedule, run by the host on a thread of its own: every
// interval (BACKGROUND_PASS_SECONDS; a pass starts that long after the previous one ended) a Configure3 visit
// with the request flag (scheduled tasks and queued requests), then a Configure4 visit with PerformScheduledTasks;
// once an hour a Configure4 visit with the hourly site statistics. Each step has its own visit, shut down
// afterwards; its errors go to the error report, never to a request. A stop lets the step that runs finish: the
// stop flag is checked between steps.
//
// While the background service (wqservice) runs on the installation it holds the lock of its folder
// (BackgroundService/service) and runs this work itself: before each pass and each hourly step the pass tries that
// lock and, when another process holds it, stands aside; when it gets it, it lets go at once and runs the step. The
// console says which runs the pass whenever that changes.

#include "host/ErrorReport.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wq::host {

class BackgroundPass {
public:
    struct Step {
        const char* name;
        std::function<void()> run;
        // Whether the "not built yet" error (445) of a subsystem still to come passes silently.
        bool quietWhenNotBuilt = true;
    };
    // The visits described above.
    static std::vector<Step> PassSteps();
    static std::vector<Step> HourlySteps();

    // `hourlyEvery`: how often the hourly steps run (an hour; the tests shorten it).
    BackgroundPass(std::chrono::seconds interval, ErrorReport& errors, std::vector<Step> pass = PassSteps(),
                   std::vector<Step> hourly = HourlySteps(),
                   std::chrono::seconds hourlyEvery = std::chrono::hours(1));
    ~BackgroundPass();
    BackgroundPass(const BackgroundPass&) = delete;
    BackgroundPass& operator=(const BackgroundPass&) = delete;

    // The service's lock folder to look at, and where to say who runs the pass (none: nowhere). Before Start.
    void WatchServiceLock(std::string folder, std::ostream* console);

    // Starts the thread (nothing when the interval is 0).
    void Start();
    // Asks the thread to end after the step it runs; Join waits for that, up to `timeout`; true when it has ended.
    void RequestStop();
    bool Join(std::chrono::milliseconds timeout);
    void Join();

private:
    void Run();
    // Runs the steps in order, each reported on its own when it fails; stops early when a stop is asked for, and
    // before each step when the service holds its lock.
    void RunSteps(const std::vector<Step>& steps);
    // True when the service holds its lock; says so on the console when that changed.
    bool ServiceRuns();

    const std::chrono::seconds interval_;
    const std::chrono::seconds hourlyEvery_;
    ErrorReport& errors_;
    const std::vector<Step> pass_;
    const std::vector<Step> hourly_;
    std::string serviceLock_;
    std::ostream* console_ = nullptr;
    int passRunsIn_ = 0; // 0 not said yet, 1 this host, 2 the service
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    bool stop_ = false;
    bool running_ = false;
    std::thread thread_;
};

} // namespace wq::host
