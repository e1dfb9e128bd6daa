// The site manager feature's page through the host as a user who manages all sites, with every statement failed in
// turn (tests/support/StatementFaultHarness.h): 503 in plain text, or the page with its tree XML.

#include "tests/page/PageHostFixture.h"
#include "tests/page/faults/HostFaultAnswer.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/Page.h"
#include "tests/support/SiteLogOn.h"
#include "tests/support/StatementFaultHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::host::testing {
namespace {

using test::FaultAnswer;
using test::FaultCase;
using test::SiteDatabaseFixture;

constexpr const char* kPassword = "Copper-Lantern-52";

class SiteManagerFaultsTest : public PageHostTest {
protected:
    static void SetUpTestSuite() {
        PageHostTest::SetUpTestSuite();
        logon = SetUpOwnersSite("sam", kPassword, [](wq::Visit& visit) {
            manager = visit.Features()->InsertFeature2(SiteManager2Component, "Sites", 0, 0, false);
            ASSERT_GT(manager, 0) << SiteDatabaseFixture::ErrorReports();
        });
    }
    std::string LogIn() { return PageHostTest::LogIn(PathOf(logon), logon, "sam", kPassword); }
    static inline long manager = 0;
    static inline long logon = 0;
};

TEST_F(SiteManagerFaultsTest, TheSiteManagerPage) {
    Serve(kPageSite);
    const std::string cookie = LogIn();
    const std::string path = PathOf(manager);
    FaultCase page;
    page.name = "the site manager page";
    page.send = [&] {
        return AnswerOf(Fetch(path, {cookie}));
    };
    page.success = [](const FaultAnswer& answer) {
        if (answer.status != 200) {
            return "status " + std::to_string(answer.status);
        }
        return answer.body.find("gTreeXml") == std::string::npos ? std::string("a page without its tree")
                                                                 : std::string();
    };
    EXPECT_EQ(page.success(page.send()), "");
    EXPECT_GT(test::FailEveryStatement(page), 0);
}

} // namespace
} // namespace wq::host::testing
