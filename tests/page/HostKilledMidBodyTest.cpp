// The host program killed (kill -9) while a chunked body past the preload size arrives into its spool file leaves
// nothing in the installation's spool folder: the file never had a name. The program serves the set-up's root site
// as wqhost does in production.

#include "tests/page/RootSiteHostFixture.h"

#include "host/HttpConnection.h"
#include "tests/support/WaitUntil.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace wq::host::testing {
namespace {

using ::testing::IsEmpty;

class HostKilledMidBodyTest : public RootSiteHostTest {
protected:
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        RootSiteHostTest::TearDown();
    }
    // The descriptors of the program open on a file of the folder.
    std::size_t OpenFilesIn(const std::string& folder) const {
        std::size_t open = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            std::error_code link;
            const auto target = std::filesystem::read_symlink(entry.path(), link);
            open += !link && target.string().starts_with(folder + "/") ? 1 : 0;
        }
        return open;
    }

    // Waits up to `seconds` for `check` to hold.
    static bool Within(int seconds, const std::function<bool()>& check) {
        return test::WaitUntil(check, std::chrono::seconds(seconds), std::chrono::milliseconds(20));
    }

    pid_t pid = -1;
};

TEST_F(HostKilledMidBodyTest, NoSpoolFileRemainsAfterTheHostIsKilledMidBody) {
    ASSERT_EQ(RunSetup(), 0) << test::FileContents(installation + "/setup.out");
    const std::string log = installation + "/host.out";
    pid = ::fork();
    if (pid == 0) {
        ::unsetenv("WQ_CONN_STR");
        ::unsetenv("WQ_REGISTRY");
        ::setenv("WQ_ROOT", installation.c_str(), 1);
        if (FILE* out = std::freopen(log.c_str(), "w", stdout)) {
            ::dup2(::fileno(out), STDERR_FILENO);
        }
        ::execl(WQHOST_PROGRAM, WQHOST_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Within(30, [&] { return RawConnection(port).Connected(); })) << test::FileContents(log);

    const std::string folder = HttpConnection::SpoolFolder(installation + "/wwwroot");
    RawConnection connection(port);
    ASSERT_TRUE(connection.Send("POST / HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                "\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n"));
    const std::string chunk = "100000\r\n" + std::string(1 << 20, 'b') + "\r\n";
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(connection.Send(chunk));
    }
    // the body is on its way into the spool file
    ASSERT_TRUE(Within(10, [&] { return OpenFilesIn(folder) == 1; })) << test::FileContents(log);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(left, IsEmpty());
}

} // namespace
} // namespace wq::host::testing
