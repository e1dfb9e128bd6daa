// Editing locks (one holder per kind of lock, feature and sub-item) and associate referrals.
#include "core/users/Users.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/SignedCookies.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/UsersSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/RequestCollection.h"
#include "platform/asp/ScriptingContext.h"

namespace wq {

using usersql::Id;

namespace {
// Passed as the sub-item to DeleteFeatureLocks, it drops that condition; 0 can't serve, as it is a
// sub-item value of its own.
constexpr long kAllSubItems = -999;
}

// The short forms take the feature before the lock type, the long forms the reverse. Both are
// long, so the compiler accepts a swapped call.
long Users::GetLockUserId2(long featureId, long lockType) {
    return GetLockUserId(lockType, featureId, 0);
}

long Users::CreateLock2(User& user, long featureId, long lockType, bool force) {
    return CreateLock(user, lockType, featureId, force, 0);
}

void Users::DeleteLock2(User& user, long featureId, long lockType) {
    DeleteLock(user.UserId(), lockType, featureId, 0);
}

// Gives 0 for a free lock but also when the database or the query fails, so a caller that writes
// next must check ShutDownNow() as well.
long Users::GetLockUserId(long lockType, long featureId, long subFeatureId) {
    auto db = Db();
    auto rs = db ? db->RunQuery("SELECT userid FROM userlock WHERE locktype = " + Id(lockType) +
                                " AND featureid = " + Id(featureId) + " AND subfeatureid = " + Id(subFeatureId) + ";")
                 : nullptr;
    return rs && !rs->Eof() ? FieldLong(rs->Fields()["userid"]) : 0;
}

// The result tells who holds the lock afterwards: the user's own id on success, another id if that
// holder keeps it, 0 on failure. With user 7 and holder 12, an unforced call returns 12; a forced
// one by a user who may edit 12 replaces the row and returns 7.
long Users::CreateLock(User& user, long lockType, long featureId, bool force, long subFeatureId) {
    const long userId = user.UserId();
    long holder = GetLockUserId(lockType, featureId, subFeatureId);
    // A lock already held needs no second row. A user id of 0 also ends here when the lock is
    // free, since both are 0.
    if (ShutDownNow() || holder == userId) {
        return holder;
    }
    if (holder > 0) {
        // Another user: only someone who may edit him takes it from him, and only when forced.
        if (!force || !user.CanEditUser(holder)) {
            return holder;
        }
        DeleteLock(holder, lockType, featureId, subFeatureId);
        holder = 0;
    } else if (holder < 0) {
        // A visitor without an account: whoever may edit the "visitor" group may take it, when forced.
        auto groups = Utility()->UserGroups();
        // Without the groups object the right can't be checked, so the visitor keeps the lock.
        if (!force || !groups || !user.CanEditUserGroup(groups->GetGroupIdByGroupName(CurrentSiteId(), "visitor"))) {
            return holder;
        }
        DeleteLock(holder, lockType, featureId, subFeatureId);
        holder = 0;
    }
    auto db = Db();
    // Asked again because a failed delete above shuts the visit down, and the insert must not
    // follow it.
    if (!db || ShutDownNow()) {
        return 0;
    }
    db->ExecuteQuery("INSERT INTO userlock(userid, locktype, featureid, subfeatureid) VALUES(" + Id(userId) + ", " +
                     Id(lockType) + ", " + Id(featureId) + ", " + Id(subFeatureId) + ");");
    return ShutDownNow() ? 0 : userId;
}

// The user id is part of the condition, so a lock that has meanwhile passed to somebody else
// stays.
void Users::DeleteLock(long userId, long lockType, long featureId, long subFeatureId) {
    if (auto db = Db()) {
        db->ExecuteQuery("DELETE FROM userlock WHERE userid = " + Id(userId) + " AND locktype = " + Id(lockType) +
                         " AND featureid = " + Id(featureId) + " AND subfeatureid = " + Id(subFeatureId) + ";");
    }
}

void Users::DeleteFeatureLocks(long featureId, long lockType, long subFeatureId) {
    if (auto db = Db()) {
        std::string sql =
            "DELETE FROM userlock WHERE featureid = " + Id(featureId) + " AND locktype = " + Id(lockType) + " ";
        if (subFeatureId != kAllSubItems) {
            sql += "AND subfeatureid = " + Id(subFeatureId) + " ";
        }
        db->ExecuteQuery(sql + ";");
    }
}

// Covers every lock type and sub-item of the user, sparing just the locks on the excluded feature.
void Users::DeleteLocks(long userId, long excludeFeatureId) {
    if (auto db = Db()) {
        db->ExecuteQuery("DELETE FROM userlock WHERE userid = " + Id(userId) + " AND featureid <> " +
                         Id(excludeFeatureId) + ";");
    }
}

// Returns the new referral's id, or 0 if the id is no account of the current site or the insert
// adds no row.
long Users::CreateAssociateReferal(long associateId) {
    auto db = Db();
    auto rs = db ? db->RunQuery("SELECT userid FROM wq_wendquill.account WHERE siteid = " + Id(CurrentSiteId()) +
                                " AND userid = " + Id(associateId) + ";")
                 : nullptr;
    if (!rs || rs->Eof()) {
        return 0;
    }
    if (db->ExecuteQuery("INSERT INTO referal(associateid, referaltime) VALUES(" + Id(associateId) + ", NOW());") <=
        0) {
        return 0;
    }
    // Must directly follow the insert on the same connection, or another insert's id could be
    // returned.
    return static_cast<long>(db->GetLastInsertId());
}

long Users::GetWebVisitAssociateId() {
    auto* context = Utility() ? Utility()->ScriptingContext() : nullptr;
    if (!context) {
        return 0; // not a web request
    }
    // The cookie, named "3-7" on site 3, holds the referral's id and not the associate's, hence
    // the lookup below.
    const long referalId =
        Common::ToLong(SignedCookies::Read(context->Request().Cookies(), Id(CurrentSiteId()) + "-7"), 0);
    if (referalId <= 0) {
        return 0;
    }
    auto db = Db();
    auto rs = db ? db->RunQuery("SELECT associateid FROM referal WHERE referalid = " + Id(referalId) + ";") : nullptr;
    return rs && !rs->Eof() ? FieldLong(rs->Fields()["associateid"]) : 0;
}

} // namespace wq
