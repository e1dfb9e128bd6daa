// The dates a paid order's items get and the memberships they grant, at a fixed now (2026-01-01 12:00:00): delays and
// lifespans as dates, periods or neither, the quantity multiplying a period, stacking on the customer's earlier
// purchases of the same item code (future only or always) and on items of the same order, and group memberships
// started, extended or started again. Each case is a fresh order completed without a gateway.

#include "tests/support/HostileValues.h"
#include "tests/support/LocalTime.h"
#include "tests/support/ShopFixture.h"

#include "core/shop/Order.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

// One line of the order under test. lifespan and delay are the raw column texts: a date, a period
// written years-months-days hours:minutes:seconds ("0-1-0 0:0:0" is one month), an empty text, or
// something that is neither.
struct Bought {
    std::string sku;
    long quantity;
    std::string lifespan;
    std::string delay;
    long stack; // 0 future only, 1 always
    bool group = false;
};

struct Earlier {
    std::string sku;
    std::string expiry;
};

class OrderExpiryTest : public ShopFixtureTest {
protected:
    void SetUp() override {
        ShopFixtureTest::SetUp();
        ShopOrders::Uninstall();
        Admin().Exec("INSERT INTO " + Db() + ".group_table(groupname, displayname) VALUES('club', 'Club')");
        group = std::stol(Admin().Scalar("SELECT MAX(groupid) FROM " + Db() + ".group_table"));
    }
    void TearDown() override {
        // Orders completed by a test write memberships too, so the rows go by group and not by
        // what the test itself inserted.
        Admin().Exec("DELETE FROM " + Db() + ".usergroup WHERE groupid = " + N(group));
        Admin().Exec("DELETE FROM " + Db() + ".group_table WHERE groupid = " + N(group));
        ShopFixtureTest::TearDown();
    }
    long AddLine(long order, const Bought& l) const {
        return Insert("INSERT INTO " + Db() + ".orderitem SET orderid = " + N(order) + ", itemid = '" + l.sku +
                      "', quantity = " + N(l.quantity) + ", lifespan = '" + l.lifespan + "', availabilitydelay = '" +
                      l.delay + "', expirystacktype = " + N(l.stack) + ", usergroupid = " + N(l.group ? group : 0));
    }
    // The text as a SQL literal of the test's own statements.
    static std::string Quoted(const std::string& text) {
        // Doubles quotes and backslashes and writes a zero byte as \0, so a text arrives in the
        // column unchanged: x' OR '1'='1 becomes 'x'' OR ''1''=''1'. Doubling the backslash relies
        // on MySQL treating it as an escape character, its default.
        std::string out = "'";
        for (const char c : text) {
            if (c == '\0') {
                out += "\\0";
            } else {
                if (c == '\'' || c == '\\') {
                    out += c;
                }
                out += c;
            }
        }
        return out + "'";
    }
    // CONCAT is NULL as soon as one part is, so a matching text shows that both dates were
    // written.
    std::string Dates(long item) const {
        return Column("SELECT CONCAT(availablefrom, '|', expirydate) FROM " + Db() + ".orderitem WHERE orderitemid = " +
                      N(item));
    }
    // The customer's membership of the group as "from|until"; "" when he has none.
    std::string Membership() const {
        // Counts first, so that "no membership" gets a clear answer of its own instead of resting
        // on what a query without a row returns.
        if (Count("usergroup WHERE groupid = " + N(group) + " AND userid = " + N(customer)) == 0) {
            return {};
        }
        return Column("SELECT CONCAT(validfrom, '|', validuntil) FROM " + Db() + ".usergroup WHERE groupid = " +
                      N(group) + " AND userid = " + N(customer));
    }

    long group = 0;
};

TEST_F(OrderExpiryTest, ItemDatesAndMemberships) {
    // Frozen before any visit opens and until the test ends; the expected dates below are worked
    // out from this moment, down to the 12:00:00 that periods carry along.
    const FrozenClock clock(2026, 1, 1, 12, 0, 0);
    struct Case {
        const char* name;
        std::vector<Earlier> earlier;  // fully paid items of the customer's earlier orders
        std::string membership;        // the customer's membership before ("from|until"), "" none
        std::vector<Bought> lines;
        std::vector<std::string> dates; // per line, "from|until"
        std::string after;              // the membership after, "" none
        bool withUser = true;
    };
    const std::string now = "2026-01-01 12:00:00";
    // Some cases traced. Two of A at one year each: 2026 plus 2 years ends in 2028. S runs until
    // 2026-03-01, so one more month ends on 2026-04-01; where S ended on 2025-12-01, stack type 0
    // starts now while type 1 starts on that past date. Two of G at one month, on a membership
    // until 2026-06-01, move its end to 2026-08-01, and its start of 2025-06-01 stays. With a
    // fixed end of 2026-05-01 the membership's later 2026-06-01 wins, and the item gets it as both
    // start and end.
    const std::vector<Case> cases = {
        {"a period times the quantity", {}, "", {{"A", 2, "1-0-0 0:0:0", "", 0}}, {now + "|2028-01-01 12:00:00"}, ""},
        {"a delay period, then the lifespan", {}, "", {{"A", 1, "0-1-0 0:0:0", "0-0-1 0:0:0", 0}},
         {"2026-01-02 12:00:00|2026-02-02 12:00:00"}, ""},
        {"a delay date in the past starts now", {}, "", {{"A", 1, "2027-05-05", "2020-01-01", 0}},
         {now + "|2027-05-05 00:00:00"}, ""},
        {"a fixed expiry before the delayed start pulls it back", {}, "", {{"A", 1, "2026-03-01 08:30", "2026-06-01", 0}},
         {"2026-03-01 08:30:00|2026-03-01 08:30:00"}, ""},
        {"a delay that is neither a date nor a period", {}, "", {{"A", 1, "0-0-1 0:0:0", "0-1-1", 0}},
         {now + "|2026-01-02 12:00:00"}, ""},
        {"an invalid date is no date", {}, "", {{"A", 1, "0-0-1 0:0:0", "2026-02-30", 0}},
         {now + "|2026-01-02 12:00:00"}, ""},
        {"no lifespan and no group: now for both", {}, "", {{"A", 1, "", "0-0-9 0:0:0", 0}}, {now + "|" + now}, ""},
        {"future only after a running purchase", {{"S", "2026-03-01 00:00:00"}}, "",
         {{"S", 1, "0-1-0 0:0:0", "", 0}}, {"2026-03-01 00:00:00|2026-04-01 00:00:00"}, ""},
        {"future only after an ended purchase starts now", {{"S", "2025-12-01 00:00:00"}}, "",
         {{"S", 1, "0-1-0 0:0:0", "", 0}}, {now + "|2026-02-01 12:00:00"}, ""},
        {"always after an ended purchase starts at its end", {{"S", "2025-12-01 00:00:00"}}, "",
         {{"S", 1, "0-1-0 0:0:0", "", 1}}, {"2025-12-01 00:00:00|2026-01-01 00:00:00"}, ""},
        {"two items of one code in one order stack", {}, "",
         {{"T", 1, "0-1-0 0:0:0", "", 0}, {"T", 1, "0-1-0 0:0:0", "", 0}},
         {now + "|2026-02-01 12:00:00", "2026-02-01 12:00:00|2026-03-01 12:00:00"}, ""},
        {"a group item without a membership starts one", {}, "", {{"G", 1, "0-1-0 0:0:0", "", 0, true}},
         {now + "|2026-02-01 12:00:00"}, now + "|2026-02-01 12:00:00"},
        {"a group item without a lifespan is open-ended", {}, "", {{"G", 1, "", "", 0, true}},
         {now + "|3000-01-01 00:00:00"}, now + "|3000-01-01 00:00:00"},
        {"a running membership is extended from its end", {}, "2025-06-01 00:00:00|2026-06-01 00:00:00",
         {{"G", 2, "0-1-0 0:0:0", "", 0, true}}, {"2026-06-01 00:00:00|2026-08-01 00:00:00"},
         "2025-06-01 00:00:00|2026-08-01 00:00:00"},
        {"a delayed start after the membership's end starts it again", {}, "2025-06-01 00:00:00|2026-02-01 00:00:00",
         {{"G", 1, "0-1-0 0:0:0", "2026-03-01", 0, true}}, {"2026-03-01 00:00:00|2026-04-01 00:00:00"},
         "2026-03-01 00:00:00|2026-04-01 00:00:00"},
        {"a fixed end keeps the later of both", {}, "2025-06-01 00:00:00|2026-06-01 00:00:00",
         {{"G", 1, "2026-05-01", "", 1, true}}, {"2026-06-01 00:00:00|2026-06-01 00:00:00"},
         "2025-06-01 00:00:00|2026-06-01 00:00:00"},
        {"a group item of an order without a user touches no membership", {}, "",
         {{"G", 1, "0-0-7 0:0:0", "", 0, true}}, {now + "|2026-01-08 12:00:00"}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the codes S, A and G for one customer, so an order left from the case
        // before would count as an earlier purchase and move the dates.
        for (const char* table : {"customerorder", "orderitem", "orderpayment"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        // A membership granted by the previous case would be extended instead of started.
        Admin().Exec("DELETE FROM " + Db() + ".usergroup WHERE groupid = " + N(group));
        if (!c.membership.empty()) {
            const auto bar = c.membership.find('|');
            Admin().Exec("INSERT INTO " + Db() + ".usergroup(userid, groupid, validfrom, validuntil) VALUES(" +
                         N(customer) + ", " + N(group) + ", '" + c.membership.substr(0, bar) + "', '" +
                         c.membership.substr(bar + 1) + "')");
        }
        if (!c.earlier.empty()) {
            // Stands for an order already completed: paid and locked from the start, so its items
            // count as earlier purchases.
            const long before = Insert("INSERT INTO " + Db() + ".customerorder SET featureid = " + N(shop) +
                                       ", currencyid = 1, fullypaid = -1, locked = -1, userid = " + N(customer));
            for (const Earlier& e : c.earlier) {
                Admin().Exec("INSERT INTO " + Db() + ".orderitem SET orderid = " + N(before) + ", itemid = '" + e.sku +
                             "', quantity = 1, expirydate = '" + e.expiry + "'");
            }
        }
        const long order = Insert("INSERT INTO " + Db() + ".customerorder SET featureid = " + N(shop) +
                                  ", currencyid = 1, userid = " + N(c.withUser ? customer : 0));
        std::vector<long> items;
        // Inserted in the order of the lines, so items[i] belongs to c.dates[i]. For the two T
        // items the first ends 2026-02-01 12:00:00 and the second starts there.
        for (const Bought& l : c.lines) {
            items.push_back(AddLine(order, l));
        }
        auto visit = ShopVisit();
        // ASSERT ends the whole test at the first order that cannot be completed, while the EXPECT
        // checks below let the remaining cases run.
        ASSERT_TRUE(Manager(*visit)->GetOrder(order)->CompleteNoGatewayOrder()) << SiteDatabaseFixture::ErrorReports();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        std::vector<std::string> dates;
        for (const long item : items) {
            dates.push_back(Dates(item));
        }
        EXPECT_EQ(dates, c.dates);
        EXPECT_EQ(Membership(), c.after);
    }
}

TEST_F(OrderExpiryTest, HostileItemCodesStackOnlyOnTheirOwnCode) {
    const FrozenClock clock(2026, 1, 1, 12, 0, 0);
    for (const std::string& hostile : StoredHostileValues({"x' OR '1'='1"})) {
        SCOPED_TRACE(hostile);
        for (const char* table : {"customerorder", "orderitem", "orderpayment"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        // An earlier purchase of another code runs until March: it must not move the new item.
        const long before = Insert("INSERT INTO " + Db() + ".customerorder SET featureid = " + N(shop) +
                                   ", currencyid = 1, fullypaid = -1, userid = " + N(customer));
        // An item code that reached the query as SQL could match this row too: with x' OR '1'='1
        // the condition would hold for any code, and the new item would start on 2026-03-01
        // instead of now.
        Admin().Exec("INSERT INTO " + Db() + ".orderitem SET orderid = " + N(before) +
                     ", itemid = 'other', quantity = 1, expirydate = '2026-03-01 00:00:00'");
        const long order = Insert("INSERT INTO " + Db() + ".customerorder SET featureid = " + N(shop) +
                                  ", currencyid = 1, userid = " + N(customer));
        // Quoted keeps the test's own insert intact, so the code under test meets the hostile text
        // as a stored value it reads back.
        const long item = Insert("INSERT INTO " + Db() + ".orderitem SET orderid = " + N(order) + ", itemid = " +
                                 Quoted(hostile) + ", quantity = 1, lifespan = '0-0-1 0:0:0'");
        auto visit = ShopVisit();
        ASSERT_TRUE(Manager(*visit)->GetOrder(order)->CompleteNoGatewayOrder()) << SiteDatabaseFixture::ErrorReports();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_EQ(Dates(item), "2026-01-01 12:00:00|2026-01-02 12:00:00");
    }
}

// The check is strict about form and calendar: the year has four digits, the time may stop at the
// minutes, hours end at 23, and a blank at the end or a T between date and time is refused. 29
// February passes for the leap year 2024 and fails for 2025. A period such as "0-1-1 0:0:0" must
// fail as well, or a lifespan of one month and a day would be taken for a date.
TEST_F(OrderExpiryTest, WhatCountsAsADate) {
    struct Case {
        const char* text;
        bool date;
    } const cases[] = {
        {"2026-01-31", true},       {"2026-01-31 23:59", true}, {"2026-01-31 23:59:59", true},
        {"2024-02-29", true},       {"2025-02-29", false},      {"2026-13-01", false},
        {"2026-01-31 24:00", false}, {"26-01-31", false},        {"0-1-1", false},
        {"0-1-1 0:0:0", false},     {"2026-01-31T10:00", false}, {"2026-01-31 ", false},
        {"", false},                {"'; DROP TABLE x", false},
    };
    for (const Case& c : cases) {
        platform::Date date{};
        EXPECT_EQ(Order::IsDateText(c.text, date), c.date) << c.text;
    }
}

} // namespace
} // namespace wq::test
