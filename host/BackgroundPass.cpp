/*
 * Runs the queue and schedule work on one thread that alternates between waiting and running
 * steps. Run waits in WaitForPass until the interval is over, a file appears in the watched folder
 * or a stop is asked for, then hands the step lists to RunSteps. RunSteps asks ServiceRuns before
 * each step, so the work can pass between this process and the service without a restart. mutex_
 * guards stop_ and running_, which the callers' threads share with the pass; the fields
 * WatchServiceLock sets are read without it, so they must be set before Start.
 */
#include "host/BackgroundPass.h"

#include "core/billing/ChargingPlans.h"
#include "core/common/NotBuilt.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/search/Performance.h"
#include "platform/os/FolderLock.h"
#include "platform/os/FolderWatch.h"
#include "platform/scripting/Paths.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

namespace wq::host {

namespace {

// How long a wait for a marker lasts before the stop flag is looked at again.
constexpr auto kWatchSlice = std::chrono::milliseconds(250);

// A visit shut down however its step ends.
class VisitGuard {
public:
    VisitGuard() : visit_(std::make_shared<Visit>()) {}
    // Unwinding runs this before a catch block in RunSteps handles the step's error. A visit that
    // is shut down already is left alone.
    ~VisitGuard() {
        if (!visit_->IsShutDown()) {
            visit_->ShutDown();
        }
    }
    VisitGuard(const VisitGuard&) = delete;
    VisitGuard& operator=(const VisitGuard&) = delete;
    Visit& operator*() const { return *visit_; }
    Visit* operator->() const { return visit_.get(); }

private:
    std::shared_ptr<Visit> visit_;
};

} // namespace

// The schedule folder's watch: none when the folder cannot be made or watched (the pass then keeps to its interval).
class FolderWatcher {
public:
    // create_directories gets an error code, so a folder that cannot be made raises no filesystem
    // error here. An Error from FolderWatch leaves watch_ empty; WaitForMarker and ClearMarkers
    // dereference it, so callers test Watching first.
    explicit FolderWatcher(const std::string& folder) : folder_(folder) {
        try {
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            watch_ = std::make_unique<platform::FolderWatch>(folder);
        } catch (const Error&) {
            watch_.reset();
        }
    }
    bool Watching() const noexcept { return static_cast<bool>(watch_); }
    // Waits at most `timeout`; true when a file is in the folder afterwards.
    bool WaitForMarker(std::chrono::milliseconds timeout) { return watch_->Wait(timeout) && HasMarker(); }
    // Any regular file counts, whatever its name; subfolders do not. A folder that cannot be read
    // gives false, like an empty one.
    bool HasMarker() const {
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error)) {
                return true;
            }
        }
        return false;
    }
    // Deletes the markers present now (a marker written after this starts the next pass).
    void ClearMarkers() {
        std::error_code error;
        // Paths are collected first and deleted afterwards, because the standard leaves open what
        // a directory iterator shows of files removed while it runs.
        std::vector<std::filesystem::path> files;
        for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error)) {
                files.push_back(it->path());
            }
        }
        for (const auto& file : files) {
            std::filesystem::remove(file, error);
        }
        watch_->TakeChanges();
    }

private:
    std::string folder_;
    std::unique_ptr<platform::FolderWatch> watch_;
};

std::vector<BackgroundPass::Step> BackgroundPass::PassSteps() {
    return {
        {"Configure3",
         [] {
             VisitGuard visit;
             long siteId = 0;
             long featureId = 0;
             std::shared_ptr<platform::Dictionary> info;
             long token = 0;
             bool processRequests = true;
             visit->Configure3(siteId, featureId, info, token, processRequests);
         }},
        {"PerformScheduledTasks",
         [] {
             VisitGuard visit;
             visit->Configure4();
             visit->PerformScheduledTasks();
         }},
    };
}

// Both steps set quietWhenNotBuilt to false, so error 445 is reported here, while the steps of
// PassSteps keep the default and drop it.
std::vector<BackgroundPass::Step> BackgroundPass::HourlySteps() {
    return {
        {"PrepareHourlySiteStats",
         [] {
             VisitGuard visit;
             visit->Configure4();
             if (auto features = visit->Features()) {
                 if (auto performance = features->Performance()) {
                     performance->PrepareHourlySiteStats();
                 }
             }
         },
         false},
        {"CalculateMonthlyInvoices",
         [] {
             VisitGuard visit;
             visit->Configure4();
             if (auto plans = visit->ChargingPlans()) {
                 plans->CalculateMonthlyInvoices();
             }
         },
         false},
    };
}

BackgroundPass::BackgroundPass(std::chrono::seconds interval, ErrorReport& errors, std::vector<Step> pass,
                               std::vector<Step> hourly, std::chrono::seconds hourlyEvery)
    : interval_(interval), hourlyEvery_(hourlyEvery), errors_(errors), pass_(std::move(pass)),
      hourly_(std::move(hourly)) {}

// The stop must come first: Join without a timeout would otherwise wait for a loop that nothing
// ends. Destroying a std::thread that is still joinable would terminate the process.
BackgroundPass::~BackgroundPass() {
    RequestStop();
    Join();
}

void BackgroundPass::WatchServiceLock(std::string folder, std::ostream* console) {
    serviceLock_ = std::move(folder);
    console_ = console;
}

// Called only on the pass's own thread, so passRunsIn_ needs no lock. With no folder set, or one
// that does not exist, no lock is tried and the work runs here.
bool BackgroundPass::ServiceRuns() {
    bool service = false;
    std::error_code error;
    if (!serviceLock_.empty() && std::filesystem::is_directory(serviceLock_, error)) {
        service = !platform::FolderLock(serviceLock_).Held(); // had: let go at once
    }
    const int runsIn = service ? 2 : 1;
    // passRunsIn_ starts at 0, which matches neither value, so the first check speaks too; results
    // of 1, 1, 2 print at the first and the third.
    if (runsIn != passRunsIn_ && !serviceLock_.empty()) {
        passRunsIn_ = runsIn;
        if (console_ != nullptr) {
            *console_ << (service ? "wqhost: wqService runs the background pass; the host stands aside"
                                  : "wqhost: the background pass runs in wqhost")
                      << std::endl;
        }
    }
    return service;
}

void BackgroundPass::Start() {
    if (interval_.count() <= 0 || thread_.joinable()) {
        return;
    }
    // Set before the thread exists, so that a timed Join right after Start cannot take a thread
    // that has not begun for one that has ended.
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

void BackgroundPass::RequestStop() {
    {
        // Changing the flag under the mutex keeps a waiter from missing the notification between
        // testing stop_ and going to sleep.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

// Looks at running_ only and does not join the thread, which is left to the other Join or the
// destructor. True at once when Start never ran.
bool BackgroundPass::Join(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, timeout, [&] { return !running_; });
}

void BackgroundPass::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BackgroundPass::RunSteps(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        {
            // The lock is released before the step runs; held longer, it would block RequestStop
            // for the whole step.
            const std::lock_guard lock(mutex_);
            if (stop_) {
                return;
            }
        }
        if (ServiceRuns()) {
            return;
        }
        // A failure ends only its own step and the next one still runs. An exception that left the
        // thread's function would terminate the process.
        try {
            step.run();
        } catch (const Error& e) {
            // The members of the subsystems not in this build raise "not built yet": the pass has nothing to do
            // there until they come (the queue and the schedule each with its own subsystem).
            if (e.Number() != ErrorNotSupported || !step.quietWhenNotBuilt) {
                errors_.Report(step.name, "[" + std::to_string(e.Number()) + "] " + e.Description());
            }
        } catch (const std::exception& e) {
            errors_.Report(step.name, e.what());
        } catch (...) {
            errors_.Report(step.name, "an unknown failure");
        }
    }
}

// True means stop and ends the loop in Run; false means a pass is due, by time or by a marker.
bool BackgroundPass::WaitForPass(FolderWatcher* watcher) {
    const auto deadline = std::chrono::steady_clock::now() + interval_;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (!watcher || !watcher->Watching()) {
            std::unique_lock lock(mutex_);
            return wake_.wait_until(lock, deadline, [&] { return stop_; });
        }
        {
            const std::lock_guard lock(mutex_);
            if (stop_) {
                return true;
            }
        }
        if (left.count() <= 0) {
            return false;
        }
        // RequestStop's notification does not reach a wait on the folder, hence the short slices:
        // with 10 s left this waits 250 ms, with 100 ms left only 100 ms.
        if (watcher->WaitForMarker(std::min<std::chrono::milliseconds>(left, kWatchSlice))) {
            return false;
        }
    }
}

void BackgroundPass::Run() {
    auto nextHourly = std::chrono::steady_clock::now() + hourlyEvery_;
    // The schedule folder beside the service's lock folder (both in BackgroundService), unless one is given; no
    // watch without either.
    std::string folder = watchFolder_;
    if (folder.empty() && !serviceLock_.empty()) {
        // A lock folder "/data/BackgroundService/service" gives
        // "/data/BackgroundService/schedule".
        folder = (std::filesystem::path(serviceLock_).parent_path() / "schedule").string();
    }
    std::optional<FolderWatcher> watcher;
    if (!folder.empty()) {
        watcher.emplace(folder);
    }
    for (;;) {
        if (WaitForPass(watcher ? &*watcher : nullptr)) {
            break;
        }
        // While the service holds its lock the markers stay in the folder, as RunSteps would do
        // nothing for them here.
        if (watcher && watcher->Watching() && !ServiceRuns()) {
            watcher->ClearMarkers();
        }
        RunSteps(pass_);
        if (std::chrono::steady_clock::now() >= nextHourly) {
            // Counted from now, not from the missed time, so a long delay is not followed by
            // several hourly runs in a row.
            nextHourly = std::chrono::steady_clock::now() + hourlyEvery_;
            RunSteps(hourly_);
        }
    }
    {
        // A timed Join may return before the notification below; the destructor's full Join keeps
        // ended_ alive until the thread is done.
        const std::lock_guard lock(mutex_);
        running_ = false;
    }
    ended_.notify_all();
}

} // namespace wq::host
