#pragma once
// The doubles of the service's tests: one recorder standing in for the jobs' calls, the clock, the program's control
// (pump, timers) and the entries. A job records its name and runs what the test put inside it (what a pump would
// deliver during the job, or a failure to raise).

#include "platform/automation/Error.h"
#include "service/ServiceClock.h"
#include "service/ServiceControl.h"
#include "service/ServiceEntries.h"
#include "service/ServiceJobs.h"

#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace wq::service::testing {

class ServiceRecorder : public ServiceJobs, public ServiceClock, public ServiceControl, public ServiceEntries {
public:
    // ---- jobs
    void CrunchLogs() override { Job("CrunchLogs"); }
    void DoBackgroundService() override { Job("DoBackgroundService"); }
    void DoSchedule() override { Job("DoSchedule"); }
    void RunHourlyJobs(const std::function<void()>& pump) override {
        Job("RunHourlyJobs");
        pump();
    }

    // ---- clock
    int LocalHour() const override { return hour; }

    // ---- control
    void PumpOnce() override {
        ++pumps;
        if (pump) {
            const auto action = std::move(pump); // what waits runs once
            pump = nullptr;
            action();
        }
    }
    void MinuteTimer(bool enabled) override {
        if (timerFails) {
            throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor), "timerfd_settime");
        }
        minuteTimer = enabled;
    }
    void StartUpTimer(bool enabled) override { startUpDue = enabled; }

    // ---- entries
    void Notice(std::string_view text) override { notices.emplace_back(text); }
    void Failure(std::string_view method, std::string_view text) override {
        failures.emplace_back(text);
        failureMethods.emplace_back(method);
    }

    // What the jobs were called, in order.
    std::vector<std::string> calls;
    // Run inside the job of that name, the first time it runs (then removed).
    std::map<std::string, std::function<void()>> inside;
    // Run by the next pump.
    std::function<void()> pump;
    int pumps = 0;
    int hour = 0;
    bool minuteTimer = false;
    bool timerFails = false; // the minute timer raises when set
    bool startUpDue = false;
    std::vector<std::string> notices;
    std::vector<std::string> failures;
    std::vector<std::string> failureMethods;

private:
    void Job(const std::string& name) {
        calls.push_back(name);
        if (const auto it = inside.find(name); it != inside.end()) {
            const auto action = std::move(it->second);
            inside.erase(it);
            action();
        }
    }
};

} // namespace wq::service::testing
