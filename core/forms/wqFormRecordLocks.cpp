// The edit lock of a record: the users service's lock of type 3 on the form feature with the record as sub-item.
#include "core/forms/wqFormRecord.h"

#include "core/forms/FormsSql.h"
#include "core/users/UserTypes.h"
#include "core/users/Users.h"

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqFormRecord";

} // namespace

long wqFormRecord::GetLockUserId() {
    Load();
    forms::SiteDbOf(utility_, kClassName);
    return utility_->Users()->GetLockUserId(EditFormRecordUserLockType, formFeatureId_, recordId_);
}

long wqFormRecord::LockRecord(User& user, bool force) {
    Load();
    forms::SiteDbOf(utility_, kClassName);
    return utility_->Users()->CreateLock(user, EditFormRecordUserLockType, formFeatureId_, force, recordId_);
}

void wqFormRecord::UnLockRecord(long userId) {
    Load();
    forms::SiteDbOf(utility_, kClassName);
    utility_->Users()->DeleteLock(userId, EditFormRecordUserLockType, formFeatureId_, recordId_);
}

} // namespace wq
