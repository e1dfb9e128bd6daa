// The OAuth consumer feature's page on the set-up's root site: the configuration XML of its consumers (parsed back
// from the page head, every secret empty), the tab, the list-box holder, buttons and branding, a feature without
// consumers, the lock notice while another user holds the configuration lock, and hostile values read back equal
// with no secret anywhere in the page.

#include "core/features/Features.h"
#include "core/feeds/OAuth.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/components/BoxComponentPages.h"
#include "page/components/OAuthConsumerComponentPage.h"
#include "page/components/WqEditUtilities.h"
#include "platform/xml/XmlDocument.h"
#include "tests/page/text/TextSiteFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/ScriptVariable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Renders the consumer page through its Main method, then checks the returned body and what the
// call leaves on the page object: the head with the configuration XML and the file links.
// Consumers are stored through the feature's own interface first, in a visit that ends before the
// rendering request begins. Each stored secret contains this marker, so one search of head plus
// body shows whether a secret got out by any route. The tests share one database, where a
// rendering can leave an edit lock for its user, so a test that depends on the lock clears the
// userlock table first.
constexpr const char* kMarker = "MARKER-page-secret";

class OAuthConsumerPageTest : public TextSiteTest {
protected:
    // The base set-up has to run first, since the visit, both features and the user need its site.
    // The ids are shared by the whole suite, so data added to one of these features stays visible
    // to the tests that follow.
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        consumers = visit->Features()->InsertFeature2(OAuthConsumerComponent, "Services", 0, 0, false);
        empty = visit->Features()->InsertFeature2(OAuthConsumerComponent, "No services", 0, 0, false);
        Require(consumers > 0 && empty > 0, "the consumer pages were not inserted");
        holder = visit->Users()->CreateUser(site, "holder", "Holder-Pass-1", true)->UserId();
    }
    // The text of the script variable g_sConfigXml in the page head, its escapes undone.
    static std::string ConfigXml(const std::string& head) { return wq::test::ScriptVariable(head, "g_sConfigXml"); }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed load
    // is therefore recorded together with the XML, and the caller still gets a document and goes
    // on.
    static platform::XmlDocumentPtr Parsed(const std::string& xml) {
        auto document = platform::XmlDocument::Create();
        EXPECT_TRUE(document->loadXML(xml)) << xml;
        return document;
    }
    // Gets its single consumer in the first test, which expects to find exactly one.
    static inline long consumers = 0;
    // Must stay without consumers, as the empty-list test expects no child nodes.
    static inline long empty = 0;
    static inline long holder = 0;
};

TEST_F(OAuthConsumerPageTest, TheWebmasterSeesTheConsumersWithoutTheirSecrets) {
    // Checks the factory as well: the cast gives null if the component number is mapped to another
    // page class.
    EXPECT_NE(dynamic_cast<OAuthConsumerComponentPage*>(NewComponentPage(OAuthConsumerComponent).get()), nullptr);
    long id = 0;
    {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        auto consumer = visit->Features()->OAuth()->CreateConsumer(consumers);
        consumer->Name("Status service");
        consumer->ConsumerKey("key-1");
        consumer->Secret(kMarker);
        consumer->RequestTokenUrl("https://p.example/request");
        // The two request methods differ on purpose, as do height and width below: Post must come
        // back as 1 and Put as 2, so swapped attributes would show.
        consumer->RequestTokenMethod(OAuthRequestMethodPost);
        consumer->AuthenticateUrl("https://p.example/authorize");
        consumer->AccessTokenUrl("https://p.example/access");
        consumer->AccessTokenMethod(OAuthRequestMethodPut);
        consumer->CallbackUserNameParam("screen_name");
        consumer->WindowHeight(500);
        consumer->WindowWidth(700);
        consumer->Update();
        id = consumer->ConsumerId();
    }
    // A lock left by another user would replace the list with the notice and fail the body
    // comparison below.
    Admin().Exec("DELETE FROM " + Db() + ".userlock");
    Request request(consumers, "");
    request.LogInAsWebmaster();
    const std::string body = OAuthConsumerComponentPage().Main(request.page);
    WqEditUtilities& edit = request.page.EditUtilities();
    // The whole body is compared, so additional markup fails too. ListBoxDiv is expected empty
    // because the consumers travel in the head's script variable, not in the body.
    EXPECT_EQ(body, "<div class=\"wqEditTabBar\"><ul>" + edit.GetTabHtml("ConfigTab", "", "", "Configuration", true) +
                        "</ul></div><div style=\"clear: both;\"></div>"
                        "<div class=\"wqEditStdPadding wqEditSection\" id=\"MainBody\"><div id=\"ListBoxDiv\"></div>"
                        "</div>" +
                        edit.GetEditButtonsHtml() + edit.GetBrandingHtml());
    const std::string head = request.page.ExtraHeadHtml();
    auto document = Parsed(ConfigXml(head));
    const auto list = document->selectNodes("/Response/Config/Consumers/Consumer");
    ASSERT_EQ(list.length(), 1);
    const auto consumer = list.item(0);
    EXPECT_EQ(consumer->getAttribute("ConsumerId").value_or(""), std::to_string(id));
    EXPECT_EQ(consumer->getAttribute("RequestTokenMethod").value_or(""), "1");
    EXPECT_EQ(consumer->getAttribute("AccessTokenMethod").value_or(""), "2");
    EXPECT_EQ(consumer->getAttribute("WindowHeight").value_or(""), "500");
    EXPECT_EQ(consumer->getAttribute("WindowWidth").value_or(""), "700");
    // Joining the children as name=text pins their order, their number and the empty Secret
    // element in one comparison; a Secret element that was left out would fail as well.
    std::string children;
    for (const auto& child : consumer->childNodes()) {
        children += child->nodeName() + "=" + child->text() + "|";
    }
    EXPECT_EQ(children, "Name=Status service|ConsumerKey=key-1|Secret=|RequestTokenUrl=https://p.example/request|"
                        "AuthenticateUrl=https://p.example/authorize|AccessTokenUrl=https://p.example/access|"
                        "CallbackUserNameParam=screen_name|");
    EXPECT_THAT(head + body, Not(HasSubstr(kMarker)));
    std::string links;
    // Joined with a separator so that the check below pins these five files as neighbours in this
    // order, while other links may stand before or after them.
    for (const auto& link : request.page.BottomCacheBlock().FileLinks()) {
        links += link.Url() + "|";
    }
    EXPECT_THAT(links, HasSubstr("../v/css/wqEditPage.css|../v/css/wqEdit.css|../v/js/OAuthConsumer/default.js|"
                                 "../v/js/wqListBox.js|../v/js/wqDrag.js|"));
    EXPECT_TRUE(request.page.GenericsDone());
    EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
}

TEST_F(OAuthConsumerPageTest, AFeatureWithoutConsumersHasAnEmptyList) {
    Request request(empty, "");
    request.LogInAsWebmaster();
    OAuthConsumerComponentPage().Main(request.page);
    auto document = Parsed(ConfigXml(request.page.ExtraHeadHtml()));
    // The one node counted here is the enclosing Consumers element, which has to be present even
    // when it holds nothing.
    const auto list = document->selectNodes("/Response/Config/Consumers");
    ASSERT_EQ(list.length(), 1);
    EXPECT_FALSE(list.item(0)->hasChildNodes());
}

TEST_F(OAuthConsumerPageTest, WhileAnotherUserHoldsTheLockTheNoticeTakesTheListsPlace) {
    Admin().Exec("DELETE FROM " + Db() + ".userlock");
    {
        // Rendering the page as the holder is what takes the lock. The block ends this request
        // before the webmaster's begins, and the lock outlives it because it is a row in the
        // userlock table.
        Request first(empty, "");
        first.visit->SetCurrentUser2(holder, "192.0.2.9");
        OAuthConsumerComponentPage().Main(first.page);
    }
    Request request(empty, "");
    request.LogInAsWebmaster();
    const std::string body = OAuthConsumerComponentPage().Main(request.page);
    // The notice is checked in two pieces, leaving open what stands between them; the second piece
    // carries the login name given to CreateUser.
    EXPECT_THAT(body, HasSubstr("<p>Sorry, currently locked for editing by "));
    EXPECT_THAT(body, HasSubstr("(holder).</p>"));
    EXPECT_THAT(body, Not(HasSubstr("ListBoxDiv")));
    EXPECT_THAT(body, HasSubstr(request.page.EditUtilities().GetEditButtonsHtml()));
    // The expectations above do not stop the test, so the lock is removed even when one of them
    // fails.
    Admin().Exec("DELETE FROM " + Db() + ".userlock");
}

TEST_F(OAuthConsumerPageTest, HostileValuesReadBackEqual) {
    // A feature of its own keeps the list free of other consumers, so that position i in the XML
    // can be matched with values[i]. The visit ends with the lambda.
    const long feature = [] {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        return visit->Features()->InsertFeature2(OAuthConsumerComponent, "Hostile", 0, 0, false);
    }();
    std::vector<std::string> values;
    for (const std::string& value : wq::test::StoredHostileValues()) {
        // A value with a CR anywhere is skipped, even as part of CR LF: an XML parser turns a
        // literal CR LF into a single LF, so the text would not read back equal.
        if (value.find('\0') == std::string::npos && value.find('\r') == std::string::npos) {
            values.push_back(value); // XML carries neither NUL nor a bare CR
        }
    }
    {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        for (const std::string& value : values) {
            auto consumer = visit->Features()->OAuth()->CreateConsumer(feature);
            consumer->Name(value);
            consumer->ConsumerKey(value);
            consumer->AuthenticateUrl(value);
            // The marker goes in front because the bare value also appears legitimately as name,
            // key and address; only the marker tells a secret apart from them.
            consumer->Secret(std::string(kMarker) + value);
            consumer->Update();
        }
    }
    Request request(feature, "");
    request.LogInAsWebmaster();
    const std::string body = OAuthConsumerComponentPage().Main(request.page);
    const std::string head = request.page.ExtraHeadHtml();
    EXPECT_THAT(head + body, Not(HasSubstr(kMarker)));
    auto document = Parsed(ConfigXml(head));
    const auto list = document->selectNodes("/Response/Config/Consumers/Consumer");
    // Has to be an ASSERT, since the loop below dereferences one list item per value and a shorter
    // list would leave it without nodes.
    ASSERT_EQ(static_cast<std::size_t>(list.length()), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto consumer = list.item(static_cast<long>(i));
        // Equality here covers two layers of escaping: ConfigXml undoes the script string's, the
        // XML parser undoes the markup's.
        EXPECT_EQ(consumer->selectSingleNode("Name")->text(), values[i]);
        EXPECT_EQ(consumer->selectSingleNode("ConsumerKey")->text(), values[i]);
        EXPECT_EQ(consumer->selectSingleNode("AuthenticateUrl")->text(), values[i]);
        EXPECT_EQ(consumer->selectSingleNode("Secret")->text(), "");
    }
}

} // namespace
} // namespace wq::page::test
