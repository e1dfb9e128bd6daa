#include "core/queries/QueryFld_QOPHlpr.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/IUtility.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

constexpr long kQueryFieldEmbed = 14; // TextEmbedQueryField

// A number as the variant holds it, or as its text reads; nothing for anything else.
std::optional<double> NumberOf(const platform::Variant& value) {
    if (value.IsNumber())
        return platform::CDbl(value);
    if (value.IsString() && platform::IsNumeric(value))
        return platform::CDbl(value);
    return std::nullopt;
}

} // namespace

void QueryFld_QOPHlpr::Configure(IUtility* utility, QueryOutputPage* page, FormTemplateField* column) {
    utility_ = utility;
    page_ = page;
    column_ = column;
}

void QueryFld_QOPHlpr::ShutDown() {
    if (embeds_)
        for (const auto& embed : *embeds_)
            embed->ShutDown();
    embeds_.reset();
    page_ = nullptr;
    column_ = nullptr;
    utility_ = nullptr;
}

const std::vector<std::shared_ptr<QueryFld_QOPHlprEmbed>>& QueryFld_QOPHlpr::GetEmbeds() {
    if (embeds_)
        return *embeds_;
    embeds_.emplace();
    if (page_ == nullptr || column_ == nullptr || utility_ == nullptr)
        return *embeds_;
    const std::string textIds = Common::CleanIdList(page_->TextIds());
    if (textIds.empty())
        return *embeds_;
    auto rs = utility_->Features()->Texts()->TextEmbeds()->GetTextEmbedsRs(textIds, kQueryFieldEmbed,
                                                                           column_->QueryFieldId());
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto embed = std::make_shared<QueryFld_QOPHlprEmbed>();
        embed->Configure(utility_, Common::ToLong(rs->Fields()["embedid"].Value(), 0));
        embeds_->push_back(std::move(embed));
    }
    return *embeds_;
}

long QueryFld_QOPHlpr::GetFirstInputEmbedId() {
    for (const auto& embed : GetEmbeds()) {
        const long format = Common::ToLong(embed->GetProperty(TextEmbedPropertyTypeQueryFieldFormat), 0);
        if (format > 0 && format < 6)
            return embed->EmbedId();
    }
    return 0;
}

bool QueryFld_QOPHlpr::HasEmbedWithValue(long propertyType, const platform::Variant& value) {
    const auto wanted = NumberOf(value);
    for (const auto& embed : GetEmbeds()) {
        const platform::Variant property = embed->GetProperty(propertyType);
        if (property.IsEmpty())
            continue;
        const auto number = NumberOf(property);
        if (wanted && number ? *wanted == *number : property == value)
            return true;
    }
    return false;
}

} // namespace wq
