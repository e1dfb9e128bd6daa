/*
 * Creates each product with std::make_shared and its default constructor, and hands it straight to
 * the caller. The factory keeps no reference, so the returned pointer is the sole owner and the
 * object goes when the caller's last copy does. The component headers are included here because
 * make_shared needs the complete types, which the factory's header only names. The five widgets
 * come back as pointers to their interfaces, the rest as their own class.
 */
#include "page/text/FormatterFactory.h"

#include "page/components/CookieClearWidget.h"
#include "page/components/DorrimetSearchFormFormatter.h"
#include "page/components/DorrimetSearchResultsFormatter.h"
#include "page/components/LogInBadUserPassFormFormatter.h"
#include "page/components/LoggedInOutWidget.h"
#include "page/components/NewsTickerWidget.h"
#include "page/components/SatelliteSearchWidget.h"
#include "page/components/SearchFormFormatter.h"
#include "page/components/SearchResultsFormatter.h"
#include "page/components/SiteTreeWidget.h"
#include "page/text/FilterOptionSources.h"
#include "page/text/Formatters.h"
#include "page/text/StandardTextFormatter.h"

namespace wq::page {

// Nothing is cached: two calls give two separate objects, so what one rendering stores in its
// formatter does not show up in another.
std::shared_ptr<StandardTextFormatter> FormatterFactory::NewStandardTextFormatter() {
    return std::make_shared<StandardTextFormatter>();
}
std::shared_ptr<SearchFormFormatter> FormatterFactory::NewSearchFormFormatter() {
    return std::make_shared<SearchFormFormatter>();
}
std::shared_ptr<SearchResultsFormatter> FormatterFactory::NewSearchResultsFormatter() {
    return std::make_shared<SearchResultsFormatter>();
}
// Separate from NewSearchFormFormatter although the products are alike in name: overriding one of
// the two members leaves the other as it is.
std::shared_ptr<DorrimetSearchFormFormatter> FormatterFactory::NewDorrimetSearchFormFormatter() {
    return std::make_shared<DorrimetSearchFormFormatter>();
}
std::shared_ptr<DorrimetSearchResultsFormatter> FormatterFactory::NewDorrimetSearchResultsFormatter() {
    return std::make_shared<DorrimetSearchResultsFormatter>();
}
std::shared_ptr<LogInBadUserPassFormFormatter> FormatterFactory::NewLogInBadUserPassFormFormatter() {
    return std::make_shared<LogInBadUserPassFormFormatter>();
}
std::shared_ptr<OrderPaymentSummaryTextFormatter> FormatterFactory::NewOrderPaymentSummaryTextFormatter() {
    return std::make_shared<OrderPaymentSummaryTextFormatter>();
}
std::shared_ptr<FeatureCoreTextFormatter> FormatterFactory::NewFeatureCoreTextFormatter() {
    return std::make_shared<FeatureCoreTextFormatter>();
}
std::shared_ptr<SectionCoreTextFormatter> FormatterFactory::NewSectionCoreTextFormatter() {
    return std::make_shared<SectionCoreTextFormatter>();
}
std::shared_ptr<EditCartItemFormatter> FormatterFactory::NewEditCartItemFormatter() {
    return std::make_shared<EditCartItemFormatter>();
}
std::shared_ptr<QuenlowDelSuccessTextFormatter> FormatterFactory::NewQuenlowDelSuccessTextFormatter() {
    return std::make_shared<QuenlowDelSuccessTextFormatter>();
}
std::shared_ptr<QuenlowDelFailTextFormatter> FormatterFactory::NewQuenlowDelFailTextFormatter() {
    return std::make_shared<QuenlowDelFailTextFormatter>();
}
std::shared_ptr<QxXViewFormatter> FormatterFactory::NewQxXViewFormatter() {
    return std::make_shared<QxXViewFormatter>();
}
std::shared_ptr<PagerTextFormatter> FormatterFactory::NewPagerTextFormatter() {
    return std::make_shared<PagerTextFormatter>();
}
std::shared_ptr<ViewFormatterHelper> FormatterFactory::NewViewFormatterHelper() {
    return std::make_shared<ViewFormatterHelper>();
}
std::shared_ptr<CustomViewFormatter> FormatterFactory::NewCustomViewFormatter() {
    return std::make_shared<CustomViewFormatter>();
}
std::shared_ptr<SaleViewFormatter> FormatterFactory::NewSaleViewFormatter() {
    return std::make_shared<SaleViewFormatter>();
}
std::shared_ptr<SearchViewFormatter> FormatterFactory::NewSearchViewFormatter() {
    return std::make_shared<SearchViewFormatter>();
}
std::shared_ptr<CalendarView> FormatterFactory::NewCalendarView() {
    return std::make_shared<CalendarView>();
}
std::shared_ptr<RssViewTextFormatter> FormatterFactory::NewRssViewTextFormatter() {
    return std::make_shared<RssViewTextFormatter>();
}
std::shared_ptr<VCardViewTextFormatter> FormatterFactory::NewVCardViewTextFormatter() {
    return std::make_shared<VCardViewTextFormatter>();
}
// The file builder and the text formatter of the same view come from different members, so a
// double for one does not replace the other.
std::shared_ptr<RssViewFileBuilder> FormatterFactory::NewRssViewFileBuilder() {
    return std::make_shared<RssViewFileBuilder>();
}
std::shared_ptr<VCardViewFileBuilder> FormatterFactory::NewVCardViewFileBuilder() {
    return std::make_shared<VCardViewFileBuilder>();
}
// The conversion to the interface pointer keeps the deleter of the concrete widget, so the right
// destructor runs whatever the interface declares. Callers see only what IPageWidget offers.
std::shared_ptr<IPageWidget> FormatterFactory::NewNewsTickerWidget() {
    return std::make_shared<NewsTickerWidget>();
}
std::shared_ptr<IPageWidget> FormatterFactory::NewSiteTreeWidget() {
    return std::make_shared<SiteTreeWidget>();
}
std::shared_ptr<IPageWidget> FormatterFactory::NewSatelliteSearchWidget() {
    return std::make_shared<SatelliteSearchWidget>();
}
// This widget and the next come back as IWidget, not as the IPageWidget of the three before.
std::shared_ptr<IWidget> FormatterFactory::NewLoggedInOutWidget() {
    return std::make_shared<LoggedInOutWidget>();
}
std::shared_ptr<IWidget> FormatterFactory::NewCookieClearWidget() {
    return std::make_shared<CookieClearWidget>();
}
std::shared_ptr<Formatter_Panel> FormatterFactory::NewFormatterPanel() {
    return std::make_shared<Formatter_Panel>();
}
// The new source has no page or field yet; Configure must run before counting or opening, which
// otherwise raise an error. Each input level needs its own source, since filter, selection and
// open result live in the object.
std::shared_ptr<FormFilterOptionSource> FormatterFactory::NewFormFilterOptionSource() {
    return std::make_shared<FormFilterOptionSource>();
}
// Needs Configure before its output page can be built. It starts with a page size of 30, where the
// form source starts with 0, and shuts itself down when the last pointer to it goes.
std::shared_ptr<QueryFilterOptionSource> FormatterFactory::NewQueryFilterOptionSource() {
    return std::make_shared<QueryFilterOptionSource>();
}

} // namespace wq::page
