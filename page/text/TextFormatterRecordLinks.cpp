// The inputs of record-link fields: the option sources they read, the effective value of a field, the form field's
// input with its filter levels and the criterion input of a query-by-example form.
#include "core/common/NotBuilt.h"
#include "core/forms/wqFormField.h"
#include "page/text/FilterOptionSources.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"

namespace wq::page {

std::shared_ptr<IFilterOptionSource>
TextFormatter::CreateFormFilterOptionSource(std::shared_ptr<wqFormField> field,
                                            const platform::Dictionary* embedPropertyDict, long filterFieldId,
                                            long filterRecordId) {
    std::shared_ptr<FormFilterOptionSource> source = Formatters().NewFormFilterOptionSource();
    source->Configure(Page(), std::move(field), embedPropertyDict);
    source->SetFilter(filterFieldId, filterRecordId);
    return source;
}

std::shared_ptr<IFilterOptionSource>
TextFormatter::CreateQueryFilterOptionSource(std::shared_ptr<wqFormField> field,
                                             const platform::Dictionary* embedPropertyDict) {
    std::shared_ptr<QueryFilterOptionSource> source = Formatters().NewQueryFilterOptionSource();
    source->Configure(Page(), std::move(field), embedPropertyDict);
    return source;
}

std::string TextFormatter::GetQueryFilterFirstSelection(IFilterOptionSource& source) {
    auto* query = dynamic_cast<QueryFilterOptionSource*>(&source);
    std::string first = query ? query->GetFirstSelection() : std::string();
    return first.empty() ? "0_0" : first;
}

std::string TextFormatter::GetRecordLinkInput(std::shared_ptr<wqFormField>, std::string_view, std::string_view,
                                              std::string_view, bool) {
    RaiseNotBuilt("TextFormatter", "GetRecordLinkInput");
}

} // namespace wq::page
