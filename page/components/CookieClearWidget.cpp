/*
 * Produces the cookie-clear box from one of two texts, chosen by whether the page's query cookie
 * is empty. Both ways end in Box, which adds the wrapper and the style sheet. The with-cookie text
 * gets a CookieClearTextFormatter that lives for one call: its standard parent scans the text but
 * hands the tags back to it, so it can answer the clear link itself and return the others to the
 * parent. In both classes Configure comes before any formatting, and ShutDown drops what it
 * stored.
 */
#include "page/components/CookieClearWidget.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/request/visit/Visit.h"
#include "core/texts/Text.h"
#include "page/PageCommon.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"

#include <cstdio>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "CookieClearWidget";
constexpr long kWithCookieText = 0;
constexpr long kWithoutCookieText = 1;
constexpr long kSiteLinkMajor = 29;
constexpr long kClearLinkMinor = 4;

// Does not return, so the callers can use their pointers right after the check.
[[noreturn]] void NotSet(std::string_view className) {
    throw Error(ErrorNumber::ObjectVariableNotSet, std::string(className), "Object variable not set");
}

// The characters that could end the attribute or the element the address stands in, percent-encoded.
std::string AttributeSafe(std::string_view text) {
    std::string safe;
    for (const char c : text) {
        // As a signed char, a byte from 0x80 up would be negative and pass for a control
        // character; unsigned, such UTF-8 bytes are kept as they are.
        const auto byte = static_cast<unsigned char>(c);
        // A double quote becomes %22. The percent sign and the ampersand are kept, so existing
        // escapes are not encoded twice and parameters stay apart.
        if (c == '"' || c == '\'' || c == '<' || c == '>' || byte < 0x20 || byte == 0x7f) {
            // Room for the percent sign, two hex digits and the terminating null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            safe += hex;
        } else {
            safe += c;
        }
    }
    return safe;
}

} // namespace

// ---- the widget

void CookieClearWidget::Configure(WqClass& page, std::shared_ptr<Feature> feature) {
    page_ = &page;
    feature_ = std::move(feature);
}

void CookieClearWidget::ShutDown() {
    feature_.reset();
    page_ = nullptr;
}

// Checks the feature as well as the page, which is why the methods below use feature_ without a
// test of their own.
WqClass& CookieClearWidget::Page() const {
    if (!page_ || !feature_) {
        NotSet(kClass);
    }
    return *page_;
}

std::string CookieClearWidget::GetHtml(EmbedParam& paramObj) {
    return Page().QueryCookie().empty() ? GetWithoutCookieHtml(paramObj) : GetWithCookieHtml(paramObj);
}

std::string CookieClearWidget::GetWithCookieHtml(EmbedParam& paramObj) {
    CookieClearTextFormatter formatter;
    formatter.Configure(Page(), feature_);
    // Shuts the formatter down on every way out, also when formatting throws; declared after the
    // formatter, it runs before that is destroyed.
    struct Release {
        CookieClearTextFormatter& formatter;
        ~Release() { formatter.ShutDown(); }
    } release{formatter};
    return Box(FormatWidgetText(formatter, kWithCookieText, paramObj));
}

std::string CookieClearWidget::GetWithoutCookieHtml(EmbedParam& paramObj) {
    TextFormatter& formatter = Page().TextFormatterObject();
    const auto text = formatter.GetFeatureText(feature_->FeatureId(), kWithoutCookieText);
    // A missing text counts as an empty one, for which Box returns "".
    return Box(text ? formatter.FormatWithStandardFormatter(text->textId(), text->PublishedText(), paramObj)
                    : std::string());
}

std::string CookieClearWidget::FormatWidgetText(ITextFormatter& formatter, long subFeatureId, EmbedParam& paramObj) {
    const auto text = Page().TextFormatterObject().GetFeatureText(feature_->FeatureId(), subFeatureId);
    return text ? formatter.FormatText(text->textId(), text->PublishedText(), paramObj) : std::string();
}

std::string CookieClearWidget::Box(const std::string& html) {
    if (html.empty()) {
        return {};
    }
    const std::string styleSheetId = std::to_string(feature_->StyleSheetId());
    // The same id names the sheet and ends the class: style sheet 7 goes with "basefont7".
    Page().AddStyleSheet(styleSheetId, "");
    return "<div class=\"basefont" + styleSheetId + "\">" + html + "</div>";
}

// ---- the with-cookie text's formatter

void CookieClearTextFormatter::Configure(WqClass& page, std::shared_ptr<Feature> feature) {
    feature_ = std::move(feature);
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewStandardTextFormatter());
}

void CookieClearTextFormatter::ShutDown() {
    ShutDownParent();
    feature_.reset();
}

std::string CookieClearTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    // Passing this as the tag handler is what brings the tags to ExpandTag below; the parent alone
    // would not know the clear link.
    return ConfiguredParent("CookieClearTextFormatter").ExpandEmbedTags(textId, text, paramObj, this);
}

std::string CookieClearTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    StandardTextFormatter& parent = ConfiguredParent("CookieClearTextFormatter");
    // The fallback -1 equals neither number, so a tag whose numbers can't be read goes to the
    // parent.
    if (Common::ToLong(platform::Variant(match.SubMatchText(0)), -1) == kSiteLinkMajor &&
        Common::ToLong(platform::Variant(match.SubMatchText(1)), -1) == kClearLinkMinor) {
        return GetClearLink();
    }
    return static_cast<IParentTextFormatter&>(parent).ExpandTag(textId, match, paramObj);
}

std::string CookieClearTextFormatter::GetClearLink() const {
    if (!page_ || !feature_) {
        NotSet("CookieClearTextFormatter");
    }
    const std::string directUrl = page_->DirectUrl();
    const auto current = page_->Visit()->CurrentFeature();
    // The path is that of the page being shown, not of the box; without a current feature the id
    // is 0.
    std::string link = directUrl.empty() ? "../" + std::to_string(current ? current->FeatureId() : 0) + "/"
                                         : "../" + AttributeSafe(directUrl);
    // For page 12, box 34 and the query "a=1&15=9" the link is "../12/?15=34&a=1"; the old "15" is
    // removed so that the parameter does not appear twice.
    link += "?15=" + std::to_string(feature_->FeatureId());
    if (const std::string rest = Common::RemoveQueryParam(page_->FullQueryString(), "15"); !rest.empty()) {
        link += "&" + AttributeSafe(rest);
    }
    return link;
}

} // namespace wq::page
