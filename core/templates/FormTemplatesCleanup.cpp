// Clean-up of query definitions that point at removed sources: the query fields a form field unites with others,
// the references of removed form and data feed fields, the removal of query fields with every row that names them,
// the removal of source tables, and the name of a query index.
#include "core/templates/FormTemplates.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <string>

namespace wq {

namespace {

constexpr std::string_view kClassName = "FormTemplates";
constexpr long kFormTemplateComponent = 1200;

std::shared_ptr<DB> SiteDbOf(ServicePtr<IUtility> utility) {
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClassName), "FormTemplates is not configured");
    }
    return db;
}

using patterns::IsSqlIdentifier;

} // namespace

void FormTemplates::DeleteTemplate(long featureId) {
    GetFormTemplate(featureId)->Delete();
}

void FormTemplates::DeleteUnionFieldsOfFormField(long formFieldId) {
    auto utility = Utility();
    if (!utility || !utility->Features() || !utility->Features()->GetComponentTypeInstalled(kFormTemplateComponent)) {
        return;
    }
    const std::string ids = utility->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT qfs.queryfieldid FROM querytable qt INNER JOIN queryfieldsrc qfs ON qt.querytableid = "
        "qfs.querytableid INNER JOIN queryfieldsrc qfs2 ON qfs.queryfieldid = qfs2.queryfieldid WHERE qt.type = 2 "
        "AND qfs.srcfieldid <> qfs2.srcfieldid AND qfs.srcfieldid = " +
            std::to_string(formFieldId) + ";",
        "queryfieldid");
    if (!ids.empty()) {
        DeleteQueryFields(ids);
    }
}

void FormTemplates::DeleteQueryFields(std::string_view queryFieldIds) {
    const std::string list = Common::CleanIdList(queryFieldIds);
    if (list.empty()) {
        return;
    }
    auto db = SiteDbOf(Utility());
    const std::string statements[] = {
        "DELETE FROM formtemplatefield WHERE formtemplatefieldid IN(" + list + ");",
        "DELETE FROM queryfieldsrc WHERE queryfieldid IN(" + list + ");",
        "DELETE FROM formtemplatefieldformat WHERE fieldid IN(" + list + ") OR (value IN (" + list +
            ") AND formattype IN(2, 3, 4));",
        "DELETE FROM formtemplatefieldlinkparam WHERE (type IN(0, 6) AND baseid IN(" + list + ")) OR paramfieldid IN(" +
            list + ");",
        "UPDATE formtemplateinstance SET emailfieldid = 0 WHERE emailfieldid IN(" + list + ");",
        "DELETE FROM formtemplateinstancefield WHERE formtemplatefieldid IN(" + list + ");",
        "DELETE FROM formtemplateviewfield WHERE formtemplatefieldid IN(" + list + ");",
        "UPDATE formtemplatefield SET linkformtemplatefieldid = 0 WHERE linkformtemplatefieldid IN(" + list + ");",
    };
    // All eight or none: a query field half removed would leave sources and formats naming no field.
    DbTransaction transaction(db, Utility());
    for (const std::string& statement : statements) {
        if (db->ExecuteQuery(statement) < 0) {
            return;
        }
    }
    transaction.Commit();
}

void FormTemplates::DeleteFormFieldReferences(std::string_view formFieldIds) {
    auto utility = Utility();
    if (!utility || !utility->Features() || !utility->Features()->GetComponentTypeInstalled(kFormTemplateComponent)) {
        return;
    }
    const std::string list = Common::CleanIdList(formFieldIds);
    if (list.empty()) {
        return;
    }
    auto db = SiteDbOf(utility);
    // The criteria and the query fields go together: criteria gone with their fields still there, or the reverse,
    // would leave a query half pointing at removed fields.
    DbTransaction transaction(db, utility);
    if (db->ExecuteQuery("DELETE FROM formtemplateinstancefield WHERE operator='FORMFIELD' AND value IN(" + list +
                         ");") < 0) {
        return;
    }
    DeleteSourceFieldReferences(list, QuerySrcTableTypeForm);
    transaction.Commit();
}

void FormTemplates::DeleteFormQueryTables(long formFeatureId) {
    DeleteSourceQueryTables(formFeatureId, QuerySrcTableTypeForm);
}

void FormTemplates::DeleteDataFeedQueryTables(long dataFeedFeatureId) {
    DeleteSourceQueryTables(dataFeedFeatureId, 0);
}

void FormTemplates::DeleteSourceQueryTables(long sourceId, long tableType) {
    auto utility = Utility();
    if (!utility || !utility->Features() || !utility->Features()->GetComponentTypeInstalled(kFormTemplateComponent)) {
        return;
    }
    // Only the source tables go: the field sources and joins of their fields are removed with the fields, which
    // the removing service hands to DeleteFormFieldReferences or DeleteDataFeedFieldReferences.
    SiteDbOf(utility)->ExecuteQuery("DELETE FROM querytable WHERE srcid = " + std::to_string(sourceId) +
                                    " AND type = " + std::to_string(tableType) + ";");
}

void FormTemplates::DeleteDataFeedFieldReferences(std::string_view dataFeedFieldIds) {
    auto utility = Utility();
    if (!utility || !utility->Features() || !utility->Features()->GetComponentTypeInstalled(kFormTemplateComponent)) {
        return;
    }
    DeleteSourceFieldReferences(dataFeedFieldIds, 0);
}

void FormTemplates::DeleteSourceFieldReferences(std::string_view srcFieldIds, long tableType) {
    const std::string list = Common::CleanIdList(srcFieldIds);
    if (list.empty()) {
        return;
    }
    auto utility = Utility();
    auto db = SiteDbOf(utility);
    const std::string clause = "FROM querytable qt INNER JOIN queryfieldsrc qfs ON qt.querytableid = "
                               "qfs.querytableid WHERE qt.type = " +
                               std::to_string(tableType) + " AND qfs.srcfieldid IN(" + list + ");";
    DbTransaction transaction(db, utility);
    const std::string queryFieldIds =
        utility->DataBases()->GetCommaSeparatedListFromQuery("SELECT qfs.queryfieldid " + clause, "queryfieldid");
    if (Common::CleanIdList(queryFieldIds).empty()) {
        return;
    }
    std::string templateIds;
    if (tableType == 0) {
        // Gathered before anything goes: afterwards no row would tell which templates used the fields.
        templateIds =
            utility->DataBases()->GetCommaSeparatedListFromQuery("SELECT DISTINCT qt.queryid " + clause, "queryid");
    }
    DeleteQueryFields(queryFieldIds);
    if (!transaction.Commit()) {
        return;
    }
    // Index changes are DDL, which would commit an open transaction: they follow the commit.
    if (!Common::CleanIdList(templateIds).empty()) {
        CheckTemplateIndexes(templateIds);
    }
}

std::string FormTemplates::GetQueryIndexName(std::string_view column, long indexKind) {
    if (!IsSqlIdentifier(column)) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kClassName),
                    "The column '" + std::string(column) + "' of a query index is no identifier");
    }
    return std::string(column) + "_qi" + std::to_string(indexKind);
}

} // namespace wq
