// The sale view and the calendar view on canned record documents through doubles of the query page, the view, the
// shop and the features manager, with the real page object, texts and standard formatter of the root site.

#include "tests/page/text/QueryDoubles.h"
#include "tests/page/text/TextSiteFixture.h"

#include "core/shop/OrderItem.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "page/text/CalendarView.h"
#include "page/text/CustomViewTextFormatter.h"
#include "page/text/SaleViewFormatter.h"
#include "page/text/SaleViewTextFormatter.h"
#include "platform/automation/Date.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Percent(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        encoded += std::string("%") + kHex[static_cast<unsigned char>(c) >> 4] + kHex[c & 0x0F];
    }
    return encoded;
}

long Count(const std::string& text, const std::string& part) {
    long n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// A view whose document element carries the attributes the test gives.
struct AttributesView : ViewDouble {
    std::map<std::string, long> attributes;
    platform::XmlDocumentPtr GetXmlDom() override {
        auto document = platform::XmlDocument::Create();
        auto root = document->createElement("FormTemplateView");
        for (const auto& [name, id] : attributes) {
            root->setAttribute(name, id);
        }
        document->appendChild(root);
        return document;
    }
};

// The shop: what the baskets hold of each stock record, and which records it was asked about.
struct ShopDouble : OrderProcessorFeatures {
    std::map<long, long> held;
    std::vector<std::string> asked;
    long GetFormRecordQuantityInCarts(long quantityFieldId, long recordId) override {
        asked.push_back(std::to_string(quantityFieldId) + ":" + std::to_string(recordId));
        return held[recordId];
    }
    bool IsBuilt(std::string_view) const override { return true; }
};

// The features manager of the doubles: features with exactly the test's settings, and the shop double.
struct ViewFeatures : QueryFeatures {
    std::shared_ptr<ShopDouble> shop;
    struct OwnSettingsFeature : Feature {
        std::map<std::string, std::string>* settings = nullptr;
        platform::Variant GetSetting(std::string_view name) override {
            const auto found = settings->find(std::string(name));
            return found != settings->end() ? platform::Variant(found->second) : platform::Variant();
        }
    };
    std::shared_ptr<Feature> GetFeature(long featureId) override {
        auto feature = std::make_shared<OwnSettingsFeature>();
        feature->settings = &services->settings[featureId];
        feature->Configure(Utility(), services->siteId, featureId);
        return feature;
    }
    Service<wq::OrderProcessorFeatures> OrderProcessorFeatures() override { return shop; }
};

class InteractiveViewsTest : public TextSiteTest {
protected:
    static inline long saleFeature = 0, calendarFeature = 0, templateFeature = 0;

    void SetUp() override {
        TextSiteTest::SetUp();
        if (saleFeature == 0) {
            const auto add = [](long component) {
                Admin().Exec("INSERT INTO " + Db() + ".feature(componentid, featurename) VALUES(" + Id(component) +
                             ", 'F')");
                return std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + Db() + ".feature"));
            };
            saleFeature = add(ViewComponent);
            calendarFeature = add(2300);
            templateFeature = add(FormTemplateComponent);
        }
    }
    static void TearDownTestSuite() {
        saleFeature = 0;
        TextSiteTest::TearDownTestSuite();
    }

    // A web request of page A whose features manager hands out the doubles.
    struct ViewPage {
        QueryServices services;
        Calls calls;
        std::shared_ptr<ShopDouble> shop = std::make_shared<ShopDouble>();
        std::shared_ptr<InstanceDouble> instance = std::make_shared<InstanceDouble>();
        std::shared_ptr<AttributesView> view = std::make_shared<AttributesView>();
        std::unique_ptr<Request> request;

        explicit ViewPage(const std::string& queryString = {}, const std::string& form = {}) {
            services.siteId = site;
            request = std::make_unique<Request>(pageA, queryString, form, [this](wq::Visit& visit) {
                visit.SetFeaturesFactory([this] {
                    auto features = std::make_shared<ViewFeatures>();
                    features->services = &services;
                    features->shop = shop;
                    return features;
                });
            });
        }
        WqClass& Page() { return request->page; }
        std::shared_ptr<Feature> GetFeature(long id) { return request->visit->Features()->GetFeature(id); }
        std::string StyleOf(long id) { return std::to_string(GetFeature(id)->StyleSheetId()); }
    };
};

// ---- the sale view

constexpr long kPriceField = 8, kQuantityField = 6, kTitleField = 1;

// A query page whose sale document is canned; it keeps what it was handed.
struct SaleQuery : QueryDouble {
    std::string xml = "<FormTemplate><Records/></FormTemplate>";
    std::string priceScript = "wqSaleViewRecord(7,1,2,0,'','','','','-','',0);";
    std::string priceType = "currency";
    std::vector<std::string> asked;
    platform::XmlDocumentPtr itemDom, ignoreQuantityDom;
    platform::XmlDocumentPtr GetExpandedSaleDom3(std::string_view textIds, const platform::XmlDocumentPtr&,
                                                 const platform::XmlDocumentPtr& cartItemDom,
                                                 const platform::XmlDocumentPtr& ignoreQuantityDom_,
                                                 std::string_view positivePrefix, std::string_view positiveSuffix,
                                                 std::string_view negativePrefix, std::string_view negativeSuffix,
                                                 std::string& priceUpdateScript) override {
        asked.push_back(std::string(textIds) + " [" + std::string(positivePrefix) + "|" + std::string(positiveSuffix) +
                        "|" + std::string(negativePrefix) + "|" + std::string(negativeSuffix) + "]");
        itemDom = cartItemDom;
        ignoreQuantityDom = ignoreQuantityDom_;
        priceUpdateScript = priceScript;
        auto document = platform::XmlDocument::Create();
        EXPECT_TRUE(document->loadXML(xml)) << xml;
        return document;
    }
    std::string GetFieldFormDataType(long queryFieldId) override {
        return queryFieldId == kPriceField ? priceType : "string";
    }
};

// The inner record formatter with every column a plain text column; the price shows as "[price <options>]".
struct PlainRecordFormatter : CustomViewTextFormatter {
    long FieldPrimitiveType(long) override { return 0; }
};
struct TestSaleTextFormatter : SaleViewTextFormatter {
    std::shared_ptr<CustomViewTextFormatter> NewRecordFormatter() override {
        return std::make_shared<PlainRecordFormatter>();
    }
    std::string PriceHtml(const platform::Match& match, double& percentage) override {
        percentage = match.SubMatchText(2).empty() ? 0 : 12.5;
        return "[price " + match.SubMatchText(2) + "]";
    }
};
struct TestSaleView : SaleViewFormatter {
    long stockForm = 0, stockField = 0;
    std::vector<long> stockAsked;
    std::shared_ptr<SaleViewTextFormatter> NewRecordFormatter() override {
        return std::make_shared<TestSaleTextFormatter>();
    }
    void GetStockField(long quantityFieldId, long& stockFormId, long& stockFieldId) override {
        stockAsked.push_back(quantityFieldId);
        stockFormId = stockForm;
        stockFieldId = stockField;
    }
};

struct BasketItem : OrderItem {
    long quantity() override { return 4; }
    long orderItemId() override { return 31; }
};

class SaleViewTest : public InteractiveViewsTest {
protected:
    static constexpr long kStockForm = 55, kStockField = 66;

    struct SalePage : ViewPage {
        std::shared_ptr<SaleQuery> query = std::make_shared<SaleQuery>();
        long stockForm = 0;
        platform::XmlDocumentPtr posted;
        explicit SalePage(const std::string& queryString = {}, const std::string& form = {})
            : ViewPage(queryString, form) {
            query->calls = &calls;
            instance->instanceId = 7;
            view->featureId = saleFeature;
            view->viewType = FormTemplateSaleView;
            view->attributes = {{"PriceFormTemplateFieldId", kPriceField}};
        }
        std::string Render(std::shared_ptr<OrderItem> cartItem = nullptr, platform::XmlDocumentPtr cartDom = nullptr) {
            TemplateDouble formTemplate;
            formTemplate.featureId = templateFeature;
            const auto feature = GetFeature(templateFeature);
            TestSaleView sale;
            sale.stockForm = stockForm;
            sale.stockField = stockForm ? kStockField : 0;
            if (cartItem) {
                sale.CartItem(cartItem);
                sale.CartItemDom(cartDom);
            }
            sale.Configure(Page(), formTemplate, instance.get(), *feature, *query, view.get());
            EmbedParam param("pp=1");
            std::string html = sale.GetViewHtml(param);
            posted = sale.GetPostedItemDom();
            sale.ShutDown();
            return html;
        }
    };
    // A record of stock record <id> of the stock form (none for 0) with its quantity field (none when empty).
    static std::string Offer(long id, const std::string& title, const std::string& quantity = {},
                             const std::string& extra = {}) {
        std::string xml = "<Record ParameterString=\"" +
                          (id ? "form_" + Id(kStockForm) + ".replyids=" + Id(id) : std::string("x=1")) + "\"" + extra +
                          "><Field FieldId=\"1\">" + title + "</Field>";
        if (!quantity.empty()) {
            xml += "<Field FieldId=\"6\">" + quantity + "</Field>";
        }
        return xml + "<Field FieldId=\"8\" unformatted=\"2\">2.00</Field></Record>";
    }
    static std::string Offers(const std::vector<std::string>& records) {
        std::string xml = "<FormTemplate><Records>";
        for (const std::string& record : records) {
            xml += record;
        }
        return xml + "</Records></FormTemplate>";
    }
    void SetUp() override {
        InteractiveViewsTest::SetUp();
        WriteText(saleFeature, 1,
                  "{<#Embed.14.1#> <#Embed.14.8/1p5#> <#Embed.16.0/Add <it>#><#Embed.16.1/Update#>"
                  "<#Embed.16.4#>|<#Embed.16.2#>|<#Embed.16.3#>|<#Embed.32.9#>}");
        WriteText(saleFeature, 2, "(sold out <#Embed.14.1#>|<#Embed.16.0/Add#>|<#Embed.16.2#>)");
        WriteText(saleFeature, 3, "nothing on sale");
    }
};

TEST_F(SaleViewTest, BuyableRecordsStandInTheirFormsWithPriceSpansAndTheStartUpScript) {
    struct Case {
        std::string name, targetCartId, action;
    };
    const Case cases[] = {{"a shop page", "12", "../12/orderprocessor.wq"},
                          {"no shop page", "", "#"},
                          {"a shop page that is no whole number", "12x", "#"},
                          {"a shop page below 1", "-3", "#"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SalePage page;
        page.services.settings[saleFeature] = {
            {"TargetCartId", c.targetCartId}, {"PositivePricePrefix", "+"}, {"NegativePriceSuffix", " off"}};
        page.query->xml = Offers({Offer(1, "One"), Offer(2, "Two &lt;b&gt;", {}, " ParamTail=\"\""),
                                  "<Record ParameterString=\"a=&lt;&quot;\"><Field FieldId=\"1\">Three</Field>"
                                  "<Field FieldId=\"8\" unformatted=\"2\">2.00</Field></Record>"});
        const std::string html = page.Render();
        const std::string ss = page.StyleOf(saleFeature);
        EXPECT_THAT(html, ::testing::StartsWith("<div class=\"basefont" + ss + "\">"));
        EXPECT_EQ(Count(html, "<form "), 3);
        for (const std::string n : {"1", "2", "3"}) {
            EXPECT_THAT(html,
                        HasSubstr("<form id=\"svf7r" + n + "\" method=\"post\" action=\"" + c.action +
                                  "\" style=\"margin: 0px;\"><div><input type=\"hidden\" name=\"parameterstring\""));
            EXPECT_THAT(html, HasSubstr("<span id=\"svf7r" + n + "Price1\">[price 1p5]</span>"));
        }
        EXPECT_THAT(html, HasSubstr("name=\"parameterstring\" value=\"form_55.replyids=1\" /><input type=\"hidden\" "
                                    "name=\"formtemplateinstanceid\" value=\"7\" /><input type=\"hidden\" "
                                    "name=\"orderitemtype\" value=\"0\" /><input type=\"hidden\" "
                                    "name=\"basketaction\" value=\"add\" />{One"));
        EXPECT_THAT(html, HasSubstr("name=\"parameterstring\" value=\"a=&lt;&quot;\" />"));
        EXPECT_THAT(html, HasSubstr("<input value=\"Add &lt;it&gt;\" type=\"submit\"  class=\"SaleViewButton" + ss +
                                    "\" onmouseover=\"this.className='SaleViewButtonOver" + ss +
                                    "';\" onmouseout=\"this.className='SaleViewButton" + ss + "';\" />"));
        EXPECT_THAT(html,
                    HasSubstr("<input type=\"text\" name=\"quantity\" value=\"1\" class=\"SaleViewQuantityFld" + ss +
                              "\" />|0||<input type=\"text\" name=\"SaleViewField9\" class=\"SaleViewTextFld" + ss +
                              "\" value=\"\" />}</div></form>"));
        EXPECT_THAT(html, Not(HasSubstr("Update")));
        EXPECT_THAT(html, HasSubstr("Two &lt;b&gt;")) << "record values keep the engine's encoding";
        ASSERT_EQ(page.query->asked.size(), 1u);
        EXPECT_THAT(page.query->asked[0], ::testing::EndsWith(" [+||| off]"));
        EXPECT_EQ(page.query->itemDom, nullptr);
        EXPECT_THAT(page.Page().GetFileLinksHtml(), HasSubstr("/v/js/formtemplatesaleview/SaleViewInstance.js"));
        const std::string onload = page.Page().GetPageOnload();
        EXPECT_THAT(onload, HasSubstr("g_oSaleViewUpdater"));
        EXPECT_THAT(onload, HasSubstr("wqSaleViewRecord(7,1,2,0"));
        EXPECT_THAT(onload, HasSubstr("g_oSaleViewUpdater.AddListener('svf7r3', 'svf7r3Price1', 12.5);")) << onload;
    }
}

TEST_F(SaleViewTest, StockDecidesBetweenTheRecordAndTheOutOfStockText) {
    struct Case {
        std::string name;
        bool quantityField;
        long stockForm;
        std::string record;
        std::map<long, long> held;
        bool editing;
        std::string expected;
    };
    const std::string inStock = "<form id=\"svf7r1\"";
    const Case cases[] = {
        {"5 in stock, 5 in baskets", true, kStockForm, Offer(3, "A", "5"), {{3, 5}}, false, "(sold out A||0)"},
        {"5 in stock, 2 in baskets", true, kStockForm, Offer(3, "A", "5"), {{3, 2}}, false, "|3||"},
        {"more in baskets than in stock", true, kStockForm, Offer(3, "A", "2"), {{3, 9}}, false, "(sold out A||0)"},
        {"a quantity that is no number", true, kStockForm, Offer(3, "A", "many"), {}, false, "(sold out A||0)"},
        {"no quantity field in the view", false, kStockForm, Offer(3, "A", "0"), {}, false, "Add"},
        // without a stock field the add button is not held back (it stands in a text without a form)
        {"a quantity fed by no form field", true, 0, Offer(3, "A", "9"), {}, false, "(sold out A|<input"},
        {"a record naming no stock record", true, kStockForm, Offer(0, "A", "9"), {}, false, "(sold out A||0)"},
        {"options out of stock",
         false,
         0,
         Offer(3, "A", "9", " OptionOutOfStock=\"1\""),
         {},
         false,
         "(sold out A|<input"},
        {"editing a basket item out of stock",
         true,
         kStockForm,
         Offer(3, "A", "5", " OptionOutOfStock=\"1\""),
         {{3, 5}},
         true,
         "Update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SalePage page;
        if (c.quantityField) {
            page.view->attributes["QuantityFormTemplateFieldId"] = kQuantityField;
        }
        page.stockForm = c.stockForm;
        page.shop->held = c.held;
        page.query->xml = Offers({c.record});
        const std::string html = page.Render(c.editing ? std::make_shared<BasketItem>() : nullptr);
        EXPECT_THAT(html, HasSubstr(c.expected)) << html;
        const bool soldOut = c.expected.starts_with("(sold out");
        EXPECT_EQ(html.find(inStock) != std::string::npos, !soldOut) << html;
        if (soldOut && c.stockForm != 0) {
            EXPECT_THAT(html, Not(HasSubstr("SaleViewButton")));
        }
    }
}

TEST_F(SaleViewTest, BasketsAreAskedOncePerStockRecordOfThePage) {
    SalePage page;
    page.view->attributes["QuantityFormTemplateFieldId"] = kQuantityField;
    page.stockForm = kStockForm;
    page.shop->held = {{3, 1}, {4, 0}};
    page.query->xml = Offers({Offer(0, "none", "9"), Offer(3, "A", "5"), Offer(4, "B", "2"), Offer(3, "A again", "5"),
                              Offer(4, "B again", "2")});
    const std::string html = page.Render();
    EXPECT_THAT(page.shop->asked, ::testing::ElementsAre("66:3", "66:4"));
    EXPECT_THAT(html, HasSubstr("(sold out none||0)")) << "a record naming no stock record, first or not, has none";
    EXPECT_EQ(Count(html, "|4||"), 2);
    EXPECT_EQ(Count(html, "|2||"), 2);
}

TEST_F(SaleViewTest, AnEditedBasketItemShowsItsQuantityUpdateButtonAndFields) {
    SalePage page;
    page.query->xml = Offers({Offer(3, "A")});
    auto cartDom = platform::XmlDocument::Create();
    ASSERT_TRUE(
        cartDom->loadXML("<FormTemplateInstanceOrderItem><SaleViewFields><SaleViewField FieldId=\"9\">"
                         "engraved &lt;x&gt;</SaleViewField></SaleViewFields></FormTemplateInstanceOrderItem>"));
    const std::string html = page.Render(std::make_shared<BasketItem>(), cartDom);
    EXPECT_THAT(html, HasSubstr("<input type=\"hidden\" name=\"basketaction\" value=\"modify\" /><input "
                                "type=\"hidden\" name=\"orderitemid\" value=\"31\" />{A"));
    EXPECT_THAT(html, HasSubstr("<input value=\"Update\""));
    EXPECT_THAT(html, Not(HasSubstr("value=\"Add")));
    EXPECT_THAT(html, HasSubstr("name=\"quantity\" value=\"4\""));
    EXPECT_THAT(html, HasSubstr("name=\"SaleViewField9\" class=\"SaleViewTextFld" + page.StyleOf(saleFeature) +
                                "\" value=\"engraved &lt;x&gt;\""));
    EXPECT_EQ(page.query->itemDom, cartDom);
    EXPECT_EQ(page.query->ignoreQuantityDom, cartDom);
}

TEST_F(SaleViewTest, OnlyThisInstancesPostFillsTheItemDocument) {
    const std::string form = "formtemplateinstanceid=7&parameterstring=" + Percent("form_55.replyids=3") +
                             "&formtemplatefieldid4=" + Percent("2, 5") + "&formtemplatefieldid5=&SaleViewField9=" +
                             "&SaleViewField8=hi&xformtemplatefieldid6=1&formtemplatefieldid7x=1";
    struct Case {
        std::string name, query, form;
        std::string expected; // "" for no document
    };
    const Case cases[] = {
        {"this instance's key", "a=1&svf7r2=u", form,
         "<FormTemplateInstanceOrderItem FormTemplateInstanceId=\"7\" ParameterString=\"form_55.replyids=3\">"
         "<OptionFields><OptionField FormTemplateFieldId=\"4\" Value=\"2,5\"/></OptionFields><SaleViewFields>"
         "<SaleViewField FieldId=\"9\"/><SaleViewField FieldId=\"8\">hi</SaleViewField></SaleViewFields>"
         "</FormTemplateInstanceOrderItem>"},
        {"another instance's key", "svf17r2=u", form, ""},
        {"a key without its value", "svf7r2=", form, ""},
        {"no key", "", form, ""},
        {"no instance posted", "svf7r1=u", "parameterstring=p&formtemplatefieldid4=2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SalePage page(c.query, c.form);
        page.query->xml = Offers({Offer(3, "A")});
        const std::string html = page.Render();
        if (c.expected.empty()) {
            EXPECT_EQ(page.query->itemDom, nullptr);
            continue;
        }
        ASSERT_NE(page.query->itemDom, nullptr);
        EXPECT_EQ(page.query->itemDom->documentElement()->xml(), c.expected);
        EXPECT_EQ(page.query->ignoreQuantityDom, nullptr);
        EXPECT_THAT(html, HasSubstr("name=\"SaleViewField9\"")) << "the field input reads the posted document";
    }
}

TEST_F(SaleViewTest, SaleTagsAndTheNoRecordsText) {
    {
        SCOPED_TRACE("a price field that is no currency is an ordinary field");
        SalePage page;
        page.query->priceType = "string";
        page.query->xml = Offers({Offer(3, "A")});
        const std::string html = page.Render();
        EXPECT_THAT(html, HasSubstr("{A 2.00 ")) << html;
        EXPECT_THAT(html, Not(HasSubstr("Price1")));
        EXPECT_THAT(page.Page().GetPageOnload(), Not(HasSubstr("AddListener")));
    }
    {
        SCOPED_TRACE("no records");
        SalePage page;
        const std::string html = page.Render();
        EXPECT_EQ(html, "<div class=\"basefont" + page.StyleOf(saleFeature) + "\">nothing on sale</div>");
        EXPECT_THAT(page.Page().GetFileLinksHtml(), HasSubstr("SaleViewInstance.js"));
        EXPECT_THAT(page.Page().GetPageOnload(), HasSubstr("g_oSaleViewUpdater"));
    }
    {
        SCOPED_TRACE("no records and no text: no output, no script");
        WriteText(saleFeature, 3, "");
        SalePage page;
        EXPECT_EQ(page.Render(), "");
        EXPECT_THAT(page.Page().GetFileLinksHtml(), Not(HasSubstr("SaleViewInstance.js")));
    }
}

TEST_F(SaleViewTest, HostileRequestValuesReachTheDocumentAndPageOnlyEncoded) {
    for (const std::string& value : wq::test::HostileValues()) {
        SCOPED_TRACE(Percent(value));
        const std::string v = Percent(value);
        SalePage page("svf7r1=u&svf" + v + "r1=u", "formtemplateinstanceid=" + v + "&parameterstring=" + v +
                                                       "&formtemplatefieldid4=" + v + "&SaleViewField9=" + v +
                                                       "&formtemplatefieldid" + v + "=1&SaleViewField" + v + "=1");
        page.query->xml = Offers({Offer(3, "A")});
        const std::string html = page.Render();
        // a posted instance id is a whole number above 0 or nothing is read
        EXPECT_EQ(page.query->itemDom, nullptr);
        EXPECT_EQ(html.find("</script>"), std::string::npos);
        SalePage posted("svf7r1=u", "formtemplateinstanceid=7&parameterstring=" + v + "&formtemplatefieldid4=" + v +
                                        "&SaleViewField9=" + v + "&formtemplatefieldid" + v + "=1&SaleViewField" + v +
                                        "=1");
        posted.query->xml = Offers({Offer(3, "A")});
        const std::string postedHtml = posted.Render();
        ASSERT_NE(posted.query->itemDom, nullptr);
        const auto root = posted.query->itemDom->documentElement();
        std::string kept = value; // XML holds no NUL
        std::erase(kept, '\0');
        EXPECT_EQ(root->getAttribute("ParameterString").value_or("?"), kept);
        const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        const auto fields = root->selectNodes("SaleViewFields/SaleViewField");
        ASSERT_EQ(fields.length(), digits ? 2 : 1) << "only names of the digits pattern are read";
        EXPECT_EQ(fields.item(0)->text(), kept);
        const auto options = root->selectNodes("OptionFields/OptionField");
        std::string compact = value;
        std::erase(compact, ' ');
        ASSERT_EQ(options.length(), (compact.empty() ? 0 : 1) + (digits ? 1 : 0));
        const auto start = postedHtml.find("name=\"SaleViewField9\"");
        ASSERT_NE(start, std::string::npos);
        const std::string input = postedHtml.substr(start, postedHtml.find("/>", start) - start);
        EXPECT_EQ(input.find_first_of("<'\""), input.find('"')) << input;
        EXPECT_EQ(Count(input, "\""), 6) << input;
    }
}

TEST_F(SaleViewTest, TheSeamsOfALaterShopRaiseNotBuilt) {
    OrderItem item;
    EXPECT_EQ(wq::test::ErrorNumberOf([&] { item.quantity(); }), ErrorNotSupported);
    EXPECT_EQ(wq::test::ErrorNumberOf([&] { item.orderItemId(); }), ErrorNotSupported);
}

} // namespace
} // namespace wq::page::test
