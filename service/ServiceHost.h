#pragma once
// What runs ServiceMain as a Linux daemon on the program's one thread.
//
// Signals: SIGTERM and SIGINT ask for a stop, SIGUSR1 for a pause, SIGUSR2 for a continue, SIGHUP is the control
// request (nothing is done). The handler only writes one byte naming the request into a self-pipe (and, for a stop,
// sets platform::StopRequest, so that the running job ends at its next boundary); a second stop signal ends the
// process at once with 1. SIGPIPE is ignored.
//
// The minute timer is a timerfd on the monotonic clock with the period SERVICE_TICK_SECONDS (60 by default); its
// expiries are read and one tick handled, so that ticks missed while a job ran are skipped.
//
// PumpOnce looks at the pipe and the timer without waiting and runs their handlers once, in the order the signals
// came, then the tick. Run starts the service, makes the start-up call whenever one is due and no handler runs, and
// otherwise waits on the pipe and the timer (the watch, while it runs, waits itself and pumps); it returns the exit
// status once the stop has run: 0, or 3 when another wqService holds the installation.
//
// The installation's lock: while it lives the service holds platform::FolderLock on BackgroundService/service (made
// when missing), taken before its first job, tried for up to 5 seconds; the host leaves its background pass to the
// holder. While BackgroundService itself is missing the service runs without it and takes it at the start-up that
// finds the folder.

#include "platform/os/FolderLock.h"
#include "platform/scripting/UniqueFd.h"
#include "service/ServiceControl.h"

#include <chrono>
#include <memory>
#include <string>

namespace wq::service {

class ServiceEntries;
class ServiceMain;

class ServiceHost : public ServiceControl {
public:
    // Installs the signal handlers and opens the pipe and the timer (one host in a process).
    ServiceHost(std::string root, std::chrono::seconds tick, ServiceEntries& entries);
    ~ServiceHost() override;
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    int Run(ServiceMain& main);

    void PumpOnce() override;
    void MinuteTimer(bool enabled) override;
    void StartUpTimer(bool enabled) override { startUpDue_ = enabled; }

    bool HoldsLock() const noexcept { return lock_ && lock_->Held(); }
    // The lock folder of the installation under `root`.
    static std::string LockFolder(const std::string& root) { return root + "/BackgroundService/service"; }

private:
    // Takes the lock when the request folder is there; false when another process holds it for 5 seconds.
    bool TakeLock();

    std::string root_;
    std::chrono::seconds tick_;
    ServiceEntries& entries_;
    ServiceMain* main_ = nullptr;
    platform::UniqueFd pipeRead_;
    platform::UniqueFd pipeWrite_;
    platform::UniqueFd timer_;
    bool startUpDue_ = false;
    std::unique_ptr<platform::FolderLock> lock_;
};

// Installs the service as the systemd unit "wqService.service": writes the unit into $WQ_SYSTEMD_UNIT_DIR (else
// /etc/systemd/system) from the unit template, then runs `systemctl daemon-reload` and `systemctl enable
// wqService.service` ($WQ_SYSTEMCTL may name the program); the unit stays only when all of it succeeded. Uninstall
// runs `systemctl disable --now wqService.service`, removes the unit and runs `systemctl daemon-reload`.
class UnitInstaller : public ServiceInstaller {
public:
    bool Install(const std::string& root) override;
    bool Uninstall() override;

    static constexpr const char* kUnitName = "wqService.service";
    static std::string UnitFolder();
    // The unit for the program and the root, run as `user`:`group`; raises for a path a unit file cannot hold.
    static std::string UnitText(const std::string& program, const std::string& root, const std::string& user,
                                const std::string& group);
};

} // namespace wq::service
