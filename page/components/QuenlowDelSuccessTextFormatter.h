#pragma once
// The formatter of a mail-server delivery's success text (text type 4, sub-feature text 2 of the purchase feature),
// shown under an order summary's item delivered. The installation tag is read at Configure from the item's delivery
// comment ("<DeliveryComment><InstallationTag>…</InstallationTag></DeliveryComment>"); a comment that is empty or not
// well-formed, or lacks the element, leaves it empty.
//   4.0  the installation tag, HTML-encoded (the outside service's text);
//   4.1 and up  nothing.
// Every other tag goes to its parent, an order payment summary formatter of the shop feature and the order, so that
// the text can show the order's fields (major 6).

#include "page/text/ChainedTextFormatter.h"
#include "page/text/IParentTextFormatter.h"
#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
class Order;
class OrderItem;
} // namespace wq

namespace wq::page {

class WqClass;
class OrderPaymentSummaryTextFormatter;

class QuenlowDelSuccessTextFormatter : public ITextFormatter,
                                       protected ChainedTextFormatter<OrderPaymentSummaryTextFormatter> {
public:
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> feature, std::shared_ptr<Order> order,
                           std::shared_ptr<OrderItem> orderItem);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

    // internal
    IParentTextFormatter& ParentFormatter();
    const std::string& InstallationTag() const noexcept { return installationTag_; }

private:
    std::string installationTag_;
};

} // namespace wq::page
