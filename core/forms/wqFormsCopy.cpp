// Copying a form into a new feature of the form component: its form row and record table, its fields with their
// record-table columns and choices, the field embeds of its texts, its events, its navigation expression and
// settings, and with the copy type "withdata" its records, links, stored choices, secure files and the query
// instances embedded in its rich text. The new rows remember their origin (formfield.copiedformfieldid,
// formfieldoption.copiedformfieldoptionid), and ids are mapped through those columns in SQL.
//
// The columns come from the same helper as field editing (one ALTER per field), so a copied table equals one built
// field by field, its indexes included. The records, links and stored choices are copied by a fixed number of
// statements (none per record), in one transaction after the column changes. Paths of record files stay inside the
// site's folders (the file service refuses any other).
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/email/CopiedFormEmailFormatter.h"
#include "core/events/wqEvents.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/forms/FormFieldExpression.h"
#include "core/forms/FormFieldExpressions.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormField.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <string>
#include <vector>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForms";
// The embed major type of a form input field in a form's texts.
constexpr long kFormInputFieldEmbed = 23;
// The placed-instance type of a query embedded in a record's rich text.
constexpr long kFormRecordEmbedInstanceType = 4;

long LongOf(platform::Recordset& rs, std::string_view column) {
    return platform::CLng(rs.Fields()[column].Value());
}

bool BoolOf(platform::Recordset& rs, std::string_view column) {
    return LongOf(rs, column) != 0;
}

// A field of the new form as its copied row gives it.
struct CopiedField {
    long newId = 0;
    long oldId = 0;
    std::string type;
    bool indexed = false;
};

} // namespace

void wqForms::CopyForm(long sourceFeatureId, long newFeatureId, std::string_view copyType) {
    auto utility = Utility();
    auto db = forms::SiteDbOf(utility.get(), kClassName);
    const std::string src = forms::IdText(sourceFeatureId, kClassName, "Form feature");
    const std::string dst = forms::IdText(newFeatureId, kClassName, "Form feature");
    auto site = utility->Site();
    const long siteId = site ? site->SiteId() : 0;
    if (siteId < 1) {
        forms::RaiseInvalid(kClassName, "A form is copied only on a site");
    }
    const bool withData = copyType == "withdata";
    RequireCopyBuilt(sourceFeatureId);
    const auto stopped = [&utility] { return utility->IsShutDown(); };
    auto features = utility->Features();

    // The form row, the empty record table and the field rows.
    CreateForm(siteId, newFeatureId);
    if (stopped()) {
        return;
    }
    Databases::RowCopyOptions fieldCopy;
    fieldCopy.overrides = {{"featureid", dst}};
    fieldCopy.idColumn = "formfieldid";
    fieldCopy.copiedIdColumn = "copiedformfieldid";
    if (utility->DataBases()->CopyTableRows("formfield", "formfield", "featureid = " + src, db.get(), fieldCopy) < 0) {
        return;
    }

    // The columns, the navigation field, the column lists of the data copy and the choices of every new field.
    auto source = GetForm(sourceFeatureId);
    source->EnsureLoaded();
    std::vector<CopiedField> fields;
    {
        auto rs = db->RunQuery(
            "SELECT formfieldid, copiedformfieldid, type, indexed FROM formfield WHERE featureid = " + dst +
            " ORDER BY formfieldid;");
        if (!rs) {
            return;
        }
        for (; !rs->Eof(); rs->MoveNext()) {
            fields.push_back({LongOf(*rs, "formfieldid"), LongOf(*rs, "copiedformfieldid"),
                              Common::GetFieldStr(rs->Fields()["type"]), BoolOf(*rs, "indexed")});
        }
    }
    long navigationFieldId = 0;
    std::string sourceColumns;
    std::string targetColumns;
    std::vector<long> choiceFields;
    platform::Dictionary optionMap;
    for (const CopiedField& field : fields) {
        // The navigation field follows its copy whatever its type: a created or updated field gives the copy's
        // records their texts as it gives the source's.
        if (field.oldId == source->NavigationFieldFormFieldId()) {
            navigationFieldId = field.newId;
        }
        if (!FieldTypeHasValueColumn(field.type)) {
            continue;
        }
        const std::string oldColumn = "field_" + std::to_string(field.oldId);
        const std::string newColumn = "field_" + std::to_string(field.newId);
        AddFieldColumns(newFeatureId, field.newId, field.type);
        if (field.type == "formlink" && !stopped()) {
            // As the type change gives a new link field its target column's index.
            utility->DataBases()->AddIndexIfMissing("form_" + dst, newColumn + "_targetformid_idx",
                                                    newColumn + "_targetformid", false, db.get());
        }
        if (stopped()) {
            return;
        }
        if (field.indexed) {
            // The row came indexed from its source: the new column takes its index as a saved field does.
            if (db->ExecuteQuery("UPDATE formfield SET indexed = 0 WHERE formfieldid = " + std::to_string(field.newId) +
                                 ";") < 0) {
                return;
            }
            GetField2(field.newId)->SetIndexed(true);
            if (stopped()) {
                return;
            }
        }
        const bool files = field.type == "file" || field.type == "image";
        if (files || field.type == "dhtml") {
            // Relative links into the source feature's folder point into the new feature's folder.
            sourceColumns += ", REPLACE(" + oldColumn + ", '../" + src + "/', '../" + dst + "/')";
        } else {
            sourceColumns += ", " + oldColumn;
        }
        targetColumns += ", " + newColumn;
        if (field.type == "formlink") {
            sourceColumns += ", " + oldColumn + "_targetformid";
            targetColumns += ", " + newColumn + "_targetformid";
        } else if (files) {
            sourceColumns += ", " + oldColumn + "_filesize, " + oldColumn + "_filetype";
            targetColumns += ", " + newColumn + "_filesize, " + newColumn + "_filetype";
        }
        if (field.type.find("option") == std::string::npos) {
            continue;
        }
        choiceFields.push_back(field.newId);
        auto options =
            db->RunQuery("SELECT formfieldoptionid, value, sequence FROM formfieldoption WHERE formfieldid = " +
                         std::to_string(field.oldId) + " ORDER BY sequence, formfieldoptionid;");
        if (!options) {
            return;
        }
        auto builder = utility->DataBases()->GetQueryBuilder();
        for (; !options->Eof(); options->MoveNext()) {
            const long oldOption = LongOf(*options, "formfieldoptionid");
            builder->Clear();
            builder->AddLongField("formfieldid", field.newId);
            builder->AddStringField("value", Common::GetFieldStr(options->Fields()["value"]));
            builder->AddLongField("sequence", LongOf(*options, "sequence"));
            builder->AddLongField("copiedformfieldoptionid", oldOption);
            const long newOption = static_cast<long>(builder->ExecuteSiteInsert(*db, "formfieldoption"));
            if (stopped() || newOption < 1) {
                return;
            }
            optionMap.Set(platform::Variant(oldOption), platform::Variant(newOption));
        }
    }

    // The field embeds of the new feature's texts name the copied fields.
    features->Texts()->RemapEmbedMinorsInFeatureTexts(siteId, kFormInputFieldEmbed,
                                                      "SELECT formfieldid, copiedformfieldid FROM wq_" +
                                                          std::to_string(siteId) +
                                                          ".formfield WHERE featureid = " + dst,
                                                      "copiedformfieldid", "formfieldid", newFeatureId, 1);
    if (stopped()) {
        return;
    }

    // The events, for a source that has any.
    if (auto events = utility->Events(); events && events->FeatureHasEvents(sourceFeatureId)) {
        auto fieldRs = GetForm(newFeatureId)->GetFieldRs();
        if (!fieldRs) {
            return;
        }
        CopiedFormEmailFormatter formatter;
        formatter.Configure(utility.get(), fieldRs);
        platform::Dictionary fieldMap;
        for (fieldRs->MoveFirst(); !fieldRs->Eof(); fieldRs->MoveNext()) {
            fieldMap.Set(platform::Variant(LongOf(*fieldRs, "copiedformfieldid")),
                         platform::Variant(LongOf(*fieldRs, "formfieldid")));
        }
        fieldRs->MoveFirst();
        auto sourceFeature = features->GetFeature(sourceFeatureId);
        auto newFeature = features->GetFeature(newFeatureId);
        events->CopyFeatureEvents(*sourceFeature, *newFeature, fieldMap, optionMap, formatter);
        formatter.ShutDown();
        fieldRs->Close();
        if (stopped()) {
            return;
        }
    }

    // A navigation expression of its own.
    long expressionId = 0;
    if (const long sourceExpression = source->NavigationFieldFormFieldExpressionId(); sourceExpression > 0) {
        auto copy = FormFieldExpressions()->CopyExpression(sourceExpression, newFeatureId);
        if (stopped() || !copy) {
            return;
        }
        expressionId = copy->FormFieldExpressionId();
    }

    auto files = utility->FileManagement();
    if (!withData) {
        // The new folder started as a copy of the source's, record files included; a copy without data keeps none.
        files->DeleteRelativeFolder(dst + "/records", false);
    } else {
        // The records (their ids, owners and dates; the hashes stay empty and the navigation texts are
        // made again below), the links of the copied fields and the stored choices, all or none.
        DbTransaction transaction(db, utility.get());
        const std::string fixed = "replyid, userid, created, updated, updatedby";
        if (db->ExecuteQuery("INSERT INTO form_" + dst + " (" + fixed + targetColumns + ") SELECT " + fixed +
                             sourceColumns + " FROM form_" + src + ";") < 0) {
            return;
        }
        if (db->ExecuteQuery("INSERT INTO formlink (formfieldid, srcrecordid, objrecordid, productlinkprice, "
                             "productlinkdefault, objformid) SELECT ff.formfieldid, fl.srcrecordid, fl.objrecordid, "
                             "fl.productlinkprice, fl.productlinkdefault, fl.objformid FROM formlink fl INNER JOIN "
                             "formfield ff ON ff.copiedformfieldid = fl.formfieldid WHERE ff.featureid = " +
                             dst + ";") < 0) {
            return;
        }
        for (const long fieldId : choiceFields) {
            // Every stored source option id becomes the id of its copy in one statement per field.
            const std::string column = "f.field_" + std::to_string(fieldId);
            if (db->ExecuteQuery("UPDATE form_" + dst + " f INNER JOIN formfieldoption o ON o.formfieldid = " +
                                 std::to_string(fieldId) + " AND o.copiedformfieldoptionid = " + column + " SET " +
                                 column + " = o.formfieldoptionid;") < 0) {
                return;
            }
        }
        if (!transaction.Commit()) {
            return;
        }
        // The secure record files.
        if (files->FolderExists(src + "/records", true)) {
            auto from = files->RelativeFolderExists(src + "/records", true);
            auto to = files->GetOrCreateRelativeFolder(dst + "/records", true);
            if (from && to) {
                files->CopyFileFolder(*from, *to);
            }
        }
        if (stopped()) {
            return;
        }
        // The query instances embedded in the records' rich text.
        if (const std::string richText = GetRichTextColumnList(newFeatureId, ""); !richText.empty()) {
            auto instances = features->FormTemplateInstances();
            instances->CopyInstancesOfCopiedBases(sourceFeatureId, newFeatureId, kFormRecordEmbedInstanceType, 0);
            if (stopped()) {
                return;
            }
            instances->RemapCopiedInstanceRefs(newFeatureId, "form_" + dst, "replyid", richText, "");
        }
    }
    if (stopped()) {
        return;
    }

    // The secure-files setting first, so that the form written below was read with it and moves no folder;
    // then the navigation settings, whose write rebuilds every record's navigation text.
    if (db->ExecuteQuery("UPDATE form SET securefiles = " + std::string(source->SecureFiles() ? "-1" : "0") +
                         " WHERE formfeatureid = " + dst + ";") < 0) {
        return;
    }
    auto copied = GetForm(newFeatureId);
    copied->EnsureLoaded();
    copied->NavigationFieldFormFieldId(navigationFieldId);
    if (expressionId > 0) {
        copied->NavigationFieldFormFieldExpressionId(expressionId);
    }
    copied->FormNavigationFieldTypeAsLong(source->FormNavigationFieldTypeAsLong());
    copied->Update();
}

} // namespace wq
