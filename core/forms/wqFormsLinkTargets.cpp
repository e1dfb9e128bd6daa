// The link targets a record's save may choose: the posted records of a link field's target form that the current
// user may take, and the target records a line of text names.
#include "core/common/Common.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForms.h"
#include "core/users/User.h"
#include "platform/ado/Recordset.h"

namespace wq {

namespace {

// Builds the two lookups of target records for a link field, both returning a recordset of replyid
// in ascending order. One narrows a list of posted ids to those the field's ownership rule admits,
// the other finds records by equal text in one column. Neither writes anything.
constexpr std::string_view kClassName = "wqForms";

} // namespace

// Ids that do not exist or are not permitted are simply absent from the result, so the caller must
// take the returned rows, not the posted list, as the choice.
std::shared_ptr<platform::Recordset> wqForms::GetAllowedLinkTargetsRs(wqFormField& field, std::string_view recordIds) {
    const long targetForm = field.targetFormFeatureId();
    auto db = forms::SiteDbOf(Utility(), kClassName);
    if (targetForm < 1) {
        // An empty recordset with the same column lets callers loop as usual when the field has no
        // target form.
        return db->RunQuery("SELECT 0 AS replyid FROM DUAL WHERE 1 = 0;");
    }
    const std::string table = "form_" + forms::IdText(targetForm, kClassName, "Target form");
    std::string from = "FROM " + table + " f ";
    std::string conditions = "f.replyid IN (" + Common::CleanIdList(recordIds, "0") + ") ";
    if (field.RestrictToOwnedRecords()) {
        auto user = Utility()->CurrentUser();
        const std::string userId = std::to_string(user ? user->UserId() : 0);
        const std::string groups = user ? Common::CleanIdList(user->GroupsUserControls()) : std::string();
        if (!groups.empty()) {
            // The group test belongs in the join, and the join must be a LEFT one: the user's own
            // records have to survive even when no controlled group matches their owner.
            from += "LEFT JOIN usergroup ug ON f.userid = ug.userid AND ug.groupid IN (" + groups + ") ";
            conditions += "AND (f.userid = " + userId + " OR ug.groupid IS NOT NULL) ";
        } else {
            conditions += "AND f.userid = " + userId + " ";
        }
    }
    // An owner in two controlled groups yields two joined rows for one record; DISTINCT folds them
    // into one.
    return db->RunQuery("SELECT DISTINCT f.replyid " + from + "WHERE " + conditions + "ORDER BY f.replyid;");
}

// A positive textFieldId takes precedence over the text field set on the link field; with neither,
// the navigation text is compared.
std::shared_ptr<platform::Recordset> wqForms::FindLinkTargetsByTextRs(wqFormField& field, long textFieldId,
                                                                      std::string_view text) {
    const long targetForm = field.targetFormFeatureId();
    const std::string table = "form_" + forms::IdText(targetForm, kClassName, "Target form");
    const long fieldId = textFieldId > 0 ? textFieldId : field.TargetFormTextFieldId();
    std::string column = "navigationfield";
    if (fieldId > 0) {
        // Only a column of the target form's own fields can be compared.
        auto textField = GetField2(fieldId);
        if (textField->FeatureId() == targetForm) {
            const std::string name = GetFieldColumnName(fieldId, textField->FieldType(), 0);
            // GetFieldColumnName answers "NULL" for a field without a column, and the navigation
            // text then stays in use.
            if (name != "NULL") {
                column = name;
            }
        }
    }
    return forms::SiteDbOf(Utility(), kClassName)
        ->RunQuery("SELECT replyid FROM " + table + " WHERE " + column + " = '" +
                   Common::SqlEscape(platform::Variant(std::string(text))) + "' ORDER BY replyid;");
}

} // namespace wq
