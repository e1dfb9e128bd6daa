// The cookies of the page entry: their attributes, the first referrer of a browser session, and the log-in
// from the remember-me cookie (else the anonymous visitor id).
#include "page/PageCookies.h"

#include "core/common/Common.h"
#include "core/request/visit/SignedCookies.h"
#include "core/request/visit/Visit.h"
#include "core/users/Users.h"
#include "page/Page.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Strings.h"

namespace wq::page {

namespace {

constexpr double kCookieDays = 365;

// The value counts days, so this is the same date a year on, or a day earlier when a 29 February
// lies between.
platform::Date InAYear() {
    return platform::Date::FromOle(platform::Today().value + kCookieDays);
}

} // namespace

bool IsSecureRequest(platform::asp::ScriptingContext& context) {
    return platform::CStr(context.Request().ServerVariables().Item("SERVER_PORT_SECURE")) == "1";
}

platform::asp::ResponseCookie& SendCookie(platform::asp::ScriptingContext& context, std::string_view name,
                                          std::string_view value) {
    platform::asp::ResponseCookie& cookie = context.Response().Cookies(name);
    cookie.value = std::string(value);
    cookie.path = "/";
    cookie.httpOnly = true;
    cookie.sameSite = "Lax";
    // A browser does not send a Secure cookie back over plain HTTP, so the flag follows the
    // request; set without TLS, the cookie would be lost.
    cookie.secure = IsSecureRequest(context);
    return cookie;
}

// The name is signed together with the value, so a reader has to pass the same full name, site id
// prefix included.
platform::asp::ResponseCookie& SendSignedCookie(platform::asp::ScriptingContext& context, std::string_view name,
                                                std::string_view value) {
    return SendCookie(context, name, SignedCookies::Sign(name, value));
}

// Works per site, under a name such as "7-referer" for site 7. The referrer comes from the request
// header, else from the override, else it is the address of the request itself.
void Page::SendRefererCookie(long siteId, std::string_view refererOverride) {
    if (!context_) {
        return;
    }
    const std::string name = std::to_string(siteId) + "-referer";
    if (!SignedCookies::Read(context_->Request().Cookies(), name).empty()) {
        return; // the first referrer of the browser session stays
    }
    std::string referer = ServerVariable("HTTP_REFERER");
    if (referer.empty()) {
        if (!refererOverride.empty()) {
            referer = std::string(refererOverride);
        } else {
            referer = std::string(ServerVariable("SERVER_PORT_SECURE") == "1" ? "https" : "http") + "://" +
                      ServerVariable("SERVER_NAME") + ServerVariable("URL");
            if (const std::string query = ServerVariable("QUERY_STRING"); !query.empty()) {
                referer += "?" + query;
            }
        }
    }
    SendSignedCookie(*context_, name, referer);
}

// Settles who the visitor is and ends with SetCurrentUser2, unless the visit has failed on the
// way. A matching name and token renew the three log-in cookies; otherwise the visitor gets the id
// of the signed "-userid" cookie or a new one.
void Page::LogInFromCookies(long siteId) {
    if (!context_) {
        return;
    }
    const auto& cookies = context_->Request().Cookies();
    const std::string prefix = std::to_string(siteId);
    const std::string userName = platform::CStr(cookies.Item(prefix + "-username"));
    // The "-password" cookie holds a remember-me token, never a password or its hash.
    const std::string token = platform::CStr(cookies.Item(prefix + "-password"));
    long userId = 0;
    platform::Date tokenExpires{};
    if (!userName.empty() && !token.empty()) {
        const auto users = visit_->Users();
        const Users::TokenLogIn found = users ? users->GetUserByLoginToken(siteId, token) : Users::TokenLogIn{};
        // The lookup may have ended the visit. Returning here leaves the cookies as they are,
        // instead of taking a failed lookup for a wrong token and handing out an anonymous id.
        if (visit_->ErrorCode() != ShutDownReasonNone || visit_->IsShutDown()) {
            return;
        }
        // The token must belong to the user the name cookie names.
        if (found.userId > 0 && platform::StrComp(found.userName, userName, platform::CompareMode::Text) == 0) {
            userId = found.userId;
            tokenExpires = found.expires;
        }
    }
    if (userId != 0) {
        const std::string security = platform::CStr(cookies.Item(prefix + "-security"));
        auto& response = context_->Response();
        // The values go back as they came, with fresh attributes. Only "min" gives them an expiry
        // date; with another security value they are session cookies.
        for (const auto& [suffix, value] : {std::pair<std::string_view, const std::string&>{"-username", userName},
                                            {"-password", token},
                                            {"-security", security}}) {
            auto& cookie = SendCookie(*context_, prefix + std::string(suffix), value);
            if (security == "min") {
                cookie.expires = tokenExpires; // never beyond the token's own end
            }
        }
        if (security == "max") {
            response.SetCacheControl("no-cache");
            response.AddHeader("Pragma", "no-cache");
            response.SetExpires(-1);
        }
    } else {
        const std::string name = prefix + "-userid";
        const platform::Variant stored(SignedCookies::Read(cookies, name));
        // A missing cookie or a text that is no number leaves the id at 0, which asks for a new
        // one below.
        if (!platform::CStr(stored).empty() && platform::IsNumeric(stored)) {
            userId = Common::ToLong(stored, 0);
        }
        // Only a negative stored id is kept: -25 stays, while 25 is replaced by a new dummy id, so
        // this cookie cannot log a visitor in as user 25.
        if (userId >= 0) {
            const auto users = visit_->Users();
            userId = users ? users->GetDummyUserId() : 0;
        }
        if (visit_->ErrorCode() != ShutDownReasonNone || visit_->IsShutDown()) {
            return;
        }
        SendSignedCookie(*context_, name, std::to_string(userId)).expires = InAYear();
    }
    visit_->SetCurrentUser2(userId, ServerVariable("REMOTE_ADDR"));
}

} // namespace wq::page
