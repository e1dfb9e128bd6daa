// The basket item editor's text through doubles of the basket item, the placed instance, its template, views and
// output page, and the sale view: tag 20.0 draws the sale view's form for the item's recorded instance with the item,
// its details document and its recorded parameter string (not the page's); other tags go to the standard formatter;
// damaged details replace the whole text by the message, and an instance that is missing or does not place a sale
// view of its own template gives the message in the tag's place.

#include "tests/page/text/QueryDoubles.h"
#include "tests/page/text/TextSiteFixture.h"

#include "core/common/NotBuilt.h"
#include "core/shop/OrderItem.h"
#include "page/text/EditCartItemFormatter.h"
#include "page/text/SaleViewFormatter.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr long kTemplateId = 40;
constexpr long kInstanceId = 7;
constexpr long kSaleViewId = 61;
constexpr long kListViewId = 62;
constexpr long kOtherTemplatesViewId = 63;
const std::string kMessage(EditCartItemFormatter::kNotFoundMessage);

struct ItemDouble : OrderItem {
    std::string details;
    std::string DetailsXml() override { return details; }
};

// The sale view: what it was configured with and given, and its form as "[form parameters]".
struct SaleViewDouble : SaleViewFormatter {
    Calls* calls = nullptr;
    void CartItem(std::shared_ptr<OrderItem> item) override {
        calls->push_back(std::string("item ") + (item ? static_cast<ItemDouble&>(*item).details.substr(0, 5) : ""));
    }
    void CartItemDom(platform::XmlDocumentPtr dom) override {
        calls->push_back("details " + dom->documentElement()->getAttribute("Choice").value_or(""));
    }
    void Configure(WqClass&, formTemplate& formTemplate, FormTemplateInstance* instance, Feature& templateFeature,
                   QueryOutputPage&, FormTemplateView* view) override {
        calls->push_back("sale view " + std::to_string(instance->InstanceId()) + " " +
                         std::to_string(view->FeatureId()) + " " +
                         std::to_string(templateFeature.FeatureId() == formTemplate.FeatureId()));
    }
    std::string GetViewHtml(EmbedParam& param) override { return "[form " + param.ParentParamStr() + "]"; }
    void ShutDown() override { calls->push_back("sale view shut down"); }
};

struct SaleFactory : ViewFormatterFactory {
    std::shared_ptr<SaleViewFormatter> NewSaleViewFormatter() override { return With<SaleViewDouble>(); }
};

class EditCartItemTest : public TextSiteTest {
protected:
    static inline long templateFeature = 0, otherTemplateFeature = 0;

    void SetUp() override {
        TextSiteTest::SetUp();
        if (templateFeature == 0) {
            for (long* feature : {&templateFeature, &otherTemplateFeature}) {
                *feature = AddBareFeature(FormTemplateComponent, "T");
            }
        }
    }
    static void TearDownTestSuite() {
        templateFeature = 0;
        TextSiteTest::TearDownTestSuite();
    }

    struct BasketPage {
        QueryServices services;
        Calls calls;
        std::shared_ptr<SaleFactory> factory = std::make_shared<SaleFactory>();
        std::shared_ptr<QueryDouble> query = std::make_shared<QueryDouble>();
        std::shared_ptr<InstanceDouble> instance = std::make_shared<InstanceDouble>();
        std::shared_ptr<ItemDouble> item = std::make_shared<ItemDouble>();
        std::unique_ptr<Request> request;

        explicit BasketPage(const std::string& queryString = "page=own") {
            services.siteId = site;
            request = std::make_unique<Request>(pageA, queryString, "", [this](wq::Visit& visit) {
                visit.SetFeaturesFactory([this] {
                    auto features = std::make_shared<QueryFeatures>();
                    features->services = &services;
                    return features;
                });
            });
            factory->calls = &calls;
            request->Facade().SetFormatterFactory(factory);
            query->calls = &calls;
            auto formTemplate = std::make_shared<TemplateDouble>();
            formTemplate->calls = &calls;
            formTemplate->featureId = templateFeature;
            formTemplate->query = query;
            services.templates[kTemplateId] = formTemplate;
            instance->formTemplateId = kTemplateId;
            instance->instanceId = kInstanceId;
            instance->view = std::to_string(kSaleViewId);
            services.instances[kInstanceId] = instance;
            AddView(kSaleViewId, FormTemplateSaleView, templateFeature);
            AddView(kListViewId, 1, templateFeature);
            AddView(kOtherTemplatesViewId, FormTemplateSaleView, otherTemplateFeature);
            item->details = Details(std::to_string(kInstanceId), "colour=red&amp;size=2");
        }
        void AddView(long featureId, long type, long ofTemplate) {
            auto view = std::make_shared<ViewDouble>();
            view->featureId = featureId;
            view->viewType = type;
            view->templateFeatureId = ofTemplate;
            services.views[featureId] = view;
        }
        static std::string Details(const std::string& instanceId, const std::string& parameters) {
            return "<Item FormTemplateInstanceId=\"" + instanceId + "\" ParameterString=\"" + parameters +
                   "\" Choice=\"blue\"/>";
        }
        std::string Format(const std::string& text) {
            return request->Facade().FormatEditCartItemText(text, nullptr, item);
        }
    };
};

TEST_F(EditCartItemTest, TheEditTagDrawsTheSaleViewFormOfTheItem) {
    BasketPage page;
    const std::string clear = "../v/wq/ClearQueryCookies.wq?0=" + Id(site);
    // other tags are the standard formatter's; minors of 20 other than 0 are nothing
    EXPECT_EQ(page.Format("<p><#Embed.29.4#></p><#Embed.20.3#>"), "<p>" + clear + "</p>");
    EXPECT_THAT(page.calls, IsEmpty());

    // two forms in one text: each its own sale view, output page and template feature, all shut down; the sale view
    // sees the recorded parameter string, not the page's "page=own"
    EXPECT_EQ(page.Format("<#Embed.20.0#>|<#Embed.29.4#>|&lt;#Embed.20.0#&gt;"),
              "[form colour=red&size=2]|" + clear + "|[form colour=red&size=2]");
    const std::vector<std::string> one = {
        "output page of " + Id(kInstanceId) + " colour=red&size=2 1",
        "sale view " + Id(kInstanceId) + " " + Id(kSaleViewId) + " 1",
        "details blue",
        "item <Item",
        "sale view shut down",
        "query shut down",
    };
    std::vector<std::string> twice = one;
    twice.insert(twice.end(), one.begin(), one.end());
    EXPECT_EQ(page.calls, twice);
}

TEST_F(EditCartItemTest, DamagedDetailsReplaceTheWholeText) {
    for (const std::string details : {"", "<Item FormTemplateInstanceId=\"7\"", "not xml", "<a/><b/>"}) {
        SCOPED_TRACE(details);
        BasketPage page;
        page.item->details = details;
        EXPECT_EQ(page.Format("before <#Embed.20.0#> <#Embed.29.4#> after"), kMessage);
        EXPECT_THAT(page.calls, IsEmpty());
    }
}

TEST_F(EditCartItemTest, AnItemWhoseInstanceDrawsNoSaleViewGivesTheMessageInTheTagsPlace) {
    struct Case {
        std::string name;
        std::string instanceId; // in the details
        std::string view;       // the instance's View
        long rowId;             // the instance's id once read: 0 for a missing row
    };
    const Case cases[] = {
        {"no instance id", "", "61", kInstanceId},
        {"an id that is no number", "7x", "61", kInstanceId},
        {"a 30-digit id", "123456789012345678901234567890", "61", kInstanceId},
        {"a negative id", "-7", "61", kInstanceId},
        {"a missing instance", "7", "61", 0},
        {"a built-in view", "7", "table", kInstanceId},
        {"a view that is no whole number", "7", "61.5", kInstanceId},
        {"a view of another type", "7", Id(kListViewId), kInstanceId},
        {"a sale view of another template", "7", Id(kOtherTemplatesViewId), kInstanceId},
        {"a view without a row", "7", "99", kInstanceId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasketPage page;
        page.item->details = BasketPage::Details(c.instanceId, "a=1");
        page.instance->view = c.view;
        page.instance->instanceId = c.rowId;
        EXPECT_EQ(page.Format("<p><#Embed.20.0#></p>"), "<p>" + kMessage + "</p>");
        EXPECT_THAT(page.calls, IsEmpty());
    }
}

TEST_F(EditCartItemTest, WithoutAConfiguredItemNothingIsFormatted) {
    BasketPage page;
    EditCartItemFormatter formatter;
    EmbedParam param("");
    EXPECT_EQ(wq::test::ErrorNumberOf([&] { formatter.FormatText(0, "x", param); }), ErrorNumber::ObjectVariableNotSet);
    // an order line that was never configured reads as line zero, without details: it formats without raising
    page.item = nullptr;
    EXPECT_EQ(wq::test::ErrorNumberOf(
                  [&] { page.request->Facade().FormatEditCartItemText("x", nullptr, std::make_shared<OrderItem>()); }),
              0);
}

} // namespace
} // namespace wq::page::test
