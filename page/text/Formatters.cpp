/*
 * Every member here passes className_ and its own method name to RaiseNotBuilt and does nothing
 * else; the parameters stay unnamed because none of them is read.
 */
#include "page/text/Formatters.h"

#include "core/common/NotBuilt.h"

namespace wq::page {

void ViewTextFormatter::Configure(WqClass&, formTemplate&, FormTemplateInstance*, Feature&, QueryOutputPage&,
                                  FormTemplateView*) {
    RaiseNotBuilt(className_, "Configure");
}
std::string ViewTextFormatter::GetViewHtml(EmbedParam&) {
    RaiseNotBuilt(className_, "GetViewHtml");
}


void NotBuiltWidget::Configure(WqClass&, std::shared_ptr<Feature>) {
    RaiseNotBuilt(className_, "Configure");
}
std::string NotBuiltWidget::GetHtml(EmbedParam&) {
    RaiseNotBuilt(className_, "GetHtml");
}

} // namespace wq::page
