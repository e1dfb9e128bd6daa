/*
 * Turns a checked password into a login token carried by three cookies per site, and takes both
 * back on log-out. LogIn returns the user id, or 0 for any failure, and sends cookies only once
 * the password, the token and the stored name are all in hand. LogOut deletes tokens on the server
 * side and expires the cookies.
 */
#include "page/components/LoginSession.h"

#include "core/request/visit/Visit.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Date.h"

#include <array>
#include <string>

namespace wq::page {

namespace {

constexpr std::array<std::string_view, 3> kSuffixes{"-username", "-password", "-security"};

// Negative days give a date in the past, which LogOut uses to expire cookies.
platform::Date DaysAhead(long days) {
    return platform::DateAdd("d", days, platform::Now());
}

} // namespace

long LoginSession::LogIn(long siteId, std::string_view userName, std::string_view password, long securitySetting) {
    const auto visit = page_.Visit();
    const auto users = visit ? visit->Users() : nullptr;
    if (!users || userName.empty() || password.empty()) {
        return 0;
    }
    const Users::PasswordLogIn checked = users->LogInWithPassword(siteId, userName, password, users->ClientAddress());
    // The visit may have been shut down by the time the check returns, so it is tested here and
    // again before the cookies are sent.
    if (checked.refused || checked.userId <= 0 || visit->IsShutDown()) {
        return 0;
    }
    const bool remember = securitySetting == kSecurityMin;
    // The token has an end date in both cases; only a remembered log-in gives its cookies that
    // same date. Otherwise they carry none and last for the browser session.
    const platform::Date tokenExpires = DaysAhead(remember ? kRememberDays : kSessionTokenDays);
    const std::string token = users->IssueLoginToken(siteId, checked.userId, tokenExpires);
    // the stored name, as the cookie log-in compares it with the token's user
    const auto user = users->GetUser(siteId, checked.userId);
    const std::string storedName = user ? user->userName() : std::string();
    if (token.empty() || storedName.empty() || visit->IsShutDown()) {
        return 0;
    }
    // Settings other than min and max still send the cookie, with an empty value, so an earlier
    // "min" or "max" does not linger.
    const std::string security = remember ? "min" : securitySetting == kSecurityMax ? "max" : "";
    const std::optional<platform::Date> expires = remember ? std::optional<platform::Date>(tokenExpires) : std::nullopt;
    SendCookie(siteId, "-username", storedName, expires);
    SendCookie(siteId, "-password", token, expires);
    SendCookie(siteId, "-security", security, expires);
    if (securitySetting == kSecurityMax) {
        if (auto* response = page_.Response()) {
            response->SetCacheControl("no-cache");
            response->AddHeader("Pragma", "no-cache");
            response->SetExpires(-1);
        }
    }
    return checked.userId;
}

void LoginSession::LogOut(long siteId) {
    const auto visit = page_.Visit();
    const auto user = visit ? visit->CurrentUser() : nullptr;
    if (const auto users = visit ? visit->Users() : nullptr; users && user && user->UserId() >= 1) {
        users->DeleteLoginTokens(siteId, user->UserId());
    }
    // Runs even without a logged-in user, so stale cookies are cleared too.
    for (const std::string_view suffix : kSuffixes) {
        SendCookie(siteId, suffix, "", DaysAhead(-kRememberDays));
    }
}

// Prefixes the site id, so site 7 uses "7-username" and sites on one host keep separate log-ins.
// Without an expiry the cookie's date is left alone.
void LoginSession::SendCookie(long siteId, std::string_view suffix, std::string_view value,
                              std::optional<platform::Date> expires) {
    const std::string name = std::to_string(siteId) + std::string(suffix);
    page_.SetResponseCookie(name, value);
    if (auto* response = page_.Response(); response && expires) {
        response->Cookies(name).expires = *expires;
    }
}

} // namespace wq::page
