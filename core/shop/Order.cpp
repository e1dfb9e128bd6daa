#include "core/shop/Order.h"

#include "core/email/IEmailFormatter2.h" // the result type
#include "core/shop/OrderItem.h"         // the result type

namespace wq {

namespace {
constexpr const char* kClassName = "Order";
} // namespace

void Order::Configure(IUtility* utility, long orderId) {
    utility_ = utility;
    orderId_ = orderId;
}

bool Order::IsBuilt(std::string_view member) const {
    return member == "Configure" || member == "OrderId";
}

std::shared_ptr<OrderItem> Order::GetOrderItem(long) {
    RaiseNotBuilt(kClassName, "GetOrderItem");
}

void Order::Update() {
    RaiseNotBuilt(kClassName, "Update");
}

void Order::SetCurrencyId(long) {
    RaiseNotBuilt(kClassName, "SetCurrencyId");
}

bool Order::AddPasswordChargeOption(std::string_view) {
    RaiseNotBuilt(kClassName, "AddPasswordChargeOption");
}

platform::Currency Order::GetTotalAmount() {
    RaiseNotBuilt(kClassName, "GetTotalAmount");
}

void Order::AccountAmount(platform::Currency) {
    RaiseNotBuilt(kClassName, "AccountAmount");
}

std::shared_ptr<IEmailFormatter2> Order::GetOrderEmailFormatter(long) {
    RaiseNotBuilt(kClassName, "GetOrderEmailFormatter");
}

long Order::BillingCountryId() {
    RaiseNotBuilt(kClassName, "BillingCountryId");
}

void Order::BillingCountryId(long) {
    RaiseNotBuilt(kClassName, "BillingCountryId");
}

long Order::ShippingCountryId() {
    RaiseNotBuilt(kClassName, "ShippingCountryId");
}

void Order::ShippingCountryId(long) {
    RaiseNotBuilt(kClassName, "ShippingCountryId");
}

void Order::BillingName(std::string_view) {
    RaiseNotBuilt(kClassName, "BillingName");
}

void Order::BillingOrganization(std::string_view) {
    RaiseNotBuilt(kClassName, "BillingOrganization");
}

void Order::BillingAddress1(std::string_view) {
    RaiseNotBuilt(kClassName, "BillingAddress1");
}

void Order::BillingAddress2(std::string_view) {
    RaiseNotBuilt(kClassName, "BillingAddress2");
}

void Order::BillingTown(std::string_view) {
    RaiseNotBuilt(kClassName, "BillingTown");
}

void Order::BillingCounty(std::string_view) {
    RaiseNotBuilt(kClassName, "BillingCounty");
}

void Order::BillingPostCode(std::string_view) {
    RaiseNotBuilt(kClassName, "BillingPostCode");
}

void Order::BillingEmail(std::string_view) {
    RaiseNotBuilt(kClassName, "BillingEmail");
}

void Order::BillingTelephone(std::string_view) {
    RaiseNotBuilt(kClassName, "BillingTelephone");
}

void Order::ShippingName(std::string_view) {
    RaiseNotBuilt(kClassName, "ShippingName");
}

void Order::ShippingOrganization(std::string_view) {
    RaiseNotBuilt(kClassName, "ShippingOrganization");
}

void Order::ShippingAddress1(std::string_view) {
    RaiseNotBuilt(kClassName, "ShippingAddress1");
}

void Order::ShippingAddress2(std::string_view) {
    RaiseNotBuilt(kClassName, "ShippingAddress2");
}

void Order::ShippingTown(std::string_view) {
    RaiseNotBuilt(kClassName, "ShippingTown");
}

void Order::ShippingCounty(std::string_view) {
    RaiseNotBuilt(kClassName, "ShippingCounty");
}

void Order::ShippingPostCode(std::string_view) {
    RaiseNotBuilt(kClassName, "ShippingPostCode");
}

void Order::ShippingEmail(std::string_view) {
    RaiseNotBuilt(kClassName, "ShippingEmail");
}

void Order::ShippingTelephone(std::string_view) {
    RaiseNotBuilt(kClassName, "ShippingTelephone");
}

} // namespace wq
