// The page's rendering operations and link expansion on a served page tree: stored links expanded into an address
// with the base address in front and a link text (the page links, feature links, anything else as it is), the
// tree images registered once, the embed matches of a text by major, stored images (none without a file, an empty
// class kept, a link when they have one, everything encoded), the text-blocks body of a text page, and the page
// bodies by component.

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/sites/Site.h"
#include "core/texts/Texts.h"
#include "page/consumer/WqWebPage.h"
#include "page/runner/PageHelper.h"
#include "page/runner/TextBlocksBody.h"
#include "tests/page/RenderFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class WqClassRenderingTest : public test::RenderTest {};

TEST_F(WqClassRenderingTest, StoredLinksExpandToAnAddressAndAText) {
    const std::string base = "http://www.example.com/sites/" + Id(kSite) + "/" + Id(a) + "/";
    struct Case {
        const char* what;
        std::string link, address, text;
    };
    // The last number in the marker chooses the kind: 3 is the current page, 5 the bare base
    // address without a text. The marker counts only at the very start, so with "x" in front the
    // link comes back unchanged as both address and text. For a relative feature link the id in
    // the path supplies the name, and the rest, such as more.wq?x=1, stays in the address. Feature
    // 0 has no name, so its text is empty.
    const Case cases[] = {
        {"the current page", "_#Embed.29.3#_", base + "../" + Id(a) + "/", "Current Page"},
        {"the current page without the underscore", "_#Embed.29.3#", base + "../" + Id(a) + "/", "Current Page"},
        {"kind 5", "_#Embed.29.5#_", base, ""},
        {"a character in front", "x_#Embed.29.3#_", "x_#Embed.29.3#_", "x_#Embed.29.3#_"},
        {"a feature link with more text", "../" + Id(c) + "/more.wq?x=1", base + "../" + Id(c) + "/more.wq?x=1", "C"},
        {"the site feature", "../" + Id(site) + "/", base + "../" + Id(site) + "/", "Test site " + Id(kSite)},
        {"feature 0", "../0/", base + "../0/", ""},
        {"an absolute address", "http://other.example/x", "http://other.example/x", "http://other.example/x"},
    };
    Request request(a, "");
    // The base address is set before Begin, and one page then serves all the cases, so an
    // expansion must leave nothing behind that changes the next.
    request.consumer->baseHref = base;
    request.page.Begin(request.consumer, nullptr, WqPageConsumerWebPage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(request.page.ExpandLink(c.link), ElementsAre(c.address, c.text));
    }
    // The associate link is the current page's address with the visitor's user id in parameter 6,
    // so the expected value is built from the visit.
    const auto associate = request.page.ExpandLink("_#Embed.29.2#_");
    EXPECT_EQ(associate[0], base + "../" + Id(a) + "/?6=" + std::to_string(request.visit->CurrentUser()->UserId()));
    EXPECT_EQ(associate[1], "Current Page - Associate Link");
    // For kinds 1 and 0 only the text or the start of the address is checked, which leaves the
    // page they lead to open.
    EXPECT_EQ(request.page.ExpandLink("_#Embed.29.1#_")[1], "Next Page in Site");
    EXPECT_THAT(request.page.ExpandLink("_#Embed.29.0#_")[0], StartsWith(base + "../"));
}

TEST_F(WqClassRenderingTest, StoredImagesAreEncodedAndLinkedWhenTheyHaveALink) {
    // Image 1 has no link and no title, image 2 has everything and opens in a new window (-1 is
    // true), and image 3 has a row but no file name.
    Admin().Exec("INSERT INTO " + Db() +
                 ".image(imageid, featureid, image, href, alt, title, newwindow) VALUES "
                 "(1, " +
                 Id(a) +
                 ", 'a.png', '', 'An \"alt\"', '', 0), "
                 "(2, " +
                 Id(a) + ", 'b.png?x=1&y=2', '../" + Id(c) +
                 "/', '<alt>', 'T', -1), "
                 "(3, " +
                 Id(a) + ", '', '', '', '', 0)");
    Request request(a, "");
    request.page.Begin(request.consumer, nullptr, WqPageConsumerWebPage);
    // An empty title drops its attribute, while an empty class is still written as class="".
    EXPECT_EQ(request.page.RenderImage(1, ""),
              "<img src=\"a.png\" style=\"border: none;\" alt=\"An &quot;alt&quot;\" class=\"\" />");
    // The link wraps the image and keeps its address as stored. The ampersand in the file's query
    // becomes &amp;, and the new window comes from an onclick script rather than a target
    // attribute.
    EXPECT_EQ(
        request.page.RenderImage(2, "pic"),
        "<a href=\"../" + Id(c) +
            "/\" onclick=\"window.open(this.href); return false;\"><img "
            "src=\"b.png?x=1&amp;y=2\" style=\"border: none;\" alt=\"&lt;alt&gt;\" class=\"pic\" title=\"T\" /></a>");
    // A row without a file and an id without a row both give an empty string, not an error or a
    // broken image tag.
    EXPECT_EQ(request.page.RenderImage(3, ""), "");
    EXPECT_EQ(request.page.RenderImage(99, ""), "");
}

// These operations need no request, so the page is used without Begin and without the database
// fixture.
TEST(WqClassRenderingUnitTest, TreeImagesAreRegisteredOnceAndEmbedMatchesFollowTheMajor) {
    WqClass page;
    // GetTreeNum is called for its side effect of registering the tree images. The list starts
    // with a comma, ready to follow an entry already written, and a second call must not lengthen
    // it.
    page.GetTreeNum();
    const std::string list = page.PreloadImages();
    EXPECT_THAT(list, StartsWith(", \"../v/images/TreeNode2.gif\", \"../v/images/TreeNodeBottom.gif\""));
    page.GetTreeNum();
    EXPECT_EQ(page.PreloadImages(), list);
    // The markers are searched for in their encoded form, with &lt; and &gt;. Major 0 finds two,
    // one of them with a /x suffix, and 12 finds the one with a caption. Major 1 finds none, so
    // the whole number is compared and not just its first digit; -1 stands for any major and finds
    // all three.
    const std::string text = "&lt;#Embed.0.5#&gt; &lt;#Embed.12.7:caption#&gt; &lt;#Embed.0.8/x#&gt;";
    EXPECT_EQ(WqClass::GetTextEmbedMatches(text, 0).Count(), 2);
    EXPECT_EQ(WqClass::GetTextEmbedMatches(text, 12).Count(), 1);
    EXPECT_EQ(WqClass::GetTextEmbedMatches(text, 1).Count(), 0);
    EXPECT_EQ(WqClass::GetTextEmbedMatches(text, -1).Count(), 3);
}

TEST_F(WqClassRenderingTest, ATextPageShowsTheTextsItsComponentDeclares) {
    {
        // The text entries have to exist before the update below, which would otherwise change no
        // row. The block ends this visit before the request under test makes its own.
        auto visit = Visit();
        visit->Features()->Texts()->CreateFeatureTextEntries(kSite, "text", a);
    }
    Admin().Exec("UPDATE " + Db() + ".text SET text = '<p>the page text</p>' WHERE featureid = " + Id(a));
    // The folder name is what ties the page to the "text" component, the same name the entries
    // were created under.
    Admin().Exec("UPDATE " + Db() + ".feature SET foldername = 'text' WHERE featureid = " + Id(a));
    Request request(a, "");
    request.page.Begin(request.consumer, nullptr, WqPageConsumerWebPage);
    EXPECT_THAT(TextBlocksBody(request.page), HasSubstr("<p>the page text</p>"));
    // Producing the body also leaves the page marked as having its generics done.
    EXPECT_TRUE(request.page.GenericsDone());
}

TEST_F(WqClassRenderingTest, ThePageBodyComesFromTheComponentsPageClassOrTheHelper) {
    // The bodies are registered before any page runs, because Main looks for the page's body while
    // it renders.
    RegisterTextBlocksBodies();
    struct Case {
        long feature;
        long error;
        std::string message;
    };
    const Case cases[] = {
        {s1, 0, ""}, // the section's own page class
        {a, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        // The real web page and helper are put together by hand here instead of using the consumer
        // double, so Main runs the whole way from the request to the response.
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        auto& http = context->Request();
        http.SetServerVariable("SERVER_NAME", "www.example.com");
        http.SetServerVariable("HTTP_HOST", "www.example.com");
        http.SetServerVariable("SERVER_PORT", "80");
        // The script path carries the same site and feature ids that Configure2 gets below, so the
        // address and the configured visit agree.
        http.SetServerVariable("SCRIPT_NAME", "/sites/" + Id(kSite) + "/" + Id(c.feature) + "/default.wq");
        auto visit = std::make_shared<wq::Visit>();
        // The visit gets its context first, then its site and feature, and only then goes to the
        // web page, all before Main.
        visit->OnStartPage(context);
        visit->Configure2(kSite, c.feature);
        auto web = std::make_shared<WqWebPage>();
        web->Configure(context, std::make_shared<PageHelper>());
        web->SetVisit(visit);
        std::string html;
        // The html is assigned only when Main returns normally, so it is examined only in cases
        // that expect error 0.
        const long error = wq::test::ErrorNumberOf([&] { html = web->Main(); });
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            EXPECT_THAT(html, HasSubstr("<html>"));
            EXPECT_EQ(context->Response().Charset(), "utf-8");
        }
        web->ShutDown();
    }
}

} // namespace
} // namespace wq::page
