// Record creation: the new row with its creation values, the fields' defaults and two fresh hashes, and for a
// save-as the base record's values and link rows, in one transaction.
#include "core/forms/wqForm.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqForms.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/data/queryBuilder.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForm";

std::string FieldText(platform::Recordset& rs, std::string_view column) {
    return Common::GetFieldStr(rs.Fields()[column]);
}

long FieldLong(platform::Recordset& rs, std::string_view column) {
    return platform::CLng(rs.Fields()[column].Value());
}

long ToLong(std::string_view text) {
    return Common::ToLong(platform::Variant(std::string(text)), 0);
}

// Adds the creation value or default of one field (a row of the creation-field query) to the new row.
void AddCreationValue(queryBuilder& builder, platform::Recordset& field, std::string_view referer,
                      std::string_view clientIp, std::string_view pageReferer, std::string_view serverIp) {
    const std::string type = FieldText(field, "type");
    const std::string column = "field_" + std::to_string(FieldLong(field, "formfieldid"));
    const std::string defaultValue = FieldText(field, "defaultvalue");
    if (type == "creationreferer") {
        builder.AddStringField(column, referer);
    } else if (type == "creationip") {
        builder.AddStringField(column, clientIp);
    } else if (type == "creationserverip") {
        builder.AddStringField(column, serverIp);
    } else if (type == "creationpagereferer") {
        builder.AddStringField(column, pageReferer);
    } else if (type == "text" || type == "memo" || type == "dhtml" || type == "image") {
        builder.AddStringField(column, defaultValue);
    } else if (type == "ddloption" || type == "radiooption") {
        builder.AddLongField(column, ToLong(defaultValue));
    } else if (type == "formlink") {
        long recordId = 0;
        long targetFormId = 0;
        auto link = wqForms::GetLinkValueRegExp();
        if (auto matches = link->Execute(defaultValue); matches.Count() > 0) {
            targetFormId = ToLong(matches.Item(0).SubMatchText(0));
            recordId = ToLong(matches.Item(0).SubMatchText(1));
        } else {
            recordId = ToLong(defaultValue);
            targetFormId = recordId >= 1 ? FieldLong(field, "targetformfeatureid") : 0;
        }
        builder.AddLongField(column, recordId);
        builder.AddLongField(column + "_targetformid", targetFormId);
    } else if (type == "date") {
        if (platform::IsDate(platform::Variant(defaultValue))) {
            builder.AddDateField(column, platform::CDate(platform::Variant(defaultValue)));
        } else if (const std::string date = wqForms::ExpandRelativeDate(defaultValue); !date.empty()) {
            builder.AddField(column, "'" + date + "'");
        }
        // anything else leaves the column at its default
    } else if (type == "boolean" && defaultValue == "-1") {
        builder.AddBoolField(column, true);
    }
}

// The base record's value of one copied field, by the field's data kind; link fields are not copied column by
// column. Whether a value was added.
bool AddCopiedValue(InsertUpdateQueryBuilder& builder, platform::Recordset& base, std::string_view type, long fieldId) {
    const std::string column = "field_" + std::to_string(fieldId);
    const platform::Variant& value = base.Fields()[column].Value();
    switch (wqForms::GetFieldDataType(type)) {
    case DataFeedLongPrimitive:
        builder.AddLongUpdateParam(column, platform::CLng(value));
        return true;
    case DataFeedStringPrimitive:
        if (type == "memo") {
            builder.AddLongStringUpdateParam(column, Common::GetFieldStr(base.Fields()[column]));
        } else {
            builder.AddStringUpdateParam(column, Common::GetFieldStr(base.Fields()[column]));
        }
        return true;
    case DataFeedDatePrimitive:
        builder.AddDateUpdateParam(column, platform::CDate(value));
        return true;
    case DataFeedCurrencyPrimitive:
        builder.AddCurrencyUpdateParam(column, platform::CCur(value));
        return true;
    case DataFeedBooleanPrimitive:
        builder.AddBoolUpdateParam(column, platform::CBool(value));
        return true;
    case DataFeedDoublePrimitive:
        builder.AddDoubleUpdateParam(column, platform::CDbl(value));
        return true;
    default:
        return false;
    }
}

} // namespace

std::shared_ptr<wqFormRecord> wqForm::CreateRecord3(long creationUserId, std::string_view creationReferer,
                                                    std::string_view creationClientIp,
                                                    std::string_view creationPageReferer, long baseRecordId,
                                                    std::string_view creationServerIp) {
    EnsureLoaded();
    if (featureId_ < 1) {
        forms::RaiseInvalid(kClassName, "The feature has no form: no record can be made in it.");
    }
    const std::string table = RecordTable();
    const std::string feature = std::to_string(featureId_);
    auto db = forms::SiteDbOf(utility_, kClassName);
    auto forms = utility_->Features()->Forms();
    if (baseRecordId > 0) {
        forms->CheckRecordEmbedSeam(featureId_, "");
    }

    auto builder = utility_->DataBases()->GetQueryBuilder();
    builder->AddDateField("created", platform::Now());
    builder->AddLongField("userid", creationUserId);
    {
        auto fields = db->RunQuery(
            "SELECT ff.formfieldid, ff.type, ff.defaultvalue, ff.targetformfeatureid FROM formfield ff WHERE "
            "ff.featureId = " +
            feature +
            " AND (ff.type IN('creationreferer', 'creationip', 'creationpagereferer', 'creationserverip') OR (ff.type "
            "IN('radiooption', 'ddloption', 'text', 'image', 'formlink', 'date', 'boolean', 'dhtml', 'memo') AND "
            "ff.defaultvalue <> ''));");
        if (!fields) {
            return nullptr;
        }
        for (; !fields->Eof(); fields->MoveNext()) {
            AddCreationValue(*builder, *fields, creationReferer, creationClientIp, creationPageReferer,
                             creationServerIp);
        }
    }
    const std::string viewHash = wqForms::NewRecordHash();
    std::string editHash = wqForms::NewRecordHash();
    while (editHash == viewHash) {
        editHash = wqForms::NewRecordHash();
    }
    builder->AddStringField("viewhash", viewHash);
    builder->AddStringField("edithash", editHash);

    DbTransaction transaction(db, utility_);
    const long recordId = static_cast<long>(builder->ExecuteSiteInsert(*db, table));
    if (recordId < 1) {
        return nullptr;
    }
    if (baseRecordId > 0) {
        const std::string base = std::to_string(baseRecordId);
        auto copied = db->RunQuery("SELECT formfieldid, type FROM formfield WHERE featureid = " + feature +
                                   " AND (type REGEXP '" + wqForms::GetSystemFieldTypePattern() +
                                   "' = 0 OR (recreateforsaveas = 0 AND type IN('creationreferer', 'creationip', "
                                   "'creationserverip', 'creationpagereferer')));");
        if (!copied) {
            return nullptr;
        }
        if (!copied->Eof() || !recreateUserIdForSaveAs_) {
            auto baseRow = db->RunQuery("SELECT * FROM " + table + " WHERE replyid = " + base + ";");
            if (!baseRow) {
                return nullptr;
            }
            if (!baseRow->Eof()) {
                auto update = utility_->DataBases()->GetInsertUpdateQueryBuilder();
                bool any = false;
                if (!recreateUserIdForSaveAs_) {
                    update->AddLongUpdateParam("userid", FieldLong(*baseRow, "userid"));
                    any = true;
                }
                for (; !copied->Eof(); copied->MoveNext()) {
                    const std::string type = FieldText(*copied, "type");
                    if (wqForms::FieldTypeHasValueColumn(type) &&
                        AddCopiedValue(*update, *baseRow, type, FieldLong(*copied, "formfieldid"))) {
                        any = true;
                    }
                }
                if (any) {
                    update->TableName(table);
                    update->WhereClause("replyid = " + std::to_string(recordId));
                    update->ExecuteUpdateQuery(*db);
                }
                update->ShutDown();
                if (utility_->IsShutDown()) {
                    return nullptr;
                }
            }
        }
        if (db->ExecuteQuery("INSERT INTO formlink(formfieldid, srcrecordid, objrecordid, objformid, productlinkprice, "
                             "productlinkdefault, sequence) SELECT fl.formfieldid, " +
                             std::to_string(recordId) +
                             ", fl.objrecordid, fl.objformid, fl.productlinkprice, fl.productlinkdefault, fl.sequence "
                             "FROM formlink fl INNER JOIN formfield ff ON fl.formfieldid = ff.formfieldid WHERE "
                             "fl.srcrecordid = " +
                             base + " AND ff.featureid = " + feature + ";") < 0) {
            return nullptr;
        }
        forms->DeleteUnreferencedRecordEmbeds(featureId_, recordId, "");
    }
    if (!transaction.Commit()) {
        return nullptr;
    }
    auto record = std::make_shared<wqFormRecord>();
    record->ConfigureNew(utility_, featureId_, recordId);
    return record;
}

} // namespace wq
