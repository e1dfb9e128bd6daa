/*
 * Expands the tags of a shop order's text into order fields and a summary table. FormatText gives
 * the text to a standard formatter together with this object, which is then asked through
 * ExpandTag for each tag. Tags of its own major number are answered from the order by OrderField
 * or SummaryTable, and the others go back to the standard formatter. SummaryTable may format
 * delivery texts that contain such tags again, so a depth counter kept on the page stops a table
 * inside a table. The order, the feature and the number format are fixed by Configure and shared
 * by all these steps.
 */
#include "page/components/OrderPaymentSummaryTextFormatter.h"

#include "core/billing/Currencies.h"
#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/texts/Text.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "page/PageCommon.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/FeatureSettings.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "OrderPaymentSummaryTextFormatter";
constexpr long kPurchaseDeliveryComponent = 1800;

// Replaces each occurrence from left to right. The search goes on behind the inserted text, so a
// replacement that contains the searched text is not replaced again. The searched text must not be
// empty, as an empty one matches at every position and the loop would not end.
std::string Replaced(std::string text, std::string_view what, std::string_view with) {
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
        text.replace(pos, what.size(), with);
    }
    return text;
}

// Counts the page's summary tables being built while it lives.
class Depth {
public:
    // Holds a reference to the page's own counter, so other formatter objects on the same page see
    // the same depth. The destructor lowers it even when building the table throws.
    explicit Depth(WqClass& page) : depth_(page.OrderSummaryDepth()) { ++depth_; }
    // A copy would lower the counter a second time without having raised it, so copying is ruled
    // out.
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    ~Depth() { --depth_; }

private:
    long& depth_;
};

} // namespace

void OrderPaymentSummaryTextFormatter::Configure(WqClass& page, std::shared_ptr<Feature> feature,
                                                 std::shared_ptr<Order> order) {
    feature_ = std::move(feature);
    order_ = std::move(order);
    // Read once here, so later changes to the setting do not reach a configured formatter. A null
    // feature is accepted at this point and gives format 0; the first use then raises in Parent.
    numericFormat_ = feature_ ? wq::Common::ToLong(feature_->GetSetting("NumericFormat"), 0) : 0;
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewStandardTextFormatter());
}

void OrderPaymentSummaryTextFormatter::ShutDown() {
    feature_.reset();
    order_.reset();
    ShutDownParent();
}

StandardTextFormatter& OrderPaymentSummaryTextFormatter::Parent() {
    // The second argument is the condition for use: both order and feature must be set. The public
    // formatting methods pass through here, which lets the code behind them dereference order_ and
    // feature_ without tests of its own.
    return ConfiguredParent(kClass, order_ && feature_);
}

std::string OrderPaymentSummaryTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return ExpandEmbedTags(textId, text, paramObj, this);
}

std::string OrderPaymentSummaryTextFormatter::ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                                              ITextFormatter* textFormatter) {
    // The given formatter is passed on unchanged, not replaced by this object, so an outer
    // formatter that works through this one still gets its own tags first.
    return static_cast<IParentTextFormatter&>(Parent()).ExpandEmbedTags(textId, text, paramObj, textFormatter);
}

std::string OrderPaymentSummaryTextFormatter::ExpandTag(long textId, const platform::Match& match,
                                                        EmbedParam& paramObj) {
    // Fetched before the tag is examined, so that an unconfigured formatter raises for its own
    // tags too, before OrderField or SummaryTable touches the order.
    StandardTextFormatter& parent = Parent();
    // The first submatch is the major number and the second the minor. An unreadable number
    // becomes -1: as major it goes to the parent, as minor it expands to nothing. So 6.3 gives the
    // full billing address and 6.99 an empty string.
    if (Common::ToLong(platform::Variant(match.SubMatchText(0)), -1) != TextEmbedOrderPaymentSummary) {
        return static_cast<IParentTextFormatter&>(parent).ExpandTag(textId, match, paramObj);
    }
    const long minor = Common::ToLong(platform::Variant(match.SubMatchText(1)), -1);
    if (minor == 0) {
        // The depth is 0 outside a table and at least 1 while one is being built, so a 6.0 met in
        // a delivery text ends here and does not call SummaryTable again.
        return page_->OrderSummaryDepth() > 0 ? std::string() : SummaryTable();
    }
    return OrderField(minor);
}

std::string OrderPaymentSummaryTextFormatter::OrderField(long minor) {
    Order& o = *order_;
    const auto encoded = [&](const std::string& text) { return page_->HtmlEncode(text); };
    // Encoding has to come before the replacement, or the inserted breaks would be encoded and
    // shown as text. "1 High St\r\nLeeds" becomes "1 High St<br />Leeds".
    const auto lines = [&](const std::string& text) { return Replaced(encoded(text), "\r\n", "<br />"); };
    switch (minor) {
    case 1:
        return encoded(o.BillingName());
    case 2:
        return encoded(o.BillingOrganization());
    case 3:
        return lines(o.GetFullBillingAddress());
    case 4:
        return o.BillingCountry();
    case 5:
        return encoded(o.BillingPostCode());
    case 6:
        return encoded(o.BillingEmail());
    case 7:
        return encoded(o.BillingTelephone());
    case 8:
        return encoded(o.ShippingName());
    case 9:
        return encoded(o.ShippingOrganization());
    case 10:
        return lines(o.GetFullShippingAddress());
    case 11:
        return o.ShippingCountry();
    case 12:
        return encoded(o.ShippingPostCode());
    case 13:
        return encoded(o.ShippingEmail());
    case 14:
        return std::to_string(o.OrderId());
    case 15:
        return wq::Common::FormatDate(o.Completed(), "d lm yyyy hh:mm:ss");
    case 16:
        return encoded(o.BillingAddress1());
    case 17:
        return encoded(o.BillingAddress2());
    case 18:
        return encoded(o.BillingTown());
    case 19:
        return encoded(o.BillingCounty());
    case 20:
        return encoded(o.ShippingAddress1());
    case 21:
        return encoded(o.ShippingAddress2());
    case 22:
        return encoded(o.ShippingTown());
    case 23:
        return encoded(o.ShippingCounty());
    case 24:
        return encoded(o.CustomerPurchaseNumber());
    case 25:
        return encoded(o.CustomerVatNumber());
    case 26:
        return encoded(o.ShippingTelephone());
    case 27:
        return encoded(o.BillingFax());
    case 28:
        return encoded(o.ShippingFax());
    case 29:
        // Unlike the addresses, the notes break at a line feed alone. With "\r\n" the carriage
        // return stays in front of the break, where a browser treats it as white space.
        return Replaced(encoded(o.ShippingNotes()), "\n", "<br />");
    default:
        return {};
    }
}

std::string OrderPaymentSummaryTextFormatter::Money(const platform::Variant& value) const {
    // A null amount is shown as zero and is not passed to the conversion.
    const platform::Currency amount = value.IsNull() ? platform::Currency{} : platform::CCur(value);
    return wq::Utilities().FormatCurrency(amount, static_cast<NumericFormatTypeEnum>(numericFormat_));
}

// Picks one of three sub-texts of the delivery feature by the item's state: 3 while the delivery
// has not been actioned, 2 after success, 1 after failure. A failed delivery has a text only for
// the purchase component; for any other component the result is empty, and the caller then leaves
// out the line break as well.
std::string OrderPaymentSummaryTextFormatter::DeliveryHtml(long orderItemId, long deliveryFeatureId) {
    Visit& visit = *page_->Visit();
    auto item = order_->GetOrderItem(orderItemId);
    auto features = visit.Features();
    auto delivery = features->GetFeature(deliveryFeatureId);
    if (!item || !delivery) {
        return {};
    }
    const bool purchase = delivery->ComponentId() == kPurchaseDeliveryComponent;
    const auto subText = [&](long number) { return features->Texts()->GetTextByFeatureId(deliveryFeatureId, number); };
    TextFormatter& formatter = page_->TextFormatterObject();
    std::string html;
    if (item->DeliveryActioned()) {
        if (item->DeliveryFailed()) {
            if (purchase) {
                const auto text = subText(1);
                html = formatter.FormatQuenlowDelFailText(text->textId(), text->PublishedText(), item);
            }
        } else {
            const auto text = subText(2);
            // The purchase formatter receives the feature and the order, so its text can hold
            // order tags again, a 6.0 among them; this is the case the depth counter exists for.
            // Other components get plain standard formatting without the order.
            html = purchase ? formatter.FormatQuenlowDelSuccessText(text->textId(), text->PublishedText(), feature_,
                                                                    order_, item)
                            : formatter.FormatStandardText(text->PublishedText());
        }
    } else {
        html = formatter.FormatStandardText(subText(3)->PublishedText());
    }
    delivery->ShutDown();
    return html;
}

std::string OrderPaymentSummaryTextFormatter::SummaryTable() {
    // Must live for the whole method, as the delivery texts are formatted in the middle of the
    // item loop.
    const Depth depth(*page_);
    Feature& f = *feature_;
    Visit& visit = *page_->Visit();
    const bool quantities = settings::True(f, "UseQuantities");
    // Four columns are quantity, description, price and total; without quantities only description
    // and total remain. A label spans all but the last column, 3 or 1, so that label and amount
    // fill the row. A new column has to be counted here.
    const long columns = quantities ? 4 : 2;
    const std::string labelSpan = std::to_string(columns - 1);
    const std::string rowClass = "row-1";
    const auto heading = [&](const std::string& text) {
        return "<tr><td class=\"subheadingbar\" colspan=\"" + std::to_string(columns) + "\" width=\"100%\">" + text +
               "</td></tr>";
    };
    std::string html = "<table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"5\">" +
                       heading(settings::Text(f, "SummaryTableHeading")) + "<tr>";
    if (quantities) {
        html += "<td class=\"titlerow\">" + settings::Text(f, "QuantityTitleText") + "</td>";
    }
    html += "<td class=\"titlerow\" width=\"100%\">" + settings::Text(f, "DescriptionTitleText") + "</td>";
    if (quantities) {
        html += "<td class=\"titlerow\" style=\"text-align: right;\">" + settings::Text(f, "PriceTitleText") + "</td>";
    }
    html += "<td class=\"titlerow\" style=\"text-align: right;\">" + settings::Text(f, "TotalTitleText") + "</td></tr>";

    platform::Currency total{};
    auto items = order_->GetOrderItemRs();
    for (; items && !items->Eof(); items->MoveNext()) {
        auto& fields = items->Fields();
        html += "<tr>";
        if (quantities) {
            html += "<td class=\"" + rowClass +
                    "\" style=\"text-align: center; vertical-align: top;\">"
                    "<span class=\"quantity\">" +
                    std::to_string(wq::Common::ToLong(fields["quantity"].Value(), 0)) + "</span></td>";
        }
        std::string description;
        const std::string descriptionText = wq::Common::GetFieldStr(fields["description"]);
        if (!descriptionText.empty()) {
            // Only entries made up of digits are registered, after trimming: "12, 7,x" adds 12 and
            // 7 and skips x. An item without a description registers no style sheet, even if it
            // lists ids.
            for (const std::string& id :
                 platform::Split(wq::Common::GetFieldStr(fields["descriptionstylesheetids"]), ",")) {
                const std::string trimmed = platform::Trim(id);
                if (!trimmed.empty() && trimmed.find_first_not_of("0123456789") == std::string::npos) {
                    page_->AddStyleSheet(trimmed, "");
                }
            }
            description = "<div class=\"description\">" + descriptionText + "</div>";
        }
        const long deliveryFeatureId = wq::Common::ToLong(fields["deliveryfeatureid"].Value(), 0);
        const long orderItemId = wq::Common::ToLong(fields["orderitemid"].Value(), 0);
        const std::string title = wq::Common::GetFieldStr(fields["title"]);
        const platform::Variant price = fields["itemprice"].Value();
        const platform::Variant itemTotal = fields["itemtotal"].Value();
        // A null or zero delivery feature id means that the item has no delivery text, and nothing
        // is looked up.
        const std::string delivery = deliveryFeatureId > 0 ? DeliveryHtml(orderItemId, deliveryFeatureId) : "";
        html += "<td class=\"" + rowClass + "\"><span class=\"title\">" + page_->HtmlEncode(title) + "</span><br />" +
                description + (delivery.empty() ? "" : "<br />" + delivery) + "</td>";
        if (quantities) {
            html += "<td class=\"" + rowClass +
                    "\" style=\"text-align: right; vertical-align: top;\">"
                    "<span class=\"price\">" +
                    Money(price) + "</span></td>";
        }
        html += "<td class=\"" + rowClass +
                "\" style=\"text-align: right; vertical-align: top;\">"
                "<span class=\"total\">" +
                Money(itemTotal) + "</span></td></tr>";
        // Adds up the stored item totals, not quantity times price, so the sum agrees with the
        // column shown. A null total counts as zero, just as Money displays it.
        total += itemTotal.IsNull() ? platform::Currency{} : platform::CCur(itemTotal);
    }

    auto charges = order_->GetCompletedChargeRs2();
    // The subtotal row appears only if there is at least one charge, and it is written before the
    // loop adds the charges to the same variable. Items of 20.00 and 5.00 with a charge of 3.50
    // give a subtotal of 25.00 and a total of 28.50; without charges only the total of 25.00 is
    // shown.
    if (charges && !charges->Eof()) {
        html += "<tr><td colspan=\"" + labelSpan + "\" class=\"totalrow\" align=\"right\">" +
                settings::Text(f, "SubTotalText") + "</td><td class=\"totalrow\" align=\"right\">" +
                Money(platform::Variant(total)) + "</td></tr>";
        for (; !charges->Eof(); charges->MoveNext()) {
            const platform::Variant amount = charges->Fields()["chargeamount"].Value();
            total += amount.IsNull() ? platform::Currency{} : platform::CCur(amount);
            html += "<tr><td colspan=\"" + labelSpan + "\" class=\"shippingchargerow\" align=\"right\">" +
                    page_->HtmlEncode(wq::Common::GetFieldStr(charges->Fields()["name"])) +
                    "</td><td class=\"shippingchargerow\" align=\"right\">" + Money(amount) + "</td></tr>";
        }
    }
    // Stays empty when the visit has no currency list; the total is then written without a code.
    std::string currencyCode;
    if (auto currencies = visit.Currencies()) {
        currencyCode = currencies->GetCurrency(order_->CurrencyId())->CurrencyCode();
    }
    html += "<tr><td colspan=\"" + labelSpan + "\" class=\"totalrow\" align=\"right\">" +
            settings::Text(f, "TotalText") + "</td><td class=\"totalrow\" align=\"right\"><nobr>" +
            page_->HtmlEncode(currencyCode) + " " + Money(platform::Variant(total)) + "</nobr></td></tr>";
    html += "<tr><td><br /></td></tr>" + heading(settings::Text(f, "PaymentTableHeading"));
    // Payments are only listed: they are neither summed nor taken off the total above. Each row
    // shows the currency text stored with the payment, which need not be the order's code.
    auto payments = order_->GetPaymentRs();
    for (; payments && !payments->Eof(); payments->MoveNext()) {
        auto& fields = payments->Fields();
        const platform::Variant created = fields["created"].Value();
        const std::string transaction = wq::Common::GetFieldStr(fields["transactionid"]);
        html += "<tr><td class=\"" + rowClass + "\" colspan=\"" + labelSpan + "\">" +
                (created.IsNull() ? std::string()
                                  : wq::Common::FormatDate(platform::CDate(created), "d lm yyyy hh:mm:ss")) +
                (transaction.empty() ? "" : " (Ref: " + page_->HtmlEncode(transaction) + ")") + "</td><td class=\"" +
                rowClass + "\" align=\"right\"><nobr><span class=\"total\">" +
                page_->HtmlEncode(wq::Common::GetFieldStr(fields["currency"])) + "&nbsp;" +
                Money(fields["amount"].Value()) + "</span></nobr></td></tr>";
    }
    return html + "</table>";
}

} // namespace wq::page
