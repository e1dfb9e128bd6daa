#pragma once
// The host program (wqhost) serving the set-up's root site as it does in production, in a process of its own that a
// test kills (kill -9) and may start again: its standard output and error go to host.out of the installation. The
// process goes with the test.

#include "tests/page/RootSiteHostFixture.h"

#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace wq::host::testing {

class HostProgramTest : public RootSiteHostTest {
protected:
    void TearDown() override {
        KillProgram();
        RootSiteHostTest::TearDown();
    }
    // Starts the program on the installation and waits until it accepts connections. `appendLog` keeps what an
    // earlier start wrote to host.out.
    void StartProgram(bool appendLog) {
        const std::string log = installation + "/host.out";
        pid = ::fork();
        if (pid == 0) {
            ::unsetenv("WQ_CONN_STR");
            ::unsetenv("WQ_REGISTRY");
            ::setenv("WQ_ROOT", installation.c_str(), 1);
            if (FILE* out = std::freopen(log.c_str(), appendLog ? "a" : "w", stdout)) {
                ::dup2(::fileno(out), STDERR_FILENO);
            }
            ::execl(WQHOST_PROGRAM, WQHOST_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(Within(30, [&] { return RawConnection(port).Connected(); })) << test::FileContents(log);
    }
    // Kills the program (kill -9), if it runs, and reaps it.
    void KillProgram() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    // Waits up to `seconds` for `check` to hold, asking every `poll`.
    static bool Within(int seconds, const std::function<bool()>& check,
                       std::chrono::milliseconds poll = std::chrono::milliseconds(50)) {
        return test::WaitUntil(check, std::chrono::seconds(seconds), poll);
    }

    pid_t pid = -1;
};

} // namespace wq::host::testing
