// The built-in tags on the root site: what a visitor sees of a stored text (breadcrumb, title, abstract, next link,
// log-in link), the site links with the request's query encoded, the log-in links on a page and on the log-on page,
// names and abstracts by offset (the page, its parent, past the top, negative), an abstract made when missing and
// one that embeds itself, the internal search list through a search double, standalone search views, layout
// elements, widgets by component and the collapsible panels' keys.

#include "tests/page/text/TextSiteFixture.h"

#include "core/common/Utilities.h"
#include "core/features/Navigation.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/search/Search.h"
#include "core/texts/TextEmbeds.h"
#include "core/users/User.h"
#include "page/text/Formatters.h"
#include "page/text/StandardTextFormatter.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace wq::page::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using wq::test::ErrorNumberOf;

// The site is made once for the suite, and what a test writes stays for the tests after it. A new
// test should therefore choose its page with care: the missing-abstract test, for one, needs that
// "Top" has no abstract yet.
class TextTagsTest : public TextSiteTest {};

TEST_F(TextTagsTest, AStoredTextShowsTheBreadcrumbTitleAbstractNextLinkAndLogInLink) {
    const long abstractId = WriteText(pageA, 0, "ignored"); // the page's own text
    (void)abstractId;
    {
        // The abstract is stored through a visit of its own that ends with this block, so the
        // request further down reads it from the database.
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        auto feature = visit->Features()->GetFeature(pageA);
        // Abstract number 1 is the one that tag 19.0 shows; number 2 belongs to tag 19.3.
        feature->GetOrCreateAbstractText(1)->UpdateCurrentText2("<em>About A</em>", 0);
    }
    // Replaces the text written above as the page's current one. The tags 29.1 and 42.0 stand
    // inside an href because they yield just an address or a query; the link around them is part
    // of the stored text.
    WriteText(pageA, 0,
              "<#Embed.19.2/1#>|<#Embed.19.1#>|<#Embed.19.0#>|<a href=\"<#Embed.29.1#>\">next</a>|"
              "<a href=\"../" +
                  Id(login) + "/<#Embed.42.0#>\">log in</a>");
    Request request(pageA, "x=1");
    request.LogInAsWebmaster();
    auto feature = request.visit->CurrentFeature();
    const std::string html = request.Facade().GetFeatureTextHtml(feature, 0, request.page.FullQueryString());
    // The route starts at the parent, since its option is 1. The next page is Page B, inserted
    // after Page A under the same section, and the request's "x=1" travels inside rqs as x%3D1.
    EXPECT_EQ(html, "<p class=\"navroute\"><a href=\"../" + Id(section) +
                        "/\">Section</a></p>|Page A|<em>About "
                        "A</em>|<a href=\"../" +
                        Id(pageB) + "/\">next</a>|<a href=\"../" + Id(login) +
                        "/?action=showlogin&amp;rfid=" + Id(pageA) + "&amp;rqs=x%3D1&amp;502=0\">log in</a>");
}

TEST_F(TextTagsTest, SiteLinksOfTheNavigationAndOfThePageWithTheRequestEncoded) {
    // The first page is looked up, as the site's set-up may have placed pages of its own before
    // those of the fixture.
    const long first = std::stol(
        Admin().Scalar("SELECT featureid FROM " + Db() + ".navigation WHERE parentid = 0 ORDER BY sequence LIMIT 1"));
    {
        Request request(first, "");
        request.LogInAsWebmaster();
        EXPECT_EQ(request.Format("[<#Embed.29.0#>]"), "[]"); // no page before the first one
    }
    Request request(pageA, "a=\"<b>\"&c=1");
    request.LogInAsWebmaster();
    // Page A is the first page of its section, so the page before it is the section itself.
    EXPECT_EQ(request.Format("<#Embed.29.0#>|<#Embed.29.1#>"), "../" + Id(section) + "/|../" + Id(pageB) + "/");
    // The query is escaped for html, not URL-encoded again: the quotes, the angle brackets and the
    // ampersand become entities. 29.3 gives an address relative to the page, 29.5 one from the
    // root.
    EXPECT_EQ(request.Format("<#Embed.29.3#>|<#Embed.29.5#>"), "../" + Id(pageA) +
                                                                   "/?a=&quot;&lt;b&gt;&quot;&amp;c=1|/" + Id(pageA) +
                                                                   "/?a=&quot;&lt;b&gt;&quot;&amp;c=1");
    EXPECT_EQ(request.Format("<#Embed.29.4#>"), "../v/wq/ClearQueryCookies.wq?0=" + Id(site));
    // Changed after the page has begun, and still the next tag shows it: the address is read when
    // the tag expands.
    request.consumer->directUrl = "my/\"page\"";
    // A direct address takes the place of the page's id, and the request's own query is dropped
    // with it.
    EXPECT_EQ(request.Format("<#Embed.29.5#>"), "/my/&quot;page&quot;");
    request.consumer->directUrlQueryString = "k=<x>";
    // The query that belongs to the direct address is added when there is one, escaped in the same
    // way.
    EXPECT_EQ(request.Format("<#Embed.29.3#>"), "../my/&quot;page&quot;?k=&lt;x&gt;");
}

TEST_F(TextTagsTest, LogInLinksOnAPageAndOnTheLogOnPage) {
    {
        Request request(pageA, "x=1&y=a b");
        struct Case {
            std::string tag, expected;
        };
        // Two encodings lie on top of each other. The request's query is URL-encoded into rqs,
        // with "=" as %3D, "&" as %26 and the blank as "+"; the ampersands between the link's own
        // parameters are then written as &amp;.
        const std::string tail = "&amp;rfid=" + Id(pageA) + "&amp;rqs=x%3D1%26y%3Da+b&amp;502=0";
        // A minor without an action, such as 7, leaves the action empty but keeps the rest. Extra
        // parameters may begin with "?" or "&amp;"; that beginning is replaced by the joining
        // &amp;, and a lone "?" adds nothing.
        const Case cases[] = {
            {"<#Embed.42.0#>", "?action=showlogin" + tail},
            {"<#Embed.42.1#>", "?action=showregister" + tail},
            {"<#Embed.42.2#>", "?action=resetform" + tail},
            {"<#Embed.42.3#>", "?action=showupdate" + tail},
            {"<#Embed.42.4#>", "?action=logout" + tail},
            {"<#Embed.42.7#>", "?action=" + tail},
            {"<#Embed.42.0/?next=2#>", "?action=showlogin" + tail + "&amp;next=2"},
            {"<#Embed.42.0/&amp;m=3#>", "?action=showlogin" + tail + "&amp;m=3"},
            {"<#Embed.42.0/?#>", "?action=showlogin" + tail},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.tag);
            EXPECT_EQ(request.Format(c.tag), c.expected);
        }
    }
    // On the log-on page the values come back from the request: whole numbers, the query URL-encoded.
    Request onLogon(login, "rfid=" + Id(pageB) + "&rqs=a%3D%22%3C%3E&502=3");
    EXPECT_EQ(onLogon.Format("<#Embed.42.0#>"),
              "?action=showlogin&amp;rfid=" + Id(pageB) + "&amp;rqs=a%3D%22%3C%3E&amp;502=3");
    // The first value decodes to 1"onclick= and is no whole number, so it becomes 0 and not 1, and
    // nothing of it reaches the link. 502=x becomes 0 too, and the absent query stays empty.
    Request tampered(login, "rfid=1%22onclick%3D&502=x");
    EXPECT_EQ(tampered.Format("<#Embed.42.1#>"), "?action=showregister&amp;rfid=0&amp;rqs=&amp;502=0");
}

TEST_F(TextTagsTest, NamesRoutesAndAbstractsByOffset) {
    {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        // Stored on the section and not on the page, so that offset 1 below has something to show.
        visit->Features()->GetFeature(section)->GetOrCreateAbstractText(2)->UpdateCurrentText2("section's", 0);
    }
    Request request(pageB, "");
    struct Case {
        std::string tag, expected;
    };
    // The option counts steps upwards from the current page: 0 is the page, 1 its section and 2
    // the top-level entry. An option that is no number counts as 0, and an offset past the top
    // gives an empty text and no error.
    const Case cases[] = {
        {"<#Embed.19.1#>", "Page &lt;B&gt; &amp; co"}, // the name is plain text
        {"<#Embed.19.1/0#>", "Page &lt;B&gt; &amp; co"},
        {"<#Embed.19.1/x#>", "Page &lt;B&gt; &amp; co"},
        {"<#Embed.19.1/1#>", "Section"},
        {"<#Embed.19.1/2#>", ""}, // the top-level entry has no name
        {"<#Embed.19.1/7#>", ""}, // past the top
        {"<#Embed.19.2/1#>", "<p class=\"navroute\"><a href=\"../" + Id(section) + "/\">Section</a></p>"},
        {"<#Embed.19.2/7#>", ""},
        {"<#Embed.19.3/1#>", "section's"},
        {"<#Embed.19.3/7#>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(request.Format(c.tag), c.expected);
    }
    StandardTextFormatter formatter;
    formatter.Configure(request.page);
    // The escaping belongs to the tag: GetTitle returns the stored name, so a caller that writes
    // it into html has to escape it.
    EXPECT_EQ(formatter.GetTitle(*request.visit->CurrentFeature(), "0"), "Page <B> & co"); // the name itself
    // The list runs from the top entry to the page. Offset 0 is the last number, 57, offset 3
    // reaches the 0 at the top, and offset 4 has no entry and gives -1.
    EXPECT_EQ(StandardTextFormatter::GetAncestorNavId(",0,12,40,57,", 0), 57);
    EXPECT_EQ(StandardTextFormatter::GetAncestorNavId(",0,12,40,57,", 3), 0);
    EXPECT_EQ(StandardTextFormatter::GetAncestorNavId(",0,12,40,57,", 4), -1);
    // A negative offset counts from the top end: in a list without a leading comma, -1 gives the
    // entry after the 0.
    EXPECT_EQ(StandardTextFormatter::GetAncestorNavId("0,12,40,", -1), 12);
    // With the leading comma the same offset finds no entry, so the form of the list matters to
    // callers.
    EXPECT_EQ(StandardTextFormatter::GetAncestorNavId(",0,12,40,", -1), -1);
    formatter.ShutDown();
}

TEST_F(TextTagsTest, AMissingAbstractIsCreatedAndOneThatEmbedsItselfStops) {
    const std::string count = "SELECT COUNT(*) FROM " + Db() + ".text WHERE featureid = " + Id(top);
    // Taken just before the request, so the comparison does not depend on texts that "Top" already
    // has.
    const std::string before = Admin().Scalar(count);
    {
        Request request(top, "");
        // The visitor sees nothing of the abstract being made; the one new row counted below is
        // the only trace.
        EXPECT_EQ(request.Format("[<#Embed.19.0#>]"), "[]");
    }
    EXPECT_EQ(std::stol(Admin().Scalar(count)), std::stol(before) + 1);
    {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        // The abstract now contains the tag that shows it, so each expansion starts another.
        visit->Features()->GetFeature(top)->GetOrCreateAbstractText(1)->UpdateCurrentText2("x<#Embed.19.0#>", 0);
    }
    Request request(top, "");
    // Each level adds one x before it opens the next. After five the tag yields nothing, which
    // ends the recursion without an error.
    EXPECT_EQ(request.Format("<#Embed.19.0#>"), "xxxxx");
    // Each text that was entered has been left again, also on the way out of the cut-off level. An
    // entry left behind would bring later texts on this page closer to the limit.
    EXPECT_TRUE(request.page.TextStack().IsEmpty());
}

// A search that records its arguments and answers with fixed rows.
struct SearchDouble : Search {
    // One string for each call, with the arguments in their order and the flags as digits, so a
    // test compares all arguments and the order of calls at once.
    std::vector<std::string> calls;
    std::vector<std::pair<long, std::string>> rows;
    struct Info : PagingInfo {
        std::vector<std::pair<long, std::string>> rows;
        long TotalResults() override { return static_cast<long>(rows.size()); }
        // Builds a new recordset each time: the columns are defined before Open and the rows added
        // after it. Adding leaves the cursor on the newest row, so MoveFirst is needed for a
        // reader to begin with the first.
        std::shared_ptr<platform::Recordset> GetResultsRs() override {
            auto rs = std::make_shared<platform::Recordset>();
            rs->Fields().Append("featureid", platform::adInteger);
            rs->Fields().Append("featurename", platform::adVarChar, 255);
            rs->Open();
            for (const auto& [id, name] : rows) {
                rs->AddNew({platform::Variant(id), platform::Variant(name)});
            }
            rs->MoveFirst();
            return rs;
        }
    };
    std::shared_ptr<PagingInfo> GetSearchResults(long root, std::string_view groups, long pageSize, long start,
                                                 std::string_view text, bool details, bool bySequence, long exclude,
                                                 bool fragments, bool hidden, bool dead) override {
        calls.push_back(std::to_string(root) + "|" + std::string(groups) + "|" + std::to_string(pageSize) + "|" +
                        std::to_string(start) + "|" + std::string(text) + "|" + std::to_string(details) +
                        std::to_string(bySequence) + "|" + std::to_string(exclude) + "|" + std::to_string(fragments) +
                        std::to_string(hidden) + std::to_string(dead));
        auto info = std::make_shared<Info>();
        // The rows are copied at the time of the search; a later change to the double affects the
        // searches after it.
        info->rows = rows;
        return info;
    }
};

struct SearchFeatures : Features {
    std::shared_ptr<SearchDouble> search;
    // Just the search is replaced. Pages, texts and users still come from the real site.
    Service<wq::Search> Search() override { return search; }
};

TEST_F(TextTagsTest, AnInternalSearchListsTheFeaturesTheSearchFinds) {
    auto search = std::make_shared<SearchDouble>();
    // The hook runs after the visit has started and before it is configured for the page, so the
    // factory is in place when the visit is bound to the site.
    Request request(pageA, "", {}, [&](wq::Visit& visit) {
        visit.SetFeaturesFactory([search] {
            auto features = std::make_shared<SearchFeatures>();
            features->search = search;
            return features;
        });
    });
    // The user's own groups depend on the site, so they are read here and not written into the
    // expected calls.
    const std::string groups = request.visit->CurrentUser()->AllUserGroups();
    search->rows = {{9, "A<b"}, {10, "B"}};
    // The options are root, list style, order flag, groups and search words, split at the dots.
    // The "3,7" is appended to the user's groups, the 1 arrives as the by-sequence flag, and style
    // 0 ends each link with a break.
    EXPECT_EQ(request.Format("<#Embed.13.0/5.0.1.3,7.news#>"),
              "<a href=\"../9/\">A&lt;b</a><br /><a href=\"../10/\">B</a><br />");
    // Style 2 joins the links with commas and closes with a full stop. The escaped "#" is turned
    // back before the words reach the search, and the blanks stay.
    EXPECT_EQ(request.Format("<#Embed.13.0/5.2.0.3.a&#35;b c d#>"),
              "<a href=\"../9/\">A&lt;b</a>, <a href=\"../10/\">B</a>. ");
    // Both searches ask for up to 100 results from the start and pass the current page as the one
    // to exclude.
    EXPECT_THAT(search->calls, ElementsAre("5|" + groups + ",3,7|100|0|news|01|" + Id(pageA) + "|000",
                                           "5|" + groups + ",3|100|0|a#b c d|00|" + Id(pageA) + "|000"));
    search->calls.clear();
    // No options, a style outside the range, an empty group list and a root that is no number.
    // Each shows nothing, and the empty list of calls below proves that no search was run.
    for (const char* tag : {"<#Embed.13.0#>", "<#Embed.13.0/5.10.1.3.news#>", "<#Embed.13.0/5.0.1..news#>",
                            "<#Embed.13.0/x.0.1.3.news#>"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(request.Format(tag), "");
    }
    EXPECT_THAT(search->calls, ElementsAre());
    search->rows.clear();
    EXPECT_EQ(request.Format("<#Embed.13.0/5.0.1.3.none#>"), "");
}

// A facade that records the search views it is asked for.
struct SearchViewFacade : TextFormatter {
    std::vector<std::string>* calls = nullptr;
    // Replaces the drawing of the view, so a test sees which feature and ids the tag was split
    // into without needing a real search view.
    std::string GetSearchViewHtml(long featureId, std::string_view ids) override {
        calls->push_back(std::to_string(featureId) + "|" + std::string(ids));
        return "[view]";
    }
};

TEST_F(TextTagsTest, AStandaloneSearchViewTakesItsExtraIdsFromTheOptions) {
    // Declared before the request, because the facade keeps a bare pointer to it and must not
    // outlive it.
    std::vector<std::string> calls;
    Request request(pageA, "");
    // Set before the first use of the facade: the page makes one and keeps it, so a later factory
    // would not be asked.
    request.page.SetTextFormatterFactory([&calls] {
        auto facade = std::make_shared<SearchViewFacade>();
        facade->calls = &calls;
        return facade;
    });
    // The minor is the feature id. Of the options, what follows the first dot is passed on as ids:
    // "3.4,5" gives "4,5" and "3" gives none. In "x.4" the part before the dot is no number, and
    // the ids are dropped with it.
    EXPECT_EQ(request.Format("<#Embed.30.12/3.4,5#><#Embed.30.13/3#><#Embed.30.14/x.4#><#Embed.30.15#>"),
              "[view][view][view][view]");
    EXPECT_THAT(calls, ElementsAre("12|4,5", "13|", "14|", "15|"));
    // the page library's own facade shows nothing for a feature that is no search view
    Request plain(pageA, "");
    EXPECT_EQ(plain.Format("<#Embed.30." + Id(pageB) + "/1.2#>"), "");
}

TEST_F(TextTagsTest, ALayoutElementTagShowsThatElementOfTheSitesLayout) {
    std::string element;
    {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        // The element has to belong to the layout the site uses, so its feature id is read from
        // the site's row.
        const long layout =
            std::stol(Admin().Scalar("SELECT layoutfeatureid FROM wq_wendquill.site WHERE siteid = " + Id(site)));
        auto created = visit->Features()->Layout()->CreateElement(layout, "Top");
        ASSERT_NE(created, nullptr);
        // The new element is stored before its id goes into the tag; the request looks it up
        // through another visit.
        created->Update();
        element = Id(created->ElementId());
    }
    Request request(pageA, "");
    request.LogInAsWebmaster();
    // Just the beginning of the table's id is fixed here; what follows the underscore is left
    // open.
    EXPECT_THAT(request.Format("<#Embed.36." + element + "#>"), HasSubstr("<table id=\"LOEl" + element + "_"));
}

// Widgets and panels that record how they are used.
struct Recorder {
    // All doubles of a test write into this one list, which is what makes the order between
    // different widgets visible.
    std::vector<std::string> calls;
};
struct PageWidgetDouble : IPageWidget {
    // Points to the test's recorder and is not owned; the factory fills it in before handing the
    // widget out.
    Recorder* r;
    std::string name;
    void Configure(WqClass&, std::shared_ptr<Feature> feature) override {
        r->calls.push_back(name + " configure " + std::to_string(feature->FeatureId()));
    }
    // This kind gets no parameter object, so its output is the same whatever parameters the text
    // was given.
    std::string GetHtml() override { return "[" + name + "]"; }
    void ShutDown() override { r->calls.push_back(name + " shut down"); }
};
struct WidgetDouble : IWidget {
    Recorder* r;
    std::string name;
    void Configure(WqClass&, std::shared_ptr<Feature> feature) override {
        r->calls.push_back(name + " configure " + std::to_string(feature->FeatureId()));
    }
    // Shows the parent string, which proves that the parameters of the surrounding text reach a
    // widget of this kind.
    std::string GetHtml(EmbedParam& param) override { return "[" + name + " " + param.ParentParamStr() + "]"; }
    void ShutDown() override { r->calls.push_back(name + " shut down"); }
};
struct PanelDouble : Formatter_Panel {
    Recorder* r;
    // Records the three values the formatter works out for a panel: its number, the key it shares
    // with its partner, and the first state.
    void Configure(WqClass&, long number, std::string_view key, long state) override {
        r->calls.push_back("panel " + std::to_string(number) + " " + std::string(key) + " " + std::to_string(state));
    }
    std::string GetTitleHtml(std::string_view t1, std::string_view t2, EmbedParam&) override {
        return "[title " + std::string(t1) + "|" + std::string(t2) + "]";
    }
    // Adds brackets and formats nothing, so a tag that is missing from the result was expanded
    // before the content arrived here.
    std::string GetContentHtml(std::string_view content, EmbedParam&) override {
        return "[content " + std::string(content) + "]";
    }
    void ShutDown() override { r->calls.push_back("panel shut down"); }
};
struct RecordingFactory : FormatterFactory {
    Recorder* r;
    // Works for a double that has both a recorder and a name. The panel has no name and is
    // therefore built by hand below.
    template <class W> std::shared_ptr<W> Make(const char* name) {
        auto w = std::make_shared<W>();
        w->r = r;
        w->name = name;
        return w;
    }
    std::shared_ptr<IPageWidget> NewNewsTickerWidget() override { return Make<PageWidgetDouble>("ticker"); }
    std::shared_ptr<IPageWidget> NewSiteTreeWidget() override { return Make<PageWidgetDouble>("tree"); }
    std::shared_ptr<IPageWidget> NewSatelliteSearchWidget() override { return Make<PageWidgetDouble>("satellite"); }
    std::shared_ptr<IWidget> NewLoggedInOutWidget() override { return Make<WidgetDouble>("loggedinout"); }
    std::shared_ptr<IWidget> NewCookieClearWidget() override { return Make<WidgetDouble>("cookieclear"); }
    std::shared_ptr<Formatter_Panel> NewFormatterPanel() override {
        auto p = std::make_shared<PanelDouble>();
        p->r = r;
        return p;
    }
};

// Features whose objects count their shut-downs.
struct CountingFeatures : Features {
    // Not owned, and shared by all features this object makes; it has to be set before the first
    // GetFeature.
    long* shutDowns = nullptr;
    long siteId = 0;
    struct Counted : Feature {
        long* shutDowns = nullptr;
        // Counts and then lets the feature shut down as usual, so the double changes nothing else.
        void ShutDown() override {
            ++*shutDowns;
            Feature::ShutDown();
        }
    };
    // Makes a new object on each call, so a feature fetched twice would have to be shut down twice
    // to balance.
    std::shared_ptr<Feature> GetFeature(long featureId) override {
        auto feature = std::make_shared<Counted>();
        feature->shutDowns = shutDowns;
        feature->Configure(Utility(), siteId, featureId);
        return feature;
    }
};

TEST_F(TextTagsTest, AWidgetTagShowsTheWidgetOfItsFeaturesComponent) {
    std::map<long, long> features;
    // The last component, 600, has no widget; it stands for a feature that the tag cannot show.
    for (const long component : {1500L, 2400L, 3200L, 3000L, 5400L, 600L}) {
        features[component] = AddBareFeature(component, "W");
    }
    // Declared before the request, since features may still be shut down, and counted, while the
    // request ends.
    long shutDowns = 0;
    Recorder recorder;
    Request request(pageA, "", {}, [&](wq::Visit& visit) {
        visit.SetFeaturesFactory([&shutDowns] {
            auto f = std::make_shared<CountingFeatures>();
            f->shutDowns = &shutDowns;
            f->siteId = site;
            return f;
        });
    });
    auto factory = std::make_shared<RecordingFactory>();
    factory->r = &recorder;
    request.Facade().SetFormatterFactory(factory);
    std::string text;
    for (const long component : {1500L, 2400L, 3200L, 3000L, 5400L, 600L}) {
        // The semicolon after each tag keeps the places apart, so the tag that shows nothing can
        // be seen as an empty place at the end.
        text += "<#Embed.0." + Id(features[component]) + "#>;";
    }
    EXPECT_EQ(request.Format(text, "p=1"), "[ticker];[tree];[satellite];[loggedinout p=1];[cookieclear p=1];;");
    const auto configure = [&](const char* name, long component) {
        return std::string(name) + " configure " + Id(features[component]);
    };
    // Each widget is shut down before the next is configured, so no two are alive at once. The
    // feature without a widget leaves no entry.
    EXPECT_THAT(recorder.calls,
                ElementsAre(configure("ticker", 1500), "ticker shut down", configure("tree", 2400), "tree shut down",
                            configure("satellite", 3200), "satellite shut down", configure("loggedinout", 3000),
                            "loggedinout shut down", configure("cookieclear", 5400), "cookieclear shut down"));
    // Checked while the request is still open, so the count covers the features fetched for the
    // six tags and not those released at its end.
    EXPECT_EQ(shutDowns, 6); // every feature, the unknown one too
    // without a double the page library's own widget answers: the site tree of a feature made as a user makes one
    const long tree = wq::test::SiteDatabaseFixture::SiteVisit(site)->Features()->InsertFeature2(
        SiteTreeComponent, "Tree", 0, 0, false);
    Request plain(pageA, "");
    // The feature was inserted by another visit, and the plain request finds it through the real
    // features, not the counting ones.
    EXPECT_THAT(plain.Format("<#Embed.0." + Id(tree) + "#>"), ::testing::StartsWith("<div id=\"TreeDiv"));
}

TEST_F(TextTagsTest, PanelTagsWithOnePairingIdShareTheirKey) {
    // Embed rows belong to a text, so one is needed to hold them; its own content plays no part.
    const long textId = WriteText(top, 0, "holder");
    // Writes an embed and its four properties straight into the tables and returns the new id as
    // text, ready to be put into a tag. Reading the highest id back works because nothing else
    // adds embeds in between.
    const auto embed = [&](const std::string& pairing, const std::string& state, const std::string& title1,
                           const std::string& title2) {
        Admin().Exec("INSERT INTO " + Db() + ".textembed(textid) VALUES(" + Id(textId) + ")");
        const std::string id = Admin().Scalar("SELECT MAX(embedid) FROM " + Db() + ".textembed");
        // The column has to fit the value type: short strings go into one column, contents into
        // the other.
        const auto property = [&](long type, long valueType, const char* column, const std::string& value) {
            Admin().Exec("INSERT INTO " + Db() + ".textembedproperty(embedid, propertytype, valuetype, " + column +
                         ") VALUES(" + id + ", " + Id(type) + ", " + Id(valueType) + ", '" + value + "')");
        };
        property(TextEmbedPropertyTypePairingId, EmbedValueString, "string_value", pairing);
        property(TextEmbedPropertyInitialState, EmbedValueString, "string_value", state);
        property(TextEmbedPropertyTypeLocalContent, EmbedValueLongString, "longstring_value", title1);
        property(TextEmbedPropertyTypeLocalContent2, EmbedValueLongString, "longstring_value", title2);
        return id;
    };
    // The title carries two texts, one for the closed and one for the open panel. The tag inside
    // the first shows that titles are formatted too.
    const std::string title = embed("pair", "1", "closed <#Embed.34.1#>", "open");
    // Has the same pairing id as the title, but a state that is no number.
    const std::string content = embed("pair", "x", "inside<#Embed.47.0#>", "");
    const std::string other = embed("other", "0", "c", "");
    Recorder recorder;
    Request request(top, "");
    auto factory = std::make_shared<RecordingFactory>();
    factory->r = &recorder;
    request.Facade().SetFormatterFactory(factory);
    EmbedParam param("p=1");
    // The number in the option leads to the embed row, which is looked up under the text id passed
    // here. Major 45 shows a title and 46 a content, and the minor becomes the panel's number.
    const std::string html =
        request.Facade().FormatWithStandardFormatter(textId,
                                                     "<#Embed.45.1/[wqEmbedId" + title + "]#><#Embed.46.1/[wqEmbedId" +
                                                         content + "]#><#Embed.46.2/[wqEmbedId" + other + "]#>",
                                                     param);
    // 47.0 is gone from the content while 34.1 remains in the title, just as in an ordinary text.
    EXPECT_EQ(html, "[title closed <#Embed.34.1#>|open][content inside][content c]");
    // The key is the hash of the pairing id followed directly by the parent string, "pair" and
    // "p=1". Title and content so arrive at one key without knowing each other, and the same panel
    // under other parameters gets another.
    const std::string pairKey = request.visit->Utilities()->GetMd5Hash("pairp=1");
    const std::string otherKey = request.visit->Utilities()->GetMd5Hash("otherp=1");
    // The state is read for each tag from its own embed: "1" gives 1, while "x" counts as 0
    // although the key is the same. Each panel is shut down before the next begins.
    EXPECT_THAT(recorder.calls, ElementsAre("panel 1 " + pairKey + " 1", "panel shut down", "panel 1 " + pairKey + " 0",
                                            "panel shut down", "panel 2 " + otherKey + " 0", "panel shut down"));
}

} // namespace
} // namespace wq::page::test
