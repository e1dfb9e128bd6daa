/*
 * Renders the log-in box by choosing a text of the feature, replacing the box's own tags in it and
 * passing the result through the page's rendering, which handles the tags left over. GetHtml picks
 * the branch by the visitor's user id, and WrapInBox puts the finished html into the styled div.
 * The form can also be built with a return target given by the caller. Everything reads the page
 * and feature set by Configure and raises without them.
 */
#include "page/components/LoggedInOutWidget.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/texts/Text.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/MatchCollection.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "LoggedInOutWidget";
constexpr long kLoggedInText = 0;
constexpr long kLoggedOutText = 1;
constexpr long kCacheRequiresLoggedIn = 7;
constexpr long kDefaultSecurityLevel = 2;

// The second part of a tag, 3 for 25.3. A part that is not a number gives -1, which matches no
// case, so the tag is removed.
long Minor(const platform::Match& match) {
    return Common::ToLong(platform::Variant(match.SubMatchText(1)), -1);
}

} // namespace

// A null feature is accepted here and raises only when Widget() is first called.
void LoggedInOutWidget::Configure(WqClass& page, std::shared_ptr<Feature> feature) {
    page_ = &page;
    feature_ = std::move(feature);
}

void LoggedInOutWidget::ShutDown() {
    feature_.reset();
    page_ = nullptr;
}

WqClass& LoggedInOutWidget::Page() const {
    if (!page_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    return *page_;
}

Feature& LoggedInOutWidget::Widget() const {
    if (!feature_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    return *feature_;
}

std::string LoggedInOutWidget::GetHtml(EmbedParam& paramObj) {
    // Declared before the branch, so both forms of the box carry the requirement; otherwise a
    // cached copy made for a visitor could be served to a logged-in user.
    Page().AddCacheRequirement(kCacheRequiresLoggedIn);
    const auto user = Page().Visit()->CurrentUser();
    return user && user->UserId() >= 1 ? GetLoggedInHtml(paramObj) : GetLoggedOutHtml(paramObj);
}

std::string LoggedInOutWidget::GetLoggedInHtml(EmbedParam&) {
    return WrapInBox(ExpandLoggedInText(SubText(kLoggedInText)));
}

std::string LoggedInOutWidget::GetLoggedOutHtml(EmbedParam&) {
    return WrapInBox(BuildLogInForm(SubText(kLoggedOutText)));
}

std::string LoggedInOutWidget::WrapInBox(std::string_view html) {
    const std::string styleSheetId = std::to_string(Widget().StyleSheetId());
    Page().AddStyleSheet(styleSheetId, "");
    return "<div class=\"basefont" + styleSheetId + "\">" + std::string(html) + "</div>";
}

// A feature without this text gives an empty string: the logged-out box then still shows a form,
// holding just the hidden fields.
std::string LoggedInOutWidget::SubText(long subFeatureId) {
    const auto text = Page().TextFormatterObject().GetFeatureText(Widget().FeatureId(), subFeatureId);
    return text ? text->PublishedText() : std::string();
}

std::string LoggedInOutWidget::ExpandLoggedInText(std::string_view text) {
    WqClass& page = Page();
    std::string html(text);
    // The tags are collected from the text as given, not from the html being changed, so a
    // replacement is never searched for further tags of this major.
    for (const platform::Match& match : page.TextFormatterObject().GetEmbedTagsByMajor(text, "25")) {
        std::string replacement;
        switch (Minor(match)) {
        case 0:
        case 1:
        case 2:
            // Skips the Replace below as well; breaking out instead would replace the tag with
            // nothing.
            continue; // the user's names: the page's own tags
        case 3:
            replacement = GetActionLink("showupdate", match);
            break;
        case 4:
            replacement = GetActionLink("logout", match);
            break;
        default:
            break;
        }
        // Replaces by the tag's exact text, so a tag written twice is done in one go and its
        // second match finds nothing left.
        html = platform::Replace(html, match.Value(), replacement);
    }
    return page.RenderText(html);
}

std::string LoggedInOutWidget::BuildLogInForm(std::string_view text) {
    WqClass& page = Page();
    const auto current = page.Visit()->CurrentFeature();
    // Return feature 0 stands for a request without a current feature.
    return BuildLogInForm(text, current ? current->FeatureId() : 0, page.FullQueryString());
}

// Replaces the tags first, then puts the form around the result and renders the whole, so whatever
// is placed in the form also passes through the tag expansion of RenderText.
std::string LoggedInOutWidget::BuildLogInForm(std::string_view text, long returnFeatureId,
                                              std::string_view returnQuery) {
    WqClass& page = Page();
    TextFormatter& formatter = page.TextFormatterObject();
    const std::string styleSheetId = std::to_string(Widget().StyleSheetId());
    std::string html(text);
    for (const platform::Match& match : formatter.GetEmbedTagsByMajor(text, "26")) {
        std::string replacement;
        switch (Minor(match)) {
        case 0:
            replacement = GetActionLink("showlogin", match);
            break;
        case 1:
            replacement = GetActionLink("showregister", match);
            break;
        case 2:
            replacement = GetInputHtml("username", "text");
            break;
        case 3:
            replacement = GetInputHtml("password", "password");
            break;
        case 4:
            // The tag's options become the caption, and the two class names start with the style
            // sheet id: 12 gives "12SubmitButton" and "12SubmitButtonOver".
            replacement = formatter.GetButton("", "submit", match.SubMatchText(2), "", styleSheetId + "SubmitButton",
                                              styleSheetId + "SubmitButtonOver", "");
            break;
        default:
            break;
        }
        html = platform::Replace(html, match.Value(), replacement);
    }
    const long securityLevel = Common::ToLong(Widget().GetSetting("DefaultSecurityLevel"), kDefaultSecurityLevel);
    // the query comes from the request: its "#" written so that the rendering below expands no tag of it
    const std::string returnQueryHtml = Common::EscapeTagMarks(page.HtmlEncode(returnQuery));
    const std::string form =
        "<form id=\"LoginFrm" + std::to_string(Widget().FeatureId()) +
        "\" style=\"margin: 0px;\" method=\"post\" action=\"" +
        page.HtmlEncode(page.GetBaseHref() + "../" + std::to_string(LogonFeatureId()) + "/logon.wq") + "\"><div>" +
        "<input type=\"hidden\" name=\"action\" value=\"login\" />" + "<input type=\"hidden\" name=\"rfid\" value=\"" +
        std::to_string(returnFeatureId) + "\" />" + "<input type=\"hidden\" name=\"rqs\" value=\"" + returnQueryHtml +
        "\" />" + "<input type=\"hidden\" name=\"securitysetting\" value=\"" + std::to_string(securityLevel) + "\" />" +
        html + "</div></form>";
    return page.RenderText(form);
}

long LoggedInOutWidget::LogonFeatureId() const {
    const auto site = Page().Visit()->Site();
    return site ? site->LogonFeatureId() : 0;
}

// Builds a relative link, with "&" written as "&amp;" because it goes into html. On the log-on
// page, action "logout" with options "?x=2" gives "?action=logout&amp;x=2".
std::string LoggedInOutWidget::GetActionLink(std::string_view action, const platform::Match& match) {
    WqClass& page = Page();
    std::string link = "?action=" + std::string(action);
    const auto current = page.Visit()->CurrentFeature();
    // On the log-on page itself no return target is added, so the link does not name that page as
    // the one to come back to.
    if (current && current->ComponentId() != LoginComponent) {
        // The query is URL-encoded as a whole, so its own "&" and "=" stay inside the single rqs
        // value.
        link +=
            "&amp;rfid=" + std::to_string(current->FeatureId()) + "&amp;rqs=" + page.UrlEncode(page.FullQueryString());
    }
    const std::string& options = match.SubMatchText(2);
    // A lone "?" carries no parameter and is dropped; the test also makes front() valid. Options
    // without a leading "?" are appended unchanged and must bring their own separator.
    if (platform::Len(options) > 1) {
        link += options.front() == '?' ? "&amp;" + options.substr(1) : options;
    }
    return link;
}

std::string LoggedInOutWidget::GetInputHtml(std::string_view name, std::string_view type) {
    return "<input name=\"" + std::string(name) + "\" type=\"" + std::string(type) + "\" class=\"inputfield" +
           std::to_string(Widget().StyleSheetId()) + "\" />";
}

} // namespace wq::page
