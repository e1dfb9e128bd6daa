// Writing the user back: the row and the memberships, the validity of memberships, the removal of a
// user and the application of a group access code.
#include "core/users/User.h"

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/common/FieldValues.h"
#include "core/common/SettingValues.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEvents.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/ISiteFeature.h"
#include "core/sites/SiteSchema.h"
#include "core/users/GroupAccessCode.h"
#include "core/users/UserGroups.h"
#include "core/users/UserTypes.h"
#include "core/users/Users.h"
#include "core/users/UsersSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <optional>
#include <vector>

namespace wq {

using usersql::Id;
using usersql::IdList;

namespace {

// Turns an id list into numbers for the membership comparison in UpdateWithReferal. The list is
// cleaned before it is split because std::stol throws on text that is not a number. Empty parts
// are skipped, so an empty list gives an empty vector.
std::vector<long> Ids(std::string_view list) {
    std::vector<long> ids;
    for (const std::string& part : platform::Split(Common::CleanIdList(list, ""), ",")) {
        if (!part.empty()) {
            ids.push_back(std::stol(part));
        }
    }
    return ids;
}

} // namespace

// ---------------------------------------------------------------- Update

long User::Update() {
    // The referral id is written just when a row is inserted, so for a stored user the 0 changes
    // nothing.
    return UpdateWithReferal(0);
}

// Checks the fields and groups, then writes the row and the membership changes in one transaction;
// 1 means success. The user id, the loaded name and password and the validation state are brought
// in line with the database after the commit, so a failed write leaves them as they were.
// ApplyAccessCode calls this inside a transaction of its own.
long User::UpdateWithReferal(long referalId) {
    EnsureLoaded();
    LoadGroups();
    auto groups = Utility() ? Utility()->UserGroups() : nullptr;
    // Past this check the sign of userId_ selects the work: above 0 the stored row is updated,
    // below 0 (such as an id from Users::GetDummyUserId) a new row is inserted.
    if (!groups || ShutDownNow() || userId_ == 0) {
        return UserUpdateErrorOther; // a user whose row is missing or removed is not written
    }
    // Error codes are multiplied into a result that starts at 1, so one return value can carry
    // several failures, for instance a missing name and a missing password. A result still at 1
    // after the checks means nothing was refused.
    long result = 1;
    if (userName_.empty()) {
        result *= UserUpdateErrorNoUserName;
    }
    if (password_.empty()) {
        result *= UserUpdateErrorNoPassword;
    }
    std::string pending = pendingGroups_;
    // The lists are compared as text. The same existing groups in another order, say "3,5" against
    // "5,3", count as changed, but the comparison by id further down then finds nothing to add or
    // remove.
    const bool groupsChanged = pending != allGroups_;
    if (groupsChanged) {
        if (!pending.empty()) {
            // Only existing groups of the site, and never "webmaster".
            auto rs = groups->GetUserGroupRsByGroupIdList_WithSiteId(siteId_, pending, "displayname", false);
            if (!rs) {
                return UserUpdateErrorOther;
            }
            // The list is rebuilt from the rows found, so an id the site does not know drops out
            // without an error.
            pending.clear();
            for (; !rs->Eof(); rs->MoveNext()) {
                if (FieldText(rs->Fields()["groupname"]) != "webmaster") {
                    usersql::AppendToList(pending, Id(FieldLong(rs->Fields()["groupid"])));
                }
            }
        }
        // An empty list is accepted for a member of a fixed top group, because the DELETE below
        // spares those memberships and the user still belongs somewhere.
        if (pending.empty() && !inAnyFixedTopGroup_) {
            result *= UserUpdateErrorNoUserGroups;
        }
    }
    // Returned before a lock, a transaction or a write, so the caller can correct the fields and
    // call again.
    if (result != 1) {
        return result;
    }
    // What the user typed is refused whole rather than cut by its column.
    SiteSchema::CheckFits("User", "security",
                          {{"username", "User name", userName_},
                           {"title", "Title", title_},
                           {"firstname", "First name", firstName_},
                           {"lastname", "Last name", lastName_},
                           {"position", "Position", position_},
                           {"company", "Company", company_},
                           {"address1", "Address 1", address1_},
                           {"address2", "Address 2", address2_},
                           {"town", "Town", town_},
                           {"county", "County", county_},
                           {"postcode", "Post code", postCode_},
                           {"telephone", "Telephone", telephone_}});

    const bool webmaster = isWebmaster_;
    // An unchanged name must skip the uniqueness check: the query would find the user's own row
    // and take it for a duplicate.
    const bool renamed = userName_ != loadedUserName_;
    auto db = Db();
    if (!db) {
        return UserUpdateErrorOther;
    }
    // The lock outlives the transaction: the name is checked and written as one step, and another
    // visit sees the written name before it may check its own.
    std::optional<DbNamedLock> lock;
    if (renamed) {
        lock.emplace(db, usersql::UserNamesLockName(siteId_), usersql::kUserNamesLockWait);
        // Without the lock two visits could both find the name free and both write it. Not getting
        // it ends the update with nothing written.
        if (!lock->Held()) {
            return UserUpdateErrorOther;
        }
    }
    DbTransaction transaction(db, Utility());
    if (renamed) {
        auto users = Utility()->Users();
        if (!users) {
            return UserUpdateErrorOther;
        }
        // The webmaster's name is checked in every site, because saving it rewrites every site's
        // copy. The name of another user has to be free in his own site.
        const bool unique = users->UserNameIsUnique(siteId_, userName_, webmaster);
        // Tested before the answer is used, because UserNameIsUnique also gives false when a query
        // fails, and that must not be reported as a duplicate name.
        if (ShutDownNow()) {
            return UserUpdateErrorOther;
        }
        if (!unique) {
            return UserUpdateErrorDuplicateUserName;
        }
    }

    queryBuilder row;
    row.Configure(Utility());
    row.AddStringField("title", title_);
    row.AddStringField("firstname", firstName_);
    row.AddStringField("lastname", lastName_);
    row.AddStringField("position", position_);
    row.AddStringField("company", company_);
    row.AddStringField("address1", address1_);
    row.AddStringField("address2", address2_);
    row.AddStringField("town", town_);
    row.AddStringField("county", county_);
    row.AddStringField("postcode", postCode_);
    row.AddLongField("countryid", countryId_);
    row.AddStringField("telephone", telephone_);
    row.AddBoolField("receiveemails", receiveEmails_);
    // A new name has not been validated.
    row.AddBoolField("validated", renamed && userId_ > 0 ? false : validated_);
    // A new user keeps the state set before the call. ApplyAccessCode relies on this: the
    // password-reset state it sets has to reach the inserted row.
    row.AddLongField("validationstate", renamed && userId_ > 0 ? UserValidationStateInvalid : validationState_);
    // The webmaster's name and password are left out of this row because they are saved through
    // the installation further down.
    if (!webmaster) {
        row.AddStringField("username", userName_);
        row.AddStringField("password", password_);
    }
    long newId = userId_;
    if (userId_ > 0) {
        row.ExecuteUpdate_WithSiteId(*db, siteId_, "security", "userid = " + Id(userId_));
        // A changed password ends the log-ins that a remember-me cookie kept.
        if (!ShutDownNow() && password_ != loadedPassword_) {
            db->ExecuteQuery_WithSiteId(siteId_, "DELETE FROM logintoken WHERE userid = " + Id(userId_) + ";");
        }
        if (ShutDownNow()) {
            return UserUpdateErrorOther;
        }
        if (webmaster) {
            // The webmaster's login is the installation's; saving it rewrites every site's copy.
            auto installation = Utility()->Installation();
            if (!installation) {
                return UserUpdateErrorOther;
            }
            installation->WebmasterUsername(userName_);
            installation->SetWebmasterPasswordHash(password_);
            installation->Save();
        }
    } else {
        row.AddLongField("referalid", referalId);
        row.AddDateField("created", platform::Now());
        newId = static_cast<long>(row.ExecuteInsert_WithSiteId(*db, siteId_, "security"));
        // The membership rows below need the new id, so an insert that gives none ends here with
        // the transaction uncommitted.
        if (newId <= 0 || ShutDownNow()) {
            return UserUpdateErrorOther;
        }
    }

    if (groupsChanged) {
        // Works out the difference between the stored and the wanted groups, so unchanged
        // memberships keep their rows and validity dates. With stored groups "0,3,5" and wanted
        // groups "5,8", added becomes "8" and removed becomes "3"; the leading 0 of a group list
        // is no membership and is passed over.
        std::string added, removed;
        for (long id : Ids(pending)) {
            if (!usersql::ListHasId(allGroups_, id)) {
                usersql::AppendToList(added, Id(id));
            }
        }
        for (long id : Ids(allGroups_)) {
            if (id != 0 && !usersql::ListHasId(pending, id)) {
                usersql::AppendToList(removed, Id(id));
            }
        }
        const std::string fixedTopGroups = groups->GetFixedTopGroupIdList(siteId_);
        // Memberships of the fixed top groups are never removed this way.
        db->ExecuteQuery_WithSiteId(siteId_, "DELETE FROM usergroup WHERE userid = " + Id(newId) +
                                                 " AND groupid NOT IN(" + IdList(fixedTopGroups) + ") AND groupid IN(" +
                                                 IdList(removed) + ");");
        std::string values;
        for (long id : Ids(added)) {
            if (usersql::ListHasId(fixedTopGroups, id)) {
                // This has to run before the INSERT below, or the new member would be removed
                // along with the earlier one.
                groups->RemoveAllMembers(siteId_, id); // one owner, one reseller: the earlier one goes
            }
            // Builds one INSERT for all the new memberships: user 12 with groups 8 and 9 gives
            // "(12, 8),(12, 9)".
            values += (values.empty() ? "(" : ",(") + Id(newId) + ", " + Id(id) + ")";
        }
        if (!values.empty() && !ShutDownNow()) {
            db->ExecuteQuery_WithSiteId(siteId_, "INSERT INTO usergroup(userid, groupid) VALUES" + values + ";");
        }
    }
    // A failed statement ends the visit, so this test also covers the statements above whose
    // results were not looked at.
    if (ShutDownNow() || !transaction.Commit()) {
        return UserUpdateErrorOther;
    }
    if (renamed && userId_ > 0) {
        validated_ = false;
        validationState_ = UserValidationStateInvalid;
    }
    // From here a further Update treats the user as stored and sees neither a new name nor a
    // changed password.
    userId_ = newId;
    loadedUserName_ = userName_;
    loadedPassword_ = password_;
    ForgetGroups();
    return 1;
}

// ---------------------------------------------------------------- Delete

long User::Delete() {
    // The user row is kept and marked as removed, while the rows that give him access or belong to
    // his account are deleted. All of it happens in one transaction, and a refusal is returned
    // before the first write.
    EnsureLoaded();
    LoadGroups();
    if (ShutDownNow()) {
        return UserDeleteErrorOther;
    }
    // As in UpdateWithReferal the codes are multiplied, so a user who is both reseller and owner
    // gets both reasons in one value.
    long result = 1;
    if (isReseller_) {
        result *= UserDeleteErrorIsReseller;
    }
    if (isOwner_) {
        result *= UserDeleteErrorIsOwner;
    }
    if (isWebmaster_ || userId_ <= 0) {
        result *= UserDeleteErrorOther; // the webmaster stays; a user never stored has nothing to remove
    }
    if (result != 1) {
        return result;
    }
    auto db = Db();
    auto databases = Utility()->DataBases();
    auto events = Utility()->Events();
    if (!db || !databases || !events) {
        return UserDeleteErrorOther;
    }
    // Not every site database has this table. It is looked up before the transaction, because a
    // DELETE on a missing table would fail and end the visit.
    const bool oauthTokens = databases->TableExists("wq_" + Id(siteId_), "oauthtoken");
    if (ShutDownNow()) {
        return UserDeleteErrorOther;
    }
    const std::string id = Id(userId_);
    DbTransaction transaction(db, Utility());
    // The look-ups by name ask for removed = 0, so any other value hides the row from them and
    // frees the name for a new user.
    db->ExecuteQuery_WithSiteId(siteId_, "UPDATE security SET removed = -1, password = '' WHERE userid = " + id + ";");
    db->ExecuteQuery_WithSiteId(siteId_, "DELETE FROM usergroup WHERE userid = " + id + ";");
    db->ExecuteQuery_WithSiteId(siteId_, "DELETE FROM updatenotification WHERE userid = " + id + ";");
    db->ExecuteQuery_WithSiteId(siteId_, "DELETE FROM logintoken WHERE userid = " + id + ";");
    db->ExecuteQuery_WithSiteId(siteId_, "DELETE FROM passwordreset WHERE userid = " + id + ";");
    if (oauthTokens) {
        db->ExecuteQuery_WithSiteId(siteId_, "DELETE FROM oauthtoken WHERE userid = " + id + ";");
    }
    if (ShutDownNow()) {
        return UserDeleteErrorOther;
    }
    // Done before the commit, so if the visit ends in this call the deletions above are not
    // committed either.
    events->DeleteUserWakeUps(userId_);
    if (ShutDownNow() || !transaction.Commit()) {
        return UserDeleteErrorOther;
    }
    loaded_ = false; // the next read finds no live row
    ForgetGroups();
    return 1;
}

// ---------------------------------------------------------------- membership dates

void User::SaveGroupValidDates(long groupId, platform::Date validFrom, platform::Date validUntil,
                               bool insertWhenMissing) {
    EnsureLoaded();
    auto db = Db();
    if (!db) {
        return;
    }
    const std::string site = Id(siteId_);
    const std::string from = Common::SqlDateTime(validFrom);
    const std::string until = Common::SqlDateTime(validUntil);
    // The number of rows tells whether the user has a membership of the group. With 0 the dates
    // are dropped, unless the caller asked for a missing membership to be inserted with them.
    const long matched =
        db->ExecuteQuery("UPDATE wq_" + site + ".usergroup SET validfrom = '" + from + "', validuntil = '" + until +
                         "' WHERE groupid = " + Id(groupId) + " AND userid = " + Id(userId_) + ";");
    if (matched == 0 && insertWhenMissing) {
        db->ExecuteQuery("INSERT INTO wq_" + site + ".usergroup(userid, groupid, validfrom, validuntil) VALUES(" +
                         Id(userId_) + ", " + Id(groupId) + ", '" + from + "', '" + until + "');");
    }
    ForgetGroups();
}

// Passing false means this changes the dates of an existing membership and does not make the user
// a member.
void User::SetGroupValidDates(long groupId, platform::Date validFrom, platform::Date validUntil) {
    SaveGroupValidDates(groupId, validFrom, validUntil, false);
}

User::ValidDates User::GetGroupValidDates(long groupId) {
    EnsureLoaded();
    // The default is a range that ends before it begins, from year 3000 to year 1000, so no date
    // falls inside it. A caller who tests a date against both ends gets "not valid" without a
    // special case for a missing membership.
    ValidDates dates{platform::Date::FromParts(3000, 1, 1), platform::Date::FromParts(1000, 1, 1)};
    auto db = Db();
    auto rs = db ? db->RunQuery("SELECT validfrom, validuntil FROM wq_" + Id(siteId_) +
                                ".usergroup WHERE userid = " + Id(userId_) + " AND groupid = " + Id(groupId) +
                                " AND validuntil >= '" + usersql::Now() + "';")
                 : nullptr;
    // An expired membership is filtered out by the query and leaves the empty range. One that
    // starts in the future is found and gives its real dates, since validfrom is not part of the
    // condition.
    if (rs && !rs->Eof()) {
        dates.validFrom = FieldDate(rs->Fields()["validfrom"]);
        dates.validUntil = FieldDate(rs->Fields()["validuntil"]);
    }
    return dates;
}

// ---------------------------------------------------------------- access codes

long User::ApplyAccessCode(GroupAccessCode& accessCode, ISiteFeature& feature, long referalId) {
    // Adds the code's object group to the user, stores him if he is new and opens the accounts the
    // code lists, all in one transaction. The code applies just to a user whose groups include its
    // source group. The result is 1 or a code from UpdateWithReferal.
    EnsureLoaded();
    LoadGroups();
    const long sourceGroupId = accessCode.SourceGroupId();
    const long objectGroupId = accessCode.ObjectGroupId();
    // A code under group 0 or a temporary group never serves: every group list starts with "0".
    if (ShutDownNow() || sourceGroupId <= 0) {
        return UserUpdateErrorOther;
    }
    const std::string allGroups = AllUserGroups();
    if (ShutDownNow() || !usersql::ListHasId(allGroups, sourceGroupId)) {
        return UserUpdateErrorOther;
    }
    // Kept from the start because UpdateWithReferal replaces userId_ with the stored id, after
    // which a new user can no longer be told from an old one.
    const bool newUser = userId_ < 1;
    // What delivers a new user's registration is fetched before anything changes: a neighbour that
    // cannot deliver then stops the registration with nothing stored.
    std::shared_ptr<wqEvent> event;
    std::string password;
    if (newUser) {
        auto events = Utility()->Events();
        if (!events) {
            return UserUpdateErrorOther;
        }
        // A missing event stops the registration just when validation is required. Otherwise the
        // user is stored and no event is fired.
        event = events->GetEventByType(feature.FeatureId(), LoginRegistrationRequiringValidationEventType);
        if (SettingIsTrue(feature.GetSetting("RequireRegistrationValidation"))) {
            // A password nobody is sent would lock the new user out.
            auto users = Utility()->Users();
            password = event && users ? users->GeneratePassword(feature) : std::string();
            if (password.empty() || ShutDownNow()) {
                return UserUpdateErrorOther;
            }
        }
    }
    auto db = Db();
    if (!db) {
        return UserUpdateErrorOther;
    }

    // Restores the object as it was when the work is not committed.
    struct Saved {
        long userId;
        std::string loadedUserName, password, pendingGroups;
        long validationState;
        bool validated;
    } const saved{userId_, loadedUserName_, password_, pendingGroups_, validationState_, validated_};
    bool committed = false;
    // Captures by reference, so it reads committed as it stands when the method is left, not as it
    // was here.
    auto restore = [&] {
        if (!committed) {
            userId_ = saved.userId;
            loadedUserName_ = saved.loadedUserName;
            password_ = saved.password;
            pendingGroups_ = saved.pendingGroups;
            validationState_ = saved.validationState;
            validated_ = saved.validated;
            ForgetGroups();
        }
    };
    // The destructor runs on every way out, including an exception. It is declared before the lock
    // and the transaction, so the members are put back after both of those have gone.
    struct OnExit {
        decltype(restore)& run;
        ~OnExit() { run(); }
    } const onExit{restore};

    pendingGroups_ += "," + Id(objectGroupId);
    // The hash goes to the row while the plain text stays in the local variable, because the event
    // at the end has to deliver it.
    if (!password.empty()) {
        password_ = Common::HashPassword(password);
        validationState_ = UserValidationStatePasswordReset;
    }
    // A name to check is locked before the transaction that writes it begins (see UpdateWithReferal).
    std::optional<DbNamedLock> lock;
    // The lock taken inside UpdateWithReferal ends when that method returns, which is before the
    // transaction here commits. Holding it at this level as well keeps the name reserved until the
    // commit.
    if (userName_ != loadedUserName_) {
        lock.emplace(db, usersql::UserNamesLockName(siteId_), usersql::kUserNamesLockWait);
        if (!lock->Held()) {
            return UserUpdateErrorOther;
        }
    }
    long result = UserUpdateErrorOther;
    {
        DbTransaction transaction(db, Utility());
        result = UpdateWithReferal(referalId);
        // The code is passed on unchanged, so the caller can tell a duplicate name from a missing
        // one.
        if (result != 1) {
            return result;
        }
        auto accountRs = accessCode.GetAccountRs();
        if (!accountRs) {
            return UserUpdateErrorOther;
        }
        if (!accountRs->Eof()) {
            auto accounts = Utility()->Accounts();
            if (!accounts) {
                return UserUpdateErrorOther;
            }
            for (; !accountRs->Eof(); accountRs->MoveNext()) {
                auto& f = accountRs->Fields();
                bool created = false;
                // UpdateWithReferal has set userId_ to the stored id by now, so a new user's
                // accounts are opened under his real id.
                auto account = accounts->GetOrCreateAccount(siteId_, userId_, FieldLong(f["currencyid"]),
                                                            platform::Currency{}, created);
                if (ShutDownNow()) {
                    return UserUpdateErrorOther;
                }
                // An account the user already had keeps its percentage; a new one takes the
                // code's, with NULL counting as 0.
                if (created && account) {
                    const platform::Variant percentage = f["associatepercentage"].Value();
                    account->AssociatePercentage(percentage.IsNull() ? 0.0 : platform::CDbl(percentage));
                    account->Update();
                }
            }
        }
        if (ShutDownNow() || !transaction.Commit()) {
            return UserUpdateErrorOther;
        }
        // Set after a successful commit and nowhere else, which turns the restore on exit into a
        // no-op.
        committed = true;
    }
    // Fired after the commit, so no message goes out for a registration that was undone. The
    // password is empty when validation is not required. The event gets a null user unless this
    // object is held by a shared_ptr, as those from Users::GetUser are.
    if (newUser && event) {
        event->SetLoginPasswordChangeVars(weak_from_this().lock(), password);
        event->Fire();
    }
    return result;
}

} // namespace wq
