#pragma once
// The background service's main object: its state, its four jobs and the handlers of its requests, timer ticks and
// folder changes. Everything runs on one thread; a handler may start inside another one through the pumps (the
// watch's wait steps, StopWatch, the hourly job between its two calls). The busy flag keeps jobs from overlapping:
// a job asked for while another runs is marked pending (a minute tick's CrunchLogs is skipped), and every job that
// ends normally runs the pending work, background job first, then the schedule run, then the hourly job.
//
// Jobs: CrunchLogs every minute tick; DoBackgroundService at the start-up and for files in the request folder;
// DoSchedule for files in its subfolder "schedule" (and none in the request folder); RunHourlyJobs at the first tick
// after a start and then at the first tick in each new hour of the day. A stop makes the running job end at its next
// boundary (the core reads platform::StopRequest) and starts no further job.
//
// Each handler and job catches its own failures and writes one entry: its prefix, the error number (a wq::Error's
// number, a std::system_error's code, else 0), "] " and the description. A failed job clears busy and leaves its
// pending flags; the next job that ends normally runs them.

#include "service/ServiceControl.h"

#include <exception>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace wq::service {

class BackgroundServiceHandler;
class DirectoryWatcher;
class ServiceClock;
class ServiceEntries;
class ServiceJobs;

class ServiceMain {
public:
    static constexpr std::string_view kServiceName = "wqService";

    // `root`: the installation root (GetBasePath).
    ServiceMain(std::string root, ServiceJobs& jobs, ServiceClock& clock, ServiceEntries& entries,
                ServiceControl& control);
    ~ServiceMain();
    ServiceMain(const ServiceMain&) = delete;
    ServiceMain& operator=(const ServiceMain&) = delete;

    // The installation root: $WQ_ROOT when set, else the parent of the folder holding the program.
    static std::string GetBasePath();
    // "-install" or "-uninstall", optionally followed by " -s" (silent), in any letter case and nothing else. The
    // message goes to `out` unless silenced; the result is the exit status, 0 when the command succeeded, else 1.
    // -install installs only when the root's last folder is named "wendquill" in any letter case.
    static int HandleCommandLine(std::string_view commandLine, const std::string& root, ServiceInstaller& installer,
                                 std::ostream& out);

    // ---- requests
    void Start();
    void Pause();
    void Continue();
    void Control();
    void Stop();

    // ---- ticks
    // The start-up call: after a start the background job for the requests that wait, then the watch of the
    // request folder, which runs until it is paused or stopped; after a continue the watch again.
    void StartUpTick();
    void MinuteTick();
    // A change in the request folder's tree.
    void BackgroundFolderChanged();

    // ---- jobs
    void CrunchLogs();
    void DoBackgroundService();
    void DoSchedule();
    void RunHourlyJobs();
    void RunPendingJob();
    void ClearScheduleFolder();

    // Writes the failure entry of `failure` with the prefix; `method` names the handler in the error log.
    void WriteFailure(std::string_view prefix, std::string_view method, const std::exception_ptr& failure);

    // ---- state
    int State() const noexcept { return state_; }
    int LastHour() const noexcept { return lastHour_; }
    bool Busy() const noexcept { return busy_; }
    bool BackgroundPending() const noexcept { return backgroundPending_; }
    bool SchedulePending() const noexcept { return schedulePending_; }
    bool HourlyPending() const noexcept { return hourlyPending_; }
    // A stop was asked for (the request, or the process-wide stop flag).
    bool Stopping() const noexcept;
    // Stop has run: the program ends once the code below it has returned.
    bool Stopped() const noexcept { return stopped_; }
    bool Watching() const noexcept;
    // The start-up failed (the request folder could not be watched); each minute tick asks for it again.
    bool StartUpFailed() const noexcept { return startUpFailed_; }
    const std::string& RequestFolder() const noexcept { return requestFolder_; }
    std::string ScheduleFolder() const { return requestFolder_ + "/schedule"; }

private:
    enum class Job { CrunchLogs, DoBackgroundService, DoSchedule, RunHourlyJobs };
    void RunJob(Job job);

    std::string root_;
    std::string requestFolder_;
    ServiceJobs& jobs_;
    ServiceClock& clock_;
    ServiceEntries& entries_;
    ServiceControl& control_;

    int state_ = 0;
    int lastHour_ = -1;
    bool busy_ = false;
    bool backgroundPending_ = false;
    bool schedulePending_ = false;
    bool hourlyPending_ = false;
    bool stopped_ = false;
    bool startUpFailed_ = false;
    bool startUpReported_ = false;
    std::shared_ptr<BackgroundServiceHandler> handler_;
    std::shared_ptr<DirectoryWatcher> watcher_;
};

} // namespace wq::service
