// Every statement of a basket's conversion into an order failed in turn (tests/support/StatementFaultHarness.h), and
// from there on: a fresh visit gives a basket of two lines (one drawing on a stock record) its order, for the logged-in
// customer, with account credit through the accounts double, on the real Order. After each faulted run there is no
// order and the basket and its lines are as they were, or the whole order is there: the basket and both lines moved
// to it, the customer's details and the credit on its row. The conversion then succeeds.

#include "tests/support/ShopFixture.h"
#include "tests/support/StatementFaultHarness.h"

#include "core/shop/Basket.h"
#include "core/shop/OrderItem.h"
#include "core/users/User.h"
#include "core/users/Users.h"

#include <gtest/gtest.h>

namespace wq::test {
namespace {

class BasketFaultsTest : public ShopFixtureTest {
protected:
    void SetUp() override {
        ShopFixtureTest::SetUp();
        ShopOrders::Uninstall(); // the real orders
    }
};

TEST_F(BasketFaultsTest, TheConversionOfABasketIntoAnOrder) {
    const std::string db = Db() + ".";
    long basketId = 0;
    {
        auto visit = ShopVisit();
        const long record = AddStock(*visit, 9);
        auto basket = Shop(*visit)->CreateBasket();
        basketId = basket->BasketId();
        AddLine(*visit, *basket, [&](OrderItem& i) {
            i.Title("Kettle");
            i.quantity(2);
            i.Price(platform::Currency::FromWhole(15));
            StockOf(i, record);
        });
        AddLine(*visit, *basket, [](OrderItem& i) {
            i.Title("Descaler");
            i.quantity(1);
            i.Price(platform::Currency::FromWhole(4));
        });
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    ShopAccounts::Credit() = platform::Currency::FromWhole(10);
    const std::string b = N(basketId);

    // The order (if any) and where the basket and its lines point, without the order's id, which each run makes anew.
    const auto state = [&] {
        std::string text;
        for (const auto& row : Admin().Rows(
                 "SELECT CONCAT('order ', userid, ' ', billingname, ' ', shippingpostcode, ' ', billingemail, ' ', "
                 "accountamount) FROM " + db + "customerorder"
                 " UNION ALL SELECT CONCAT('basket ', userid, ' ', orderid <> 0 AND orderid = (SELECT COALESCE(MAX(orderid), 0) FROM " +
                 db + "customerorder)) FROM " + db + "basket WHERE basketid = " + b +
                 " UNION ALL SELECT CONCAT('line ', title, ' ', orderid <> 0 AND orderid = (SELECT COALESCE(MAX(orderid), 0) FROM " +
                 db + "customerorder)) FROM " + db + "orderitem WHERE basketid = " + b +
                 " UNION ALL SELECT CONCAT('stock ', GROUP_CONCAT(CONCAT(oi.title, ' ', oiq.quantityformfieldid = " +
                 N(stockField) + ") ORDER BY oi.orderitemid SEPARATOR ', ')) FROM " + db +
                 "orderitemquantity oiq INNER JOIN " + db + "orderitem oi ON oi.orderitemid = oiq.orderitemid")) {
            text += row + "\n";
        }
        return text;
    };
    const auto prepare = [&] {
        Admin().Exec({"DELETE FROM " + db + "customerorder",
                      "UPDATE " + db + "basket SET orderid = 0, userid = 0 WHERE basketid = " + b,
                      "UPDATE " + db + "orderitem SET orderid = 0 WHERE basketid = " + b});
    };
    prepare();
    const std::string before = state();

    FaultCase request;
    request.name = "a basket's conversion into an order";
    request.prepare = prepare;
    request.send = [&] {
        FaultAnswer answer;
        try {
            auto visit = ShopVisit();
            auto basket = std::make_shared<Basket>();
            basket->Configure(visit.get(), basketId);
            auto user = visit->Users()->GetUser(site, customer, "", "");
            auto feature = visit->Features()->GetFeature(shop);
            if (user && feature && !visit->IsShutDown()) {
                basket->CreateOrder(0, *user, *feature, true);
            }
            answer.status = visit->IsShutDown() || basket->OrderId() < 1 ? 500 : 200;
        } catch (const std::exception& e) {
            answer.status = 500;
            answer.body = e.what();
        }
        answer.contentType = answer.status == 200 ? "" : "text/plain";
        return answer;
    };
    std::string complete;
    request.success = [&](const FaultAnswer& a) {
        if (a.status != 200) {
            return "status " + N(a.status) + ": " + a.body;
        }
        const std::string now = state();
        return now == complete ? std::string() : "the order is not whole:\n" + now;
    };
    request.whole = [&] {
        const std::string now = state();
        EXPECT_TRUE(now == before || now == complete) << now;
    };
    // The whole order: 2 x 15.00 + 4.00 = 34.00, of which the credit pays 10.00.
    request.send();
    complete = state();
    ASSERT_EQ(complete, "order " + N(customer) + " Dr Ada Lovelace SW1Y 4JH ada@example.org 10.00\nbasket " +
                            N(customer) + " 1\nline Kettle 1\nline Descaler 1\nstock Kettle 1, Descaler 0\n")
        << SiteDatabaseFixture::ErrorReports();
    ASSERT_EQ(before, "basket 0 0\nline Kettle 0\nline Descaler 0\nstock Kettle 1, Descaler 0\n");
    EXPECT_GT(FailEveryStatement(request), 0);
    prepare();
    EXPECT_EQ(request.success(request.send()), "");
}

} // namespace
} // namespace wq::test
