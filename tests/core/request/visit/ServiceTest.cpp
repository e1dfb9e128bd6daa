// After the visit has shut down its getters hand out empty services: tested, each is Nothing (so the callers that
// test for Nothing go on as before); called through, each raises error 91 naming the service instead of following a
// null pointer (which ended the whole host process before), and so does a neighbour manager a manager hands out.
#include "core/features/Features.h"
#include "core/layouts/Layout.h"
#include "core/texts/Texts.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/styles/Settings.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/automation/Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace wq::test {
namespace {

using ::testing::HasSubstr;

// The error a call raises (number and source), or {0, ""} when it raises none.
std::pair<long, std::string> Raised(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return {e.Number(), e.Source()};
    }
    return {0, ""};
}

TEST(ServiceTest, AfterTheShutDownEveryGetterIsNothingAndACallThroughItRaises91NamingTheService) {
    Visit visit;
    visit.ShutDown();
    struct Case {
        const char* service;
        std::function<bool()> tested;
        std::function<void()> called;
    };
    const Case cases[] = {
        {"DB", [&] { return static_cast<bool>(visit.SiteDB()); }, [&] { visit.SiteDB()->RunQuery("SELECT 1"); }},
        {"Features", [&] { return static_cast<bool>(visit.Features()); },
         [&] { visit.Features()->Layout(); }},
        {"Users", [&] { return static_cast<bool>(visit.Users()); }, [&] { (*visit.Users()).ShutDown(); }},
        {"Site", [&] { return static_cast<bool>(visit.Site()); }, [&] { visit.Site()->SiteId(); }},
        {"User", [&] { return visit.CurrentUser() != nullptr; }, [&] { visit.CurrentUser()->UserId(); }},
        {"Installation", [&] { return static_cast<bool>(visit.Installation()); },
         [&] { visit.Installation()->GetRootSiteId(); }},
        {"Settings", [&] { return static_cast<bool>(visit.Settings()); }, [&] { visit.Settings()->ShutDown(); }},
        {"Databases", [&] { return static_cast<bool>(visit.DataBases()); },
         [&] { visit.DataBases()->GetQueryBuilder(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        EXPECT_FALSE(c.tested());
        const auto [number, source] = Raised(c.called);
        EXPECT_EQ(number, ErrorNumber::ObjectVariableNotSet);
        EXPECT_EQ(source, c.service);
    }
}

TEST(ServiceTest, AManagerKeptAcrossTheShutDownHandsOutNothingAndRaisesOnCalls) {
    Visit visit;
    auto features = visit.Features();
    auto layout = features->Layout();
    ASSERT_TRUE(layout);
    // a caller that keeps the manager while a failed statement ends the visit
    visit.ShutDown();
    EXPECT_FALSE(features->Layout()) << "a shut-down manager makes nothing";
    const auto [number, source] = Raised([&] { features->Texts()->ShutDown(); });
    EXPECT_EQ(number, ErrorNumber::ObjectVariableNotSet);
    EXPECT_EQ(source, "Texts");
    // the handle kept converts to the plain pointer for the callers that keep one
    const std::shared_ptr<Features> plain = features;
    EXPECT_EQ(plain.get(), features.get());
}

} // namespace
} // namespace wq::test
