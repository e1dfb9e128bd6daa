#pragma once
// One order of a shop: a customerorder row of the site database. Configure keeps the service locator and the
// order id and reads nothing; the members that read or write the row come with the order subsystem and raise
// not-built until then, and IsBuilt answers false for them, so that a caller (the basket's order step) refuses
// before its first write. Virtual so that tests can hand out doubles (OrderProcessorFeatures::SetOrderFactory).

#include "core/common/NotBuilt.h"
#include "core/request/visit/Service.h"
#include "platform/automation/Currency.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class IEmailFormatter2;
class IUtility;
class OrderItem;

class Order {
public:
    virtual ~Order() = default;

    // Keeps the service locator and the order id; nothing is read.
    virtual void Configure(IUtility* utility, long orderId);
    // The order's id (as configured).
    virtual long OrderId() const { return orderId_; }
    // Whether the member is built; false for every member below this one.
    virtual bool IsBuilt(std::string_view member) const;

    // An item of the order by its id.
    virtual std::shared_ptr<OrderItem> GetOrderItem(long orderItemId);
    // Writes the order row.
    virtual void Update();
    // Hands the order a new currency (a referred order gets the charge options of the associate's password in it).
    virtual void SetCurrencyId(long currencyId);
    // Links the charge options of the order's shop whose password is the given one; whether any was linked.
    virtual bool AddPasswordChargeOption(std::string_view password);
    // The items' amount plus the charge total.
    virtual platform::Currency GetTotalAmount();
    // The part of the order paid from the customer's account (let).
    virtual void AccountAmount(platform::Currency amount);
    // The order e-mail formatter of the order for the shop feature.
    virtual std::shared_ptr<IEmailFormatter2> GetOrderEmailFormatter(long featureId);

    // The address fields of the row, written by Update.
    virtual long BillingCountryId();
    virtual void BillingCountryId(long countryId);
    virtual long ShippingCountryId();
    virtual void ShippingCountryId(long countryId);
    virtual void BillingName(std::string_view value);
    virtual void BillingOrganization(std::string_view value);
    virtual void BillingAddress1(std::string_view value);
    virtual void BillingAddress2(std::string_view value);
    virtual void BillingTown(std::string_view value);
    virtual void BillingCounty(std::string_view value);
    virtual void BillingPostCode(std::string_view value);
    virtual void BillingEmail(std::string_view value);
    virtual void BillingTelephone(std::string_view value);
    virtual void ShippingName(std::string_view value);
    virtual void ShippingOrganization(std::string_view value);
    virtual void ShippingAddress1(std::string_view value);
    virtual void ShippingAddress2(std::string_view value);
    virtual void ShippingTown(std::string_view value);
    virtual void ShippingCounty(std::string_view value);
    virtual void ShippingPostCode(std::string_view value);
    virtual void ShippingEmail(std::string_view value);
    virtual void ShippingTelephone(std::string_view value);

protected:
    ServicePtr<IUtility> Utility() const noexcept { return utility_; }

private:
    ServicePtr<IUtility> utility_; // not owned: the visit outlives its orders
    long orderId_ = 0;
};

} // namespace wq
