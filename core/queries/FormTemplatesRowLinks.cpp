// FormTemplates.GetRowLinkConditions: for each row of a placed query's rows, the WHERE condition that picks what the
// row links to, built from the template's link parameters, its record-link columns and its output fields' columns.
#include "core/templates/FormTemplates.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/common/Utilities.h"
#include "core/queries/FormTemplateField.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wq {

namespace {

constexpr long kInvalidSql = 5;

std::string N(long value) {
    return std::to_string(value);
}

bool IsRecordLink(long primitiveType) {
    return primitiveType == DataFeedSingleRecordLinkPrimitive || primitiveType == DataFeedMultiRecordLinkPrimitive;
}

// The "form_<n>.replyids=<ids>" items of a parameter text that name at least one record, joined by "&".
std::string RecordIdParamText(std::string_view paramString) {
    std::string result;
    std::size_t start = 0;
    // The "<=" lets the last item end at the end of the text: there find gives npos, min turns it
    // into the size, and start then moves one past it, which ends the loop.
    while (start <= paramString.size()) {
        const std::size_t end = std::min(paramString.find('&', start), paramString.size());
        const std::string_view item = paramString.substr(start, end - start);
        // Moved on before the tests below, so an item skipped with continue cannot be met again.
        start = end + 1;
        constexpr std::string_view kHead = "form_", kTail = ".replyids=";
        if (!item.starts_with(kHead)) {
            continue;
        }
        std::size_t digits = kHead.size();
        while (digits < item.size() && item[digits] >= '0' && item[digits] <= '9') {
            ++digits;
        }
        // The order of the tests matters: the ids are cut out only once the tail has matched, so
        // that offset lies within the item. "form_12.replyids=3,4&x=1" gives
        // "form_12.replyids=3,4", while "form_.replyids=3" has no digits and is dropped.
        if (digits == kHead.size() || item.substr(digits, kTail.size()) != kTail ||
            Common::CleanIdList(item.substr(digits + kTail.size())).empty()) {
            continue;
        }
        if (!result.empty()) {
            result += "&";
        }
        result += item;
    }
    return result;
}

// The value of a parent row as an SQL operand of the column's type: whole numbers and record links through ToLong,
// other numbers in their invariant form, dates through SqlDateTime, texts escaped.
std::string SqlOperand(const platform::Variant& value, long primitiveType) {
    switch (primitiveType) {
    case DataFeedLongPrimitive:
    case DataFeedBooleanPrimitive:
    case DataFeedSingleRecordLinkPrimitive:
        return N(Common::ToLong(value, 0));
    case DataFeedDatePrimitive:
        return "'" + Common::SqlDateTime(value) + "'";
    default:
        return "'" + Common::SqlEscape(value) + "'";
    }
}

} // namespace

// Works in three steps: the query fields that links pass on, the columns and form tables of the
// row's table group, then one condition per row. A row that yields no piece adds no entry, so the
// result can be shorter than the rows and its places do not match row numbers.
std::vector<std::string> FormTemplates::GetRowLinkConditions(FormTemplateInstance& instance, bool flag,
                                                             platform::Recordset& parentRows,
                                                             std::string_view paramString) {
    (void)flag;
    std::vector<std::string> conditions;
    if (parentRows.State() != platform::adStateOpen || parentRows.RecordCount() < 1) {
        return conditions;
    }
    const long templateId = instance.FormTemplateId();
    const bool applyParams = instance.ApplyParameterString();
    auto db = Utility()->SiteDB();
    auto utilities = Utility()->GetVisit()->Utilities();

    // 1. The link targets: the query fields that a link of the template passes as a parameter.
    std::set<long> named;
    if (auto targets = GetTemplateLinkParamRs(templateId)) {
        for (; !targets->Eof(); targets->MoveNext()) {
            const platform::Variant& param = targets->Fields()["paramfieldid"].Value();
            // A link parameter without a field, or of another type than a query field, names no
            // output column and is passed over.
            if (!param.IsNull() &&
                Common::ToLong(targets->Fields()["type"].Value(), -1) == QueryLinkParamTypeQueryField) {
                named.insert(Common::ToLong(param, 0));
            }
        }
    }
    if (named.empty()) {
        return conditions;
    }

    // The caller's position in its rows is left as it was.
    auto rows = parentRows.Clone();
    rows->MoveFirst();
    const bool rowsNameGroup = rows->Fields().Exists("tablegroupid");
    long firstGroup = 0;
    // Rows without a tablegroupid column are all taken as rows of the template's first table
    // group; a template without groups gives no conditions.
    if (!rowsNameGroup) {
        auto groups = GetTableGroupRs(templateId);
        if (!groups || groups->Eof()) {
            return conditions;
        }
        firstGroup = Common::ToLong(groups->Fields()["tablegroupid"].Value(), 0);
    }

    // Differs from 0, the number a row without a readable group gets, so the first such row still
    // loads its columns.
    long group = -1;
    struct Column {
        std::shared_ptr<FormTemplateField> field;
        std::string sql;
    };
    std::vector<Column> columns;
    std::vector<std::pair<long, long>> formTables;
    std::string recordIdText;
    for (; !rows->Eof(); rows->MoveNext()) {
        const long rowGroup = rowsNameGroup ? Common::ToLong(rows->Fields()["tablegroupid"].Value(), 0) : firstGroup;
        // 2. A new group: its output fields (checked before anything else is read), then its form tables.
        if (rowGroup != group) {
            group = rowGroup;
            columns.clear();
            formTables.clear();
            if (auto fields = GetFieldWithSrcRs(group)) {
                for (; !fields->Eof(); fields->MoveNext()) {
                    auto field = std::make_shared<FormTemplateField>();
                    field->ConfigureFromRs(Utility(), *fields);
                    // The field has to be configured first, since its id comes from the recordset
                    // row.
                    if (!named.contains(field->QueryFieldId())) {
                        continue;
                    }
                    // A form's or form link's column is checked there; the alias is built from a number.
                    std::string sql = field->GetSrcColumnSql(true);
                    if (!patterns::IsSqlIdentifier(field->GetSrcTableAlias())) {
                        throw Error(kInvalidSql, "FormTemplates",
                                    "The query " + N(templateId) + " names no valid table for its field " +
                                        N(field->QueryFieldId()));
                    }
                    // A field whose SQL is empty or "NULL" is kept as well: the record-link pieces
                    // need its target form and alias, not its column.
                    columns.push_back({field, std::move(sql)});
                }
            }
            if (applyParams) {
                auto tables =
                    db->RunQuery("SELECT querytableid, srcid FROM querytable WHERE queryid = " + N(templateId) +
                                 " AND type = 2 AND tablegroupid = " + N(group) + ";");
                for (; tables && !tables->Eof(); tables->MoveNext()) {
                    formTables.emplace_back(Common::ToLong(tables->Fields()["querytableid"].Value(), 0),
                                            Common::ToLong(tables->Fields()["srcid"].Value(), 0));
                }
            } else {
                recordIdText = RecordIdParamText(paramString);
            }
        }
        // Without applied parameters, rows yield conditions only when the caller's text names at
        // least one record.
        if (!applyParams && recordIdText.empty()) {
            continue;
        }
        // 3. The row's pieces.
        std::string condition;
        // Puts " AND " before every piece, the first included; those five characters are cut off
        // again when the row's condition is stored.
        auto add = [&](const std::string& piece) {
            if (!piece.empty()) {
                condition += " AND " + piece;
            }
        };
        if (applyParams) {
            for (const auto& [tableId, formId] : formTables) {
                // The rows carry the record id of a form table under the table's number: query
                // table 7 is looked up as "t7replyid". A table without such a column, or a row
                // with no record in it, adds nothing.
                const std::string recordColumn = "t" + N(tableId) + "replyid";
                if (!rows->Fields().Exists(recordColumn)) {
                    continue;
                }
                const long recordId = Common::ToLong(rows->Fields()[recordColumn].Value(), 0);
                if (recordId <= 0) {
                    continue;
                }
                for (const Column& column : columns) {
                    FormTemplateField& field = *column.field;
                    // Only record-link fields that point to this table's form can hold its record.
                    if (!IsRecordLink(field.PrimitiveType()) || field.SrcFieldTargetFormFeatureId() != formId) {
                        continue;
                    }
                    // The value handed over is form and record together: record 345 of form 12
                    // goes in as "12:345".
                    add(utilities->CombineConditions(static_cast<DataFeedPrimitiveType>(field.PrimitiveType()),
                                                     field.GetSrcTableAlias(), field.srcFieldId(), "=",
                                                     {N(formId) + ":" + N(recordId)}));
                }
            }
        }
        for (const Column& column : columns) {
            FormTemplateField& field = *column.field;
            // A multi-record link has no column of its own; its records are the record-link condition's.
            if (column.sql.empty() || column.sql == "NULL" ||
                field.PrimitiveType() == DataFeedMultiRecordLinkPrimitive) {
                continue;
            }
            const std::string qf = "field_" + N(field.QueryFieldId());
            // The "_src" column is preferred where the rows have it: for query field 31 that is
            // "field_31_src", otherwise "field_31". With neither column the field is left out of
            // the condition.
            const std::string valueColumn = rows->Fields().Exists(qf + "_src") ? qf + "_src" : qf;
            if (!rows->Fields().Exists(valueColumn)) {
                continue;
            }
            const platform::Variant& value = rows->Fields()[valueColumn].Value();
            // A null needs IS NULL, because "= NULL" matches no row in SQL. For a column
            // "t4.sequence" of the long type, the value 17 gives "t4.sequence = 17".
            add(value.IsNull() ? column.sql + " IS NULL"
                               : column.sql + " = " + SqlOperand(value, field.PrimitiveType()));
        }
        if (!condition.empty()) {
            // Drops the leading " AND ": " AND t4.a = 1 AND t4.b = 2" is stored as "t4.a = 1 AND
            // t4.b = 2".
            conditions.push_back(condition.substr(5));
        }
    }
    return conditions;
}

} // namespace wq
