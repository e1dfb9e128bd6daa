// wq_shop_host
//
// The HTTP host of the shop's browser test: wqhost's host and page runner over the installation under $WQ_ROOT,
// with stand-in page bodies for the shop (component 1000), whose checkout, gateway-callback and return-summary pages
// are outside pages no part of the installation serves. The stand-in calls only what such pages call:
//   - a posted sale view form (basketaction "add" or "modify") becomes a line of the visitor's basket (its id in the
//     cookie "wqbasket"), the basket getting its order; the stock record, price and title come from the stock form
//     named in the posted parameter string (its fields: $WQ_SHOP_STOCK_FIELDS, "<count> <price> <name>");
//   - a new basket is in euros (Basket.SetCurrencyId);
//   - the basket page lists each line through TextFormatter.FormatEditCartItemText and the order's total;
//   - "?callback=1&orderid=N&amount=A&currency=C&transid=T" records a gateway's payment: CheckUniqueTransaction,
//     DumpTransaction, MakeCreditCardPayment; a recorded payment's answer (which the gateway shows the payer) links
//     the order's return summary (Order.GetReturnSummaryUrl);
//   - the return-summary page (returnsummary.wq, "?o=<order>&v=<validation code>") shows the order's summary text
//     through TextFormatter.FormatOrderPaymentSummaryText once Order.CheckValidateCode accepts the code.
// It serves until SIGINT or SIGTERM, then stops and exits 0.

#include "core/billing/Currencies.h"
#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/Visit.h"
#include "core/shop/Basket.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/shop/OrderProcessorFEature.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/shop/ShopEnums.h"
#include "core/users/User.h"
#include "host/Host.h"
#include "host/MetabaseConfigSource.h"
#include "host/StopSignals.h"
#include "page/Page.h"
#include "page/runner/PageHelper.h"
#include "page/runner/WqPageRunner.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/iis/Metabase.h"
#include "platform/registry/Registry.h"
#include "platform/scripting/Paths.h"
#include "tests/browser/StandInHost.h"

#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>

namespace {

using wq::platform::asp::HTMLEncode;

long Number(const std::string& text) {
    return wq::Common::ToLong(wq::platform::Variant(text), 0);
}

std::string Posted(wq::page::WqClass& page, std::string_view name) {
    const wq::platform::Variant value = page.RequestForm().Item(name);
    return value.IsNull() || value.IsEmpty() ? std::string() : wq::platform::CStr(value);
}

// The gateway's callback: a payment recorded once per transaction id.
std::string Callback(wq::page::WqClass& page, wq::Visit& visit) {
    auto shops = visit.Features()->OrderProcessorFeatures();
    const std::string transaction = page.wqRequest("transid");
    const long orderId = Number(page.wqRequest("orderid"));
    const bool unique = shops->CheckUniqueTransaction(transaction, wq::OrderPaymentTypeWorldpay);
    shops->DumpTransaction(orderId, unique, "", page.FullQueryString(), wq::OrderPaymentTypeWorldpay);
    auto order = unique ? shops->GetOrder(orderId) : nullptr;
    auto user = visit.CurrentUser();
    const std::string code =
        order && user
            ? order->MakeCreditCardPayment(*user, wq::platform::CCur(wq::platform::Variant(page.wqRequest("amount"))),
                                           page.wqRequest("currency"), transaction, wq::OrderPaymentTypeWorldpay, false)
            : std::string();
    return code.empty() ? "<p class=\"callback\">not recorded</p>"
                        : "<p class=\"callback\">recorded</p><a id=\"return\" href=\"" +
                              HTMLEncode(order->GetReturnSummaryUrl()) + "\">Your order</a>";
}

// The return-summary page: the shop's summary of the order, only for the order's own validation code.
std::string ReturnSummary(wq::page::WqClass& page, wq::Visit& visit, long featureId) {
    auto order = visit.Features()->OrderProcessorFeatures()->GetOrder(Number(page.wqRequest("o")));
    if (!order->CheckValidateCode(page.wqRequest("v"))) {
        return "<p id=\"nosummary\">No order to show.</p>";
    }
    return "<div id=\"summary\">" +
           page.TextFormatterObject().FormatOrderPaymentSummaryText(0, "<#Embed.6.0#>",
                                                                    visit.Features()->GetFeature(featureId), order) +
           "</div>";
}

// A posted sale view form: a new line of the basket or a changed quantity of one of its lines.
void TakePost(wq::page::WqClass& page, wq::Visit& visit, wq::Basket& basket) {
    auto order = basket.GetOrder2();
    if (!order) {
        return;
    }
    const long quantity = Number(Posted(page, "quantity"));
    const std::string action = wq::platform::LCase(Posted(page, "basketaction"));
    if (action == "checkout") {
        order->BillingName(Posted(page, "billingname"));
        order->BillingEmail(Posted(page, "billingemail"));
        order->Update();
        return;
    }
    if (action == "modify") {
        auto line = order->GetOrderItem(Number(Posted(page, "orderitemid")));
        line->quantity(quantity);
        line->Update();
        return;
    }
    const std::string parameters = Posted(page, "parameterstring");
    std::smatch record;
    std::istringstream fields(std::getenv("WQ_SHOP_STOCK_FIELDS") ? std::getenv("WQ_SHOP_STOCK_FIELDS") : "");
    long count = 0, price = 0, name = 0;
    fields >> count >> price >> name;
    if (!std::regex_search(parameters, record, std::regex("(?:^|&)form_(\\d+)\\.replyids=(\\d+)(?:&|$)")) ||
        count <= 0) {
        return;
    }
    auto rs =
        visit.SiteDB()->RunQuery("SELECT field_" + std::to_string(price) + " AS price, field_" + std::to_string(name) +
                                 " AS name FROM form_" + record[1].str() + " WHERE replyid = " + record[2].str() + ";");
    auto line = rs && !rs->Eof() ? order->CreateItem() : nullptr;
    if (!line) {
        return;
    }
    line->OrderItemType(wq::OrderProcessorFormTemplateSaleViewOrderItem);
    line->Title(wq::Common::GetFieldStr(rs->Fields()["name"]));
    line->Price(wq::platform::CCur(rs->Fields()["price"].Value()));
    line->quantity(std::max(quantity, 1L));
    line->QuantityFormFieldId(count);
    line->FormRecordId(std::stol(record[2].str()));
    line->DetailsXml("<Item FormTemplateInstanceId=\"" +
                     std::to_string(Number(Posted(page, "formtemplateinstanceid"))) + "\" ParameterString=\"" +
                     HTMLEncode(parameters) + "\"/>");
    line->Update();
}

std::string ShopStandInPage(wq::page::WqClass& page) {
    auto visit = page.Visit();
    auto feature = visit ? visit->CurrentFeature() : nullptr;
    if (!feature) {
        return {};
    }
    if (!page.wqRequest("callback").empty()) {
        return Callback(page, *visit);
    }
    if (wq::platform::LCase(page.ServerVariable("SCRIPT_NAME")).ends_with("/returnsummary.wq")) {
        return ReturnSummary(page, *visit, feature->FeatureId());
    }
    auto shop = visit->Features()->OrderProcessorFeatures()->GetOrderProcessorFeatureByFeatureId(feature->FeatureId());
    const long kept = Number(page.RequestCookie("wqbasket"));
    auto basket = kept > 0 ? shop->GetBasket(kept) : nullptr;
    if (!basket || !basket->Exists() || basket->FeatureId() != feature->FeatureId()) {
        basket = shop->CreateBasket();
        basket->SetCurrencyId(visit->Currencies()->GetCurrencyByCode("EUR")->CurrencyId()); // the shop sells in euros
        page.Response()->Cookies("wqbasket").value = std::to_string(basket->BasketId());
    }
    basket->Touch(wq::platform::Date{wq::platform::Now().value + 2.0 / 24});
    if (wq::platform::LCase(page.ServerVariable("REQUEST_METHOD")) == "post") {
        TakePost(page, *visit, *basket);
    }
    std::string html = "<div id=\"basket\" data-order=\"" + std::to_string(basket->OrderId()) + "\">";
    for (auto rs = basket->GetOrderItemRs(); rs && !rs->Eof(); rs->MoveNext()) {
        auto line = std::make_shared<wq::OrderItem>();
        line->Configure(visit.get(), basket->OrderId(), wq::FieldLong(rs->Fields()["orderitemid"]), true);
        html += "<div class=\"line\">" + HTMLEncode(line->Title()) + " " +
                page.TextFormatterObject().FormatEditCartItemText(
                    "<#Embed.20.0#>", visit->Features()->GetFeature(feature->FeatureId()), line) +
                "</div>";
    }
    auto order = basket->GetOrder2();
    html += "<p>Total <span id=\"total\">" +
            (order ? wq::platform::CStr(wq::platform::Variant(order->GetTotalAmount())) : std::string()) +
            "</span> <span id=\"currency\">" +
            (order ? HTMLEncode(visit->Currencies()->GetCurrencyCodeById(order->CurrencyId())) : std::string()) +
            "</span></p>";
    return html + "<form method=\"post\" id=\"checkout\"><input type=\"hidden\" name=\"basketaction\" "
                  "value=\"checkout\"><input name=\"billingname\"><input name=\"billingemail\"><input "
                  "type=\"submit\" value=\"Check out\"></form></div>";
}

} // namespace

int main() {
    const wq::host::StopSignals signals;
    return wq::test::ServeStandInHost(signals, "wq_shop_host", [] {
        wq::page::PageHelper::RegisterMainBody(wq::OrderProcessorComponent, ShopStandInPage);
    });
}
