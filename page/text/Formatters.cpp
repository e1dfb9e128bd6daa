#include "page/text/Formatters.h"

#include "core/common/NotBuilt.h"

namespace wq::page {

std::string NotBuiltTextFormatter::FormatText(long, std::string_view, EmbedParam&) {
    Raise("FormatText");
}
std::string NotBuiltTextFormatter::ExpandTag(long, const platform::Match&, EmbedParam&) {
    Raise("ExpandTag");
}
void NotBuiltTextFormatter::Raise(std::string_view member) const {
    RaiseNotBuilt(className_, member);
}

void ViewTextFormatter::Configure(WqClass&, formTemplate&, FormTemplateInstance*, Feature&, QueryOutputPage&,
                                  FormTemplateView*) {
    RaiseNotBuilt(className_, "Configure");
}
std::string ViewTextFormatter::GetViewHtml(EmbedParam&) {
    RaiseNotBuilt(className_, "GetViewHtml");
}


void NotBuiltPageWidget::Configure(WqClass&, std::shared_ptr<Feature>) {
    RaiseNotBuilt(className_, "Configure");
}
std::string NotBuiltPageWidget::GetHtml() {
    RaiseNotBuilt(className_, "GetHtml");
}
void NotBuiltWidget::Configure(WqClass&, std::shared_ptr<Feature>) {
    RaiseNotBuilt(className_, "Configure");
}
std::string NotBuiltWidget::GetHtml(EmbedParam&) {
    RaiseNotBuilt(className_, "GetHtml");
}

} // namespace wq::page
