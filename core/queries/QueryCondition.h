#pragma once
// One caller criterion of a query output page: the condition text (an operator and its value, already escaped) that
// the SQL parts builder puts behind the column of a query field in every table group that has it. The value kind says
// on which columns it may stand; a form id above 0 limits it to the table groups of that form (record-id criteria).

#include <string>
#include <string_view>

namespace wq {

// What kind of value a caller condition compares.
enum QueryConditionDataType : long {
    QueryConditionDateDataType = 0,
    QueryConditionStringDataType = 1,
    QueryConditionLongDataType = 2,
};

class QueryCondition {
public:
    void Configure(long fieldId, long valueKind, std::string_view sql) {
        fieldId_ = fieldId;
        valueKind_ = valueKind;
        sql_ = sql;
    }
    long FieldId() const noexcept { return fieldId_; }
    long ValueKind() const noexcept { return valueKind_; }
    const std::string& Sql() const noexcept { return sql_; }
    long FormId() const noexcept { return formId_; }
    void FormId(long formId) noexcept { formId_ = formId; }

private:
    long fieldId_ = 0;
    long valueKind_ = 0;
    std::string sql_;
    long formId_ = 0;
};

} // namespace wq
