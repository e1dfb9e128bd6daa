// The filter levels of a form's link fields: cascading choice lists that narrow a formlink field's choices one form
// at a time. The members number the levels from 0 next to the link field's target form; the formlinkfilter rows
// store them from 1 (level n of these members is the row of level n + 1), as the record forms and the fields
// document read them.
#include "core/forms/wqForm.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DbTransaction.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <string>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForm";

// The stored level of a member's level.
long StoredLevel(long level) {
    return level + 1;
}

std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(text) + "'";
}

} // namespace

std::shared_ptr<platform::Recordset> wqForm::GetFormLinkFieldRs(long formFieldId) {
    return forms::SiteDbOf(Utility(), kClassName)
        ->RunQuery(
            "SELECT formfieldid, targetformfeatureid FROM formfield WHERE featureid = " + std::to_string(FeatureId()) +
            " AND formfieldid = " + std::to_string(formFieldId) + " AND type = 'formlink';");
}

bool wqForm::SetFormLinkFilter(long formFieldId, long level, long targetFormFieldId, std::string_view prompt,
                               std::string_view defaultText) {
    if (level < 0) {
        return false;
    }
    auto db = forms::SiteDbOf(Utility(), kClassName);
    if (auto link = GetFormLinkFieldRs(formFieldId); !link || link->Eof()) {
        return false;
    }
    const std::string fid = std::to_string(FeatureId());
    const std::string field = std::to_string(formFieldId);
    const std::string filter = std::to_string(targetFormFieldId);
    const std::string stored = std::to_string(StoredLevel(level));
    // The form the new filter field must belong to: the link's target form for level 0, else the form the filter
    // field of the level below points to.
    std::shared_ptr<platform::Recordset> fit;
    if (level == 0) {
        fit = db->RunQuery("SELECT tff.featureid FROM formfield tff INNER JOIN formfield ff ON tff.featureid = "
                           "ff.targetformfeatureid WHERE ff.featureid = " +
                           fid + " AND ff.formfieldid = " + field + " AND tff.formfieldid = " + filter + ";");
    } else {
        fit = db->RunQuery("SELECT ff3.featureid FROM formfield ff INNER JOIN formlinkfilter flf ON ff.formfieldid = "
                           "flf.formfieldid INNER JOIN formfield ff2 ON flf.filterformfieldid = ff2.formfieldid "
                           "INNER JOIN formfield ff3 ON ff2.targetformfeatureid = ff3.featureid WHERE ff.featureid = " +
                           fid + " AND ff.formfieldid = " + field + " AND ff3.formfieldid = " + filter +
                           " AND flf.level = " + std::to_string(StoredLevel(level - 1)) + ";");
    }
    if (!fit || fit->Eof()) {
        return false;
    }
    const long newForm = platform::CLng(fit->Fields()["featureid"].Value());
    auto present = GetFormLinkFilterRs(formFieldId, level, false);
    if (Utility()->IsShutDown()) {
        return false;
    }
    if (!present || present->Eof()) {
        return db->ExecuteQuery("INSERT INTO formlinkfilter(formfieldid, level, filterformfieldid, prompt, "
                                "defaultoptiontext) VALUES(" +
                                field + ", " + stored + "," + filter + ", " + Quoted(prompt) + ", " +
                                Quoted(defaultText) + ");") >= 0 &&
               !Utility()->IsShutDown();
    }
    const long presentForm = platform::CLng(present->Fields()["featureid"].Value());
    DbTransaction transaction(db, Utility());
    // Deeper levels filter by fields of the present form; a filter field of another form leaves them no fit.
    if (presentForm != newForm && db->ExecuteQuery("DELETE FROM formlinkfilter WHERE formfieldid = " + field +
                                                   " AND level > " + stored + ";") < 0) {
        return false;
    }
    if (db->ExecuteQuery("UPDATE formlinkfilter SET filterformfieldid = " + filter + ", prompt = " + Quoted(prompt) +
                         ", defaultoptiontext = " + Quoted(defaultText) + " WHERE formfieldid = " + field +
                         " AND level = " + stored + ";") < 0) {
        return false;
    }
    return transaction.Commit();
}

std::shared_ptr<platform::Recordset> wqForm::GetFormLinkFilterRs(long formFieldId, long level, bool orderDesc) {
    return Utility()->Features()->Forms()->GetFormLinkFilterDetailRs(formFieldId, level < 0 ? -1 : StoredLevel(level),
                                                                     orderDesc);
}

platform::VariantArray wqForm::GetFormLinkFilterValues(long formFieldId, long selectedValue) {
    return Utility()->Features()->Forms()->GetFormLinkFilterValues(formFieldId, selectedValue);
}

} // namespace wq
