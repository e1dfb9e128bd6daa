#pragma once
// The body of the site's log-on page (component 100, "logon.wq"), after the page's generic items:
//   - action "login", posted only (a GET never logs in): the posted user name and password through LoginSession;
//     success registers the log-in and redirects (302) to the return target; any failure (unknown name, wrong
//     password, removed user, an empty field, a throttled attempt) gives the one failure answer: status 200, the
//     failure text (sub-feature 2, text type 28) above the log-in form, nothing refilled.
//   - action "logout": LoginSession.LogOut, then the same redirect.
//   - otherwise a visitor gets the log-in form (sub-feature 1) and a logged-in user the logged-in text
//     (sub-feature 0), both as the log-in box builds them; the form returns to the request's "rfid" and "rqs".
// The return target stays on the site: "../<rfid>/" when rfid names a feature of the site, else "../<log-on
// page>/"; then "?" and the pairs of "rqs", each name and value URL-encoded again, without "action", "rfid" and
// "rqs". No other request value forms a target.

#include <string>
#include <string_view>

namespace wq::page {

class WqClass;

std::string LogonPage(WqClass& page);
// The redirect target after a log-in or log-out (above).
std::string LogonReturnTarget(WqClass& page, std::string_view rfid, std::string_view rqs);

} // namespace wq::page
