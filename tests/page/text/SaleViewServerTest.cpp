// The sale view on the query tests' root site, against the real server: a sale view feature (component 1100)
// inserted through the feature life cycle over the products query, with the Price column in the price role and the
// Stock column (fed by the Products form's Stock field) in the quantity role, placed on the query's text page. The
// engine's sale document, the currency embed and the page's script and file links are the real ones; only the shop,
// which comes later, is a double (the real one raises the not-built error, which the view passes on).

#include "tests/page/PageDoubles.h"
#include "tests/support/QueryFixture.h"

#include "core/request/data/QueryCache.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/templates/FormTemplateView.h"
#include "page/text/SaleViewMemo.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/LocalTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The baskets hold 5 of every product.
struct ShopDouble : OrderProcessorFeatures {
    // Both ids are ignored, so each stock figure drops by 5. The Wok, with exactly 5 in stock,
    // comes to 0 and has to read as sold out.
    long GetFormRecordQuantityInCarts(long, long) override { return 5; }
    bool IsBuilt(std::string_view) const override { return true; }
};
struct ShopFeatures : wq::test::InstanceFeatures {
    // True gives the visit the double; false gives it the real shop, not a visit without a shop.
    bool withShop = true;
    Service<wq::OrderProcessorFeatures> OrderProcessorFeatures() override {
        if (!withShop) {
            return Features::OrderProcessorFeatures();
        }
        return std::make_shared<ShopDouble>();
    }
};

// Adds one sale view to the products query of the base fixture, which brings the site, the query,
// the page and the instance. The view and its texts are inserted once per suite, while the
// instance row is written before each test. Tests call Render before they read the page's onload
// script, as the view adds its part of the script while it is rendered.
class SaleViewServerTest : public wq::test::QueryFixtureTest {
protected:
    // One web request with its own consumer, visit and page. The constructor goes the way of a
    // real request: server variables, start of the page, site and feature, then the page object.
    struct Request {
        std::shared_ptr<ConsumerDouble> consumer = std::make_shared<ConsumerDouble>();
        std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
        WqClass page;
        explicit Request(bool withShop, const std::string& query = {}) {
            auto& request = consumer->context->Request();
            request.SetServerVariable("HTTP_HOST", "localhost");
            request.SetServerVariable("REQUEST_METHOD", "GET");
            request.SetQueryString(query);
            // Qualified, because the member page of this struct hides the fixture's page id.
            consumer->url = "/" + N(QueryFixtureTest::page) + "/default.wq";
            consumer->fullUrl = "http://localhost:8080" + consumer->url;
            visit->OnStartPage(consumer->context);
            // Set before Configure2, so that it is in place when the visit first needs its
            // features. The flag is captured by value, as the visit keeps the factory and may run
            // it after the constructor's argument is gone.
            visit->SetFeaturesFactory([withShop] {
                auto features = std::make_shared<ShopFeatures>();
                features->withShop = withShop;
                return features;
            });
            visit->Configure2(site, QueryFixtureTest::page);
            consumer->visit = visit;
            page.Begin(consumer, nullptr, WqPageConsumerWebPage);
        }
        // The page goes first because it works on the visit. An error may have shut the visit down
        // already, hence the check.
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
        // Inserted by the first test of a suite; the static id tells the later ones that it is
        // there.
        if (saleView == 0) {
            auto visit = QueryVisit();
            saleView = visit->Features()->InsertFeature2(1100, "Products on sale", 0, 0, false);
            ASSERT_GT(saleView, 0) << wq::test::SiteDatabaseFixture::ErrorReports();
            Admin().Exec("UPDATE " + Db() + ".formtemplateview SET formtemplatefeatureid = " + N(query) +
                         " WHERE formtemplateviewfeatureid = " + N(saleView));
            // Gives a column of the query a role in the view by one formtemplateviewfield row. The
            // callers use at(), so a misspelt column name throws instead of passing field 0.
            const auto role = [&](long type, long field) {
                Admin().Exec("INSERT INTO " + Db() +
                             ".formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                             "formtemplatefieldid) VALUES(" +
                             N(saleView) + ", " + N(type) + ", " + N(field) + ")");
            };
            role(FormTemplateViewPriceField, queryFields.at("Price"));
            role(16, queryFields.at("Stock")); // the quantity role
            // Writes one of the view's texts: 1 is what a record on sale shows, 2 what a sold-out
            // one shows.
            const auto write = [&](long sub, const std::string& html) {
                const auto text = visit->Features()->Texts()->GetOrCreateTextByFeatureId(saleView, sub, "", "");
                ASSERT_EQ(text->UpdateCurrentText2(html, 0), "Updated");
            };
            // The tests lean on this order of name, price, stock left and Buy button: they look
            // for the stock figure between the end of the price span and the button.
            write(1, "<b><#Embed.14." + N(queryFields.at("Name")) + "#></b> <#Embed.14." + N(queryFields.at("Price")) +
                         "#> <#Embed.16.2#> <#Embed.16.0/Buy#><#Embed.16.4#>");
            write(2, "<i><#Embed.14." + N(queryFields.at("Name")) + "#> sold out</i>");
            write(3, "none");
        }
        // Written before each test, so that a test starts from the same placing. Ten records a
        // page leave room for the five products, so the pager cuts none off.
        Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET view = '" + N(saleView) +
                     "', pagesize = 10, cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0 WHERE "
                     "formtemplateinstanceid = " +
                     N(instance));
    }
    // SaleViewMemoTest shares this static. Without the reset, the suite that runs second would
    // take over the view id of the suite before it and insert no view of its own.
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
    // Rows are numbered over all five products by name, so the sold-out Rake takes number 2 and
    // the Spade is 3. The levels are 40 - 5 = 35, 12 - 5 = 7 and 7 - 5 = 2.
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
    // The script names the same ids as the markup above, the form's and its price span's; if the
    // two part, the script finds no element to update.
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
    // An order item belongs to a basket and carries the quantity; orderitemquantity says which
    // stock field of which record it draws on. Expiry decides what counts: 40 - 3 = 37 Kettles,
    // but the Spades stay at 12, as the 4 are in the basket that lapsed an hour ago.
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
        // A second request with its own visit and page, so equal bytes cannot come from objects of
        // the first.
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
    // The products are shared by the suite, and other tests look for 24.95.
    price("24.95");
}

// With the query cache on, the view's output is kept between renderings (SaleViewMemo): a kept output gives the bytes
// of a fresh rendering, and whatever changes the offers shows in the very next rendering, a basket lapsing at its
// expiry's second included (no write tells of that).
class SaleViewMemoTest : public SaleViewServerTest {
protected:
    // The order counts: the base makes the site, then the cache is switched on and the memo
    // emptied, then the shop's tables are made, and last they are cleared through Write, which
    // needs them to exist.
    void SetUp() override {
        SaleViewServerTest::SetUp();
        // 64u << 20 is 67108864 bytes, that is 64 MiB; the tear-down's size of 0 switches the
        // cache off again.
        QueryCache::Instance().Configure(64u << 20, std::chrono::seconds(30));
        SaleViewMemo::Instance().Clear();
        {
            auto visit = QueryVisit();
            visit->Features()->OrderProcessorFeatures()->CreateTables(site);
            ASSERT_FALSE(visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
        }
        Write({"DELETE FROM basket", "DELETE FROM orderitem", "DELETE FROM orderitemquantity"});
    }
    // The cache and the memo are shared by the whole process, so they are reset for the suites
    // that follow; the base comes last because Write still needs the site.
    void TearDown() override {
        QueryCache::Instance().Configure(0, std::chrono::seconds(30));
        SaleViewMemo::Instance().Clear();
        Write({"DELETE FROM basket", "DELETE FROM orderitem", "DELETE FROM orderitemquantity"});
        SaleViewServerTest::TearDown();
    }
    // Writes through the site's database, as the managers do (the tables' generations move).
    void Write(std::initializer_list<std::string> statements) {
        auto visit = QueryVisit();
        for (const std::string& statement : statements) {
            // 0 is fine, since a DELETE on an empty table changes no row; a negative answer fails
            // the test.
            ASSERT_GE(visit->SiteDB()->ExecuteQuery(statement), 0) << statement;
        }
    }
    struct Drawn {
        std::string html, onload;
        bool operator==(const Drawn&) const = default;
    };
    // One rendering with the real shop (withShop false) or the double.
    static Drawn Draw(const std::string& query = {}, long userId = 0) {
        Request request(false, query);
        if (userId > 0) {
            request.visit->SetCurrentUser2(userId, "192.0.2.7");
        }
        Drawn drawn;
        drawn.html = request.Render();
        drawn.onload = request.page.GetPageOnload();
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
        return drawn;
    }
    // The same rendering without a kept output: what the view gives afresh.
    static Drawn Fresh(const std::string& query = {}, long userId = 0) {
        // Clearing first forces a miss. The Draw that follows stores its output again, so after
        // Fresh the memo is filled and the next Draw of the same page is a hit.
        SaleViewMemo::Instance().Clear();
        return Draw(query, userId);
    }
    static std::uint64_t Hits() { return SaleViewMemo::Instance().Statistics().hits; }
};

TEST_F(SaleViewMemoTest, AKeptOutputIsTheFreshOneAndEveryChangeShowsAtOnce) {
    const long kettle = productRecords[3];
    const long spade = productRecords[0];
    // A tenth of a second past noon: basket 2, which expires at 12:00:01, is still live for the
    // first renderings. With a running clock it could lapse between two of them.
    const wq::test::FrozenClock start(wq::test::LocalTime(2031, 5, 6, 12, 0, 0) + std::chrono::milliseconds(100));
    Write({"INSERT INTO basket(basketid, featureid, expires) VALUES(1, 0, '2031-05-06 13:00:00'), (2, 0, "
           "'2031-05-06 12:00:01')",
           "INSERT INTO orderitem(orderitemid, basketid, quantity) VALUES(1, 1, 3), (2, 2, 4)",
           "INSERT INTO orderitemquantity VALUES(1, " + N(productStock) + ", " + N(kettle) + "), (2, " +
               N(productStock) + ", " + N(spade) + ")"});
    Draw(); // the first rendering of the process makes what later ones only read
    const Drawn first = Draw();
    ASSERT_THAT(first.html, HasSubstr("</span> 37 <input value=\"Buy\"")) << "the kettles less 3";
    ASSERT_THAT(first.html, HasSubstr("</span> 8 <input value=\"Buy\"")) << "the spades less 4";
    const auto hits = Hits();
    EXPECT_EQ(Draw(), first);
    EXPECT_EQ(Hits(), hits + 1) << "the second rendering is the kept one";
    EXPECT_EQ(Fresh(), first) << "and has the bytes of a fresh one";

    struct Case {
        const char* what;
        std::function<void()> change;
        std::string shows;
    };
    // The changes add up, so their order counts. Kettles: stock 30 less 3 gives 27, 2 more in
    // basket 3 give 25, that line cut to 1 gives 26. Spades: with basket 2 lapsed at 12:00:01 the
    // full 12 are shown, and with its expiry moved to 15:00 its 4 count again, which gives 8.
    const Case cases[] = {
        {"a price changed",
         [&] {
             Write({"UPDATE form_" + N(products) + " SET field_" + N(productPrice) +
                    " = 26.50 WHERE replyid = " + N(kettle)});
         },
         "26.50"},
        {"a stock record changed",
         [&] {
             Write({"UPDATE form_" + N(products) + " SET field_" + N(productStock) +
                    " = 30 WHERE replyid = " + N(kettle)});
         },
         "</span> 27 <input value=\"Buy\""},
        {"a basket added",
         [&] {
             Write({"INSERT INTO basket(basketid, featureid, expires) VALUES(3, 0, '2031-05-06 14:00:00')",
                    "INSERT INTO orderitem(orderitemid, basketid, quantity) VALUES(3, 3, 2)",
                    "INSERT INTO orderitemquantity VALUES(3, " + N(productStock) + ", " + N(kettle) + ")"});
         },
         "</span> 25 <input value=\"Buy\""},
        {"an order line's quantity changed",
         [&] { Write({"UPDATE orderitem SET quantity = 1 WHERE orderitemid = 3"}); },
         "</span> 26 <input value=\"Buy\""},
        {"a basket lapsing at its second, with no write",
         [&] { platform::SetClock(platform::FixedClock(wq::test::LocalTime(2031, 5, 6, 12, 0, 1))); },
         "</span> 12 <input value=\"Buy\""},
        {"a basket's expiry moved on",
         [&] { Write({"UPDATE basket SET expires = '2031-05-06 15:00:00' WHERE basketid = 2"}); },
         "</span> 8 <input value=\"Buy\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fills the memo, so that an output from before the change is there to be wrongly reused.
        Draw(); // kept before the change
        c.change();
        const Drawn changed = Draw();
        EXPECT_THAT(changed.html, HasSubstr(c.shows));
        EXPECT_EQ(changed, Fresh());
        // Read after Fresh, so that the one hit counted is that of the next Draw.
        const auto before = Hits();
        EXPECT_EQ(Draw(), changed);
        EXPECT_EQ(Hits(), before + 1) << "kept again after the change";
    }
    // Later in the lapsed basket's second it still holds nothing, from the kept output as afresh.
    platform::SetClock(
        platform::FixedClock(wq::test::LocalTime(2031, 5, 6, 12, 0, 1) + std::chrono::milliseconds(500)));
    EXPECT_EQ(Draw(), Fresh());
}

TEST_F(SaleViewMemoTest, VisitorsAndAddressesGetTheirOwnAndTheBoundHolds) {
    Draw(); // the first rendering of the process makes what later ones only read
    SaleViewMemo::Instance().Clear();
    const Drawn plain = Draw();
    const Drawn other = Draw("x=1");
    EXPECT_EQ(SaleViewMemo::Instance().Statistics().entries, 2u) << "another query string, another output";
    const long webmaster =
        std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'webmaster'"));
    const auto hits = Hits();
    Draw({}, webmaster);
    EXPECT_EQ(Hits(), hits) << "another visitor is not given the anonymous visitor's output";
    EXPECT_EQ(SaleViewMemo::Instance().Statistics().entries, 3u);
    EXPECT_EQ(Draw(), plain);
    // With the three outputs already kept this offers kLargest + 11 different ones; the memo has
    // to drop the surplus and stay at its bound.
    for (std::size_t i = 0; i < SaleViewMemo::kLargest + 8; ++i) {
        Draw("n=" + std::to_string(i));
    }
    const auto counts = SaleViewMemo::Instance().Statistics();
    EXPECT_EQ(counts.entries, SaleViewMemo::kLargest);
    EXPECT_LE(counts.bytes, SaleViewMemo::kLargestBytes);
    (void)other;
}

TEST_F(SaleViewMemoTest, WithTheQueryCacheOffNothingIsKeptAndAPostedFormIsNeverAnsweredFromAKeptOutput) {
    QueryCache::Instance().Configure(0, std::chrono::seconds(30));
    Draw();
    Draw();
    EXPECT_EQ(SaleViewMemo::Instance().Statistics().entries, 0u);
    EXPECT_EQ(Hits(), 0u);
    QueryCache::Instance().Configure(64u << 20, std::chrono::seconds(30));
    // The name of the first row's form and the instance id, as a form sent back would carry them.
    // They go in as the query string of a GET, which is already enough to keep the output out of
    // the memo.
    const std::string posted = "svf" + N(instance) + "r1=u&formtemplateinstanceid=" + N(instance);
    Draw(posted);
    // The second one would be a hit if the first had been kept.
    Draw(posted);
    EXPECT_EQ(Hits(), 0u) << "a form posted back is priced afresh";
    EXPECT_EQ(SaleViewMemo::Instance().Statistics().entries, 0u);
}

} // namespace
} // namespace wq::page::test
