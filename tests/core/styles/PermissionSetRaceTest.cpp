// Visits on their own connections asking at the same moment about a page whose permission sets are missing, round
// after round: each set is built once, by one of them, and every visit gets its answer (two builds at once used
// to deadlock in the server, ending one of the visits).
#include "tests/core/styles/PermissionsFixture.h"

#include "core/styles/Overrides.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

namespace wq::test {
namespace {

constexpr int kVisits = 6;
constexpr int kRounds = 8;

using PermissionSetRaceTest = PermissionsTreeTest;

TEST_F(PermissionSetRaceTest, VisitsFindingASetMissingAtOnceBuildItOnce) {
    {
        auto visit = Visit();
        InstallPermissionTemplates(*visit);
        const long overrideId =
            visit->Overrides()->GetOrCreateOverrideId(91001, pageA, SecurePageComponent, SettingType::Permissions);
        AddGrant("overrideid", overrideId, visitor, "Edit Style");
    }
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        {
            auto visit = Visit();
            visit->Cache()->ClearCaches(kSite, site, 0, SettingType::Permissions, 0);
        }
        ASSERT_EQ(Count("cache WHERE type = 2"), 0);
        std::barrier<> start(kVisits);
        std::vector<std::string> answers(kVisits);
        std::vector<std::thread> threads;
        for (int i = 0; i < kVisits; ++i) {
            threads.emplace_back([&, i] {
                auto visit = Visit();
                start.arrive_and_wait();
                const bool edits = Holds(*visit, visitor, child, SecurePageComponent, "Edit Style");
                if (visit->IsShutDown()) {
                    answers[i] = "visit ended";
                    return;
                }
                const bool views = Holds(*visit, visitor, child, SecurePageComponent, "View Page");
                answers[i] = std::string(edits ? "edit " : "") + (views ? "view" : "");
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        for (const auto& answer : answers) {
            EXPECT_EQ(answer, "edit view");
        }
        // the site's set and page A's own one, once each; the child shares page A's
        EXPECT_EQ(Count("cache WHERE type = 2 AND componentid = " + Id(SecurePageComponent)), 2);
        EXPECT_EQ(CacheOf(child, SecurePageComponent), CacheOf(pageA, SecurePageComponent));
    }
    EXPECT_EQ(ErrorLog(), "");
}

} // namespace
} // namespace wq::test
