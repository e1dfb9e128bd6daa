// The record object: its configuration, the lazy read of its row with the owner's and last updater's names, and
// the change of owner.
#include "core/forms/wqFormRecord.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqForms.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqFormRecord";

} // namespace

void wqFormRecord::Configure(IUtility* utility, long formFeatureId, long recordId) {
    utility_ = utility;
    formFeatureId_ = formFeatureId;
    recordId_ = recordId;
    newRecord_ = false;
    loaded_ = false;
}

void wqFormRecord::ConfigureNew(IUtility* utility, long formFeatureId, long recordId) {
    Configure(utility, formFeatureId, recordId);
    newRecord_ = true;
}

void wqFormRecord::Load() {
    if (loaded_) {
        return;
    }
    if (recordId_ > 0 && utility_) {
        const std::string table = "form_" + forms::IdText(formFeatureId_, kClassName, "Form feature");
        auto rs = forms::SiteDbOf(utility_, kClassName)
                      ->RunQuery("SELECT f.viewhash, so.userid AS owneruserid, so.username AS ownerusername, "
                                 "su.userid AS updateduserid, su.username AS updatedusername FROM " +
                                 table +
                                 " f LEFT JOIN security so ON f.userid = so.userid LEFT JOIN security su ON "
                                 "f.updatedby = su.userid WHERE f.replyid = " +
                                 std::to_string(recordId_) + ";");
        if (!rs) {
            return; // the failure is reported and the visit is over: nothing counts as read
        }
        if (!rs->Eof()) {
            auto& fields = rs->Fields();
            viewHash_ = Common::GetFieldStr(fields["viewhash"]);
            if (!fields["owneruserid"].Value().IsNull()) {
                ownerUserId_ = platform::CLng(fields["owneruserid"].Value());
                ownerUserName_ = Common::GetFieldStr(fields["ownerusername"]);
            }
            if (!fields["updateduserid"].Value().IsNull()) {
                updaterUserName_ = Common::GetFieldStr(fields["updatedusername"]);
            }
        }
    }
    loaded_ = true;
}

long wqFormRecord::replyId() {
    Load();
    return recordId_;
}

long wqFormRecord::UserId() {
    Load();
    return ownerUserId_;
}

void wqFormRecord::UserId(long userId) {
    Load();
    ownerUserId_ = userId;
}

void wqFormRecord::SetUserId(long userId) {
    Load();
    // Without a row there is no owner to write (and a rebuild for record 0 would take every record).
    if (recordId_ < 1) {
        return;
    }
    const std::string table = "form_" + forms::IdText(formFeatureId_, kClassName, "Form feature");
    auto db = forms::SiteDbOf(utility_, kClassName);
    if (db->ExecuteQuery("UPDATE " + table + " SET userid = " + std::to_string(userId) +
                         " WHERE replyid = " + std::to_string(recordId_) + ";") < 0) {
        return;
    }
    utility_->Features()->Forms()->GetForm(formFeatureId_)->UpdateNavigationFieldData(recordId_);
    // The names are read again with the new owner; what was held stays until then.
    loaded_ = false;
    ownerUserId_ = 0;
    ownerUserName_.clear();
    updaterUserName_.clear();
}

std::string wqFormRecord::userName() {
    Load();
    return ownerUserName_;
}

std::string wqFormRecord::UpdatedByUserName() {
    Load();
    return updaterUserName_;
}

std::string wqFormRecord::ViewHash() {
    Load();
    return viewHash_;
}

bool wqFormRecord::MemberIsBuilt(std::string_view member) {
    (void)member;
    return true;
}

} // namespace wq
