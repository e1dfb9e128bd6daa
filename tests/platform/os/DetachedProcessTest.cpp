// A detached program gets exactly its arguments, its working folder, the caller's environment and
// /dev/null as its streams, inherits no other descriptor of the caller, leaves no child behind to
// wait for, and a start that fails says why.
#include "platform/os/DetachedProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

namespace wq::test {
namespace {

using platform::DetachedProcess;

class DetachedProcessTest : public TempTree {
protected:
    // An executable shell script at `relative` with the body.
    std::string Script(std::string_view relative, std::string_view body) {
        const std::string path = Put(relative, "#!/bin/sh\n" + std::string(body));
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // The contents of `relative` once the program has written it (it runs on its own).
    std::string AwaitFile(std::string_view relative) {
        for (int i = 0; i < 500 && !Exists(std::string(relative) + ".done"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Contents(relative);
    }
};

TEST_F(DetachedProcessTest, TheProgramRunsWithItsArgumentsFolderEnvironmentAndNullStreams) {
    const ScopedEnv marker("WQ_DETACHED_MARKER", "passed on");
    // A descriptor the caller opened without close-on-exec.
    const int open = ::open(At("held").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(open, 3);
    const std::string out = At("out");
    const std::string program =
        Script("bin/record", "{ for a in \"$@\"; do echo \"[$a]\"; done; pwd; echo \"$WQ_DETACHED_MARKER\"; "
                             "readlink /proc/$$/fd/0 /proc/$$/fd/2; [ \"$(readlink /proc/$$/fd/" +
                                 std::to_string(open) + ")\" = " + At("held") +
                                 " ] && echo leaked || echo closed; } > " + out + "; touch " + out + ".done\n");
    std::filesystem::create_directories(At("work"));

    EXPECT_EQ(DetachedProcess::Start(program, {"/siteid", "7", "two words", "$HOME;x"}, At("work")), 0);
    const std::string recorded = AwaitFile("out");
    ::close(open);
    EXPECT_EQ(recorded,
              "[/siteid]\n[7]\n[two words]\n[$HOME;x]\n" + At("work") + "\npassed on\n/dev/null\n/dev/null\nclosed\n");
    // The intermediate process has been waited for and the program is not our child.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(DetachedProcessTest, AFailedStartGivesTheReason) {
    const std::string plain = Put("plain", "#!/bin/sh\n");
    std::filesystem::create_directories(At("work"));
    const std::string program = Script("bin/ok", "exit 0\n");
    struct Case {
        const char* name;
        std::string program;
        std::string folder;
        int error;
    } const cases[] = {
        {"missing program", At("bin/none"), At("work"), ENOENT},
        {"not executable", plain, At("work"), EACCES},
        {"missing folder", program, At("nowhere"), ENOENT},
        {"started", program, At("work"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetachedProcess::Start(c.program, {}, c.folder), c.error);
    }
}

} // namespace
} // namespace wq::test
