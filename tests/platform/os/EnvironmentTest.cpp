// EnvironmentVersion stays while the environment holds what it held, and moves on with every kind of change, so
// that the values kept from it are read again.
#include "platform/os/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using wq::platform::EnvironmentVersion;

TEST(Environment, VersionMovesWithEveryChange) {
    ::unsetenv("WQ_ENVIRONMENT_TEST");
    ::unsetenv("WQ_ENVIRONMENT_TEST_2");
    struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        {"nothing", [] {}, false},
        {"a new variable", [] { ::setenv("WQ_ENVIRONMENT_TEST", "one", 1); }, true},
        {"nothing again", [] {}, false},
        {"another value", [] { ::setenv("WQ_ENVIRONMENT_TEST", "two", 1); }, true},
        {"the first value again", [] { ::setenv("WQ_ENVIRONMENT_TEST", "one", 1); }, true},
        {"a second variable", [] { ::setenv("WQ_ENVIRONMENT_TEST_2", "x", 1); }, true},
        {"removed", [] { ::unsetenv("WQ_ENVIRONMENT_TEST"); }, true},
        {"removed again", [] { ::unsetenv("WQ_ENVIRONMENT_TEST"); }, false},
        {"the second removed", [] { ::unsetenv("WQ_ENVIRONMENT_TEST_2"); }, true},
    };
    std::uint64_t version = EnvironmentVersion();
    EXPECT_NE(version, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const std::uint64_t now = EnvironmentVersion();
        EXPECT_EQ(now != version, c.moves);
        EXPECT_EQ(EnvironmentVersion(), now); // asked again without a change
        version = now;
    }
}
