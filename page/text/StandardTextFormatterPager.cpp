// The frame of a paged view: the line saying which records are shown (or that nothing was found) and the pager
// above and/or below the records, or the pager text of a surround feature; and the pager itself: a prompt, the
// previous and next buttons and up to nineteen page numbers around the current page.
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/PageData.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"

#include <algorithm>

#include "core/common/Patterns.h"
#include "core/templates/FormTemplateEnums.h"

namespace wq::page {

namespace {

std::string SettingText(Feature& feature, std::string_view name) {
    return platform::CStr(feature.GetSetting(name));
}

} // namespace

// Prepares the link base first, because both ways of framing need it. Without an instance the
// standard pager is used, placed below the records, with instance id 0 in the start key.
std::string StandardTextFormatter::AddRecordsHeaderAndPager(Feature& templateFeature, QueryOutputPage& query,
                                                            std::string_view viewHtml, FormTemplateInstance* instance,
                                                            EmbedParam& paramObj, long styleSheetId, bool isSearch) {
    WqClass& page = Page();
    const long instanceId = instance ? instance->InstanceId() : 0;
    const long surroundType = instance ? instance->SurroundType() : SurroundTypeStandardPager;
    const long surround = instance ? instance->Surround() : 0;
    const long pagerPosition = instance ? instance->PagerPosition() : PagerPositionBottom;
    const std::shared_ptr<PageData> pageData = query.GetPageData();

    // The link base: the request's other parameters (names and values URL-encoded), the search string, then the
    // start-point key whose value each page link appends.
    const std::string startKey =
        "startpointt" + std::to_string(templateFeature.FeatureId()) + "i" + std::to_string(instanceId);
    // These parameters are left out because the link sets its own start point and search string,
    // and the old values would otherwise stand beside the new ones. For feature 12 and instance 3
    // the key is "startpointt12i3". The pattern is anchored, so "startpointt12i30" of another view
    // survives and that view keeps its place.
    const platform::RegExp ignore =
        patterns::MakeRegExp("^(searchstring|advanced|" + startKey + "|allwords|exactphrase|anywords|withoutwords)$");
    std::string others = page.GetFilteredQueryString(ignore, true);
    if (!others.empty()) {
        others += "&amp;";
    }
    std::string linkBase = page.Url() + "?" + others;
    const std::string searchString = query.SearchString();
    if (!searchString.empty()) {
        linkBase += "searchstring=" + page.ScriptingContext()->UrlEncode(searchString) + "&amp;";
    }
    // The key comes last because GetPagerHtml writes the number straight after this text. The
    // separators are already written as "&amp;", so the base goes into an href as it is and must
    // not be encoded again.
    linkBase += startKey + "=";

    // A surround feature gets the records, the page data and the link base, and lays out the whole
    // frame itself. The header and pager below are not built in this case.
    if (surroundType == SurroundTypeComponent) {
        if (surround > 0) {
            const auto surroundFeature = page.Visit()->Features()->GetFeature(surround);
            return page.TextFormatterObject().FormatPagerText(surroundFeature, *pageData, viewHtml, paramObj, linkBase);
        }
        // No surround feature to frame them: the records are shown unframed rather than dropped.
        return std::string(viewHtml);
    }

    std::string header;
    // A search gets its line even when everything fits on one page, while an ordinary view needs
    // at least two pages. The second page of 57 records at 10 a page reads "11 - 20" and "57"
    // between the phrases from the settings.
    if ((pageData->TotalPages() >= 2 || isSearch) &&
        !Common::SettingIsTrue(templateFeature, "SuppressRecordPositionText")) {
        if (pageData->TotalRecords() >= 1) {
            header = "<p class=\"RecordsHeader" + std::to_string(styleSheetId) + "\">" +
                     SettingText(templateFeature, "ShowingRecordsPhrase") + " " +
                     std::to_string(pageData->FirstRecord()) + " - " + std::to_string(pageData->LastRecord()) + " " +
                     SettingText(templateFeature, "OfPhrase") + " " + std::to_string(pageData->TotalRecords()) +
                     ".</p>";
        } else if (isSearch) {
            // This phrase is styled by the template feature's own sheet and not by the
            // styleSheetId passed in, so that sheet has to be added to the page here.
            const std::string ownStyleSheet = std::to_string(templateFeature.StyleSheetId());
            page.AddStyleSheet(ownStyleSheet, "");
            header = "<p class=\"NoResultsPhrase" + ownStyleSheet + "\">" +
                     SettingText(templateFeature, "NoResultsPhrase") + "</p>";
        }
    }
    std::string pager;
    // Has its own switch, apart from the one for the header, so either can be shown without the
    // other. A single page gets no pager.
    if (pageData->TotalPages() > 1 && !Common::SettingIsTrue(templateFeature, "SuppressPager")) {
        pager = GetPagerHtml(templateFeature, *pageData, std::to_string(styleSheetId), linkBase);
    }
    std::string html;
    // The pager is counted twice because it may stand both above and below the records.
    html.reserve(header.size() + 2 * pager.size() + viewHtml.size());
    html += header;
    if (pagerPosition == PagerPositionTop || pagerPosition == PagerPositionTopAndBottom) {
        html += pager;
    }
    html += viewHtml;
    if (pagerPosition == PagerPositionBottom || pagerPosition == PagerPositionTopAndBottom) {
        html += pager;
    }
    return html;
}

// With a view its type decides and builtInView is ignored. Without one, the CSV output alone has
// no pager. A view type not listed below gets a pager by default.
bool StandardTextFormatter::ViewHasPager(FormTemplateView* view, long builtInView) {
    if (!view) {
        return builtInView != BuiltInQueryViewCSV;
    }
    switch (view->FormTemplateViewType()) {
    case FormTemplateDropDownView:
    case FormTemplateCalendarView:
    case FormTemplateTickerView:
    case FormTemplateRedirectView:
    case FormTemplateRssView:
    case FormTemplateVCardView:
        return false;
    default:
        return true;
    }
}

// Pages are numbered from 1, but a link carries the count of records before its page: at 10 a
// page, page 3 is reached with 20. The link prefix and the class suffix are written unchanged, so
// the caller has to pass them ready for HTML.
std::string StandardTextFormatter::GetPagerHtml(Feature& templateFeature, PageData& pageData,
                                                std::string_view classSuffix, std::string_view linkPrefix) {
    const long current = pageData.PageNumber();
    const long size = pageData.PageSize();
    const long total = pageData.TotalPages();
    const std::string_view x = classSuffix;
    const std::string_view p = linkPrefix;
    const bool firstLast = Common::SettingIsTrue(templateFeature, "ShowFirstLastLinks");

    // Written into one string: the links are many and short.
    std::string html;
    // An estimate with room for 24 links. At most 22 are written: 18 page numbers besides the
    // current one, the previous and next buttons, and the first and last page.
    html.reserve(256 + 32 * x.size() + 24 * (p.size() + 24));
    // The start record of a page as the link's value (64 bits: a page far out must not wrap into a negative start).
    const auto start = [&html, size](long page) { html += std::to_string(static_cast<long long>(page) * size); };
    // Leaves the anchor open: the caller passes the end of the start tag, then adds the link text
    // and the closing tag. The page is counted from 0 here.
    const auto link = [&](long page, std::string_view close) {
        html += "<a href=\"";
        html += p;
        start(page);
        html += close;
    };
    html += "<p><span class=\"PagerPrompt";
    html += x;
    html += "\">";
    html += SettingText(templateFeature, "PagePrompt");
    html += "</span> ";
    if (current > 1) {
        html += "<span class=\"PagerButton";
        html += x;
        html += "\">";
        // The previous page is current - 1, which is current - 2 when counted from 0. From page 4
        // at 10 a page the link carries 20, the start of page 3.
        link(current - 2, "\" >");
        html += SettingText(templateFeature, "PreviousLink");
        html += "</a></span>&nbsp;&nbsp;";
    }
    html += "<span class=\"PagerNumber";
    html += x;
    html += "\">";
    // Nine pages on either side of the current one, cut off at the ends and not made up for on the
    // other side. Page 15 of 40 shows 6 to 24, and page 2 of 40 shows 1 to 11.
    const long first = std::max(current - 9, 1L);
    const long last = std::min(current + 9, total);
    // Needed just when the window starts after page 1, which would otherwise appear twice. Its
    // start value is 0 for any page size.
    if (firstLast && first > 1) {
        html += "<a href=\"";
        html += p;
        html += "0\">1</a>...";
    }
    for (long i = first; i <= last; ++i) {
        if (i != first) {
            html += "&nbsp;";
        }
        // The current page is plain text, so the reader can tell it from the linked ones.
        if (i == current) {
            html += std::to_string(i);
        } else {
            link(i - 1, "\">");
            html += std::to_string(i);
            html += "</a>";
        }
    }
    // The counterpart at the far end: on page 15 of 40 the numbers close with "24...40", and page
    // 40 is linked with 39 times the page size.
    if (firstLast && total > last) {
        html += "...";
        link(total - 1, "\">");
        html += std::to_string(total);
        html += "</a>";
    }
    html += "</span>";
    if (current < total) {
        html += "&nbsp;<span class=\"PagerButton";
        html += x;
        html += "\">";
        // Counted from 0, the next page has the number of the current one: from page 4 at 10 a
        // page the link carries 40, the start of page 5.
        link(current, "\" >");
        html += SettingText(templateFeature, "NextLink");
        html += "</a></span>";
    }
    html += "</p>";
    return html;
}

} // namespace wq::page
