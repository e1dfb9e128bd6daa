// The Ajax page over a served page tree, its hashes checked by a double that records what it was asked: the
// parameter string is the element text after its first "?" (the whole text without one), and both hashes are
// checked over what the request sent (the whole element text; the listener id, ":" and the instance id); a request
// value repeated in it gives every decoded value joined by ","; the site's root address passes only for the site's
// default page; a rendering that records a redirect answers a Response with only its redirect.

#include "page/consumer/WqAjaxPage.h"
#include "core/sites/Site.h"
#include "page/wqclass/TemplateServices.h"
#include "platform/asp/HttpEncoding.h"
#include "tests/page/RenderFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class HashesDouble : public TemplateServices {
public:
    bool VerifyAjaxParamHash(std::string_view params, std::string_view hash) override {
        asked.push_back("P(" + std::string(params) + ")=" + std::string(hash));
        return hash == "ph";
    }
    bool VerifyAjaxListenerHash(std::string_view id, std::string_view hash) override {
        asked.push_back("L(" + std::string(id) + ")=" + std::string(hash));
        return hash == "lh";
    }
    std::vector<std::string> asked;
};

class WqAjaxPageTest : public test::RenderTest {
protected:
    struct Ajax {
        std::shared_ptr<platform::asp::FakeScriptingContext> context =
            std::make_shared<platform::asp::FakeScriptingContext>();
        std::shared_ptr<WqAjaxPage> page = std::make_shared<WqAjaxPage>();
        std::shared_ptr<HashesDouble> hashes = std::make_shared<HashesDouble>();
        std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();

        Ajax(long featureId, const std::string& text, const std::string& referer) {
            auto& request = context->Request();
            request.SetServerVariable("SERVER_NAME", "www.example.com");
            request.SetServerVariable("HTTP_HOST", "www.example.com");
            request.SetServerVariable("HTTP_REFERER", referer);
            request.SetServerVariable("REMOTE_ADDR", "192.0.2.7");
            request.SetServerVariable("SERVER_PORT", "80");
            request.SetServerVariable("LOCAL_ADDR", "192.0.2.1");
            request.SetServerVariable("SCRIPT_NAME", "/v/wq/ajax.wq");
            request.SetServerVariable("URL", "/v/wq/ajax.wq");
            const std::string body = "<r siteid=\"" + Id(kSite) + "\" featureid=\"" + Id(featureId) +
                                     "\" listenerid=\"wqAjax101\" srcid=\"ph\" objid=\"lh\">" +
                                     platform::asp::HTMLEncode(text) + "</r>";
            request.PostBody(platform::Bytes(body.begin(), body.end()), "text/xml");
            page->Configure(context, nullptr);
            page->SetTemplateServices(hashes);
            visit->OnStartPage(context);
            visit->Configure2(kSite, featureId);
            page->SetVisit(visit);
        }
        ~Ajax() { page->ShutDown(); }
    };
    static std::vector<std::string> ChildNames(const platform::XmlNode& element) {
        std::vector<std::string> names;
        for (auto child = element.firstChild(); child; child = child->nextSibling()) {
            names.push_back(child->nodeName());
        }
        return names;
    }
    std::string PageAddress(long featureId) const {
        return "http://www.example.com/sites/" + Id(kSite) + "/" + Id(featureId) + "/default.wq";
    }
};

TEST_F(WqAjaxPageTest, TheParametersAreTheTextAfterItsFirstQuestionMarkAndTheHashesCoverWhatWasSent) {
    struct Case {
        const char* what;
        std::string text, params;
    };
    const Case cases[] = {
        {"a page address and its query", "../13/default.wq?a=1&a=%32&b=&c=x?y", "a=1&a=%32&b=&c=x?y"},
        {"no question mark: all of it", "a=1&a=%32", "a=1&a=%32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ajax ajax(this->c, c.text, PageAddress(this->c));
        const auto document = ajax.page->GetDom();
        ASSERT_NE(document, nullptr) << wq::test::SiteDatabaseFixture::ErrorReports();
        const auto response = document->documentElement();
        EXPECT_EQ(response->getAttribute("params").value_or("?"), c.params);
        EXPECT_EQ(response->getAttribute("listenerid").value_or("?"), "wqAjax101");
        EXPECT_THAT(ChildNames(*response), ElementsAre("Onload", "CleanUps", "Listeners", "Html", "File"));
        EXPECT_THAT(ajax.hashes->asked, ElementsAre("P(" + c.text + ")=ph", "L(wqAjax101:0)=lh"));
        // repeated, decoded and joined; a name is a literal
        EXPECT_EQ(ajax.page->wqRequest("a"), "1,2");
        EXPECT_EQ(ajax.page->wqRequest("a.b"), "");
        EXPECT_EQ(ajax.page->Url(), "/sites/" + Id(kSite) + "/" + Id(this->c) + "/default.wq");
        EXPECT_EQ(ajax.page->GetBaseHref(false), "http://www.example.com/sites/" + Id(kSite) + "/" + Id(this->c) + "/");
    }
}

TEST_F(WqAjaxPageTest, TheSitesRootAddressPassesOnlyForItsDefaultPage) {
    const std::string root = "http://www.example.com/";
    for (const bool isDefault : {false, true}) {
        SCOPED_TRACE(isDefault ? "the default page" : "another page");
        Admin().Exec("UPDATE wq_wendquill.site SET defaultfeatureid = " + Id(isDefault ? c : a) +
                     " WHERE siteid = " + Id(kSite));
        Ajax ajax(c, "a=1", root + "sites/" + Id(kSite) + "/");
        EXPECT_EQ(ajax.page->GetDom() != nullptr, isDefault);
        if (!isDefault) {
            // refused: the visit ended at once, and no hash was asked for
            EXPECT_TRUE(ajax.visit->IsShutDown());
            EXPECT_TRUE(ajax.hashes->asked.empty());
        }
    }
}

TEST_F(WqAjaxPageTest, ARenderingThatRedirectsAnswersOnlyTheRedirect) {
    // the visitor may not see page E: the page sends the visitor to the log-on page
    Ajax ajax(e, "a=1", PageAddress(e));
    const auto document = ajax.page->GetDom();
    ASSERT_NE(document, nullptr);
    const auto response = document->documentElement();
    EXPECT_THAT(response->getAttribute("redirect").value_or(""), HasSubstr("../" + Id(logon) + "/?rfid=" + Id(e)));
    EXPECT_EQ(response->getAttribute("ok").value_or(""), "1");
    EXPECT_TRUE(ChildNames(*response).empty());
}

} // namespace
} // namespace wq::page
