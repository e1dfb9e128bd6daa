/*
 * Renders the page of a section: its core text, optional child navigation and keywords, or a
 * redirect to the first child instead. Main keeps the page and feature in members for one call,
 * prepares the highlighter from the request, then redirects or returns the body. The helpers read
 * those members and so work only while Main runs. A redirect needs both the setting and a child
 * address; otherwise the body is shown.
 */
#include "page/components/ComponentPage_Section.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/request/visit/Visit.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "page/text/Highlighter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Strings.h"
#include "platform/xml/XmlDocument.h"

namespace wq::page {

namespace {

constexpr std::string_view kHighlightRequest = "13";
constexpr long kCoreText = 0;

bool SettingOn(Feature& feature, std::string_view name) {
    return Navigation::SettingFlag(feature.GetSetting(name));
}

} // namespace

std::string ComponentPage_Section::Main(WqClass& page) {
    const HeldPage held(page, page_, feature_);
    // Declared after held, so the highlighter is dropped first, while the page it came from is
    // still set.
    struct Release {
        std::shared_ptr<Highlighter>& slot;
        ~Release() { slot.reset(); }
    } const releaseHighlighter{highlighter_};
    if (!feature_) {
        return {};
    }
    SetUpHighlighter();
    if (SettingOn(*feature_, "RedirectToFirstChild")) {
        std::string url = GetFirstChildUrl();
        if (!url.empty()) {
            const std::string query = page.FullQueryString();
            if (!query.empty()) {
                // A target that has a query already is extended: "a?id=5" with "x=1" becomes
                // "a?id=5&x=1".
                url += (url.find('?') == std::string::npos ? "?" : "&") + query;
            }
            // the target is the site's own navigation, not the request's
            page.RedirectPage(url, 302, true);
            return {};
        }
    }
    return GetBody();
}

void ComponentPage_Section::SetUpHighlighter() {
    const std::string words = platform::Trim(page_->wqRequest(kHighlightRequest));
    // With no words, or only blanks, highlighter_ stays empty and ApplyHighlight returns the html
    // unchanged.
    if (!words.empty()) {
        highlighter_ = page_->GetHighlighter();
        highlighter_->HighlightClass("highlight");
        highlighter_->HighlightString(words);
        highlighter_->IgnoreWordFragments(true);
    }
}

std::string ComponentPage_Section::ApplyHighlight(std::string html) {
    return highlighter_ ? highlighter_->Highlight(html, 0) : html;
}

std::string ComponentPage_Section::GetFirstChildUrl() {
    const auto visit = page_->Visit();
    const auto document = visit->Navigation()->GetSiteDom2(feature_->NavigationId(), 1, visit->CurrentUser().get(),
                                                           "View Page", false, 0, false, false, false, false, false,
                                                           true, true, "", "", ExtraNavDetailTypeNone, "", "");
    const auto link = document ? document->selectSingleNode("Navigation/Link") : nullptr;
    // The empty result makes Main fall through to the section's own body.
    if (!link) {
        return {};
    }
    return page_->GetBaseHref() + link->getAttribute("Target").value_or("");
}

std::string ComponentPage_Section::GetBody() {
    WqClass& page = *page_;
    page.DoGenerics();
    const auto visit = page.Visit();
    const long featureId = feature_->FeatureId();
    const std::shared_ptr<Text> text = visit->Features()->Texts()->GetTextByFeatureId(featureId, kCoreText);
    std::string content;
    // For text 42, the request value "Text42" set to "unpublished" asks for the unpublished text.
    // A visitor with neither the edit nor the publish permission then gets no text at all, not the
    // published one.
    if (page.wqRequest("Text" + std::to_string(text->textId())) != "unpublished") {
        content = text->PublishedText();
    } else if (const auto user = visit->CurrentUser();
               user && (user->HasPermission(text->FeatureId(), text->EditPermission()) ||
                        user->HasPermission(text->FeatureId(), text->PublishPermission()))) {
        content = text->UnpublishedText();
    }
    if (SettingOn(*feature_, "ShowDefaultChildNavigation")) {
        // Added before formatting, so the marker passes through the formatter with the text, and a
        // section without text still gets a body.
        content += "<#Embed.11.0#>";
    }
    std::string body;
    if (!content.empty()) {
        // Highlighting follows formatting and so works on the formatter's html. The keywords are
        // appended later and stay unmarked.
        body = "<div class=\"basefont\">" +
               ApplyHighlight(page.TextFormatterObject().FormatSectionCoreText(text->textId(), content, feature_)) +
               "</div>";
    }
    page.AddEditAbstractLink(featureId);
    page.AddEditKeywordsLink(featureId);
    page.AddContentApprovalLinks(*text, SettingOn(*feature_, "EnableContentApproval"), "Edit Page", "Current Page",
                                 "Future Page");
    return body + GetKeywordsHtml();
}

std::string ComponentPage_Section::GetKeywordsHtml() {
    if (!SettingOn(*feature_, "ShowKeywords")) {
        return {};
    }
    const std::string keywords = feature_->Keywords();
    if (keywords.empty()) {
        return {};
    }
    return "<hr class=\"footnoterule\" /><span class=\"footnotetitle\">" +
           Navigation::SettingText(feature_->GetSetting("KeywordTitle")) + "</span><span class=\"footnote\">" +
           page_->HtmlEncode(keywords) + "</span>";
}

} // namespace wq::page
