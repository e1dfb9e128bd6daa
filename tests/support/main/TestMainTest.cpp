// The test main turns a failed suite set-up into failed tests: this binary runs itself in a child process with a
// suite whose SetUpTestSuite throws, fails a fatal assertion or succeeds, and checks the child's exit status and
// output. A failed set-up must give a non-zero status and FAILED tests, and never the "[  SKIPPED ]" line that
// CTest (gtest_discover_tests' skip expression) would count as a skipped test in ./wq test and .ci/run.

#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace wq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// How the child's suite set-up ends: "throw", "assert" or "pass". Without it the suite does not exist.
constexpr const char* kBreakVariable = "WQ_TEST_BREAK_SUITE_SETUP";

class BrokenSetUp : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        const std::string how = std::getenv(kBreakVariable);
        if (how == "throw") {
            throw std::runtime_error("the suite's set-up threw on purpose");
        }
        ASSERT_NE(how, "assert") << "the suite's set-up failed an assertion on purpose";
    }
    void TestBody() override {}
};

// Registered in the child only, so that the ordinary run has no such suite.
const bool kRegistered = [] {
    if (std::getenv(kBreakVariable) != nullptr) {
        for (const char* name : {"First", "Second"}) {
            ::testing::RegisterTest("BrokenSetUp", name, nullptr, nullptr, __FILE__, __LINE__,
                                    []() -> BrokenSetUp* { return new BrokenSetUp; });
        }
    }
    return true;
}();

TEST(TestMainTest, AFailedSuiteSetUpFailsEveryTestOfTheSuiteAndTheRun) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    struct Case {
        const char* how;
        bool fails;
    };
    for (const Case& c : {Case{"pass", false}, Case{"throw", true}, Case{"assert", true}}) {
        SCOPED_TRACE(c.how);
        const TempFolder folder;
        const std::string out = folder.At("child.out");
        const std::string command = std::string("env ") + kBreakVariable + "=" + c.how + " '" + self +
                                    "' --gtest_filter='BrokenSetUp.*' >'" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        const std::string output = FileContents(out);
        EXPECT_EQ(WEXITSTATUS(status) != 0, c.fails) << output;
        EXPECT_THAT(output, Not(HasSubstr("[  SKIPPED ]")));
        for (const char* test : {"BrokenSetUp.First", "BrokenSetUp.Second"}) {
            EXPECT_THAT(output, HasSubstr(std::string(c.fails ? "[  FAILED  ] " : "[       OK ] ") + test));
        }
        if (c.fails) {
            EXPECT_THAT(output, HasSubstr("the set-up of the test suite BrokenSetUp failed"));
        }
    }
}

} // namespace
} // namespace wq::test
