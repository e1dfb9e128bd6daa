/*
 * Fills the embed tags of order mails, one formatter from the order and the other from the
 * payments made for it. They work as a chain: each answers its own tag type and passes other types
 * to wrapped_, so a tag can go from the payment formatter to an order formatter and on to the page
 * formatter. Configure builds this chain for sending and ConfigureForEditing builds it for the
 * editor without setting an order; one of them must run before a tag is expanded.
 */
#include "core/email/OrderEF.h"

#include "core/billing/Currencies.h"
#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/email/Email.h"
#include "core/email/Emails.h"
#include "core/email/WebPageEF.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/shop/Order.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

// The text HTML-encoded, each "#" written "&#35;" (no embed tag comes in with a value), each CR LF written "<br>".
std::string HtmlWithBreaks(std::string_view text) {
    // Encodes piece by piece, because both simpler orders spoil the result: "&#35;" put in before
    // encoding would have its "&" encoded, and replacing "#" afterwards would hit the numeric
    // entities the encoder writes. "A & #1\r\nB" becomes "A &amp; &#35;1<br>B".
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find("\r\n", start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        std::size_t from = 0;
        while (true) {
            const std::size_t hash = piece.find('#', from);
            out += platform::asp::HTMLEncode(piece.substr(from, hash == std::string_view::npos ? hash : hash - from));
            if (hash == std::string_view::npos) {
                break;
            }
            out += "&#35;";
            from = hash + 1;
        }
        if (end == std::string_view::npos) {
            break;
        }
        out += "<br>";
        start = end + 2;
    }
    return out;
}

// Only the pair CR LF counts as a break: "a\r\nb" gives "a<br>b", and a lone CR or LF stays as it
// is.
std::string ReplaceBreaks(std::string text) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        out.append(text, start, at - start);
        out += "<br>";
        start = at + 2;
    }
    out.append(text, start, std::string::npos);
    return out;
}

std::string DateText(platform::Date date) {
    return platform::CStr(platform::Variant(date));
}

} // namespace

// ---------------------------------------------------------------- OrderEF

void OrderEF::Configure(IUtility* utility, long siteId, long featureId, std::shared_ptr<Order> order) {
    SetFormatMode(utility, siteId);
    featureId_ = featureId;
    // The order may be null; OrderText then answers with an empty text.
    order_ = std::move(order);
    wrapped_ = utility->GetVisit()->Emails()->GetWebPageEF(siteId, featureId);
}

void OrderEF::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser) {
    // The user is passed on without a move here, because the page formatter below still needs the
    // pointer.
    SetEditMode(utility, editingUser);
    auto page = std::make_shared<WebPageEF>();
    page->ConfigureForEditing(utility, std::move(editingUser));
    page->CurrentUserTags(true);
    wrapped_ = page;
}

void OrderEF::ShutDown() {
    EmailFormatterBase::ShutDown();
    order_.reset();
}

std::string OrderEF::MoneyText(platform::Currency amount) {
    return utility_->GetVisit()->Utilities()->FormatCurrency(amount, NumericFormatUs);
}

// Writes one line for each item, ended by CR LF: title, the item id in brackets when asked for,
// quantity, price and item total, as in "Mug (42) x 2 @ price = total". It reads order_ without a
// test, so the caller must have checked it, as OrderText does.
std::string OrderEF::ItemListing(bool itemNumbers) {
    std::string text;
    auto rs = order_->GetOrderItemRs();
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        const auto money = [&](const char* column) {
            // A null amount is shown as zero, so the line is still written.
            const platform::Variant& v = f[column].Value();
            return MoneyText(v.IsNull() ? platform::Currency{} : platform::CCur(v));
        };
        text += Common::GetFieldStr(f["title"]) + " ";
        if (itemNumbers) {
            text += "(" + Common::GetFieldStr(f["itemid"]) + ") ";
        }
        text += "x " + Common::GetFieldStr(f["quantity"]) + " @ " + money("price") + " = " + money("itemtotal") + "\r\n";
    }
    if (rs) {
        rs->Close();
    }
    return text;
}

// Names the texts that can span several lines: the charges, both item listings and the two full
// addresses. A new sub type with CR LF in its text has to be added here, else an HTML mail shows
// it on one line.
bool OrderEF::BreaksLines(long subType) {
    return subType == 2 || subType == 4 || subType == 5 || subType == 8 || subType == 15;
}

// Gives the plain value for a sub type, with CR LF between lines and no encoding; the two
// expanding methods add what their output needs. The numbers are the ones AddEmbedOptions offers,
// plus 8 and 15, the full addresses, which are answered here but not offered there. An unknown
// number gives an empty text.
std::string OrderEF::OrderText(long subType) {
    if (!order_) {
        return {};
    }
    Order& o = *order_;
    switch (subType) {
    case 0:
        return std::to_string(o.OrderId());
    case 1:
        return MoneyText(o.Amount());
    case 2:
        return o.GetChargeSummaryText();
    case 3:
        return MoneyText(o.GetTotalAmount());
    case 4:
        return ItemListing(false);
    case 5:
        return ItemListing(true);
    case 6:
        return o.BillingName();
    case 7:
        return o.BillingOrganization();
    case 8:
        return o.GetFullBillingAddress();
    case 9:
        return o.BillingCountry();
    case 10:
        return o.BillingPostCode();
    case 11:
        return o.BillingTelephone();
    case 12:
        return o.BillingEmail();
    case 13:
        return o.ShippingName();
    case 14:
        return o.ShippingOrganization();
    case 15:
        return o.GetFullShippingAddress();
    case 16:
        return o.ShippingCountry();
    case 17:
        return o.ShippingPostCode();
    case 18:
        return o.ShippingEmail();
    case 19:
        return o.GetReturnSummaryUrl();
    case 20:
        return DateText(o.Completed());
    case 21:
        return o.BillingAddress1();
    case 22:
        return o.BillingAddress2();
    case 23:
        return o.BillingTown();
    case 24:
        return o.BillingCounty();
    case 25:
        return o.ShippingAddress1();
    case 26:
        return o.ShippingAddress2();
    case 27:
        return o.ShippingTown();
    case 28:
        return o.ShippingCounty();
    case 29:
        return o.CustomerPurchaseNumber();
    case 30:
        return o.CustomerVatNumber();
    case 31:
        return o.ShippingTelephone();
    case 32:
        return o.BillingFax();
    case 33:
        return o.ShippingFax();
    case 34:
        return o.ShippingNotes();
    default:
        return {};
    }
}

std::string OrderEF::ExpandEmbedTag(Email* email, long tagType, long subType) {
    if (tagType != OrderEmailEmbedTag) {
        return WrappedEmbedTag(email, tagType, subType);
    }
    std::string text = OrderText(subType);
    // A plain-text mail, or a call without a mail, keeps the CR LF.
    if (BreaksLines(subType) && email && email->IsHtml()) {
        text = ReplaceBreaks(std::move(text));
    }
    return text;
}

std::string OrderEF::ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) {
    if (tagType != OrderEmailEmbedTag) {
        return WrappedEmbedTagAsHtml(email, tagType, subType);
    }
    // The values are encoded; only the line breaks of the multi-line texts become markup.
    if (!BreaksLines(subType)) {
        // The qualified name picks that class's version directly, past any override in between.
        return IEmailFormatter2::ExpandEmbedTagAsHtml(email, tagType, subType);
    }
    // Starts from OrderText and not from ExpandEmbedTag, which for an HTML mail has already
    // written "<br>"; encoding that would show the tag as text.
    return HtmlWithBreaks(OrderText(subType));
}

// Only 12 and 18 stand for an address. For another order sub type, or without an order, the three
// outputs keep what the caller put in them.
void OrderEF::ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) {
    if (tagType != OrderEmailEmbedTag) {
        EmailFormatterBase::ExpandToEmbed(tagType, subType, email, name, userId);
        return;
    }
    if (!order_) {
        return;
    }
    if (subType == 12) {
        email = order_->BillingEmail();
        name = order_->BillingName();
        // The address comes from the order and not from a user record, so no user id goes with it.
        userId = 0;
    } else if (subType == 18) {
        email = order_->ShippingEmail();
        name = order_->ShippingName();
        userId = 0;
    }
}

void OrderEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    // The wrapped formatter's options go in first, so the order's own group follows them.
    AddWrappedEmbedOptions(dom, helper);
    // Captions and numbers belong together by position, so both lists must change together. The
    // ninth caption, "Billing Address 1", goes with the ninth number, "21", which is
    // BillingAddress1 in OrderText.
    helper.AddEmbedOptionGroup(
        dom, TextEmailEmbedOptions, "Order", OrderEmailEmbedTag,
        {"Order Id",
         "Sub-Total",
         "Charges",
         "Total",
         "Item Listing",
         "Item Number Listing",
         "Billing Name",
         "Billing Organization",
         "Billing Address 1",
         "Billing Country",
         "Billing Post Code",
         "Billing Telephone",
         "Billing Email",
         "Shipping Name",
         "Shipping Organization",
         "Shipping Address 1",
         "Shipping Country",
         "Shipping Post Code",
         "Shipping Email",
         "Summary Page Link",
         "Completion Date",
         "Billing Address 2",
         "Billing City / Town",
         "Billing Region / Province / County",
         "Shipping Address 2",
         "Shipping City / Town",
         "Shipping Region / Province / County",
         "Customer Purchase Number",
         "Customer VAT Number",
         "Shipping Telephone",
         "Billing Fax",
         "Shipping Fax",
         "Delivery Instructions"},
        {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "21", "9",  "10", "11", "12", "13", "14", "25", "16",
         "17", "18", "19", "20", "22", "23", "24", "26", "27", "28", "29", "30", "31", "32", "33", "34"});
    // Only these two are offered as a sender or recipient, matching the two sub types that
    // ExpandToEmbed answers.
    for (const EmailEmbedOptionType list : {ToEmailEmbedOptions, FromEmailEmbedOptions}) {
        helper.AddEmbedOptionGroup(dom, list, "Order", OrderEmailEmbedTag, {"Billing Email", "Shipping Email"},
                                   {"12", "18"});
    }
}

// ---------------------------------------------------------------- OrderPaymentEF

void OrderPaymentEF::Configure(IUtility* utility, long siteId, long featureId, std::shared_ptr<Order> order) {
    SetFormatMode(utility, siteId);
    featureId_ = featureId;
    // Copied here and moved into the inner formatter below, so that both work on the same order.
    order_ = order;
    auto inner = std::make_shared<OrderEF>();
    inner->Configure(utility, siteId, featureId, std::move(order));
    wrapped_ = inner;
}

void OrderPaymentEF::ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser) {
    SetEditMode(utility, editingUser);
    wrapped_ = utility->GetVisit()->Emails()->GetOrderEFForEditing(std::move(editingUser));
}

void OrderPaymentEF::ShutDown() {
    EmailFormatterBase::ShutDown();
    order_.reset();
}

// Reads the payments once and keeps total, ids and date for the three tags. Without an order
// nothing is loaded, and the values stay as they were.
void OrderPaymentEF::LoadPayments() {
    if (loaded_ || !order_) {
        return;
    }
    // Set before the query, so an order without payments is not asked for again. A second run
    // would also add the same amounts to amount_ once more.
    loaded_ = true;
    auto* visit = utility_->GetVisit();
    // Only payments in the order's own currency are read, as a sum over several currencies would
    // mean nothing.
    const std::string code = visit->Currencies()->GetCurrencyCodeById(order_->CurrencyId());
    auto rs = utility_->SiteDB()->RunQuery("SELECT amount, transactionid, created FROM wq_" + std::to_string(siteId_) +
                                           ".orderpayment WHERE orderid = " + std::to_string(order_->OrderId()) +
                                           " AND currency = '" + Common::SqlEscape(platform::Variant(code)) +
                                           "' ORDER BY created DESC;");
    if (!rs) {
        return;
    }
    // The rows come newest first, so the first one holds the date of the latest payment. It must
    // be read before the loop below moves on.
    if (!rs->Eof()) {
        const platform::Variant& created = rs->Fields()["created"].Value();
        date_ = created.IsNull() ? platform::Date{} : platform::CDate(created);
    }
    std::string ids;
    for (; !rs->Eof(); rs->MoveNext()) {
        const platform::Variant& amount = rs->Fields()["amount"].Value();
        // A null amount counts as zero in the total.
        amount_ += amount.IsNull() ? platform::Currency{} : platform::CCur(amount);
        ids += ", " + Common::GetFieldStr(rs->Fields()["transactionid"]);
    }
    rs->Close();
    // Each id was added with ", " in front, so the first two characters go: ", A1, B2" becomes
    // "A1, B2". Without rows the text is empty.
    transactionIds_ = ids.size() >= 2 ? ids.substr(2) : std::string();
}

std::string OrderPaymentEF::ExpandEmbedTag(Email* email, long tagType, long subType) {
    if (tagType != OrderPaymentEmailEmbedTag) {
        return WrappedEmbedTag(email, tagType, subType);
    }
    // Loaded at the first payment tag, so a mail without one costs no query.
    LoadPayments();
    switch (subType) {
    case 0:
        return utility_->GetVisit()->Utilities()->FormatCurrency(amount_, NumericFormatUs);
    case 1:
        return transactionIds_;
    case 2:
        return DateText(date_);
    default:
        return {};
    }
}

std::string OrderPaymentEF::ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) {
    return OwnOrWrappedEmbedTagAsHtml(email, tagType, subType, OrderPaymentEmailEmbedTag);
}

void OrderPaymentEF::AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) {
    AddWrappedEmbedOptions(dom, helper);
    // The numbers are the cases of ExpandEmbedTag: 0 the total, 1 the ids, 2 the latest date.
    helper.AddEmbedOptionGroup(dom, TextEmailEmbedOptions, "Order Payment", OrderPaymentEmailEmbedTag,
                               {"Amount", "Transaction Id", "Date"}, {"0", "1", "2"});
}

} // namespace wq
