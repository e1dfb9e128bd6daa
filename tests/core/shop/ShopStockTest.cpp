// Stock held in baskets: a line holds its quantity of the stock records it draws on while its basket's expiry lies
// in the future (not at the current second); the available stock is the record's count less that, negative when
// baskets hold more, 0 for a field that is no integer field; two visits raising lines of two baskets for the last
// unit at once leave one holder.

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/LocalTime.h"
#include "tests/support/ShopFixture.h"

#include "core/common/Common.h"
#include "core/shop/HeldStockWatch.h"

#include <gmock/gmock.h>

#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class ShopStockTest : public ShopFixtureTest {
protected:
    // A basket of the shop whose expiry is `expires`; its id.
    static long BasketExpiring(const std::string& expires) {
        Admin().Exec("INSERT INTO " + Db() + ".basket(featureid, expires) VALUES(" + N(shop) + ", '" + expires + "')");
        return std::stol(Column("SELECT MAX(basketid) FROM " + Db() + ".basket"));
    }
    // A line of the basket holding `quantity` of the record (its stock link inserted directly); its id.
    static long Holding(long basket, long quantity, long record, long field = 0) {
        Admin().Exec("INSERT INTO " + Db() + ".orderitem(basketid, quantity) VALUES(" + N(basket) + ", " + N(quantity) +
                     ")");
        const long line = std::stol(Column("SELECT MAX(orderitemid) FROM " + Db() + ".orderitem"));
        Admin().Exec("INSERT INTO " + Db() + ".orderitemquantity VALUES(" + N(line) + ", " +
                     N(field ? field : stockField) + ", " + N(record) + ")");
        return line;
    }
};

TEST_F(ShopStockTest, UnexpiredBasketsHoldTheirLinesQuantities) {
    auto visit = ShopVisit();
    const long record = AddStock(*visit, 10);
    const long other = AddStock(*visit, 10);
    // The clock stands still, so that "this second" is one second.
    const FrozenClock clock(2031, 5, 6, 12, 0, 0);
    const long live = BasketExpiring("2031-05-06 12:00:01");
    const long now = BasketExpiring("2031-05-06 12:00:00");
    const long lapsed = BasketExpiring("2031-05-06 11:59:59");
    const long first = Holding(live, 2, record);
    Holding(live, 3, record);
    Holding(now, 4, record);                     // expires this second: holds nothing
    Holding(lapsed, 5, record);                  // lapsed
    Holding(live, 6, other);                     // another record
    Holding(live, 7, record, stockField + 1000); // another field
    auto manager = Manager(*visit);

    struct Case {
        const char* what;
        long held;
        long available;
        long excluded;
    };
    const Case cases[] = {{"every line", 5, 5, 0}, {"the first line left out", 3, 7, first}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(manager->GetQuantityInCarts(stockField, record, c.excluded), c.held);
        EXPECT_EQ(manager->GetAvailableQuantity(stockField, record, c.excluded), c.available);
    }
    EXPECT_EQ(manager->GetFormRecordQuantityInCarts(stockField, record), 5);
    EXPECT_EQ(manager->GetFormRecordAvailableQuantity(stockField, record), 5);
    EXPECT_EQ(manager->GetFormRecordQuantityInCarts(stockField, record + 1000), 0); // a null sum
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The held-stock read tells a watch the earliest expiry among the baskets it counted (and only those): the second
// from which an answer made of it no longer holds without any write. Its results are those of the read without it.
TEST_F(ShopStockTest, AHeldStockReadTellsTheEarliestExpiryOfTheBasketsItCounted) {
    auto visit = ShopVisit();
    const long record = AddStock(*visit, 10);
    const long bare = AddStock(*visit, 10);
    const FrozenClock clock(2031, 5, 6, 12, 0, 0);
    const long later = BasketExpiring("2031-05-06 12:30:00");
    const long sooner = BasketExpiring("2031-05-06 12:00:05");
    const long lapsed = BasketExpiring("2031-05-06 11:59:59");
    Holding(later, 2, record);
    const long soonerLine = Holding(sooner, 3, record);
    Holding(lapsed, 4, record);
    Holding(lapsed, 4, bare);
    auto manager = Manager(*visit);
    struct Case {
        const char* what;
        long record;
        long excluded;
        long held;
        const char* first;
    };
    const Case cases[] = {{"two live baskets and a lapsed one", record, 0, 5, "2031-05-06 12:00:05"},
                          {"the sooner basket's line left out", record, soonerLine, 2, "2031-05-06 12:30:00"},
                          {"only a lapsed basket", bare, 0, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeldStockWatch watch;
        EXPECT_EQ(manager->GetQuantityInCarts(stockField, c.record, c.excluded), c.held);
        EXPECT_EQ(watch.FirstExpiry(), c.first);
        EXPECT_FALSE(watch.Unknown());
    }
    {
        const HeldStockWatch outer;
        {
            const HeldStockWatch inner;
            EXPECT_EQ(manager->GetFormRecordQuantityInCarts(stockField, record), 5);
            EXPECT_TRUE(HeldStockWatch::StillCounts(inner.FirstExpiry()));
        }
        EXPECT_EQ(outer.FirstExpiry(), "2031-05-06 12:00:05") << "an outer watch learns what the inner one saw";
    }
    {
        const FrozenClock atExpiry(2031, 5, 6, 12, 0, 5);
        EXPECT_FALSE(HeldStockWatch::StillCounts("2031-05-06 12:00:05")) << "the basket's own second";
        EXPECT_TRUE(HeldStockWatch::StillCounts(""));
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The moment goes into every stock read: a basket stops holding at its expiry's second, though the reads before it
// in the same second were the same text, and a basket made or moved on since counts at once.
TEST_F(ShopStockTest, ABasketLapsingAtItsSecondHoldsNothingFromThatSecondOn) {
    auto visit = ShopVisit();
    const long record = AddStock(*visit, 10);
    const long lapsing = BasketExpiring("2031-05-06 12:00:01");
    Holding(lapsing, 4, record);
    auto manager = Manager(*visit);
    const auto at = [](int second, int milliseconds) {
        return LocalTime(2031, 5, 6, 12, 0, second) + std::chrono::milliseconds(milliseconds);
    };
    struct Case {
        const char* what;
        std::chrono::system_clock::time_point when;
        long held;
    };
    const Case cases[] = {{"the second before", at(0, 0), 4},
                          {"later in that second", at(0, 900), 4},
                          {"its second", at(1, 0), 0},
                          {"later in its second", at(1, 500), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrozenClock clock(c.when);
        EXPECT_EQ(manager->GetFormRecordQuantityInCarts(stockField, record), c.held);
    }
    {
        const FrozenClock clock(at(1, 500));
        const long fresh = BasketExpiring("2031-05-06 12:00:02");
        Holding(fresh, 2, record);
        EXPECT_EQ(manager->GetFormRecordQuantityInCarts(stockField, record), 2) << "a new basket";
        Admin().Exec("UPDATE " + Db() + ".basket SET expires = '2031-05-06 12:10:00' WHERE basketid = " + N(lapsing));
        EXPECT_EQ(manager->GetFormRecordQuantityInCarts(stockField, record), 6) << "a basket moved on";
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ShopStockTest, TheAvailableStockCanBeNegativeAndIsZeroWithoutAStockOrAnIntegerField) {
    auto visit = ShopVisit();
    const long record = AddStock(*visit, 2);
    const long empty = AddStock(*visit, 0);
    const long basket = BasketExpiring("2999-01-01 00:00:00");
    Holding(basket, 5, record);
    Holding(basket, 5, empty);
    const long text = AddField(*visit, stockForm, "text", "Colour");
    const long textRecord = AddRecord(*visit, stockForm, {{text, "12"}});
    auto manager = Manager(*visit);
    struct Case {
        const char* what;
        long field;
        long record;
        long available;
    };
    const Case cases[] = {{"baskets hold more than the stock", stockField, record, -3},
                          {"a stock of 0", stockField, empty, 0},
                          {"a text field", text, textRecord, 0},
                          {"no such field", 999999, record, 0},
                          {"no such record", stockField, 999999, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(manager->GetFormRecordAvailableQuantity(c.field, c.record), c.available);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ShopStockTest, TwoVisitsRaisingLinesForTheLastUnitLeaveOneHolder) {
    long record = 0;
    std::vector<std::pair<long, long>> lines; // (order, line) of each basket
    {
        auto visit = ShopVisit();
        record = AddStock(*visit, 1);
        for (int i = 0; i < 2; ++i) {
            auto basket = Shop(*visit)->CreateBasket();
            basket->Touch(InAnHour());
            // A fresh line of quantity 0 drawing on the record, as the order makes one.
            Admin().Exec("INSERT INTO " + Db() +
                         ".orderitem(basketid, orderid, orderitemtype, quantityformfieldid, "
                         "formrecordid, quantity) VALUES(" +
                         N(basket->BasketId()) + ", 0, 0, " + N(stockField) + ", " + N(record) + ", 0)");
            lines.emplace_back(0, std::stol(Column("SELECT MAX(orderitemid) FROM " + Db() + ".orderitem")));
        }
    }
    std::vector<long> results(2, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            auto visit = ShopVisit();
            auto line = Line(*visit, lines[i].first, lines[i].second);
            line->quantity(1);
            results[i] = line->Update();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_THAT(results, UnorderedElementsAre(OrderItemUpdateNoError, OrderItemUpdateQuantityError));
    EXPECT_EQ(Count("orderitemquantity WHERE quantityrecordid = " + N(record)), 1);
    EXPECT_THAT(Admin().Rows("SELECT quantity FROM " + Db() + ".orderitem WHERE formrecordid = " + N(record) +
                             " ORDER BY quantity"),
                ElementsAre("0", "1"));
    auto visit = ShopVisit();
    EXPECT_EQ(Manager(*visit)->GetFormRecordAvailableQuantity(stockField, record), 0);
}

TEST_F(ShopStockTest, AStockLockHeldElsewhereRefusesTheChangeAndWritesNothing) {
    auto visit = ShopVisit();
    const long record = AddStock(*visit, 5);
    auto basket = Shop(*visit)->CreateBasket();
    basket->Touch(InAnHour());
    Admin().Exec("INSERT INTO " + Db() +
                 ".orderitem(basketid, orderitemtype, quantityformfieldid, formrecordid) "
                 "VALUES(" +
                 N(basket->BasketId()) + ", 0, " + N(stockField) + ", " + N(record) + ")");
    const long id = std::stol(Column("SELECT MAX(orderitemid) FROM " + Db() + ".orderitem"));
    ASSERT_EQ(Column("SELECT GET_LOCK('wq_stock_" + N(site) + "', 0)"), "1");
    // The admin connection holds the lock; the wait is cut short by the statement's own time-out of 10 seconds.
    auto line = Line(*visit, 0, id);
    line->quantity(2);
    EXPECT_EQ(ErrorNumberOf([&] { line->Update(); }), 5);
    Column("SELECT RELEASE_LOCK('wq_stock_" + N(site) + "')");
    EXPECT_EQ(Column("SELECT quantity FROM " + Db() + ".orderitem WHERE orderitemid = " + N(id)), "0");
    EXPECT_EQ(Count("orderitemquantity"), 0);
}

} // namespace
} // namespace wq::test
