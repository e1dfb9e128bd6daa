// A record's values in readable form, for the events of a form: one SELECT per page of 30 fields turns option ids,
// user ids, Booleans, links and file paths into texts, and the values a single SELECT cannot give (multi-record
// links, links into a query) are resolved afterwards, field by field.
#include "core/forms/wqForm.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <set>
#include <string>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForm";
constexpr long kFieldsPerPage = 30;
// The value of a column whose texts come from the link rows or a query.
constexpr std::string_view kLinkMarker = "-rl:0-";

} // namespace

platform::Dictionary wqForm::GetFieldTypeDict() {
    platform::Dictionary types;
    for (auto rs = GetFormFieldRs(0); rs && !rs->Eof(); rs->MoveNext()) {
        types.Set(platform::Variant("field_" + std::to_string(platform::CLng(rs->Fields()["formfieldid"].Value()))),
                  platform::Variant(Common::GetFieldStr(rs->Fields()["type"])));
    }
    return types;
}

std::shared_ptr<platform::Recordset> wqForm::GetRecordFieldPageRs(long recordId, long offset, long* fieldCount,
                                                                  std::set<std::string>* linkColumns) {
    auto db = forms::SiteDbOf(Utility(), kClassName);
    const std::string fid = forms::IdText(FeatureId(), kClassName, "Form feature");
    // Ordered by id, so that the pages cover every field once.
    auto fields = db->RunQuery("SELECT * FROM formfield WHERE featureid = " + fid + " ORDER BY formfieldid LIMIT " +
                               std::to_string(offset < 0 ? 0 : offset) + ", " + std::to_string(kFieldsPerPage) + ";");
    long count = 0;
    std::string select = "f.replyid, f.replyid AS replyid_src";
    std::string joins;
    std::string base;
    if (auto visit = Utility()->GetVisit()) {
        base = visit->DomainName();
    }
    for (; fields && !fields->Eof(); fields->MoveNext(), ++count) {
        const std::string id = std::to_string(platform::CLng(fields->Fields()["formfieldid"].Value()));
        const std::string type = Common::GetFieldStr(fields->Fields()["type"]);
        const std::string column = "f.field_" + id;
        const std::string name = "field_" + id;
        if (type == "ddloption" || type == "radiooption") {
            const std::string option = "formfieldoption" + id;
            select += ", " + column + " AS " + name + "_src, " + option + ".value AS " + name;
            joins +=
                "LEFT JOIN formfieldoption AS " + option + " ON " + column + " = " + option + ".formfieldoptionid ";
        } else if (type == "username" || type == "updatedby") {
            const std::string user = type == "username" ? "f.userid" : "f.updatedby";
            select += ", " + user + " AS " + name + "_src, s" + id + ".username AS " + name;
            joins += "LEFT JOIN security s" + id + " ON " + user + "=s" + id + ".userid ";
        } else if (type == "created" || type == "updated" || type == "viewhash" || type == "edithash") {
            select += ", f." + type + " AS " + name + "_src, f." + type + " AS " + name;
        } else if (type == "recordid") {
            select += ", f.replyid AS " + name + "_src, f.replyid AS " + name;
        } else if (type == "boolean") {
            select += ", " + column + " AS " + name + "_src, CASE WHEN " + column +
                      " = 0 THEN 'No' ELSE 'Yes' END AS " + name;
        } else if (type == "formlink") {
            select +=
                ", CAST(CONCAT(" + column + "_targetformid, '_', " + column + ") AS CHAR(50)) AS " + name + "_src";
            const long targetForm = platform::CLng(fields->Fields()["targetformfeatureid"].Value());
            if (targetForm >= 1) {
                const std::string tf = std::to_string(targetForm);
                select += ", COALESCE(fl" + id + ".navigationfield, '') AS " + name;
                joins += "LEFT JOIN form_" + tf + " fl" + id + " ON " + column + " = fl" + id + ".replyid AND " +
                         column + "_targetformid = " + tf + " ";
            } else if (platform::CLng(fields->Fields()["targetqueryfeatureid"].Value()) > 0) {
                select += ", '" + std::string(kLinkMarker) + "' AS " + name;
                linkColumns->insert(name);
            } else {
                select += ", '' AS " + name;
            }
        } else if (type == "multiformlink" || type == "productfamily") {
            select += ", '" + std::string(kLinkMarker) + "' AS " + name;
            linkColumns->insert(name);
        } else if (type == "image" || type == "file") {
            // A path relative to the site ("../...") becomes an address under the visit's base address.
            const std::string path = base.empty() ? column
                                                  : "CASE WHEN LEFT(" + column + ", 3) = '../' THEN CONCAT('" +
                                                        Common::SqlEscape(base) + "', SUBSTRING(" + column +
                                                        ", 3)) ELSE " + column + " END";
            select += ", " + path + " AS " + name + "_src, " + path + " AS " + name;
        } else {
            select += ", " + column + " AS " + name + "_src, " + column;
        }
    }
    if (fieldCount) {
        *fieldCount = count;
    }
    if (count == 0) {
        return nullptr;
    }
    return db->RunQuery("SELECT " + select + " FROM form_" + fid + " f " + joins +
                        " WHERE f.replyid=" + std::to_string(recordId) + ";");
}

platform::Dictionary wqForm::GetRecordLinkValueDict(long recordId) {
    platform::Dictionary values;
    values.Set(platform::Variant("formid"), platform::Variant(std::to_string(FeatureId())));
    for (long offset = 0;; offset += kFieldsPerPage) {
        long count = 0;
        std::set<std::string> linkColumns;
        auto rs = GetRecordFieldPageRs(recordId, offset, &count, &linkColumns);
        if (!rs) {
            break;
        }
        if (rs->Eof()) {
            forms::RaiseInvalid(kClassName,
                                "Form " + std::to_string(FeatureId()) + " has no record " + std::to_string(recordId));
        }
        auto& columns = rs->Fields();
        for (long i = 0; i < columns.Count(); ++i) {
            const std::string name = columns[i].Name();
            const std::string value = Common::GetFieldStr(columns[i]);
            if (value != kLinkMarker || !linkColumns.contains(name)) {
                values.Set(platform::Variant(name), platform::Variant(value));
                continue;
            }
            std::string texts;
            std::string ids;
            ResolveLinkMarker(name, recordId, texts, ids);
            values.Set(platform::Variant(name), platform::Variant(texts));
            values.Set(platform::Variant(name + "_src"), platform::Variant(ids));
        }
        // A short page was the last one.
        if (count < kFieldsPerPage) {
            break;
        }
    }
    return values;
}

void wqForm::ResolveLinkMarker(const std::string& column, long recordId, std::string& texts, std::string& ids) {
    texts.clear();
    ids.clear();
    const long fieldId = std::stol(column.substr(column.find('_') + 1));
    auto field = GetField(fieldId);
    if (!field) {
        return;
    }
    const long targetForm = field->targetFormFeatureId();
    if (targetForm >= 1) {
        const std::string tf = std::to_string(targetForm);
        for (auto rs =
                 Utility()->Features()->Forms()->GetFormLinkRs(fieldId, recordId, targetForm, false, false, {}, 0);
             rs && !rs->Eof(); rs->MoveNext()) {
            texts += ", " + Common::GetFieldStr(rs->Fields()["navigationfield"]);
            ids += "," + tf + "_" + std::to_string(platform::CLng(rs->Fields()["replyid"].Value()));
        }
    } else if (field->TargetQueryFeatureId() > 0) {
        auto page =
            Utility()->Features()->FormTemplates()->GetFormTemplate(field->TargetQueryFeatureId())->GetOutputPage2();
        const long textField = field->TargetQueryTextFieldId();
        page->SetRecordLinkFieldIds(field->TargetQueryValueFieldId(), textField);
        if (field->FieldType() == "formlink") {
            page->LinkQueryToSingleRecordLinkField(field->FeatureId(), fieldId, recordId);
        } else {
            page->LinkQueryToMultiRecordLinkField(fieldId, recordId);
        }
        const std::string textColumn = "field_" + std::to_string(textField);
        for (auto rs = page->GetRecordsRs(); rs && !rs->Eof(); rs->MoveNext()) {
            ids += "," + Common::GetFieldStr(rs->Fields()["recordlinkvalue"]);
            texts += ", " + Common::GetFieldStr(rs->Fields()[textColumn]);
        }
    }
    if (!ids.empty()) {
        texts.erase(0, 2);
        ids.erase(0, 1);
    }
}

} // namespace wq
