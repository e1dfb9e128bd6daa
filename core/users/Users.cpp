// Log-in, user rows and names, the user search, password resets and generated passwords, countries.
#include "core/users/Users.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEvents.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/search/SearchString.h"
#include "core/sites/ISiteFeature.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/users/User.h"
#include "core/users/UserTypes.h"
#include "core/users/UsersSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/os/SecureRandom.h"

#include <algorithm>

namespace wq {

using usersql::Esc;
using usersql::Id;
using usersql::IdList;

namespace {

// Number of letters in a password from RandomPassword.
constexpr long kRandomPasswordLength = 10;

// Reads one number from the first row. A failed query, an empty result and a stored 0 all give 0,
// which the callers treat as "no such id" or "nothing counted".
long FirstLong(const std::shared_ptr<platform::Recordset>& rs, std::string_view field) {
    return rs && !rs->Eof() ? FieldLong(rs->Fields()[std::string(field)]) : 0;
}

} // namespace

// ---------------------------------------------------------------- log-in and users

long Users::GetDummyUserId() {
    // The site's unique number is negated to keep visitors apart from stored users, whose ids are
    // above 0. User::UpdateWithReferal inserts a row for a negative id but refuses 0, the value
    // given here when there is no site.
    auto site = Utility() ? Utility()->Site() : nullptr;
    return site ? -site->GetUniqueNumber() : 0;
}

// Removed users are passed over, so a name that was freed by a removal finds its new holder or
// nobody. 0 stands for both "not found" and "no connection".
long Users::GetUserIdByName(long siteId, std::string_view userName) {
    auto db = Db();
    return db ? FirstLong(db->RunQuery_WithSiteId(siteId, "SELECT userid FROM security WHERE username = '" +
                                                              Esc(userName) + "' AND removed = 0;"),
                          "userid")
              : 0;
}

// The id is not checked here, so an object comes back even for id 0 or for a user who does not
// exist.
std::shared_ptr<User> Users::GetUser(long siteId, long userId, std::string_view domainName,
                                     std::string_view ipAddress) {
    auto user = std::make_shared<User>();
    user->Configure(Utility(), siteId, userId, domainName, ipAddress);
    return user;
}

std::shared_ptr<User> Users::GetOrCreateUser(long siteId, std::string_view userName, std::string_view password,
                                             bool hashPassword) {
    long id = GetUserIdByName(siteId, userName);
    // An existing user is returned as he is: the password given is neither compared nor stored.
    if (id > 0) {
        return GetUser(siteId, id);
    }
    // CreateUser gives nullptr for a name already taken as well as for a failure, which is why the
    // name is looked up once more below.
    if (auto user = CreateUser(siteId, userName, password, hashPassword)) {
        return user;
    }
    // Another visit may have made the user in between.
    id = ShutDownNow() ? 0 : GetUserIdByName(siteId, userName);
    return id > 0 ? GetUser(siteId, id) : nullptr;
}

std::shared_ptr<User> Users::CreateUser(long siteId, std::string_view userName, std::string_view password,
                                        bool hashPassword) {
    auto db = Db();
    if (!db || userName.empty()) {
        return nullptr; // a user without a name could never log in, and Update refuses him
    }
    const std::string site = Id(siteId);
    const std::string name = Esc(userName);
    // The check and the insert are one step for every visit that registers a name in this site.
    DbNamedLock lock(db, usersql::UserNamesLockName(siteId), usersql::kUserNamesLockWait);
    if (!lock.Held()) {
        // A visit that has already ended returns quietly. The error is raised when the visit is
        // still running but another one holds the lock.
        if (ShutDownNow()) {
            return nullptr;
        }
        throw Error(ErrorNumber::InvalidProcedureCall, "Users",
                    "The user names of site " + site + " are locked by another visit: no user was made");
    }
    if (db->ExecuteQuery("SELECT userid FROM wq_" + site + ".security WHERE username='" + name + "' AND removed=0;") !=
        0) {
        return nullptr; // a live user of that name (or the look-up failed)
    }
    // When hashPassword is false the text is stored as it stands, so the caller must pass a
    // finished hash and not a typed password.
    const std::string stored = hashPassword ? Common::HashPassword(password) : std::string(password);
    if (db->ExecuteQuery("INSERT INTO wq_" + site + ".security(username, password, created) VALUES('" + name + "', '" +
                         Esc(stored) + "', NOW());") <= 0) {
        return nullptr;
    }
    // The id is read back by name. This finds the new row because the lock is still held and the
    // check above found no other live user of that name.
    const long id = GetUserIdByName(siteId, userName);
    return id > 0 ? GetUser(siteId, id) : nullptr;
}

// Answers false when in doubt, such as without a connection, so a name is not handed out on a
// failed check. The answer holds just as long as the caller keeps the site's user names lock,
// which is why User::UpdateWithReferal takes it first.
bool Users::UserNameIsUnique(long siteId, std::string_view userName, bool allSites) {
    auto db = Db();
    if (!db) {
        return false;
    }
    // The table carries no database name, so the same text can be run against one site or against
    // each site in turn.
    const std::string sql = "SELECT userid FROM security WHERE username = '" + Esc(userName) + "' AND removed = 0;";
    if (!allSites) {
        auto rs = db->RunQuery_WithSiteId(siteId, sql);
        if (!rs || !rs->Eof()) {
            return false;
        }
        // The webmaster's name compares as the database compares names: without regard to case.
        auto installation = Utility()->Installation();
        // The visit is tested again after the comparison, so one that ended while the
        // installation's name was being read does not pass as a unique name.
        return installation && !ShutDownNow() &&
               platform::StrComp(installation->WebmasterUsername(), userName, platform::CompareMode::Text) != 0 &&
               !ShutDownNow();
    }
    // For all sites the search stops at the first site that has a live user of the name.
    auto sites = Utility()->Sites();
    auto siteRs = sites ? sites->GetSiteListRs(false, false) : nullptr;
    if (!siteRs) {
        return false;
    }
    for (; !siteRs->Eof(); siteRs->MoveNext()) {
        auto rs = db->RunQuery_WithSiteId(FieldLong(siteRs->Fields()["siteid"]), sql);
        if (ShutDownNow() || (rs && !rs->Eof())) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<User> Users::GetFirstUserInGroup(long siteId, std::string_view groupName) {
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    const std::string site = "wq_" + Id(siteId);
    const long id =
        FirstLong(db->RunQuery("SELECT security.userid FROM " + site + ".security INNER JOIN " + site +
                               ".usergroup ON security.userid=usergroup.userid INNER JOIN " + site +
                               ".group_table ON usergroup.groupid=group_table.groupid WHERE group_table.groupname='" +
                               Esc(groupName) + "' AND security.removed = 0 ORDER BY security.userid LIMIT 1;"),
                  "userid");
    // An ended visit gives nullptr, while an empty group gives a user object with id 0, so callers
    // must test both.
    return ShutDownNow() ? nullptr : GetUser(siteId, id);
}

Users::Rs Users::GetGroupMembersRs_WithSiteId(long siteId, std::string_view groupIds) {
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    const std::string site = "wq_" + Id(siteId);
    // The time is taken once so that both ends of the validity range are tested against the same
    // moment; both ends count as valid. The query needs no test for removed users because
    // User::Delete deletes their memberships. DISTINCT keeps a user who is in two of the groups
    // from appearing twice.
    const std::string now = usersql::Now();
    return db->RunQuery("SELECT DISTINCT s.username, s.userid, s.firstname, s.lastname FROM " + site +
                        ".security s INNER JOIN " + site + ".usergroup ug ON s.userid = ug.userid INNER JOIN " + site +
                        ".group_table gt ON ug.groupid = gt.groupid WHERE gt.groupid IN(" + IdList(groupIds) +
                        ") AND ug.validfrom <= '" + now + "' AND ug.validuntil >= '" + now + "';");
}

// Same query for the site of the current visit.
Users::Rs Users::GetGroupMembersRs(std::string_view groupIds) {
    return GetGroupMembersRs_WithSiteId(CurrentSiteId(), groupIds);
}

// ---------------------------------------------------------------- search

std::string Users::SearchSql(bool count, std::string_view searchString, std::string_view searchUserIds,
                             std::string_view restrictToGroupIds, long pageSize, long startPoint, long includeUserId) {
    // Builds the statement for both the count and the rows, so the total and the pages follow the
    // same conditions. An empty text means the search could not be built, and both callers then
    // run no query. The constant 0 for partcontrolled stands until GetSearchUserRs works out the
    // real value.
    std::string sql = count ? "SELECT COUNT(DISTINCT s.userid) AS recordcount "
                            : "SELECT DISTINCT s.userid, s.username, 0 AS partcontrolled ";
    // Without a restriction a user is found through a membership of some group other than
    // "webmaster", so a user with no group at all does not appear.
    if (restrictToGroupIds.empty()) {
        sql += "FROM group_table gt INNER JOIN usergroup ug ON gt.groupid = ug.groupid INNER JOIN security s ON "
               "ug.userid = s.userid WHERE gt.groupname <> 'webmaster' ";
    } else {
        sql += "FROM security s INNER JOIN usergroup ug ON s.userid = ug.userid WHERE (ug.groupid IN(" +
               IdList(restrictToGroupIds) + ") ";
        // The bracket opened before the group condition closes after this OR, so the search
        // condition added later applies to the included user too.
        if (includeUserId > 0) {
            sql += "OR s.userid = " + Id(includeUserId) + " ";
        }
        sql += ") ";
    }
    std::string condition;
    if (!searchString.empty()) {
        auto databases = Utility() ? Utility()->DataBases() : nullptr;
        if (!databases) {
            return {};
        }
        auto parser = databases->GetSearchString();
        parser->AddField("firstname", "s.firstname", false, 0, "");
        parser->AddField("lastname", "s.lastname", false, 0, "");
        parser->AddField("username", "s.username", false, 0, "");
        parser->SetSearchString(searchString);
        condition = parser->Parse();
        parser->ShutDown();
    }
    // Ids are an alternative to the search text, not a further restriction. A text with ids "4,9"
    // becomes "(text) OR s.userid IN(4,9)".
    const std::string userIds = Common::CleanIdList(searchUserIds, "");
    if (!userIds.empty()) {
        condition =
            condition.empty() ? "s.userid IN(" + userIds + ")" : "(" + condition + ") OR s.userid IN(" + userIds + ")";
    }
    if (!condition.empty()) {
        // The brackets matter: without them an OR inside the condition would bypass the group
        // restriction in front of it.
        sql += "AND (" + condition + ") ";
    }
    if (!count) {
        sql += "ORDER BY s.username ";
    }
    // A page size of 0 means no limit, which the count relies on. Start 20 with size 10 gives
    // "LIMIT 20,10", and a negative start is raised to 0.
    if (pageSize > 0) {
        sql += "LIMIT " + Id(std::max(startPoint, 0L)) + "," + Id(pageSize) + " ";
    }
    return sql + ";";
}

long Users::GetSearchUserCount(long siteId, std::string_view searchString, std::string_view searchUserIds,
                               std::string_view restrictToGroupIds, long includeUserId) {
    const std::string sql = SearchSql(true, searchString, searchUserIds, restrictToGroupIds, 0, 0, includeUserId);
    auto db = Db();
    return db && !sql.empty() ? FirstLong(db->RunQuery_WithSiteId(siteId, sql), "recordcount") : 0;
}

Users::Rs Users::GetSearchUserRs(long siteId, std::string_view searchString, std::string_view searchUserIds,
                                 std::string_view restrictToGroupIds, std::string_view controlledGroupIds,
                                 long pageSize, long startPoint, long includeUserId) {
    const std::string sql =
        SearchSql(false, searchString, searchUserIds, restrictToGroupIds, pageSize, startPoint, includeUserId);
    auto db = Db();
    auto rs = db && !sql.empty() ? db->RunQuery_WithSiteId(siteId, sql) : nullptr;
    // Without both lists there is nothing to compare, so the rows go back with partcontrolled at
    // 0.
    if (!rs || restrictToGroupIds.empty() || controlledGroupIds.empty()) {
        return rs;
    }
    // Which of the users found also belong to a group the editing user does not control.
    const std::string found = Databases::GetCommaSeparatedListFromRs(*rs, "userid");
    const std::string site = "wq_" + Id(siteId);
    // The LEFT JOIN looks for memberships outside the controlled groups and keeps users who have
    // none. With "3,5" controlled, a user in group 3 alone has no joined row, so MIN is NULL and
    // the flag is 0; a user in 3 and 8 gets 8 and the flag 1. The ids are already those of one
    // page, so no LIMIT is needed, but the order has to be given again.
    return db->RunQuery("SELECT s.userid, s.username, MIN(ug.groupid) IS NOT NULL AS partcontrolled FROM " + site +
                        ".security s LEFT JOIN " + site +
                        ".usergroup ug ON s.userid = ug.userid AND ug.groupid NOT IN(" + IdList(controlledGroupIds) +
                        ") WHERE s.userid IN(" + IdList(found) + ") GROUP BY s.userid ORDER BY s.username;");
}

bool Users::CanEditUser(User& editingUser, long userIdToEdit) {
    // An editor who controls no groups may edit nobody, and the early return also keeps an empty
    // list out of the NOT IN below.
    const std::string controlled = Common::CleanIdList(editingUser.GroupsUserControls(), "");
    auto db = Db();
    if (controlled.empty() || !db || ShutDownNow()) {
        return false;
    }
    auto rs = db->RunQuery("SELECT usergroup.usergroupid FROM usergroup WHERE usergroup.groupid NOT IN (" + controlled +
                           ") AND usergroup.userid=" + Id(userIdToEdit) + ";");
    // One membership outside the controlled groups is enough to refuse: with "3,5" controlled, a
    // user in 3 and 8 may not be edited. A failed query refuses as well.
    return rs && rs->Eof();
}

void Users::RegisterUserLogin(long userId) {
    // The condition on validationstate makes this a no-op for a user in another state, so it can
    // be called at every log-in.
    if (auto db = Db()) {
        db->ExecuteQuery("UPDATE security SET validated = -1, validationstate = 2 WHERE userid = " + Id(userId) +
                         " AND validationstate = 1 AND removed = 0;");
    }
}

// ---------------------------------------------------------------- passwords

std::string Users::GeneratePassword(ISiteFeature& feature) {
    const long type = Common::ToLong(feature.GetSetting("ResetPasswordType"), 1);
    // Just the value 0 picks a word; any other number gives random letters. A word can come back
    // empty, and User::ApplyAccessCode stops the registration in that case.
    return type == 0 ? GetFriendlyEnglishPassword() : RandomPassword();
}

std::string Users::GetFriendlyEnglishPassword() {
    auto db = Db();
    if (!db) {
        return {};
    }
    // The count and the pick share this condition, so the random offset refers to the same set of
    // words that was counted.
    constexpr std::string_view kWords = "FROM wq_wendquill.englishword WHERE LENGTH(word) BETWEEN 6 AND 8";
    const long count =
        FirstLong(db->RunQuery("SELECT COUNT(*) AS wordcount " + std::string(kWords) + ";"), "wordcount");
    if (count <= 0) {
        return {};
    }
    // The server's RAND() is not made for secrets: the offset comes from the secure source.
    const long offset = static_cast<long>(platform::SecureRandom::Below(static_cast<std::uint32_t>(count)));
    // With 500 words the offset runs from 0 to 499, and LIMIT offset, 1 takes that single row.
    auto rs = db->RunQuery("SELECT word AS password " + std::string(kWords) + " LIMIT " + Id(offset) + ", 1;");
    return rs && !rs->Eof() ? FieldText(rs->Fields()["password"]) : std::string();
}

std::string Users::RandomPassword() {
    return GetRandomString(kRandomPasswordLength);
}

// A length of 0 or less gives an empty text.
std::string Users::GetRandomString(long length) {
    std::string text;
    for (long i = 0; i < length; ++i) {
        if (platform::SecureRandom::Below(2) == 0) {
            text += static_cast<char>('a' + platform::SecureRandom::Below(26));
        } else {
            // Adding 0 to 23 to 'C' covers C to Z, just as 0 to 25 from 'a' covers a to z above.
            text += static_cast<char>('C' + platform::SecureRandom::Below(24));
        }
    }
    // Replacing letters keeps the length as asked, for example "iXol" becomes "hXjk". None of the
    // replacements is itself replaced later, so the order of the three lines does not matter. The
    // letters h, j and k come up twice as often as other lower-case ones.
    std::replace(text.begin(), text.end(), 'i', 'h');
    std::replace(text.begin(), text.end(), 'o', 'j');
    std::replace(text.begin(), text.end(), 'l', 'k');
    return text;
}

// ---------------------------------------------------------------- countries

Users::Rs Users::GetCountryRs() {
    // The countries are read from one shared database, not from the site's own, so the list and
    // its ids are the same for every site.
    auto db = Db();
    return db ? db->RunQuery("select * from wq_wendquill.country order by country.country;") : nullptr;
}

std::string Users::GetCountryName(long countryId) {
    auto db = Db();
    auto rs = db ? db->RunQuery("SELECT country FROM wq_wendquill.country WHERE countryid = " + Id(countryId) + ";")
                 : nullptr;
    // An unknown id and a failed query both give an empty name.
    return rs && !rs->Eof() ? FieldText(rs->Fields()["country"]) : std::string();
}

// The acronym is escaped because it arrives as text. 0 means that no country has it.
long Users::GetCountryIdFromAcronym(std::string_view acronym) {
    auto db = Db();
    return db ? FirstLong(
                    db->RunQuery("SELECT countryid FROM wq_wendquill.country WHERE acronym = '" + Esc(acronym) + "';"),
                    "countryid")
              : 0;
}

} // namespace wq
