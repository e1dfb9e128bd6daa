/*
 * Answers calls to StandardTextFormatter members by handing the class name and the member's name
 * to RaiseNotBuilt, so the report tells which member was reached. Those bodies read none of their
 * arguments, hence the unnamed parameters. Only Configure and ShutDown touch the object's state:
 * one stores the caller's page, the other clears it together with child_. Some signatures also
 * have definitions in the Queries, Search, Table and Seams files; C++ allows a program one
 * definition of each, so the two must not be linked together.
 */
#include "page/text/StandardTextFormatter.h"

#include "core/common/NotBuilt.h"

namespace wq::page {

// There is no return statement: this body, like the others with a return type, relies on
// RaiseNotBuilt not coming back, because running off the end of such a function is undefined
// behaviour in C++.
std::string StandardTextFormatter::ExpandOptionString(std::string_view) {
    RaiseNotBuilt("StandardTextFormatter", "ExpandOptionString");
}
std::string StandardTextFormatter::GetNavRoute(Feature&, std::string_view) {
    RaiseNotBuilt("StandardTextFormatter", "GetNavRoute");
}
std::string StandardTextFormatter::GetTitle(Feature&, std::string_view) {
    RaiseNotBuilt("StandardTextFormatter", "GetTitle");
}
// TableView calls this for each cell with a null EmbedParam and 0, so the pointer cannot be taken
// as set.
std::string StandardTextFormatter::GetQueryFieldElHtml(const platform::XmlNode&, EmbedParam*, long) {
    RaiseNotBuilt("StandardTextFormatter", "GetQueryFieldElHtml");
}
std::string StandardTextFormatter::FormatText(long, std::string_view, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "FormatText");
}
std::string StandardTextFormatter::ExpandTag(long, const platform::Match&, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "ExpandTag");
}
std::string StandardTextFormatter::ExpandEmbedTags(long, std::string_view, EmbedParam&, ITextFormatter*) {
    RaiseNotBuilt("StandardTextFormatter", "ExpandEmbedTags");
}
std::string StandardTextFormatter::GetViewPreviewOutput(long, long, std::string_view, std::string_view) {
    RaiseNotBuilt("StandardTextFormatter", "GetViewPreviewOutput");
}
// ExpandQueryInstanceTag comes here last, and only when the view is due. A tag that ends in a
// search form or the no-criteria phrase does not reach this call. The instance is passed as a
// shared pointer, so it stays alive for the length of the call.
std::string StandardTextFormatter::GetViewOutput(formTemplate&, std::shared_ptr<FormTemplateInstance>, long,
                                                 EmbedParam&, long, std::string_view, std::string_view) {
    RaiseNotBuilt("StandardTextFormatter", "GetViewOutput");
}
long StandardTextFormatter::GetAncestorNavId(std::string_view, long) {
    RaiseNotBuilt("StandardTextFormatter", "GetAncestorNavId");
}
// The methods in the Queries, Search and Table files get the request, the visit and the style
// sheets through this accessor and use the reference without a check. Returning a reference leaves
// no way to answer "no page", so raising is the only signal. This body does not read page_, so
// Configure has no influence on it.
WqClass& StandardTextFormatter::Page() const {
    RaiseNotBuilt("StandardTextFormatter", "Page");
}
std::string StandardTextFormatter::DoExpandEmbedTags(long, std::string_view, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "DoExpandEmbedTags");
}
std::string StandardTextFormatter::ExpandLocalText(long, std::string_view, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "ExpandLocalText");
}
std::string StandardTextFormatter::GetWidgetHtml(long, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "GetWidgetHtml");
}
std::string StandardTextFormatter::GetComponentWidgetHtml(std::shared_ptr<Feature>, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "GetComponentWidgetHtml");
}
std::string StandardTextFormatter::GetSiteLink(long, const platform::Match&) {
    RaiseNotBuilt("StandardTextFormatter", "GetSiteLink");
}
std::string StandardTextFormatter::GetLoginLink(const platform::Match&) {
    RaiseNotBuilt("StandardTextFormatter", "GetLoginLink");
}
std::string StandardTextFormatter::GetPanelTitleHtml(long, const platform::Match&, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "GetPanelTitleHtml");
}
std::string StandardTextFormatter::GetPanelContentHtml(long, const platform::Match&, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "GetPanelContentHtml");
}
std::string StandardTextFormatter::GetStandaloneSearchViewHtml(long, std::string_view) {
    RaiseNotBuilt("StandardTextFormatter", "GetStandaloneSearchViewHtml");
}
std::string StandardTextFormatter::GetCurrentFeatureHtml(long, std::string_view, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "GetCurrentFeatureHtml");
}
std::string StandardTextFormatter::GetAncestorAbstract(Feature&, std::string_view, EmbedParam&, long) {
    RaiseNotBuilt("StandardTextFormatter", "GetAncestorAbstract");
}
std::string StandardTextFormatter::GetInternalSearchHtml(const platform::Match&) {
    RaiseNotBuilt("StandardTextFormatter", "GetInternalSearchHtml");
}
std::string StandardTextFormatter::ExpandQueryInstanceTag(long, EmbedParam&, long, std::string_view) {
    RaiseNotBuilt("StandardTextFormatter", "ExpandQueryInstanceTag");
}
std::string StandardTextFormatter::AddRecordsHeaderAndPager(Feature&, QueryOutputPage&, std::string_view,
                                                            FormTemplateInstance*, EmbedParam&, long, bool) {
    RaiseNotBuilt("StandardTextFormatter", "AddRecordsHeaderAndPager");
}
std::string StandardTextFormatter::ExportCsv(Feature&, QueryOutputPage&, bool, EmbedParam&, std::string_view) {
    RaiseNotBuilt("StandardTextFormatter", "ExportCsv");
}
// The query page, template and feature are references and must exist, while the instance is a
// pointer and may be null as far as the type goes. The same holds for the other view members that
// take an instance.
std::string StandardTextFormatter::TableView(QueryOutputPage&, formTemplate&, FormTemplateInstance*, Feature&,
                                             EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "TableView");
}
std::string StandardTextFormatter::DropDownView(formTemplate&, FormTemplateView&, QueryOutputPage&,
                                                FormTemplateInstance*) {
    RaiseNotBuilt("StandardTextFormatter", "DropDownView");
}
std::string StandardTextFormatter::CalendarView(formTemplate&, FormTemplateView&, QueryOutputPage&,
                                                FormTemplateInstance*) {
    RaiseNotBuilt("StandardTextFormatter", "CalendarView");
}
std::string StandardTextFormatter::TickerView(formTemplate&, FormTemplateView&, QueryOutputPage&,
                                              FormTemplateInstance*) {
    RaiseNotBuilt("StandardTextFormatter", "TickerView");
}
std::string StandardTextFormatter::IFrameView(formTemplate&, FormTemplateView&, QueryOutputPage&, FormTemplateInstance*,
                                              EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "IFrameView");
}
std::string StandardTextFormatter::CategoryView(formTemplate&, FormTemplateView&, QueryOutputPage&,
                                                FormTemplateInstance*) {
    RaiseNotBuilt("StandardTextFormatter", "CategoryView");
}
std::string StandardTextFormatter::RedirectView(formTemplate&, Feature&, FormTemplateView&, QueryOutputPage&,
                                                FormTemplateInstance*, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "RedirectView");
}
std::string StandardTextFormatter::RssView(formTemplate&, FormTemplateView&, QueryOutputPage&, long, std::string_view,
                                           long, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "RssView");
}
std::string StandardTextFormatter::VCardView(formTemplate&, FormTemplateView&, QueryOutputPage&, long, std::string_view,
                                             long, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "VCardView");
}
// The Seams file has a body for the same signature that raises with the same two names, so a call
// is reported alike whichever of the two is linked.
std::string StandardTextFormatter::ListView(formTemplate&, FormTemplateView&, QueryOutputPage&, FormTemplateInstance*,
                                            std::string_view, Feature&, EmbedParam&) {
    RaiseNotBuilt("StandardTextFormatter", "ListView");
}
// Raising differs from returning false: in the Search file, false is a normal answer and means a
// simple search without words.
bool StandardTextFormatter::ApplySearchString(QueryOutputPage&, long) {
    RaiseNotBuilt("StandardTextFormatter", "ApplySearchString");
}
// With no return value this could end quietly, yet it raises as well. Even a null instance is
// reported here, which the body in the Search file passes over in silence.
void StandardTextFormatter::LogSearch(FormTemplateInstance*, QueryOutputPage&) {
    RaiseNotBuilt("StandardTextFormatter", "LogSearch");
}
// Nothing is pushed on the embed stack before the raise, so the call leaves no key behind.
std::string StandardTextFormatter::GetSearchViewOutput(long, long, bool, long, EmbedParam&, long) {
    RaiseNotBuilt("StandardTextFormatter", "GetSearchViewOutput");
}
std::string StandardTextFormatter::GetSearchedForHeader(Feature&, std::string_view) {
    RaiseNotBuilt("StandardTextFormatter", "GetSearchedForHeader");
}
std::string StandardTextFormatter::GetQbeCriteriaText(formTemplate&) {
    RaiseNotBuilt("StandardTextFormatter", "GetQbeCriteriaText");
}
// Takes the view by pointer where the view renderers take a reference, so null is a possible
// argument.
bool StandardTextFormatter::ViewHasPager(FormTemplateView*, long) {
    RaiseNotBuilt("StandardTextFormatter", "ViewHasPager");
}
std::string StandardTextFormatter::GetPagerHtml(Feature&, PageData&, std::string_view, std::string_view) {
    RaiseNotBuilt("StandardTextFormatter", "GetPagerHtml");
}
// Keeps the address and not a copy: the page must outlive its use here, or ShutDown has to come
// first. A second call simply replaces the pointer and leaves child_ as it is.
void StandardTextFormatter::Configure(WqClass& page) {
    page_ = &page;
}
// Lets go of the page so that no pointer to it remains once the request's objects are gone. A
// repeated call changes nothing, and Configure is needed again before page_ points to a page.
void StandardTextFormatter::ShutDown() {
    page_ = nullptr;
    // Configure does not set this member, so after ShutDown it stays null until other code assigns
    // it.
    child_ = nullptr;
}

} // namespace wq::page
