// The e-mail page: a text with embed tags becomes a whole HTML document rendered like a page of its site, with the
// sender's visit (not shut down by the page) and the parameter string as its only request values; a rendering that
// records a redirect gives only the link; a log-on page's block takes its style sheet's class; without a visit, or
// with a visit in error, there is nothing.

#include "page/consumer/WqEmailPage.h"
#include "core/email/Emails.h"
#include "core/email/IEmailPageSource.h"
#include "core/features/Feature.h"
#include "core/request/visit/Visit.h"
#include "page/Page.h"
#include "platform/automation/ClassFactory.h"
#include "tests/page/RenderFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

class WqEmailPageTest : public test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        RegisterClasses();
    }
    // The sender's visit, as background work has it (no request context).
    std::shared_ptr<wq::Visit> SenderVisit(long featureId) {
        auto visit = std::make_shared<wq::Visit>();
        visit->Configure2(kSite, featureId);
        return visit;
    }
    // The e-mail page as the sender reaches it: "WqPage.Page" seen through the core's interface.
    static std::shared_ptr<IEmailPage> EmailPage(const std::shared_ptr<wq::Visit>& visit, std::string_view params) {
        auto source = std::dynamic_pointer_cast<IEmailPageSource>(platform::CreateObject("WqPage.Page"));
        EXPECT_NE(source, nullptr);
        source->OnStartPage(nullptr);
        return source->GetWqEmailPage(visit, params);
    }
    // The head up to its file links: the page's e-mail style sheet, when the text was rendered.
    static std::string Head(const std::string& domain, long featureId, long styleSheetId, bool rendered = true) {
        return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
               "\"http://www.w3.org/TR/html4/loose.dtd\"><html><head>"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /><base href=\"" +
               domain + "/" + std::to_string(featureId) + "/\" />" +
               (rendered ? "<link rel=\"stylesheet\" type=\"text/css\" href=\"../g/" + std::to_string(styleSheetId) +
                               "email.css\" />"
                         : std::string());
    }
};

TEST_F(WqEmailPageTest, ATextWithEmbedsBecomesTheWholeDocument) {
    auto visit = SenderVisit(e);
    ASSERT_FALSE(visit->IsShutDown());
    const std::string domain = visit->DomainName();
    const long styleSheet = visit->CurrentFeature()->StyleSheetId();
    auto page = EmailPage(visit, "a=1&a=%32");
    ASSERT_NE(page, nullptr);
    const std::string html = page->ExpandHtml("<p>Dear visitor, <a href=\"<#Embed.29.3#>\">this page</a> or "
                                              "<a href=\"<#Embed.29.4#>\">forget your searches</a>.</p>");
    EXPECT_EQ(html, Head(domain, e, styleSheet) +
                        "</head><body><div class=\"basefont\"><p>Dear visitor, <a href=\"../" + Id(e) +
                        "/?a=1&amp;a=%32\">this page</a> or <a href=\"../v/wq/ClearQueryCookies.wq?0=" + Id(kSite) +
                        "\">forget your searches</a>.</p></div><img src=\"" + domain +
                        "/v/images/blank.gif\" style=\"display: none;\" /></body></html>");
    page->ShutDown();
    // the visit stays the sender's
    EXPECT_FALSE(visit->IsShutDown());
    visit->ShutDown();
}

// The e-mail service renders an HTML mail through the real page: the same document as the page gives.
TEST_F(WqEmailPageTest, TheEmailServiceRendersThroughThePage) {
    auto visit = SenderVisit(e);
    const std::string domain = visit->DomainName();
    const long styleSheet = visit->CurrentFeature()->StyleSheetId();
    const std::string html = visit->Emails()->RenderEmailPage("<p>Hello</p>", kSite, e, "a=1");
    EXPECT_EQ(html, Head(domain, e, styleSheet) + "</head><body><div class=\"basefont\"><p>Hello</p></div><img src=\"" +
                        domain + "/v/images/blank.gif\" style=\"display: none;\" /></body></html>");
    EXPECT_FALSE(visit->IsShutDown());
    visit->ShutDown();
}

TEST_F(WqEmailPageTest, ARedirectGivesOnlyItsLinkAndALogOnPageItsStyleSheetsClass) {
    Admin().Exec("UPDATE " + Db() +
                 ".feature SET redirecturl = 'http://other.example/a?b=1&c=<2>', redirecttype = 302, "
                 "redirectlinktype = 0 WHERE featureid = " +
                 Id(e));
    {
        auto visit = SenderVisit(e);
        const std::string domain = visit->DomainName();
        const long styleSheet = visit->CurrentFeature()->StyleSheetId();
        auto page = EmailPage(visit, "");
        EXPECT_EQ(page->ExpandHtml("<p>never shown</p>"),
                  Head(domain, e, styleSheet, false) +
                      "</head><body><a href=\"http://other.example/a?b=1&amp;c=&lt;2&gt;\">"
                      "http://other.example/a?b=1&amp;c=&lt;2&gt;</a></body></html>");
        page->ShutDown();
        visit->ShutDown();
    }
    auto visit = SenderVisit(logon);
    const long styleSheet = visit->CurrentFeature()->StyleSheetId();
    auto page = EmailPage(visit, "");
    EXPECT_THAT(page->ExpandHtml("<p>Log in</p>"),
                ::testing::HasSubstr("<body><div class=\"basefont" + std::to_string(styleSheet) + "\"><p>Log in</p>"));
    page->ShutDown();
    visit->ShutDown();
}

TEST_F(WqEmailPageTest, RequestValuesComeRawFromTheParameterStringOnly) {
    auto visit = SenderVisit(e);
    auto page = std::dynamic_pointer_cast<WqEmailPage>(EmailPage(visit, "a=1&b=x&a=%32&ab=3&a=&a.b=4&a=5"));
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"a", "1,%32,5"},               // raw, repeated values joined; an empty value is none
        {"b", "x"},       {"a.b", "4"}, // the key is a literal, not a pattern
        {"a*", ""},       {"c", ""},    // there is no other source
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(page->wqRequest(c.key), c.expected);
    }
    EXPECT_FALSE(page->ScriptsOk() || page->RequestFormOk() || page->WriteOutputOk());
    page->ShutDown();
    visit->ShutDown();
}

TEST_F(WqEmailPageTest, WithoutAVisitOrWithOneInErrorThereIsNothing) {
    WqEmailPage page;
    EXPECT_EQ(page.ExpandHtml("<p>x</p>"), "");
    page::Page source;
    EXPECT_EQ(source.GetWqEmailPage(nullptr, ""), nullptr);
    auto stopped = std::make_shared<wq::Visit>();
    stopped->Configure2(999999, 0); // no such site: error 4
    ASSERT_NE(stopped->ErrorCode(), 0);
    EXPECT_EQ(source.GetWqEmailPage(stopped, ""), nullptr);
}

} // namespace
} // namespace wq::page
