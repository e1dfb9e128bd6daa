// Users across the sites of the installation: copies of a user into another site, and the owners,
// resellers and webmasters of sites.
#include "core/users/Users.h"

#include "core/users/LoginThrottle.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/Patterns.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/UsersSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Strings.h"

#include <utility>
#include <vector>

namespace wq {

using usersql::Esc;
using usersql::Id;

std::shared_ptr<User> Users::CopyUserIntoSiteById(long sourceSiteId, long sourceUserId, long objectSiteId,
                                                  std::string_view userGroupIds) {
    auto groups = Utility() ? Utility()->UserGroups() : nullptr;
    auto groupRs = groups ? groups->GetSiteUserGroupRs(objectSiteId, false, usersql::IdList(userGroupIds)) : nullptr;
    if (!groupRs || groupRs->Eof()) {
        return nullptr;
    }
    auto source = GetUser(sourceSiteId, sourceUserId);
    if (source->UserId() <= 0 || source->IsWebmaster() || ShutDownNow()) {
        return nullptr;
    }
    // The row takes the source's hash as it is, so the copy logs in with the same password.
    auto target = CreateUser(objectSiteId, source->userName(), source->Password(), false);
    if (!target) {
        return nullptr;
    }
    CopyUserDetails(*source, *target);
    for (; !groupRs->Eof() && !ShutDownNow(); groupRs->MoveNext()) {
        groups->AddUserToGroup(objectSiteId, FieldLong(groupRs->Fields()["groupid"]), target->UserId());
    }
    return ShutDownNow() ? nullptr : target;
}

std::shared_ptr<User> Users::CopyUserIntoSite(User& user, long siteId) {
    // The hash goes across as it is (both forms verify in any site).
    auto target = GetOrCreateUser(siteId, user.userName(), user.Password(), false);
    if (target) {
        CopyUserDetails(user, *target);
    }
    return target;
}

void Users::CopyUserDetails(User& source, User& target) {
    target.SetPasswordHash(source.Password());
    target.FirstName(source.FirstName());
    target.LastName(source.LastName());
    target.Title(source.Title());
    target.Address1(source.Address1());
    target.Address2(source.Address2());
    target.Town(source.Town());
    target.County(source.County());
    target.Company(source.Company());
    target.CountryId(source.CountryId());
    target.Position(source.Position());
    target.PostCode(source.PostCode());
    target.Update();
}

bool Users::UserIsAncestorSiteOwner(long siteId, std::string_view userName, std::string_view password) {
    auto sites = Utility() ? Utility()->Sites() : nullptr;
    auto db = Db();
    if (!sites || !db || userName.empty()) {
        return false;
    }
    // A password check like the log-in's, throttled alike.
    LoginThrottle& throttle = LoginThrottle::Process();
    const std::string address = ClientAddress();
    if (throttle.Refused({}, address)) {
        return false;
    }
    auto site = sites->GetSite(siteId);
    const std::string ancestors = site->Ancestors();
    site->ShutDown();
    if (ancestors.empty() || ShutDownNow()) {
        return false;
    }
    const std::string list = patterns::MakeRegExp(R"(^,?(\d+(?:,\d+)*),?$)").Replace(ancestors, "$1");
    const std::string now = usersql::Now();
    // The current owners of that name, not removed, of every ancestor; their passwords are checked against the
    // hashes in code once the throttle has let the attempt through.
    std::vector<std::pair<std::string, std::string>> owners; // the throttle's account and the stored hash
    for (const std::string& part : platform::Split(list, ",")) {
        const long ancestorId = Common::ToLong(part, 0);
        if (ancestorId == 0 || ancestorId == siteId) {
            continue;
        }
        auto rs = db->RunQuery_WithSiteId(
            ancestorId, "SELECT s.userid, s.password FROM security s INNER JOIN usergroup ug ON s.userid = ug.userid "
                        "INNER JOIN group_table g ON ug.groupid = g.groupid WHERE s.username = '" +
                            Esc(userName) + "' AND g.groupname = 'owner' AND s.removed = 0 AND ug.validfrom < '" + now +
                            "' AND ug.validuntil >= '" + now + "';");
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            owners.emplace_back(LoginThrottle::UserAccount(ancestorId, FieldLong(rs->Fields()["userid"])),
                                FieldText(rs->Fields()["password"]));
        }
        if (ShutDownNow()) {
            return false;
        }
    }
    // The first owner the name finds is the account, as a log-in on his site would count it; a name no owner has
    // counts as the site's name.
    const std::string account =
        owners.empty() ? LoginThrottle::NameAccount(siteId, FoldedUserName(siteId, userName)) : owners.front().first;
    if (throttle.Refused(account, address)) {
        return false;
    }
    for (const auto& owner : owners) {
        if (Common::VerifyPassword(password, owner.second)) {
            throttle.Succeeded(account);
            return true;
        }
    }
    throttle.Failed(account, address);
    return false;
}

long Users::GetResellerUserId(long siteId) {
    auto db = Db();
    auto rs = db ? db->RunQuery_WithSiteId(siteId, "SELECT s.userid FROM security s INNER JOIN usergroup ug ON "
                                                   "s.userid = ug.userid INNER JOIN group_table g ON ug.groupid = "
                                                   "g.groupid WHERE g.groupname = 'reseller';")
                 : nullptr;
    return rs && !rs->Eof() ? FieldLong(rs->Fields()["userid"]) : 0;
}

long Users::GetWebmasterUserId(long siteId) {
    auto db = Db();
    const std::string site = "wq_" + Id(siteId);
    auto rs = db ? db->RunQuery("SELECT s.userid FROM " + site + ".group_table gt INNER JOIN " + site +
                                ".usergroup ug ON gt.groupid = ug.groupid INNER JOIN " + site +
                                ".security s ON ug.userid = s.userid WHERE gt.groupname = 'webmaster';")
                 : nullptr;
    return rs && !rs->Eof() ? FieldLong(rs->Fields()["userid"]) : 0;
}

} // namespace wq
