/*
 * Runs the site search for the current request and turns its result set into a header, a result
 * list and a pager. FormatText does the search, then creates a search form formatter as parent for
 * the length of that call and expands the text through it with this object as the tag handler. The
 * first result tag met makes BuildResultParts produce the three parts together; they are kept in
 * members, from which later tags are served. Configure has to come first, and ExpandTag works only
 * while FormatText has a parent in place.
 */
#include "page/components/SearchResultsFormatter.h"

#include "core/common/Patterns.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/search/PagingInfo.h"
#include "core/search/Search.h"
#include "core/search/SearchString.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/components/SearchFormFormatter.h"
#include "page/text/FormatterFactory.h"
#include "page/text/Highlighter.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"

#include <algorithm>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "SearchResultsFormatter";
constexpr long kSearchMajor = 35;
// The numbering starts at 1 because 35.0 is the search form, which ExpandTag leaves to the parent.
enum ResultsMinor : long { ResultsAll = 1, ResultsHeader = 2, ResultsList = 3, ResultsPager = 4 };

long TagNumber(const platform::Match& match, int subMatch) {
    return Common::ToLong(platform::Variant(match.SubMatchText(subMatch)), -1);
}

std::string Text(const platform::Variant& value) {
    return value.IsEmpty() || value.IsNull() ? std::string() : platform::CStr(value);
}

std::string Setting(Feature& feature, std::string_view name) {
    return Text(feature.GetSetting(name));
}

// A database null reads as "", so a row without a text or an abstract simply skips that block in
// the list.
std::string Field(platform::Recordset& rs, std::string_view name) {
    return Text(rs.Fields()[std::string(name)].Value());
}

// Keeps negative counts and start points out of the page by showing them as 0.
std::string Figure(std::int64_t value) {
    return std::to_string(std::max<std::int64_t>(value, 0));
}

} // namespace

void SearchResultsFormatter::Configure(WqClass& page, std::shared_ptr<Feature> feature) {
    page_ = &page;
    feature_ = std::move(feature);
}

void SearchResultsFormatter::ShutDown() {
    // FormatText drops its parent at its normal end. One is still here if an exception left that
    // method early, and it is shut down now.
    if (parent_) {
        parent_->ShutDown();
        parent_.reset();
    }
    results_.reset();
    feature_.reset();
    page_ = nullptr;
}

void SearchResultsFormatter::Check() const {
    if (!page_ || !feature_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
}

// The parent exists only during FormatText, so ExpandTag called at another time throws, even for
// the result tags that do not need the parent.
IParentTextFormatter& SearchResultsFormatter::ParentFormatter() const {
    Check();
    if (!parent_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    return *parent_;
}

std::string SearchResultsFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    Check();
    WqClass& page = *page_;
    Feature& feature = *feature_;
    const auto visit = page.Visit();
    const long root = Common::ToLong(feature.GetSetting("SearchRoot"), 0);
    const bool ignoreFragments = Common::SettingIsTrue(feature, "IgnoreWordFragments");
    const bool showHidden = Common::SettingIsTrue(feature, "ShowHiddenLinks");
    const bool showDead = Common::SettingIsTrue(feature, "ShowDeadLinks");
    const std::string additional = Setting(feature, "AdditionalGroupIds");
    const auto user = visit->CurrentUser();
    std::string groups = user ? user->AllUserGroups() : std::string();
    // The setting's groups are put in front of the user's own: "8,9" and "3" become "8,9,3". They
    // take part in the search even when there is no current user.
    if (!additional.empty()) {
        groups = additional + "," + groups;
    }
    // The flag comes from the hidden input of the advanced form. The small search box does not
    // send it, so its searches take the other branch below.
    const bool advanced = page.wqRequest("advanced") == "1";
    // This is the row offset that the pager links carry, counted from 0. A missing or unreadable
    // value starts at the first result.
    const long start = Common::ToLong(platform::Variant(page.wqRequest("startpoint")), 0);
    const long pageSize = Common::ToLong(feature.GetSetting("ResultsPerPage"), 10);
    const auto search = visit->Features()->Search();
    if (advanced) {
        const auto& form = page.RequestForm();
        // The four parts are read from the posted form, while the plain search takes one phrase
        // through wqRequest. Both calls leave their outcome in results_, so the code after them
        // does not care which one ran.
        results_ = search->GetSearchResultsByParts(
            root, groups, pageSize, start, Text(form("allwords")), Text(form("exactphrase")), Text(form("anywords")),
            Text(form("withoutwords")), true, true, 0, ignoreFragments, showHidden, showDead);
    } else {
        results_ = search->GetSearchResults(root, groups, pageSize, start, page.wqRequest("searchstring"), true, true,
                                            0, ignoreFragments, showHidden, showDead);
    }
    parent_ = page.TextFormatterObject().Formatters().NewSearchFormFormatter();
    parent_->Configure(page, feature_);
    // The result set must reach the parent before the text is expanded, since tag 35.0 may occur
    // anywhere in it and fills its inputs from this set.
    parent_->Search(results_);
    // Passing this object makes ExpandTag below the handler for the tags; what it does not know
    // goes on to the form formatter and from there to that one's own parent.
    std::string html = parent_->ExpandEmbedTags(textId, text, paramObj, this);
    parent_->ShutDown();
    parent_.reset();
    return html;
}

std::string SearchResultsFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    IParentTextFormatter& parent = ParentFormatter();
    if (TagNumber(match, 0) == kSearchMajor) {
        switch (TagNumber(match, 1)) {
        case ResultsAll:
            BuildResultParts();
            return header_ + list_ + pager_;
        case ResultsHeader:
            BuildResultParts();
            return header_;
        case ResultsList:
            BuildResultParts();
            return list_;
        case ResultsPager:
            BuildResultParts();
            return pager_;
        // This includes 35.0 and unreadable minor numbers, which continue to the parent below.
        default:
            break;
        }
    }
    return parent.ExpandTag(textId, match, paramObj);
}

void SearchResultsFormatter::BuildResultParts() {
    // Besides saving work, this guard keeps the side effects further down to one run: a text with
    // both 35.2 and 35.3 logs its search once.
    if (built_) {
        return;
    }
    Check();
    if (!results_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    WqClass& page = *page_;
    Feature& feature = *feature_;
    PagingInfo& results = *results_;

    // The link below sets "searchstring" itself and the pager appends "startpoint", so the old
    // values of both must not be carried over. The advanced fields stay out as well, because the
    // link repeats the search by its phrase.
    std::string filtered = page.GetFilteredQueryString(
        patterns::MakeRegExp("^(searchstring|advanced|startpoint|allwords|exactphrase|anywords|withoutwords)$"), true);
    if (!filtered.empty()) {
        filtered = "&" + filtered;
    }
    const auto parser = results.SearchString();
    // Without a parser the phrase is empty, which also switches off the logging below.
    const std::string phrase = parser ? parser->Phrase() : std::string();
    page.SetTitleQueryWildcard(phrase);
    // For feature 40 and the phrase "fox" this gives "../40/?searchstring=fox", followed by the
    // rest of the query if there is one. It is a plain address with bare "&" signs; the encoding
    // for HTML is done where the pager gets it.
    const std::string link =
        "../" + std::to_string(feature.FeatureId()) + "/?searchstring=" + page.UrlEncode(phrase) + filtered;
    const std::int64_t total = std::max<std::int64_t>(results.TotalResults(), 0);

    // Paging links are followed with GET, so turning the pages of a result is not logged as a new
    // search. Both search forms post.
    if (page.ServerVariable("REQUEST_METHOD") == "POST" && !phrase.empty()) {
        if (Common::SettingIsTrue(feature, "LogSearchDetails")) {
            page.Visit()->Features()->LogSearchData(link, phrase, feature.FeatureId(), 0, static_cast<long>(total));
        }
        page.SetPageHitLongValue(static_cast<long>(total));
        page.SetPageHitMemoValue(phrase);
        page.SetPageHitLogReferer();
    }

    // the phrase is the visitor's text: encoded, and no embed tag of it expanded by a later scan of the page
    const std::string phraseHtml = Common::EscapeTagMarks(page.HtmlEncode(phrase));
    header_ = "<table class=resultsheader style=\"width: 100%; border: 0;\" cellpadding=0 cellspacing=0><tr>"
              "<td align=left class=resultsheader>" +
              Setting(feature, "SearchedForPhrase") + " " + phraseHtml + "</td>";
    // The range is written only when there are hits, for example "1 - 10", the setting's phrase
    // for "of", and "37".
    if (total > 0) {
        header_ += "<td align=right class=resultsheader>" + Setting(feature, "ResultsPhrase") + " " +
                   Figure(results.FirstResult()) + " - " + Figure(results.LastResult()) + " " +
                   Setting(feature, "OfPhrase") + " " + Figure(total) + "</td>";
    }
    header_ += "</tr></table>";

    if (total <= 0) {
        list_ = "<p>" + Setting(feature, "NoResultsPhrase") + "</p>";
        pager_.clear();
        // This early way out has to set the flag too; otherwise the next result tag would build
        // the parts and log the search again.
        built_ = true;
        return;
    }
    list_ = ResultListHtml(phrase);
    // The base is encoded as a whole, so its "&" signs are valid inside the href. PagerHtml can
    // then append bare digits to it.
    pager_ = PagerHtml(page.HtmlEncode(link + "&startpoint="), results.PageSize(), results.PageNumber(),
                       results.TotalPages(), Setting(feature, "PagePrompt"), Setting(feature, "PreviousLink"),
                       Setting(feature, "NextLink"), Common::SettingIsTrue(feature, "ShowFirstLastLinks"));
    built_ = true;
}

// Goes through the recordset once and writes one block per row: the linked title, then the
// snippet, abstract and location if the settings and the data provide them. It relies on
// BuildResultParts having checked page_, feature_ and results_.
std::string SearchResultsFormatter::ResultListHtml(std::string_view phrase) {
    WqClass& page = *page_;
    Feature& feature = *feature_;
    const bool highlightLinks = Common::SettingIsTrue(feature, "AddHighlightStrToLinks");
    const long snippetLength = Common::ToLong(feature.GetSetting("ResultSnippetLength"), 0);
    const bool showAbstracts = Common::SettingIsTrue(feature, "ShowAbstracts");
    const std::string abstractPrompt = Setting(feature, "ResultAbstractPrompt");
    const std::string locationPrompt = Setting(feature, "ResultLocationPrompt");
    // The phrase travels with the result links only if the setting asks for it; otherwise the
    // links end at the feature's folder.
    const std::string highlightParam = highlightLinks ? "?13=" + page.UrlEncode(phrase) : std::string();

    // The highlighter is set up once before the loop, as the class and the phrase are the same for
    // all rows.
    const auto highlighter = page.GetHighlighter();
    highlighter->HighlightClass("highlight");
    highlighter->HighlightString(phrase);
    const platform::RegExp lineEnds = patterns::MakeRegExp("</p>[^$]|</tr>", true, true);
    // every tag but a line break ("<b>" too, which the second form cannot match: its ">" follows the "b" at once)
    const platform::RegExp tagsButBreaks = patterns::MakeRegExp("<(?:[^b][^<]*|b[^r][^<]*|b)>", true, true);

    std::string html;
    const auto rs = results_->GetResultsRs();
    // A missing recordset is tolerated: the loop does not start and the list stays empty.
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const long featureId = Common::ToLong(rs->Fields()["featureid"].Value(), 0);
        html += "<div class=\"result\"><div class=\"resulttitle\"><a href=\"../" + std::to_string(featureId) + "/" +
                highlightParam + "\">" + page.HtmlEncode(Field(*rs, "featurename")) + "</a></div>";
        const std::string text = Field(*rs, "text");
        // An absent length setting reads as 0 and so turns the snippets off.
        if (snippetLength > 0 && !text.empty()) {
            html += "<div class=\"resultsnippet\">" + highlighter->Highlight(text, snippetLength) + "</div>";
        }
        std::string abstract = Field(*rs, "abstract");
        if (showAbstracts && !abstract.empty()) {
            // Row and paragraph ends become line breaks before the other tags are removed, because
            // the second pattern spares "<br />". The space for "</TD>" keeps neighbouring cells
            // apart. If rendering changes nothing, "<td>Oak</TD><td>Elm</TD></tr>" ends as "Oak
            // Elm <br />".
            abstract = lineEnds.Replace(platform::Replace(abstract, "</TD>", " "), "<br />");
            // The page renders the abstract first, so tags that come out of the rendering are
            // stripped as well.
            abstract = tagsButBreaks.Replace(page.RenderText(abstract), "");
            html += "<div class=\"resultprompt\">" + abstractPrompt + "&nbsp;</div><div class=\"resultabstract\">" +
                    abstract + "</div>";
        }
        // the entry's own id leaves the list of its ancestors (",1,5,12," for entry 12: ",1,5,")
        const std::string ancestors =
            platform::Replace(Field(*rs, "ancestors"), "," + Field(*rs, "navigationid") + ",", ",");
        const std::string route = page.GetNavRoute(ancestors, " > ");
        // An entry without a route gets no location line, not even the prompt.
        if (!route.empty()) {
            html += "<div><span class=\"resultprompt\">" + locationPrompt +
                    "&nbsp;</span><span class=\"resultlocation\">" + route + "</span></div>";
        }
        html += "</div>";
    }
    if (rs) {
        rs->Close();
    }
    return html;
}

// Writes the page links around the current page. With 10 rows a page, page 12 of 30 lists the
// numbers 3 to 21, the previous link starts at row 100 and the next one at 120. With
// showFirstLast, "1..." comes before the numbers and "...30", starting at row 290, after them.
std::string SearchResultsFormatter::PagerHtml(std::string_view base, std::int64_t pageSize, std::int64_t pageNumber,
                                              std::int64_t totalPages, std::string_view pagePrompt,
                                              std::string_view previousLink, std::string_view nextLink,
                                              bool showFirstLast) {
    pageSize = std::max<std::int64_t>(pageSize, 0);
    totalPages = std::max<std::int64_t>(totalPages, 0);
    if (totalPages <= 1) {
        return {};
    }
    // An out-of-range number is pulled to the nearest page, so 99 of 5 counts as 5. The return
    // above guarantees that the upper bound is at least 2, as clamp needs a lower bound not above
    // the upper one.
    pageNumber = std::clamp<std::int64_t>(pageNumber, 1, totalPages);
    // Start points count rows from 0: page 1 starts at 0 and, with 10 rows a page, page 3 at 20.
    // FormatText reads the value back as "startpoint".
    const auto startOf = [pageSize](std::int64_t page) { return Figure(pageSize * (page - 1)); };
    const auto anchor = [&base](const std::string& start, std::string_view label) {
        return "<a href=\"" + std::string(base) + start + "\">" + std::string(label) + "</a>";
    };
    std::string html = "<div>" + std::string(pagePrompt) + " ";
    if (pageNumber > 1) {
        html += "<span class=\"button\">" + anchor(startOf(pageNumber - 1), previousLink) + "</span>&nbsp;";
    }
    // Nine pages on either side of the current one are shown, at most 19 numbers in all, and fewer
    // near the first or last page.
    const std::int64_t first = std::max<std::int64_t>(pageNumber - 9, 1);
    const std::int64_t last = std::min<std::int64_t>(pageNumber + 9, totalPages);
    if (showFirstLast && first > 1) {
        html += anchor("0", "1") + "...";
    }
    for (std::int64_t p = first; p <= last; ++p) {
        if (p > first) {
            html += "&nbsp;";
        }
        // The current page is plain text, which sets it apart from the linked numbers.
        html += p == pageNumber ? std::to_string(p) : anchor(startOf(p), std::to_string(p));
    }
    // The jump to the last page appears only when the window stops short of it, so its number is
    // not shown twice.
    if (showFirstLast && last < totalPages) {
        html += "..." + anchor(startOf(totalPages), std::to_string(totalPages));
    }
    if (pageNumber < totalPages) {
        html += "&nbsp;<span class=button>" + anchor(startOf(pageNumber + 1), nextLink) + "</span>";
    }
    return html + "</div>";
}

} // namespace wq::page
