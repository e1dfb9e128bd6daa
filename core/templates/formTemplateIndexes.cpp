// The query index upkeep: the indexes a template's search views and criteria need on the record tables of its form
// sources, registered per template in queryindex so that an index goes only when no template needs it any more.
//
// A template needs, on the column of each form field that feeds (through a form source, querytable type 2) an
// output field playing a role of GetIndexedViewRoles in one of its search views, a full-text index (indextype 1)
// when the field's data kind is text and a standard one (0) otherwise; and a standard index on the column of each
// field its placed instances' criteria compare. A standard index on a text column takes its first 15 characters.
// The index of a column is named by GetQueryIndexName. Index changes run under a named lock per site, so that two
// visits cannot drop an index the other has just registered.
#include "core/templates/formTemplate.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/common/Utilities.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace wq {

namespace {

constexpr long kIndexLockSeconds = 30;
// The characters of a text column a standard query index covers.
constexpr std::string_view kTextPrefix = "(15)";

std::string N(long value) {
    return std::to_string(value);
}

long LongOf(platform::Recordset& rs, const char* column) {
    const platform::Variant& value = rs.Fields()[column].Value();
    return value.IsNull() ? 0 : platform::CLng(value);
}

// One index of the register: the form (srctableid), the form field (srcfieldid) and the kind (indextype).
using IndexKey = std::tuple<long, long, long>;

std::string LockName(IUtility& utility) {
    auto site = utility.Site();
    return "wq_queryindex_" + N(site ? site->SiteId() : 0);
}

// The server's type of the column of the table ("" when the table or the column is missing).
std::string ColumnType(DB& db, const std::string& table, const std::string& column) {
    auto rs = db.RunQuery("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                          "TABLE_NAME = '" +
                          table + "' AND COLUMN_NAME = '" + column + "';");
    return rs && !rs->Eof() ? Common::GetFieldStr(rs->Fields()["DATA_TYPE"]) : std::string();
}

bool IsTextColumn(std::string_view type) {
    return type == "varchar" || type == "char" || type == "text" || type == "tinytext" || type == "mediumtext" ||
           type == "longtext";
}

// The column of a form field as its current type names it ("" when the field has no column of its own).
std::string FieldColumn(DB& db, long fieldId) {
    auto rs = db.RunQuery("SELECT type FROM formfield WHERE formfieldid = " + N(fieldId) + ";");
    const std::string column = wqForms::GetFieldColumnName(
        fieldId, rs && !rs->Eof() ? Common::GetFieldStr(rs->Fields()["type"]) : std::string("text"), 0);
    return patterns::IsSqlIdentifier(column) ? column : std::string();
}

// Drops the index of the register key from the record table when no row of any template names it.
void DropIfUnregistered(DB& db, Databases& databases, const IndexKey& key) {
    const auto& [form, field, kind] = key;
    auto rows = db.RunQuery("SELECT queryid FROM queryindex WHERE tabletype = " + N(QuerySrcTableTypeForm) +
                            " AND srctableid = " + N(form) + " AND srcfieldid = " + N(field) +
                            " AND indextype = " + N(kind) + " LIMIT 1;");
    if (!rows || !rows->Eof()) {
        return;
    }
    const std::string column = FieldColumn(db, field);
    const std::string table = "form_" + N(form);
    if (column.empty() || ColumnType(db, table, column).empty()) {
        return;
    }
    const std::string index = FormTemplates::GetQueryIndexName(column, kind);
    if (databases.IndexExists(table, index, &db)) {
        databases.DropIndex(table, index, &db);
    }
}

} // namespace

void formTemplate::CheckIndexes() {
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto databases = utility->DataBases();
    const std::string id = N(featureId_);
    const DbNamedLock lock(db, LockName(*utility), kIndexLockSeconds);
    if (!lock.Held()) {
        throw Error(ErrorNumber::InvalidProcedureCall, "formTemplate",
                    "The query indexes of template " + id + " are being changed by another visit");
    }

    // ---- what the template needs: register key -> the field's type
    std::map<IndexKey, std::string> needed;
    const std::string sources = " INNER JOIN queryfieldsrc qfs ON qfs.queryfieldid = ftf.formtemplatefieldid INNER "
                                "JOIN querytable qt ON qt.querytableid = qfs.querytableid INNER JOIN formfield ff ON "
                                "ff.formfieldid = qfs.srcfieldid AND ff.featureid = qt.srcid WHERE ftf.featureid = " +
                                id + " AND qt.queryid = " + id + " AND qt.type = " + N(QuerySrcTableTypeForm);
    for (auto rs = db->RunQuery(
             "SELECT DISTINCT qt.srcid, qfs.srcfieldid, ff.type FROM formtemplateviewfield ftvf INNER JOIN "
             "formtemplateview ftv ON ftv.formtemplateviewfeatureid = ftvf.formtemplateviewfeatureid INNER JOIN "
             "formtemplatefield ftf ON ftf.formtemplatefieldid = ftvf.formtemplatefieldid" +
             sources + " AND ftv.formtemplatefeatureid = " + id + " AND ftv.formtemplateviewtype = " +
             N(FormTemplateSearchView) + " AND ftvf.formtemplateviewfieldtype IN(" +
             Common::CleanIdList(FormTemplateViews::GetIndexedViewRoles()) + ");");
         rs && !rs->Eof(); rs->MoveNext()) {
        const std::string type = Common::GetFieldStr(rs->Fields()["type"]);
        const long kind =
            wqForms::GetFieldDataType(type) == DataFeedStringPrimitive ? DBIndexTypeFullText : DBIndexTypeStandard;
        needed[{LongOf(*rs, "srcid"), LongOf(*rs, "srcfieldid"), kind}] = type;
    }
    for (auto rs = db->RunQuery("SELECT DISTINCT qt.srcid, qfs.srcfieldid, ff.type FROM formtemplateinstancefield "
                                "ftif INNER JOIN formtemplateinstance fti ON fti.formtemplateinstanceid = "
                                "ftif.formtemplateinstanceid INNER JOIN formtemplatefield ftf ON "
                                "ftf.formtemplatefieldid = ftif.formtemplatefieldid" +
                                sources + " AND fti.formtemplateid = " + id + ";");
         rs && !rs->Eof(); rs->MoveNext()) {
        needed[{LongOf(*rs, "srcid"), LongOf(*rs, "srcfieldid"), DBIndexTypeStandard}] =
            Common::GetFieldStr(rs->Fields()["type"]);
    }

    // ---- the indexes, each made when missing; a need the column cannot serve is left out
    std::set<IndexKey> made;
    for (const auto& [key, type] : needed) {
        const auto& [form, field, kind] = key;
        const std::string column = wqForms::GetFieldColumnName(field, type, 0);
        const std::string table = "form_" + N(form);
        if (!patterns::IsSqlIdentifier(column)) {
            continue;
        }
        const std::string columnType = ColumnType(*db, table, column);
        if (columnType.empty() || (kind == DBIndexTypeFullText && !IsTextColumn(columnType))) {
            continue;
        }
        const std::string columns =
            column + (kind == DBIndexTypeStandard && IsTextColumn(columnType) ? std::string(kTextPrefix) : "");
        databases->AddIndexIfMissing(table, FormTemplates::GetQueryIndexName(column, kind), columns,
                                     kind == DBIndexTypeFullText, db.get());
        if (utility->IsShutDown()) {
            return;
        }
        made.insert(key);
    }

    // ---- the register of this template follows
    std::set<IndexKey> registered;
    for (auto rs = db->RunQuery("SELECT srctableid, srcfieldid, indextype FROM queryindex WHERE queryid = " + id +
                                " AND tabletype = " + N(QuerySrcTableTypeForm) + ";");
         rs && !rs->Eof(); rs->MoveNext()) {
        registered.insert({LongOf(*rs, "srctableid"), LongOf(*rs, "srcfieldid"), LongOf(*rs, "indextype")});
    }
    std::vector<IndexKey> unneeded;
    {
        DbTransaction transaction(db, utility);
        for (const IndexKey& key : made) {
            if (registered.count(key)) {
                continue;
            }
            const auto& [form, field, kind] = key;
            if (db->ExecuteQuery("INSERT INTO queryindex(queryid, tabletype, srctableid, srcfieldid, indextype) "
                                 "VALUES(" +
                                 id + ", " + N(QuerySrcTableTypeForm) + ", " + N(form) + ", " + N(field) + ", " +
                                 N(kind) + ");") < 0) {
                return;
            }
        }
        for (const IndexKey& key : registered) {
            if (made.count(key)) {
                continue;
            }
            const auto& [form, field, kind] = key;
            if (db->ExecuteQuery("DELETE FROM queryindex WHERE queryid = " + id +
                                 " AND tabletype = " + N(QuerySrcTableTypeForm) + " AND srctableid = " + N(form) +
                                 " AND srcfieldid = " + N(field) + " AND indextype = " + N(kind) + ";") < 0) {
                return;
            }
            unneeded.push_back(key);
        }
        if (!transaction.Commit()) {
            return;
        }
    }
    for (const IndexKey& key : unneeded) {
        DropIfUnregistered(*db, *databases, key);
        if (utility->IsShutDown()) {
            return;
        }
    }
}

void FormTemplates::CheckIndexes(std::string_view templateIds) {
    const std::string list = Common::CleanIdList(templateIds);
    if (list.empty()) {
        return;
    }
    auto utility = Utility();
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        // An id that is no 32-bit number above 0 names no template.
        const long templateId = Common::ToLong(platform::Variant(item), 0);
        if (templateId < 1 || std::to_string(templateId) != item) {
            continue;
        }
        GetFormTemplate(templateId)->CheckIndexes();
        if (!utility || utility->IsShutDown()) {
            return;
        }
    }
}

void FormTemplates::CheckTemplateIndexes(std::string_view templateIds) {
    CheckIndexes(templateIds);
}

void FormTemplates::CheckSrcFieldViewIndex(long srcFieldId, std::string_view column, std::string_view table,
                                           long dataKind) {
    (void)column;
    (void)table;
    auto utility = Utility();
    auto db = utility->SiteDB();
    // A site made before its first form or query has no register yet.
    if (!utility->DataBases()->TableExists("", "queryindex", db.get())) {
        return;
    }
    std::vector<long> templates;
    std::set<IndexKey> unfit;
    for (auto rs = db->RunQuery("SELECT queryid, srctableid, indextype FROM queryindex WHERE tabletype = " +
                                N(QuerySrcTableTypeForm) + " AND srcfieldid = " + N(srcFieldId) + ";");
         rs && !rs->Eof(); rs->MoveNext()) {
        const long templateId = LongOf(*rs, "queryid");
        if (std::find(templates.begin(), templates.end(), templateId) == templates.end()) {
            templates.push_back(templateId);
        }
        // A full-text index serves text only.
        if (LongOf(*rs, "indextype") == DBIndexTypeFullText && dataKind != DataFeedStringPrimitive) {
            unfit.insert({LongOf(*rs, "srctableid"), srcFieldId, DBIndexTypeFullText});
        }
    }
    if (templates.empty()) {
        return;
    }
    {
        const DbNamedLock lock(db, LockName(*utility), kIndexLockSeconds);
        if (!lock.Held()) {
            throw Error(ErrorNumber::InvalidProcedureCall, "FormTemplates",
                        "The query indexes of field " + N(srcFieldId) + " are being changed by another visit");
        }
        for (const IndexKey& key : unfit) {
            const auto& [form, field, kind] = key;
            if (db->ExecuteQuery("DELETE FROM queryindex WHERE tabletype = " + N(QuerySrcTableTypeForm) +
                                 " AND srctableid = " + N(form) + " AND srcfieldid = " + N(field) +
                                 " AND indextype = " + N(kind) + ";") < 0) {
                return;
            }
            DropIfUnregistered(*db, *utility->DataBases(), key);
        }
    }
    // Each template that indexed the field makes what the new kind needs (the column may have changed its shape).
    for (const long templateId : templates) {
        GetFormTemplate(templateId)->CheckIndexes();
        if (utility->IsShutDown()) {
            return;
        }
    }
}

} // namespace wq
