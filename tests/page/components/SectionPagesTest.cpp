// The section's page and the pager's page on the root site made by the set-up. The section redirects to its first
// visible child keeping the query (or renders normally without one), shows its published text, or its unpublished
// text only to an editor, adds the editor's links, writes the keywords HTML-encoded, and marks the search words of
// "13" in its core text. The pager's page renders its preview through the built pager
// text and record layout; with doubles of both, its preview holds the page of example records that "sp" selects
// (any start outside the 100 records is the first page) and pager links ending in "sp=".

#include "core/templates/PageData.h"
#include "page/components/ComponentPage_Form.h"
#include "page/components/ComponentPage_Section.h"
#include "page/components/ComponentPage_Surround.h"
#include "page/text/Formatters.h"
#include "tests/page/components/SectionSiteFixture.h"

#include "core/forms/wqFormField.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The section, the empty section and the pager are shared by the whole suite, with their texts,
// keywords and settings in the database. SetUp resets the section's settings only, so a test that
// changes the empty section or the navigation puts it back at its end. Requests are made after the
// database is prepared; rendering then leaves its results both in the returned body and on
// request.page, such as the redirect target and the editor's script.
class SectionPagesTest : public SectionSiteTest {
protected:
    // The base's set-up has to run first, because it makes the features whose texts are written
    // here. The id of the section's text is kept, since the query that asks for the unpublished
    // text names it.
    static void SetUpTestSuite() {
        SectionSiteTest::SetUpTestSuite();
        sectionText = WriteText(section, 0, "<p>published</p>");
        emptyText = WriteText(emptySection, 0, "<p>empty section's text</p>");
    }
    void SetUp() override {
        SectionSiteTest::SetUp();
        // All four are switched off so that the section shows its plain text unless a test asks
        // for more. With the redirect left on by an earlier test, every body would come back
        // empty.
        SetSettings(section, {{"RedirectToFirstChild", "False"},
                              {"ShowDefaultChildNavigation", "False"},
                              {"ShowKeywords", "False"},
                              {"KeywordTitle", ""}});
    }
    // Renders through a fresh page component each time, so what remains to be checked afterwards
    // is held by the request's page and not by the component.
    static std::string SectionBody(Request& request) { return ComponentPage_Section().Main(request.page); }

    static inline long sectionText = 0;
    static inline long emptyText = 0;
};

TEST_F(SectionPagesTest, TheComponentTableMakesTheSectionAndPagerPages) {
    // The cast gives null if the table made a page of another type, so the checks cover the type
    // itself and not only that some page was made.
    EXPECT_NE(dynamic_cast<ComponentPage_Section*>(NewComponentPage(SectionComponent).get()), nullptr);
    EXPECT_NE(dynamic_cast<ComponentPage_Surround*>(NewComponentPage(PagerComponent).get()), nullptr);
    wqFormField field;
    EXPECT_EQ(ComponentPage_Form().GetFieldHtml(field, true), "");
}

TEST_F(SectionPagesTest, RedirectsToTheFirstVisibleChildKeepingTheQuery) {
    SetSettings(section, {{"RedirectToFirstChild", "True"}});
    SetSettings(emptySection, {{"RedirectToFirstChild", "True"}});
    struct Case {
        long feature;
        std::string query, childDirectUrl, target;
    };
    // The query is passed on as it came, with "%3C" still encoded. A child with a direct address
    // is reached through that address, and if it already has a query, the visitor's is joined with
    // "&": "first.wq?x=2" and "a=1" give "../first.wq?x=2&a=1".
    const Case cases[] = {
        {section, "", "", "../" + Id(pageA) + "/"},
        {section, "a=1&b=%3C", "", "../" + Id(pageA) + "/?a=1&b=%3C"},
        {section, "a=1", "first.wq?x=2", "../first.wq?x=2&a=1"},
        // no visible child: the section's own page
        {emptySection, "a=1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + " " + c.childDirectUrl);
        // Written for each case, also when empty, so that the direct address of one case does not
        // carry over to the next.
        Admin().Exec("UPDATE " + Db() + ".navigation SET directurl = '" + c.childDirectUrl +
                     "' WHERE featureid = " + Id(pageA));
        Request request(c.feature, c.query);
        const std::string body = SectionBody(request);
        EXPECT_EQ(request.page.RedirectTarget(), c.target);
        // A redirect ends the work before the page's common parts are done and returns no body;
        // only a page that is really shown has them done.
        EXPECT_EQ(request.page.GenericsDone(), c.target.empty());
        if (c.target.empty()) {
            EXPECT_EQ(body, "<div class=\"basefont\"><p>empty section's text</p></div>");
        } else {
            EXPECT_EQ(body, "");
        }
    }
    // SetUp does not reset page A's navigation or the empty section's redirect, so both are put
    // back here for the tests that follow.
    Admin().Exec("UPDATE " + Db() + ".navigation SET directurl = '' WHERE featureid = " + Id(pageA));
    SetSettings(emptySection, {{"RedirectToFirstChild", "False"}});
}

TEST_F(SectionPagesTest, TheUnpublishedTextIsShownOnlyToAnEditor) {
    {
        // The block closes this visit before the first request is made. The draft is saved beside
        // the published text, which must stay as it was.
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto text = visit->Features()->Texts()->GetTextByFeatureId(section, 0);
        EXPECT_EQ(text->UpdateUnpublishedText("<p>draft</p>", 0), "Updated");
    }
    // The parameter's name contains the id of the text, so it asks for the draft of this one text.
    const std::string unpublished = "Text" + Id(sectionText) + "=unpublished";
    struct Case {
        std::string query;
        bool webmaster;
        std::string body;
    };
    // A visitor who asks for the draft gets an empty body, not the published text in its place.
    // Any value other than "unpublished" is ignored. The same query from an editor shows the
    // draft.
    const Case cases[] = {
        {"", false, "<div class=\"basefont\"><p>published</p></div>"},
        {unpublished, false, ""},
        {"Text" + Id(sectionText) + "=other", false, "<div class=\"basefont\"><p>published</p></div>"},
        {unpublished, true, "<div class=\"basefont\"><p>draft</p></div>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + (c.webmaster ? " webmaster" : " visitor"));
        Request request(section, c.query);
        if (c.webmaster) {
            // The login has to come before rendering, because the choice of text and the editor's
            // links are both made while the body is built.
            request.LogInAsWebmaster();
        }
        EXPECT_EQ(SectionBody(request), c.body);
        EXPECT_TRUE(request.page.GenericsDone());
        if (c.webmaster) {
            for (const char* entry : {"\"Edit Abstract\"", "\"Edit Keywords\"", "\"Edit Page\""}) {
                EXPECT_THAT(request.page.EditControlScript(), HasSubstr(entry));
            }
        } else {
            EXPECT_THAT(request.page.EditControlScript(), IsEmpty());
        }
    }
}

TEST_F(SectionPagesTest, TheChildGridAndTheKeywordsFootnote) {
    // The keywords hold a tag and an "&", so the footnote shows whether they are encoded. Both
    // sections get them because the second half of the test uses the empty one.
    Admin().Exec("UPDATE " + Db() + ".feature SET keywords = '<b>x</b> & y' WHERE featureid IN (" + Id(section) + "," +
                 Id(emptySection) + ")");
    SetSettings(section,
                {{"ShowDefaultChildNavigation", "True"}, {"ShowKeywords", "True"}, {"KeywordTitle", "Words: "}});
    const std::string footnote = "<hr class=\"footnoterule\" /><span class=\"footnotetitle\">Words: </span>"
                                 "<span class=\"footnote\">&lt;b&gt;x&lt;/b&gt; &amp; y</span>";
    {
        Request request(section, "");
        const std::string body = SectionBody(request);
        // The grid of children follows the text directly inside the basefont block; the footnote
        // comes after that block is closed.
        EXPECT_THAT(body, StartsWith("<div class=\"basefont\"><p>published</p><table "));
        EXPECT_THAT(body, HasSubstr("class=\"listtable\""));
        EXPECT_THAT(body, EndsWith("</table></div>" + footnote));
    }
    // no content and no child navigation: no basefont block, the footnote still
    SetSettings(emptySection,
                {{"ShowDefaultChildNavigation", "False"}, {"ShowKeywords", "True"}, {"KeywordTitle", "Words: "}});
    // The empty section's text is taken away for one request and written back below, since other
    // tests expect it.
    WriteText(emptySection, 0, "");
    Request request(emptySection, "");
    EXPECT_EQ(SectionBody(request), footnote);
    WriteText(emptySection, 0, "<p>empty section's text</p>");
    SetSettings(emptySection, {{"ShowKeywords", "False"}});
}

TEST_F(SectionPagesTest, SearchWordsAreMarkedInTheCoreTextOnly) {
    // The searched word stands in the keywords and in their title too, so marking that reached
    // beyond the core text would show up in the footnote.
    Admin().Exec("UPDATE " + Db() + ".feature SET keywords = 'published' WHERE featureid = " + Id(section));
    SetSettings(section, {{"ShowKeywords", "True"}, {"KeywordTitle", "published: "}});
    struct Case {
        std::string query;
        std::string text;
    };
    // Blanks around the word are trimmed and a blank phrase marks nothing. A word with a minus in
    // front is one to leave out of a search, so it is not marked either.
    const Case cases[] = {
        {"13=published", "<p><span class=\"highlight\">published</span></p>"},
        {"13=%20published%20", "<p><span class=\"highlight\">published</span></p>"},
        {"13=publish", "<p>published</p>"}, // whole words only
        {"13=%20", "<p>published</p>"},
        {"13=-published", "<p>published</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Request request(section, c.query);
        const std::string body = SectionBody(request);
        EXPECT_THAT(body, StartsWith("<div class=\"basefont\">" + c.text + "</div>"));
        // the keyword footnote is not the text: unmarked
        EXPECT_THAT(body, EndsWith("<span class=\"footnotetitle\">published: </span><span "
                                   "class=\"footnote\">published</span>"));
    }
    // the redirect to the first child keeps the words in its query
    SetSettings(section, {{"RedirectToFirstChild", "True"}, {"ShowKeywords", "False"}});
    Request request(section, "13=published");
    EXPECT_EQ(SectionBody(request), "");
    EXPECT_EQ(request.page.RedirectTarget(), "../" + Id(pageA) + "/?13=published");
}

// ---- the pager's page

using Calls = std::vector<std::string>;

// Stands in for the pager's text and writes down the page number, page count and link prefix it is
// given. The text passed to Configure is the finished record list; it is copied into a string,
// because a view may not outlive the call, and FormatText puts it into the body.
struct PagerTextDouble : PagerTextFormatter {
    Calls* calls = nullptr;
    void Configure(WqClass&, std::shared_ptr<Feature> feature, PageData& data, std::string_view text,
                   std::string_view linkPrefix) override {
        calls->push_back("pager " + std::to_string(feature->FeatureId()) + " page " +
                         std::to_string(data.PageNumber()) + " of " + std::to_string(data.TotalPages()) + " " +
                         std::string(linkPrefix));
        records = text;
    }
    std::string FormatText(long, std::string_view, EmbedParam& param) override {
        return "[surround " + param.ParentParamStr() + "|" + records + "]";
    }
    void ShutDown() override { calls->push_back("pager shut down"); }
    bool IsBuilt(std::string_view) const override { return true; }
    std::string records;
};

// Stands in for the record layout. It collects each record's HTML and, when asked for the result,
// notes the first and the last and returns just their number. For records 21 to 30 it notes
// "Example record 21 .. Example record 30" and returns "10 records".
struct RecordsDouble : ViewFormatterHelper {
    Calls* calls = nullptr;
    void Configure(WqClass&, FormTemplateView* view, FormTemplateInstance* instance, EmbedParam& param) override {
        // The leading figure is 1 when both the view and the instance are null, which is what the
        // preview has to pass, having no form behind it.
        calls->push_back("records " + std::to_string(view == nullptr && instance == nullptr) + " " +
                         param.ParentParamStr());
    }
    void SurroundId(long featureId) override { calls->push_back("surround " + std::to_string(featureId)); }
    void AddRecordHtml(std::string_view html) override { records.emplace_back(html); }
    std::string GetHtml() override {
        calls->push_back(records.empty() ? "no records" : records.front() + " .. " + records.back());
        return std::to_string(records.size()) + " records";
    }
    void ShutDown() override { calls->push_back("records shut down"); }
    bool IsBuilt(std::string_view) const override { return true; }
    std::vector<std::string> records;
};

// Hands out the doubles and gives both the same list of calls, so that their order relative to
// each other can be checked. The list belongs to the test; it must be set before the factory is
// used and outlive the doubles' calls.
struct PagerFactory : FormatterFactory {
    Calls* calls = nullptr;
    bool pagerBuilt = true;
    bool recordsBuilt = true;
    std::shared_ptr<PagerTextFormatter> NewPagerTextFormatter() override {
        // With its flag off, a part comes from the base factory, so one part can be the normal
        // formatter while the other is a double.
        if (!pagerBuilt) {
            return FormatterFactory::NewPagerTextFormatter();
        }
        auto pagerText = std::make_shared<PagerTextDouble>();
        pagerText->calls = calls;
        return pagerText;
    }
    std::shared_ptr<ViewFormatterHelper> NewViewFormatterHelper() override {
        if (!recordsBuilt) {
            return FormatterFactory::NewViewFormatterHelper();
        }
        auto records = std::make_shared<RecordsDouble>();
        records->calls = calls;
        return records;
    }
};

TEST_F(SectionPagesTest, ThePagersPageRendersItsPreviewWithTheBuiltFormatters) {
    // The first three tags give the first record, the last record and the total: a start of 20
    // with 10 records a page gives 21, 30 and 100. The last two bring in the pager and the
    // records.
    WriteText(pager, 0, "<p><#Embed.43.0#>-<#Embed.43.1#> of <#Embed.43.2#></p><#Embed.43.10#><#Embed.43.5#>");
    WriteText(pager, 1, "<hr />");
    // A range of 1 limits the numbers to one page on each side of the current one: on page 3 that
    // is 2 and 4.
    SetSettings(pager, {{"ShowRowDivider", "True"}, {"PageNoRange", "1"}});
    Request request(pager, "x=%3Cb%3E&sp=20");
    request.LogInAsWebmaster();
    const std::string body = ComponentPage_Surround().Main(request.page);
    EXPECT_THAT(body, HasSubstr("<p>21-30 of 100</p>"));
    for (const char* record : {"Example record 21", "Example record 30"}) {
        EXPECT_THAT(body, HasSubstr(record));
    }
    EXPECT_THAT(body, Not(HasSubstr("Example record 31")));
    EXPECT_THAT(body, HasSubstr("<hr />"));
    // The rest of the query stays encoded as it came, the old "sp" is taken out and a new one is
    // put at the end. Page 2 then starts at 10 and page 4 at 30.
    const std::string link = "/" + Id(pager) + "/default.wq?x=%3Cb%3E&amp;sp=";
    EXPECT_THAT(body, HasSubstr("<a href=\"" + link + "10\">2</a>&nbsp;3&nbsp;<a href=\"" + link + "30\">4</a>"));
    EXPECT_THAT(body, Not(HasSubstr("<#Embed")));
}

TEST_F(SectionPagesTest, ThePagerPreviewShowsThePageTheStartSelects) {
    const std::string url = "/" + Id(pager) + "/default.wq?";
    struct Case {
        std::string query;
        std::string first, last, page, linkPrefix;
    };
    // Starts count from 0, so 90 is the last page (91 to 100) and 100 is the first value outside.
    // A negative number, a word and the largest 32-bit number all lead to page 1. In the third
    // case "sp" is cut from the middle of the query and its neighbours are joined again.
    const Case cases[] = {
        {"", "1", "10", "1", url + "sp="},
        {"sp=20", "21", "30", "3", url + "sp="},
        {"x=1&sp=90&display=a%26b", "91", "100", "10", url + "x=1&display=a%26b&amp;sp="},
        {"sp=100", "1", "10", "1", url + "sp="},
        {"sp=-3", "1", "10", "1", url + "sp="},
        {"sp=abc", "1", "10", "1", url + "sp="},
        {"sp=2147483647", "1", "10", "1", url + "sp="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Request request(pager, c.query);
        request.LogInAsWebmaster();
        Calls calls;
        auto factory = std::make_shared<PagerFactory>();
        factory->calls = &calls;
        // The factory has to be in place before Main, which asks it for the formatters while it
        // renders.
        request.Facade().SetFormatterFactory(factory);
        const std::string body = ComponentPage_Surround().Main(request.page);
        // The length of the page from its first and last record: 30 - 21 + 1 = 10.
        const std::string count = std::to_string(std::stol(c.last) - std::stol(c.first) + 1);
        // The order matters as much as the entries: the records must be finished before the pager
        // is configured, because their HTML is handed to it as its text. Both are shut down only
        // after the body has been made, the pager first.
        EXPECT_THAT(calls, ElementsAre("records 1 " + c.query, "surround " + Id(pager),
                                       "Example record " + c.first + " .. Example record " + c.last,
                                       "pager " + Id(pager) + " page " + c.page + " of 10 " + c.linkPrefix,
                                       "pager shut down", "records shut down"));
        EXPECT_THAT(body, StartsWith("<div class=\"wqEditTabBar\"><ul><li class=\"current\"><a href=\"\">Preview"));
        // The body must hold the surround's output with the request's full query, "sp" included,
        // and the record count that has passed from the records through the pager's text.
        EXPECT_THAT(body, HasSubstr("wqEditStandardBorder\">[surround " + c.query + "|" + count + " records]</div>"));
        EXPECT_THAT(body, HasSubstr("id=\"BrandingDiv\""));
        for (const char* entry : {"\"Edit Text\"", "\"Surround\"", "\"Row divider\"", "\"Edit Abstract\""}) {
            EXPECT_THAT(request.page.EditControlScript(), HasSubstr(entry));
        }
        EXPECT_THAT(request.page.GetFileLinksHtml(), HasSubstr("../v/css/wqEditPage.css"));
    }
}

} // namespace
} // namespace wq::page::test
