#pragma once
// The formatter of a shop's order summary text (text type 6): tags of major 6 stand for the fields of one order and,
// 6.0, for the summary table of its items (with the delivery text of each delivered item), charges, total with the
// order's currency code, and payments. Every other tag goes to a standard formatter bound to the same page. Plain
// values (names, addresses, item titles, charge names, payment references and currencies, the delivery texts' outside
// values) are HTML-encoded; an item's description is rich text and its style sheets are registered with the page;
// the billing and shipping countries (4, 11) come from the country list and are written as they are.
//
// It is parent as well as child: the delivery success formatter formats through it (ExpandEmbedTags) and hands it the
// tags it does not own (ExpandTag). A summary table asked for inside a delivery text of a table the page is building
// expands to nothing (the page keeps the depth), so that no text can make the table endless.
//
// Configure, FormatText (any number of times), ShutDown. Using it before Configure or after ShutDown raises 91.

#include "page/text/ChainedTextFormatter.h"
#include "page/text/IParentTextFormatter.h"
#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
class Order;
} // namespace wq

namespace wq::page {

class WqClass;
class StandardTextFormatter;

class OrderPaymentSummaryTextFormatter : public ITextFormatter,
                                         public IParentTextFormatter,
                                         protected ChainedTextFormatter<StandardTextFormatter> {
public:
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> feature, std::shared_ptr<Order> order);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    std::string ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                ITextFormatter* textFormatter) override;
    void ShutDown() override;

private:
    StandardTextFormatter& Parent();
    std::string OrderField(long minor);
    std::string SummaryTable();
    std::string DeliveryHtml(long orderItemId, long deliveryFeatureId);
    std::string Money(const platform::Variant& value) const;

    std::shared_ptr<Feature> feature_;
    std::shared_ptr<Order> order_;
    long numericFormat_ = 0;
};

} // namespace wq::page
