/*
 * Answers a request to the log-on page: logs the browser in or out, confirms a password reset, or
 * shows the log-in box. LogonPage runs the generic items, then picks one branch by the lower-cased
 * action; other requests fall to the last line, which chooses between form and logged-in text. A
 * successful log-in and a log-out return an empty body with a redirect built by LogonReturnTarget.
 * The other outcomes return html from one widget, configured before the branches and shut down on
 * the way out.
 */
#include "page/components/LogonPage.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/texts/Text.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/components/LoggedInOutWidget.h"
#include "page/components/LoginSession.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

namespace wq::page {

namespace {

constexpr long kLoggedInText = 0;
constexpr long kLogInFormText = 1;
constexpr long kFailureText = 2;
// Taken when the posted setting is absent or no number; it equals neither kSecurityMin nor
// kSecurityMax, so LoginSession applies its middle course.
constexpr long kDefaultSecurityLevel = 2;

std::string PostedValue(WqClass& page, std::string_view name) {
    return platform::CStr(page.RequestForm().Item(name));
}

bool IsPost(WqClass& page) {
    return platform::ascii::EqualsNoCase(page.ServerVariable("REQUEST_METHOD"), "POST");
}

// The form of the box, returning to the request's rfid and rqs; `failed` puts the failure text above it.
std::string FormHtml(WqClass& page, LoggedInOutWidget& box, const std::shared_ptr<Feature>& logon, bool failed) {
    // A missing or non-numeric rfid becomes 0, which LogonReturnTarget takes as no feature once
    // the form posts it back.
    const long rfid = Common::ToLong(platform::Variant(page.wqRequest("rfid")), 0);
    const auto text = page.TextFormatterObject().GetFeatureText(logon->FeatureId(), kLogInFormText);
    std::string html = box.BuildLogInForm(text ? text->PublishedText() : std::string(), rfid, page.wqRequest("rqs"));
    if (failed) {
        html = page.TextFormatterObject().GetFeatureTextHtml(logon, kFailureText, page.FullQueryString()) + html;
    }
    return box.WrapInBox(html);
}

std::string LoggedInHtml(WqClass& page, LoggedInOutWidget& box, const std::shared_ptr<Feature>& logon) {
    const auto text = page.TextFormatterObject().GetFeatureText(logon->FeatureId(), kLoggedInText);
    return box.WrapInBox(box.ExpandLoggedInText(text ? text->PublishedText() : std::string()));
}

} // namespace

std::string LogonReturnTarget(WqClass& page, std::string_view rfid, std::string_view rqs) {
    const auto visit = page.Visit();
    long featureId = Common::ToLong(platform::Variant(std::string(rfid)), 0);
    // The sign test comes first, so 0 and negative ids never reach the lookup; comparing ids
    // rejects a lookup that answers with some other feature.
    if (featureId <= 0 || visit->Features()->GetFeature(featureId)->FeatureId() != featureId) {
        const auto site = visit->Site();
        featureId = site ? site->LogonFeatureId() : 0;
    }
    std::string query;
    // Rebuilds the query pair by pair, so that nothing of rqs is copied raw. With rfid 12 naming a
    // feature, "a=1&action=logout&b" gives "../12/?a=1&b=": the action is dropped, as it could log
    // the user out again, and b gets an empty value. Names are compared after decoding, so
    // "%61ction" is dropped too.
    for (const std::string& pair : platform::Split(rqs, "&")) {
        const auto equals = pair.find('=');
        const std::string name = platform::asp::URLDecode(pair.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : platform::asp::URLDecode(pair.substr(equals + 1));
        if (name.empty() || platform::ascii::EqualsNoCase(name, "action") ||
            platform::ascii::EqualsNoCase(name, "rfid") || platform::ascii::EqualsNoCase(name, "rqs")) {
            continue;
        }
        query += (query.empty() ? "" : "&") + page.UrlEncode(name) + "=" + page.UrlEncode(value);
    }
    return "../" + std::to_string(featureId) + "/" + (query.empty() ? "" : "?" + query);
}

std::string LogonPage(WqClass& page) {
    page.DoGenerics();
    const auto visit = page.Visit();
    const auto logon = visit ? visit->CurrentFeature() : nullptr;
    const auto site = visit ? visit->Site() : nullptr;
    if (!logon || !site) {
        return {};
    }
    const long siteId = site->SiteId();
    LoggedInOutWidget box;
    box.Configure(page, logon);
    // Shuts the widget down on each return and on an exception; declared after box, it is
    // destroyed first, while box still exists.
    struct Release {
        LoggedInOutWidget& box;
        ~Release() { box.ShutDown(); }
    } release{box};

    const std::string action = platform::LCase(page.wqRequest("action"));
    // A log-in asked for by GET matches no later branch either and ends at the last line, like a
    // request without an action.
    if (action == "login" && IsPost(page)) {
        const long securitySetting =
            Common::ToLong(platform::Variant(PostedValue(page, "securitysetting")), kDefaultSecurityLevel);
        const long userId = LoginSession(page).LogIn(siteId, PostedValue(page, "username"),
                                                     PostedValue(page, "password"), securitySetting);
        if (userId > 0) {
            visit->Users()->RegisterUserLogin(userId);
            page.RedirectPage(LogonReturnTarget(page, PostedValue(page, "rfid"), PostedValue(page, "rqs")), 302);
            return {};
        }
        return FormHtml(page, box, logon, true);
    }
    if (action == "confirmreset") {
        // The link of a password-reset mail: the new password is made and mailed once, then the form is shown.
        visit->Users()->ConfirmPasswordReset(page.wqRequest("resettoken"), *logon);
        return FormHtml(page, box, logon, false);
    }
    if (action == "logout") {
        LoginSession(page).LogOut(siteId);
        page.RedirectPage(LogonReturnTarget(page, page.wqRequest("rfid"), page.wqRequest("rqs")), 302);
        return {};
    }
    // A current user with an id below 1 counts as a visitor and gets the form, as does a missing
    // user.
    const auto user = visit->CurrentUser();
    return user && user->UserId() >= 1 ? LoggedInHtml(page, box, logon) : FormHtml(page, box, logon, false);
}

} // namespace wq::page
