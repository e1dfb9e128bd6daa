// The search view's form and the query-by-example form on the root site as the set-up makes it, with the list-view
// pages of the browser milestone (45 records, their query, the list page) and its search page (a second instance of
// the query tied to a search view feature), plus, on the same form and query, a drop-down option, a boolean and a
// record-link field with their query columns and a page placing the query behind its query-by-example form. The
// forms are rendered by the real formatters, facade and page object; the searches and criteria run through the real
// query engine against the real server. Request values that are hostile come back encoded or not at all.

#include "tests/browser/ViewPages.h"
#include "tests/page/PageDoubles.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/RootSite.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "core/common/NotBuilt.h"
#include "core/forms/wqFormField.h"
#include "page/PageCommon.h"
#include "page/text/QxXViewFormatter.h"
#include "page/text/SearchViewFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <tuple>

namespace wq::page::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using wq::test::ErrorNumberOf;

// Renders the search view's form and the query-by-example form, and the pages that place them, and
// checks the HTML that comes out. The suite makes one site with its pages and keeps the ids in
// static members. A test makes a Request, which stands for one web request, and either asks one
// formatter for its form or sends an embed tag through the page's text formatter, where a posted
// search also filters the records. Settings, texts and records that a test writes stay in the
// shared site, so the order of the tests counts.
std::string N(long value) {
    return std::to_string(value);
}

// Every "name=value" URL-encoded and joined by "&".
std::string Query(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // Names and values are encoded before joining, so a value such as x&y becomes x%26y and stays
    // one value instead of opening a second pair. An empty value still gives its name and the
    // equals sign.
    std::string query;
    for (const auto& [name, value] : pairs) {
        query += (query.empty() ? "" : "&") + platform::asp::URLEncode(name) + "=" + platform::asp::URLEncode(value);
    }
    return query;
}

// How many times the text occurs in the html.
long Count(const std::string& html, const std::string& text) {
    long count = 0;
    // The search goes on behind each hit, so overlapping ones are not counted: aaaa holds aa
    // twice. The text must not be empty, as an empty one would be found at the same place without
    // end.
    for (auto at = html.find(text); at != std::string::npos; at = html.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

// One root site serves the whole suite. What goes wrong while it is made is kept in failure and
// reported by each test's SetUp; Admin reads and changes the site's database past the visits.
class SearchFormsServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site = wq::test::RootSite::Make();
        if (site < 1) {
            failure = "the root site was not made: " + wq::test::SiteDatabaseFixture::ErrorReports();
            return;
        }
        try {
            auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
            // The order is fixed: the search page is built on the list pages, and
            // MakeQueryByExample reads the static pages set here.
            pages = wq::test::view::MakeViewPages(*visit, wq::test::view::ViewRecordValues(45));
            search = wq::test::view::MakeSearchPages(*visit, pages);
            MakeQueryByExample(*visit);
        } catch (const std::exception& e) {
            failure = std::string(e.what()) + ": " + wq::test::SiteDatabaseFixture::ErrorReports();
        }
    }
    static void TearDownTestSuite() {
        wq::test::RootSite::Drop(site);
        site = 0;
    }
    void SetUp() override { ASSERT_THAT(failure, IsEmpty()); }

    // On the products form: a drop-down option field (options 7003 and 17003, the default 17003), a boolean field and
    // a record link to a form of shelves, each with its query column; the query's query-by-example text with a
    // criteria input of every kind; a page placing the query behind that form; and a search view without texts.
    static void MakeQueryByExample(wq::Visit& visit) {
        using namespace wq::test::view::detail;
        colourField = AddField(visit, pages.form, "ddloption", "Colour");
        boxedField = AddField(visit, pages.form, "boolean", "Boxed");
        // The target of the record link. It gets its own name field and two records, one with
        // angle brackets in its name to show whether link texts are encoded.
        shelves = visit.Features()->InsertFeature2(FormComponent, "Shelves", 0, 0, false);
        Require(visit, shelves > 0, "the shelves form");
        {
            const long shelfName = AddField(visit, shelves, "text", "Name");
            auto form = visit.Features()->Forms()->GetForm(shelves);
            // The name is made the navigation field, so that the link inputs show a shelf by its
            // name, such as Low.
            form->NavigationFieldFormFieldId(shelfName);
            form->Update();
            topShelf = AddRecord(visit, shelves, {{shelfName, "Top <shelf>"}});
            lowShelf = AddRecord(visit, shelves, {{shelfName, "Low"}});
        }
        shelfField = AddField(visit, pages.form, "formlink", "Shelf");
        {
            // The shelves form has to exist before the link field can point at it; the default of
            // the colour field names an option whose row is inserted further down.
            auto field = visit.Features()->Forms()->GetField2(shelfField);
            field->SetTargetFormFeatureId(shelves);
            field->Update();
            auto colour = visit.Features()->Forms()->GetField2(colourField);
            colour->DefaultValue("17003");
            colour->Update();
        }
        // 7003 is the tail of 17003, so a comparison by substring instead of by whole id would
        // mark Red whenever Blue is chosen. Red also carries angle brackets to show whether option
        // texts are encoded.
        Exec(visit, "INSERT INTO formfieldoption(formfieldoptionid, formfieldid, value, sequence) VALUES(7003, " +
                        N(colourField) + ", 'Red <b>', 1), (17003, " + N(colourField) + ", 'Blue', 2);");
        const long groupId = std::stol(
            Admin().Scalar("SELECT MIN(groupid) FROM " + Db() + ".querytablegroup WHERE queryid = " + N(pages.query)));
        const long tableId = std::stol(
            Admin().Scalar("SELECT MIN(querytableid) FROM " + Db() + ".querytable WHERE tablegroupid = " + N(groupId)));
        colourColumn = AddColumn(visit, pages.query, groupId, tableId, colourField, "Colour", 4, {});
        boxedColumn = AddColumn(visit, pages.query, groupId, tableId, boxedField, "Boxed", 5, {});
        shelfColumn = AddColumn(visit, pages.query, groupId, tableId, shelfField, "Shelf", 6, {});

        qbePage = visit.Features()->InsertFeature2(SecurePageComponent, "Products by example", 0, 0, false);
        Require(visit, qbePage > 0, "the query-by-example page");
        // The page size of 50 holds all 45 records, so a count of hits on this page is not cut by
        // the pager.
        qbeInstance = PlaceQuery(visit, qbePage, pages.query,
                                 "view = '" + N(pages.listView) +
                                     "', searchview = -4, pagesize = 50, cachettl = 0, ajaxinitialrecords = -1, "
                                     "initialrecordstype = 0");
        // The colour input has the ddl option here, so the page shows a drop-down; the tests of
        // the check boxes and of the shelf inputs pass their own text to QbeForm.
        auto text = visit.Features()->Texts()->GetOrCreateTextByFeatureId2(pages.query, 2, "", "View Page", "", 12);
        Require(visit,
                text->UpdateCurrentText2("<p><#Embed.17." + N(pages.titleColumn) + "#></p><p><#Embed.17." +
                                             N(pages.priceColumn) + "#></p><p><#Embed.17." + N(pages.addedColumn) +
                                             "#></p><p><#Embed.17." + N(colourColumn) + "/ddl#></p><p><#Embed.17." +
                                             N(boxedColumn) + "#></p><#Embed.18.0/Find#>",
                                         0) == "Updated",
                "the query-by-example text");
        bareSearchView = visit.Features()->InsertFeature2(3100, "Bare search", 0, 0, false);
        Require(visit, bareSearchView > 0, "the bare search view");
        // Removes whatever texts came with the insert, so this is a view whose form has no text to
        // be built from.
        Exec(visit, "DELETE FROM text WHERE featureid = " + N(bareSearchView) + ";");
    }

    static wq::test::AdminConnection& Admin() { return wq::test::SiteDatabaseFixture::Admin(); }
    static std::string Db() { return "wq_" + N(site); }

    // One web request of a page of the site (the form posted when given).
    struct Request {
        std::shared_ptr<ConsumerDouble> consumer = std::make_shared<ConsumerDouble>();
        std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
        WqClass page;

        // A form that is not empty makes the request a POST; an empty one leaves it a GET, so a
        // POST without fields cannot be made here. The fullUrl is the address that the search form
        // posts back to.
        Request(long featureId, const std::string& query, const std::string& form = {},
                const std::string& fullUrl = {}) {
            auto& request = consumer->context->Request();
            request.SetServerVariable("HTTP_HOST", "localhost");
            request.SetServerVariable("REQUEST_METHOD", form.empty() ? "GET" : "POST");
            request.SetQueryString(query);
            if (!form.empty()) {
                request.PostForm(form);
            }
            consumer->url = "/" + N(featureId) + "/default.wq";
            consumer->fullUrl = fullUrl.empty() ? "http://localhost:8080" + consumer->url : fullUrl;
            // The context has to carry its variables, query string and form before the visit
            // starts on it, and the consumer needs its visit before the page begins.
            visit->OnStartPage(consumer->context);
            visit->Configure2(site, featureId);
            consumer->visit = visit;
            page.Begin(consumer, nullptr, WqPageConsumerWebPage);
        }
        ~Request() {
            page.ShutDown();
            if (!visit->IsShutDown()) {
                visit->ShutDown();
            }
        }
        // Runs the text through the page's standard formatter, which replaces embed tags. With an
        // instance's tag this is the whole way of a page: form, query and records. With finished
        // HTML it shows whether something in it is still taken for a tag.
        std::string Format(std::string_view text) {
            EmbedParam param("");
            return page.TextFormatterObject().FormatWithStandardFormatter(0, text, param);
        }
        // The search form of the view feature for the instance id; searchType -1 leaves the feature's own.
        std::string SearchForm(long viewFeature, long instanceId, long searchType = -1,
                               const std::string& additionalIds = {}) {
            // A new formatter for each form. Configure comes first and ties it to the view; a
            // search type set afterwards wins over the view's own setting. The html is taken
            // before ShutDown.
            SearchViewFormatter formatter;
            formatter.Configure(page, visit->Features()->GetFeature(viewFeature), pages.query, instanceId);
            if (searchType != -1) {
                formatter.SearchType(searchType);
            }
            formatter.AdditionalSearchIds(additionalIds);
            EmbedParam param("");
            std::string html = formatter.GetText(param);
            formatter.ShutDown();
            return html;
        }
        // The query-by-example form of the query over the text.
        std::string QbeForm(const std::string& text, bool postBack) {
            QxXViewFormatter formatter;
            // postBack decides whether posted values are put back into the inputs; without it the
            // form comes up with its defaults even on a POST.
            formatter.Configure(page, pages.query, postBack);
            EmbedParam param("");
            std::string html = static_cast<ITextFormatter&>(formatter).FormatText(0, text, param);
            formatter.ShutDown();
            return html;
        }
        // The style sheet's id is the suffix of the CSS classes: with id 3 the form's block has
        // the class basefont3.
        std::string StyleOf(long featureId) { return N(visit->Features()->GetFeature(featureId)->StyleSheetId()); }
    };

    // The page's text of a posted search, "" while the search words (the search subsystem's SearchString) are not
    // built.
    // The search view's texts for a test: the advanced form (0) and the simple one (1), each with every field.
    static void WriteSearchTexts() {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        // Both texts hold the same nine tags, so a field missing from the output was left out by
        // the kind of form and not by its text. The markers ADVANCED and SIMPLE tell which text
        // was taken.
        const std::string fields = "<#Embed.27.0#>|<#Embed.27.1#>|<#Embed.27.2#>|<#Embed.27.3#>|<#Embed.27.4/Go "
                                   "on#>|<#Embed.27.5#>|<#Embed.27.6#>|<#Embed.27.7#>|<#Embed.27.8#>";
        for (const auto& [sub, marker] : {std::pair<long, std::string>{0, "ADVANCED"}, {1, "SIMPLE"}}) {
            auto text = visit->Features()->Texts()->GetOrCreateTextByFeatureId(search.searchView, sub, "", "");
            ASSERT_EQ(text->UpdateCurrentText2(marker + fields, 0), "Updated");
        }
    }
    // The setting is saved in the site and stays until it is set again, so the tests that write
    // other values end by writing 1, the simple form, which later tests of the search page post
    // to.
    static void SetInitialSearchType(const std::string& value) {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        auto feature = visit->Features()->GetFeature(search.searchView);
        feature->SetSetting("InitialSearchType", "text", platform::Variant(value));
        feature->UpdateSettings();
    }

    static inline std::string failure;
    static inline long site = 0;
    static inline wq::test::view::ViewPages pages;
    static inline wq::test::view::SearchPages search;
    static inline long colourField = 0, boxedField = 0, shelfField = 0, shelves = 0, topShelf = 0, lowShelf = 0;
    // Columns of the query, not fields of the form: the criteria inputs are named by these, as
    // Field_ followed by the column id.
    static inline long colourColumn = 0, boxedColumn = 0, shelfColumn = 0;
    static inline long qbePage = 0, qbeInstance = 0, bareSearchView = 0;
};

// ---- the search form

TEST_F(SearchFormsServerTest, TheInstalledSimpleFormPostsTheSearchWordsBackToThePage) {
    // The form is compared as a whole, built from the text the set-up installs, so this has to run
    // before WriteSearchTexts replaces that text; tests run in the order they are written unless
    // shuffled.
    Request request(search.searchPage, "");
    const std::string html = request.SearchForm(search.searchView, search.searchInstance);
    const std::string style = request.StyleOf(search.searchView);
    EXPECT_EQ(html, "<div class=\"basefont" + style + "\"><form id=\"template" + N(search.searchView) +
                        "\" method=\"post\" style=\"margin: 0px;\"  action=\"http://localhost:8080/" +
                        N(search.searchPage) + "/default.wq\"><input type=\"hidden\" name=\"SearchInstance" +
                        N(search.searchInstance) +
                        "\" value=\"1\" /><input type=\"hidden\" name=\"14\" value=\"1\" /><p><input type=\"text\" "
                        "class=\"SearchViewTextBox" +
                        style + "\" name=\"searchstring\" value=\"\"> " +
                        request.page.TextFormatterObject().GetButton("View" + N(search.searchView), "submit", "Search",
                                                                     "", "SearchViewButton" + style,
                                                                     "SearchViewButtonOver" + style, "") +
                        "</p></form></div>");
}

TEST_F(SearchFormsServerTest, TheFormKindAndWhatItSearchesFollowTheSearchTypeAndTheInstance) {
    WriteSearchTexts();
    const std::string own = N(search.searchView);
    // A sample of what the advanced form alone has: the word boxes and two of the date parts. The
    // loop below expects all of them in the advanced form and none in the simple one.
    const std::vector<std::string> advancedFields = {"name=\"allwords\"",         "name=\"anywords\"",
                                                     "name=\"withoutwords\"",     "name=\"exactphrase\"",
                                                     "name=\"StartDate_Day_ID\"", "name=\"FinishDate_Year_ID\""};
    // One rendering: initialType goes into the view's setting, searchType overrides it unless it
    // is -1, and instanceId and additional say what the form names as its target.
    struct Case {
        const char* what;
        std::string initialType;
        long searchType, instanceId;
        std::string additional;
        std::vector<std::string> present, absent;
    };
    // The instance id decides the hidden names. 7 gives SearchInstance7; 0 is the preview, which
    // names nothing and does not submit; -1 is a standalone view, which names itself and the
    // additional views as SearchView and id; -2 names nothing but can still submit. In the list of
    // ids, 0, negative numbers and entries that do not read as numbers are passed over, among them
    // x, a 9 behind a space and one too long for a long.
    const Case cases[] = {
        {"no initial type: the advanced form",
         "",
         -1,
         7,
         "",
         {"ADVANCED", "name=\"advanced\"", "SearchInstance7"},
         {"SIMPLE", "name=\"searchstring\"", "name=\"14\"", "onsubmit"}},
        {"a non-numeric initial type: the advanced form", "simple", -1, 7, "", {"ADVANCED"}, {"SIMPLE"}},
        {"initial type 1: the simple form",
         "1",
         -1,
         7,
         "",
         {"SIMPLE", "name=\"14\"", "name=\"searchstring\""},
         {"ADVANCED", "name=\"advanced\"", "name=\"allwords\"", "StartDate", "FinishDate"}},
        {"SearchType 1 over the advanced default", "", 1, 7, "", {"SIMPLE", "name=\"14\""}, {"ADVANCED"}},
        {"SearchType 0 over initial type 1", "1", 0, 7, "", {"ADVANCED", "name=\"advanced\""}, {"SIMPLE"}},
        {"the preview does not submit and names nothing",
         "",
         -1,
         0,
         "12",
         {"onsubmit=\"return false;\""},
         {"SearchInstance", "name=\"SearchView"}},
        {"a standalone view names itself and the additional ids but 0",
         "",
         -1,
         -1,
         "0,12,0,15",
         {"name=\"SearchView" + own + "\"", "name=\"SearchView12\"", "name=\"SearchView15\""},
         {"name=\"SearchView0\"", "SearchInstance", "onsubmit"}},
        {"an empty list adds none",
         "",
         -1,
         -1,
         "",
         {"name=\"SearchView" + own + "\""},
         {"SearchView1\"", "SearchView0"}},
        {"ids that are no whole numbers are skipped like 0",
         "",
         -1,
         -1,
         "12,x, 9,-3,123456789012345678901234567890",
         {"name=\"SearchView12\""},
         {"SearchView9", "SearchView-", "SearchViewx", "SearchView1234", "SearchView \""}},
        {"another negative instance names nothing",
         "",
         -1,
         -2,
         "12",
         {"ADVANCED"},
         {"name=\"SearchView", "SearchInstance", "onsubmit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetInitialSearchType(c.initialType);
        Request request(search.searchPage, "");
        const std::string html = request.SearchForm(search.searchView, c.instanceId, c.searchType, c.additional);
        for (const std::string& text : c.present) {
            EXPECT_THAT(html, HasSubstr(text));
        }
        for (const std::string& text : c.absent) {
            EXPECT_THAT(html, Not(HasSubstr(text)));
        }
        // The kind is read from the marker, then each advanced field has to be there exactly when
        // the form is not the simple one.
        const bool simple = html.find("SIMPLE") != std::string::npos;
        for (const std::string& field : advancedFields) {
            EXPECT_EQ(html.find(field) != std::string::npos, !simple) << field;
        }
        // the button stands in both kinds, and the other fields' tags leave nothing behind
        EXPECT_THAT(html,
                    AllOf(HasSubstr("id=\"View" + own + "\""), HasSubstr("value=\"Go on\""), Not(HasSubstr("Embed"))));
    }
    SetInitialSearchType("1");
}

TEST_F(SearchFormsServerTest, AViewWithoutTheTextOfItsFormWritesNothing) {
    // No text means no form at all: not even the form element or its hidden inputs are written,
    // whether for an instance or for a standalone view with another id added.
    Request request(search.searchPage, "");
    EXPECT_EQ(request.SearchForm(bareSearchView, search.searchInstance), "");
    EXPECT_EQ(request.SearchForm(bareSearchView, -1, 1, "12"), "");
}

TEST_F(SearchFormsServerTest, TheEditorsPreviewIsTheFormThatDoesNotSubmit) {
    WriteSearchTexts();
    Request request(search.searchPage, "a=1");
    // The last argument picks the kind, 1 simple and 0 advanced. The two absent names show that
    // the preview is the form of instance 0.
    const std::string preview = request.page.GetTemplateSearchPreviewOutput(pages.query, search.searchView, 1);
    EXPECT_THAT(preview, AllOf(HasSubstr("onsubmit=\"return false;\""), HasSubstr("SIMPLE"),
                               Not(HasSubstr("SearchInstance")), Not(HasSubstr("name=\"SearchView"))));
    EXPECT_THAT(request.page.GetTemplateSearchPreviewOutput(pages.query, search.searchView, 0), HasSubstr("ADVANCED"));
    // a feature that is no search view has no preview
    EXPECT_EQ(request.page.GetTemplateSearchPreviewOutput(pages.query, pages.listView, 1), "");
    SetInitialSearchType("1");
}

TEST_F(SearchFormsServerTest, HostileRequestValuesComeBackEncodedOnce) {
    WriteSearchTexts();
    for (const std::string& value : wq::test::HostileValues()) {
        SCOPED_TRACE(platform::asp::URLEncode(value));
        // HTML encoding comes first, then the tag marks: a # becomes &#35;, and the other way
        // round the encoder would turn that into &amp;#35;.
        const std::string encoded = page::Common::EscapeTagMarks(platform::asp::HTMLEncode(value));
        // The simple form has one word box, the advanced one four; the hostile value is posted to
        // each box of the kind under test, to the date parts and to _searchtype.
        for (const auto& [type, names] : {std::pair<long, std::vector<std::string>>{1, {"searchstring"}},
                                          {0, {"allwords", "anywords", "withoutwords", "exactphrase"}}}) {
            std::vector<std::pair<std::string, std::string>> posted = {{"_searchtype", value}};
            for (const std::string& name : names) {
                posted.emplace_back(name, value);
            }
            for (const char* part : {"_Day_ID", "_Month_ID", "_Year_ID"}) {
                posted.emplace_back(std::string("StartDate") + part, value);
                posted.emplace_back(std::string("FinishDate") + part, value);
            }
            // The page's address is itself hostile here: its quote and bracket would end the
            // action attribute if they were not encoded.
            const std::string fullUrl =
                "http://localhost:8080/" + N(search.searchPage) + "/default.wq?x=\"><script>" + value;
            Request request(search.searchPage, "", Query(posted), fullUrl);
            const std::string html = request.SearchForm(search.searchView, search.searchInstance, type);
            for (const std::string& name : names) {
                EXPECT_THAT(html, HasSubstr("name=\"" + name + "\" value=\"" + encoded + "\">"));
            }
            EXPECT_THAT(html, HasSubstr(" action=\"" + platform::asp::HTMLEncode(fullUrl) + "\">"));
            // the date parts reach the date inputs only as the numbers they read as
            if (type == 0) {
                // The year box may hold up to four digits or nothing; whatever else was posted
                // must be gone.
                EXPECT_TRUE(
                    std::regex_search(html, std::regex("name=\"StartDate_Year_ID\" id=\"StartDate_Year_ID\" size=\"4\" "
                                                       "maxlength=\"4\" value=\"[0-9]{0,4}\" />")))
                    << html;
            }
        }
    }
    // a word that holds an embed tag stays the visitor's text
    Request request(search.searchPage, Query({{"searchstring", "<#Embed.33.0#>"}}));
    const std::string html = request.Format(request.SearchForm(search.searchView, search.searchInstance, 1));
    EXPECT_THAT(html, HasSubstr("value=\"&lt;&#35;Embed.33.0&#35;&gt;\""));
}

// ---- the search page

TEST_F(SearchFormsServerTest, TheSearchPageShowsTheFormUntilAWordIsPostedThenOnlyTheRecordsHoldingIt) {
    SetInitialSearchType("1");
    const std::string tag = "<#Embed.12." + N(search.searchInstance) + "#>";
    // The hidden input of this name tells the page which instance a posted search is meant for.
    const std::string marker = "SearchInstance" + N(search.searchInstance);
    {
        Request request(search.searchPage, "");
        const std::string html = request.Format(tag);
        EXPECT_THAT(html, AllOf(HasSubstr("name=\"" + marker + "\""), HasSubstr("name=\"searchstring\""),
                                Not(HasSubstr("Item 01"))));
    }
    {
        Request request(search.searchPage, "", Query({{marker, "1"}, {"14", "1"}, {"searchstring", "heron"}}));
        const std::string html = request.Format(tag);
        // The link's end tag is part of the search text, so the word is not counted where it is
        // highlighted elsewhere or stands in the box. Of the 45 records, 5, 25 and 45 hold it.
        EXPECT_EQ(Count(html, " heron</a>"), 3) << html;
        EXPECT_THAT(html, AllOf(HasSubstr("Item 05 heron"), HasSubstr("Item 25 heron"), HasSubstr("Item 45 heron"),
                                Not(HasSubstr("Item 06")), HasSubstr("SearchedForText"), HasSubstr(">heron</span>")));
        // The page may come out right although an error was reported on the way, so the reports
        // are checked too.
        EXPECT_TRUE(wq::test::SiteDatabaseFixture::ErrorReports().empty())
            << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(SearchFormsServerTest, HeaderAndPagerLinksOfASearchKeepTheWord) {
    const auto pageSize = [](long size) {
        Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET pagesize = " + N(size) +
                     " WHERE formtemplateinstanceid = " + N(search.searchInstance));
    };
    // Two records a page split the three hits into 2 and 1, so there is a next link to follow.
    pageSize(2);
    // Its destructor sets the 20 records back even when an ASSERT leaves the test early.
    struct Restore {
        std::function<void(long)> set;
        ~Restore() { set(20); }
    } restore{pageSize};
    const std::string tag = "<#Embed.12." + N(search.searchInstance) + "#>";
    const std::string marker = "SearchInstance" + N(search.searchInstance);
    // The key holds the query and the instance, so two lists on one page can be moved separately.
    // Its value counts from 0: 2 stands for the third record.
    const std::string startKey = "startpointt" + N(pages.query) + "i" + N(search.searchInstance);
    std::string second;
    {
        Request request(search.searchPage, "", Query({{marker, "1"}, {"14", "1"}, {"searchstring", "heron"}}));
        const std::string html = request.Format(tag);
        EXPECT_EQ(Count(html, " heron</a>"), 2) << html;
        // The smatch points into html, so it may be used only while that string lives; the link is
        // copied out of it into second for use after the block.
        const std::smatch found = [&] {
            std::smatch m;
            std::regex_search(html, m, std::regex("href=\"([^\"]*" + startKey + "=2)\""));
            return m;
        }();
        ASSERT_FALSE(found.empty()) << html;
        second = found[1];
        EXPECT_THAT(second, AllOf(HasSubstr("searchstring=heron"), HasSubstr(marker + "=1")));
    }
    // the link is a GET of the page: the third record, searched for again
    std::string query = second.substr(second.find('?') + 1);
    // The link stands in an attribute with its ampersands encoded; a browser would undo that
    // before asking for the page, so the test does the same.
    for (auto at = query.find("&amp;"); at != std::string::npos; at = query.find("&amp;")) {
        query.replace(at, 5, "&");
    }
    Request request(search.searchPage, query);
    const std::string html = request.Format(tag);
    EXPECT_EQ(Count(html, " heron</a>"), 1) << html;
    EXPECT_THAT(html, AllOf(HasSubstr("Item 45 heron"), HasSubstr(">heron</span>")));
}

// ---- the query-by-example form

TEST_F(SearchFormsServerTest, TheCriteriaInputsFollowTheTypeOfTheirSource) {
    Request request(qbePage, "");
    const std::string style = request.StyleOf(pages.query);
    const std::string box = "\" class=\"formtextbox" + style + "\" />";
    const auto name = [](long column) { return "Field_" + N(column); };
    struct Case {
        const char* what;
        std::string tag;
        std::vector<std::string> present;
        std::vector<std::string> absent{};
    };
    // Each tag asks for one column, and the type of the field behind it picks the input. The part
    // behind the slash can change that: ddl, in small or capital letters, gives a drop-down with
    // the default 17003 selected, while without it the options are check boxes with none ticked.
    // The marker [wqEmbedId7] adds _7 to the name, which keeps two inputs of one column apart; the
    // marker of 0 adds nothing.
    const Case cases[] = {
        {"text: a box of 30",
         "<#Embed.17." + N(pages.titleColumn) + "#>",
         {"<input type=\"text\" name=\"" + name(pages.titleColumn) + "\" value=\"\" size=\"30\" maxlength=\"255" +
          box}},
        {"currency: a box of 12",
         "<#Embed.17." + N(pages.priceColumn) + "#>",
         {"name=\"" + name(pages.priceColumn) + "\" value=\"\" size=\"12\" maxlength=\"11" + box}},
        {"date: two date inputs",
         "<#Embed.17." + N(pages.addedColumn) + "#>",
         {"name=\"" + name(pages.addedColumn) + "start_Day_ID\"", "&nbsp;-&nbsp;",
          "name=\"" + name(pages.addedColumn) + "finish_Year_ID\"", "class=\"FormDateField" + style}},
        {"option, ddl: the drop-down selecting the field's default",
         "<#Embed.17." + N(colourColumn) + "/ddl#>",
         {"<select name=\"" + name(colourColumn) + "\" class=\"formddl" + style +
          "\"><option value=\"\"></option><option value=\"7003\" >Red &lt;b&gt;</option><option value=\"17003\" "
          "selected=\"selected\">Blue</option></select>"}},
        {"option, DDL in capitals: the drop-down as well", "<#Embed.17." + N(colourColumn) + "/DDL#>", {"<select"}},
        {"option, no options: the check boxes",
         "<#Embed.17." + N(colourColumn) + "#>",
         {"<input type=\"checkbox\" style=\"vertical-align: middle\" name=\"" + name(colourColumn) +
          "\" value=\"7003\"  />&nbsp;Red &lt;b&gt;<br />"},
         {"<select", "checked"}},
        {"boolean: Yes, No and Either, Either marked",
         "<#Embed.17." + N(boxedColumn) + "#>",
         {"<input type=\"radio\" style=\"vertical-align: middle\" name=\"" + name(boxedColumn) +
          "\"  value=\"yes\"  />&nbsp;Yes&nbsp;&nbsp;<input type=\"radio\" style=\"vertical-align: middle\" name=\"" +
          name(boxedColumn) +
          "\"  value=\"no\"  />&nbsp;No&nbsp;&nbsp;<input type=\"radio\" style=\"vertical-align: "
          "middle\" name=\"" +
          name(boxedColumn) + "\"  value=\"either\" checked=\"checked\" />&nbsp;Either&nbsp;&nbsp;"}},
        {"a record link, cat: a box and its search type",
         "<#Embed.17." + N(shelfColumn) + "/cat#>",
         {"name=\"" + name(shelfColumn) + "\" value=\"\" size=\"30\"",
          "<input type=\"hidden\" name=\"" + name(shelfColumn) + "_searchtype\" value=\"cat\" />"}},
        {"the embed-id marker of 7 names the input",
         "<#Embed.17." + N(pages.titleColumn) + "/[wqEmbedId7]#>",
         {"name=\"" + name(pages.titleColumn) + "_7\""}},
        {"the marker of embed 0 leaves the name",
         "<#Embed.17." + N(colourColumn) + "/[wqEmbedId0]ddl#>",
         {"<select name=\"" + name(colourColumn) + "\""}},
        {"no detail field: nothing", "<#Embed.17.999999#>", {}, {"<input"}},
        {"the button",
         "<#Embed.18.0/Find it#>",
         {"id=\"Query" + N(pages.query) + "\"", "value=\"Find it\"", "NewFormButtonOver" + style}},
        {"major 18 with another minor: nothing", "<#Embed.18.1/Find#>", {}, {"<input", "Find"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing is posted by this GET, so the defaults show although postBack is on.
        const std::string form = request.QbeForm("[" + c.tag + "]", true);
        // The form opens with hidden inputs of its own, which the check for no input would find,
        // so the part before the noscript end tag is cut off.
        const std::string html = form.substr(form.find("</noscript>"));
        for (const std::string& text : c.present) {
            EXPECT_THAT(html, HasSubstr(text));
        }
        for (const std::string& text : c.absent) {
            EXPECT_THAT(html, Not(HasSubstr(text)));
        }
    }
}

TEST_F(SearchFormsServerTest, RecordLinkCriteriaAreTheFacadesRecordLinkInputs) {
    const std::string shelf = "Field_" + N(shelfColumn);
    // A record link's value is the id of the target form and the id of the record with an
    // underscore between: form 31 and record 5 give 31_5.
    const std::string chosen = N(shelves) + "_" + N(lowShelf);
    Request request(qbePage, "", Query({{shelf, chosen}}));
    const auto inner = [&](const std::string& options) {
        const std::string form = request.QbeForm("[<#Embed.17." + N(shelfColumn) + "/" + options + "#>]", true);
        return form.substr(form.find("</noscript>"));
    };
    // "Cat" is not the category box (that comparison is case-sensitive): the record-link input's check boxes, the
    // posted record marked, the names encoded once
    const std::string boxes = inner("Cat");
    EXPECT_THAT(boxes, AllOf(Not(HasSubstr("_searchtype")), HasSubstr("type=\"checkbox\""), HasSubstr("Low"),
                             HasSubstr("Top &lt;shelf&gt;"), Not(HasSubstr("&amp;lt;"))));
    // Either order of the value and checked attributes is accepted, as it makes no difference to a
    // browser.
    EXPECT_TRUE(std::regex_search(boxes, std::regex("checked=\"checked\" value=\"" + chosen + "\"")) ||
                std::regex_search(boxes, std::regex("value=\"" + chosen + "\"[^>]*checked")))
        << boxes;
    // "ddl" on a single link: the record-link filter, named by the input
    EXPECT_THAT(inner("ddl"),
                AllOf(HasSubstr("name=\"" + shelf), HasSubstr("Top &lt;shelf&gt;"), Not(HasSubstr("&amp;lt;"))));
}

TEST_F(SearchFormsServerTest, TheFormWrapsTheTextWithWhatTheCriteriaHandlingReads) {
    // The query string has to come back in the action with its & written as &amp; and its percent
    // codes unchanged.
    Request request(qbePage, "a=1&b=%3Cx%3E");
    const std::string style = request.StyleOf(pages.query);
    const std::string q = N(pages.query);
    // The exact bytes, because a post is recognised by these hidden inputs: QbEAction names the
    // query whose form was sent, and the tests that post through the page send the same value.
    EXPECT_EQ(request.QbeForm("TEXT", false),
              "<form id=\"template" + q + "\" method=\"post\" style=\"margin: 0px;\" action=\"/" + N(qbePage) +
                  "/default.wq?a=1&amp;b=%3Cx%3E\"><div class=\"basefontquery" + style +
                  "\"><input type=\"hidden\" name=\"QbEAction\" value=\"querytemplate" + q +
                  "\" /><input type=\"hidden\" name=\"UpdatedFilter\" value=\"querytemplate" + q +
                  "\" /><input type=\"hidden\" name=\"startpoint\" value=\"0\" /><input type=\"hidden\" name=\"9\" "
                  "value=\"1\" /><noscript><div><input type=\"hidden\" name=\"noscript\" value=\"1\" "
                  "/></div></noscript>TEXT</div></form>");
}

TEST_F(SearchFormsServerTest, PostedCriteriaComeBackOnlyWithThePostBackFlagAndEncodedOnce) {
    const std::string title = "Field_" + N(pages.titleColumn);
    const std::string colour = "Field_" + N(colourColumn);
    const std::string boxed = "Field_" + N(boxedColumn);
    // No ddl option here, so the colour column is a set of check boxes, whose ticked values arrive
    // as one list.
    const std::string text = "<#Embed.17." + N(pages.titleColumn) + "#><#Embed.17." + N(colourColumn) +
                             "#><#Embed.17." + N(boxedColumn) + "#><#Embed.17." + N(pages.addedColumn) + "#>";
    // 4 is the id of neither colour option and has to be passed over; 17003 ticks Blue while 7003,
    // its tail, must stay unticked.
    const std::string form = Query({{title, "a \"b\" & <c>"},
                                    {colour, "17003, 4"},
                                    {boxed, "yes"},
                                    {"Field_" + N(pages.addedColumn) + "start_Year_ID", "2026"}});
    {
        Request request(qbePage, "", form);
        const std::string html = request.QbeForm(text, true);
        EXPECT_THAT(html, AllOf(HasSubstr("value=\"a &quot;b&quot; &amp; &lt;c&gt;\""),
                                HasSubstr("value=\"17003\" checked=\"checked\" />"), HasSubstr("value=\"7003\"  />"),
                                HasSubstr("value=\"yes\" checked=\"checked\""), HasSubstr("value=\"either\"  />")));
        // the date inputs never show what was posted
        EXPECT_THAT(html, Not(HasSubstr("value=\"2026\"")));
    }
    // Two ways to the same blank form: the caller does not ask for posted values, or the consumer
    // does not allow them. The second holds even with the post-back flag on.
    for (const auto& [what, postBack, formOk] : {std::tuple<const char*, bool, bool>{"no post-back flag", false, true},
                                                 {"posted values not allowed", true, false}}) {
        SCOPED_TRACE(what);
        Request request(qbePage, "", form);
        request.consumer->requestFormOk = formOk;
        const std::string html = request.QbeForm(text, postBack);
        EXPECT_THAT(html, AllOf(HasSubstr("name=\"" + title + "\" value=\"\""),
                                Not(HasSubstr("checked=\"checked\" />&nbsp;Blue")),
                                HasSubstr("value=\"either\" checked=\"checked\"")));
    }
}

TEST_F(SearchFormsServerTest, HostileCriteriaValuesComeBackEncodedOrNotAtAll) {
    const std::string title = "Field_" + N(pages.titleColumn);
    const std::string colour = "Field_" + N(colourColumn);
    const std::string boxed = "Field_" + N(boxedColumn);
    const std::string text = "<#Embed.17." + N(pages.titleColumn) + "#><#Embed.17." + N(colourColumn) +
                             "#><#Embed.17." + N(boxedColumn) + "#><#Embed.17." + N(shelfColumn) + "/cat#>";
    for (const std::string& value : wq::test::HostileValues()) {
        SCOPED_TRACE(platform::asp::URLEncode(value));
        // The value also goes into the query string, because the form repeats that in its action,
        // where the URL encoding has to survive.
        Request request(qbePage, "q=" + platform::asp::URLEncode(value),
                        Query({{title, value},
                               {colour, value},
                               {boxed, value},
                               {"Field_" + N(shelfColumn), value},
                               {"Field_" + N(shelfColumn) + "_searchtype", value}}));
        const std::string html = request.QbeForm(text, true);
        const std::string encoded = page::Common::EscapeTagMarks(platform::asp::HTMLEncode(value));
        // An empty value leaves a bare question mark in the action: the parameter without a value
        // is dropped.
        EXPECT_THAT(html,
                    AllOf(HasSubstr("name=\"" + title + "\" value=\"" + encoded + "\""), Not(HasSubstr("<script>")),
                          Not(HasSubstr("</script>")), HasSubstr("value=\"either\" checked=\"checked\""),
                          HasSubstr("action=\"/" + N(qbePage) + "/default.wq?" +
                                    (value.empty() ? "" : "q=" + platform::asp::URLEncode(value)) + "\"")));
        // Either is the single mark allowed: a value that is no known option must tick no colour,
        // and one that is neither yes nor no leaves the boolean at its default.
        EXPECT_EQ(Count(html, "checked=\"checked\""), 1);
    }
}

TEST_F(SearchFormsServerTest, APostThroughThePageFiltersTheListAndShowsTheCriteria) {
    const std::string tag = "<#Embed.12." + N(qbeInstance) + "#>";
    const std::string title = "Field_" + N(pages.titleColumn);
    {
        Request request(qbePage, "");
        const std::string html = request.Format(tag);
        EXPECT_THAT(html, AllOf(HasSubstr("name=\"QbEAction\" value=\"querytemplate" + N(pages.query) + "\""),
                                HasSubstr("name=\"" + title + "\""), Not(HasSubstr("Item 01"))));
    }
    Request request(qbePage, "",
                    Query({{"QbEAction", "querytemplate" + N(pages.query)}, {title, "heron"}, {"startpoint", "0"}}));
    const std::string html = request.Format(tag);
    EXPECT_EQ(Count(html, " heron</a>"), 3) << html;
    // The records are filtered, and the criterion is shown back as the column's caption, a fixed
    // space and the word.
    EXPECT_THAT(html, AllOf(HasSubstr("Title:&nbsp;heron<br />"), Not(HasSubstr("Item 06"))));
    EXPECT_TRUE(wq::test::SiteDatabaseFixture::ErrorReports().empty()) << wq::test::SiteDatabaseFixture::ErrorReports();
}

TEST_F(SearchFormsServerTest, HostileCriteriaPostedThroughThePageReachTheQueryOnlyEscaped) {
    const std::string tag = "<#Embed.12." + N(qbeInstance) + "#>";
    const std::string title = "Field_" + N(pages.titleColumn);
    const std::string shelf = "Field_" + N(shelfColumn);
    for (const std::string& value : wq::test::HostileValues()) {
        SCOPED_TRACE(platform::asp::URLEncode(value));
        // The value is put into a text, a date and a record-link criterion at once, and into the
        // hidden search type, so each of these has to cope with it in the query.
        Request request(qbePage, "",
                        Query({{"QbEAction", "querytemplate" + N(pages.query)},
                               {title, value},
                               {"Field_" + N(pages.addedColumn) + "start_Day_ID", value},
                               {"Field_" + N(pages.addedColumn) + "start_Year_ID", value},
                               {shelf, value},
                               {shelf + "_searchtype", value}}));
        const std::string html = request.Format(tag);
        // This is the output of the whole instance, which may carry scripts of its own, so the
        // check looks for a value that has broken out of a script or an attribute and not for
        // script tags as such.
        EXPECT_THAT(html, AllOf(Not(HasSubstr("</script><")), Not(HasSubstr("value=\"</script>"))));
        // An empty value is no criterion and has no line of its own.
        if (!value.empty()) {
            // the criterion is shown as text
            EXPECT_THAT(html, HasSubstr("Title:&nbsp;" + platform::asp::HTMLEncode(value)));
        }
        EXPECT_TRUE(wq::test::SiteDatabaseFixture::ErrorReports().empty())
            << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

// ---- the texts around the records

// The list page as a visitor sees it: the records header and the pager in the form template's own texts, and a
// query-by-example post that finds nothing in its empty-result text; a site's own text keeps its place.
TEST_F(SearchFormsServerTest, TheHeaderPagerAndEmptyResultReadInTheTemplatesTexts) {
    {
        Request request(pages.listPage, "");
        const std::string html = request.Format("<#Embed.12." + N(pages.listInstance) + "#>");
        EXPECT_THAT(html, AllOf(HasSubstr("\">Records 1 - 20 of 45.</p>"), HasSubstr("\">Page </span>"),
                                HasSubstr("Next ></a>"), Not(HasSubstr("< Previous"))))
            << html;
    }
    {
        // The start point counts from 0, so 40 shows the records from 41 on; the last page has the
        // five that are left, and no next link.
        Request request(pages.listPage, "startpointt" + N(pages.query) + "i" + N(pages.listInstance) + "=40");
        const std::string html = request.Format("<#Embed.12." + N(pages.listInstance) + "#>");
        EXPECT_THAT(html, AllOf(HasSubstr("\">Records 41 - 45 of 45.</p>"), HasSubstr("< Previous</a>"),
                                Not(HasSubstr("Next >"))))
            << html;
    }
    {
        Request request(qbePage, "",
                        Query({{"QbEAction", "querytemplate" + N(pages.query)},
                               {"Field_" + N(pages.titleColumn), "no such title"},
                               {"startpoint", "0"}}));
        const std::string html = request.Format("<#Embed.12." + N(qbeInstance) + "#>");
        EXPECT_THAT(html, AllOf(HasSubstr("\">No records match.</p>"), Not(HasSubstr("Item 01")))) << html;
    }
    {
        // The two phrases are saved in the shared site and stay there: a test placed after this
        // one reads Showing and out of instead of the template's Records and of.
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        auto feature = visit->Features()->GetFeature(pages.query);
        feature->SetSetting("ShowingRecordsPhrase", "text", platform::Variant("Showing"));
        feature->SetSetting("OfPhrase", "text", platform::Variant("out of"));
        feature->UpdateSettings();
    }
    Request request(pages.listPage, "");
    const std::string html = request.Format("<#Embed.12." + N(pages.listInstance) + "#>");
    EXPECT_THAT(html, HasSubstr("\">Showing 1 - 20 out of 45.</p>")) << html;
    EXPECT_TRUE(wq::test::SiteDatabaseFixture::ErrorReports().empty()) << wq::test::SiteDatabaseFixture::ErrorReports();
}

// A visitor's criterion matches what was typed: "%", "_" and the backslash are no wildcards, a quote is a quote.
TEST_F(SearchFormsServerTest, QueryByExampleWordsMatchWhatWasTyped) {
    // Titles that tell typed text from a pattern: with _ as a wildcard a_b would find axb as well,
    // and with % as one every title would match. The seven records stay in the form, so tests that
    // count on 45 have to come before this one.
    const std::vector<std::string> titles = {"Odd_one", "Half 50% off", "Fifty percent", "a_b",
                                             "axb",     "back\\slash",  "O'Brien"};
    {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        for (const std::string& title : titles) {
            wq::test::view::detail::AddRecord(*visit, pages.form, {{pages.titleField, title}});
        }
    }
    // Posts one criterion and returns the added titles found in the page, joined by | in the order
    // of the list above and not of the page, with a flag for whether the 45 items are listed.
    const auto shown = [&](const std::string& typed) {
        Request request(qbePage, "",
                        Query({{"QbEAction", "querytemplate" + N(pages.query)},
                               {"Field_" + N(pages.titleColumn), typed},
                               {"startpoint", "0"}}));
        const std::string html = request.Format("<#Embed.12." + N(qbeInstance) + "#>");
        EXPECT_TRUE(wq::test::SiteDatabaseFixture::ErrorReports().empty())
            << wq::test::SiteDatabaseFixture::ErrorReports();
        std::string found;
        for (const std::string& title : titles) {
            // The title is matched between its link's opening and closing tags, so a longer title
            // that holds it does not count, nor does the word shown in the box.
            if (html.find(">" + platform::asp::HTMLEncode(title) + "</a>") != std::string::npos) {
                found += (found.empty() ? "" : "|") + title;
            }
        }
        // Item 01 stands for all 45 items: a typed sign taken as a wildcard would list it.
        return std::make_pair(found, html.find("Item 01") != std::string::npos);
    };
    // _ finds both titles with an underscore but not axb; % and 50% each find the one title with a
    // percent sign, and percent the one with the word.
    const struct {
        std::string typed;
        std::string found;
        bool items; // the 45 items shown too
    } cases[] = {
        {"_", "Odd_one|a_b", false},         {"%", "Half 50% off", false},
        {"50%", "Half 50% off", false},      {"a_b", "a_b", false},
        {"\\", "back\\slash", false},        {"O'Brien", "O'Brien", false},
        {"percent", "Fifty percent", false}, {"", "", false}, // no criterion: the form again, no records
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto [found, items] = shown(c.typed);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(items, c.items);
    }
}

} // namespace
} // namespace wq::page::test
