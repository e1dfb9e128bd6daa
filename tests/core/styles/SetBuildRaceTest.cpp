// Visits on their own connections asking at the same moment about a page whose computed sets (permissions,
// settings, style) are missing, round after round: each set is built once, by one of them, and every visit gets
// its answer. Two permission builds at once used to deadlock in the server, ending one of the visits; two settings
// or style builds left a set per visit.
#include "tests/core/styles/PermissionsFixture.h"

#include "core/features/Feature.h"
#include "core/styles/Overrides.h"
#include "core/styles/Settings.h"
#include "core/styles/style.h"

#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <thread>

namespace wq::test {
namespace {

constexpr int kVisits = 6;
constexpr int kRounds = 6;

class SetBuildRaceTest : public PermissionsTreeTest {
protected:
    // Clears the site's sets of the type, lets the visits ask at once, and checks every answer and the number of
    // sets the question built for the page component.
    void Race(SettingType type, const std::function<std::string(wq::Visit&)>& ask, const std::string& expected,
              long sets) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            {
                auto visit = Visit();
                visit->Cache()->ClearCaches(kSite, site, 0, type, 0);
            }
            const std::string ofType = "cache WHERE type = " + Id(static_cast<long>(type));
            ASSERT_EQ(Count(ofType), 0);
            std::barrier<> start(kVisits);
            std::vector<std::string> answers(kVisits);
            std::vector<std::thread> threads;
            for (int i = 0; i < kVisits; ++i) {
                threads.emplace_back([&, i] {
                    auto visit = Visit();
                    start.arrive_and_wait();
                    const std::string answer = ask(*visit);
                    answers[i] = visit->IsShutDown() ? "visit ended" : answer;
                });
            }
            for (auto& thread : threads) {
                thread.join();
            }
            for (const auto& answer : answers) {
                EXPECT_EQ(answer, expected);
            }
            EXPECT_EQ(Count(ofType + " AND componentid = " + Id(SecurePageComponent)), sets);
        }
        EXPECT_EQ(ErrorLog(), "");
    }
};

TEST_F(SetBuildRaceTest, VisitsFindingASetMissingAtOnceBuildItOnce) {
    {
        auto visit = Visit();
        InstallPermissionTemplates(*visit);
        InstallTreeTemplates(*visit);
        const long overrideId =
            visit->Overrides()->GetOrCreateOverrideId(91001, pageA, SecurePageComponent, SettingType::Permissions);
        AddGrant("overrideid", overrideId, visitor, "Edit Style");
        visit->Settings()->UpdateSettingsDom(
            kSite, section, SecurePageComponent,
            "<settings><setting name=\"HttpStatus\" type=\"integer\">404</setting></settings>");
        ASSERT_FALSE(visit->IsShutDown());
    }
    {
        SCOPED_TRACE("permissions: the site's set and page A's own one; the child shares page A's");
        Race(
            SettingType::Permissions,
            [this](wq::Visit& visit) {
                const bool edits = Holds(visit, visitor, child, SecurePageComponent, "Edit Style");
                if (visit.IsShutDown()) {
                    return std::string();
                }
                const bool views = Holds(visit, visitor, child, SecurePageComponent, "View Page");
                return std::string(edits ? "edit " : "") + (views ? "view" : "");
            },
            "edit view", 2);
    }
    {
        SCOPED_TRACE("settings: the site's set and the section's own one");
        Race(
            SettingType::Settings,
            [this](wq::Visit& visit) {
                auto feature = visit.Features()->GetFeature(pageA);
                return feature ? platform::CStr(feature->GetSetting("HttpStatus")) : std::string();
            },
            "404", 2);
    }
    {
        SCOPED_TRACE("style: the site's set, shared by the pages below");
        Race(
            SettingType::Style,
            [this](wq::Visit& visit) {
                const long cacheId = visit.Style()->GetStyleCacheId(pageA, SecurePageComponent, SecurePageComponent);
                return std::string(cacheId > 0 ? "built" : "none");
            },
            "built", 1);
    }
}

} // namespace
} // namespace wq::test
