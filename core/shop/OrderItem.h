#pragma once
// One line of a basket and of its order: an orderitem row of the site database with its stock links in
// orderitemquantity. A line is sold from a sale view (type 0), added by a page (type 1) or pays into a customer
// account (type 2); it carries the item, its option details, quantity and unit price, the membership it grants
// and the delivery component that fulfils it with that component's outcome. Handed out by the order
// (Order.GetOrderItem), which configures it with the order id, the line id and whether the order is unlocked
// (editable); rows are made empty by the order and filled through this class.
//
// The row is read once, by the first property get or let (EnsureLoaded); a line whose row is not found is line 0:
// Update writes nothing and Delete removes nothing. Update of an editable line checks the stock its quantity and
// options draw on and rewrites its stock links under the named lock "wq_stock_<siteId>", in one transaction with
// the row's update, so that two baskets never take the same last unit; a line of a locked order writes only its
// delivery columns. Virtual members so that tests can hand out doubles.

#include "core/request/visit/Service.h"
#include "core/shop/ShopEnums.h"
#include "platform/automation/Currency.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class IUtility;

class OrderItem {
public:
    virtual ~OrderItem() = default;

    // Keeps the service locator, the order id, the line id and whether the line may change (the order is not
    // locked); nothing is read.
    void Configure(IUtility* utility, long orderId, long orderItemId, bool editable);
    void ShutDown();

    // The line's id (0 when its row was not found).
    virtual long orderItemId();

    long OrderItemType();
    void OrderItemType(long value);
    std::string ItemId();
    void ItemId(std::string_view value);
    std::string Title();
    void Title(std::string_view value);
    std::string Description();
    void Description(std::string_view value);
    std::string DescriptionStyleSheetIds();
    void DescriptionStyleSheetIds(std::string_view value);
    std::string SelectionPage();
    void SelectionPage(std::string_view value);
    virtual long quantity();
    void quantity(long value);
    platform::Currency Price();
    void Price(platform::Currency value);
    virtual std::string DetailsXml();
    void DetailsXml(std::string_view value);
    long ItemTypeId();
    void ItemTypeId(long value);
    long ItemQuantity();
    void ItemQuantity(long value);
    std::string lifespan();
    void lifespan(std::string_view value);
    long ExpiryStackType();
    void ExpiryStackType(long value);
    long UserGroupId();
    void UserGroupId(long value);
    std::string AvailabilityDelay();
    void AvailabilityDelay(std::string_view value);
    virtual long DeliveryFeatureId();
    void DeliveryFeatureId(long value);
    virtual bool DeliveryActioned();
    void DeliveryActioned(bool value);
    virtual bool DeliveryFailed();
    void DeliveryFailed(bool value);
    std::string DeliveryComment();
    void DeliveryComment(std::string_view value);
    long QuantityFormFieldId();
    void QuantityFormFieldId(long value);
    long FormRecordId();
    void FormRecordId(long value);
    long SaleFeatureId();
    void SaleFeatureId(long value);

    // Writes the row (a quantity below 1 deletes the line); OrderItemUpdateQuantityError or
    // OrderItemUpdateSubItemQuantityError when the stock of the item or of an option is short: the row then keeps
    // its stored quantity and details and the stock links stay as they were. Raises 5 when the stock lock is not
    // obtained (nothing written).
    OrderItemUpdateErrorEnum Update();
    // Merges the line into an older line of the same basket with the same item, details, price, type, delivery
    // feature, user group and lifespan.
    void CombineIfDuplicate();
    // Removes the line and its stock links (an editable line only).
    void Delete();

private:
    void EnsureLoaded();
    OrderItemUpdateErrorEnum UpdateOptionQuantities(std::vector<std::string>& tuples, bool& rewrite);
    std::string Summarised(const std::string& title) const;
    bool Stopped() const;

    ServicePtr<IUtility> utility_; // not owned: the visit outlives its order lines
    long orderId_ = 0;
    long orderItemId_ = 0;
    long basketId_ = 0;
    bool editable_ = false;
    bool loaded_ = false;
    std::string storedTitle_;
    std::string storedDetailsXml_;
    long storedQuantity_ = 0;

    long orderItemType_ = 0;
    std::string itemId_;
    std::string title_;
    std::string description_;
    std::string descriptionStyleSheetIds_;
    std::string selectionPage_;
    long quantity_ = 0;
    platform::Currency price_{};
    std::string detailsXml_;
    long itemTypeId_ = 0;
    long itemQuantity_ = 0;
    std::string lifespan_;
    long expiryStackType_ = 0;
    long userGroupId_ = 0;
    std::string availabilityDelay_;
    long deliveryFeatureId_ = 0;
    bool deliveryActioned_ = false;
    bool deliveryFailed_ = false;
    std::string deliveryComment_;
    long quantityFormFieldId_ = 0;
    long formRecordId_ = 0;
    long saleFeatureId_ = 0;
};

} // namespace wq
