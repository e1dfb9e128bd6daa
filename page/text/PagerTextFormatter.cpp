/*
 * Turns a text with pager tags into the html of a pager: record and page figures, page number
 * links and previous and next links. Configure has to come first, as it stores the feature with
 * the settings, the page data and the link prefix that the other methods read. FormatText hands
 * the text to the parent formatter with this object as child, so the tags come back through
 * ExpandTag, which answers the pager's own and returns the rest to the parent. Links of all kinds
 * get their address from GetPageUrl, except the start and finish pages, which come from settings.
 */
#include "page/text/PagerTextFormatter.h"

#include "core/common/SettingValues.h"
#include "core/features/Feature.h"
#include "core/texts/TextEmbeds.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/FormatterFactory.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"

#include <algorithm>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "PagerTextFormatter";
constexpr long kDefaultPageNoRange = 9;
constexpr long kDefaultStartFinishType = 2;

} // namespace

PagerTextFormatter::~PagerTextFormatter() {
    PagerTextFormatter::ShutDown();
}

// Keeps its own copy of the page data, so later changes to the caller's object do not reach this
// pager, while the feature stays shared.
void PagerTextFormatter::Configure(WqClass& page, std::shared_ptr<Feature> pagerFeature, PageData& pageData,
                                   std::string_view text, std::string_view linkPrefix) {
    feature_ = std::move(pagerFeature);
    pageData_ = std::make_unique<PageData>(pageData);
    content_ = text;
    linkPrefix_ = linkPrefix;
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewStandardTextFormatter());
}

// The destructor runs this again after an explicit call; resetting pointers that are already empty
// does nothing.
void PagerTextFormatter::ShutDown() {
    ShutDownParent();
    pageData_.reset();
    feature_.reset();
}

IParentTextFormatter& PagerTextFormatter::GetParentFormatter() const {
    // The flag is false before Configure and after ShutDown, when the feature and page data are
    // absent.
    return ConfiguredParent(kClass, feature_ && pageData_);
}

std::string PagerTextFormatter::Setting(std::string_view name) const {
    return platform::CStr(feature_->GetSetting(name));
}

std::string PagerTextFormatter::StyleSheet() const {
    return std::to_string(feature_->StyleSheetId());
}

std::string PagerTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    const std::string html = GetParentFormatter().ExpandEmbedTags(textId, text, paramObj, this);
    const long styleSheetId = feature_->StyleSheetId();
    // Runs on the expanded html, so style placeholders brought in by an expansion are covered as
    // well as those of the text itself.
    const std::string styled = page_->TextFormatterObject().ReplaceStyleCacheId(html, styleSheetId);
    page_->AddStyleSheet(std::to_string(styleSheetId), "");
    return "<div class=\"basefont" + std::to_string(styleSheetId) + "\">" + styled + "</div>";
}

std::string PagerTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    IParentTextFormatter& parent = GetParentFormatter();
    // A major that is no number becomes -1 and so goes to the parent like other foreign tags.
    if (Common::ToLong(platform::Variant(match.SubMatchText(0)), -1) != TextEmbedPager) {
        return parent.ExpandTag(textId, match, paramObj);
    }
    switch (Common::ToLong(platform::Variant(match.SubMatchText(1)), -1)) {
    case 0:
        return std::to_string(pageData_->FirstRecord());
    case 1:
        return std::to_string(pageData_->LastRecord());
    case 2:
        return std::to_string(pageData_->TotalRecords());
    case 3:
        return std::to_string(pageData_->PageNumber());
    case 4:
        return std::to_string(pageData_->TotalPages());
    case 5:
        return GetPageNumberLinks();
    case 6:
        return GetPreviousLink(true);
    case 7:
        return GetNextLink(true);
    case 8:
        return GetPreviousLink(false);
    case 9:
        return GetNextLink(false);
    case 10:
        return content_;
    default:
        // An unknown minor of the pager's own major gives an empty string and is not passed to the
        // parent.
        return {};
    }
}

std::string PagerTextFormatter::GetPageUrl(long pageNumber) const {
    // The link carries a zero-based record offset, not a page number: page 3 at 10 records a page
    // gives 20. Page numbers below 1 give 0. The offset is appended directly, so the prefix must
    // end where the value belongs.
    const long start = std::max(0L, pageNumber - 1) * std::max(0L, pageData_->PageSize());
    return linkPrefix_ + std::to_string(start);
}

std::string PagerTextFormatter::GetPageNumberLinks() {
    const long current = pageData_->PageNumber();
    const long total = pageData_->TotalPages();
    // The range counts pages on each side of the current one: page 12 of 30 with range 9 lists 3
    // to 21. A negative setting counts as 0 and leaves just the current page.
    const long range = std::max(0L, Common::ToLong(feature_->GetSetting("PageNoRange"), kDefaultPageNoRange));
    const bool firstLast = SettingIsTrue(feature_->GetSetting("ShowFirstLastLinks"));
    // In 64 bits, so that a range of any size simply covers every page.
    const long long first = std::max(1LL, static_cast<long long>(current) - range);
    const long long last = std::min(static_cast<long long>(total), static_cast<long long>(current) + range);
    std::string html = "<span class=\"PageNoLinks" + StyleSheet() + "\">";
    if (firstLast && first > 1) {
        html += "<a href=\"" + GetPageUrl(1) + "\">1</a>...";
    }
    for (long long i = first; i <= last; ++i) {
        if (i > first) {
            html += "&nbsp;";
        }
        const std::string number = std::to_string(i);
        if (i == pageData_->PageNumber()) {
            html += number;
        } else {
            // The cast loses nothing, because i is at most last, which is capped by the long
            // total.
            html += "<a href=\"" + GetPageUrl(static_cast<long>(i)) + "\">" + number + "</a>";
        }
    }
    if (firstLast && total > last) {
        html += "...<a href=\"" + GetPageUrl(total) + "\">" + std::to_string(total) + "</a>";
    }
    return html + "</span>";
}

// On the first page StartFinishType decides: 1 wraps round, so page 1 of 7 links to page 7; 0
// links to the StartPage setting; other values, the default 2 included, give a dead link with the
// "off" image.
std::string PagerTextFormatter::GetPreviousLink(bool image) {
    const long current = pageData_->PageNumber();
    const long total = pageData_->TotalPages();
    const long startFinishType = Common::ToLong(feature_->GetSetting("StartFinishType"), kDefaultStartFinishType);
    if (current > 1 || startFinishType == 1) {
        return GetPreviousNextLinkHtml(image, GetPageUrl(current > 1 ? current - 1 : total), Setting("PreviousText"),
                                       Setting("PreviousImage"));
    }
    if (startFinishType == 0) {
        return GetPreviousNextLinkHtml(image, Setting("StartPage"), Setting("StartText"), Setting("StartImage"));
    }
    return GetPreviousNextLinkHtml(image, "", Setting("PreviousText"), Setting("PreviousImageOff"));
}

// Mirrors GetPreviousLink at the other end: with type 1, page 7 of 7 links back to page 1, and
// with type 0 the FinishPage setting is the target.
std::string PagerTextFormatter::GetNextLink(bool image) {
    const long current = pageData_->PageNumber();
    const long total = pageData_->TotalPages();
    const long startFinishType = Common::ToLong(feature_->GetSetting("StartFinishType"), kDefaultStartFinishType);
    if (current < total || startFinishType == 1) {
        return GetPreviousNextLinkHtml(image, GetPageUrl(current < total ? current + 1 : 1), Setting("NextText"),
                                       Setting("NextImage"));
    }
    if (startFinishType == 0) {
        return GetPreviousNextLinkHtml(image, Setting("FinishPage"), Setting("FinishText"), Setting("FinishImage"));
    }
    return GetPreviousNextLinkHtml(image, "", Setting("NextText"), Setting("NextImageOff"));
}

std::string PagerTextFormatter::GetPreviousNextLinkHtml(bool image, const std::string& url, const std::string& text,
                                                        const std::string& imageUrl) {
    // An empty url marks a dead link, which includes an empty StartPage or FinishPage setting. It
    // is dropped when the setting says so, otherwise shown without an anchor.
    if (url.empty() && SettingIsTrue(feature_->GetSetting("HideDeadPreviousNextLinks"))) {
        return {};
    }
    return image ? GetImageLinkHtml(url, text, imageUrl) : GetTextLinkHtml(url, text);
}

std::string PagerTextFormatter::GetImageLinkHtml(const std::string& url, const std::string& text,
                                                 const std::string& imageUrl) {
    // Without an image there is no output, even when a url is given; the text is not used in its
    // place.
    if (imageUrl.empty()) {
        return {};
    }
    // Encoded because the text lands inside the quoted alt and title attributes.
    const std::string alt = page_->ScriptingContext()->HTMLEncode(text);
    std::string html =
        "<img style=\"border: none;\" src=\"" + imageUrl + "\" alt=\"" + alt + "\" title=\"" + alt + "\" />";
    if (!url.empty()) {
        html = "<a href=\"" + url + "\">" + html + "</a>";
    }
    return html;
}

std::string PagerTextFormatter::GetTextLinkHtml(const std::string& url, const std::string& text) {
    if (text.empty()) {
        return {};
    }
    std::string html = url.empty() ? text : "<a href=\"" + url + "\">" + text + "</a>";
    return "<span class=\"PreviousNextLink" + StyleSheet() + "\">" + html + "</span>";
}

} // namespace wq::page
