// The set-up's root site tried through the host as a visitor, a hostile one included, would try it: the editors' tool
// box only for an editor (an anonymous visitor gets no menu, no tool-box files and no edit-control script; the
// webmaster gets them); embed tags sent in request values (rqs, rfid, the query string, search words), in each form a
// client can send them, come back as the text that was sent and are never expanded; the log-in throttle counts every
// spelling the user table takes for the webmaster's name as the webmaster.

#include "tests/page/RootSiteHostFixture.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/users/LoginThrottle.h"
#include "platform/asp/HttpEncoding.h"
#include "tests/support/SiteLogOn.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::HasSubstr;
using ::testing::Not;

// What the tags of the requests below would put into the page: tag 19.2 the navigation route, 34.0 the client's
// address.
constexpr const char* kRouteOutput = "class=\"navroute\"";
constexpr const char* kAddressOutput = "127.0.0.1";

class RootSiteVisitorTest : public RootSiteHostTest {
protected:
    void SetUp() override {
        RootSiteHostTest::SetUp();
        LoginThrottle::Process().Clear();
    }
    void TearDown() override {
        LoginThrottle::Process().Clear();
        RootSiteHostTest::TearDown();
    }

    std::string WebmasterPassword() const {
        const std::string text = test::FileContents(installation + "/initial-webmaster-password");
        return text.substr(0, text.find('\n'));
    }
    std::string LogonPath() const { return "/" + logon + "/logon.wq"; }
    // The log-on page's form posted with the name and password (and the return query rqs).
    HttpResult PostLogIn(const std::string& name, const std::string& password, const std::string& rqs = {}) {
        HttpClient client;
        std::vector<std::string> headers = RootHost();
        headers.push_back("Content-Type: application/x-www-form-urlencoded");
        return client.Fetch(HttpRequest(Url(LogonPath()), "POST", headers,
                                        "action=login&rfid=0&securitysetting=2&rqs=" + platform::asp::URLEncode(rqs) +
                                            "&username=" + platform::asp::URLEncode(name) +
                                            "&password=" + platform::asp::URLEncode(password)));
    }
    // The cookies an answer set, as a browser sends them back.
    static std::string CookieHeader(const HttpResult& result) {
        return test::CookieHeader(result.Headers("set-cookie"));
    }
    // The value of the hidden input of that name, as a browser reads it.
    static std::string HiddenValue(const std::string& html, const std::string& name) {
        const std::string start = "name=\"" + name + "\" value=\"";
        const auto at = html.find(start);
        if (at == std::string::npos) {
            return "(no input " + name + ")";
        }
        const auto from = at + start.size();
        return Unescape(html.substr(from, html.find('"', from) - from));
    }
    // The character references of an attribute value resolved (the named ones the pages write, and numeric ones).
    static std::string Unescape(const std::string& value) {
        std::string text;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const auto end = value[i] == '&' ? value.find(';', i) : std::string::npos;
            if (end == std::string::npos) {
                text += value[i];
                continue;
            }
            const std::string entity = value.substr(i + 1, end - i - 1);
            text += entity == "lt"            ? "<"
                    : entity == "gt"          ? ">"
                    : entity == "amp"         ? "&"
                    : entity == "quot"        ? "\""
                    : entity.starts_with('#') ? std::string(1, static_cast<char>(std::stoi(entity.substr(1))))
                                              : "&" + entity + ";";
            i = end;
        }
        return text;
    }
};

TEST_F(RootSiteVisitorTest, OnlyAnEditorGetsTheToolBox) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    const char* toolBox[] = {"wqToolMenu", "wqToolbar.js", "wqEdit.css", "InitWqToolBox", "\"Layout Manager\""};

    const HttpResult anonymous = Get("/", RootHost());
    ASSERT_EQ(anonymous.status, 200) << SiteDatabaseFixture::ErrorReports();
    ASSERT_THAT(anonymous.body, HasSubstr("name=\"password\""));
    for (const char* part : toolBox) {
        EXPECT_THAT(anonymous.body, Not(HasSubstr(part)));
    }
    // no menu entry of the edit controls either
    EXPECT_THAT(anonymous.body, Not(HasSubstr("AddMenu(")));

    const HttpResult logIn = PostLogIn("webmaster", WebmasterPassword());
    ASSERT_EQ(logIn.status, 302) << logIn.body;
    std::vector<std::string> headers = RootHost();
    headers.push_back(CookieHeader(logIn));
    const HttpResult webmaster = Get("/", headers);
    ASSERT_EQ(webmaster.status, 200) << SiteDatabaseFixture::ErrorReports();
    ASSERT_THAT(webmaster.body, Not(HasSubstr("name=\"password\"")));
    for (const char* part : toolBox) {
        EXPECT_THAT(webmaster.body, HasSubstr(part));
    }
    EXPECT_EQ(SiteDatabaseFixture::ErrorReports(), "");
}

TEST_F(RootSiteVisitorTest, EmbedTagsInTheLogOnPagesRequestValuesAreNeverExpanded) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    // The page without a tag in its request shows neither output.
    const std::string plain = RawGet("/");
    ASSERT_THAT(plain, HasSubstr("HTTP/1.1 200"));
    ASSERT_THAT(plain, Not(HasSubstr(kRouteOutput)));
    ASSERT_THAT(plain, Not(HasSubstr(kAddressOutput)));

    struct Case {
        const char* what;
        std::string target;
        std::string rqs;  // the hidden field's value, as the browser posts it back
        std::string rfid; // the same for rfid
        std::string text; // and what else the page holds
    };
    const Case cases[] = {
        {"rqs, encoded", "/?rqs=Q%3C%23Embed.19.2%23%3EZ", "Q<#Embed.19.2#>Z", "0", ""},
        {"rqs, as a hostile client sends it", "/?rqs=Q<#Embed.34.0#>Z", "Q<#Embed.34.0#>Z", "0", ""},
        {"rqs, the tag's encoded form", "/?rqs=Q%26lt%3B%23Embed.19.2%23%26gt%3BZ", "Q&lt;#Embed.19.2#&gt;Z", "0", ""},
        {"rfid", "/?rfid=%3C%23Embed.34.0%23%3E", "", "0", ""},
        // the query string goes into the layout's navigation links
        {"the query string, encoded", "/?x=%3C%23Embed.34.0%23%3E", "", "0", "?x=%3C%23Embed.34.0%23%3E"},
        {"the query string, as a hostile client sends it", "/?x=<#Embed.19.2#>", "", "0", "?x=%3C%23Embed.19.2%23%3E"},
        {"the query string, the tag's encoded form", "/?x=&lt;#Embed.34.0#&gt;", "", "0",
         "?x=&amp;lt;%23Embed.34.0%23&amp;gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = RawGet(c.target);
        ASSERT_THAT(answer, HasSubstr("HTTP/1.1 200"));
        EXPECT_EQ(HiddenValue(answer, "rqs"), c.rqs);
        EXPECT_EQ(HiddenValue(answer, "rfid"), c.rfid);
        EXPECT_THAT(answer, HasSubstr(c.text));
        EXPECT_THAT(answer, Not(HasSubstr(kRouteOutput)));
        EXPECT_THAT(answer, Not(HasSubstr(kAddressOutput)));
    }

    // A failed log-in shows the form again with the posted rqs.
    const HttpResult failed = PostLogIn("webmaster", "not the password", "Q<#Embed.34.0#>Z&lt;#Embed.19.2#&gt;");
    ASSERT_EQ(failed.status, 200);
    EXPECT_EQ(HiddenValue(failed.body, "rqs"), "Q<#Embed.34.0#>Z&lt;#Embed.19.2#&gt;");
    EXPECT_THAT(failed.body, Not(HasSubstr(kRouteOutput)));
    EXPECT_THAT(failed.body, Not(HasSubstr(kAddressOutput)));
    EXPECT_EQ(SiteDatabaseFixture::ErrorReports(), "");
}

TEST_F(RootSiteVisitorTest, EmbedTagsInTheQueryStringOfATextPageWithALogInBoxAreNeverExpanded) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    // A text page whose text links to itself (tag 29.3) and holds a log-in box (tag 0.<box>), which returns to the
    // page with its query string; and a section, which marks the search words of its request value "13".
    auto& admin = SiteDatabaseFixture::Admin();
    const long siteId = std::stol(site);
    long page = 0;
    long section = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(siteId);
        const auto features = visit->Features();
        const long box = features->InsertFeature2(3000, "Box", 0, 0, false);
        page = features->InsertFeature2(SecurePageComponent, "Page", 0, 0, false);
        section = features->InsertFeature2(SectionComponent, "Section", 0, 0, false);
        ASSERT_GT(box * page * section, 0) << SiteDatabaseFixture::ErrorReports();
        admin.Exec({"UPDATE wq_" + site +
                        ".text SET text = '<#Embed.26.2#><#Embed.26.3#><#Embed.26.4/Go#>' WHERE "
                        "featureid = " +
                        std::to_string(box) + " AND subfeatureid = 1",
                    "UPDATE wq_" + site + ".text SET text = '<p><a href=\"<#Embed.29.3#>\">this page</a></p>" +
                        "<#Embed.0." + std::to_string(box) + "#>' WHERE featureid = " + std::to_string(page) +
                        " AND subfeatureid = 0"});
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    const auto pathOf = [&admin, this](long featureId) {
        return "/" + std::to_string(featureId) + "/" +
               admin.Scalar("SELECT componentfile FROM wq_" + site +
                            ".feature WHERE featureid = " + std::to_string(featureId));
    };
    const std::string pagePath = pathOf(page);
    const std::string plain = RawGet(pagePath);
    ASSERT_THAT(plain, HasSubstr("HTTP/1.1 200"));
    ASSERT_THAT(plain, HasSubstr(">this page</a>"));
    ASSERT_THAT(plain, HasSubstr("name=\"username\""));
    ASSERT_THAT(plain, Not(HasSubstr(kRouteOutput)));
    ASSERT_THAT(plain, Not(HasSubstr(kAddressOutput)));

    struct Case {
        const char* what;
        std::string query;
        std::string sent; // the query string as the log-in box's rqs and in the page's link
    };
    const Case cases[] = {
        {"encoded", "x=%3C%23Embed.34.0%23%3E", "x=%3C%23Embed.34.0%23%3E"},
        {"as a hostile client sends it", "x=<#Embed.19.2#>", "x=%3C%23Embed.19.2%23%3E"},
        {"the tag's encoded form", "x=&lt;#Embed.34.0#&gt;", "x=&lt;%23Embed.34.0%23&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = RawGet(pagePath + "?" + c.query);
        ASSERT_THAT(answer, HasSubstr("HTTP/1.1 200"));
        EXPECT_EQ(HiddenValue(answer, "rqs"), c.sent);
        EXPECT_THAT(Unescape(answer), HasSubstr("?" + c.sent + "\">this page</a>"));
        EXPECT_THAT(answer, Not(HasSubstr(kRouteOutput)));
        EXPECT_THAT(answer, Not(HasSubstr(kAddressOutput)));
    }

    // Search words on a section page only choose what is marked: an embed tag among them is never expanded.
    for (const std::string query : {"13=%3C%23Embed.34.0%23%3E", "13=<#Embed.34.0#>"}) {
        SCOPED_TRACE(query);
        const std::string answer = RawGet(pathOf(section) + "?" + query);
        EXPECT_THAT(answer, HasSubstr("HTTP/1.1 200"));
        EXPECT_THAT(answer, Not(HasSubstr(kAddressOutput)));
    }
}

TEST_F(RootSiteVisitorTest, EverySpellingOfTheWebmastersNameCountsAsTheWebmasterForTheThrottle) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    // the spellings the user table takes for "webmaster": letter case, accents and trailing blanks aside
    const std::string spellings[] = {"webmaster", "webmaster ", "Webmaster  ", "wébmaster", "WEBMÄSTER"};
    const std::string password = WebmasterPassword();
    for (const std::string& name : spellings) {
        SCOPED_TRACE("'" + name + "' logs in");
        EXPECT_EQ(PostLogIn(name, password).status, 302);
    }
    // ten failures spread over the spellings refuse the webmaster in each of them, the right password too
    for (int i = 0; i < 10; ++i) {
        const HttpResult failed = PostLogIn(spellings[i % 5], "not the password");
        ASSERT_EQ(failed.status, 200);
        ASSERT_THAT(failed.body, HasSubstr("name=\"password\""));
    }
    for (const std::string& name : spellings) {
        SCOPED_TRACE("'" + name + "' is refused");
        const HttpResult refused = PostLogIn(name, password);
        EXPECT_EQ(refused.status, 200);
        EXPECT_THAT(refused.body, HasSubstr("name=\"password\""));
    }
    EXPECT_EQ(SiteDatabaseFixture::ErrorReports(), "");
}

} // namespace
} // namespace wq::host::testing
