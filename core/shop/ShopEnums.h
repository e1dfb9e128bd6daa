#pragma once
// The shop's stored codes: the values of the type, state and kind columns of the shop tables, kept with the
// spellings the pages and the other components use.

namespace wq {

// orderitem.orderitemtype: where a line of a basket came from.
enum OrderProcessorOrderItemTypeEnum : long {
    OrderProcessorFormTemplateSaleViewOrderItem = 0,
    OrderProcessorAdHocItem = 1,
    OrderProcessorAccountPaymentOrderItem = 2,
};

// orderitem.expirystacktype: how the membership a line grants adds to one the buyer has.
enum OrderExpiryStackTypeEnum : long {
    OrderExpiryStackTypeFutureOnly = 0,
    OrderExpiryStackTypeAlways = 1,
};

// The result of OrderItem.Update: which stock was short (nothing of the change is kept then).
enum OrderItemUpdateErrorEnum : long {
    OrderItemUpdateNoError = 0,
    OrderItemUpdateQuantityError = 1,
    OrderItemUpdateSubItemQuantityError = 2,
};

// orderpayment.paymenttype and transactiondump.paymenttype: the gateway or way a payment came by.
enum OrderPaymentType : long {
    OrderPaymentTypeWorldpay = 0,
    OrderPaymentTypePaypal = 1,
    OrderPaymentTypeZeroValue = 2,
    OrderPyamentTypeNoGateway = 3,
    OrderPaymentTypeAccount = 4,
    OrderPaymentTypeAuthorize = 5,
    OrderPaymentTypeINGIdeal = 6,
};

// charge.type and ordercharge.chargetype: how a charge is worked out.
enum ChargeTypeEnum : long {
    PercentageChargeType = 0,
    ValueBandChargeType = 1,
    PerItemChargeType = 2,
    PerPackageChargeType = 3,
};

// charge.chargecat and ordercharge.chargecat.
enum ChargeCatEnum : long {
    ChargeCatOther = 0,
    ChargeCatTax = 1,
    ChargeCatShipping = 2,
};

// charge.regiontype: which address picks a charge's region.
enum ChargeRegionTypeEnum : long {
    AllRegionsChargeRegionType = 0,
    BillingChargeRegionType = 1,
    ShippingChargeRegionType = 2,
};

} // namespace wq
