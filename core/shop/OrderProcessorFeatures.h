#pragma once
// The shop manager of a site, made by Features.OrderProcessorFeatures: it creates the shop tables of a site
// database, administers the charge system of each shop feature (charge groups, options, charges, item types, their
// links and regions), hands out shop features, orders and baskets, counts the stock that unexpired baskets hold,
// checks and records the transactions of the payment gateways and sends the gateway-unavailable mails.
//
// Every statement goes to the visit's site database (IUtility.SiteDB); only the table creation names the site's
// database itself. Id lists pass Common.CleanIdList ("0" for an empty or unusable list), texts Common.SqlEscape.
// A failing statement raises to the caller (the visit shuts down). Virtual so that tests can hand out doubles.
//
// Orders are made through a factory that a test may replace (SetOrderFactory): the real one configures an Order
// with the service locator and the id and reads nothing.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Basket;
class CartCharge;
class CartChargeRegion;
class CartItemType;
class ChargeGroup;
class Feature;
class IUtility;
class Order;
class OrderProcessorFEature;

class OrderProcessorFeatures : public Manager {
public:
    using OrderFactory = std::function<std::shared_ptr<Order>(IUtility* utility, long orderId)>;
    // Replaces the factory of every order the shop hands out (GetOrder here and of the shop features); an empty
    // function brings back the real one. For tests, before the visits that use it.
    static void SetOrderFactory(OrderFactory factory);
    // An order configured with the service locator and the id, from the current factory.
    static std::shared_ptr<Order> MakeOrder(IUtility* utility, long orderId);

    // ---- tables (the 22 shop tables of wq_<siteId>, made when missing; a second call changes nothing)
    virtual void CreateTables(long siteId);
    // The set-up of a new shop feature: its tables.
    virtual void InitializeFeature(long siteId, long featureId);

    // ---- charge system
    std::shared_ptr<platform::Recordset> GetChargeSystemRs(long featureId);
    std::shared_ptr<platform::Recordset> GetChargeGroupRs(long featureId);
    // A new group "New Charge Group" at the end of the feature's sequence.
    std::shared_ptr<ChargeGroup> CreateChargeGroup2(long featureId);
    std::shared_ptr<ChargeGroup> GetChargeGroup(long groupId);
    // Deletes the feature's groups not in the list, with their links, their options and those options' charges.
    void PurgeChargeGroups(long featureId, std::string_view groupIdsToKeep);
    void PurgeItemTypes(long featureId, std::string_view itemTypeIdsToKeep);
    // The options of the feature's groups (of one group when the id is above 0).
    std::shared_ptr<platform::Recordset> GetChargeOptionRs(long featureId, long chargeGroupId = 0);
    // The new option's id, at the end of the group's sequence.
    long CreateChargeOption(long featureId, long groupId, std::string_view name, std::string_view password);
    // False with an empty name (nothing written) or when no row matched.
    bool UpdateChargeOption(long featureId, long groupId, long optionId, std::string_view name,
                            std::string_view password);
    bool UpdateChargeOptionSequence(long featureId, long groupId, long optionId, long sequence);
    // Moves unassigned options (group -1) of the list into the group.
    void AssignChargeOptions(long featureId, long groupId, std::string_view optionIds);
    // Deletes the group's options not in the list; their charges stay, with option 0.
    void PurgeChargeOptions(long groupId, std::string_view optionIdsToKeep);
    std::shared_ptr<platform::Recordset> GetChargeGroupToChargeGroupRs(long featureId);
    void ClearChargeGroupToChargeGroupLinks(long srcChargeGroupId);
    void CreateChargeGroupToChargeGroupLink(long srcChargeGroupId, long objChargeGroupId);
    std::shared_ptr<platform::Recordset> GetChargeGroupToItemTypeRs(long featureId);
    void ClearChargeGroupToItemTypeLinks(long srcChargeGroupId);
    void CreateChargeGroupToItemTypeLink(long srcChargeGroupId, long objItemTypeId);
    // The feature's item types with the name of their terms page ("" for none).
    std::shared_ptr<platform::Recordset> GetItemTypeRs(long featureId);
    // nullptr with an empty name (nothing written).
    std::shared_ptr<CartItemType> CreateItemType(long featureId, std::string_view name);
    void DeleteItemType(long featureId, long itemTypeId);
    std::shared_ptr<CartItemType> GetItemType(long itemTypeId);
    // nullptr with an empty name (nothing written).
    std::shared_ptr<CartCharge> CreateCharge2(long featureId, long chargeOptionId, std::string_view name);
    // Moves unassigned charges (option -1) of the list to the option.
    void AssignCharges(long featureId, long chargeOptionId, std::string_view chargeIds);
    // Deletes the option's charges not in the list, with their regions.
    void PurgeCharges2(long featureId, long chargeOptionId, std::string_view chargeIdsToKeep);
    void DeleteCharge2(long featureId, long chargeId);
    std::shared_ptr<CartCharge> GetCharge(long chargeId);
    std::shared_ptr<CartChargeRegion> GetChargeRegion(long chargeRegionId);
    std::shared_ptr<platform::Recordset> GetChargeRegionRs(long chargeId);
    // The countries in no region of the charge.
    std::shared_ptr<platform::Recordset> GetAvailableChargeCountryRs(long chargeId);
    // The same, of the countries of the id list only.
    std::shared_ptr<platform::Recordset> GetAvailableChargeCountries(long chargeId, std::string_view countryIds);
    std::shared_ptr<platform::Recordset> GetChargeRegionCountryRs(long chargeRegionId);
    // Deletes the feature's options and charges that were made and never assigned.
    void PurgeChargeSystem(long featureId);
    // Asks the next charge calculation for a new snapshot of the charge system.
    void NotifyOfChargeSystemUpdate();
    // Charges are not locked: 0 and nothing.
    long LockCharges(long userId, long featureId, bool force);
    void UnlockCharges(long userId, long featureId);

    // ---- orders, baskets and shop features
    virtual std::shared_ptr<Order> GetOrder(long orderId);
    virtual std::shared_ptr<Basket> GetBasketByOrderId(long orderId);
    virtual std::shared_ptr<OrderProcessorFEature> GetOrderProcessorFeatureByFeature(std::shared_ptr<Feature> feature);
    virtual std::shared_ptr<OrderProcessorFEature> GetOrderProcessorFeatureByFeatureId(long featureId);

    // ---- stock
    // The quantity of the stock record that order lines of unexpired baskets hold.
    virtual long GetFormRecordQuantityInCarts(long quantityFieldId, long recordId);
    // The record's stock less what baskets hold (negative when they hold more); 0 for a field that is not an
    // integer field or a stock below 1.
    virtual long GetFormRecordAvailableQuantity(long quantityFieldId, long recordId);
    // The same two, leaving out one order line (id above 0).
    virtual long GetQuantityInCarts(long fieldId, long recordId, long excludeOrderItemId);
    virtual long GetAvailableQuantity(long fieldId, long recordId, long excludeOrderItemId);

    // ---- gateway transactions
    // True when no payment of the type has the transaction id.
    bool CheckUniqueTransaction(std::string_view transactionId, long orderPaymentType);
    // Stores a gateway notification as received; the values of password and secret parameters as "***".
    void DumpTransaction(long orderId, bool valid, std::string_view postData, std::string_view getData,
                         long paymentType);

    // ---- mails
    // Fires the site e-mail event for the order of the shop feature (nothing when no basket has the order).
    void SendWorldPayDownEmails2(long featureId, long emailEventId, long orderId);

    bool IsBuilt(std::string_view member) const override;
};

} // namespace wq
