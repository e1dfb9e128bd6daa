#include "core/shop/QuenlowDeliveryC.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqForms.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/shop/QuenlowPurchase.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace wq {

namespace {

std::string SettingText(Feature& feature, std::string_view name) {
    const platform::Variant value = feature.GetSetting(name);
    return value.IsNull() || value.IsEmpty() ? std::string() : platform::CStr(value);
}

// A comment element with its children, each text written by the XML layer.
std::string Comment(std::initializer_list<std::pair<std::string_view, std::string>> children) {
    auto document = platform::XmlDocument::Create();
    auto root = document->appendElement("DeliveryComment");
    for (const auto& [name, text] : children) {
        root->appendElement(name)->appendText(text);
    }
    return root->xml();
}

} // namespace

std::string QuenlowDeliveryC::GetSuccessComment(std::string_view installationTag) {
    return Comment({{"InstallationTag", std::string(installationTag)}});
}

std::string QuenlowDeliveryC::GetFailureComment(long errorCode, std::string_view errorMessage) {
    return Comment({{"ErrorCode", std::to_string(errorCode)}, {"ErrorMessage", std::string(errorMessage)}});
}

bool QuenlowDeliveryC::DoPrePurchase(Site&, User&, Order&, OrderItem&) {
    return true;
}

void QuenlowDeliveryC::DoPostPurchase(Order& order, OrderItem& orderItem) {
    ResetAndQueueDelivery(order, orderItem);
}

long QuenlowDeliveryC::GetProductRequestId(std::string_view itemCode) {
    auto& feature = *DeliveryFeature();
    const long formFeatureId = Common::ToLong(feature.GetSetting("FormFeatureId"), 0);
    const long itemIdFieldId = Common::ToLong(feature.GetSetting("ItemIdFieldId"), 0);
    const long productRequestIdFieldId = Common::ToLong(feature.GetSetting("ProductRequestIdFieldId"), 0);
    if (formFeatureId < 1 || itemIdFieldId < 1 || productRequestIdFieldId < 1) {
        return 0;
    }
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    auto features = visit ? visit->Features() : nullptr;
    auto forms = features ? features->Forms() : nullptr;
    auto form = forms ? forms->GetForm(formFeatureId) : nullptr;
    auto rs = form ? form->GetRecordWithCriteriaRs(itemIdFieldId, platform::Variant(std::string(itemCode))) : nullptr;
    if (!rs || rs->Eof()) {
        return 0;
    }
    return Common::ToLong(rs->Fields()["field_" + std::to_string(productRequestIdFieldId)].Value(), 0);
}

std::shared_ptr<QuenlowPurchase> QuenlowDeliveryC::CreatePurchase(Order& order, OrderItem& orderItem) {
    auto& feature = *DeliveryFeature();
    auto purchase = std::make_shared<QuenlowPurchase>();
    purchase->Configure(Utility().get());
    const std::string shippingEmail = order.ShippingEmail();
    purchase->Email(shippingEmail.empty() ? order.BillingEmail() : shippingEmail);
    purchase->FullName(order.ShippingName());
    purchase->Organization(order.ShippingOrganization());
    purchase->Address1(order.ShippingAddress1());
    purchase->Address2(order.ShippingAddress2());
    purchase->City(order.ShippingTown());
    purchase->Province(order.ShippingCounty());
    purchase->PostCode(order.ShippingPostCode());
    purchase->CountryId(platform::LCase(order.ShippingCountryAcronym()));
    const std::string itemCode = orderItem.ItemId();
    purchase->ResellerRef("Order: " + std::to_string(order.OrderId()) + "; Item: " + itemCode);
    purchase->ResellerEmail(SettingText(feature, "ResellerUserName"));
    purchase->ResellerPassword(SettingText(feature, "ResellerPassword"));
    purchase->ResellId(GetProductRequestId(itemCode));
    purchase->Test(0);
    purchase->Send();
    return purchase;
}

void QuenlowDeliveryC::SendFailureMail(QuenlowPurchase& purchase, Order& order, OrderItem& orderItem) {
    const std::string body = "Error Code: " + std::to_string(purchase.ErrorCode()) + "\r\n" +
                             "Error Message: " + purchase.ErrorMessage() + "\r\n" + "Item: " + orderItem.Title() +
                             "\r\n" + "Order Summary: " + order.GetReturnSummaryUrl();
    SendQuenlowFailureMail(*Utility(), DeliveryFeature()->SiteId(), "Quenlow Electronic Delivery Failure", body);
}

bool QuenlowDeliveryC::ActionPostPurchase(Order& order, OrderItem& orderItem) {
    auto purchase = CreatePurchase(order, orderItem);
    const bool made = purchase->ErrorCode() == 0;
    if (!made) {
        SendFailureMail(*purchase, order, orderItem);
        orderItem.DeliveryActioned(false);
        orderItem.DeliveryFailed(true);
        orderItem.DeliveryComment(GetFailureComment(purchase->ErrorCode(), purchase->ErrorMessage()));
    } else {
        orderItem.DeliveryActioned(true);
        orderItem.DeliveryFailed(false);
        orderItem.DeliveryComment(GetSuccessComment(purchase->InstallationTag()));
    }
    orderItem.Update();
    return made;
}

} // namespace wq
