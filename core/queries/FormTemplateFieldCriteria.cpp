// FormTemplateField: which criteria a column's source takes, whether they may be kept in a cookie, and the
// properties of the embeds placed in query fields.
#include "core/queries/FormTemplateField.h"

#include "core/common/Utilities.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/forms/wqForms.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "platform/automation/Dictionary.h"

#include <string>

namespace wq {

namespace {

// The literal value kind of a date (QueryInstanceFieldLiteralValueTypeDate).
constexpr long kLiteralValueTypeDate = 5;

} // namespace

std::vector<long> FormTemplateField::GetCriteriaValueTypes() {
    Load();
    std::vector<long> types;
    // The feed test comes first, so a feed column is looked up by its component and field type and
    // never by the form type word.
    if (QueryTableType() == QuerySrcTableTypeDataFeed) {
        types = Util()->Features()->DataFeeds()->GetFieldCriteriaValueTypes(SrcFieldComponentId(), DataFeedFieldType());
    } else if (SrcFieldComponentId() == FormComponent) {
        types = wqForms::GetAllowedValueTypes(FormDataType());
    }
    // This tests the list and not the kind of source: a feed or form date column whose own lookup
    // gave nothing gets the two date kinds too, while a list with entries is left as it is.
    if (types.empty() && PrimitiveType() == DataFeedDatePrimitive) {
        types = {QueryInstanceFieldLiteralValueType, QueryInstanceFieldRelativeDateValueType};
    }
    return types;
}

std::string FormTemplateField::GetCriteriaValueTypeStr() {
    std::string list;
    for (long type : GetCriteriaValueTypes()) {
        // The list is still empty only for the first type, so 0 and then 7 give "0" and then
        // "0,7", with no comma at either end.
        list += (list.empty() ? "" : ",") + std::to_string(type);
    }
    return list;
}

long FormTemplateField::GetLiteralValueType() {
    Load();
    long type = 0;
    if (QueryTableType() == QuerySrcTableTypeDataFeed) {
        type = Util()->Features()->DataFeeds()->GetFieldLiteralValueType(SrcFieldComponentId(), DataFeedFieldType());
    } else if (SrcFieldComponentId() == FormComponent) {
        type = wqForms::GetLiteralValueType(FormDataType());
    }
    // Here 0 means that no lookup gave a kind; a date column then ends with 5, and other columns
    // return the 0.
    if (type == 0 && PrimitiveType() == DataFeedDatePrimitive) {
        type = kLiteralValueTypeDate;
    }
    return type;
}

bool FormTemplateField::CanSaveInCookie() {
    Load();
    const long kind = PrimitiveType();
    // Record links are settled before any SQL is built, so they return true even when the source
    // has no form column.
    if (kind == DataFeedSingleRecordLinkPrimitive || kind == DataFeedMultiRecordLinkPrimitive) {
        return true;
    }
    return !GetFormSrcFieldSql().empty();
}

std::shared_ptr<platform::Dictionary> FormTemplateField::GetEmbedPropertyDict(std::string_view embedOptions) {
    Load();
    auto embeds = Util()->Features()->Texts()->TextEmbeds();
    // Starts as the whole text, so the options are complete if the marker lookup leaves them
    // untouched.
    std::string otherOptions(embedOptions);
    const long embedId = embeds->GetEmbedIdFromOptions(embedOptions, &otherOptions);
    auto properties = std::make_shared<platform::Dictionary>();
    if (embedId > 0) {
        *properties = embeds->GetEmbedPropertyDict(embedId);
    }
    // Must run after the embed's properties are in place: with "a" = 1 from the embed and "a" = 2
    // from the options, Set leaves 2.
    for (const auto& option : embeds->GetQueryFieldEmbedOptionsDict(otherOptions, PrimitiveType())) {
        properties->Set(option.key, option.item);
    }
    return properties;
}

} // namespace wq
