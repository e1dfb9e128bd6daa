/*
 * Turns Unix signals and timer expiries into calls on ServiceMain, and registers the program with
 * systemd. The signal handler reaches the host through gPipeWrite: it puts one byte per request
 * into the pipe, and PumpOnce later drains the pipe and makes the matching calls outside signal
 * context. Run alternates between a due start-up call, guarded by the installation's lock, and a
 * wait on pipe and timer until ServiceMain reports that it has stopped. The second half fills in
 * the unit template, puts the file in place and drives systemctl as a child process.
 */
#include "service/ServiceHost.h"

#include "platform/os/StopRequest.h"
#include "service/ServiceEntries.h"
#include "service/ServiceMain.h"
#include "service/ServiceUnitTemplate.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace wq::service {

namespace {

constexpr char kStop = 't';
constexpr char kPause = 'p';
constexpr char kContinue = 'c';
constexpr char kControl = 'h';

// The write end of the self-pipe, for the signal handler.
volatile int gPipeWrite = -1;

extern "C" void OnServiceSignal(int signal) {
    // The write below may change errno while the interrupted code is about to read its own value,
    // so it is put back at the end.
    const int saved = errno;
    char request = kControl;
    switch (signal) {
    case SIGTERM:
    case SIGINT:
        // The flag is tested before it is set, so the first SIGTERM or SIGINT goes on to the pipe
        // and a later one finds it set. _exit runs no destructors or exit handlers, which would
        // not be allowed inside a signal handler.
        if (platform::StopRequest::Requested()) {
            ::_exit(1); // a second stop signal: at once
        }
        platform::StopRequest::Request();
        request = kStop;
        break;
    case SIGUSR1:
        request = kPause;
        break;
    case SIGUSR2:
        request = kContinue;
        break;
    default:
        break;
    }
    // The value is -1 while no host exists. The pipe does not block, so a full one makes the write
    // fail instead of hanging the handler.
    if (gPipeWrite >= 0) {
        [[maybe_unused]] const auto written = ::write(gPipeWrite, &request, 1);
    }
    errno = saved;
}

void Handle(int signal) {
    struct sigaction action {};
    action.sa_handler = OnServiceSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and similar calls in a running job resume by themselves. poll is not
    // resumed by this flag, so Run still wakes on a signal.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

// A tick of zero or less becomes 60 seconds; a zero period would disarm the timer in MinuteTimer.
ServiceHost::ServiceHost(std::string root, std::chrono::seconds tick, ServiceEntries& entries)
    : root_(std::move(root)), tick_(tick.count() > 0 ? tick : std::chrono::seconds(60)), entries_(entries) {
    int ends[2];
    // Both ends are non-blocking: PumpOnce reads until the pipe is empty, and the handler must
    // never wait for room.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "the signal pipe cannot be made");
    }
    pipeRead_.Reset(ends[0]);
    pipeWrite_.Reset(ends[1]);
    timer_.Reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!timer_) {
        throw std::system_error(errno, std::generic_category(), "the minute timer cannot be made");
    }
    // Set before the handlers are installed, so that the first signal already finds the pipe.
    gPipeWrite = pipeWrite_.Get();
    std::signal(SIGPIPE, SIG_IGN);
    for (const int signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP}) {
        Handle(signal);
    }
}

ServiceHost::~ServiceHost() {
    // The handlers go first, while the descriptors are still open. The members close them after
    // this body, and a late handler could otherwise write to a closed or reused descriptor.
    for (const int signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP}) {
        std::signal(signal, SIG_DFL);
    }
    gPipeWrite = -1;
}

void ServiceHost::MinuteTimer(bool enabled) {
    // An all-zero period disarms the timer. Enabling starts a full new period: with a tick of 60,
    // the first expiry comes 60 seconds after this call.
    itimerspec period{};
    if (enabled) {
        period.it_value.tv_sec = tick_.count();
        period.it_interval.tv_sec = tick_.count();
    }
    ::timerfd_settime(timer_.Get(), 0, &period, nullptr);
}

void ServiceHost::PumpOnce() {
    if (main_ == nullptr) {
        return;
    }
    // What waits is taken first, so that a pump inside a handler never runs the same request twice.
    std::vector<char> requests;
    char buffer[64];
    for (;;) {
        const ssize_t got = ::read(pipeRead_.Get(), buffer, sizeof buffer);
        // An empty pipe gives -1 here, which ends the draining.
        if (got <= 0) {
            break;
        }
        requests.insert(requests.end(), buffer, buffer + got);
    }
    // The read yields the number of expiries since the last one and resets it. A job of 200
    // seconds with a 60-second tick leaves 3, which become one MinuteTick; with no expiry the read
    // fails and there is no tick.
    std::uint64_t expiries = 0;
    const bool tick = ::read(timer_.Get(), &expiries, sizeof expiries) == sizeof expiries && expiries > 0;
    for (const char request : requests) {
        switch (request) {
        case kStop:
            main_->Stop();
            break;
        case kPause:
            main_->Pause();
            break;
        case kContinue:
            main_->Continue();
            break;
        default:
            main_->Control();
            break;
        }
    }
    // A stop handled in the loop above cancels a tick that was read together with it.
    if (tick && !main_->Stopped()) {
        main_->MinuteTick();
    }
}

// True means that the start-up may go on, not that the lock is held: it is also the answer when
// there is no request folder or a stop came during the wait. A lock once held is kept, so later
// start-ups return at once.
bool ServiceHost::TakeLock() {
    if (HoldsLock()) {
        return true;
    }
    std::error_code error;
    const std::string requests = root_ + "/BackgroundService";
    if (!std::filesystem::is_directory(requests, error)) {
        return true; // no queue to share yet
    }
    const std::string folder = LockFolder(root_);
    std::filesystem::create_directories(folder, error);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        auto lock = std::make_unique<platform::FolderLock>(folder);
        if (lock->Held()) {
            lock_ = std::move(lock);
            return true;
        }
        if (platform::StopRequest::Requested()) {
            return true; // asked to stop while waiting: no job starts, and the stop ends it with 0
        }
        if (std::chrono::steady_clock::now() >= until) {
            entries_.Failure("StartUpTick", "another wqService runs on " + root_);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int ServiceHost::Run(ServiceMain& main) {
    main_ = &main;
    main.Start();
    while (!main.Stopped()) {
        // With a stop requested the start-up is skipped. The byte in the pipe then makes poll
        // return, and PumpOnce runs Stop, which ends the loop.
        if (startUpDue_ && !platform::StopRequest::Requested()) {
            if (!TakeLock()) {
                main_ = nullptr;
                return 3;
            }
            main.StartUpTick(); // runs the watch until it is paused or stopped
            continue;
        }
        // The result of poll needs no look, because PumpOnce reads both descriptors without
        // blocking; a wake without input costs one empty pass.
        pollfd waits[2] = {{pipeRead_.Get(), POLLIN, 0}, {timer_.Get(), POLLIN, 0}};
        ::poll(waits, 2, -1);
        PumpOnce();
    }
    main_ = nullptr;
    return 0;
}

// ---- the systemd unit

namespace {

// Runs the program with the arguments and waits for it; true when it exited with 0.
bool RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // The pointers refer to the caller's strings, which outlive the spawn, and the list must end
    // with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // A child ended by a signal counts as failed, whatever its status bits hold.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Systemctl(const std::vector<std::string>& arguments) {
    const char* program = std::getenv("WQ_SYSTEMCTL");
    return RunProgram(program != nullptr && *program != '\0' ? program : "systemctl", arguments);
}

// A path as a unit file's value: "%" doubled (systemd's specifiers); a path holding a line break, a quote or a
// backslash is refused, since it could not be written back as the same path.
std::string UnitPath(const std::string& path) {
    if (path.empty() || path.find_first_of("\n\r\"'\\") != std::string::npos) {
        throw std::invalid_argument("the path " + path + " cannot be written into a unit file");
    }
    // For example "/srv/50%/wendquill" becomes "/srv/50%%/wendquill".
    std::string value;
    for (const char c : path) {
        value += c;
        if (c == '%') {
            value += '%';
        }
    }
    return value;
}

void Replace(std::string& text, std::string_view name, const std::string& value) {
    // The search resumes behind the inserted value, so a value that contains the name itself is
    // not expanded again.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
}

} // namespace

std::string UnitInstaller::UnitFolder() {
    const char* folder = std::getenv("WQ_SYSTEMD_UNIT_DIR");
    return folder != nullptr && *folder != '\0' ? folder : "/etc/systemd/system";
}

std::string UnitInstaller::UnitText(const std::string& program, const std::string& root, const std::string& user,
                                    const std::string& group) {
    std::string text = kServiceUnitTemplate;
    Replace(text, "@WQ_SERVICE_PROGRAM@", UnitPath(program));
    Replace(text, "@WQ_ROOT@", UnitPath(root));
    Replace(text, "@WQ_USER@", UnitPath(user));
    Replace(text, "@WQ_GROUP@", UnitPath(group));
    return text;
}

bool UnitInstaller::Install(const std::string& root) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    struct stat settings {};
    if (error || ::stat((root + "/registry.conf").c_str(), &settings) != 0) {
        std::cerr << "wqService: " << root << "/registry.conf cannot be read (run wqsetup first)\n";
        return false;
    }
    // The service runs as the owner and group of registry.conf. The numeric ids stand in where the
    // system knows no name, for example "1001".
    std::string user = std::to_string(settings.st_uid);
    std::string group = std::to_string(settings.st_gid);
    if (const passwd* owner = ::getpwuid(settings.st_uid)) {
        user = owner->pw_name;
    }
    if (const ::group* owners = ::getgrgid(settings.st_gid)) {
        group = owners->gr_name;
    }
    const std::filesystem::path unit = std::filesystem::path(UnitFolder()) / kUnitName;
    {
        // A path that cannot be written raises here, before any file is opened; HandleCommandLine
        // prints it.
        const std::string text = UnitText(program.string(), root, user, group);
        const std::filesystem::path writing = unit.string() + ".writing";
        std::ofstream out(writing, std::ios::trunc);
        out << text;
        // Buffered text may fail to reach the disk only at the close, so the stream is tested
        // after it. The rename then replaces the unit in one step, and systemd never reads half a
        // file.
        out.close();
        if (!out) {
            std::filesystem::remove(writing, error);
            return false;
        }
        std::filesystem::rename(writing, unit, error);
        if (error) {
            std::filesystem::remove(writing, error);
            return false;
        }
    }
    if (Systemctl({"daemon-reload"}) && Systemctl({"enable", kUnitName})) {
        return true;
    }
    std::filesystem::remove(unit, error);
    return false;
}

bool UnitInstaller::Uninstall() {
    // Each step runs even when an earlier one failed, and the results are combined at the end. A
    // unit file that is already gone sets no error.
    const bool disabled = Systemctl({"disable", "--now", kUnitName});
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(UnitFolder()) / kUnitName, error);
    const bool reloaded = Systemctl({"daemon-reload"});
    return disabled && !error && reloaded;
}

} // namespace wq::service
