// The page's content blocks: listener scripts follow the nesting of listeners (their texts escaped so that no
// quote or "</script>" ends the script), page-level values always reach the page's own block, a cached block
// writes and replays its values (header values escaped so that none forges a line, a damaged file is no cache),
// and the Ajax request skips the one listener the client already has.

#include "core/templates/FormTemplateInstance.h"
#include "page/wqclass/AjaxListener.h"
#include "page/wqclass/CacheBlock.h"
#include "page/wqclass/WqClass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace wq::page {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The placed queries' services of the tests: fixed hashes and cache files in memory.
class TemplatesDouble : public TemplateServices {
public:
    // Both hashes merely wrap their input, so an expected string shows exactly which text was
    // handed over for hashing.
    std::string GetAjaxParamHash(std::string_view paramString) override {
        return "P(" + std::string(paramString) + ")";
    }
    std::string GetAjaxListenerHash(std::string_view id) override { return "H(" + std::string(id) + ")"; }
    // Files are found by instance id alone. A read therefore succeeds even when other parts of the
    // key differ from those at writing, and lastRead keeps the whole key for the test to inspect.
    std::optional<std::string> GetCacheFile(const CacheKey& key) override {
        lastRead = key;
        const auto found = files.find(key.instanceId);
        return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // The content arrives as a view and is copied into a string, because the file has to outlive
    // the caller's buffer.
    bool CreateCacheFile2(const CacheKey& key, long ttl, bool paramsRequired, bool, std::string_view content) override {
        lastWritten = key;
        lastTtl = ttl;
        lastParamsRequired = paramsRequired;
        files[key.instanceId] = std::string(content);
        return true;
    }
    std::map<long, std::string> files;
    CacheKey lastRead, lastWritten;
    long lastTtl = 0;
    bool lastParamsRequired = false;
};

// An instance with fixed, recognisable answers, such as 250 for the hover delay, that can be found
// again in the listener script. The quote inside the element id is deliberate: it must come out
// escaped.
class InstanceDouble : public FormTemplateInstance {
public:
    explicit InstanceDouble(long id) : id_(id) {}
    long FeatureId() override { return 41; }
    long InstanceId() override { return id_; }
    bool ShowInitialRecords() override { return true; }
    long InitialRecType() override { return 1; }
    long InitialAjaxCallType() override { return 1; }
    std::string InitialAjaxCallElementId() override { return "el\"1"; }
    std::string AjaxChannels() override { return "news"; }
    long AjaxHoverBlockMs() override { return 250; }
    bool AjaxHideOnMouseout() override { return true; }
    bool EnableAjax() override { return false; }

private:
    long id_;
};

// Each test gets its own page, so ids start again at 101. The services are held by shared pointer
// so that a second page can be given the same ones and read what the first wrote.
struct Fixture {
    std::shared_ptr<TemplatesDouble> templates = std::make_shared<TemplatesDouble>();
    WqClass page;
    Fixture() { page.SetTemplateServices(templates); }
};

TEST(ContentBlockTest, ListenerScriptsFollowTheNestingOfListeners) {
    Fixture f;
    auto& page = f.page;
    // Takes 101 from the counter that listeners also draw on, which is why the outer listener
    // below becomes wqAjax102.
    EXPECT_EQ(page.GetUniqueId(true), "101");
    // The channel text holds a quote and a closing script tag. The script must carry the quote
    // with a backslash and the tag split into two joined strings.
    const std::string outer = page.OpenAjaxListener("ch\"</script>", "p=1");
    EXPECT_EQ(outer, "wqAjax102");
    const std::string first = page.OpenAjaxListener("a", "");
    // Belongs to the innermost open listener, wqAjax103. On output the quotes become &wqAjaxQuot;,
    // the backslash is doubled, the trailing line break goes and a semicolon is added.
    page.AddOnloadCall("alert(\"hi\\\")\n", "", "");
    page.CloseAjaxListener();
    const std::string second = page.OpenAjaxListener("b", "");
    page.CloseAjaxListener();
    // Both inner listeners are closed by now, so this script lands in the outer one, after its
    // list of nested listeners.
    page.AddBodyOnLoadItem("x()");
    page.CloseAjaxListener();
    // Closed listeners leave the stack, and only the page's own block remains.
    EXPECT_EQ(page.ContentBlockCount(), 1U);
    const std::string all = page.GetAjaxListenerArr();
    EXPECT_EQ(all,
              "[new wqAjaxListener(\"wqAjax102\", \"H(wqAjax102:0)\", 0, \"ch\\\"<\"+\"/script>\", \"p=1\", 0, 0, "
              "false, \"\", \"\",true, [new wqAjaxListener(\"wqAjax103\", \"H(wqAjax103:0)\", 0, \"a\", \"\", 0, 0, "
              "false, \"\", \"\",true, [], \"alert(&wqAjaxQuot;hi\\\\&wqAjaxQuot;);\", \"\"),new "
              "wqAjaxListener(\"wqAjax104\", \"H(wqAjax104:0)\", 0, \"b\", \"\", 0, 0, false, \"\", \"\",true, [], "
              "\"\", \"\")], \"x();\", \"\")]");
    EXPECT_EQ(page.GetPageOnload(), ""); // the scripts went into the listeners
    EXPECT_EQ(first, "wqAjax103");
    EXPECT_EQ(second, "wqAjax104");
}

TEST(ContentBlockTest, AnInstanceListenerStartsAsItsInstanceSays) {
    Fixture f;
    InstanceDouble instance(7);
    // The instance id 7 appears twice in the script: as the listener's own value and after the
    // colon in the text that is hashed.
    const std::string id = f.page.OpenInstanceAjaxListener(instance, "q=\"x\"");
    f.page.CloseAjaxListener();
    EXPECT_EQ(f.page.GetAjaxListenerArr(), "[new wqAjaxListener(\"" + id + "\", \"H(" + id +
                                               ":7)\", 7, \"news\", \"q=\\\"x\\\"\", 250, 1, true, "
                                               "\"P(q=\\\"x\\\")\", \"el\\\"1\",false, [], \"\", \"\")]");
}

TEST(ContentBlockTest, AnAjaxRequestSkipsTheListenerTheClientHasOnce) {
    Fixture f;
    f.page.Begin(nullptr, nullptr, WqPageConsumerAjaxPage);
    // Holds for one opening only. The skipped listener returns an empty id, opens no block and
    // uses up no number, so the next one is still wqAjax101.
    f.page.SuppressNextListener();
    EXPECT_EQ(f.page.OpenAjaxListener("a", ""), "");
    EXPECT_EQ(f.page.ContentBlockCount(), 1U);
    EXPECT_EQ(f.page.OpenAjaxListener("b", ""), "wqAjax101");
    EXPECT_EQ(f.page.ContentBlockCount(), 2U);
}

TEST(ContentBlockTest, PageValuesReachThePageBlockAndTheFirstWriterWins) {
    Fixture f;
    auto& page = f.page;
    // Cookies are merged by name, unlike the values below that keep their first writer: b=3 from
    // the inner block replaces b=2 and a=1 stays, giving a=1&b=3.
    page.AddQueryCookie("a=1&b=2");
    page.SetTitlePageWildcard("outer");
    auto& inner = page.OpenCacheBlock(std::make_shared<InstanceDouble>(1), 10, "pp", 0);
    // The title was already set before the inner block opened, so this later value must lose.
    page.SetTitlePageWildcard("inner");
    // The whole run of line breaks collapses to one space, giving "one two".
    page.SetMetaDescription("one\r\n\ntwo");
    page.SetMetaDescription("ignored");
    page.SetPageHitLongValue(5);
    page.SetPageHitLongValue(6);
    page.AddQueryCookie("b=3");
    // The same sheet is added three times but linked once. The first call has no id, so the second
    // may fill it in with "sheet"; after that the third can't change it.
    page.AddStyleSheet("12", "");
    page.AddStyleSheet("12", "sheet");
    page.AddStyleSheet("12", "other");
    // The parent's parameters matter only to the inner block and must not show up on the page's
    // block, whereas the user requirement has to reach it.
    page.AddCacheRequirement(CacheRequiresParentParams);
    page.AddCacheRequirement(CacheRequiresUser);
    // The type 307 is not kept: the page reports 302.
    page.RedirectPage("/elsewhere", 307);
    EXPECT_EQ(&page.NearestCacheBlock(), &inner);
    page.CloseCacheBlock();
    auto& block = page.BottomCacheBlock();
    EXPECT_EQ(page.TitlePageWildcard(), "outer");
    EXPECT_EQ(page.MetaDescription(), "one two");
    EXPECT_EQ(block.PageHitLongValue(), 5);
    EXPECT_EQ(block.QueryCookies(), "a=1&b=3");
    ASSERT_EQ(block.FileLinks().size(), 1U);
    EXPECT_EQ(block.FileLinks()[0].Id(), "sheet");
    EXPECT_TRUE(block.IsRequired(CacheRequiresUser));
    EXPECT_FALSE(block.IsRequired(CacheRequiresParentParams));
    EXPECT_EQ(page.RedirectTarget(), "/elsewhere");
    EXPECT_EQ(page.RedirectType(), 302);
}

TEST(ContentBlockTest, RedirectsLeaveTheSiteOnlyForPlainWebAddressesOfTheRequestsHost) {
    struct Case {
        std::string url;
        bool taken;
    };
    const Case cases[] = {
        {"/a/b", true},
        {"page.htm?x=1", true},
        {"javascript:alert(1)", false},
        {"//evil.example/", false},
        {"http://evil.example/", false},
        {"https://www.example.com/x", true},
        {"data:text/html,x", false},
        {"http://www.example.com@evil.example/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A fresh page for each row, so that a redirect taken in one row can't be mistaken for the
        // result of the next.
        Fixture f;
        // the request's host comes through the consumer's context; a page without one knows no host
        f.page.RedirectPage(c.url);
        // With no known host even the matching absolute address is refused, so that row is
        // expected not to be taken despite its flag.
        const bool sameHostNeeded = c.url.starts_with("https://www.example.com");
        EXPECT_EQ(f.page.RedirectTarget() == c.url, c.taken && !sameHostNeeded);
    }
    Fixture own;
    // The third argument lets the redirect go to another host, and type 301 is kept as given.
    own.page.RedirectPage("http://partner.example/", 301, true);
    EXPECT_EQ(own.page.RedirectTarget(), "http://partner.example/");
    EXPECT_EQ(own.page.RedirectType(), 301);
}

TEST(ContentBlockTest, ACachedBlockReplaysItsValuesByteForByte) {
    Fixture f;
    auto& page = f.page;
    // Mixes both kinds of line end and an empty line. The body must come back unchanged: joining
    // the lines, for instance, would let the script comment swallow what follows it.
    const std::string html = "<div>\r\n<script>// comment\n</script>\n\n</div>";
    {
        auto& block = page.OpenCacheBlock(std::make_shared<InstanceDouble>(2), 15, "pp", 3);
        // Nothing has been stored for instance 2 yet, so the block has to be filled and written
        // below.
        ASSERT_FALSE(block.ReadCache());
        // The clean-up text contains a line break followed by what looks like a redirect header.
        // Written raw it would start a header line of its own, so the break is stored as the
        // characters \r\n and turned back on reading.
        page.AddOnloadCall("go(\"x\")", "", "stop()\r\nredirect: 302|x");
        page.AddFileLinkWithId("/v/js/a.js", "js\"1");
        page.SetTitleQueryWildcard("t");
        page.SetPageHitLogReferer();
        page.AddCacheRequirement(CacheRequiresUser);
        // Comes after every value has been added and while the block is still open, since the file
        // holds what the block has collected up to this call.
        block.WriteCache(html);
        page.CloseCacheBlock();
    }
    EXPECT_EQ(f.templates->lastTtl, 15);
    EXPECT_EQ(f.templates->lastWritten.userId, -1);
    EXPECT_EQ(f.templates->lastWritten.quirks, 0); // not required: not part of the key
    const std::string file = f.templates->files.at(2);
    EXPECT_THAT(file, HasSubstr("cleanups: stop()\\r\\nredirect: 302|x;\r\n"));
    EXPECT_THAT(file, Not(HasSubstr("\nredirect:")));

    // A second page that shares only the stored file with the first, so whatever it reports below
    // must have come from that file.
    WqClass again;
    again.SetTemplateServices(f.templates);
    auto& replay = again.OpenCacheBlock(std::make_shared<InstanceDouble>(2), 15, "pp", 3);
    ASSERT_TRUE(replay.ReadCache());
    EXPECT_EQ(replay.CachedHtml(), html);
    EXPECT_EQ(replay.RedirectUrl(), "");
    EXPECT_EQ(replay.CleanUps(), "stop()\r\nredirect: 302|x;");
    EXPECT_EQ(f.templates->lastRead.quirks, 1); // every part is computed for reading
    // The page's own block is examined after the close: scripts, title, hit flag, requirement and
    // file link must all have passed from the replayed block to it.
    again.CloseCacheBlock();
    EXPECT_EQ(again.GetPageOnload(), "go(\"x\");");
    EXPECT_EQ(again.TitleQueryWildcard(), "t");
    EXPECT_TRUE(again.BottomCacheBlock().PageHitLogReferer());
    EXPECT_TRUE(again.BottomCacheBlock().IsRequired(CacheRequiresUser));
    EXPECT_EQ(again.GetFileLinksHtml(),
              "<script type=\"text/javascript\" src=\"/v/js/a.js\" id=\"js&quot;1\" ></script>");
}

TEST(ContentBlockTest, CacheFilesOfRedirectsAndDamagedFiles) {
    CacheBlock plain;
    // Even a block without values writes its required line, then an empty line that separates the
    // header from the HTML.
    EXPECT_EQ(plain.CacheFileText("<p>"), "required: 0\r\n\r\n<p>");
    CacheBlock redirecting;
    // A redirect makes the rest pointless, so the file consists of that one line, without the
    // onload script or the HTML.
    redirecting.SetRedirect("/x", 301);
    redirecting.AddOnload("ignored();");
    EXPECT_EQ(redirecting.CacheFileText("<p>"), "redirect: 301|/x\r\n");
    CacheBlock replay;
    // A redirect file has no empty line after its header and must load all the same.
    ASSERT_TRUE(replay.LoadCacheFileText("redirect: 301|/x\r\n"));
    EXPECT_EQ(replay.RedirectUrl(), "/x");
    EXPECT_EQ(replay.RedirectType(), 301);
    // Each text has a known header whose value lacks a part. The third starts with a valid onload
    // line, which shows that loading is all or nothing: the script must not remain in the block
    // once a later line fails.
    for (const std::string damaged :
         {"file: 0|only\r\n\r\nx", "redirect: 302\r\n", "onload: a();\r\nfile: x\r\n\r\n"}) {
        SCOPED_TRACE(damaged);
        CacheBlock block;
        EXPECT_FALSE(block.LoadCacheFileText(damaged));
        EXPECT_EQ(block.Onload(), "");
        EXPECT_EQ(block.CachedHtml(), "");
    }
    CacheBlock skipping;
    // Lines that are no known header are passed over instead of making the file invalid, and the
    // valid onload line after them still counts.
    ASSERT_TRUE(skipping.LoadCacheFileText("nonsense\r\nunknown: 1\r\nbad:nospace\r\nonload: a();\r\n\r\n"));
    EXPECT_EQ(skipping.Onload(), "a();");
}

TEST(ContentBlockTest, HeadItems) {
    Fixture f;
    auto& page = f.page;
    // With an element id the script is wrapped in wqOnloadCall as a quoted string, so its quotes
    // become &wqOnloadQuot; and its backslash is doubled.
    page.AddOnloadCall("a(\"q\\\")", "wqWebPage", "c()");
    // Without an onload script the whole call is dropped, its clean-up included.
    page.AddOnloadCall("", "", "ignored()");
    // A semicolon is added only where one is missing: u() gains it and v(); stays as it is.
    page.AddBodyOnUnLoadItem("u()");
    page.AddBodyOnUnLoadItem("v();");
    page.AddJavaScript("var a;");
    page.AddInlineStyleSheet("p{}");
    page.AddHeadScript("h();");
    page.AddFileLink1("/v/css/x.css");
    page.AddFileLink1("/v/js/y.js");
    page.AddFileLink1("/v/js/z.vbs");
    // The extension decides which tag is written. This link has none, so it is kept in the list,
    // making five in all, but yields no HTML.
    page.AddFileLink1("/v/img/noext");
    // The address is escaped inside the attribute, and its type still follows the ending .css.
    page.AddFileLinkWithId("/v/css/\"><script>x.css", "i");
    EXPECT_EQ(page.GetPageOnload(), "wqOnloadCall(\"a(&wqOnloadQuot;q\\\\&wqOnloadQuot;)\", \"wqWebPage\");");
    EXPECT_EQ(page.GetPageCleanUps(), "c();");
    EXPECT_EQ(page.UnloadItems(), "u();v();");
    EXPECT_EQ(
        page.ExtraHeadHtml(),
        "<script type=\"text/javascript\">/*<![CDATA[*/var a;/*]]>*/</script><style type=\"text/css\">p{}</style>");
    EXPECT_EQ(page.HeadScriptBlock(), "h();");
    EXPECT_EQ(page.GetFileLinksHtml(),
              "<link rel=\"stylesheet\" type=\"text/css\" href=\"/v/css/x.css\" />"
              "<script type=\"text/javascript\" src=\"/v/js/y.js\" ></script>"
              "<script type=\"text/vbscript\" src=\"/v/js/z.vbs\" ></script>"
              "<link rel=\"stylesheet\" type=\"text/css\" href=\"/v/css/&quot;&gt;&lt;script&gt;x.css\" id=\"i\" />");
    EXPECT_EQ(page.BottomCacheBlock().FileLinks().size(), 5U);
}

} // namespace
} // namespace wq::page
