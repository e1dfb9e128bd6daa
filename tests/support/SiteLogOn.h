#pragma once
// A user of a site who logs in through the site's log-on page as a browser does: the site's groups "owner" and
// "visitor", a user in the owner group, the form the log-on page posts and the Cookie header a browser sends back
// after it. The HTTP exchange itself is the host fixtures' (PageHostTest::LogIn).

#include "core/request/visit/Visit.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/asp/HttpEncoding.h"
#include "tests/support/SiteDatabaseFixture.h"

#include <string>
#include <vector>

namespace wq::test {

// The site's groups "owner" (sequence 1) and "visitor" (2).
inline void CreateOwnerAndVisitorGroups(long siteId) {
    SiteDatabaseFixture::Admin().Exec("INSERT INTO wq_" + std::to_string(siteId) +
                                      ".group_table(groupname, displayname, sequence) VALUES('owner', 'Owner', 1), "
                                      "('visitor', 'Visitor', 2)");
}

// A user of the site made through the visit and put in the owner group, valid from 1000 to 3000; its id.
inline long CreateOwnerUser(Visit& visit, long siteId, const std::string& name, const std::string& password) {
    auto& admin = SiteDatabaseFixture::Admin();
    const std::string db = "wq_" + std::to_string(siteId);
    const long user = visit.Users()->GetOrCreateUser(siteId, name, password, true)->UserId();
    const long owner = std::stol(admin.Scalar("SELECT groupid FROM " + db + ".group_table WHERE groupname = 'owner'"));
    admin.Exec("INSERT INTO " + db + ".usergroup(userid, groupid, validfrom, validuntil) VALUES(" +
               std::to_string(user) + ", " + std::to_string(owner) + ", '1000-01-01', '3000-01-01')");
    return user;
}

// The body the log-on page's form posts for a log-in on the page of that feature (security setting 2, no return
// query).
inline std::string LogOnPost(long logonFeatureId, const std::string& name, const std::string& password) {
    return "action=login&rfid=" + std::to_string(logonFeatureId) +
           "&rqs=&securitysetting=2&username=" + platform::asp::URLEncode(name) +
           "&password=" + platform::asp::URLEncode(password);
}

// The Cookie header a browser sends back for these Set-Cookie values: each name=value, joined by "; ".
inline std::string CookieHeader(const std::vector<std::string>& setCookies) {
    std::string cookies;
    for (const std::string& header : setCookies) {
        cookies += (cookies.empty() ? "" : "; ") + header.substr(0, header.find(';'));
    }
    return "Cookie: " + cookies;
}

} // namespace wq::test
