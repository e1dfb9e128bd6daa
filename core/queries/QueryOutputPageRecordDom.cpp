// The record document of a query page: the formatting members the views and the link helper call.

#include "core/queries/QueryOutputPage.h"

#include "core/queries/FormTemplateField.h"

namespace wq {

std::string QueryOutputPage::FormatFieldValue(FormTemplateField& column, std::string_view value, bool noAffixes) {
    return column.FormatValue(*this, value, noAffixes);
}

std::string QueryOutputPage::FormatFieldValueById(long queryFieldId, std::string_view unformattedValue) {
    auto column = GetFirstTableGroupField(queryFieldId);
    return column ? FormatFieldValue(*column, unformattedValue, false) : std::string();
}

} // namespace wq
