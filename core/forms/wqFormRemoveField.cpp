// Removing a field of a form: its record-table columns, its row, and every reference other rows hold to it (the
// form's navigation field, navigation expressions, default-value instances, mappings, filter levels, friendly URLs,
// options, links, query criteria and query fields, data-feed fields).
//
// What could refuse is asked first: the event parts and the data-feed fields that may name the field have clean-ups
// this build may lack, so those raise the not-built error before anything is written. The columns go in one ALTER
// TABLE before the row: a failed ALTER ends the visit with the field's row and its table as they were.
#include "core/forms/wqForm.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/forms/FormFieldExpressions.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForms.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <string>
#include <vector>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForm";
// The placed-instance type of a field's default value.
constexpr long kFieldDefaultInstanceType = 13;

} // namespace

void wqForm::RemoveField(long formFieldId) {
    EnsureLoaded();
    if (formFieldId < 1 || FeatureId() < 1) {
        return;
    }
    auto db = forms::SiteDbOf(Utility(), kClassName);
    const std::string id = std::to_string(formFieldId);
    const std::string fid = std::to_string(FeatureId());
    auto rs =
        db->RunQuery("SELECT ff.type FROM formfield ff WHERE ff.formfieldid=" + id + " AND ff.featureid=" + fid + ";");
    if (!rs || rs->Eof()) {
        return; // a field of another form, or no field: nothing is touched
    }
    const std::string type = Common::GetFieldStr(rs->Fields()["type"]);
    rs->Close();
    const bool hasColumn = wqForms::FieldTypeHasValueColumn(type);

    auto utility = Utility();
    auto features = utility->Features();
    auto forms = features->Forms();
    forms->CheckFieldEventSeam(FeatureId());
    const bool feedFields = forms->CheckFeedPointerSeam(id);

    if (hasColumn) {
        const std::string table = RecordTable();
        auto databases = utility->DataBases();
        std::string drops;
        for (const std::string& column : {"field_" + id, "field_" + id + "_targetformid", "field_" + id + "_filesize",
                                          "field_" + id + "_filetype"}) {
            if (databases->ColumnExists(table, column, db.get())) {
                drops += (drops.empty() ? " DROP COLUMN " : ", DROP COLUMN ") + column;
            }
        }
        if (!drops.empty() && db->ExecuteQuery("ALTER TABLE " + table + drops + ";") < 0) {
            return;
        }
    }
    if (db->ExecuteQuery("DELETE FROM formfield WHERE featureid=" + fid + " AND formfieldid=" + id + ";") < 0) {
        return;
    }
    if (hasColumn) {
        if (NavigationFieldFormFieldId() == formFieldId) {
            NavigationFieldFormFieldId(0);
            Update();
            if (utility->IsShutDown()) {
                return;
            }
        }
        // The row is gone, so every default-value instance of the field goes.
        features->FormTemplateInstances()->DeleteUnreferencedInstances(
            "formfield", "defaultvalue", "formfieldid", formFieldId, FeatureId(), kFieldDefaultInstanceType,
            formFieldId, false, false);
        if (utility->IsShutDown()) {
            return;
        }
    }
    if (db->ExecuteQuery("UPDATE form SET navigationfieldformfieldid = 0 WHERE navigationfieldformfieldid = " + id +
                         " AND formfeatureid = " + fid + ";") < 0) {
        return;
    }
    if (auto expressions = forms->FormFieldExpressions()) {
        expressions->DeleteFieldParts(formFieldId);
    }
    if (utility->IsShutDown()) {
        return;
    }
    forms->RemoveFieldReferences(FeatureId(), id);
    if (utility->IsShutDown()) {
        return;
    }
    features->FormTemplates()->DeleteFormFieldReferences(id);
    if (utility->IsShutDown() || !feedFields) {
        return;
    }
    features->DataFeeds()->DeleteFormPointerFields(id);
}

} // namespace wq
