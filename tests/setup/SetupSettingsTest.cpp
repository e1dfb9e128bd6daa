// The set-up program and its settings file: a file that lacks values takes them from the command line and the
// defaults; a wrong value or a taken port stops it, naming the file, the value and its line (or the port and the
// program holding it), before it writes a file or a database; --port sets the root site's port on a new
// installation and moves the root site's binding on an existing one (as a changed LOCAL_HOSTNAME does), saying so,
// and the same port changes nothing.
#include "tests/support/AdminConnection.h"
#include "tests/support/FreePort.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

constexpr const char* kSection = "[Software\\Kestrova\\wendquill]\n";

class SetupSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(BaseConnectionString().empty()) << "WQ_TEST_CONN_STR is not set (run through ./wq test)";
        root = fs::path(SiteDatabaseFixture::UseTestInstallation()) / "installation";
        fs::remove_all(root);
        fs::create_directories(root);
        Clean();
    }
    void TearDown() override {
        Clean();
        fs::remove_all(root);
    }
    void Clean() {
        for (const std::string& name : admin.Rows("SELECT schema_name FROM information_schema.schemata WHERE "
                                                  "schema_name REGEXP '^wq_([0-9]+|wendquill|logs)$'")) {
            admin.Exec("DROP DATABASE IF EXISTS " + name);
        }
    }
    // wqsetup with the arguments before the connection string; its output (both streams) kept.
    int Run(const std::string& arguments) {
        const std::string command = "env -u WQ_CONN_STR -u WQ_REGISTRY WQ_ROOT='" + root.string() + "' '" +
                                    WQSETUP_PROGRAM + "' " + arguments + " '" + BaseConnectionString() + "' >'" +
                                    root.string() + ".out' 2>&1";
        return std::system(command.c_str());
    }
    std::string Output() const { return FileContents(root.string() + ".out"); }
    fs::path Settings() const { return root / "registry.conf"; }
    void WriteSettings(const std::string& text) const { std::ofstream(Settings(), std::ios::binary) << text; }
    std::vector<std::string> Databases() {
        return admin.Rows("SELECT schema_name FROM information_schema.schemata WHERE schema_name REGEXP "
                          "'^wq_([0-9]+|wendquill|logs)$'");
    }
    // What the root directory holds besides the settings file: nothing, before the set-up wrote anything.
    std::vector<std::string> WrittenFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root)) {
            if (entry.path().filename() != "registry.conf") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    // The bindings of the store's web servers, "address:port:host", as the host reads them.
    std::string StoreBindings() const {
        std::string bindings;
        for (const auto& entry : fs::recursive_directory_iterator(root / "metabase")) {
            if (!entry.is_regular_file()) {
                continue;
            }
            const std::string text = FileContents(entry.path());
            for (std::size_t at = text.find("<Item>127.0.0.1:"); at != std::string::npos;
                 at = text.find("<Item>127.0.0.1:", at + 1)) {
                bindings += text.substr(at + 6, text.find("</Item>", at) - at - 6) + ";";
            }
        }
        return bindings;
    }

    AdminConnection admin;
    fs::path root;
};

TEST_F(SetupSettingsTest, AWrongValueStopsItBeforeAnythingIsWrittenNamingTheFileTheValueAndTheLine) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> named; // what the message must say besides the file
    };
    const Case cases[] = {
        {"port 0",
         std::string(kSection) + "; the root site\nROOT_BINDING_PORT=0\n",
         {"line 3", "ROOT_BINDING_PORT=\"0\"", "1 to 65535"}},
        {"port 70000", std::string(kSection) + "ROOT_BINDING_PORT=70000\n", {"line 2", "\"70000\"", "not a port"}},
        {"port abc",
         std::string(kSection) + "CRYPT_SALT=abcdefgh\n\"ROOT_BINDING_PORT\"=\"abc\"\n",
         {"line 3", "\"abc\"", "not a port"}},
        {"no server",
         std::string(kSection) + "CONN_STR=Uid=root;Pwd=secret;\n",
         {"line 2", "CONN_STR=\"Uid=root;Pwd=********;\"", "names no database server"}},
        {"bad connection string",
         std::string(kSection) + "CONN_STR=Server=localhost;Port=eighty;\n",
         {"line 2", "CONN_STR", "Port must be a whole number"}},
        {"no section line",
         "ROOT_BINDING_PORT=18180\n",
         {"line 1", "ROOT_BINDING_PORT", "before the first [section]", "[Software\\Kestrova\\wendquill]"}},
        {"unknown proxy",
         std::string(kSection) + "TRUSTED_PROXIES=127.0.0.1, proxy.example\n",
         {"line 2", "proxy.example", "not an IP address"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.text);
        EXPECT_NE(Run("--check-port"), 0);
        EXPECT_THAT(Output(), HasSubstr(Settings().string() + " line "));
        for (const std::string& named : c.named) {
            EXPECT_THAT(Output(), HasSubstr(named));
        }
        EXPECT_THAT(Output(), Not(HasSubstr("secret")));
        EXPECT_EQ(FileContents(Settings()), c.text) << "the file stays as it was";
        EXPECT_THAT(WrittenFiles(), ::testing::IsEmpty());
        EXPECT_THAT(Databases(), ::testing::IsEmpty());
    }
}

TEST_F(SetupSettingsTest, ATakenPortStopsItBeforeAnythingIsWrittenNamingThePortAndItsProgram) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const std::string text = std::string(kSection) + "ROOT_BINDING_PORT=" + port + "\n";

    // Asked by --port on a new installation, and by --check-port for the port of the file.
    for (const std::string& arguments : {"--port " + port, std::string("--check-port")}) {
        SCOPED_TRACE(arguments);
        if (arguments == "--check-port") {
            WriteSettings(text);
        }
        EXPECT_NE(Run(arguments), 0);
        EXPECT_THAT(Output(),
                    AllOf(HasSubstr("The port " + port + " is taken by "),
                          HasSubstr("(pid " + std::to_string(::getpid()) + ")"), HasSubstr("Nothing was changed.")));
        EXPECT_THAT(WrittenFiles(), ::testing::IsEmpty());
        EXPECT_THAT(Databases(), ::testing::IsEmpty());
    }
    EXPECT_EQ(FileContents(Settings()), text);
    ::close(listener);
}

TEST_F(SetupSettingsTest, AFileWithOnlyThePortSetsUpAndPortMovesTheRootSiteOnceAndThenChangesNothing) {
    const int first = FreePort();
    int second = FreePort();
    while (second == first) {
        second = FreePort();
    }
    // The file a user writes by hand: the port alone. The connection string comes from the command line.
    WriteSettings(std::string(kSection) + "ROOT_BINDING_PORT=" + std::to_string(first) + "\n");
    ASSERT_EQ(Run("--check-port"), 0) << Output();
    EXPECT_THAT(Output(), HasSubstr("registry completed: " + Settings().string() + " (CONN_STR, CRYPT_SALT)"));
    EXPECT_THAT(Output(), Not(HasSubstr("No database connection")));
    EXPECT_THAT(FileContents(Settings()), HasSubstr("\"CONN_STR\"=\"" + BaseConnectionString() + "\""));
    EXPECT_THAT(Output(), HasSubstr("installation files: "));
    EXPECT_EQ(StoreBindings(), "127.0.0.1:" + std::to_string(first) + ":localhost;");

    // Another port on the existing installation: the settings file, the root site's domain row and its binding in
    // the store follow, and it says so.
    ASSERT_EQ(Run("--port " + std::to_string(second)), 0) << Output();
    EXPECT_THAT(Output(),
                HasSubstr("root site now on port " + std::to_string(second) + ", was " + std::to_string(first)));
    EXPECT_THAT(FileContents(Settings()), HasSubstr("\"ROOT_BINDING_PORT\"=" + std::to_string(second)));
    EXPECT_EQ(StoreBindings(), "127.0.0.1:" + std::to_string(second) + ":localhost;");
    EXPECT_EQ(admin.Scalar("SELECT GROUP_CONCAT(tcpport) FROM wq_wendquill.domain"), std::to_string(second));

    // The same port again: nothing to change, nothing said.
    const std::string settings = FileContents(Settings());
    const auto written = fs::last_write_time(Settings());
    ASSERT_EQ(Run("--port " + std::to_string(second)), 0) << Output();
    EXPECT_THAT(Output(), AllOf(Not(HasSubstr("root site now")), Not(HasSubstr("registry completed"))));
    EXPECT_EQ(FileContents(Settings()), settings);
    EXPECT_EQ(fs::last_write_time(Settings()), written);
    EXPECT_EQ(StoreBindings(), "127.0.0.1:" + std::to_string(second) + ":localhost;");

    // The host name a reverse proxy passes on, set by hand: the binding follows it too.
    std::ofstream(Settings(), std::ios::app) << "LOCAL_HOSTNAME=www.example.test\n";
    ASSERT_EQ(Run(""), 0) << Output();
    EXPECT_THAT(Output(), AllOf(HasSubstr("root site now named www.example.test, was localhost"),
                                Not(HasSubstr("root site now on port"))));
    EXPECT_EQ(StoreBindings(), "127.0.0.1:" + std::to_string(second) + ":www.example.test;");
}

} // namespace
} // namespace wq::test
