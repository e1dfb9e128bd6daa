/*
 * Hands out orders, baskets and shop features, a new object on each call, configured with the
 * manager's Utility(). Orders come from MakeOrder, which the shop features use too, through one
 * factory shared by the whole process. Baskets and shop features are constructed directly, so
 * replacing the factory does not affect them.
 */
#include "core/shop/OrderProcessorFeatures.h"

#include "core/shop/Basket.h"
#include "core/shop/Order.h"
#include "core/shop/OrderProcessorFEature.h"

#include <mutex>

namespace wq {

namespace {

std::mutex factoryMutex;
// Built on first use and empty until set, which MakeOrder takes as a plain Order. Hold
// factoryMutex while using the returned reference.
OrderProcessorFeatures::OrderFactory& Factory() {
    static OrderProcessorFeatures::OrderFactory factory;
    return factory;
}

} // namespace

void OrderProcessorFeatures::SetOrderFactory(OrderFactory factory) {
    const std::lock_guard<std::mutex> guard(factoryMutex);
    Factory() = std::move(factory);
}

std::shared_ptr<Order> OrderProcessorFeatures::MakeOrder(IUtility* utility, long orderId) {
    OrderFactory factory;
    {
        // The factory is copied under the lock and called after it is released, so a factory may
        // itself call MakeOrder without deadlocking.
        const std::lock_guard<std::mutex> guard(factoryMutex);
        factory = Factory();
    }
    std::shared_ptr<Order> order = factory ? factory(utility, orderId) : std::make_shared<Order>();
    // Runs for factory-made orders too, so a factory need not configure its order but must not
    // return null.
    order->Configure(utility, orderId);
    return order;
}

std::shared_ptr<Order> OrderProcessorFeatures::GetOrder(long orderId) {
    return MakeOrder(Utility(), orderId);
}

std::shared_ptr<Basket> OrderProcessorFeatures::GetBasketByOrderId(long orderId) {
    auto basket = std::make_shared<Basket>();
    basket->ConfigureByOrderId(Utility(), orderId);
    return basket;
}

std::shared_ptr<OrderProcessorFEature>
OrderProcessorFeatures::GetOrderProcessorFeatureByFeature(std::shared_ptr<Feature> feature) {
    auto shop = std::make_shared<OrderProcessorFEature>();
    shop->Configure(Utility(), std::move(feature));
    return shop;
}

std::shared_ptr<OrderProcessorFEature> OrderProcessorFeatures::GetOrderProcessorFeatureByFeatureId(long featureId) {
    auto shop = std::make_shared<OrderProcessorFEature>();
    shop->Configure(Utility(), featureId);
    return shop;
}

bool OrderProcessorFeatures::IsBuilt(std::string_view /*member*/) const {
    // Every member of the manager is built; what it reaches of the orders (Order::IsBuilt) and the accounts
    // (Accounts::IsBuilt) is checked where it is called.
    return true;
}

} // namespace wq
