#pragma once
// The formatters, widgets and file builders the facade and the standard formatter make through the formatter
// factory, declared with the members they are called by. Their bodies come with the component pages and the views
// (search forms and results, shop texts, view formatters, pager, panels, file builders, widgets): until then
// Configure and the output members raise the not-built error, so a text that reaches one stops before any output;
// ShutDown does nothing. Each may be replaced by a double through the factory.

#include "page/text/ITextFormatter.h"
#include "platform/automation/Variant.h"
#include "platform/xml/XmlNode.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
class Order;
class OrderItem;
class formTemplate;
class FormTemplateInstance;
class FormTemplateView;
class QueryOutputPage;
class PageData;
} // namespace wq

namespace wq::page {

class WqClass;

// ---- formatters by text type (22 to 25, 28)
// SearchFormFormatter: page/components/SearchFormFormatter.h
// SearchResultsFormatter: page/components/SearchResultsFormatter.h
// DorrimetSearchFormFormatter: page/components/DorrimetSearchFormFormatter.h
// DorrimetSearchResultsFormatter: page/components/DorrimetSearchResultsFormatter.h
// LogInBadUserPassFormFormatter: page/components/LogInBadUserPassFormFormatter.h

// ---- formatters of the facade's operations
// OrderPaymentSummaryTextFormatter: page/components/OrderPaymentSummaryTextFormatter.h
// FeatureCoreTextFormatter: page/components/FeatureCoreTextFormatter.h
// SectionCoreTextFormatter: page/components/SectionCoreTextFormatter.h
// EditCartItemFormatter: page/text/EditCartItemFormatter.h
// QuenlowDelSuccessTextFormatter: page/components/QuenlowDelSuccessTextFormatter.h
// QuenlowDelFailTextFormatter: page/components/QuenlowDelFailTextFormatter.h
// QxXViewFormatter: page/text/QxXViewFormatter.h
// PagerTextFormatter: page/text/PagerTextFormatter.h
// ViewFormatterHelper: page/text/ViewFormatterHelper.h

// ---- view formatters: one call gives the view's html for a parameter object
class ViewTextFormatter {
public:
    explicit ViewTextFormatter(std::string_view className) : className_(className) {}
    virtual ~ViewTextFormatter() = default;
    virtual void Configure(WqClass& page, formTemplate& formTemplate, FormTemplateInstance* instance,
                           Feature& templateFeature, QueryOutputPage& outputPage, FormTemplateView* view);
    virtual std::string GetViewHtml(EmbedParam& paramObj);
    virtual void ShutDown() {}

private:
    std::string className_;
};
// CustomViewFormatter: page/text/CustomViewFormatter.h
// SaleViewFormatter: page/text/SaleViewFormatter.h

// SearchViewFormatter: page/text/SearchViewFormatter.h

// CalendarView, CalendarViewEvent: page/text/CalendarView.h

// RssViewTextFormatter: page/text/RssViewTextFormatter.h
// VCardViewTextFormatter: page/text/VCardViewTextFormatter.h

// ---- file builders of query files
// RssViewFileBuilder: page/text/RssViewFileBuilder.h
// VCardViewFileBuilder: page/text/VCardViewFileBuilder.h

// ---- widgets
// The widgets made by component and called late bound: configure, html, shut down.
class IPageWidget {
public:
    virtual ~IPageWidget() = default;
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> feature) = 0;
    virtual std::string GetHtml() = 0;
    virtual void ShutDown() = 0;
};
// The widgets whose html depends on the rendering's parameters.
class IWidget {
public:
    virtual ~IWidget() = default;
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> feature) = 0;
    virtual std::string GetHtml(EmbedParam& paramObj) = 0;
    virtual void ShutDown() = 0;
};

// NewsTickerWidget: page/components/NewsTickerWidget.h
// SiteTreeWidget: page/components/SiteTreeWidget.h
// SatelliteSearchWidget: page/components/SatelliteSearchWidget.h

class NotBuiltWidget : public IWidget {
public:
    explicit NotBuiltWidget(std::string_view className) : className_(className) {}
    void Configure(WqClass& page, std::shared_ptr<Feature> feature) override;
    std::string GetHtml(EmbedParam& paramObj) override;
    void ShutDown() override {}

private:
    std::string className_;
};
// LoggedInOutWidget: page/components/LoggedInOutWidget.h
// CookieClearWidget: page/components/CookieClearWidget.h

} // namespace wq::page

// The collapsible panel, made by the factory for the panel tags, the core-text formatters, the search formatters and
// box, and the order summary and delivery texts' formatters.
#include "page/components/DorrimetSearchFormFormatter.h"
#include "page/components/DorrimetSearchResultsFormatter.h"
#include "page/components/FeatureCoreTextFormatter.h"
#include "page/components/Formatter_Panel.h"
#include "page/components/OrderPaymentSummaryTextFormatter.h"
#include "page/components/QuenlowDelFailTextFormatter.h"
#include "page/components/QuenlowDelSuccessTextFormatter.h"
#include "page/components/SatelliteSearchWidget.h"
#include "page/components/SearchFormFormatter.h"
#include "page/components/SearchResultsFormatter.h"
#include "page/components/SectionCoreTextFormatter.h"
#include "page/text/CalendarView.h"
#include "page/text/CustomViewFormatter.h"
#include "page/text/CustomViewTextFormatter.h"
#include "page/text/EditCartItemFormatter.h"
#include "page/text/PagerTextFormatter.h"
#include "page/text/QxXViewFormatter.h"
#include "page/text/RssViewFileBuilder.h"
#include "page/text/RssViewTextFormatter.h"
#include "page/text/SaleViewFormatter.h"
#include "page/text/SearchViewFormatter.h"
#include "page/text/VCardViewFileBuilder.h"
#include "page/text/VCardViewTextFormatter.h"
#include "page/text/ViewFormatterHelper.h"
