// The list view's renderer, which hands its work to the list view formatter: not built yet.
#include "core/common/NotBuilt.h"
#include "page/text/StandardTextFormatter.h"

namespace wq::page {

namespace {
constexpr std::string_view kClass = "StandardTextFormatter";
}

std::string StandardTextFormatter::ListView(formTemplate&, FormTemplateView&, QueryOutputPage&, FormTemplateInstance*,
                                            std::string_view, Feature&, EmbedParam&) {
    RaiseNotBuilt(kClass, "ListView");
}

} // namespace wq::page
