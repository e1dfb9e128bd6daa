// The view renderers, the search views and the pager of later work: not built yet.
#include "core/common/NotBuilt.h"
#include "page/text/StandardTextFormatter.h"

namespace wq::page {

namespace {
constexpr std::string_view kClass = "StandardTextFormatter";
}

std::string StandardTextFormatter::ExportCsv(Feature&, QueryOutputPage&, bool, EmbedParam&, std::string_view) {
    RaiseNotBuilt(kClass, "ExportCsv");
}
std::string StandardTextFormatter::TableView(QueryOutputPage&, formTemplate&, FormTemplateInstance*, Feature&,
                                             EmbedParam&) {
    RaiseNotBuilt(kClass, "TableView");
}
std::string StandardTextFormatter::DropDownView(formTemplate&, FormTemplateView&, QueryOutputPage&,
                                                FormTemplateInstance*) {
    RaiseNotBuilt(kClass, "DropDownView");
}
std::string StandardTextFormatter::CalendarView(formTemplate&, FormTemplateView&, QueryOutputPage&,
                                                FormTemplateInstance*) {
    RaiseNotBuilt(kClass, "CalendarView");
}
std::string StandardTextFormatter::TickerView(formTemplate&, FormTemplateView&, QueryOutputPage&,
                                              FormTemplateInstance*) {
    RaiseNotBuilt(kClass, "TickerView");
}
std::string StandardTextFormatter::IFrameView(formTemplate&, FormTemplateView&, QueryOutputPage&, FormTemplateInstance*,
                                              EmbedParam&) {
    RaiseNotBuilt(kClass, "IFrameView");
}
std::string StandardTextFormatter::CategoryView(formTemplate&, FormTemplateView&, QueryOutputPage&,
                                                FormTemplateInstance*) {
    RaiseNotBuilt(kClass, "CategoryView");
}
std::string StandardTextFormatter::RedirectView(formTemplate&, Feature&, FormTemplateView&, QueryOutputPage&,
                                                FormTemplateInstance*, EmbedParam&) {
    RaiseNotBuilt(kClass, "RedirectView");
}
std::string StandardTextFormatter::RssView(formTemplate&, FormTemplateView&, QueryOutputPage&, long, std::string_view,
                                           long, EmbedParam&) {
    RaiseNotBuilt(kClass, "RssView");
}
std::string StandardTextFormatter::VCardView(formTemplate&, FormTemplateView&, QueryOutputPage&, long, std::string_view,
                                             long, EmbedParam&) {
    RaiseNotBuilt(kClass, "VCardView");
}
bool StandardTextFormatter::ApplySearchString(QueryOutputPage&, long) {
    RaiseNotBuilt(kClass, "ApplySearchString");
}
void StandardTextFormatter::LogSearch(FormTemplateInstance*, QueryOutputPage&) {
    RaiseNotBuilt(kClass, "LogSearch");
}
std::string StandardTextFormatter::GetSearchViewOutput(long, long, bool, long, EmbedParam&, long) {
    RaiseNotBuilt(kClass, "GetSearchViewOutput");
}
std::string StandardTextFormatter::GetSearchedForHeader(Feature&, std::string_view) {
    RaiseNotBuilt(kClass, "GetSearchedForHeader");
}
std::string StandardTextFormatter::GetQbeCriteriaText(formTemplate&) {
    RaiseNotBuilt(kClass, "GetQbeCriteriaText");
}
bool StandardTextFormatter::ViewHasPager(FormTemplateView*, long) {
    RaiseNotBuilt(kClass, "ViewHasPager");
}
std::string StandardTextFormatter::GetPagerHtml(Feature&, PageData&, std::string_view, std::string_view) {
    RaiseNotBuilt(kClass, "GetPagerHtml");
}

} // namespace wq::page
