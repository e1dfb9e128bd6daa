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

// Turns each byte into a percent sign and two hex digits, so "A" becomes %41. Letters and digits
// are encoded too, so a value holding "&", "=" or a NUL still travels as one request parameter and
// cannot split the query string or form it is pasted into.
std::string Percent(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        // The cast keeps the index for the high digit within 0 to 15: where char is signed, a byte
        // from 0x80 up would shift to a negative number. The low digit needs no cast, because the
        // mask already leaves 0 to 15.
        encoded += std::string("%") + kHex[static_cast<unsigned char>(c) >> 4] + kHex[c & 0x0F];
    }
    return encoded;
}

// Counts matches that do not overlap, because the search goes on behind the end of the last one:
// "aa" in "aaaa" counts 2. The part must not be empty, since the search would then stay on the
// same spot and never end.
long Count(const std::string& text, const std::string& part) {
    long n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// A view whose document element carries the attributes the test gives.
struct AttributesView : ViewDouble {
    // Attribute name to form field id. The document is built from this map when it is asked for,
    // so a test may add or erase entries after the page is constructed, as long as it does so
    // before Render.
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
    // Stock record id to the number held in baskets. A record the test did not list reads as 0,
    // because the lookup in GetFormRecordQuantityInCarts creates a missing entry with that value.
    std::map<long, long> held;
    // One entry per call in the order of the calls, as "field:record", for example "66:3".
    // Repeated questions show up as repeated entries, which is how a test can tell that an answer
    // was reused.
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
        // Points into the settings of the page's QueryServices and is not owned. The services must
        // outlive the feature, and a setting changed later is seen by features that were handed
        // out before.
        std::map<std::string, std::string>* settings = nullptr;
        platform::Variant GetSetting(std::string_view name) override {
            const auto found = settings->find(std::string(name));
            // A setting that the test left out comes back as an empty Variant, which is distinct
            // from one that was set to an empty string.
            return found != settings->end() ? platform::Variant(found->second) : platform::Variant();
        }
    };
    std::shared_ptr<Feature> GetFeature(long featureId) override {
        auto feature = std::make_shared<OwnSettingsFeature>();
        // Indexing creates an empty settings map for a feature the test never configured, so the
        // pointer is valid for every id and such a feature simply answers that it has no settings.
        feature->settings = &services->settings[featureId];
        feature->Configure(Utility(), services->siteId, featureId);
        return feature;
    }
    Service<wq::OrderProcessorFeatures> OrderProcessorFeatures() override { return shop; }
};

class InteractiveViewsTest : public TextSiteTest {
protected:
    // These ids are shared by both suites in this file, as they are static members of the common
    // base class. A sale feature id of 0 means that the features have yet to be added for the
    // running suite.
    static inline long saleFeature = 0, calendarFeature = 0, templateFeature = 0;

    void SetUp() override {
        TextSiteTest::SetUp();
        // Adds the three features once per suite and not once per test. The sale id stands for the
        // whole set, so all three have to be created together in this block.
        if (saleFeature == 0) {
            saleFeature = AddBareFeature(ViewComponent);
            calendarFeature = AddBareFeature(2300);
            templateFeature = AddBareFeature(FormTemplateComponent);
        }
    }
    static void TearDownTestSuite() {
        // Resetting the sale id alone is enough, because SetUp tests nothing else. Without it the
        // next suite would keep feature ids that were created before the base class tore its site
        // down.
        saleFeature = 0;
        TextSiteTest::TearDownTestSuite();
    }

    // A web request of page A whose features manager hands out the doubles.
    struct ViewPage {
        // The features reach the services and the shop through this object, so the members are
        // declared before the request. Members are destroyed in reverse order, which ends the
        // request first, while the objects it uses are still there.
        QueryServices services;
        Calls calls;
        std::shared_ptr<ShopDouble> shop = std::make_shared<ShopDouble>();
        std::shared_ptr<InstanceDouble> instance = std::make_shared<InstanceDouble>();
        std::shared_ptr<AttributesView> view = std::make_shared<AttributesView>();
        std::unique_ptr<Request> request;

        explicit ViewPage(const std::string& queryString = {}, const std::string& form = {}) {
            services.siteId = site;
            // The request's callbacks capture this object's address, so a page has to stay where
            // it was constructed. The factory runs when features are wanted, and the doubles it
            // hands out share this page's services and shop, which lets a test change them up to
            // the moment of rendering.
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
        // The style sheet id as text. The views append it to their CSS class names, as in
        // "basefont" followed by the id, so expected html has to be put together with it.
        std::string StyleOf(long id) { return std::to_string(GetFeature(id)->StyleSheetId()); }
    };
};

// ---- the sale view

constexpr long kPriceField = 8, kQuantityField = 6, kTitleField = 1;

// A query page whose sale document is canned; it keeps what it was handed.
struct SaleQuery : QueryDouble {
    std::string xml = "<FormTemplate><Records/></FormTemplate>";
    // The script that the query hands back for price updates. The view is expected to carry it
    // over into the page's onload code, where the first test looks for its opening part.
    std::string priceScript = "wqSaleViewRecord(7,1,2,0,'','','','','-','',0);";
    // The data type reported for the price field. A test that changes it from "currency" turns the
    // price into an ordinary field without a span or a listener.
    std::string priceType = "currency";
    std::vector<std::string> asked;
    // The two documents from the latest call, kept as the same pointers that the view passed. Null
    // means that the view had no item to hand over, and pointer equality shows that a basket
    // document was passed on and not copied.
    platform::XmlDocumentPtr itemDom, ignoreQuantityDom;
    platform::XmlDocumentPtr GetExpandedSaleDom3(std::string_view textIds, const platform::XmlDocumentPtr&,
                                                 const platform::XmlDocumentPtr& cartItemDom,
                                                 const platform::XmlDocumentPtr& ignoreQuantityDom_,
                                                 std::string_view positivePrefix, std::string_view positiveSuffix,
                                                 std::string_view negativePrefix, std::string_view negativeSuffix,
                                                 std::string& priceUpdateScript) override {
        // Records the text ids followed by the four price affixes in a fixed order: positive
        // prefix, positive suffix, negative prefix, negative suffix. With "+" and " off" set for
        // the first and last, the entry ends in " [+||| off]".
        asked.push_back(std::string(textIds) + " [" + std::string(positivePrefix) + "|" + std::string(positiveSuffix) +
                        "|" + std::string(negativePrefix) + "|" + std::string(negativeSuffix) + "]");
        itemDom = cartItemDom;
        ignoreQuantityDom = ignoreQuantityDom_;
        priceUpdateScript = priceScript;
        auto document = platform::XmlDocument::Create();
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns a document. A malformed canned document is reported together
        // with its text.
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
        // The part after the slash in the tag, "1p5" in this fixture's text, arrives as the second
        // submatch. A price with options reports 12.5 and one without reports 0, so the number can
        // be recognised later in the AddListener call of the onload script.
        percentage = match.SubMatchText(2).empty() ? 0 : 12.5;
        return "[price " + match.SubMatchText(2) + "]";
    }
};
// Replaces the two points where the sale view would go beyond the canned data: the formatter for
// the records and the lookup of the stock field behind a quantity field. A stock form and field of
// 0 stand for a quantity that no form field feeds.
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

// A basket line with fixed answers. The 4 has to turn up in the quantity input and the 31 in the
// hidden orderitemid field when this item is edited.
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
            // The instance id goes into every name the view makes for itself: form ids start with
            // "svf7r" followed by the record number, and posted data has to carry
            // formtemplateinstanceid=7 to be taken as this view's own.
            instance->instanceId = 7;
            view->featureId = saleFeature;
            view->viewType = FormTemplateSaleView;
            view->attributes = {{"PriceFormTemplateFieldId", kPriceField}};
        }
        // Runs one complete life of the view: hand over the basket item if there is one,
        // configure, render, read the posted document, shut down. A basket item without a document
        // is allowed and is passed on with a null document.
        std::string Render(std::shared_ptr<OrderItem> cartItem = nullptr, platform::XmlDocumentPtr cartDom = nullptr) {
            TemplateDouble formTemplate;
            formTemplate.featureId = templateFeature;
            const auto feature = GetFeature(templateFeature);
            TestSaleView sale;
            sale.stockForm = stockForm;
            // Form and field go together: with no stock form the field is 0 as well, so the view
            // sees either a full stock reference or none.
            sale.stockField = stockForm ? kStockField : 0;
            // The basket item is set before Configure and rendering, since it decides whether the
            // view shows its add or its update side. Left out, the setters are not called at all.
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
        // Id 3 gives "form_55.replyids=3", which names a record of the stock form. Id 0 gives
        // "x=1", a parameter string in which no stock record can be found. Title and extra are
        // pasted in as they are, so markup characters in them must already be escaped for XML.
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
        // Text 1 is used for a record that can be bought, text 2 for one that is out of stock and
        // text 3 when there are no records. The braces and the words "(sold out" let an
        // expectation tell which text was used, and the bars keep empty tag results visible, as in
        // "|0||".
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
    // The form posts to the shop page only if TargetCartId is a whole number above 0. 12 gives
    // "../12/orderprocessor.wq", while an empty value, "12x" and -3 fall back to "#".
    const Case cases[] = {{"a shop page", "12", "../12/orderprocessor.wq"},
                          {"no shop page", "", "#"},
                          {"a shop page that is no whole number", "12x", "#"},
                          {"a shop page below 1", "-3", "#"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SalePage page;
        page.services.settings[saleFeature] = {
            {"TargetCartId", c.targetCartId}, {"PositivePricePrefix", "+"}, {"NegativePriceSuffix", " off"}};
        // The view has no quantity attribute here, so stock is not looked at and all three records
        // stay buyable. The third parameter string contains "<" and a quote, which have to come
        // out encoded again in the hidden input.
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
            // The id of the price span is the form id plus "Price1". The listener registered in
            // the onload script uses the same two ids, so script and markup must agree on this
            // pattern or the update finds no target.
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
        // The text holds both the add and the update tag. Without a basket item the update tag has
        // to leave nothing behind, and in the edit test it is the other way round.
        EXPECT_THAT(html, Not(HasSubstr("Update")));
        EXPECT_THAT(html, HasSubstr("Two &lt;b&gt;")) << "record values keep the engine's encoding";
        ASSERT_EQ(page.query->asked.size(), 1u);
        // The ending covers the affix settings: the two that the test left out arrive as empty
        // strings between the bars, and the two that it set keep their first and last place.
        EXPECT_THAT(page.query->asked[0], ::testing::EndsWith(" [+||| off]"));
        EXPECT_EQ(page.query->itemDom, nullptr);
        EXPECT_THAT(page.Page().GetFileLinksHtml(), HasSubstr("/v/js/formtemplatesaleview/SaleViewInstance.js"));
        const std::string onload = page.Page().GetPageOnload();
        EXPECT_THAT(onload, HasSubstr("g_oSaleViewUpdater"));
        EXPECT_THAT(onload, HasSubstr("wqSaleViewRecord(7,1,2,0"));
        // The 12.5 is the percentage from the PriceHtml double, so this line shows that the value
        // travels from the price tag through to the script, here for the third record.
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
    // What is left is the stock minus what baskets hold: 5 - 5 = 0 is sold out, 5 - 2 = 3 is
    // offered with "|3||", and 2 - 9 is shown as 0 and not as -7. A quantity that is no number and
    // a record without a stock id count as 0 too.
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
            // Without this attribute the view does not know of a quantity, so even the record with
            // quantity "0" is offered for sale in the case without a quantity field.
            page.view->attributes["QuantityFormTemplateFieldId"] = kQuantityField;
        }
        page.stockForm = c.stockForm;
        page.shop->held = c.held;
        page.query->xml = Offers({c.record});
        // An edited basket item stays open even though its options are flagged out of stock and 5
        // of 5 are in baskets. The customer's own line must remain changeable, so the update
        // button is expected there.
        const std::string html = page.Render(c.editing ? std::make_shared<BasketItem>() : nullptr);
        EXPECT_THAT(html, HasSubstr(c.expected)) << html;
        // The expected text also settles the second check: a sold out record must not stand in a
        // form of its own, and a buyable one must.
        const bool soldOut = c.expected.starts_with("(sold out");
        EXPECT_EQ(html.find(inStock) != std::string::npos, !soldOut) << html;
        // Cases with stock form 0 are left out, because there the sold out text still shows its
        // add button, as their expected text "(sold out A|<input" says.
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
    // The order matters: the record without a stock id comes first, and 3 and 4 each return after
    // the other one. An answer kept just for the previous record, or a question list built from
    // the first record alone, would fail here.
    page.query->xml = Offers({Offer(0, "none", "9"), Offer(3, "A", "5"), Offer(4, "B", "2"), Offer(3, "A again", "5"),
                              Offer(4, "B again", "2")});
    const std::string html = page.Render();
    // Five records lead to two questions, both with stock field 66. The record that names no stock
    // record causes no question, and the repeats reuse the earlier answers.
    EXPECT_THAT(page.shop->asked, ::testing::ElementsAre("66:3", "66:4"));
    EXPECT_THAT(html, HasSubstr("(sold out none||0)")) << "a record naming no stock record, first or not, has none";
    // Both records of each pair show the same remainder: 5 - 1 = 4 for stock record 3 and 2 - 0 =
    // 2 for stock record 4. Showing a record twice does not use up its stock.
    EXPECT_EQ(Count(html, "|4||"), 2);
    EXPECT_EQ(Count(html, "|2||"), 2);
}

TEST_F(SaleViewTest, AnEditedBasketItemShowsItsQuantityUpdateButtonAndFields) {
    SalePage page;
    page.query->xml = Offers({Offer(3, "A")});
    auto cartDom = platform::XmlDocument::Create();
    // The basket document keeps the customer's entry for field 9. Its text is "engraved <x>" once
    // parsed, and it has to be encoded again when it becomes the value of the input.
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
    // For a basket item the same document serves twice, as the item and as the one whose quantity
    // is to be ignored. An item that was merely posted goes in as the first alone, which the test
    // of posted data checks.
    EXPECT_EQ(page.query->itemDom, cartDom);
    EXPECT_EQ(page.query->ignoreQuantityDom, cartDom);
}

TEST_F(SaleViewTest, OnlyThisInstancesPostFillsTheItemDocument) {
    // Covers the rules for names and values: "2, 5" is kept as "2,5", an empty option is dropped,
    // but an empty sale field still gives an element. Names with something before or after the
    // pattern, such as xformtemplatefieldid6 and formtemplatefieldid7x, are not read.
    const std::string form = "formtemplateinstanceid=7&parameterstring=" + Percent("form_55.replyids=3") +
                             "&formtemplatefieldid4=" + Percent("2, 5") + "&formtemplatefieldid5=&SaleViewField9=" +
                             "&SaleViewField8=hi&xformtemplatefieldid6=1&formtemplatefieldid7x=1";
    struct Case {
        std::string name, query, form;
        std::string expected; // "" for no document
    };
    // Two things are needed for a document: a query key of the form svf7r2 with a value, and this
    // instance's id in the post. The key svf17r2 belongs to instance 17 and must not be taken for
    // 7. The sale fields keep the order of the post, so 9 stands before 8.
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
        // The whole serialized element is compared, so a change in the order of attributes or
        // child elements fails here as well as a change of content.
        EXPECT_EQ(page.query->itemDom->documentElement()->xml(), c.expected);
        EXPECT_EQ(page.query->ignoreQuantityDom, nullptr);
        EXPECT_THAT(html, HasSubstr("name=\"SaleViewField9\"")) << "the field input reads the posted document";
    }
}

TEST_F(SaleViewTest, SaleTagsAndTheNoRecordsText) {
    {
        SCOPED_TRACE("a price field that is no currency is an ordinary field");
        SalePage page;
        // The same record and text as elsewhere, but the price field now answers "string". The tag
        // then prints the formatted value 2.00, with no price span and no listener in the onload
        // script.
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
        // An empty list with a text still loads the script file and sets up the updater, in
        // contrast to the next block, where nothing is printed and so nothing is loaded.
        EXPECT_THAT(page.Page().GetFileLinksHtml(), HasSubstr("SaleViewInstance.js"));
        EXPECT_THAT(page.Page().GetPageOnload(), HasSubstr("g_oSaleViewUpdater"));
    }
    {
        SCOPED_TRACE("no records and no text: no output, no script");
        // This overwrites the stored text for the rest of the test, so the block has to come after
        // the one that expects "nothing on sale". Later tests get the text back from SetUp.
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
        // The value is used in every position at once: in a query key, as instance id, as
        // parameter string, as field value and inside field names. Encoding it first makes sure
        // that it arrives unchanged in each of them.
        SalePage page("svf7r1=u&svf" + v + "r1=u", "formtemplateinstanceid=" + v + "&parameterstring=" + v +
                                                       "&formtemplatefieldid4=" + v + "&SaleViewField9=" + v +
                                                       "&formtemplatefieldid" + v + "=1&SaleViewField" + v + "=1");
        page.query->xml = Offers({Offer(3, "A")});
        const std::string html = page.Render();
        // a posted instance id is a whole number above 0 or nothing is read
        EXPECT_EQ(page.query->itemDom, nullptr);
        EXPECT_EQ(html.find("</script>"), std::string::npos);
        // Now the instance id is valid, so the post is read and the value gets through to the
        // document. The checks below can then compare what was kept with what was sent.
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
        // A value made of digits alone turns the last two posted names into proper field names.
        // For "12" there are two sale fields and two options, while for other values the extra
        // names are ignored.
        const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        const auto fields = root->selectNodes("SaleViewFields/SaleViewField");
        ASSERT_EQ(fields.length(), digits ? 2 : 1) << "only names of the digits pattern are read";
        EXPECT_EQ(fields.item(0)->text(), kept);
        const auto options = root->selectNodes("OptionFields/OptionField");
        // Options lose their spaces before they are tested for being empty. A value of blanks
        // alone therefore yields no option for field 4, although the sale field 9 still yields its
        // element.
        std::string compact = value;
        std::erase(compact, ' ');
        ASSERT_EQ(options.length(), (compact.empty() ? 0 : 1) + (digits ? 1 : 0));
        const auto start = postedHtml.find("name=\"SaleViewField9\"");
        ASSERT_NE(start, std::string::npos);
        const std::string input = postedHtml.substr(start, postedHtml.find("/>", start) - start);
        EXPECT_EQ(input.find_first_of("<'\""), input.find('"')) << input;
        // The cut-out input has three attributes, name, class and value, which makes six quotes. A
        // quote from the posted value that was not encoded would raise the count.
        EXPECT_EQ(Count(input, "\""), 6) << input;
    }
}

TEST_F(SaleViewTest, AnOrderLineWithoutItsRowIsLineZero) {
    // A plain order item with no row loaded answers 0 for its id and its quantity, so callers can
    // ask without checking first. The basket double overrides exactly these two.
    OrderItem item;
    EXPECT_EQ(item.orderItemId(), 0);
    EXPECT_EQ(item.quantity(), 0);
}

// ---- the calendar view

// A query page whose record document and calendar names are canned; it says what it was asked for.
struct CalendarQuery : QueryDouble {
    std::string xml = "<FormTemplate><Records/></FormTemplate>";
    std::vector<std::string> asked;
    // The name tables are members because the getters return references to them. They are filled
    // again on each call with the same content, so a reference taken earlier stays valid.
    Common::MonthNames monthNames;
    Common::DayNames dayNames;
    platform::XmlDocumentPtr GetExpandedDom3(long textId, std::string_view unformattedFieldIds) override {
        // Keeps the text id and the list of fields wanted in raw form, for example "0 [2,3]" for
        // the start and finish fields. The number of entries shows how many queries one rendered
        // month costs.
        asked.push_back(std::to_string(textId) + " [" + std::string(unformattedFieldIds) + "]");
        auto document = platform::XmlDocument::Create();
        EXPECT_TRUE(document->loadXML(xml)) << xml;
        return document;
    }
    const Common::MonthNames& GetMonthArr() override {
        Common::MonthNames& names = monthNames;
        const char* longNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
        for (int m = 0; m < 12; ++m) {
            // Row 1 holds the full names and row 0 their first three letters, with January at
            // index 0. The day table below has the same layout and starts with Sunday, so one
            // label setting can pick the row in both.
            names[1][m] = longNames[m];
            names[0][m] = std::string(longNames[m]).substr(0, 3);
        }
        return names;
    }
    const Common::DayNames& GetDayArr() override {
        Common::DayNames& names = dayNames;
        const char* longNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        for (int d = 0; d < 7; ++d) {
            names[1][d] = longNames[d];
            names[0][d] = std::string(longNames[d]).substr(0, 3);
        }
        return names;
    }
};

using Settings = std::map<std::string, std::string>;

struct Cell {
    std::string cssClass, label, body;
};

// The grid's cells in order: class (without "Content"), day label and the events html.
std::vector<Cell> Cells(const std::string& html) {
    std::vector<Cell> cells;
    const std::string marker = "Content\"><div class=\"CellLabel\">";
    for (std::size_t at = html.find(marker); at != std::string::npos; at = html.find(marker, at + 1)) {
        Cell cell;
        // Searches backwards from the marker for the cell's own opening tag; 11 is the length of
        // the text searched for, so the class name starts right behind it.
        const std::size_t classStart = html.rfind("<td class=\"", at) + 11;
        cell.cssClass = html.substr(classStart, at - classStart);
        const std::size_t labelStart = at + marker.size();
        const std::size_t labelEnd = html.find("</div>", labelStart);
        cell.label = html.substr(labelStart, labelEnd - labelStart);
        const std::size_t next = html.find(marker, labelEnd);
        // Event rows have td tags with classes of their own, so the end of a body is found
        // backwards from the next marker, which meets the next cell's opening tag first. The last
        // cell has no successor, and its body runs to the end of the html.
        const std::size_t bodyEnd = next == std::string::npos ? html.size() : html.rfind("<td class=\"", next);
        // The 6 skips the closing div tag of the label.
        cell.body = html.substr(labelEnd + 6, bodyEnd - labelEnd - 6);
        cells.push_back(cell);
    }
    return cells;
}

// An event record: description (field 1), start (field 2) and finish (field 3) as unformatted dates.
std::string Event(const std::string& name, const std::string& start, const std::string& finish = {}) {
    std::string xml = "<Record ParameterString=\"e=1\"><Field FieldId=\"1\">" + name + "</Field>";
    if (!start.empty()) {
        xml += "<Field FieldId=\"2\" unformatted=\"" + start + "\">x</Field>";
    }
    if (!finish.empty()) {
        xml += "<Field FieldId=\"3\" unformatted=\"" + finish + "\">x</Field>";
    }
    return xml + "</Record>";
}

class CalendarViewTest : public InteractiveViewsTest {
protected:
    void SetUp() override {
        InteractiveViewsTest::SetUp();
        Today(2015, 2, 10);
    }
    void TearDown() override {
        // The clock is set for the whole process, so it has to be released after each test, or
        // later tests in the same program would go on living in February 2015.
        platform::SetClock({});
        InteractiveViewsTest::TearDown();
    }
    static void Today(int year, int month, int day) {
        const auto date =
            std::chrono::year_month_day{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
        // Sets the clock to noon UTC of the given day. It stands still, so "today" cannot change
        // while a test runs.
        platform::SetClock(platform::FixedClock(std::chrono::sys_days(date) + std::chrono::hours(12)));
    }

    struct CalendarPage : ViewPage {
        std::shared_ptr<CalendarQuery> query = std::make_shared<CalendarQuery>();
        explicit CalendarPage(std::map<std::string, std::string> settings, const std::string& queryString = {},
                              const std::string& form = {})
            : ViewPage(queryString, form) {
            query->calls = &calls;
            instance->instanceId = 7;
            view->featureId = calendarFeature;
            view->viewType = FormTemplateCalendarView;
            view->attributes = {{"EventNameFormTemplateFieldId", 1},
                                {"StartDateFormTemplateFieldId", 2},
                                {"FinishDateFormTemplateFieldId", 3}};
            // emplace adds the default date only if the test gave none, so a test's own
            // DefaultDate wins. This has to come before the settings are moved into the services.
            settings.emplace("DefaultDate", "2015-02-10");
            services.settings[calendarFeature] = std::move(settings);
        }
        std::string Render() {
            CalendarView calendar;
            calendar.Configure(Page(), *view, *query, instance.get());
            std::string html = calendar.GetMonthView();
            calendar.ShutDown();
            return html;
        }
    };
};

TEST_F(CalendarViewTest, TheGridCoversTheMonthInWholeWeeksFromTheFirstDayOfTheWeek) {
    struct Case {
        std::string name, defaultDate, firstDay;
        long rows;
        std::string firstLabel, firstClass, firstHeading;
    };
    // The rows follow from the offset of the 1st plus the length of the month. August 2015 begins
    // on a Saturday, so with Sunday first 6 + 31 = 37 days need 6 rows starting at July 26.
    // February 2015 begins on a Sunday and fills exactly 4 rows, but with Monday first it takes 6
    // + 28 = 34 days and 5 rows.
    const Case cases[] = {
        {"28 days from the first column", "2015-02-10", "1", 4, "1", "Weekend", "Sunday"},
        {"31 days from the last column", "2015-08-03", "1", 6, "26", "OffViewWeekend", "Sunday"},
        {"a month of five weeks", "2015-01-20", "1", 5, "28", "OffViewWeekend", "Sunday"},
        {"Monday first", "2015-02-10", "2", 5, "26", "OffViewWeekday", "Monday"},
        {"a first day outside 1 to 7 counts as Sunday", "2015-02-10", "9", 4, "1", "Weekend", "Sunday"},
        {"an empty first day counts as Sunday", "2015-02-10", "", 4, "1", "Weekend", "Sunday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarPage page(Settings{{"DefaultDate", c.defaultDate}, {"FirstDayOfWeek", c.firstDay}});
        const std::string html = page.Render();
        const auto cells = Cells(html);
        ASSERT_EQ(static_cast<long>(cells.size()), c.rows * 7) << html;
        // Counting starts at the grid, because the pager above it has a row that opens with the
        // same characters. Event rows carry a class on their tr and are not counted.
        EXPECT_EQ(Count(html.substr(html.find("CalendarGrid")), "<tr><td class="), c.rows);
        EXPECT_EQ(cells[0].label, c.firstLabel);
        EXPECT_EQ(cells[0].cssClass, c.firstClass);
        EXPECT_THAT(html, HasSubstr("<table class=\"CalendarGrid" + page.StyleOf(calendarFeature) + "\"><tr><th>" +
                                    c.firstHeading + "</th>"));
        ASSERT_EQ(page.query->asked.size(), 1u) << "one query per month";
        EXPECT_EQ(page.query->asked[0], "0 [2,3]");
    }
}

TEST_F(CalendarViewTest, CellsAreClassedByViewWeekendAndToday) {
    {
        SCOPED_TRACE("Monday first, February 2015, today the 10th");
        CalendarPage page(Settings{{"FirstDayOfWeek", "2"}, {"DayLabelType", "2"}});
        const std::string html = page.Render();
        EXPECT_THAT(html, HasSubstr("<tr><th>M</th><th>T</th><th>W</th><th>T</th><th>F</th><th>S</th><th>S</th></tr>"));
        const auto cells = Cells(html);
        ASSERT_EQ(cells.size(), 35u);
        // Cell 0 is Monday, January 26, so cell 6 is Sunday, February 1, cell 15 is the 10th and
        // cell 34 is March 1. Today's class replaces the weekday class.
        const std::map<std::size_t, std::string> expected = {
            {0, "OffViewWeekday"}, {5, "OffViewWeekend"}, {6, "Weekend"},  {7, "Weekday"},
            {12, "Weekend"},       {15, "CurrentDay"},    {32, "Weekday"}, {34, "OffViewWeekend"}};
        for (const auto& [k, cssClass] : expected) {
            EXPECT_EQ(cells[k].cssClass, cssClass) << k;
        }
        EXPECT_EQ(cells[15].label, "10");
    }
    // An empty type or 0 gives full names, 1 gives three letters and 2 a single letter. Other
    // values, here 7 and "long", are treated like 1.
    for (const auto& [type, first] : {std::pair{"", "Sunday"}, std::pair{"0", "Sunday"}, std::pair{"1", "Sun"},
                                      std::pair{"2", "S"}, std::pair{"7", "Sun"}, std::pair{"long", "Sun"}}) {
        SCOPED_TRACE(std::string("day labels ") + type);
        CalendarPage page(Settings{{"DayLabelType", type}, {"MonthLabelType", type}});
        const std::string html = page.Render();
        EXPECT_THAT(html, HasSubstr("<tr><th>" + std::string(first) + "</th>"));
        // The month label follows the same setting, so its expected form is derived from the day
        // label: "S" goes with "F", a label of three letters with "Feb", the rest with the full
        // name.
        const std::string month = std::string(first) == "S" ? "F" : std::string(first).size() == 3 ? "Feb" : "February";
        EXPECT_THAT(html, HasSubstr("<td class=\"Date\">" + month + " 2015</td>"));
    }
    {
        SCOPED_TRACE("today outside the month");
        Today(2015, 2, 24);
        CalendarPage page(Settings{{"FirstDayOfWeek", "2"}, {"DefaultDate", "2015-03-05"}});
        const auto cells = Cells(page.Render());
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells[0].label, "23");
        // The grid for March 2015 starts on Monday, February 23, so today, the 24th, is its second
        // cell. It is marked as today although it lies outside the month on view.
        EXPECT_EQ(cells[1].cssClass, "CurrentDay");
    }
}

TEST_F(CalendarViewTest, EventsFillTheCellsTheyCover) {
    // Each record stands for one situation: begun before the grid, running across the change of
    // month, without a start, with a start that cannot be read, with a time in the afternoon,
    // close to midnight, and with a date but no time.
    const std::string records =
        "<FormTemplate><Records>" + Event("Long before", "2015-01-01 08:00:00", "2015-01-27 09:00:00") +
        Event("Trip &lt;b&gt;", "2015-01-30 10:00:00", "2015-02-02 09:00:00") + Event("No start", "") +
        Event("Bad start", "soon") + Event("Talk", "2015-02-10 14:05:00") + Event("Late", "2015-02-12 23:30:00") +
        Event("Midnight", "2015-02-20") + "</Records></FormTemplate>";
    struct Case {
        std::string name;
        std::map<std::string, std::string> settings;
        std::map<std::string, std::string> rowsByDay; // day label (first match in the grid order) to html
    };
    const std::string untimed = "<tr class=\"CalendarCellEntry\"><td colspan=\"4\" class=\"EventDesc\">";
    // Hours are written without a leading zero and minutes with two digits, so 14:05 on the 12
    // hour clock is "2", "05", "PM". The column for AM or PM is left out when the period is empty.
    const auto timed = [](const std::string& hour, const std::string& minute, const std::string& period,
                          const std::string& name) {
        return "<tr class=\"CalendarCellEntry\"><td class=\"EventTime\" style=\"text-align:right;\">" + hour +
               "</td><td class=\"EventTime\">:</td><td class=\"EventTime\">" + minute + "&nbsp;</td>" +
               (period.empty() ? "" : "<td class=\"EventTime\">" + period + "&nbsp;</td>") +
               "<td class=\"EventDesc\">" + name + "</td></tr>";
    };
    // A start time stands on the first day of an event alone: the trip has 10:00 on the 30th and a
    // plain row on the 2nd. An event dated without a time also gets a plain row, even with start
    // times switched on.
    const Case cases[] = {
        {"24 hours",
         {{"ShowStartTimes", "True"}},
         {{"10", timed("14", "05", "", "Talk")},
          {"12", timed("23", "30", "", "Late")},
          {"30", timed("10", "00", "", "Trip &lt;b&gt;")},
          {"2", untimed + "Trip &lt;b&gt;</td></tr>"},
          {"20", untimed + "Midnight</td></tr>"}}},
        {"12 hours",
         {{"ShowStartTimes", "True"}, {"TimeFormat", "12"}},
         {{"10", timed("2", "05", "PM", "Talk")}, {"30", timed("10", "00", "AM", "Trip &lt;b&gt;")}}},
        {"GMT offset 2",
         {{"ShowStartTimes", "True"}, {"GMTOffset", "2"}},
         {{"13", timed("1", "30", "", "Late")}, {"12", ""}}},
        {"GMT offset 5.5 keeps its minutes",
         {{"ShowStartTimes", "True"}, {"GMTOffset", "5.5"}},
         {{"13", timed("5", "00", "", "Late")}, {"10", timed("19", "35", "", "Talk")}}},
        {"no start times", {}, {{"10", untimed + "Talk</td></tr>"}, {"30", untimed + "Trip &lt;b&gt;</td></tr>"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = c.settings;
        settings["FirstDayOfWeek"] = "2";
        CalendarPage page(settings);
        page.query->xml = records;
        const std::string html = page.Render();
        const auto cells = Cells(html);
        ASSERT_EQ(cells.size(), 35u);
        for (const auto& [day, row] : c.rowsByDay) {
            const auto cell = std::find_if(cells.begin(), cells.end(), [&](const Cell& x) { return x.label == day; });
            ASSERT_NE(cell, cells.end());
            if (row.empty()) {
                EXPECT_THAT(cell->body, Not(HasSubstr("Late"))) << day;
            } else {
                EXPECT_THAT(cell->body, HasSubstr(row)) << day << ": " << cell->body;
            }
        }
        // the trip from the 30th to the 2nd, the event begun before the grid on its first two cells
        std::vector<std::string> tripDays, beforeDays;
        for (const Cell& cell : cells) {
            if (cell.body.find("Trip") != std::string::npos) {
                tripDays.push_back(cell.label);
            }
            if (cell.body.find("Long before") != std::string::npos) {
                beforeDays.push_back(cell.label);
            }
            // The two records that have to be skipped are the ones named "No start" and "Bad
            // start", so the word "start" in a cell gives away either of them.
            EXPECT_EQ(cell.body.find("start"), std::string::npos) << "records without a readable start are skipped";
        }
        // The finish day is included, and the offsets used above move neither end of the trip to
        // another day, so the same four days hold for every case. The longer event shows on the
        // part of it that lies inside the grid.
        EXPECT_THAT(tripDays, ::testing::ElementsAre("30", "31", "1", "2"));
        EXPECT_THAT(beforeDays, ::testing::ElementsAre("26", "27"));
        EXPECT_THAT(cells[4].body, ::testing::StartsWith("<table class=\"CalendarOffViewWeekdayEvents" +
                                                         page.StyleOf(calendarFeature) + "\">"));
    }
    {
        SCOPED_TRACE("no start field: no events");
        CalendarPage page(Settings{});
        // Without the attribute the start field id becomes 0. The query is still made, with "0
        // [0,3]" as its field list, but no record can be placed on a day, so the grid stays empty.
        page.view->attributes.erase("StartDateFormTemplateFieldId");
        page.query->xml = records;
        const std::string html = page.Render();
        EXPECT_EQ(Count(html, "CalendarCellEntry"), 0);
        EXPECT_EQ(page.query->asked.at(0), "0 [0,3]");
    }
}

TEST_F(CalendarViewTest, ThePagerMovesByOffsetsAndChosenMonths) {
    const std::string base = "/" + Id(pageA) + "/default.wq?";
    struct Case {
        std::string name, query;
        std::map<std::string, std::string> settings;
        std::string expected;
    };
    const std::string labels = "\"PreviousLink\"";
    // Links carry the offset from the default month and not from the month shown: at -1 the
    // neighbours are -2 and 0. Other parameters such as q=a stay in the links, and an offset
    // counts only together with the PageCalendar key of the instance.
    const Case cases[] = {
        {"no request: the default month",
         "",
         {{"NavType", "1"}},
         "<tr><td class=\"Previous\"><a href=\"" + base +
             "PageCalendar7=1&amp;Offset7=-1\"></a></td><td "
             "class=\"Date\">February 2015</td><td class=\"Next\"><a href=\"" +
             base + "PageCalendar7=1&amp;Offset7=1\"></a></td></tr></form></table>"},
        {"one month back",
         "q=a&PageCalendar7=1&Offset7=-1",
         {{"NavType", "1"}, {"PreviousLink", "< prev"}, {"NextLink", "next >"}, {"ShowPreviousNextMonthNames", "True"}},
         "<td class=\"Previous\"><a href=\"" + base +
             "q=a&amp;PageCalendar7=1&amp;Offset7=-2\">&lt; prevDecember</a>"
             "</td><td class=\"Date\">January 2015</td><td class=\"Next\"><a href=\"" +
             base + "q=a&amp;PageCalendar7=1&amp;Offset7=0\">Februarynext &gt;</a></td>"},
        {"an offset without the paging key", "Offset7=3", {{"NavType", "1"}}, "February 2015"},
        {"NavType 0: the date alone",
         "",
         {{"NavType", "0"}},
         "method=\"post\" style=\"margin: 0px;\"><tr><td class=\"Date\">February 2015</td></tr></form></table>"},
        {"a chosen month",
         "PageCalendar7=1&ExplicitMonth7=1&Month7=5&Year7=2016",
         {{"NavType", "2"}, {"ExplicitYearRange", "1"}, {"MonthLabelType", "1"}},
         "<option value=\"5\" selected=\"selected\">May</option>"},
        {"the year range",
         "",
         {{"NavType", "2"}, {"ExplicitYearRange", "1"}},
         "<select name=\"Year7\"><option value=\"2014\">2014</option><option value=\"2015\" "
         "selected=\"selected\">2015</option><option value=\"2016\">2016</option></select><input type=\"submit\" "
         "value=\"Go\" /></td>"},
        {"a year range above 50 is 50",
         "",
         {{"NavType", "2"}, {"ExplicitYearRange", "500"}},
         "<option value=\"1965\">1965</option>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarPage page(c.settings, c.query);
        const std::string html = page.Render();
        EXPECT_THAT(html, HasSubstr(c.expected)) << html;
    }
    {
        SCOPED_TRACE("a chosen month's links count from the default month");
        CalendarPage page(Settings{{"NavType", "1"}}, "PageCalendar7=1&ExplicitMonth7=1&Month7=5&Year7=2016");
        const std::string html = page.Render();
        EXPECT_THAT(html, HasSubstr("May 2016"));
        // May 2016 lies 15 months after the default month, February 2015, so the links around it
        // lead to 14 and 16.
        EXPECT_THAT(html, HasSubstr("Offset7=14\""));
        EXPECT_THAT(html, HasSubstr("Offset7=16\""));
        // The chosen month must not stay in the links, where it would compete with the new offset.
        // The text searched for is also the end of "ExplicitMonth7=", so both parameters are
        // covered.
        EXPECT_THAT(html, Not(HasSubstr("Month7=")));
        CalendarPage range(Settings{{"NavType", "2"}, {"ExplicitYearRange", "500"}});
        // Goes with the table entry for a range of 500: the range is cut to 50 years, 2015 - 50 =
        // 1965, so 1965 is offered and 1964 is not.
        EXPECT_THAT(range.Render(), Not(HasSubstr("<option value=\"1964\">")));
    }
}

TEST_F(CalendarViewTest, HostileRequestValuesShowTheDefaultMonthAndLinksStayEncoded) {
    for (const std::string& value : wq::test::HostileValues()) {
        SCOPED_TRACE(Percent(value));
        const std::string v = Percent(value);
        struct Case {
            std::string query, month;
        };
        // Each case spoils one parameter and leaves the others usable. A bad paging key or offset
        // shows the default month, and so does a bad month or year. A bad ExplicitMonth switches
        // off the choice of month, so the offset of 1 counts and gives March.
        const Case cases[] = {
            {"PageCalendar7=" + v + "&Offset7=1", "February 2015"},
            {"PageCalendar7=1&Offset7=" + v, value == "-1" ? "January 2015" : "February 2015"},
            {"PageCalendar7=1&ExplicitMonth7=" + v + "&Offset7=1&Month7=5&Year7=2016", "March 2015"},
            {"PageCalendar7=1&ExplicitMonth7=1&Month7=" + v + "&Year7=2016", "February 2015"},
            {"PageCalendar7=1&ExplicitMonth7=1&Month7=5&Year7=" + v, "February 2015"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.query);
            // Adds a parameter the calendar does not know, with the value in both its name and its
            // content. The pager copies such parameters into its links, which is where their
            // encoding is checked.
            CalendarPage page(Settings{{"NavType", "1"}}, c.query + "&q" + v + "=" + v);
            const std::string html = page.Render();
            EXPECT_THAT(html, HasSubstr("<td class=\"Date\">" + c.month + "</td>"));
            const std::size_t action = html.find("action=\"");
            ASSERT_NE(action, std::string::npos);
            const std::string pager = html.substr(action, html.find("</table>") - action);
            // Two addresses are cut out, each up to its closing quote: the action of the form,
            // whose opening text is 8 characters long, and the first link, whose opening text is
            // 6.
            for (const std::string& href :
                 {pager.substr(8, pager.find('"', 8) - 8),
                  pager.substr(pager.find("href=\"") + 6,
                               pager.find('"', pager.find("href=\"") + 6) - pager.find("href=\"") - 6)}) {
                // The NUL is added as a single character, because a string literal converted to
                // std::string would end at it and the check would miss it. The ampersand is not in
                // the set, since the links use it to separate their parameters.
                EXPECT_EQ(href.find_first_of(std::string("<>'\"\r\n\\") + '\0'), std::string::npos) << href;
            }
        }
    }
}

TEST_F(CalendarViewTest, AStrangeDefaultDateIsReadAsARelativeDate) {
    // The text is no plain date and is worked out from today, February 10, 2015 on the fixed
    // clock, so one month more gives March.
    CalendarPage page(Settings{{"DefaultDate", "Now Plus 1 Months"}});
    EXPECT_THAT(page.Render(), HasSubstr("<td class=\"Date\">March 2015</td>"));
    // A text that means nothing as a date shows the current month. The February here comes from
    // the clock, as this setting takes the place of the page's usual default date.
    CalendarPage other(Settings{{"DefaultDate", "whenever"}});
    EXPECT_THAT(other.Render(), HasSubstr("<td class=\"Date\">February 2015</td>"));
}

} // namespace
} // namespace wq::page::test
