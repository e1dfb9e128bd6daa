// The set-up's root site through the host after an order: a paid order of its shop named by "11" gives the home page
// the transaction lines and the conversion scripts of the shop, its texts escaped for the script; an unpaid order and
// every hostile value in "11" give none of them, and the page is served whole.

#include "tests/page/RootSiteHostFixture.h"

#include "core/common/Common.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/styles/Settings.h"
#include "tests/support/HostileValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::HasSubstr;
using ::testing::Not;

// Only the clean-up is added here. The test writes the script addresses to the registry under the
// installation's key, not to the site's database, so dropping site data would not remove them.
class OrderScriptsHostTest : public RootSiteHostTest {
protected:
    void TearDown() override {
        // GoogleTest runs this even when an ASSERT ended the test early, so later tests start with
        // these values blank.
        for (const char* name : {"ANALYTICS_SCRIPT_URL", "AD_CONVERSION_SCRIPT_URL", "MARKETING_SCRIPT_URL"}) {
            platform::Registry().SetStringKeyValue(std::string(kInstallationKey), name, "");
        }
        RootSiteHostTest::TearDown();
    }
};

TEST_F(OrderScriptsHostTest, APaidOrderInTheRequestGivesItsTransactionAndConversionsAndNothingElseDoes) {
    // A fatal failure inside a called function only returns from that function. The wrapper ends
    // the test here, before the site id is used.
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    for (const auto& [name, value] : {std::pair{"ANALYTICS_SCRIPT_URL", "stats.example/ga.js"},
                                      std::pair{"AD_CONVERSION_SCRIPT_URL", "ads.example/pagead"},
                                      std::pair{"MARKETING_SCRIPT_URL", "mkt.example/s.js"}}) {
        platform::Registry().SetStringKeyValue(std::string(kInstallationKey), name, value);
    }
    auto& admin = SiteDatabaseFixture::Admin();
    const long siteId = std::stol(site);
    long shop = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(siteId);
        shop = visit->Features()->InsertFeature2(OrderProcessorComponent, "Shop", 0, 0, false);
        ASSERT_GT(shop, 0) << SiteDatabaseFixture::ErrorReports();
        visit->Settings()->UpdateSettingsDom(
            siteId, shop, OrderProcessorComponent,
            "<settings><setting name=\"GoogleAnalyticsAC\" type=\"text\">UA-7</setting>"
            "<setting name=\"GoogleAdConvId\" type=\"text\">55</setting>"
            "<setting name=\"YahooMarketingId\" type=\"text\">Y-1</setting></settings>");
        // The settings call gives no result to check, so a visit that is still running stands for
        // its success.
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    const std::string db = "wq_" + site;
    const std::string eur = admin.Scalar("SELECT currencyid FROM wq_wendquill.currency WHERE currencycode = 'EUR'");
    // The two orders differ only in fullypaid (-1 for paid, 0 for not), so a difference between
    // their pages comes from that flag. The town holds a closing script tag to test the escaping.
    const auto addOrder = [&](bool paid) {
        admin.Exec("INSERT INTO " + db +
                   ".customerorder(featureid, billingtown, currencyid, locked, fullypaid, grossamount, "
                   "grossamountcalculated, chargetotalcalculated) VALUES(" +
                   std::to_string(shop) + ", '</script><script>alert(1)</script>', " + eur + ", -1, " +
                   (paid ? "-1" : "0") + ", 12.00, -1, -1)");
        // The highest id is the new order's only while nothing else inserts orders, so it is read
        // straight after the insert.
        const std::string id = admin.Scalar("SELECT MAX(orderid) FROM " + db + ".customerorder");
        // The C++ text X\\'1 reaches MySQL as X\'1 and is stored as X'1.
        admin.Exec("INSERT INTO " + db + ".orderitem(orderid, itemid, title, price, quantity) VALUES(" + id +
                   ", 'X\\'1', 'Mug \"big\"', 12.00, 1)");
        return id;
    };
    const std::string paid = addOrder(true);
    const std::string unpaid = addOrder(false);

    const HttpResult page = Get("/?11=" + paid, RootHost());
    ASSERT_EQ(page.status, 200) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(page.body, HasSubstr("_gaq.push(['_setAccount', 'UA-7']);"));
    // In JavaScript \/ is a plain slash, so the town's value is unchanged, while the HTML parser
    // finds no end tag that would close the script early.
    EXPECT_THAT(page.body, HasSubstr("'<\\/script><script>alert(1)<\\/script>'"));
    EXPECT_THAT(page.body, Not(HasSubstr("</script><script>alert(1)")));
    EXPECT_THAT(page.body, HasSubstr("_gaq.push(['_addItem', '" + paid +
                                     "', 'X\\'1', 'Mug \\\"big\\\"', 'Goods', "
                                     "'12.00', '1']);_gaq.push(['_trackTrans']);"));
    EXPECT_THAT(page.body, HasSubstr("var google_conversion_id = 55;"));
    EXPECT_THAT(page.body, HasSubstr("transId=" + paid + ",currency=EUR,amount=12.00"));

    std::vector<std::string> values = test::HostileValues();
    // Two near misses join the hostile values: a real order that is not paid, and the paid id with
    // a quote added. With id 7 the latter is 7', which must not be read as 7.
    values.push_back(unpaid);
    values.push_back(paid + "'");
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        // Encoding keeps characters such as & and # inside the value instead of letting them cut
        // the query short.
        const HttpResult other = Get("/?11=" + wq::Common::UrlEncode(value), RootHost());
        ASSERT_EQ(other.status, 200);
        EXPECT_THAT(other.body, Not(HasSubstr("_addTrans")));
        EXPECT_THAT(other.body, Not(HasSubstr("google_conversion")));
        EXPECT_THAT(other.body, Not(HasSubstr("ysm_")));
        EXPECT_THAT(other.body, HasSubstr("</body>"));
    }
    // An error can be reported while the page still answers 200, so the reports are checked once
    // after the last request.
    EXPECT_EQ(SiteDatabaseFixture::ErrorReports(), "");
}

} // namespace
} // namespace wq::host::testing
