// Grants of template sites and components down a tree made by the test, the template-site lists built on them, the
// documents the site-manager pages exchange, mail blind copies, and the component store, bank and delivery
// components of the catalogue.

#include "tests/core/sites/TreeFixture.h"

#include "core/billing/AccountComponent.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/shop/IDeliveryComponent.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/shop/OrderProcessorFEature.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/shop/QuenlowDeliveryC.h"
#include "core/shop/QuenlowRenewalDC.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "tests/support/ErrorNumberOf.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> Ids(const std::shared_ptr<platform::Recordset>& rs, const char* field) {
    std::vector<std::string> ids;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        ids.push_back(platform::CStr(rs->Fields()[field].Value()));
    }
    return ids;
}

std::shared_ptr<platform::XmlDocument> Xml(std::string_view text) {
    auto doc = platform::XmlDocument::Create();
    EXPECT_TRUE(doc->loadXML(text));
    return doc;
}

class SiteGrantsTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        Row(900, kTop, 0, ", template", ", -1");
        Row(901, kTop, 0, ", template", ", -1");
        Row(40, kTop, 9); // another user's site at the top
    }
    // "site user link use recursive barred" of every grant row.
    static std::vector<std::string> Grants() {
        return Admin().Rows("SELECT CONCAT(siteid, ' ', userid, ' ', grantlinkint, ' ', grantuse, ' ', "
                            "grantrecursiveuse, ' ', barredbyparent) FROM wq_wendquill.sitegrant ORDER BY siteid, "
                            "userid, grantlinkint");
    }
};

TEST_F(SiteGrantsTest, AGrantIsOneRowAndWithNeitherFlagNone) {
    auto visit = Visit();
    auto sites = visit->Sites();
    sites->SetGrant(kTop, 7, SiteGrantSiteTemplate, 900, true, false);
    sites->SetGrant(kTop, 7, SiteGrantSiteTemplate, 900, true, false);
    EXPECT_THAT(Grants(), ElementsAre("91001 7 900 -1 0 0"));
    sites->SetGrant(kTop, 7, SiteGrantSiteTemplate, 900, false, false);
    EXPECT_THAT(Grants(), IsEmpty());
}

TEST_F(SiteGrantsTest, WithdrawingRecursiveUseBarsTheGrantsItCoveredOverThreeLevelsAndGrantingItFreesThem) {
    auto visit = Visit();
    auto sites = visit->Sites();
    sites->SetGrant(kTop, 7, SiteGrantSiteTemplate, 900, true, true);
    sites->SetGrant(kReseller, 0, SiteGrantSiteTemplate, 900, true, true);
    sites->SetGrant(kCustomer, 0, SiteGrantSiteTemplate, 900, true, false);
    sites->SetGrant(40, 0, SiteGrantSiteTemplate, 900, true, false);     // owned by user 9: not covered by 7's grant
    sites->SetGrant(kReseller, 0, SiteGrantComponent, 900, true, false); // a component of the same number
    sites->SetGrant(kTop, 7, SiteGrantSiteTemplate, 900, true, false);
    EXPECT_THAT(Grants(), ElementsAre("40 0 900 -1 0 0", "91001 7 900 -1 0 0", "91002 0 900 -1 -1 -1",
                                      "91002 0 900 -1 0 0", "91003 0 900 -1 0 -1"));
    sites->SetGrant(kTop, 7, SiteGrantSiteTemplate, 900, true, true);
    EXPECT_THAT(Grants(), ElementsAre("40 0 900 -1 0 0", "91001 7 900 -1 -1 0", "91002 0 900 -1 -1 0",
                                      "91002 0 900 -1 0 0", "91003 0 900 -1 0 0"));
    // A recursive grant to all users keeps covering the children when the user's own is withdrawn.
    sites->SetGrant(kTop, 0, SiteGrantSiteTemplate, 900, false, true);
    sites->SetGrant(kTop, 7, SiteGrantSiteTemplate, 900, false, false);
    EXPECT_EQ(Admin().Scalar("SELECT SUM(barredbyparent) FROM wq_wendquill.sitegrant"), "0");
}

TEST_F(SiteGrantsTest, TemplateListsFollowTheGrants) {
    auto visit = Visit();
    auto sites = visit->Sites();
    EXPECT_THAT(Ids(sites->GetSiteTemplateForCreationRs(kTop, 7), "siteid"), IsEmpty());
    sites->SetGrant(kTop, 0, SiteGrantSiteTemplate, 900, true, false);
    EXPECT_THAT(Ids(sites->GetSiteTemplateForCreationRs(kTop, 7), "siteid"), ElementsAre("900"));
    EXPECT_THAT(Ids(sites->GetSiteTemplateForCreationRs(kTop, 7, 901), "siteid"), IsEmpty());
    EXPECT_THAT(Ids(sites->GetSiteTemplateRs(kCustomer, false, false), "siteid"), ElementsAre("900", "901"));
    EXPECT_EQ(sites->GetSiteTemplateGrantDom(kTop, 7)->documentElement()->xml(),
              "<Grants><Grant GrantLinkInt=\"900\" UserId=\"0\" GrantUse=\"1\" GrantRecursiveUse=\"0\"/></Grants>");
}

TEST_F(SiteGrantsTest, ASiteGrantsOnlyTheTemplatesItMayPassOn) {
    Row(902, kReseller, 0, ", template", ", -1"); // made under the reseller
    auto visit = Visit();
    auto sites = visit->Sites();
    sites->SetGrant(kTop, 7, SiteGrantSiteTemplate, 900, true, true);
    auto reseller = sites->GetSite(kReseller);
    EXPECT_EQ(sites->GetSiteTemplateForSiteGrantDom(*reseller)->documentElement()->xml(),
              "<SiteTemplates><SiteTemplate SiteId=\"900\" Suspended=\"0\"><SiteName>Site 900</SiteName>"
              "</SiteTemplate><SiteTemplate SiteId=\"902\" Suspended=\"0\"><SiteName>Site 902</SiteName>"
              "</SiteTemplate></SiteTemplates>");
    auto nodes = Xml("<Grants><Grant GrantLinkInt=\"901\" GrantUse=\"1\" GrantRecursiveUse=\"1\"/>"
                     "<Grant GrantLinkInt=\"902\" GrantUse=\"1\" GrantRecursiveUse=\"0\"/></Grants>");
    EXPECT_TRUE(sites->UpdateSiteTemplateGrants(*reseller, 8, nodes->selectNodes("//Grant")));
    EXPECT_THAT(Grants(), ElementsAre("91001 7 900 -1 -1 0", "91002 8 902 -1 0 0"));
    // A visit of the customer may not write the reseller's grants.
    auto bound = SiteBoundVisit(kCustomer);
    EXPECT_FALSE(bound->Sites()->UpdateSiteTemplateGrants(*bound->Sites()->GetSite(kReseller), 8,
                                                          nodes->selectNodes("//Grant")));
    EXPECT_EQ(Grants().size(), 2u);
}

// ---------------------------------------------------------------- mail blind copies

TEST_F(SiteGrantsTest, BlindCopiesAreStoredOnceAndReadWithTheAncestors) {
    Row(41, kCustomer, 0, ", deleted", ", -1");
    auto visit = Visit();
    auto sites = visit->Sites();
    const std::string tooLong(51, 'x');
    sites->SetBccs(kCustomer, "a@example.com,,B@example.com, A@example.com,a@example.com  ," + tooLong);
    EXPECT_THAT(Admin().Rows("SELECT emailaddress FROM wq_wendquill.mailbcc WHERE siteid = '91003' ORDER BY 1"),
                ElementsAre(" A@example.com", "a@example.com", "B@example.com"));
    sites->SetBccs(kReseller, "a@example.com,r@example.com");
    sites->SetBccs(41, "binned@example.com");
    EXPECT_THAT(Ids(sites->GetBccRs(kCustomer, true), "emailaddress"),
                ::testing::UnorderedElementsAre(" A@example.com", "a@example.com", "B@example.com", "r@example.com"));
    EXPECT_THAT(Ids(sites->GetBccRs(kReseller), "emailaddress"), ElementsAre("a@example.com", "r@example.com"));
    EXPECT_THAT(Ids(sites->GetBccRs(41), "emailaddress"), IsEmpty());
    sites->SetBccs(kReseller, ",,");
    EXPECT_THAT(Ids(sites->GetBccRs(kReseller), "emailaddress"), IsEmpty());
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), ::testing::HasSubstr("SetBccs"));
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), ::testing::Not(::testing::HasSubstr("xxxxxxxx")));
    // A site below may not set its parent's list.
    auto bound = SiteBoundVisit(kCustomer);
    EXPECT_EQ(ErrorNumberOf([&] { bound->Sites()->SetBccs(kReseller, "x@example.com"); }), 70);
}

// ---------------------------------------------------------------- the component catalogue

class ComponentsTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // Listed: 400 (Secure Page) and 1800 (Quenlow Delivery, for webmasters only); 100 (Login) is mandatory;
        // 900 is unpublished and 300 (Layout) is never listed.
        Admin().Exec({"UPDATE wq_wendquill.component SET published = 0, mandatory = 0",
                      "UPDATE wq_wendquill.component SET published = -1, available = -1 WHERE componentid IN(100, "
                      "300, 400, 1800, 1900, 5500)",
                      "UPDATE wq_wendquill.component SET mandatory = -1 WHERE componentid = 100",
                      "UPDATE wq_wendquill.component SET available = 0 WHERE componentid IN(1900, 5500)"});
        AddUser(kTop, 1, "webmaster", "webmaster");
        AddUser(kTop, 2, "editor", "editors");
    }
    void TearDown() override { Admin().Exec("UPDATE wq_wendquill.component SET published = -1, mandatory = 0"); }
};

TEST_F(ComponentsTest, StoreAndBankListsLeaveOutTheWebmastersComponentsForOtherUsers) {
    auto visit = WithDoubles(SiteDatabaseFixture::SiteVisit(kTop));
    auto components = visit->Components();
    auto webmaster = visit->Users()->GetUser(kTop, 1);
    auto editor = visit->Users()->GetUser(kTop, 2);
    EXPECT_THAT(Ids(components->GetAllowedComponentRs(webmaster.get()), "componentid"),
                ElementsAre("100", "1800", "400"));
    EXPECT_THAT(Ids(components->GetComponentStoreRs(webmaster.get()), "componentid"), ElementsAre("1800", "400"));
    EXPECT_THAT(Ids(components->GetComponentStoreRs(editor.get()), "componentid"), ElementsAre("400"));
    EXPECT_THAT(Ids(components->GetComponentStoreRs(nullptr), "componentid"), ElementsAre("1800", "400"));
    components->AddToBank(400, 2);
    components->AddToBank(400, 1);
    components->AddToBank(1800, 1);
    components->AddToBank(900, 1);
    EXPECT_THAT(Ids(components->GetComponentBankRs(editor.get()), "quantity"), ElementsAre("3"));
    EXPECT_THAT(Ids(components->GetComponentBankRs(webmaster.get()), "componentid"), ElementsAre("1800", "400"));
    components->ClearFromBank(1800);
    EXPECT_THAT(Ids(components->GetComponentBankRs(webmaster.get()), "componentid"), ElementsAre("400"));
}

TEST_F(ComponentsTest, TakingFromTheBankTakesOnlyWhatIsThere) {
    auto visit = WithDoubles(SiteDatabaseFixture::SiteVisit(kTop));
    auto components = visit->Components();
    components->AddToBank(400, 3);
    components->AddToBank(900, 1);
    components->AddToBank(1800, 1);
    visit->SetCurrentUser2(2, "");
    EXPECT_FALSE(components->TakeFromBank(1800, 1)); // not in the editor's store
    EXPECT_FALSE(components->TakeFromBank(900, 1));  // not in anyone's store
    EXPECT_FALSE(components->TakeFromBank(400, 4));
    EXPECT_FALSE(components->TakeFromBank(400, 0));
    EXPECT_TRUE(components->TakeFromBank(400, 1));
    EXPECT_TRUE(components->RemoveFromBank(400, 2));
    EXPECT_FALSE(components->TakeFromBank(400, 1));
    visit->SetCurrentUser2(1, "");
    EXPECT_TRUE(components->TakeFromBank(1800, 1));
    EXPECT_EQ(Admin().Scalar("SELECT GROUP_CONCAT(componentid) FROM wq_91001.componentbank"), "900");
}

TEST_F(ComponentsTest, ASiteMayGrantWhatItsParentGrantedItsOwnerWithRecursiveUse) {
    auto visit = Visit();
    auto components = visit->Components();
    auto sites = visit->Sites();
    auto top = sites->GetSite(kTop);
    auto reseller = sites->GetSite(kReseller);
    const auto all = Ids(components->GetSiteComponentRs(*top), "componentid");
    EXPECT_EQ(all.size(), std::stoul(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.component WHERE mandatory=0")));
    EXPECT_THAT(Ids(components->GetSiteComponentRs(*reseller), "componentid"), IsEmpty());
    sites->SetGrant(kTop, 7, SiteGrantComponent, 400, true, true);
    sites->SetGrant(kTop, 7, SiteGrantComponent, 1800, true, false);
    EXPECT_EQ(components->GetComponentForSiteGrantsDom(*reseller)->documentElement()->xml(),
              "<Components><Component ComponentId=\"400\"><ComponentName>Secure Page</ComponentName></Component>"
              "</Components>");
    auto nodes = Xml("<Grants><Grant GrantLinkInt=\"400\" GrantUse=\"1\" GrantRecursiveUse=\"0\"/>"
                     "<Grant GrantLinkInt=\"1800\" GrantUse=\"1\" GrantRecursiveUse=\"0\"/></Grants>");
    EXPECT_TRUE(components->UpdateComponentGrants(*reseller, 8, nodes->selectNodes("//Grant")));
    EXPECT_EQ(components->GetComponentGrantDom(kReseller, 8)->documentElement()->xml(),
              "<Grants><Grant GrantLinkInt=\"400\" UserId=\"8\" GrantUse=\"1\" GrantRecursiveUse=\"0\"/></Grants>");
}

// Feature rows of the delivery classes' components.
struct ComponentFeatures : TreeFeatures {
    using TreeFeatures::TreeFeatures;
    std::shared_ptr<wq::OrderProcessorFeatures> shop;
    Service<wq::OrderProcessorFeatures> OrderProcessorFeatures() override { return shop; }
};

struct DoubleItem : OrderItem {
    long DeliveryFeatureId() override { return 12; }
};
struct DoubleOrder : Order {
    TreeCalls* calls;
    explicit DoubleOrder(TreeCalls* record) : calls(record) {}
    std::shared_ptr<OrderItem> GetOrderItem(long id) override {
        calls->Add("item " + std::to_string(id));
        return std::make_shared<DoubleItem>();
    }
};
struct DoubleShop : OrderProcessorFEature {
    TreeCalls* calls;
    explicit DoubleShop(TreeCalls* record) : calls(record) {}
    std::shared_ptr<Order> GetOrder(long id) override {
        calls->Add("order " + std::to_string(id));
        return std::make_shared<DoubleOrder>(calls);
    }
};
struct DoubleShops : OrderProcessorFeatures {
    TreeCalls* calls;
    Visit* visit;
    DoubleShops(TreeCalls* record, Visit* owner) : calls(record), visit(owner) {}
    std::shared_ptr<OrderProcessorFEature> GetOrderProcessorFeatureByFeatureId(long id) override {
        calls->Add("shop " + std::to_string(id) + " in site " + std::to_string(visit->ContextSiteId()));
        return std::make_shared<DoubleShop>(calls);
    }
};

TEST_F(ComponentsTest, DeliveryComponentsComeForTheirThreeComponentsOnly) {
    Admin().Exec("INSERT INTO wq_91001.feature(featureid, componentid) VALUES(11, 1800), (12, 5500), (13, 1900), "
                 "(14, 400)");
    auto visit = WithDoubles(SiteDatabaseFixture::SiteVisit(kTop));
    auto components = visit->Components();
    auto features = std::make_shared<Features>();
    features->Configure(visit.get());
    auto make = [&](long featureId) { return components->CreateDeliveryComponent(features->GetFeature(featureId)); };
    EXPECT_NE(std::dynamic_pointer_cast<QuenlowDeliveryC>(make(11)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<QuenlowRenewalDC>(make(12)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<AccountComponent>(make(13)), nullptr);
    EXPECT_EQ(make(14), nullptr);
    EXPECT_EQ(components->CreateDeliveryComponent(nullptr), nullptr);
    Admin().Exec("DELETE FROM wq_91001.feature");
}

// A background visit whose shop features are doubles that tell in which site they were asked.
class DeliveryTest : public ComponentsTest {
protected:
    ScopedVisit ShopVisit() {
        auto visit = SiteDatabaseFixture::MasterVisit();
        wq::Visit* raw = visit.get();
        visit->SetFeaturesFactory([this, raw] {
            auto features = std::make_shared<ComponentFeatures>(&calls_, &texts_, &siteManagerSettings_);
            features->shop = std::make_shared<DoubleShops>(&calls_, raw);
            return features;
        });
        return visit;
    }
};

TEST_F(DeliveryTest, TheDeliveryRequestRunsInTheOrdersSiteAndSwitchesBack) {
    Admin().Exec("INSERT INTO wq_91002.feature(featureid, componentid) VALUES(12, 400)");
    auto visit = ShopVisit();
    auto request = Xml("<DeliveryComponentRequest SiteId=\"91002\" OrderProcessorFeatureId=\"5\" OrderId=\"6\" "
                       "OrderItemId=\"7\"/>");
    // Feature 12 of the order's site is no delivery component: nothing is delivered.
    EXPECT_FALSE(visit->Components()->HandleDeliveryComponentRequest(*request));
    EXPECT_THAT(Calls(), ElementsAre("shop 5 in site 91002", "order 6", "item 7"));
    EXPECT_EQ(visit->ContextSiteId(), 0);
    Admin().Exec("DELETE FROM wq_91002.feature");
}

TEST_F(DeliveryTest, AFailingDeliverySwitchesTheContextBack) {
    Admin().Exec("INSERT INTO wq_91002.feature(featureid, componentid) VALUES(12, 1900)");
    auto visit = ShopVisit();
    auto request = Xml("<DeliveryComponentRequest SiteId=\"91002\" OrderProcessorFeatureId=\"5\" OrderId=\"6\" "
                       "OrderItemId=\"7\"/>");
    // The account component answers that it delivered nothing: the request is not handled, the context is back.
    EXPECT_FALSE(visit->Components()->HandleDeliveryComponentRequest(*request));
    EXPECT_EQ(visit->ContextSiteId(), 0);
    Admin().Exec("DELETE FROM wq_91002.feature");
}

} // namespace
} // namespace wq::test
