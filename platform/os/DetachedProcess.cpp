#include "platform/os/DetachedProcess.h"

#include "platform/scripting/UniqueFd.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace wq::platform {

namespace {

// The start failed in a forked process: tell the caller why through the pipe and end. Only
// async-signal-safe calls are allowed there, since the caller may run other threads.
[[noreturn]] void Fail(int pipe, int error) noexcept {
    while (::write(pipe, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// In the program's process, before it is executed: default signal handling and no blocked signals,
// whatever the caller had set for itself.
void ResetSignals() noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace

int DetachedProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingFolder) {
    // Everything the forked processes need is made before the fork.
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const UniqueFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!devNull) {
        return errno;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return errno;
    }
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    const pid_t child = ::fork();
    if (child < 0) {
        return errno;
    }
    if (child == 0) {
        // The intermediate process: a session of its own, one more fork, and it ends at once, so
        // the program is adopted by init and nobody has to wait for it.
        ::setsid();
        const pid_t program = ::fork();
        if (program < 0) {
            Fail(writeEnd.Get(), errno);
        }
        if (program > 0) {
            ::_exit(0);
        }
        ResetSignals();
        for (int stream = 0; stream < 3; ++stream) {
            if (::dup2(devNull.Get(), stream) < 0) {
                Fail(writeEnd.Get(), errno);
            }
        }
        if (::chdir(workingFolder.c_str()) != 0) {
            Fail(writeEnd.Get(), errno);
        }
        // No descriptor of the caller reaches the program (the pipe closes when it is executed).
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(argv[0], argv.data(), environ);
        Fail(writeEnd.Get(), errno);
    }

    writeEnd.Reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(readEnd.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    // The pipe closes without a word when the program was executed.
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

} // namespace wq::platform
