// The command line: -install and -uninstall (with " -s" silent) in any letter case, the location rule, the systemd
// unit written into the unit folder and the systemctl commands in order (a stand-in script records them), and a
// failing systemctl leaving no unit behind. The units themselves pass `systemd-analyze verify` where it is installed.

#include "service/ServiceHost.h"
#include "service/ServiceMain.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace wq::service::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Tests the install and uninstall command line in two ways: in process, through HandleCommandLine
// with a UnitInstaller and a string stream, and as the built program started by a shell. The
// fixture points environment variables at a temporary tree, so the unit file and the log of
// systemctl calls land there and are read back after each run. Lines and RunCommand turn that log
// and a child's output into values to compare. The table rows share one tree, so each run first
// has to remove what the row before it left.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What a program wrote on its standard output and error, and its exit status.
std::pair<int, std::string> RunCommand(const std::string& command) {
    std::string output;
    // popen reads the standard output only, so the shell folds the error stream into it. The
    // redirection stands at the end of the text and therefore covers one simple command, not the
    // earlier ones of a list.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return {-1, ""};
    }
    char buffer[512];
    // Reads until fread gives 0, at the end of the output, so the child is never cut off by a
    // closed pipe while it still writes.
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code: an exit of 1 arrives as 256 and is unpacked
    // here. A shell ended by a signal gives -1, which no test expects.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class ServiceCommandLineTest : public test::TempTree {
protected:
    void SetUp() override {
        std::filesystem::create_directories(At("units"));
        std::filesystem::create_directories(At("wendquill"));
        // Both folders hold a registry.conf, so when an install on the second one is refused, the
        // missing file cannot be the reason.
        std::filesystem::create_directories(At("WendQuill2"));
        Put("wendquill/registry.conf", "");
        Put("WendQuill2/registry.conf", "");
    }
    std::string Unit() const { return At("units/wqService.service"); }

    // The base class is built before these members, so At already works in their initialisers, and
    // the variables are set before SetUp and the test body run.
    test::ScopedEnv unitFolder{"WQ_SYSTEMD_UNIT_DIR", At("units").c_str()};
    test::ScopedEnv systemctl{"WQ_SYSTEMCTL", WQ_SYSTEMCTL_STAND_IN};
    test::ScopedEnv log{"WQ_SYSTEMCTL_LOG", At("systemctl.log").c_str()};
};

TEST_F(ServiceCommandLineTest, TheCommandLineInstallsAndRemovesTheUnitAsItSays) {
    struct Case {
        const char* name;
        const char* root;        // below the temporary folder
        const char* commandLine;
        const char* failing;     // the systemctl command that fails, "" none
        bool installedBefore;    // a unit is there before
        const char* message;     // "" none
        int exit;
        // Log lines are compared whole and in order, bracketed tail included: an uninstall expects
        // `[unit]` at the disable and `[none]` at the daemon-reload after it.
        std::vector<std::string> commands;
        bool unitAfter;
    };
    // A failing daemon-reload ends the install before enable is tried, while a failing disable
    // still goes on to the daemon-reload and the unit is gone despite exit 1. ` -s` removes the
    // message but leaves the exit status as it is. Options are matched exactly apart from letter
    // case, so one extra blank is refused without a systemctl call.
    const Case cases[] = {
        {"install", "wendquill", "-install", "", false, "wqService installed successfully", 0,
         {"daemon-reload [unit]", "enable wqService.service [unit]"}, true},
        {"install in capitals, silently", "wendquill", "-INSTALL -s", "", false, "", 0,
         {"daemon-reload [unit]", "enable wqService.service [unit]"}, true},
        {"the folder's name in any case", "WendQuill2/../wendquill", "-Install", "", false,
         "wqService installed successfully", 0, {"daemon-reload [unit]", "enable wqService.service [unit]"}, true},
        {"the wrong location", "WendQuill2", "-install", "", false,
         "wqService failed to install - incorrect location ", 1, {}, false},
        {"the wrong location, silently", "WendQuill2", "-install -s", "", false, "", 1, {}, false},
        {"enable fails: the unit goes again", "wendquill", "-install", "enable", false, "wqService failed to install",
         1, {"daemon-reload [unit]", "enable wqService.service [unit]"}, false},
        {"daemon-reload fails", "wendquill", "-install -s", "daemon-reload", false, "", 1, {"daemon-reload [unit]"},
         false},
        {"uninstall", "wendquill", "-uninstall", "", true, "wqService uninstalled successfully", 0,
         {"disable --now wqService.service [unit]", "daemon-reload [none]"}, false},
        {"uninstall fails at disable", "wendquill", "-UNINSTALL", "disable", true, "wqService failed to uninstall", 1,
         {"disable --now wqService.service [unit]", "daemon-reload [none]"}, false},
        {"two blanks before -s", "wendquill", "-install  -s", "", false, "Invalid command option for wqService", 1, {},
         false},
        {"a leading blank", "wendquill", " -install", "", false, "Invalid command option for wqService", 1, {},
         false},
        {"a further word", "wendquill", "-install -s now", "", false, "Invalid command option for wqService", 1, {},
         false},
        {"-s alone", "wendquill", "-s", "", false, "Invalid command option for wqService", 1, {}, false},
        {"another option", "wendquill", "-start", "", false, "Invalid command option for wqService", 1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(At("systemctl.log"));
        std::filesystem::remove(Unit());
        if (c.installedBefore) {
            Put("units/wqService.service", "[Unit]\n");
        }
        // Declared inside the loop so that it lasts for one row only; it has to be set before the
        // handler starts systemctl.
        const test::ScopedEnv fail("WQ_SYSTEMCTL_FAIL", c.failing);
        UnitInstaller installer;
        std::ostringstream out;
        // Normalised as text, without looking at the disk: `WendQuill2/../wendquill` loses its
        // detour and the handler gets a root ending in `wendquill`.
        const std::string root = std::filesystem::path(At(c.root)).lexically_normal().string();
        EXPECT_EQ(ServiceMain::HandleCommandLine(c.commandLine, root, installer, out), c.exit);
        // An empty message means no output at all, not even the line break.
        EXPECT_EQ(out.str(), *c.message ? std::string(c.message) + "\n" : "");
        EXPECT_THAT(Lines(Contents("systemctl.log")), ElementsAreArray(c.commands));
        EXPECT_EQ(Exists("units/wqService.service"), c.unitAfter);
        // No file under the `.writing` name may remain, whether the row succeeds or fails.
        EXPECT_FALSE(Exists("units/wqService.service.writing"));
    }
}

TEST_F(ServiceCommandLineTest, TheWrittenUnitRunsThisProgramOnTheRootAsTheOwnerOfItsSettings) {
    UnitInstaller installer;
    std::ostringstream out;
    ASSERT_EQ(ServiceMain::HandleCommandLine("-install -s", At("wendquill"), installer, out), 0);
    const std::string unit = Contents("units/wqService.service");
    // The installer runs inside the test process here, so the program it enters in the unit is the
    // test binary itself.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // The loop needs a list of one element type, which is why the plain literals are wrapped in
    // std::string. User and group are those of this process, since the fixture itself wrote
    // registry.conf.
    for (const std::string& line :
         {"ExecStart=\"" + program + "\"", "Environment=\"WQ_ROOT=" + At("wendquill") + "\"",
          "WorkingDirectory=" + At("wendquill"), "User=" + std::string(::getpwuid(::getuid())->pw_name),
          "Group=" + std::string(::getgrgid(::getgid())->gr_name), std::string("KillSignal=SIGTERM"),
          std::string("KillMode=process"), std::string("TimeoutStopSec=120"), std::string("Restart=on-failure"),
          std::string("RestartPreventExitStatus=3"), std::string("SyslogIdentifier=wqService"),
          std::string("After=network.target mariadb.service")}) {
        // The line breaks on both sides force a match of the whole line: `Restart=on-failure` is
        // not satisfied by a longer value or by a key that merely ends in `Restart`.
        EXPECT_THAT(unit, HasSubstr("\n" + line + "\n"));
    }
    // Skipping leaves the test here, but the text checks above have already run and still count.
    if (!std::filesystem::exists("/usr/bin/systemd-analyze")) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    for (const std::string& file : {Unit(), std::string(WQ_BUILD_UNITS "/wqService.service"),
                                    std::string(WQ_BUILD_UNITS "/wqhost.service")}) {
        const auto [status, output] = RunCommand("/usr/bin/systemd-analyze verify '" + file + "'");
        EXPECT_EQ(status, 0) << file << ": " << output;
        // A warning can be printed with exit 0, so the output has to be empty as well.
        EXPECT_EQ(output, "") << file;
    }
}

TEST_F(ServiceCommandLineTest, APathAUnitCannotHoldIsRefusedAndAPercentSignIsKept) {
    // A double quote would end a quoted value early, and a line break would begin a directive of
    // its own, here `User=root`. Both are refused with an exception instead of being escaped.
    EXPECT_THROW(UnitInstaller::UnitText("/opt/wq\"x/wqservice", "/opt/wq", "u", "g"), std::invalid_argument);
    EXPECT_THROW(UnitInstaller::UnitText("/opt/wq/wqservice", "/opt/wq\nUser=root", "u", "g"), std::invalid_argument);
    // systemd reads a percent sign as the start of a specifier, so it is doubled: `/opt/100%` is
    // written as `/opt/100%%`.
    EXPECT_THAT(UnitInstaller::UnitText("/opt/100%/wqservice", "/opt/100%", "u", "g"),
                HasSubstr("\nWorkingDirectory=/opt/100%%\n"));
}

TEST_F(ServiceCommandLineTest, TheProgramJoinsItsArgumentsIntoTheCommandLine) {
    struct Case {
        const char* arguments;
        int exit;
        const char* output;
        bool unit;
    };
    // An empty argument keeps its place when the arguments are joined: `-install`, nothing and
    // `-s` become `-install  -s` with two blanks, which is refused.
    const Case cases[] = {
        {"-INSTALL -s", 0, "", true},
        {"-uninstall", 0, "wqService uninstalled successfully\n", false},
        {"'-install -s'", 0, "", true}, // one argument holding the blank is the same command line
        {"-install '' -s", 1, "Invalid command option for wqService\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::filesystem::remove(Unit());
        // Rows marked false begin with a stub unit, which gives the uninstall something to remove.
        if (!c.unit) {
            Put("units/wqService.service", "[Unit]\n");
        }
        // The arguments stay unquoted so that the shell splits them as on a real command line. The
        // child inherits the fixture's variables and so writes its unit into the temporary folder
        // too.
        const auto [status, output] = RunCommand("WQ_ROOT='" + At("wendquill") + "' '" WQ_SERVICE_PROGRAM "' " +
                                                 c.arguments);
        EXPECT_EQ(status, c.exit);
        EXPECT_EQ(output, c.output);
        // Only a successful install leaves a unit to read. It names the started program, not the
        // test binary as in the in-process test.
        if (std::string(c.arguments).find("uninstall") == std::string::npos && c.exit == 0) {
            EXPECT_THAT(Contents("units/wqService.service"), HasSubstr("\nExecStart=\"" WQ_SERVICE_PROGRAM "\"\n"));
        }
    }
}

} // namespace
} // namespace wq::service::testing
