// The form's own file folders (upload folders of records still to be made, the default folder) and its lookups over
// the record table: the records of a user, the record count per member, one row, and the rows with a field value.
#include "core/forms/wqForm.h"

#include "core/common/Common.h"
#include "core/forms/FormsSql.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <cmath>
#include <cstdint>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForm";

} // namespace

// ---------------------------------------------------------------- folders

std::shared_ptr<FileFolder> wqForm::CreateTemporaryRecordFileFolder(bool secure) {
    const std::string path = forms::IdText(featureId_, kClassName, "Form feature") + "/records/new/" +
                             std::to_string(utility_->Site()->GetUniqueNumber());
    auto files = utility_->FileManagement();
    files->GetOrCreateRelativeFolder(path, !secure);
    return files->GetOrCreateRelativeFolder(path, secure);
}

std::shared_ptr<FileFolder> wqForm::GetTemporaryRecordFileFolder(long folderName, bool secure) {
    if (folderName < 1) {
        return nullptr; // no folder was ever made with such a number
    }
    return utility_->FileManagement()->RelativeFolderExists(
        forms::IdText(featureId_, kClassName, "Form feature") + "/records/new/" + std::to_string(folderName), secure);
}

std::shared_ptr<FileFolder> wqForm::GetDefaultFileFolder() {
    EnsureLoaded();
    return utility_->FileManagement()->GetOrCreateRelativeFolder(
        forms::IdText(featureId_, kClassName, "Form feature") + "/records/Default", secureFiles_);
}

// ---------------------------------------------------------------- lookups

long wqForm::GetTotalRepliesForUser(long userId) {
    auto rs = forms::SiteDbOf(utility_, kClassName)
                  ->RunQuery("SELECT COUNT(replyid) AS replycount FROM form_" +
                             forms::IdText(featureId_, kClassName, "Form feature") +
                             " WHERE userid=" + std::to_string(userId) + ";");
    return rs && !rs->Eof() ? platform::CLng(rs->Fields()["replycount"].Value()) : 0;
}

platform::Variant wqForm::GetFirstReplyIdForUser(long userId) {
    auto rs = forms::SiteDbOf(utility_, kClassName)
                  ->RunQuery("SELECT replyid FROM form_" + forms::IdText(featureId_, kClassName, "Form feature") +
                             " WHERE userid=" + std::to_string(userId) + " ORDER BY replyid LIMIT 1;");
    return platform::Variant(rs && !rs->Eof() ? platform::CLng(rs->Fields()["replyid"].Value()) : 0L);
}

std::shared_ptr<platform::Recordset> wqForm::GetRepliesPerUserRs(std::string_view userName, bool restrictToControlled,
                                                                 long cursorType) {
    const std::string form = "form_" + forms::IdText(featureId_, kClassName, "Form feature");
    auto db = forms::SiteDbOf(utility_, kClassName);
    // A record counts once however many of its owner's memberships pass the conditions.
    std::string sql = "SELECT security.userid, security.username, COUNT(DISTINCT " + form +
                      ".replyid) AS replies FROM security INNER JOIN usergroup ON security.userid=usergroup.userid "
                      "LEFT JOIN " +
                      form + " ON security.userid=" + form + ".userid ";
    std::string conditions;
    if (restrictToControlled) {
        auto user = utility_->CurrentUser();
        const std::string groups =
            user ? Common::CleanIdList(utility_->UserGroups()->GetControlledGroupIdList(*user)) : std::string();
        if (groups.empty()) {
            // Nobody is a member of a group the user controls.
            return db->RunQuery("SELECT 0 AS userid, '' AS username, 0 AS replies FROM DUAL WHERE 1 = 0;", cursorType);
        }
        conditions += "usergroup.groupid IN (" + groups + ") ";
    }
    if (!userName.empty()) {
        conditions += std::string(conditions.empty() ? "" : "AND ") + "security.username LIKE '%" +
                      Common::SqlEscape(platform::Variant(std::string(userName))) + "%' ";
    }
    if (!conditions.empty()) {
        sql += "WHERE " + conditions;
    }
    return db->RunQuery(sql + "GROUP BY security.userid, security.username ORDER BY security.username;", cursorType);
}

std::shared_ptr<platform::Recordset> wqForm::GetReplyRs(long replyId) {
    return forms::SiteDbOf(utility_, kClassName)
        ->RunQuery("SELECT * FROM form_" + forms::IdText(featureId_, kClassName, "Form feature") +
                   " WHERE replyid = " + std::to_string(replyId) + ";");
}

std::shared_ptr<platform::Recordset> wqForm::GetRecordWithCriteriaRs(long criteriaFieldId,
                                                                     const platform::Variant& criteria) {
    if (criteriaFieldId < 1) {
        return nullptr;
    }
    auto field = GetFormFieldRs(criteriaFieldId);
    if (!field || field->Eof()) {
        return nullptr;
    }
    const std::string type = Common::GetFieldStr(field->Fields()["type"]);
    std::string value;
    if (type == "text") {
        value = "'" + Common::SqlEscape(criteria) + "'";
    } else if (type == "integer") {
        // A criterion past any number the conversions take (an Overflow) is no whole number of a field either.
        double number = 0;
        try {
            if (!platform::IsNumeric(criteria)) {
                return nullptr;
            }
            number = platform::CDbl(criteria);
        } catch (const Error& e) {
            if (e.Number() != ErrorNumber::Overflow) {
                throw;
            }
            return nullptr;
        }
        const double rounded = std::nearbyint(number); // half to even
        if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) {
            return nullptr;
        }
        value = std::to_string(static_cast<long>(rounded));
    }
    if (value.empty()) {
        return nullptr;
    }
    return forms::SiteDbOf(utility_, kClassName)
        ->RunQuery("SELECT * FROM form_" + forms::IdText(featureId_, kClassName, "Form feature") + " WHERE field_" +
                   std::to_string(criteriaFieldId) + "=" + value + ";");
}

} // namespace wq
