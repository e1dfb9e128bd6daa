// Two small members of the output page that the placement's criteria and the filter joins share: the condition of a
// record-link column and a column value of the first record of another query.
#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/queries/FormTemplateField.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

namespace wq {

std::string QueryOutputPage::GetFormLinkCriteriaSql(FormTemplateField& column, std::string_view op,
                                                    const std::vector<std::string>& items, bool allOf) {
    return Utility()->GetVisit()->Utilities()->CombineConditions(
        static_cast<DataFeedPrimitiveType>(column.PrimitiveType()), column.GetSrcTableAlias(), column.srcFieldId(), op,
        items, allOf);
}

std::string QueryOutputPage::GetFirstRecordSrcValue(platform::Dictionary* values, std::string_view queryFieldId,
                                                    std::string_view defaultText) {
    const long id = Common::ToLong(platform::Variant(queryFieldId), 0);
    if (id <= 0 || !values) {
        return std::string(defaultText);
    }
    const platform::Variant key("field_" + std::to_string(id) + "_src");
    // A record without the column gives "" (and no item is added for it).
    if (!values->Exists(key)) {
        return {};
    }
    const platform::Variant& value = values->Item(key);
    return value.IsNull() ? std::string() : platform::CStr(value);
}

} // namespace wq
