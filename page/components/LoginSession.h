#pragma once
// The log-in and log-out of a browser on a site, for the log-on page: the password check (throttled, so that a
// refused attempt checks nothing) and the three cookies that log the browser in on its later requests, which the
// page entry reads (Page.LogInFromCookies): "<site>-username" the user's name, "<site>-password" a remember-me
// token (never the password or its hash) and "<site>-security" the chosen security. Security setting 1 gives
// "min": cookies and token for 365 days; 3 gives "max": session cookies and an answer that no cache keeps; any
// other a session cookie. A session log-in's token lives a day. The cookies carry the page library's attributes
// (path "/", HttpOnly, SameSite=Lax, Secure over TLS).
//
// The typed password goes to the check only: it reaches no URL, log, report or cookie.

#include "platform/automation/Date.h"

#include <optional>
#include <string_view>

namespace wq::page {

class WqClass;

class LoginSession {
public:
    explicit LoginSession(WqClass& page) : page_(page) {}

    // The id of the user now logged in, with the cookies set; 0, setting nothing, for an empty name or password,
    // an unknown or removed user, a wrong password, a throttled name or address, or a token that was not stored.
    long LogIn(long siteId, std::string_view userName, std::string_view password, long securitySetting);
    // Expires the three cookies and ends the current user's remember-me tokens.
    void LogOut(long siteId);

    static constexpr long kSecurityMin = 1;
    static constexpr long kSecurityMax = 3;
    static constexpr long kRememberDays = 365;
    static constexpr long kSessionTokenDays = 1;

private:
    // The cookie "<site><suffix>"; a session cookie without an expiry date.
    void SendCookie(long siteId, std::string_view suffix, std::string_view value,
                    std::optional<platform::Date> expires);

    WqClass& page_;
};

} // namespace wq::page
