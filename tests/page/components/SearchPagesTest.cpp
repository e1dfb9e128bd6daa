// The site search pages on the set-up's root site, over the built search and thirty pages that match "heron": the
// satellite box (its tags, its hidden fields, a text without tags), the advanced form with the visitor's parts
// encoded, the results' header, list and pager (no results, one page, the pager's pages and links with one result
// a page), the log row and the page-hit values only for a posted phrase, and the pager's figures at their limits.

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/search/PagingInfo.h"
#include "core/search/Search.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/components/SatelliteSearchWidget.h"
#include "page/components/SearchFormFormatter.h"
#include "page/components/SearchResultsFormatter.h"
#include "page/wqclass/CacheBlock.h"
#include "platform/asp/HttpEncoding.h"
#include "tests/page/text/TextSiteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace wq::page::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr long kSearchComponent = 600;
constexpr long kSatelliteSearchComponent = 3200;
// The expected texts spell this count out as 30: the header's "of 30", the pager's "30@29", the
// page-hit value and the log's resultcount. At ten results a page it gives 3 pages, at one a page
// 30, so a change here has to be carried into all of those.
constexpr int kHerons = 30;

// One search page and one satellite box serve the whole suite. Their texts and settings live in
// the database and outlast a test: SetUp puts the search page's settings back, while a test that
// replaces that page's text writes kResultsText again itself. Settings and texts are written
// before the Request that is to show them is made; Results or Format then gives the HTML to
// compare.
class SearchPagesTest : public TextSiteTest {
protected:
    // This static method hides the base's method of the same name, so the base is called
    // explicitly, and first: the visit below opens the site that it makes. The inserted ids must
    // be above 0, since the expected links and form actions are built from them.
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto features = visit->Features();
        search = features->InsertFeature2(kSearchComponent, "Find", 0, 0, false);
        box = features->InsertFeature2(kSatelliteSearchComponent, "Box", 0, 0, false);
        Require(search > 0 && box > 0, "the search pages were not inserted");
        for (int i = 1; i <= kHerons; ++i) {
            // Padding to two digits makes the order of the names the same as the order of the
            // numbers; without it "Heron 10" would sort before "Heron 2". The list test expects
            // "Heron 01" on the first page of results.
            const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
            Require(features->InsertFeature2(SecurePageComponent, "Heron " + n, 0, 0, false) > 0, "a heron page");
        }
        // The box ends its CSS class names with this id, so it is read from the inserted feature
        // instead of being assumed.
        boxStyleSheet = features->GetFeature(box)->StyleSheetId();
        // the search builds the pages' missing permission sets a few at a time: all of them before the tests
        for (int i = 0; i < 4; ++i) {
            features->Search()->GetSearchResults(0, "0", 10, 0, "heron", true, true, 0, false, false, false);
        }
        WriteText(search, 0, kResultsText);
    }
    // Opens a visit of its own, sets every pair on one feature object and saves them with a single
    // UpdateSettings at the end. Names that are not in the list are not touched, so a test can
    // change one setting and keep the rest of what SetUp wrote.
    static void SetSettings(long featureId, const std::vector<std::pair<std::string, std::string>>& settings) {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        auto feature = visit->Features()->GetFeature(featureId);
        for (const auto& [name, value] : settings) {
            feature->SetSetting(name, "text", platform::Variant(value));
        }
        feature->UpdateSettings();
    }
    void SetUp() override {
        // Undoes what an earlier test did to the settings listed here, such as ResultsPerPage "1"
        // or ShowFirstLastLinks "False". A setting outside this list is not put back, so a test
        // that depends on one, such as ResultSnippetLength, writes it itself.
        SetSettings(search, {{"ResultsPerPage", "10"},
                             {"TargetInstanceIds", ""},
                             {"LogSearchDetails", "True"},
                             {"ShowFirstLastLinks", "True"},
                             {"SearchedForPhrase", "You searched for"},
                             {"ResultsPhrase", "Results"},
                             {"OfPhrase", "of"},
                             {"NoResultsPhrase", "Nothing."},
                             {"PagePrompt", "Page"},
                             {"PreviousLink", "Prev"},
                             {"NextLink", "Next"},
                             {"AllWordsPrompt", "All"},
                             {"ExactPhrasePrompt", "Exact"},
                             {"AnyWordsPrompt", "Any"},
                             {"WithoutWordsPrompt", "Without"},
                             {"SearchButtonText", "Go"}});
    }
    // The search page's text formatted for a request of it (a form makes it a POST).
    static std::string Results(Request& request) {
        // Formats only text 0 of the current feature, not the page around it, so the output begins
        // and ends with what that text holds; a check for "][]" at the very end relies on this.
        // The log row and page-hit values come from this call too, which is why some tests call it
        // and ignore the HTML.
        return request.Facade().GetFeatureTextHtml(request.visit->CurrentFeature(), 0, "");
    }
    // The startpoints the pager links, in order, with the texts of the links.
    static std::vector<std::string> Links(const std::string& html) {
        // Only links whose address ends in the startpoint match, so the links of the results
        // themselves are passed over. A link to startpoint 10 with the text 2 is returned as
        // "2@10". The current page has no link and so never appears in the list.
        static const std::regex link("startpoint=(\\d+)\">([^<]*)</a>");
        std::vector<std::string> found;
        for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it) {
            found.push_back((*it)[2].str() + "@" + (*it)[1].str());
        }
        return found;
    }
    // Counts the rows of the whole table, whichever test wrote them, so a caller has to compare
    // the count before a request with the count after it.
    static long SearchLogRows() { return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".searchlog")); }

    // Each of the three parts, header, list and pager, stands in its own square brackets. That
    // lets a test see where a part ends and that a part is empty: a missing pager leaves "[]".
    static constexpr const char* kResultsText = "[<#Embed.35.2#>][<#Embed.35.3#>][<#Embed.35.4#>]";
    static inline long search = 0;
    static inline long box = 0;
    static inline long boxStyleSheet = 0;
};

TEST_F(SearchPagesTest, TheSatelliteBoxPostsItsWordsToTheSearchPage) {
    struct Case {
        std::string what, text, instances, inner;
    };
    const std::string ss = Id(boxStyleSheet);
    // The words after the slash in the tag 28.0/birds become the input's value, and the style
    // sheet's id closes the class name.
    const std::string textBox = "<input type=\"text\" class=\"SatelliteSearchTextBox" + ss +
                                "\" name=\"searchstring\" value=\"birds\" onfocus=\"this.value='';\" />";
    for (const Case& c : {
             Case{"box and button", "<#Embed.28.0/birds#> <#Embed.28.1/Find it#>", "",
                  textBox + " <input type=\"submit\" value=\"Find it\" class=\"SatelliteSearchBtn" + ss +
                      "\" onmouseover=\"this.className='SatelliteSearchBtnOver" + ss +
                      "';\" onmouseout=\"this.className='SatelliteSearchBtn" + ss + "';\" />"},
             Case{"an unknown minor repeats the tag before", "<#Embed.28.0/birds#>|<#Embed.28.7#>", "4, 9",
                  textBox + "|" + textBox},
             Case{"an unknown minor first is nothing", "a<#Embed.28.7#>b", "4,x,-1,,7", "ab"},
             Case{"no tags at all", "<p>Search</p>", "", "<p>Search</p>"},
         }) {
        SCOPED_TRACE(c.what);
        WriteText(box, 0, c.text);
        // The target feature's id ends up in the form's action, and the instance list becomes one
        // hidden field for each whole number in it. The list "4,x,-1,,7" gives SearchInstance4 and
        // SearchInstance7 and nothing for the other items.
        SetSettings(box, {{"TargetFeatureId", Id(search)}, {"TargetInstanceIds", c.instances}});
        Request request(pageA, "");
        std::string instances;
        // The expected fields are built with the same splitter that is checked on its own after
        // the loop, so those two checks are what ties these fields to fixed values.
        for (const std::string& id : WholeNumberItems(c.instances)) {
            instances += "<input type=\"hidden\" name=\"SearchInstance" + id + "\" value=\"1\" />";
        }
        // The box is embedded in page A by its feature id, so the test covers the container, the
        // form and the text inside it together.
        const std::string html = request.Format("<#Embed.0." + Id(box) + "#>");
        // This case is compared by its parts and leaves the loop early; the other cases must match
        // the whole container to the last character.
        if (c.what == "box and button") {
            // the button as the page's standard button writes it
            EXPECT_THAT(html, HasSubstr(textBox));
            EXPECT_THAT(html, HasSubstr("value=\"Find it\""));
            continue;
        }
        EXPECT_EQ(html, "<div class=\"basefont" + ss + " SatSearchContainer" + ss + "\"><form id=\"SatSearch" +
                            Id(box) + "\" action=\"../" + Id(search) +
                            "/search.wq\" style=\"margin: 0px;\" method=\"post\">" +
                            "<input type=\"hidden\" name=\"action\" value=\"search\" />" + instances +
                            "<input type=\"hidden\" name=\"14\" value=\"1\" />" + c.inner + "</form></div>");
    }
    // The blank after a comma is dropped, so " 9" gives "9".
    EXPECT_THAT(WholeNumberItems("4, 9"), ElementsAre("4", "9"));
    // A letter, a sign, an empty item and an inner blank ("8 9") each drop the item. The last
    // number lies beyond the signed 64-bit range and still comes back digit for digit, so items
    // must stay text and not pass through an integer.
    EXPECT_THAT(WholeNumberItems("4,x,-1,,7, 8 9,12345678901234567890"), ElementsAre("4", "7", "12345678901234567890"));
}

TEST_F(SearchPagesTest, TheAdvancedFormGivesBackTheVisitorsPartsEncoded) {
    SetSettings(search, {{"TargetInstanceIds", "3,x,5"}});
    // Both parts are URL-encoded because they hold "&" and "#"; a bare "&" would end the form
    // field early. The first part carries a live tag, the second the same tag already
    // HTML-encoded, to show that each comes back as plain words.
    const std::string form = "advanced=1&allwords=" + platform::asp::URLEncode("heron <b> <#Embed.10.1#>") +
                             "&withoutwords=" + platform::asp::URLEncode("&lt;#Embed.10.1#&gt;");
    // the form as the results page shows it, with the parts the search parsed
    WriteText(search, 0, "<#Embed.35.0#>");
    Request request(search, "", form);
    const std::string page = Results(request);
    // SetUp does not rewrite texts, so the results text is put back here, before the checks, for
    // the tests that follow.
    WriteText(search, 0, kResultsText);
    EXPECT_THAT(page, HasSubstr("<form id=\"SearchForm\" action=\"/" + Id(search) +
                                "/default.wq\" method=\"post\" style=\"margin: 0px;\">"
                                "<input type=\"hidden\" name=\"advanced\" value=\"1\">"
                                "<input type=\"hidden\" name=\"action\" value=\"search\">"
                                "<input type=\"hidden\" name=\"SearchInstance3\" value=\"1\">"
                                "<input type=\"hidden\" name=\"SearchInstance5\" value=\"1\">"
                                "<table style=\"width: 450px;\">"));
    // The "#" is written as a character reference as well as the angle brackets, so the visitor's
    // tag can no longer be read as a tag when the page's text is formatted.
    EXPECT_THAT(page, HasSubstr("<tr><td class=\"inputprompt\">All</td><td><input name=\"allwords\" type=\"text\" "
                                "value=\"heron &lt;b&gt; &lt;&#35;Embed.10.1&#35;&gt;\" size=\"20\" maxlength=\"50\" "
                                "class=\"inputfield\"></td></tr>"));
    // The visitor's own "&lt;" gets its "&" encoded once more. The browser then shows the
    // characters that were typed, and decoding once does not turn them into a tag.
    EXPECT_THAT(page, HasSubstr("name=\"withoutwords\" type=\"text\" value=\"&amp;lt;&#35;Embed.10.1&#35;&amp;gt;\""));
    EXPECT_THAT(page, HasSubstr("value=\"Go\"></td></tr></table></form>"));

    // without a result set the inputs are empty, and no instance field is written for an empty list
    SetSettings(search, {{"TargetInstanceIds", ""}});
    Request plain(search, "");
    // The form formatter is used directly here: it is configured with a page and feature, asked
    // for the form, and shut down at the end. No search has run, so there are no parts to fill in.
    SearchFormFormatter empty;
    empty.Configure(plain.page, plain.visit->CurrentFeature());
    const std::string blank = empty.GetSearchFormHtml();
    EXPECT_THAT(blank,
                AllOf(HasSubstr("name=\"allwords\" type=\"text\" value=\"\""), Not(HasSubstr("SearchInstance"))));
    empty.ShutDown();
}

TEST_F(SearchPagesTest, HeaderListAndPagerOfASearch) {
    struct Case {
        std::string what, query, header, list;
        bool pager;
    };
    const std::string open = "[<table class=resultsheader style=\"width: 100%; border: 0;\" cellpadding=0 "
                             "cellspacing=0><tr><td align=left class=resultsheader>You searched for ";
    // The right-hand "Results" cell is expected only where something was found; without results
    // the header row closes straight after the phrase. With 10 results a page, "page" finds 2 and
    // needs no pager, while "heron" finds 30 and does.
    for (const Case& c : {
             Case{"no results", "searchstring=kingfisher", open + "kingfisher</td></tr></table>]", "[<p>Nothing.</p>]",
                  false},
             Case{"an empty phrase", "", open + "</td></tr></table>]", "[<p>Nothing.</p>]", false},
             Case{"one page", "searchstring=page",
                  open + "page</td><td align=right class=resultsheader>Results 1 - 2 of 2</td></tr></table>]",
                  "<div class=\"result\"><div class=\"resulttitle\"><a href=\"../" + Id(pageB) +
                      "/\">Page &lt;B&gt; &amp; co</a></div>",
                  false},
             Case{"several pages", "searchstring=heron",
                  open + "heron</td><td align=right class=resultsheader>Results 1 - 10 of 30</td></tr></table>]",
                  "Heron 01</a></div>", true},
         }) {
        SCOPED_TRACE(c.what);
        Request request(search, c.query);
        const std::string html = Results(request);
        EXPECT_THAT(html, HasSubstr(c.header));
        EXPECT_THAT(html, HasSubstr(c.list));
        if (c.pager) {
            // Page 2 starts at (2 - 1) * 10 = 10. The query's "&" is written as "&amp;" because
            // the address stands inside an attribute. There is no link back before page 1.
            EXPECT_THAT(html, HasSubstr("<div>Page 1&nbsp;<a href=\"../" + Id(search) +
                                        "/?searchstring=heron&amp;startpoint=10\">2</a>"));
        } else {
            // The first bracket closes the list and the pair after it is the empty pager.
            EXPECT_THAT(html, testing::EndsWith("][]"));
        }
    }
}

TEST_F(SearchPagesTest, AResultShowsItsSnippetWithTheWordsMarkedAndItsPlace) {
    // Puts the word "grey" into page A's text, so the search finds the page by its text and has
    // something to mark in the snippet.
    WriteText(pageA, 0, "<p>Notes on the page of the grey heron, seen at dawn.</p>");
    // the page's abstract: its paragraph and row ends become line breaks, every other tag goes ("<b>" too)
    const long abstract = WriteText(pageA, 5, "<p>First line</p>\n<table><tr><td>cell</TD></tr></table><b>bold</b>");
    // The abstract is a text of the page that the feature row points to by id, so the link is set
    // directly in the database before the search runs.
    Admin().Exec("UPDATE " + Db() + ".feature SET abstracttextid = " + Id(abstract) +
                 " WHERE featureid = " + Id(pageA));
    SetSettings(search, {{"ResultSnippetLength", "40"},
                         {"AddHighlightStrToLinks", "True"},
                         {"ResultLocationPrompt", "In"},
                         {"ShowAbstracts", "True"}});
    Request request(search, "searchstring=grey");
    const std::string html = Results(request);
    // With AddHighlightStrToLinks on, the link carries the search word under the key 13, the key
    // from which a section's page takes the words it marks.
    EXPECT_THAT(html, HasSubstr("<div class=\"result\"><div class=\"resulttitle\"><a href=\"../" + Id(pageA) +
                                "/?13=grey\">Page A</a></div><div class=\"resultsnippet\">"));
    EXPECT_THAT(html, HasSubstr("<span class=\"highlight\">grey</span>"));
    EXPECT_THAT(html, HasSubstr("<div class=\"resultprompt\">Summary:&nbsp;</div><div class=\"resultabstract\">First "
                                "line<br />cell <br />bold</div>"));
    // the place: the route through the page's ancestors, the page itself left out
    EXPECT_THAT(html, HasSubstr("<div><span class=\"resultprompt\">In&nbsp;</span><span class=\"resultlocation\">"));
    EXPECT_THAT(html, HasSubstr(">Section</a></span></div></div>"));
    EXPECT_THAT(html, Not(HasSubstr(">Page A</a></span>")));
    // no snippet without a length, no highlight key without the setting
    SetSettings(search, {{"ResultSnippetLength", "0"}, {"AddHighlightStrToLinks", "False"}});
    Request plain(search, "searchstring=grey");
    EXPECT_THAT(Results(plain),
                AllOf(Not(HasSubstr("resultsnippet")), HasSubstr("<a href=\"../" + Id(pageA) + "/\">")));
}

TEST_F(SearchPagesTest, ThePagerOfThirtyPagesWithOneResultEach) {
    SetSettings(search, {{"ResultsPerPage", "1"}});
    struct Case {
        long page;
        std::vector<std::string> links; // text@startpoint
    };
    // Gives the expected links for pages from to to without the current page. With one result a
    // page, page p starts at p - 1, so pages(1, 3, 2) gives "1@0" and "3@2".
    const auto pages = [](long from, long to, long skip) {
        std::vector<std::string> links;
        for (long p = from; p <= to; ++p) {
            if (p != skip) {
                links.push_back(std::to_string(p) + "@" + std::to_string(p - 1));
            }
        }
        return links;
    };
    const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The numbers reach nine pages to each side of the current one, cut off at 1 and 30. For page
    // 12 that is 3 to 21, with 1 and 30 added as separate links. For page 21 it is 12 to 30, so 30
    // is already there and must not come twice. Page 1 has no "Prev" and page 30 no "Next".
    for (const Case& c : {
             Case{1, join(join(pages(1, 10, 1), {"30@29"}), {"Next@1"})},
             Case{2, join(join(join({"Prev@0"}, pages(1, 11, 2)), {"30@29"}), {"Next@2"})},
             Case{12, join(join(join({"Prev@10", "1@0"}, pages(3, 21, 12)), {"30@29"}), {"Next@12"})},
             Case{21, join(join({"Prev@19", "1@0"}, pages(12, 30, 21)), {"Next@21"})},
             Case{30, join({"Prev@28", "1@0"}, pages(21, 29, 30))},
         }) {
        SCOPED_TRACE(c.page);
        Request request(search, "searchstring=heron&startpoint=" + std::to_string(c.page - 1));
        const std::string html = Results(request);
        EXPECT_EQ(Links(html), c.links);
        // With one result a page the header's range ends at the page's own number, as in "12 - 12
        // of 30".
        EXPECT_THAT(html, HasSubstr(" " + std::to_string(c.page) + " of 30</td>"));
        // Page 1 follows the prompt after a plain blank, later pages follow a link after "&nbsp;".
        // Nothing follows the number on page 30.
        const std::string current =
            (c.page > 1 ? "&nbsp;" : " ") + std::to_string(c.page) + (c.page < 30 ? "&nbsp;" : "");
        EXPECT_THAT(html, HasSubstr(current)); // the current page: its bare number
    }
    // page 2 shows the first page's number without "...", page 12 with it
    Request second(search, "searchstring=heron&startpoint=1");
    EXPECT_THAT(Results(second), Not(HasSubstr("startpoint=0\">1</a>...")));
    Request twelfthWithFirst(search, "searchstring=heron&startpoint=11");
    EXPECT_THAT(Results(twelfthWithFirst), HasSubstr("startpoint=0\">1</a>...<a"));
    // Without first and last links only the window from 3 to 21 is left between "Prev" and "Next",
    // so the second link is page 3 and the last but one is page 21.
    SetSettings(search, {{"ShowFirstLastLinks", "False"}});
    Request twelfth(search, "searchstring=heron&startpoint=11");
    const std::vector<std::string> links = Links(Results(twelfth));
    EXPECT_EQ(links.front(), "Prev@10");
    EXPECT_EQ(links[1], "3@2");
    EXPECT_EQ(links[links.size() - 2], "21@20");
}

TEST_F(SearchPagesTest, APostedPhraseIsLoggedAndCountedOnThePageHit) {
    struct Case {
        std::string what, query, form;
        bool counted;
    };
    // The link case finds the same 30 pages as the posted one, yet it must leave neither a row nor
    // values: what counts is a posted form with a phrase in it. The advanced post has no "action"
    // field and still counts.
    for (const Case& c : {
             Case{"posted", "", "action=search&searchstring=heron", true},
             Case{"posted advanced", "", "advanced=1&allwords=heron", true},
             Case{"by a link", "searchstring=heron", "", false},
             Case{"posted without a phrase", "", "action=search&searchstring=", false},
         }) {
        SCOPED_TRACE(c.what);
        const long before = SearchLogRows();
        Request request(search, c.query, c.form);
        Results(request);
        // The values are read from the cache block of the request's page after the text has been
        // formatted; the block belongs to that page, so the request has to stay alive until the
        // checks are done.
        const CacheBlock& block = request.page.NearestCacheBlock();
        EXPECT_EQ(SearchLogRows(), before + (c.counted ? 1 : 0));
        EXPECT_EQ(block.PageHitLongValue(), c.counted ? 30 : 0);
        EXPECT_EQ(block.PageHitMemoValue(), c.counted ? "heron" : "");
    }
    // the link of the search: the phrase and the other posted values
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".searchlog WHERE featureid = " + Id(search) +
                             " AND searchstring = 'heron' AND resultcount = 30 AND searchlink = '../" + Id(search) +
                             "/?searchstring=heron&action=search'"),
              "1");
    // without the setting the hit is still counted, nothing logged
    SetSettings(search, {{"LogSearchDetails", "False"}});
    const long before = SearchLogRows();
    Request request(search, "", "action=search&searchstring=heron");
    Results(request);
    EXPECT_EQ(SearchLogRows(), before);
    EXPECT_EQ(request.page.NearestCacheBlock().PageHitLongValue(), 30);
}

TEST_F(SearchPagesTest, ThePagersFiguresStayWholeAndNeverNegative) {
    constexpr std::int64_t big = std::numeric_limits<std::int32_t>::max();
    // a page size near the 32-bit limit: the last page's startpoint goes past it, in 64 bits
    const std::string html = SearchResultsFormatter::PagerHtml("s=", big, 2, 3, "P", "<", ">", true);
    EXPECT_EQ(html, "<div>P <span class=\"button\"><a href=\"s=0\"><</a></span>&nbsp;<a href=\"s=0\">1</a>&nbsp;2"
                    "&nbsp;<a href=\"s=" +
                        std::to_string(big * 2) + "\">3</a>&nbsp;<span class=button><a href=\"s=" +
                        std::to_string(big * 2) + "\">></a></span></div>");
    // One page, or a page count below one, gives no pager at all, not even the prompt.
    EXPECT_EQ(SearchResultsFormatter::PagerHtml("s=", 10, 1, 1, "P", "<", ">", true), "");
    EXPECT_EQ(SearchResultsFormatter::PagerHtml("s=", 10, 1, -4, "P", "<", ">", true), "");
    // a page number outside the pages is taken as the nearest page
    EXPECT_THAT(SearchResultsFormatter::PagerHtml("s=", 10, -3, 2, "P", "<", ">", true),
                AllOf(Not(HasSubstr("-")), HasSubstr("P 1&nbsp;<a href=\"s=10\">2</a>")));
}

} // namespace
} // namespace wq::page::test
