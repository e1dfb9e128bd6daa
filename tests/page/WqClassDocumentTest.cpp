// The page's document through the main routine on a served page tree with an empty layout: doctype and html tag
// by "DtdType" (the HTML 4.01 kinds without self-closing slashes outside CDATA), the title from its template, the
// meta tags, the base element only with a base address, the page variables, the pseudo-body as a div or a table,
// the onload element only with onload code, the "Created" comment, the page-wide embed tags (an unknown minor
// removed, who is looking kept out of the page cache for visitors), the second "?" of an anchor, the body alone
// for an Ajax request; and a table of hostile request values that reach the document only encoded.

#include "core/features/Feature.h"
#include "core/sites/Site.h"
#include "tests/page/RenderFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The fixture adds nothing of its own; the stored pages, the settings helper and the Request
// wrapper come from RenderTest.
class WqClassDocumentTest : public test::RenderTest {};

TEST_F(WqClassDocumentTest, TheDoctypeChoosesTheHtmlTagThePseudoBodyAndTheSelfClosingTags) {
    // "start" is the exact opening the document must have, "div" whether the pseudo-body is a div
    // rather than a table cell, and "slashes" whether self-closing tags keep their slash.
    struct Case {
        const char* dtd;
        std::string start;
        bool div, slashes;
    };
    // The empty value and "5" both give a bare html tag with no doctype, and with it the table
    // form of the pseudo-body. For "2" and "3" only the beginning of the doctype is compared, so
    // their html tags stay unchecked here.
    const Case cases[] = {
        {"", "<html><head>", false, true},
        {"1",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\"><html><head>",
         true, false},
        {"2", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"", true, false},
        {"3", "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"", true, true},
        {"4",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xml:lang=\"en\" lang=\"en\"><head>",
         true, true},
        {"5", "<html><head>", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dtd);
        // Stored before the request is built, so that the rendering below works with this row's
        // kind. Each pass overwrites the value of the one before.
        SetSettings(a, {{"DtdType", c.dtd}});
        Request request(a, "");
        // The same tag stands once as markup and once inside a CDATA section, so a single
        // rendering shows the rewriting and its exception. With "1" the first becomes "<br>" while
        // the one in the script string keeps its slash.
        request.consumer->body = [] { return std::string("<br /><script>/*<![CDATA[*/x = '<br />';/*]]>*/</script>"); };
        const std::string html = request.Main();
        EXPECT_THAT(html, StartsWith(c.start));
        EXPECT_THAT(html,
                    HasSubstr(c.div ? "<div id=\"pseudobody\" class=\"pseudobody\" >"
                                    : "<td style=\"vertical-align: top;\" id=\"pseudobody\" class=\"pseudobody\">"));
        EXPECT_THAT(html, Not(HasSubstr("wqToolMenu"))); // a visitor without editing rights
        EXPECT_THAT(html, HasSubstr(c.slashes ? "<br /><script>" : "<br><script>"));
        EXPECT_THAT(html, HasSubstr("x = '<br />';")); // CDATA keeps its slash
        EXPECT_THAT(html, HasSubstr("\r\n<!-- Created: "));
        // The site's number closes the comment and nothing may follow its line break.
        EXPECT_THAT(html, EndsWith("; ref: " + Id(kSite) + "; -->\r\n"));
    }
}

TEST_F(WqClassDocumentTest, TheHeadCarriesTitleMetaTagsBaseAndThePageVariables) {
    // "%Q" stands twice to show that each occurrence is replaced. With the wildcard "Q&A" set
    // below, "%Q|%P|%Q|%S" becomes "Q&amp;A|A|Q&amp;A|" and the site's name. The author holds raw
    // angle brackets, to be encoded in the attribute.
    SetSettings(a, {{"TitleBarOverride", "%Q|%P|%Q|%S"}, {"MetaAuthor", "An <author>"}});
    Request request(a, "");
    request.consumer->baseHref = "http://www.example.com/sites/" + Id(kSite) + "/" + Id(a) + "/";
    auto* page = &request.page;
    // The title wildcard and the description are set while the body is being built, yet are
    // expected in the head. The head therefore has to be completed after the body has run;
    // finishing it earlier would lose both values.
    request.consumer->body = [page] {
        page->DoGenerics();
        page->SetTitleQueryWildcard("Q&A");
        page->SetMetaDescription("About %P");
        return std::string("<p>text</p>");
    };
    const std::string html = request.Main();
    const std::string site = "Test site " + Id(kSite);
    EXPECT_THAT(html, HasSubstr("<title>Q&amp;A|A|Q&amp;A|" + site + "</title>"));
    // The description goes through the placeholder replacement too: "About %P" becomes "About A".
    EXPECT_THAT(html, HasSubstr("<meta name=\"description\" content=\"About A\" />"));
    EXPECT_THAT(html, HasSubstr("<meta name=\"author\" content=\"An &lt;author&gt;\" />"));
    // the layout's "Charset" of the installed settings is 1
    EXPECT_THAT(html, HasSubstr("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"));
    EXPECT_THAT(html, HasSubstr("<base href=\"" + request.consumer->baseHref + "\" />"));
    EXPECT_THAT(html, HasSubstr("var wqSiteId = " + Id(kSite) + ", wqFeatureId = " + Id(a) + ", wqBaseHref = '" +
                                request.consumer->baseHref + "';"));
    EXPECT_THAT(html, HasSubstr("<p>text</p>"));
    EXPECT_THAT(html, HasSubstr("id=\"container\""));
    EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
}

TEST_F(WqClassDocumentTest, WithoutABaseAddressTheScriptWorksItOutAndOnloadCodeGetsItsElement) {
    // This setting is what supplies onload code here: the script that loads the page into the top
    // window when it finds itself in a frame.
    SetSettings(a, {{"ReloadInTop", "True"}});
    Request request(a, "");
    const std::string html = request.Main();
    // No base address is given to the consumer in this test, so the element is left out and the
    // script variable starts empty, followed by the script's own check for that.
    EXPECT_THAT(html, Not(HasSubstr("<base ")));
    EXPECT_THAT(html, HasSubstr("wqBaseHref = '';if(wqBaseHref == ''"));
    EXPECT_THAT(html, HasSubstr("function wqOnload(){"));
    EXPECT_THAT(html, HasSubstr("if(window != top){top.location.href = window.location.href;}"));
}

TEST_F(WqClassDocumentTest, PageTagsAreReplacedAndWhoIsLookingKeepsThePageOutOfTheCache) {
    Request request(a, "q=%3Cb%3E");
    request.consumer->body = [] {
        // The first four tags are written with entities and the last with raw angle brackets; both
        // spellings are recognised. The tags 25.3 and 99.1 leave nothing between their brackets,
        // while the other three give the user's id, the visitor's address and the page's address.
        return std::string("[&lt;#Embed.25.3#&gt;][&lt;#Embed.33.0#&gt;][&lt;#Embed.34.0#&gt;][&lt;#Embed.29.2#&gt;]"
                           "[<#Embed.99.1#>]<a href=\"page.wq?a=1?b=2\">x</a>");
    };
    request.page.SetTextFormatterFactory(wq::test::PassThroughTextFormatter::Factory());
    const std::string html = request.Main();
    // The page's address carries the user's id as parameter "6" ahead of the original query. The
    // query value keeps its percent encoding, and the separator is an entity because the address
    // lands in markup.
    const std::string userId = std::to_string(request.visit->CurrentUser()->UserId());
    EXPECT_THAT(html, HasSubstr("[][" + userId + "][192.0.2.7][http://www.example.com/sites/" + Id(kSite) + "/" +
                                Id(a) + "/default.wq?6=" + userId + "&amp;q=%3Cb%3E][]"));
    EXPECT_THAT(html, HasSubstr("<a href=\"page.wq?a=1&b=2\">"));
    // A cached copy would show one visitor's id and address to the next, so replacing these tags
    // has to mark the block as not cacheable.
    EXPECT_TRUE(request.page.BottomCacheBlock().NoCaching());
}

TEST_F(WqClassDocumentTest, AnAjaxRequestGetsTheBodyAlone) {
    Request request(a, "");
    request.consumer->body = [] { return std::string("<p>only this</p>"); };
    // The comparison is exact: no doctype, head or "Created" comment may surround the body.
    EXPECT_EQ(request.Main(WqPageConsumerAjaxPage), "<p>only this</p>");
}

TEST_F(WqClassDocumentTest, AContentRedirectMayNotLeaveTheSite) {
    // An absolute address, one that only leaves out the scheme, and a script address. Each is
    // dropped without a trace: the target stays empty and the page is shown with its body.
    for (const char* target : {"http://evil.example/x", "//evil.example/x", "javascript:alert(1)"}) {
        SCOPED_TRACE(target);
        Request request(a, "");
        auto* page = &request.page;
        request.consumer->body = [page, target] {
            page->RedirectPage(target);
            return std::string("<p>body</p>");
        };
        const std::string html = request.Main();
        EXPECT_EQ(request.page.RedirectTarget(), "");
        EXPECT_THAT(html, HasSubstr("<p>body</p>"));
    }
    // The counterpart: a relative address is accepted as it was given, and no base is put in front
    // of it.
    Request request(a, "");
    auto* page = &request.page;
    request.consumer->body = [page] {
        page->RedirectPage("../5/");
        return std::string("<p>body</p>");
    };
    EXPECT_THAT(request.Main(), Not(HasSubstr("<head>"))); // a pending redirect: the body alone
    EXPECT_EQ(request.page.RedirectTarget(), "../5/");
}

TEST_F(WqClassDocumentTest, TheFeaturesOwnRedirectMayLeaveTheSiteButNotPointAtThePageItself) {
    const std::string base = "http://www.example.com/sites/" + Id(kSite) + "/" + Id(a) + "/";
    struct Case {
        const char* what;
        std::string url;
        long type, linkType;
        std::string target; // "" : the page is shown
        long redirectType;
    };
    // A relative address is appended to the base as it stands, with its "../" unresolved. Type 301
    // is kept and type 0 becomes 302. The page itself is recognised with or without a file name
    // and whatever its query; the expected type is then 0, as for no redirect at all.
    const Case cases[] = {
        {"another page", "../" + Id(c) + "/", 301, 0, base + "../" + Id(c) + "/", 301},
        {"another site", "http://other.example/x", 0, 0, "http://other.example/x", 302},
        {"the page itself", "../" + Id(a) + "/default.wq?x=1", 302, 0, "", 0},
        {"the page itself, its file name a pattern", "../" + Id(a) + "/", 302, 0, "", 0},
        {"type 8 on the site's own domain", "www.example.com", 302, 8, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Admin().Exec("UPDATE " + Db() + ".feature SET redirecturl = '" + c.url +
                     "', redirecttype = " + std::to_string(c.type) +
                     ", redirectlinktype = " + std::to_string(c.linkType) + " WHERE featureid = " + Id(a));
        Request request(a, "");
        // The expected target of the first row is built on this address, so the consumer has to
        // know it before Main runs.
        request.consumer->baseHref = base;
        const std::string html = request.Main();
        EXPECT_EQ(request.page.RedirectTarget(), c.target);
        EXPECT_EQ(request.page.RedirectType(), c.redirectType);
        // Ties the two outcomes together: the head is missing exactly when a target is set, so a
        // page is either shown or redirected.
        EXPECT_EQ(html.find("<head>") == std::string::npos, !c.target.empty());
    }
    // The last row's address would otherwise remain stored on the page after the loop.
    Admin().Exec("UPDATE " + Db() + ".feature SET redirecturl = '' WHERE featureid = " + Id(a));
}

TEST_F(WqClassDocumentTest, HostileRequestValuesReachTheDocumentOnlyEncoded) {
    // One value with what could end a quoted string, an attribute, a tag, a script element or a
    // line. The next line is the same value percent-encoded.
    const std::string hostile = "P'\"<i></script> \r\nQ";
    const std::string encoded = "P%27%22%3Ci%3E%3C%2Fscript%3E%20%0D%0AQ";
    SetSettings(a, {{"StartShowDelay", "1"}, {"ShowNavRoute", "True"}}); // the no-script detection with its address
    struct Case {
        const char* what;
        std::string query, directUrl, baseHref, navUrl;
    };
    // Each row sends the value along one route and leaves the others empty, so that a failure
    // names its route. The third row puts it in the query without encoding.
    const Case cases[] = {
        {"a query value", "v=" + encoded, "", "", ""},
        {"a query name", encoded + "=1", "", "", ""},
        {"a raw query value", "v=" + hostile, "", "", ""},
        {"a friendly-URL path", "", hostile, "", ""},
        {"the base address", "", "", "http://www.example.com/" + hostile + "/", ""},
        {"a navigation target", "", "", "", hostile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request(a, c.query);
        request.consumer->directUrl = c.directUrl;
        request.consumer->baseHref = c.baseHref;
        auto* page = &request.page;
        const std::string navUrl = c.navUrl;
        request.consumer->body = [page, navUrl] {
            page->DoGenerics();
            if (!navUrl.empty()) {
                page->SetSelectedNavUrl(navUrl);
            }
            // This tag writes the page's address into the body, so the query is tested there as
            // well as in the head.
            return std::string("[&lt;#Embed.29.2#&gt;]");
        };
        const std::string html = request.Main();
        // in attributes the quotes are entities, in script strings escaped
        EXPECT_THAT(html, AllOf(Not(HasSubstr("P'\"")), Not(HasSubstr("</script> "))));
    }
}

} // namespace
} // namespace wq::page
