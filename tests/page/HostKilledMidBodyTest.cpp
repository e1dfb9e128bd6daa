// The host program killed (kill -9) while a chunked body past the preload size arrives into its spool file leaves
// nothing in the installation's spool folder: the file never had a name. The program serves the set-up's root site
// as wqhost does in production.

#include "tests/page/HostProgramFixture.h"

#include "host/HttpConnection.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace wq::host::testing {
namespace {

using ::testing::IsEmpty;

class HostKilledMidBodyTest : public HostProgramTest {
protected:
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
};

TEST_F(HostKilledMidBodyTest, NoSpoolFileRemainsAfterTheHostIsKilledMidBody) {
    ASSERT_EQ(RunSetup(), 0) << test::FileContents(installation + "/setup.out");
    ASSERT_NO_FATAL_FAILURE(StartProgram(false));
    const std::string log = installation + "/host.out";

    const std::string folder = HttpConnection::SpoolFolder(installation + "/wwwroot");
    RawConnection connection(port);
    ASSERT_TRUE(connection.Send("POST / HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                "\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n"));
    const std::string chunk = "100000\r\n" + std::string(1 << 20, 'b') + "\r\n";
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(connection.Send(chunk));
    }
    // the body is on its way into the spool file
    ASSERT_TRUE(Within(10, [&] { return OpenFilesIn(folder) == 1; }, std::chrono::milliseconds(20)))
        << test::FileContents(log);
    KillProgram();

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(left, IsEmpty());
}

} // namespace
} // namespace wq::host::testing
