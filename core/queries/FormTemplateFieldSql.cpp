// The SQL of an output column's source: its table alias and name and the expression that reads its value. Column
// names reach the statements only as built here: a form field's record-table column, a form link's fixed columns, a
// feed's own expression; a name that is not a plain identifier raises error 5 naming the template and the field.
#include "core/queries/FormTemplateField.h"

#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/forms/FormTypes.h"
#include "core/forms/wqForms.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplates.h"
#include "platform/automation/Error.h"

#include "core/common/Patterns.h"

#include <cctype>
#include <string>

namespace wq {

namespace {

constexpr long kInvalidSql = 5;

std::string FormLinkColumn(long srcFieldId) {
    switch (srcFieldId) {
    case FormLinkFieldSrcRecordId:
        return "srcrecordid";
    case FormLinkFieldObjRecordId:
        return "objrecordid";
    case FormLinkFieldProductLinkPrice:
        return "productlinkprice";
    case FormLinkFieldProductLinkDefault:
        return "productlinkdefault";
    case FormLinkFieldSequence:
        return "sequence";
    default:
        return {};
    }
}

} // namespace

std::string FormTemplateField::GetSrcTableAlias() {
    Load();
    return "t" + std::to_string(queryTableId_);
}

std::string FormTemplateField::GetSrcTableName() {
    Load();
    return Util()->Features()->FormTemplates()->GetSrcTableName(queryTableType_, srcFieldComponentId_,
                                                                srcFieldFeatureId_);
}

std::string FormTemplateField::GetSrcColumnSql(bool includeAlias) {
    Load();
    const std::string alias = includeAlias ? GetSrcTableAlias() : std::string();
    std::string column;
    std::string sql;
    switch (queryTableType_) {
    case QuerySrcTableTypeDataFeed:
        sql = Util()->Features()->DataFeeds()->GetStandardFieldSql(alias, srcFieldComponentId_, srcFieldFeatureId_,
                                                                   dataFeedFieldType_);
        break;
    case QuerySrcTableTypeFormLink:
        column = FormLinkColumn(srcFieldId_);
        break;
    case QuerySrcTableTypeForm:
        column = wqForms::GetFieldColumnName(srcFieldId_, formFieldType_, subType_);
        // The link types keep their values in formlink: the record table has no column for them.
        if (column == "NULL") {
            return column;
        }
        break;
    default:
        return {};
    }
    if (queryTableType_ != QuerySrcTableTypeDataFeed) {
        if (!patterns::IsSqlIdentifier(column)) {
            throw Error(kInvalidSql, "FormTemplateField",
                        "The query " + std::to_string(featureId_) + " names no valid column for its field " +
                            std::to_string(queryFieldId_) + " (query table " + std::to_string(queryTableId_) + ")");
        }
        sql = alias + "." + column;
    }
    if (!includeAlias && !sql.empty()) {
        sql.erase(0, 1);
        // An expression over an aliased table has no form without its alias.
        if (sql.find('.') != std::string::npos) {
            return {};
        }
    }
    return sql;
}

std::string FormTemplateField::GetSrcFieldSql(bool pattern) {
    Load();
    return Util()->Features()->FormTemplates()->GetSrcFieldSql(srcFieldComponentId_, srcFieldFeatureId_, srcFieldId_,
                                                               formDataType_, dataFeedFieldType_, dataFeedDataType_,
                                                               pattern);
}

std::string FormTemplateField::GetFormSrcFieldSql() {
    Load();
    return Util()->Features()->FormTemplates()->GetFormSrcFieldSql(
        srcFieldComponentId_, srcFieldFeatureId_, srcFieldId_, formDataType_, dataFeedFieldType_, dataFeedDataType_);
}

} // namespace wq
