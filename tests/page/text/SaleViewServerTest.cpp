// The sale view on the query tests' root site, against the real server: a sale view feature (component 1100)
// inserted through the feature life cycle over the products query, with the Price column in the price role and the
// Stock column (fed by the Products form's Stock field) in the quantity role, placed on the query's text page. The
// engine's sale document, the currency embed and the page's script and file links are the real ones; only the shop,
// which comes later, is a double (the real one raises the not-built error, which the view passes on).

#include "tests/page/PageDoubles.h"
#include "tests/support/QueryFixture.h"

#include "core/shop/OrderProcessorFeatures.h"
#include "core/templates/FormTemplateView.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The baskets hold 5 of every product.
struct ShopDouble : OrderProcessorFeatures {
    long GetFormRecordQuantityInCarts(long, long) override { return 5; }
    bool IsBuilt(std::string_view) const override { return true; }
};
struct ShopFeatures : wq::test::InstanceFeatures {
    bool withShop = true;
    Service<wq::OrderProcessorFeatures> OrderProcessorFeatures() override {
        if (!withShop) {
            return Features::OrderProcessorFeatures();
        }
        return std::make_shared<ShopDouble>();
    }
};

class SaleViewServerTest : public wq::test::QueryFixtureTest {
protected:
    struct Request {
        std::shared_ptr<ConsumerDouble> consumer = std::make_shared<ConsumerDouble>();
        std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
        WqClass page;
        explicit Request(bool withShop, const std::string& query = {}) {
            auto& request = consumer->context->Request();
            request.SetServerVariable("HTTP_HOST", "localhost");
            request.SetServerVariable("REQUEST_METHOD", "GET");
            request.SetQueryString(query);
            consumer->url = "/" + N(QueryFixtureTest::page) + "/default.wq";
            consumer->fullUrl = "http://localhost:8080" + consumer->url;
            visit->OnStartPage(consumer->context);
            visit->SetFeaturesFactory([withShop] {
                auto features = std::make_shared<ShopFeatures>();
                features->withShop = withShop;
                return features;
            });
            visit->Configure2(site, QueryFixtureTest::page);
            consumer->visit = visit;
            page.Begin(consumer, nullptr, WqPageConsumerWebPage);
        }
        ~Request() {
            page.ShutDown();
            if (!visit->IsShutDown()) {
                visit->ShutDown();
            }
        }
        std::string Render() {
            EmbedParam param;
            return page.TextFormatterObject().FormatWithStandardFormatter(
                0, "<div><#Embed.12." + N(instance) + "#></div>", param);
        }
    };

    void SetUp() override {
        QueryFixtureTest::SetUp();
        if (saleView == 0) {
            auto visit = QueryVisit();
            saleView = visit->Features()->InsertFeature2(1100, "Products on sale", 0, 0, false);
            ASSERT_GT(saleView, 0) << wq::test::SiteDatabaseFixture::ErrorReports();
            Admin().Exec("UPDATE " + Db() + ".formtemplateview SET formtemplatefeatureid = " + N(query) +
                         " WHERE formtemplateviewfeatureid = " + N(saleView));
            const auto role = [&](long type, long field) {
                Admin().Exec("INSERT INTO " + Db() +
                             ".formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                             "formtemplatefieldid) VALUES(" +
                             N(saleView) + ", " + N(type) + ", " + N(field) + ")");
            };
            role(FormTemplateViewPriceField, queryFields.at("Price"));
            role(16, queryFields.at("Stock")); // the quantity role
            const auto write = [&](long sub, const std::string& html) {
                const auto text = visit->Features()->Texts()->GetOrCreateTextByFeatureId(saleView, sub, "", "");
                ASSERT_EQ(text->UpdateCurrentText2(html, 0), "Updated");
            };
            write(1, "<b><#Embed.14." + N(queryFields.at("Name")) + "#></b> <#Embed.14." + N(queryFields.at("Price")) +
                         "#> <#Embed.16.2#> <#Embed.16.0/Buy#><#Embed.16.4#>");
            write(2, "<i><#Embed.14." + N(queryFields.at("Name")) + "#> sold out</i>");
            write(3, "none");
        }
        Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET view = '" + N(saleView) +
                     "', pagesize = 10, cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0 WHERE "
                     "formtemplateinstanceid = " +
                     N(instance));
    }
    static void TearDownTestSuite() {
        saleView = 0;
        QueryFixtureTest::TearDownTestSuite();
    }
    static inline long saleView = 0;
};

TEST_F(SaleViewServerTest, ThePageShowsFormsPriceSpansAndTheStartUpScript) {
    Request request(true);
    const std::string html = request.Render();
    // stock less 5 in the baskets: Kettle 40, Spade 12, Trowel 7 can be bought; Rake 0 and Wok 5 cannot
    const std::string id = "svf" + N(instance) + "r";
    for (const auto& [row, name, level] :
         {std::tuple{1, "Kettle", "35"}, std::tuple{3, "Spade", "7"}, std::tuple{4, "Trowel", "2"}}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(html, HasSubstr("<form id=\"" + id + N(row) + "\" method=\"post\" action=\"#\""));
        EXPECT_THAT(html, HasSubstr("<b>" + std::string(name) + "</b> <span id=\"" + id + N(row) + "Price1\">"));
        EXPECT_THAT(html, HasSubstr("</span> " + std::string(level) + " <input value=\"Buy\""));
    }
    EXPECT_THAT(html, HasSubstr("<i>Rake sold out</i>"));
    EXPECT_THAT(html, HasSubstr("<i>Wok sold out</i>"));
    EXPECT_THAT(html, Not(HasSubstr("<form id=\"" + id + "2\"")));
    EXPECT_THAT(html, Not(HasSubstr("<form id=\"" + id + "5\"")));
    EXPECT_THAT(html, HasSubstr("&amp;form_" + N(products) + ".replyids="));
    EXPECT_THAT(html, HasSubstr("24.95")) << "the price as the Price column formats it";
    EXPECT_THAT(request.page.GetFileLinksHtml(), HasSubstr("/v/js/formtemplatesaleview/SaleViewInstance.js"));
    const std::string onload = request.page.GetPageOnload();
    EXPECT_THAT(onload, HasSubstr("wqSaleViewRecord(" + N(instance) + ",1,"));
    EXPECT_THAT(onload, HasSubstr("g_oSaleViewUpdater.AddListener('" + id + "1', '" + id + "1Price1', 0);"));
    EXPECT_THAT(onload, HasSubstr("\"g_oSaleViewUpdater\""));
}

TEST_F(SaleViewServerTest, WithTheRealShopTheStockShownIsTheRecordsLessWhatUnexpiredBasketsHold) {
    {
        auto visit = QueryVisit();
        visit->Features()->OrderProcessorFeatures()->CreateTables(site);
        ASSERT_FALSE(visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
    // 3 Kettles in a live basket, 4 Spades in a lapsed one.
    const long kettle = productRecords[3];
    const long spade = productRecords[0];
    Admin().Exec({"DELETE FROM " + Db() + ".basket", "DELETE FROM " + Db() + ".orderitem",
                  "DELETE FROM " + Db() + ".orderitemquantity",
                  "INSERT INTO " + Db() +
                      ".basket(basketid, featureid, expires) VALUES(1, 0, NOW() + INTERVAL 1 HOUR), "
                      "(2, 0, NOW() - INTERVAL 1 HOUR)",
                  "INSERT INTO " + Db() + ".orderitem(orderitemid, basketid, quantity) VALUES(1, 1, 3), (2, 2, 4)",
                  "INSERT INTO " + Db() + ".orderitemquantity VALUES(1, " + N(productStock) + ", " + N(kettle) +
                      "), (2, " + N(productStock) + ", " + N(spade) + ")"});
    Request request(false);
    const std::string html = request.Render();
    for (const auto& [name, level] : {std::pair{"Kettle", "37"}, std::pair{"Spade", "12"}, std::pair{"Trowel", "7"}}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(html, HasSubstr("<b>" + std::string(name) + "</b> <span id="));
        EXPECT_THAT(html, HasSubstr("</span> " + std::string(level) + " <input value=\"Buy\""));
    }
    EXPECT_THAT(html, HasSubstr("<i>Rake sold out</i>"));
    EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    Admin().Exec({"DELETE FROM " + Db() + ".basket", "DELETE FROM " + Db() + ".orderitem",
                  "DELETE FROM " + Db() + ".orderitemquantity"});
}

// The view's document and script are the outputs kept for the same records: the same records give the same page,
// and a price changed in between shows at once, in the offer and in the script.
TEST_F(SaleViewServerTest, TheSameRecordsGiveTheSamePageAndAChangedPriceShowsAtOnce) {
    std::string html, onload;
    {
        Request request(true);
        html = request.Render();
        onload = request.page.GetPageOnload();
    }
    ASSERT_THAT(html, HasSubstr("24.95"));
    {
        Request request(true);
        EXPECT_EQ(request.Render(), html);
        EXPECT_EQ(request.page.GetPageOnload(), onload);
    }
    const long kettle = productRecords[3];
    const auto price = [&](const std::string& value) {
        Admin().Exec("UPDATE " + Db() + ".form_" + N(products) + " SET field_" + N(productPrice) + " = " + value +
                     " WHERE replyid = " + N(kettle));
    };
    price("26.50");
    {
        Request request(true);
        const std::string changed = request.Render();
        EXPECT_THAT(changed, HasSubstr("26.50"));
        EXPECT_THAT(changed, Not(HasSubstr("24.95")));
        const std::string script = request.page.GetPageOnload();
        EXPECT_NE(script, onload);
        EXPECT_THAT(script, HasSubstr("26.5"));
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
    price("24.95");
}

} // namespace
} // namespace wq::page::test
