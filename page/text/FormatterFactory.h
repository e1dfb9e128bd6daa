/*
 * Declares the creation points as virtual members with working defaults, so a derived factory
 * overrides just the ones it wants to replace and inherits the rest. The products are only named
 * here, which keeps their headers out of the files that include this one; code that calls methods
 * on a product must include that product's own header.
 */
#pragma once
// Makes every formatter, widget and file builder of the page library, so that a test can hand in doubles: the
// facade holds one (TextFormatter::SetFormatterFactory replaces it); each New member gives a new, unconfigured
// object.

#include <memory>

namespace wq::page {

// A std::shared_ptr to an incomplete type may be declared and returned, so these names are enough.
// A new member needs its product named here and the full header included where the member is
// defined.
class StandardTextFormatter;
class SearchFormFormatter;
class SearchResultsFormatter;
class DorrimetSearchFormFormatter;
class DorrimetSearchResultsFormatter;
class LogInBadUserPassFormFormatter;
class OrderPaymentSummaryTextFormatter;
class FeatureCoreTextFormatter;
class SectionCoreTextFormatter;
class EditCartItemFormatter;
class QuenlowDelSuccessTextFormatter;
class QuenlowDelFailTextFormatter;
class QxXViewFormatter;
class PagerTextFormatter;
class ViewFormatterHelper;
class CustomViewFormatter;
class SaleViewFormatter;
class SearchViewFormatter;
class RssViewFileBuilder;
class VCardViewFileBuilder;
class CalendarView;
class RssViewTextFormatter;
class VCardViewTextFormatter;
// The widget members return this type or IWidget, so the concrete widget classes need not be named
// here.
class IPageWidget;
class IWidget;
class Formatter_Panel;
class FormFilterOptionSource;
class QueryFilterOptionSource;

// Holds no fields, so one factory can serve any number of callers. An override must repeat the
// exact return type, because shared_ptr types are not covariant; a double derived from the product
// still converts to it on return.
class FormatterFactory {
public:
    // Virtual so that a derived factory can be deleted through a pointer to this class.
    virtual ~FormatterFactory() = default;
    virtual std::shared_ptr<StandardTextFormatter> NewStandardTextFormatter();
    virtual std::shared_ptr<SearchFormFormatter> NewSearchFormFormatter();
    virtual std::shared_ptr<SearchResultsFormatter> NewSearchResultsFormatter();
    virtual std::shared_ptr<DorrimetSearchFormFormatter> NewDorrimetSearchFormFormatter();
    virtual std::shared_ptr<DorrimetSearchResultsFormatter> NewDorrimetSearchResultsFormatter();
    virtual std::shared_ptr<LogInBadUserPassFormFormatter> NewLogInBadUserPassFormFormatter();
    virtual std::shared_ptr<OrderPaymentSummaryTextFormatter> NewOrderPaymentSummaryTextFormatter();
    virtual std::shared_ptr<FeatureCoreTextFormatter> NewFeatureCoreTextFormatter();
    virtual std::shared_ptr<SectionCoreTextFormatter> NewSectionCoreTextFormatter();
    virtual std::shared_ptr<EditCartItemFormatter> NewEditCartItemFormatter();
    virtual std::shared_ptr<QuenlowDelSuccessTextFormatter> NewQuenlowDelSuccessTextFormatter();
    virtual std::shared_ptr<QuenlowDelFailTextFormatter> NewQuenlowDelFailTextFormatter();
    virtual std::shared_ptr<QxXViewFormatter> NewQxXViewFormatter();
    virtual std::shared_ptr<PagerTextFormatter> NewPagerTextFormatter();
    virtual std::shared_ptr<ViewFormatterHelper> NewViewFormatterHelper();
    virtual std::shared_ptr<CustomViewFormatter> NewCustomViewFormatter();
    virtual std::shared_ptr<SaleViewFormatter> NewSaleViewFormatter();
    virtual std::shared_ptr<SearchViewFormatter> NewSearchViewFormatter();
    virtual std::shared_ptr<RssViewFileBuilder> NewRssViewFileBuilder();
    virtual std::shared_ptr<VCardViewFileBuilder> NewVCardViewFileBuilder();
    virtual std::shared_ptr<CalendarView> NewCalendarView();
    virtual std::shared_ptr<RssViewTextFormatter> NewRssViewTextFormatter();
    virtual std::shared_ptr<VCardViewTextFormatter> NewVCardViewTextFormatter();
    // The widgets called late bound (components 1500, 2400, 3200).
    virtual std::shared_ptr<IPageWidget> NewNewsTickerWidget();
    virtual std::shared_ptr<IPageWidget> NewSiteTreeWidget();
    virtual std::shared_ptr<IPageWidget> NewSatelliteSearchWidget();
    // The widgets of the components 3000 and 5400.
    virtual std::shared_ptr<IWidget> NewLoggedInOutWidget();
    virtual std::shared_ptr<IWidget> NewCookieClearWidget();
    virtual std::shared_ptr<Formatter_Panel> NewFormatterPanel();
    // The option sources of record-link inputs.
    virtual std::shared_ptr<FormFilterOptionSource> NewFormFilterOptionSource();
    // Returns the class and not IFilterOptionSource, because Configure and GetFirstSelection are
    // not part of that interface.
    virtual std::shared_ptr<QueryFilterOptionSource> NewQueryFilterOptionSource();
};

} // namespace wq::page
