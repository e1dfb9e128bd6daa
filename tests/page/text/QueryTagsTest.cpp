// Placed queries through doubles of the template, instance, view and output page: whether the visitor searched an
// instance (markers by GET and POST, the advanced switch, dates, query-by-example actions), the no-criteria phrase
// and the search form; the view output (cache bypass, time to live and the page's cache files, record limits by
// view type, recursion, the record count, the CSV download, a view of another template, the preview's listener,
// every push popped); the records header and pager (positions, links, surround feature); and the facade's query
// files and formatters by text type.

#include "tests/page/text/QueryDoubles.h"
#include "tests/page/text/TextSiteFixture.h"

#include "core/texts/Text.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using wq::test::ErrorNumberOf;

// The literals in the tests below, such as "SearchInstance7", "querytemplate40" and
// "<#Embed.12.7#>", spell these two values out, so changing either constant means changing those
// strings as well. The template id 40 is separate from templateFeature, the id of the feature that
// stands for the template in the database.
constexpr long kTemplateId = 40;
constexpr long kInstanceId = 7;

class QueryTagsTest : public TextSiteTest {
protected:
    // Ids of features that the first test creates and the later tests of the suite reuse; 0 means
    // they have not been created yet.
    static inline long templateFeature = 0, viewFeature = 0, otherViewFeature = 0, surroundFeature = 0;

    void SetUp() override {
        TextSiteTest::SetUp();
        // One id guards all four, so a feature added to this fixture has to be created inside this
        // block and not under a check of its own.
        if (templateFeature == 0) {
            templateFeature = AddBareFeature(FormTemplateComponent);
            viewFeature = AddBareFeature(1100);
            otherViewFeature = AddBareFeature(1100);
            surroundFeature = AddBareFeature(PagerComponent);
        }
    }
    static void TearDownTestSuite() {
        // Clearing the guard makes the next run of the suite in the same process create fresh
        // features instead of using ids from the previous run. The other three ids need no reset
        // because SetUp looks at this one alone. The base's static method has to be called by
        // name, since this one hides it.
        templateFeature = 0;
        TextSiteTest::TearDownTestSuite();
    }

    // A request of a text page with the doubles wired in: one template with its output page and one instance.
    struct QueryPage {
        // The visit's features factory and the doubles keep raw pointers to services and calls.
        // Both are declared before request, so they are destroyed after it, and a QueryPage must
        // not be moved once it is built, because the factory also captures this.
        QueryServices services;
        Calls calls;
        std::shared_ptr<CacheFiles> cache = std::make_shared<CacheFiles>();
        std::shared_ptr<ViewFormatterFactory> factory = std::make_shared<ViewFormatterFactory>();
        std::shared_ptr<QueryDouble> query = std::make_shared<QueryDouble>();
        std::shared_ptr<InstanceDouble> instance = std::make_shared<InstanceDouble>();
        std::unique_ptr<Request> request;

        explicit QueryPage(const std::string& queryString = {}, const std::string& form = {}) {
            services.siteId = site;
            // The callback installs the features double while the request is being set up. The
            // double receives the address of services, so templates, instances and views added
            // after this statement are still found.
            request = std::make_unique<Request>(pageA, queryString, form, [this](wq::Visit& visit) {
                visit.SetFeaturesFactory([this] {
                    auto features = std::make_shared<QueryFeatures>();
                    features->services = &services;
                    return features;
                });
            });
            // All doubles append to the same log, which lets a test check the order of calls
            // across the cache, the formatters and the query, not just within one of them.
            cache->calls = &calls;
            request->page.SetTemplateServices(cache);
            factory->calls = &calls;
            request->Facade().SetFormatterFactory(factory);
            query->calls = &calls;
            auto formTemplate = std::make_shared<TemplateDouble>();
            formTemplate->calls = &calls;
            formTemplate->featureId = templateFeature;
            formTemplate->query = query;
            // Templates are looked up by template id, but their settings by feature id, so the
            // double has to carry the feature id that the settings map below uses as its key.
            services.templates[kTemplateId] = formTemplate;
            instance->formTemplateId = kTemplateId;
            instance->instanceId = kInstanceId;
            services.instances[kInstanceId] = instance;
            // The angle brackets in the no-criteria phrase are deliberate: the expected output
            // contains them unescaped, which shows that the phrase is treated as markup. An empty
            // suppress setting leaves the record position text on, just as "False" leaves the
            // pager on.
            services.settings[templateFeature] = {
                {"NoCriteriaPhrase", "Say <what>"}, {"ShowingRecordsPhrase", "Showing"}, {"OfPhrase", "of"},
                {"NoResultsPhrase", "Nothing"},     {"SuppressRecordPositionText", ""},  {"SuppressPager", "False"}};
        }
        // ofTemplate has to be the id that the tested path compares with: the template's feature
        // id when a tag is rendered, but the template id of the file lookup when a query file is
        // requested.
        void AddView(long featureId, long type, long ofTemplate) {
            auto view = std::make_shared<ViewDouble>();
            view->featureId = featureId;
            view->viewType = type;
            view->templateFeatureId = ofTemplate;
            services.views[featureId] = view;
        }
        std::string Format(const std::string& text, const std::string& params = "pp=1") {
            return request->Format(text, params);
        }
        // Major number 12 embeds the instance's view and 31 its record count, so Tag() gives
        // "<#Embed.12.7#>" and Tag(31) gives "<#Embed.31.7#>".
        std::string Tag(long major = 12) { return "<#Embed." + std::to_string(major) + "." + Id(kInstanceId) + "#>"; }
        // The style sheet of a feature, as the page reads it.
        std::string StyleOf(long featureId) const {
            return std::to_string(request->visit->Features()->GetFeature(featureId)->StyleSheetId());
        }
        // Compares the whole log entry, arguments included, so a call with different arguments
        // does not count.
        bool Called(const std::string& call) const {
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        }
        // Used to prove that a call did not happen: a prefix catches it whatever its arguments
        // were, where an exact string would miss a call that had merely changed them.
        bool CalledStartingWith(const std::string& start) const {
            return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(start); });
        }
    };
};

TEST_F(QueryTagsTest, AnInstanceWithoutASearchViewRendersItsViewAndEveryPushIsPopped) {
    QueryPage page;
    // With the pager off, the expected string is the view's output alone. The tests of the records
    // header and pager leave it on.
    page.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
    EXPECT_EQ(page.Format("a" + page.Tag() + "b"), "a[table]b");
    // ElementsAre fixes the complete sequence: the output page is made first, the instance is on
    // the call stack as "Q7" before the search is logged and the table rendered, and the query is
    // shut down last. An additional call fails the test just as a missing one does.
    EXPECT_THAT(page.calls, ElementsAre("output page of 7 pp=1 1", "cookie ", "callstack Q7", "log search",
                                        "table pp=1", "query shut down"));
    // A push left behind would make a later embed of the same instance look like recursion. The
    // one content block that remains belongs to the page itself.
    EXPECT_TRUE(page.request->page.EmbedStack().IsEmpty());
    EXPECT_TRUE(page.request->Facade().QueryCallStack().IsEmpty());
    EXPECT_EQ(page.request->page.ContentBlockCount(), 1u);
    // the instance's own parameter string of a record, and an instance that places no template
    page.instance->paramStrType = ParamStrTypeFormRecord;
    // The same page is used again, so the log of the first rendering has to go before the next
    // check.
    page.calls.clear();
    EmbedParam param("pp=1");
    param.FormRecordParamStr("rec=2");
    // The facade is called directly because Format passes just a parent parameter string, while
    // this case needs both: "pp=1" from the parent and "rec=2" from the form record, of which the
    // second must win.
    page.request->Facade().FormatWithStandardFormatter(0, page.Tag(), param);
    EXPECT_TRUE(page.Called("output page of 7 rec=2 1"));
    // No instance is registered under 99, and the tag disappears from the text instead of raising
    // an error.
    EXPECT_EQ(page.Format("<#Embed.12.99#>"), "");
}

TEST_F(QueryTagsTest, ASearchViewInstanceShowsItsFormUntilTheVisitorSearchedIt) {
    constexpr long kSearchView = 55;
    struct Case {
        const char* what;
        std::string query, form;
        bool standalone, noCriteriaText;
        std::string expected;
    };
    // The double prints the template, the search view, a flag, the instance and a last number. The
    // flag is 0 here and becomes 1 in the query-by-example test when the filter is being updated.
    const std::string form = "[search form 40 55 0 7 -1]";
    const std::string results = "[searched for ][table]";
    // The class names of the phrases end in the style sheet id of the template's feature, which
    // the database assigns, so a throwaway page reads it.
    const std::string style = QueryPage().StyleOf(templateFeature);
    const std::string noCriteria = "<p class=\"NoCriteriaPhrase" + style + "\">Say <what></p>";
    // A marker in the query string counts as a search even without words, while a posted marker
    // also needs a filled criterion. With advanced=1 the simple field is ignored, so
    // searchstring=x gives the no-criteria phrase but withoutwords=x gives results. A standalone
    // instance shows neither the form nor the criteria text: its output is the table or nothing.
    const Case cases[] = {
        {"no marker", "", "", false, true, form},
        {"a results link", "SearchInstance7=1", "", false, true, results},
        {"a post without criteria", "", "SearchInstance7=1&searchstring=", false, true, noCriteria},
        {"a post without criteria, no phrase asked", "", "SearchInstance7=1", false, false, ""},
        {"a post with words", "", "SearchInstance7=1&searchstring=x", false, true, results},
        {"advanced: the simple field does not count", "", "SearchInstance7=1&advanced=1&searchstring=x", false, true,
         noCriteria},
        {"advanced words", "", "SearchInstance7=1&advanced=1&withoutwords=x", false, true, results},
        {"a posted date", "", "SearchInstance7=1&StartDate_Year_ID=2020", false, true, results},
        {"standalone, its view's marker", "SearchView55=1", "", true, true, "[table]"},
        {"standalone without a marker shows nothing", "", "", true, true, ""},
        {"standalone, the instance marker still counts", "SearchInstance7=1", "", true, true, "[table]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new page for each case keeps the request, the stacks and the log of one case out of
        // the next.
        QueryPage page(c.query, c.form);
        page.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
        page.instance->searchView = kSearchView;
        page.instance->standaloneTriggered = c.standalone;
        page.instance->showNoCriteriaText = c.noCriteriaText;
        EXPECT_EQ(page.Format(page.Tag()), c.expected);
    }
}

TEST_F(QueryTagsTest, AQueryByExampleInstanceSearchesOnlyWithItsOwnAction) {
    struct Case {
        const char* what;
        std::string query, form;
        std::string expected;
    };
    // The action has to match completely: "querytemplate41" belongs to another template, and
    // "querytemplate40UpdateFilter" shows the form again although it begins with the right action.
    // Posted values count when a Field_ parameter holds more than blanks, so two encoded spaces
    // are no criterion, and neither is the unrelated Other=1.
    const Case cases[] = {
        {"its action by GET", "QbEAction=querytemplate40", "", "[qbe criteria][table]"},
        {"its action posted with a value", "", "QbEAction=querytemplate40&Field_3=x", "[qbe criteria][table]"},
        {"a posted range field", "", "QbEAction=querytemplate40&Field_3_2start_d_ID=1", "[qbe criteria][table]"},
        {"posted blanks only: no criteria, and no phrase asked", "", "QbEAction=querytemplate40&Field_3=%20%20&Other=1",
         ""},
        {"another template's action", "", "QbEAction=querytemplate41&Field_3=x", "[search form 40 -4 0 7 -1]"},
        {"an update of the filter", "", "QbEAction=querytemplate40UpdateFilter", "[search form 40 -4 1 7 -1]"},
        {"no action", "", "", "[search form 40 -4 0 7 -1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueryPage page(c.query, c.form);
        page.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
        // The view number -4 selects query by example, where the criteria come from Field_
        // parameters, in contrast to a positive number such as 55, which names a search view.
        page.instance->searchView = -4;
        // With the phrase switched off, a search without criteria yields an empty string, which
        // sets it apart from the cases that show the form.
        page.instance->showNoCriteriaText = false;
        EXPECT_EQ(page.Format(page.Tag()), c.expected);
    }
}

TEST_F(QueryTagsTest, ThePositiveSearchViewPutsTheVisitorsCriteriaIntoTheQuery) {
    QueryPage page("SearchInstance7=1");
    page.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
    page.instance->searchView = 55;
    page.query->searchString = "";
    page.Format(page.Tag());
    EXPECT_TRUE(page.Called("apply search 55"));
    EXPECT_TRUE(page.Called("no records 1")); // no words and no dates
    // 1000-01-01 is how an absent date reaches the query, here for both the start and the end.
    EXPECT_TRUE(page.Called("dates 1000-01-01 1000-01-01"));
    // Just the year of the start date is posted. Month and day fall back to 1, giving 2020-01-01,
    // and the end date stays at the absent value.
    QueryPage dated("", "SearchInstance7=1&StartDate_Year_ID=2020&searchstring=w");
    dated.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
    dated.instance->searchView = 55;
    dated.query->searchString = "w";
    EXPECT_EQ(dated.Format(dated.Tag(31)), "[searched for w]3"); // the record count, the criteria text in front
    EXPECT_FALSE(dated.CalledStartingWith("no records"));
    EXPECT_TRUE(dated.Called("dates 2020-01-01 1000-01-01"));
    // The record count needs the query and its criteria but must not render the view.
    EXPECT_FALSE(dated.CalledStartingWith("table"));
    // The visitor's words are also handed to the page, for use in its title.
    EXPECT_EQ(dated.request->page.TitleQueryWildcard(), "w");
}

TEST_F(QueryTagsTest, TheCacheIsReadAndWrittenByTheInstancesTimeToLiveUnlessTheRequestBypassesIt) {
    // This changes the site's row in the database, not a double, so the value stays until the loop
    // at the end of the test overwrites it; the last pass leaves it at 0.
    Admin().Exec("UPDATE wq_wendquill.site SET querycachettl = 30 WHERE siteid = " + Id(site));
    {
        SCOPED_TRACE("the site's time, a miss: rendered and written with what it depends on");
        // The start position of the records is given under a key built from the template's feature
        // id and the instance id. It takes part in the cache lookup, hence the 20 in "read cache 7
        // 20", so one page of records is not served for another.
        QueryPage page("startpointt" + Id(templateFeature) + "i7=20");
        page.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
        // -1 hands the decision to the site, whose 30 then appears in the write below. A positive
        // value such as the 5 used further down is the instance's own time.
        page.instance->cacheTtl = -1;
        page.query->requiresParams = true;
        page.query->cookieUpdate = "q=1";
        EXPECT_EQ(page.Format(page.Tag()), "[table]");
        EXPECT_TRUE(page.Called("read cache 7 20"));
        EXPECT_TRUE(page.Called("write cache 7 ttl 30 10 [table]")) << ::testing::PrintToString(page.calls);
        // What the query depends on has to reach the enclosing cache block as well, otherwise a
        // cached block around the query would ignore that cookie.
        EXPECT_THAT(page.request->page.BottomCacheBlock().QueryCookies(), HasSubstr("q=1"));
        EXPECT_EQ(page.request->page.ContentBlockCount(), 1u);
    }
    {
        SCOPED_TRACE("a hit: the query is made but nothing renders");
        QueryPage page;
        page.instance->cacheTtl = 5;
        // The newline in front of the stored content does not reach the output.
        page.cache->content = "\n[cached]";
        EXPECT_EQ(page.Format(page.Tag()), "[cached]");
        EXPECT_TRUE(page.Called("output page of 7 pp=1 1"));
        EXPECT_FALSE(page.CalledStartingWith("table"));
        EXPECT_FALSE(page.CalledStartingWith("write cache"));
    }
    for (const std::string query : {"cache=0", ""}) {
        SCOPED_TRACE("bypassed by the request, or no time to live: " + query);
        // For "cache=0" both the site and the instance have a positive time, so the request alone
        // can explain the bypass. In the other pass the instance defers to the site, whose time is
        // 0.
        Admin().Exec("UPDATE wq_wendquill.site SET querycachettl = " + std::string(query.empty() ? "0" : "30") +
                     " WHERE siteid = " + Id(site));
        QueryPage page(query);
        page.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
        page.instance->cacheTtl = query.empty() ? -1 : 5;
        EXPECT_EQ(page.Format(page.Tag()), "[table]");
        EXPECT_FALSE(page.CalledStartingWith("read cache"));
        // A bypass works in both directions: the result of such a request is not stored for later
        // visitors either.
        EXPECT_FALSE(page.CalledStartingWith("write cache"));
    }
}

TEST_F(QueryTagsTest, RecordLimitsApplyByViewTypeAndAViewOfAnotherTemplateShowsNothing) {
    struct Case {
        const char* what;
        long type;
        long max, min, records;
        bool shows;
    };
    // Both limits are inclusive and -1 means no limit: with a maximum of 10, 10 records show and
    // 11 do not; with a minimum of 5, 4 records do not. The custom view honours the minimum alone.
    const Case cases[] = {
        {"a list view over its maximum", FormTemplateListView, 10, -1, 11, false},
        {"a list view at its maximum", FormTemplateListView, 10, -1, 10, true},
        {"a custom view ignores the maximum", FormTemplateCustomView, 10, -1, 11, true},
        {"a custom view keeps the minimum", FormTemplateCustomView, -1, 5, 4, false},
        {"a list view under its minimum", FormTemplateListView, -1, 5, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueryPage page;
        page.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
        // The view is a string because it holds either the feature id of a view or a word such as
        // "custom" or "csv".
        page.instance->view = Id(viewFeature);
        page.instance->maxRecords = c.max;
        page.instance->minRecords = c.min;
        page.query->totalRecords = c.records;
        page.AddView(viewFeature, c.type, templateFeature);
        const std::string html = page.Format(page.Tag());
        EXPECT_EQ(!html.empty(), c.shows) << html;
    }
    QueryPage list;
    list.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
    list.instance->view = Id(viewFeature);
    list.AddView(viewFeature, FormTemplateListView, templateFeature);
    EXPECT_EQ(list.Format(list.Tag()), "[list " + Id(viewFeature) + " pp=1 " + Id(viewFeature) + "]");
    EXPECT_THAT(list.request->page.BottomCacheBlock().FileLinks(), Not(IsEmpty())); // the view's style sheet

    QueryPage custom;
    custom.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
    // No view is registered for this word; the instance id is what the custom formatter is
    // configured with.
    custom.instance->view = "custom";
    EXPECT_EQ(custom.Format(custom.Tag()), "[custom pp=1]");
    EXPECT_TRUE(custom.Called("custom configure 7 0"));
    EXPECT_TRUE(custom.Called("custom shut down"));

    QueryPage foreign;
    foreign.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
    foreign.instance->view = Id(otherViewFeature);
    foreign.instance->searchView = -4;
    // The view exists but names a different template. Before a search the form still appears,
    // since it does not depend on the view; after a search the records are left out.
    foreign.AddView(otherViewFeature, FormTemplateListView, templateFeature + 1000);
    EXPECT_EQ(foreign.Format(foreign.Tag(), ""), "[search form 40 -4 0 7 -1]");
    QueryPage foreignSearched("QbEAction=querytemplate40");
    foreignSearched.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
    foreignSearched.instance->view = Id(otherViewFeature);
    foreignSearched.instance->searchView = -4;
    foreignSearched.AddView(otherViewFeature, FormTemplateListView, templateFeature + 1000);
    EXPECT_EQ(foreignSearched.Format(foreignSearched.Tag()), "[qbe criteria]"); // the criteria text still shows
}

TEST_F(QueryTagsTest, AViewInsideItsOwnOutputShowsAsOftenAsItMayRecurse) {
    for (const long recurse : {0L, 1L}) {
        SCOPED_TRACE(recurse);
        QueryPage page;
        // The rendered table contains the tag of its own instance, and view output is formatted
        // again, so without a limit this would never end.
        page.factory->setUp = [](ViewFormatter& f) {
            f.pager = false;
            f.tableHtml = "(<#Embed.12.7#>)";
        };
        page.instance->recurse = recurse;
        // With 0 the inner tag yields nothing, giving "()". With 1 the view may appear once inside
        // itself and the third level is empty, giving "(())".
        EXPECT_EQ(page.Format(page.Tag()), recurse == 0 ? "()" : "(())");
        EXPECT_TRUE(page.request->page.EmbedStack().IsEmpty());
        EXPECT_TRUE(page.request->Facade().QueryCallStack().IsEmpty());
        if (recurse == 1) {
            EXPECT_TRUE(page.Called("callstack Q7Q7")); // the inner view knows the views around it
        }
    }
}

TEST_F(QueryTagsTest, ACsvViewIsOfferedForDownloadWhenTheRequestAsks) {
    // The download parameter has to be the word true, so "download=1" does not ask for a download,
    // whereas "9=1" does.
    for (const std::string query : {"download=true", "9=1", "download=1"}) {
        SCOPED_TRACE(query);
        QueryPage page(query);
        page.instance->view = "csv";
        // The part after the slash in the tag is passed to the CSV view as its options and shows
        // up as "opts" in the log.
        page.Format("<#Embed.12.7/opts#>");
        EXPECT_TRUE(page.Called(std::string("csv ") + (query == "download=1" ? "0" : "1") + " opts"));
    }
}

TEST_F(QueryTagsTest, APreviewWithAListenerIsWrappedInTheListenersElements) {
    QueryPage page;
    page.factory->setUp = [](ViewFormatter& f) { f.pager = false; };
    auto formatter = page.factory->NewStandardTextFormatter();
    // The formatter is used here without the facade, so the test itself has to configure it first
    // and shut it down at the end.
    formatter->Configure(page.request->page);
    const std::string html = formatter->GetViewPreviewOutput(kTemplateId, -1, "p=2", "channel");
    // The listener's number varies, so a pattern is matched; it must cover the whole output, which
    // also rules out anything outside the two elements.
    EXPECT_THAT(html, ::testing::MatchesRegex(R"(<div id="wqAjax[0-9]+"><div>\[table\]</div></div>)"));
    EXPECT_TRUE(page.Called("output page"));
    EXPECT_TRUE(page.Called("table p=2"));
    EXPECT_EQ(page.request->page.ContentBlockCount(), 1u);
    formatter->ShutDown();
}

TEST_F(QueryTagsTest, TheRecordsHeaderAndPagerFrameAPagedView) {
    const std::string key = "startpointt" + Id(templateFeature) + "i7";
    // The link keeps the parameters of the request that still matter. From
    // "a=1&<key>=10&advanced=1&searchstring=&b=<" the old start position, the advanced switch and
    // the empty search string are dropped, "<" is encoded as %3C, and the start key comes last
    // without a value so that the pager can append one.
    const std::string linkBase = "/" + Id(pageA) + "/default.wq?a=1&b=%3C&amp;" + key + "=";
    struct Case {
        const char* what;
        long pages, records, position;
        long searchView;
        std::string expected;
    };
    const std::string style = QueryPage().StyleOf(templateFeature);
    // The numbers come from the page data: start 0 and 10 records a page give 1 - 10, and 25
    // records make the 3 pages the pager reports.
    const std::string header = "<p class=\"RecordsHeader" + style + "\">Showing 1 - 10 of 25.</p>";
    const std::string pager = "[pager 3 " + style + " " + linkBase + "]";
    // Position 0 puts the pager below the records, 1 above and 2 on both sides, with the header in
    // front of an upper pager. A single page outside a search gets neither.
    const Case cases[] = {
        {"one page outside a search", 1, 5, 0, 0, "[table]"},
        {"three pages, the pager below", 3, 25, 0, 0, header + "[table]" + pager},
        {"three pages, above", 3, 25, 1, 0, header + pager + "[table]"},
        {"three pages, both", 3, 25, 2, 0, header + pager + "[table]" + pager},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueryPage page("a=1&" + key + "=10&advanced=1&searchstring=&b=<");
        // The arguments are the records per page, the start and the total. The start stays 0
        // although the request asks for 10, so the header still begins at 1 and the requested
        // start is checked through the log.
        page.query->pageData->Configure(10, 0, c.records);
        page.instance->pagerPosition = c.position;
        EXPECT_EQ(page.Format(page.Tag()), c.expected);
        EXPECT_TRUE(page.Called("start 10"));
    }
    {
        SCOPED_TRACE("one page of a search, and a search that finds nothing");
        QueryPage page("SearchInstance7=1");
        page.instance->searchView = 55;
        // Standalone keeps the criteria text out of the output, so the expected string starts with
        // the header.
        page.instance->standaloneTriggered = true;
        page.query->searchString = "a b";
        page.query->pageData->Configure(10, 0, 4);
        EXPECT_EQ(page.Format(page.Tag()), "<p class=\"RecordsHeader" + style + "\">Showing 1 - 4 of 4.</p>[table]");
        EXPECT_TRUE(page.Called("find initial page 1"));
        // The same page is formatted again with no records: the phrase takes the place of the
        // header, and the view is still rendered after it.
        page.query->pageData->Configure(10, 0, 0);
        EXPECT_EQ(page.Format(page.Tag()), "<p class=\"NoResultsPhrase" + style + "\">Nothing</p>[table]");
    }
    {
        SCOPED_TRACE("a search string goes into the links, encoded");
        QueryPage page("SearchInstance7=1");
        page.instance->searchView = 55;
        page.instance->standaloneTriggered = true;
        page.query->searchString = "a&b";
        page.query->pageData->Configure(10, 0, 25);
        // The words come from the query, as the request itself carries none. Encoding turns "a&b"
        // into a%26b; a bare ampersand would split the value into two parameters when the link is
        // followed.
        EXPECT_THAT(page.Format(page.Tag()), HasSubstr("SearchInstance7=1&amp;searchstring=a%26b&amp;" + key + "="));
    }
    {
        SCOPED_TRACE("suppressed texts");
        QueryPage page;
        page.services.settings[templateFeature]["SuppressRecordPositionText"] = "True";
        page.services.settings[templateFeature]["SuppressPager"] = "True";
        // 25 records make three pages, which would show both the header and the pager if the two
        // settings did not hold them back.
        page.query->pageData->Configure(10, 0, 25);
        EXPECT_EQ(page.Format(page.Tag()), "[table]");
    }
}

TEST_F(QueryTagsTest, ASurroundFeaturesPagerTextFramesTheRecords) {
    WriteText(surroundFeature, 0, "pager's own text");
    QueryPage page;
    page.instance->surroundType = 1;
    page.instance->surround = surroundFeature;
    page.query->pageData->Configure(10, 0, 25);
    // The rendered records are handed to the pager text formatter as input, and its result
    // replaces them, so the standard header and pager do not appear as well.
    EXPECT_EQ(page.Format(page.Tag()), "[pager text 1 pager's own text]");
    EXPECT_THAT(page.calls, Contains("pager text " + Id(surroundFeature) + " 3 [table] /" + Id(pageA) +
                                     "/default.wq?startpointt" + Id(templateFeature) + "i7="));
    EXPECT_TRUE(page.Called("pager text shut down"));
    // without a surround feature the records are shown unframed, not dropped
    QueryPage bare;
    bare.instance->surroundType = 1;
    bare.query->pageData->Configure(10, 0, 25);
    EXPECT_EQ(bare.Format(bare.Tag()), "[table]");
}

TEST_F(QueryTagsTest, QueryFilesAreAnsweredOnlyForTheirOwnInstanceAndView) {
    const std::string path = "rss/7/feed.xml";
    struct Case {
        const char* what;
        std::string path;
        std::string instanceView;
        long viewType, viewTemplate;
        bool answered;
        long placedOn = pageA;
    };
    // Here each refused case breaks one condition and keeps the rest: the path must be the one
    // looked up, the instance must show the view of the file, that view must belong to the
    // template of the file, and the instance must be placed on the current page. The list view
    // meets them all, so the request counts as answered although nothing is produced.
    const Case cases[] = {
        {"not a query file", "other.xml", Id(viewFeature), FormTemplateRssView, kTemplateId, false},
        {"the instance shows another view", path, "12345", FormTemplateRssView, kTemplateId, false},
        {"the view belongs to another query", path, Id(viewFeature), FormTemplateRssView, kTemplateId + 1, false},
        {"a list view: answered with nothing", path, Id(viewFeature), FormTemplateListView, kTemplateId, true},
        // the page answering is not the one whose rights the instance's records stand under
        {"the instance is placed on another page", path, Id(viewFeature), FormTemplateRssView, kTemplateId, false,
         pageA + 1000},
    };
    // A page whose lookup knows one query file of the instance (placed on this page) and the view.
    const auto known = [&](QueryPage& page, const std::string& filePath, const std::string& instanceView, long viewType,
                           long viewTemplate, long placedOn = pageA) {
        // The last two values are passed through to the output: "../3/" appears when the RSS view
        // is configured, and "k=v" when the file is built or sent.
        page.services.file = {filePath, kTemplateId, viewFeature, kInstanceId, "../3/", "k=v"};
        page.instance->view = instanceView;
        page.instance->featureId = placedOn;
        page.AddView(viewFeature, viewType, viewTemplate);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueryPage page;
        known(page, path, c.instanceView, c.viewType, c.viewTemplate, c.placedOn);
        EXPECT_EQ(page.request->Facade().HandleQueryFileRequest(c.path), c.answered);
        // In the refused cases, and for the list view too, no formatter is touched.
        EXPECT_THAT(page.calls, IsEmpty());
    }
    QueryPage rss;
    known(rss, path, Id(viewFeature), FormTemplateRssView, kTemplateId);
    EXPECT_TRUE(rss.request->Facade().HandleQueryFileRequest(path));
    const std::string folder = rss.request->visit->SitePath();
    // The mode, the first page and the target path have to be set before the build. The target is
    // the site's folder plus the requested path, and the address inside the feed is formed from
    // the host and the same path.
    EXPECT_THAT(rss.calls, ElementsAre("rss ../3/", "mode 2", "first page 0", "path " + folder + "/" + path,
                                       "build 40 " + Id(viewFeature) + " 7 http://localhost:8080/" + path + " k=v",
                                       "rss shut down"));
    QueryPage vcard;
    known(vcard, path, Id(viewFeature), FormTemplateVCardView, kTemplateId);
    EXPECT_TRUE(vcard.request->Facade().HandleQueryFileRequest(path));
    // Unlike the feed, the card is sent as the response and no target path is set.
    EXPECT_THAT(vcard.calls, ElementsAre("vcard " + Id(viewFeature) + " 7", "send k=v", "vcard shut down"));
    // The card is shown inside a pre element, so its angle brackets and ampersand are escaped to
    // appear as text.
    EXPECT_EQ(vcard.request->Facade().GetVCardFileStr(viewFeature), "<pre>BEGIN:VCARD\nN:&lt;x&gt;&amp;y</pre>");
    // a path that leads out of the site's folder writes nothing
    for (const std::string escape : {"rss/../../../etc/feed.xml", "/../91/feed.xml"}) {
        SCOPED_TRACE(escape);
        QueryPage outside;
        // The lookup knows exactly the path that is requested and the view and instance match, so
        // error 75 can come from the location of the file alone.
        known(outside, escape, Id(viewFeature), FormTemplateRssView, kTemplateId);
        EXPECT_EQ(ErrorNumberOf([&] { outside.request->Facade().HandleQueryFileRequest(escape); }), 75);
        EXPECT_THAT(outside.calls, IsEmpty());
    }
}

// Formatters of the text types that record the running pattern.
struct TypedFormatter : SearchFormFormatter {
    // Borrowed from the test, whose log has to outlive the formatter.
    Calls* calls = nullptr;
    std::string name;
    void Configure(WqClass&, std::shared_ptr<Feature> feature) override {
        calls->push_back(name + " configure " + std::to_string(feature->FeatureId()));
    }
    std::string FormatText(long textId, std::string_view text, EmbedParam& param) override {
        // The text id is assigned by the database, so the log records just whether there is one: 1
        // for a stored text, 0 otherwise.
        calls->push_back(name + " format " + std::to_string(textId > 0));
        return "[" + name + " " + std::string(text) + " " + param.ParentParamStr() + "]";
    }
    void ShutDown() override { calls->push_back(name + " shut down"); }
};
// Only the search form formatter is replaced; the other text types keep what the base factory
// creates.
struct TypedFactory : FormatterFactory {
    Calls* calls = nullptr;
    std::shared_ptr<SearchFormFormatter> NewSearchFormFormatter() override {
        auto f = std::make_shared<TypedFormatter>();
        f->calls = calls;
        f->name = "search form";
        return f;
    }
};

TEST_F(QueryTagsTest, AFeaturesTextIsFormattedByTheFormatterOfItsType) {
    {
        // The texts are saved through a visit of their own, which ends with this scope, before the
        // request that reads them is opened.
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto texts = visit->Features()->Texts();
        texts->GetOrCreateTextByFeatureId2(top, 22, "", "", "", SearchFormTextType)->UpdateCurrentText2("form", 0);
        texts->GetOrCreateTextByFeatureId2(top, 28, "", "", "", LogInBadUserPassFormTextType)
            ->UpdateCurrentText2("bad", 0);
        texts->GetOrCreateTextByFeatureId2(top, 3, "", "", "", StandardTextType)
            ->UpdateCurrentText2("std<#Embed.29.2#>", 0);
    }
    Calls calls;
    Request request(top, "");
    auto factory = std::make_shared<TypedFactory>();
    factory->calls = &calls;
    request.Facade().SetFormatterFactory(factory);
    auto feature = request.visit->CurrentFeature();
    EXPECT_EQ(request.Facade().GetFeatureTextHtml(feature, 22, "p=3"), "[search form form p=3]");
    // The running pattern is configure, format, shut down, once for each text, with the id of the
    // feature that owns the text.
    EXPECT_THAT(calls,
                ElementsAre("search form configure " + Id(top), "search form format 1", "search form shut down"));
    // The embed tag comes back untouched when this standard text is fetched through the facade.
    EXPECT_EQ(request.Facade().GetFeatureTextHtml(feature, 3, ""), "std<#Embed.29.2#>");
    // the section's core-text formatter is the page library's own
    EXPECT_EQ(request.Facade().FormatSectionCoreText(0, "x", feature), "x");
    // The facade returns its results as strings; nothing may have been written to the response
    // along the way.
    EXPECT_EQ(request.consumer->context->Response().Output(), "");
}

} // namespace
} // namespace wq::page::test
