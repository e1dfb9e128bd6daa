/*
 * Decides when the jobs run and keeps them apart. Requests, ticks and folder changes arrive as
 * calls, change state_ (0 started, 2 paused, 3 continued) and switch the timers through
 * ServiceControl. StartUpTick runs the waiting requests and then stays inside the watch, whose
 * pump calls back into the other handlers on the same stack. The job methods all lead to RunJob,
 * which runs one job or marks it pending, and then works off what is pending. Failures end in
 * WriteFailure, so they do not reach the host's loop.
 */
#include "service/ServiceMain.h"

#include "platform/automation/Error.h"
#include "platform/os/StopRequest.h"
#include "platform/scripting/FileSystem.h"
#include "service/BackgroundServiceHandler.h"
#include "service/DirectoryWatcher.h"
#include "service/ServiceClock.h"
#include "service/ServiceEntries.h"
#include "service/ServiceJobs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <system_error>

namespace wq::service {

namespace {

constexpr std::string_view kTickPrefix = "[";
constexpr std::string_view kSilent = " -s";

std::string Lower(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The files lying directly in the folder (its subfolders and what they hold do not count). Raises when the folder
// cannot be read.
long CountFiles(const std::filesystem::path& folder) {
    long files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::error_code error;
        // The overload with an error code does not throw; an entry whose type cannot be read
        // counts as a file.
        if (!entry.is_directory(error)) {
            ++files;
        }
    }
    return files;
}

} // namespace

// requestFolder_ is built from the member root_, not from the parameter, which has been moved from
// by then. This relies on root_ being declared first.
ServiceMain::ServiceMain(std::string root, ServiceJobs& jobs, ServiceClock& clock, ServiceEntries& entries,
                         ServiceControl& control)
    : root_(std::move(root)), requestFolder_(root_ + "/BackgroundService"), jobs_(jobs), clock_(clock),
      entries_(entries), control_(control) {}

ServiceMain::~ServiceMain() = default;

std::string ServiceMain::GetBasePath() {
    if (const char* root = std::getenv("WQ_ROOT"); root != nullptr && *root != '\0') {
        std::string path(root);
        // "/srv/wendquill//" becomes "/srv/wendquill", while "/" alone stays.
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        return path;
    }
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw std::system_error(error, "the program's own path cannot be read");
    }
    // Two steps up: "/srv/wendquill/bin/wqService" gives "/srv/wendquill".
    return program.parent_path().parent_path().string();
}

int ServiceMain::HandleCommandLine(std::string_view commandLine, const std::string& root,
                                   ServiceInstaller& installer, std::ostream& out) {
    std::string line = Lower(commandLine);
    bool silent = false;
    // "-install -s" has 11 characters and is cut to the 8 of "-install". A line that is nothing
    // but " -s" is not cut and ends as an invalid option.
    if (line.size() > kSilent.size() && line.ends_with(kSilent)) {
        silent = true;
        line.resize(line.size() - kSilent.size());
    }
    std::string message;
    bool succeeded = false;
    try {
        if (line == "-install") {
            std::string folder = root;
            // A path ending in a slash has an empty filename, so without this loop
            // "/srv/wendquill/" would be refused as an incorrect location.
            while (folder.size() > 1 && folder.back() == '/') {
                folder.pop_back();
            }
            if (Lower(std::filesystem::path(folder).filename().string()) == "wendquill") {
                succeeded = installer.Install(folder);
                message = std::string(kServiceName) + (succeeded ? " installed successfully" : " failed to install");
            } else {
                message = std::string(kServiceName) + " failed to install - incorrect location ";
            }
        } else if (line == "-uninstall") {
            succeeded = installer.Uninstall();
            message =
                std::string(kServiceName) + (succeeded ? " uninstalled successfully" : " failed to uninstall");
        } else {
            // An unknown command is reported even when " -s" was given.
            silent = false;
            message = "Invalid command option for " + std::string(kServiceName);
        }
    } catch (const Error& e) {
        // Thrown failures are printed in silent mode too, since the flag is looked at only after
        // the catch blocks.
        out << "[" << e.Number() << "] " << e.Description() << "\n";
        return 1;
    } catch (const std::system_error& e) {
        out << "[" << e.code().value() << "] " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        out << "[0] " << e.what() << "\n";
        return 1;
    }
    if (!silent) {
        out << message << "\n";
    }
    return succeeded ? 0 : 1;
}

// ---- requests

void ServiceMain::Start() {
    try {
        state_ = 0;
        // This only marks the start-up as due; the host's Run makes the call once this handler has
        // returned.
        control_.StartUpTimer(true);
        // No hour equals -1, so the first minute tick runs the hourly job.
        lastHour_ = -1;
        control_.MinuteTimer(true);
    } catch (...) {
        WriteFailure(kTickPrefix, "Start", std::current_exception());
    }
}

void ServiceMain::Pause() {
    try {
        // Set first, so that a StartUpTick further down the stack sees the pause when its
        // background job returns, and the pause holds even if a later step throws.
        state_ = 2;
        control_.StartUpTimer(false);
        control_.MinuteTimer(false);
        if (watcher_) {
            // The watcher is kept, which lets StartUpTick resume it after a continue.
            watcher_->PauseWatch();
        }
        entries_.Notice("Service paused");
    } catch (...) {
        WriteFailure(kTickPrefix, "Pause", std::current_exception());
    }
}

void ServiceMain::Continue() {
    try {
        state_ = 3;
        // The watch is not resumed from here, because this request may be running inside the pump
        // of that very watch. The start-up call does it when no handler is active.
        control_.StartUpTimer(true);
        control_.MinuteTimer(true);
        entries_.Notice("Service continued");
    } catch (...) {
        WriteFailure(kTickPrefix, "Continue", std::current_exception());
    }
}

void ServiceMain::Control() {}

void ServiceMain::Stop() {
    // Set outside the try block, so that the host's loop ends even when switching a timer or
    // stopping the watch fails.
    stopped_ = true;
    try {
        control_.StartUpTimer(false);
        control_.MinuteTimer(false);
        if (watcher_) {
            const auto watcher = watcher_; // the loop below this request may still be in it
            watcher->StopWatch();
            watcher_.reset();
        }
    } catch (...) {
        WriteFailure("ServiceMain.NTService1_Stop [", "Stop", std::current_exception());
    }
}

bool ServiceMain::Stopping() const noexcept {
    // The process-wide flag is up from the moment of the signal, before Stop has been pumped;
    // stopped_ covers a direct call of Stop.
    return stopped_ || platform::StopRequest::Requested();
}

bool ServiceMain::Watching() const noexcept {
    return watcher_ && watcher_->Watching();
}

// ---- ticks

void ServiceMain::StartUpTick() {
    // This copy keeps the watcher alive while its watch runs, even when a nested Stop resets
    // watcher_.
    std::shared_ptr<DirectoryWatcher> watcher;
    try {
        // Cleared first, as the host repeats the call while it is due. A continue that arrives
        // during the watch can then mark it due again.
        control_.StartUpTimer(false);
        if (Stopping()) {
            return;
        }
        if (state_ == 0 || (state_ == 3 && !watcher_)) {
            // A start, or a start-up that could not watch the folder yet: the requests that wait, then the watch.
            DoBackgroundService();
            // A pause may have been pumped during the work above. No watcher exists then, so a
            // later continue (state 3) takes this branch again and repeats the background job
            // before watching.
            if (Stopping() || state_ == 2) {
                return;
            }
            handler_ = std::make_shared<BackgroundServiceHandler>();
            handler_->Configure(this);
            watcher = std::make_shared<DirectoryWatcher>();
            watcher->Configure(requestFolder_, handler_.get(), [this] { control_.PumpOnce(); });
            // Stored before StartWatch, which returns only when the watch ends; Pause and Stop
            // find the running watch through this member.
            watcher_ = watcher;
            try {
                watcher->StartWatch();
                startUpFailed_ = false;
            } catch (...) {
                // A watcher that never opened is dropped, so the next attempt builds a new one. A
                // failure after the opening keeps the watcher and is always written.
                if (!watcher->IsOpen()) {
                    // The folder is not there (yet): tried again at each minute tick, written once.
                    if (watcher_ == watcher) {
                        watcher_.reset();
                    }
                    startUpFailed_ = true;
                    // startUpReported_ is not set back, so this kind of failure gives one entry in
                    // the life of the object, while startUpFailed_ keeps the retries going.
                    if (startUpReported_) {
                        return;
                    }
                    startUpReported_ = true;
                }
                throw;
            }
        } else if (state_ == 3 && watcher_) {
            watcher = watcher_;
            watcher->ContinueWatch();
        }
    } catch (...) {
        WriteFailure("ServiceMain.BackgroundServiceDirTimer_Timer [", "StartUpTick", std::current_exception());
    }
}

void ServiceMain::MinuteTick() {
    try {
        // A tick can still arrive while paused, since one pump may read the pause request and an
        // expiry together.
        if ((state_ != 0 && state_ != 3) || Stopping()) {
            return;
        }
        if (startUpFailed_ && !watcher_) {
            control_.StartUpTimer(true);
        }
        const int hour = clock_.LocalHour();
        // Tested for a difference, not for a greater hour, so the step from 23 to 0 counts as a
        // new hour. RunJob catches a job's failure, so lastHour_ moves on after a failed run too.
        if (hour != lastHour_) {
            RunHourlyJobs();
            lastHour_ = hour; // also when the hourly job could only be marked pending
        }
        CrunchLogs();
    } catch (...) {
        WriteFailure(kTickPrefix, "MinuteTick", std::current_exception());
    }
}

void ServiceMain::BackgroundFolderChanged() {
    try {
        // Requests go first, and their job also runs the scheduled tasks. With 2 files here and 3
        // in the schedule folder, one background job serves both.
        if (CountFiles(requestFolder_) > 0) {
            DoBackgroundService();
            return;
        }
        const std::filesystem::path schedule = ScheduleFolder();
        std::error_code error;
        // The folder may be missing, and CountFiles would raise for it, so its existence is tested
        // first.
        if (std::filesystem::is_directory(schedule, error) && CountFiles(schedule) > 0) {
            DoSchedule();
        }
    } catch (...) {
        WriteFailure("BackgroundFolderChanged: [", "BackgroundFolderChanged", std::current_exception());
    }
}

// ---- jobs

void ServiceMain::CrunchLogs() {
    RunJob(Job::CrunchLogs);
}

void ServiceMain::DoBackgroundService() {
    RunJob(Job::DoBackgroundService);
}

void ServiceMain::DoSchedule() {
    RunJob(Job::DoSchedule);
}

void ServiceMain::RunHourlyJobs() {
    RunJob(Job::RunHourlyJobs);
}

void ServiceMain::RunJob(Job job) {
    // Reached when a pump inside a running job leads to another one. The flags do not count: five
    // folder changes during one job give one further run.
    if (busy_) {
        switch (job) {
        case Job::CrunchLogs:
            break; // a minute tick that finds a job running is skipped
        case Job::DoBackgroundService:
            backgroundPending_ = true;
            break;
        case Job::DoSchedule:
            schedulePending_ = true;
            break;
        case Job::RunHourlyJobs:
            hourlyPending_ = true;
            break;
        }
        return;
    }
    if (Stopping()) {
        return; // what is asked for now waits, queued, for the next start
    }
    // Chosen before the job starts, so that the catch block can name the handler whatever the job
    // throws.
    std::string_view prefix = kTickPrefix;
    std::string_view method;
    switch (job) {
    case Job::CrunchLogs:
        method = "CrunchLogs";
        break;
    case Job::DoBackgroundService:
        prefix = "DoBackgroundService: [";
        method = "DoBackgroundService";
        break;
    case Job::DoSchedule:
        prefix = "DoSchedule: [";
        method = "DoSchedule";
        break;
    case Job::RunHourlyJobs:
        method = "RunHourlyJobs";
        break;
    }
    busy_ = true;
    try {
        switch (job) {
        case Job::CrunchLogs:
            jobs_.CrunchLogs();
            // busy_ must fall before RunPendingJob below, which enters RunJob again and would
            // otherwise only mark its job pending once more.
            busy_ = false;
            break;
        case Job::DoBackgroundService:
            jobs_.DoBackgroundService();
            // its Configure3 ran the scheduled tasks too
            busy_ = backgroundPending_ = schedulePending_ = false;
            break;
        case Job::DoSchedule:
            jobs_.DoSchedule();
            busy_ = schedulePending_ = false;
            break;
        case Job::RunHourlyJobs:
            // busy_ stays set during this pump, so a tick or folder change handled inside it
            // starts no second job.
            jobs_.RunHourlyJobs([this] { control_.PumpOnce(); });
            busy_ = hourlyPending_ = false;
            break;
        }
        if (job == Job::DoBackgroundService || job == Job::DoSchedule) {
            // Both jobs have run the scheduled tasks, so the files that asked for them are
            // removed; left in place, they would start DoSchedule again at the next folder change.
            ClearScheduleFolder();
        }
        RunPendingJob();
    } catch (...) {
        busy_ = false;
        WriteFailure(prefix, method, std::current_exception());
    }
}

void ServiceMain::RunPendingJob() {
    if (Stopping()) {
        return; // the pending work stays queued for the next start
    }
    // One job is started per call, and its own RunJob comes back here for the rest. With
    // background and hourly work pending, the background job runs first and the hourly job follows
    // from inside it.
    if (backgroundPending_) {
        DoBackgroundService();
    } else if (schedulePending_) {
        DoSchedule();
    } else if (hourlyPending_) {
        RunHourlyJobs();
    }
}

void ServiceMain::ClearScheduleFolder() {
    const std::filesystem::path schedule = ScheduleFolder();
    std::error_code error;
    if (!std::filesystem::is_directory(schedule, error)) {
        return;
    }
    const platform::FileSystem fs;
    for (const auto& entry : std::filesystem::directory_iterator(schedule)) {
        // is_regular_file follows links, so the second test is what leaves links alone. Subfolders
        // stay as well.
        if (entry.is_regular_file(error) && !entry.is_symlink(error)) {
            fs.DeleteFile(entry.path().string(), false);
        }
    }
}

// Call it with the exception just caught; a null pointer cannot be rethrown. The prefix
// "DoSchedule: [" with number 5 and description "text" gives "DoSchedule: [5] text".
void ServiceMain::WriteFailure(std::string_view prefix, std::string_view method, const std::exception_ptr& failure) {
    long number = 0;
    std::string description;
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        number = e.Number();
        description = e.Description();
    } catch (const std::system_error& e) {
        // This type must be caught before its base std::exception, or the code would be lost and
        // the entry would show 0.
        number = e.code().value();
        description = e.what();
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
        description = "an unknown failure";
    }
    try {
        entries_.Failure(method, std::string(prefix) + std::to_string(number) + "] " + description);
    } catch (...) {
        // An entry that cannot be written is lost; the service goes on.
    }
}

} // namespace wq::service
