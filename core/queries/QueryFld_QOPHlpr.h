#pragma once
// The link helper of one output column (made by FormTemplateField.GetQOPHlpr for the page that asks): the
// query-field embeds of the page's texts that show the column, loaded once, and what they ask of it. The record
// links themselves (the FormLink and Embed elements of the record document) come with the record document's link
// operations and raise the not-built error until then.

#include "core/queries/QueryFld_QOPHlprEmbed.h"
#include "platform/automation/Variant.h"

#include <memory>
#include <optional>
#include <vector>

namespace wq {

class FormTemplateField;
class IUtility;
class QueryOutputPage;

class QueryFld_QOPHlpr {
public:
    QueryFld_QOPHlpr() = default;
    QueryFld_QOPHlpr(const QueryFld_QOPHlpr&) = delete;
    QueryFld_QOPHlpr& operator=(const QueryFld_QOPHlpr&) = delete;
    ~QueryFld_QOPHlpr() { ShutDown(); }

    // Keeps the three (the page and the column are not owned: the column owns this helper).
    void Configure(IUtility* utility, QueryOutputPage* page, FormTemplateField* column);
    void ShutDown();
    // The embeds of major type 14 of the page's TextIds whose minor is the column's query field id, in the order
    // the embed service returns them; none when the page has no TextIds.
    const std::vector<std::shared_ptr<QueryFld_QOPHlprEmbed>>& GetEmbeds();
    // The first embed whose query field format is a check box, radio or drop-down input (1 to 5); 0 when none.
    long GetFirstInputEmbedId();
    // Whether an embed's property of the type equals the value (numerically when both are numbers).
    bool HasEmbedWithValue(long propertyType, const platform::Variant& value);

private:
    IUtility* utility_ = nullptr;
    QueryOutputPage* page_ = nullptr;
    FormTemplateField* column_ = nullptr;
    std::optional<std::vector<std::shared_ptr<QueryFld_QOPHlprEmbed>>> embeds_;
};

} // namespace wq
