#include "host/BackgroundPass.h"

#include "core/common/NotBuilt.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/search/Performance.h"
#include "platform/os/FolderLock.h"

#include <filesystem>
#include <memory>
#include <ostream>

namespace wq::host {

namespace {

// A visit shut down however its step ends.
class VisitGuard {
public:
    VisitGuard() : visit_(std::make_shared<Visit>()) {}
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
    };
}

BackgroundPass::BackgroundPass(std::chrono::seconds interval, ErrorReport& errors, std::vector<Step> pass,
                               std::vector<Step> hourly, std::chrono::seconds hourlyEvery)
    : interval_(interval), hourlyEvery_(hourlyEvery), errors_(errors), pass_(std::move(pass)),
      hourly_(std::move(hourly)) {}

BackgroundPass::~BackgroundPass() {
    RequestStop();
    Join();
}

void BackgroundPass::WatchServiceLock(std::string folder, std::ostream* console) {
    serviceLock_ = std::move(folder);
    console_ = console;
}

bool BackgroundPass::ServiceRuns() {
    bool service = false;
    std::error_code error;
    if (!serviceLock_.empty() && std::filesystem::is_directory(serviceLock_, error)) {
        service = !platform::FolderLock(serviceLock_).Held(); // had: let go at once
    }
    const int runsIn = service ? 2 : 1;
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
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

void BackgroundPass::RequestStop() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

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
            const std::lock_guard lock(mutex_);
            if (stop_) {
                return;
            }
        }
        if (ServiceRuns()) {
            return;
        }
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

void BackgroundPass::Run() {
    auto nextHourly = std::chrono::steady_clock::now() + hourlyEvery_;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, interval_, [&] { return stop_; })) {
                break;
            }
        }
        RunSteps(pass_);
        if (std::chrono::steady_clock::now() >= nextHourly) {
            nextHourly = std::chrono::steady_clock::now() + hourlyEvery_;
            RunSteps(hourly_);
        }
    }
    {
        const std::lock_guard lock(mutex_);
        running_ = false;
    }
    ended_.notify_all();
}

} // namespace wq::host
