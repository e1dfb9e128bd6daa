// Payments of real orders on the root site's shop: each way of paying as a table of payments by type, the refusals
// of a gateway payment (reported, nothing recorded), the lock and the stock taken once, the completion (fully paid,
// completed, live, the order-payment event after the commit), the commission worked out by hand, account payments on
// real accounts, and two visits paying at once.

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/ShopFixture.h"
#include "tests/support/SmtpSinkFixture.h"

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEventPart.h"
#include "core/events/wqEvents.h"
#include "core/email/Email.h"
#include "core/features/Feature.h"
#include "platform/asp/FakeScriptingContext.h"
#include "core/shop/Order.h"
#include "core/shop/ShopEnums.h"
#include "core/styles/Settings.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <gmock/gmock.h>

#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using platform::Currency;

// Currency counts in ten-thousandths, so a cent is 100 of its units: Cents(1250) is
// FromScaled(125000), that is 12.50.
Currency Cents(std::int64_t cents) {
    return Currency::FromScaled(cents * 100);
}

// The search resumes one character after the start of a match, so overlapping matches count too:
// "aa" occurs twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class OrderPaymentTest : public ShopFixtureTest {
protected:
    void SetUp() override {
        ShopFixtureTest::SetUp();
        // This has to follow the base SetUp, so that the real orders are what the test body finds.
        ShopOrders::Uninstall(); // the real orders
        // Expected payment rows are built with the code stored for currency 1, so the tests do not
        // depend on which currency that is. An empty code would blur the case that passes "" on
        // purpose, hence the assertion, which keeps the test body from running.
        code = Column("SELECT currencycode FROM wq_wendquill.currency WHERE currencyid = 1");
        ASSERT_FALSE(code.empty());
    }
    void TearDown() override {
        // Each entry is pasted behind "DELETE FROM db.", which is why the last one can carry its
        // own WHERE: only features of component 1900 go, and the shop's own feature stays for the
        // base TearDown.
        for (const char* table : {"commission", "referal", "event", "eventpart", "eventwakeup", "email",
                                  "feature WHERE componentid = 1900"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        // The schedule table lies in the shared database, so the delete is limited to this site.
        Admin().Exec("DELETE FROM wq_wendquill.schedule WHERE siteid = " + N(site) + " AND tasktype = 8");
        // The account tables are emptied for all sites. Tests rely on that when they count
        // invoices or take the highest invoice id without a WHERE.
        for (const char* table : {"account", "accountinvoice", "accountpayment"}) {
            Admin().Exec(std::string("DELETE FROM wq_wendquill.") + table);
        }
        ShopFixtureTest::TearDown();
    }

    // An order of the shop in currency 1 for `customer` with `set` (column = value, ...) as well.
    static long NewOrder(const std::string& set = "") {
        // `set` goes into the statement as raw SQL, so text values bring their own quotes, as in
        // billingname = 'Ada'. Columns left out take the table's defaults, and the tests count on
        // those: a new order reads 0|0|-1 for locked, fullypaid and live.
        return Insert("INSERT INTO " + Db() + ".customerorder SET featureid = " + N(shop) + ", currencyid = 1, userid = " +
                      N(customer) + (set.empty() ? "" : ", " + set));
    }
    // The price is SQL text, so "123.45" arrives without passing through a double. The row is
    // written directly, not through OrderItem::Update, so there is no stock check and no stock
    // link; a test that needs a link inserts it itself.
    static long AddItem(long order, const std::string& price, long quantity, const std::string& set = "") {
        return Insert("INSERT INTO " + Db() + ".orderitem SET orderid = " + N(order) + ", price = " + price +
                      ", quantity = " + N(quantity) + (set.empty() ? "" : ", " + set));
    }
    static std::shared_ptr<Order> OrderOf(wq::Visit& visit, long id) { return Manager(visit)->GetOrder(id); }
    // CONCAT_WS leaves out NULL columns together with their separator, so a NULL shows as a
    // missing part, not as an empty one. Flags read -1 for true and 0 for false.
    static std::string Row(long order, const std::string& columns) {
        return Column("SELECT CONCAT_WS('|', " + columns + ") FROM " + Db() + ".customerorder WHERE orderid = " +
                      N(order));
    }
    // The order's payments as "amount|currency|transactionid|paymenttype|live" in recording order.
    static std::vector<std::string> Payments(long order) {
        // An empty transaction id shows as two bars in a row, as in "0.00|code||2|-1"; a NULL
        // would drop out and shorten the row. The order by id lets the tests compare the rows as a
        // sequence.
        return Admin().Rows("SELECT CONCAT_WS('|', amount, currency, transactionid, paymenttype, live) FROM " + Db() +
                            ".orderpayment WHERE orderid = " + N(order) + " ORDER BY orderpaymentid");
    }
    static std::shared_ptr<User> Customer(wq::Visit& visit) {
        return visit.Users()->GetUser(site, customer, "", "");
    }
    // The count runs over all reports so far, so callers take it before and after a payment and
    // compare the two.
    static std::size_t Refusals() { return Occurrences(SiteDatabaseFixture::ErrorReports(), "Payment refused"); }

    std::string code;
};

// One gateway payment of a case: the amount in cents, the code ("=" the order's), the transaction, type, live flag and
// whether it answers the validation code (it completed the order) or "".
struct Pay {
    std::int64_t cents;
    std::string code;
    std::string transaction;
    long type;
    bool live;
    bool completes;
    // Set only where a report is expected. A part payment, a duplicate and a refusal all answer
    // "", so the answer alone cannot tell a refusal from the others.
    bool refused = false;
};

// Each case runs its payments in turn on a new order of 10.00, checking the answer and the number
// of refusals after each one and the stored rows and flags at the end.
TEST_F(OrderPaymentTest, GatewayPaymentsByType) {
    struct Case {
        const char* name;
        std::vector<Pay> pays;
        std::vector<std::string> rows; // "=" stands for the order's code
        std::string order;             // locked|fullypaid|live
    };
    // The limits sit close together: after 6.00 of 10.00, 4.00 is open and 4.01 is one cent too
    // much. A duplicate needs both the id and the type to match, so T1 as type 0 and T1 as type 1
    // add up to 4.00 + 6.00 and complete the order. One test payment turns live to 0, and the live
    // payment after it does not turn it back, though the order still becomes fully paid. An order
    // whose only payment is refused stays unlocked.
    const std::vector<Case> cases = {
        {"one payment of the total", {{1000, "=", "T1", 0, true, true}}, {"10.00|=|T1|0|-1"}, "-1|-1|-1"},
        {"part payments, the second completes",
         {{300, "=", "T1", 5, true, false}, {700, "=", "T2", 5, true, true}},
         {"3.00|=|T1|5|-1", "7.00|=|T2|5|-1"},
         "-1|-1|-1"},
        {"a repeated transaction of one type is recorded once",
         {{400, "=", "T1", 0, true, false}, {400, "=", "T1", 0, true, false}},
         {"4.00|=|T1|0|-1"},
         "-1|0|-1"},
        {"the same transaction id of another type is another payment",
         {{400, "=", "T1", 0, true, false}, {600, "=", "T1", 1, true, true}},
         {"4.00|=|T1|0|-1", "6.00|=|T1|1|-1"},
         "-1|-1|-1"},
        {"a test payment makes the order a test order",
         {{400, "=", "T1", 6, false, false}, {600, "=", "T2", 6, true, true}},
         {"4.00|=|T1|6|0", "6.00|=|T2|6|-1"},
         "-1|-1|0"},
        {"another currency is refused", {{1000, "XYZ", "T1", 0, true, false, true}}, {}, "0|0|-1"},
        {"a negative amount is refused", {{-100, "=", "T1", 0, true, false, true}}, {}, "0|0|-1"},
        {"more than is owed is refused",
         {{600, "=", "T1", 0, true, false}, {401, "=", "T2", 0, true, false, true}},
         {"6.00|=|T1|0|-1"},
         "-1|0|-1"},
        {"a payment after completion is refused",
         {{1000, "=", "T1", 0, true, true}, {100, "=", "T2", 0, true, false, true}},
         {"10.00|=|T1|0|-1"},
         "-1|-1|-1"},
        {"an amount of 0 takes the order's currency", {{0, "", "T0", 0, true, false}}, {"0.00|=|T0|0|-1"}, "-1|0|-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Admin().Exec("DELETE FROM " + Db() + ".orderpayment"); // the duplicate test covers every order of the site
        auto visit = ShopVisit();
        const long id = NewOrder();
        // 2 x 5.00 gives the total of 10.00 that the amounts of all cases are measured against.
        AddItem(id, "5.00", 2);
        // One order object takes all payments of the case, so a later payment has to reckon with
        // the lock and the sums left by the earlier ones.
        auto order = OrderOf(*visit, id);
        auto user = Customer(*visit);
        for (const Pay& p : c.pays) {
            const std::size_t before = Refusals();
            const std::string answer = order->MakeCreditCardPayment(*user, Cents(p.cents), p.code == "=" ? code : p.code,
                                                                    p.transaction, p.type, p.live);
            ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
            if (p.completes) {
                // The answer of the completing payment is checked three ways: it is the order's
                // own code, it has 13 characters, and the order accepts it when it is handed back.
                EXPECT_EQ(answer, order->GetValidateCode());
                EXPECT_EQ(answer.size(), 13u);
                EXPECT_TRUE(order->CheckValidateCode(answer));
            } else {
                EXPECT_EQ(answer, "");
            }
            // The comparison is exact, so a part payment or a silently dropped duplicate that
            // reports a refusal fails here as well.
            EXPECT_EQ(Refusals(), before + (p.refused ? 1 : 0));
        }
        std::vector<std::string> rows;
        // The table cannot name the currency code, which is read from the database, so "|=|" is
        // swapped for it here: "3.00|=|T1|5|-1" becomes "3.00|code|T1|5|-1".
        for (std::string row : c.rows) {
            const auto at = row.find("|=|");
            if (at != std::string::npos) {
                row.replace(at, 3, "|" + code + "|");
            }
            rows.push_back(row);
        }
        EXPECT_EQ(Payments(id), rows);
        EXPECT_EQ(Row(id, "locked, fullypaid, live"), c.order);
    }
}

TEST_F(OrderPaymentTest, FreeNoGatewayAndAccountWays) {
    auto visit = ShopVisit();
    // A free order: one payment of 0, type 2, in the order's currency; fully paid, completed and live.
    const long free = NewOrder();
    AddItem(free, "0.00", 1);
    EXPECT_TRUE(OrderOf(*visit, free)->CompleteFreeOrder());
    EXPECT_TRUE(OrderOf(*visit, free)->CompleteFreeOrder()); // locked: true, nothing more
    EXPECT_THAT(Payments(free), ElementsAre("0.00|" + code + "||2|-1"));
    // The last column compares in SQL and yields 1 when the completion time is under a minute old.
    // A missing time would be NULL and drop out, leaving "-1|-1|-1".
    EXPECT_EQ(Row(free, "locked, fullypaid, live, completed > NOW() - INTERVAL 1 MINUTE"), "-1|-1|-1|1");
    // An order with a total is not free: nothing recorded.
    const long priced = NewOrder();
    AddItem(priced, "2.50", 2);
    // The failed attempt must leave the order unlocked, or CompleteNoGatewayOrder below would
    // answer false.
    EXPECT_FALSE(OrderOf(*visit, priced)->CompleteFreeOrder());
    EXPECT_THAT(Payments(priced), IsEmpty());
    // Without a gateway: the total, once; a locked order answers false.
    EXPECT_TRUE(OrderOf(*visit, priced)->CompleteNoGatewayOrder());
    // A locked order answers false here, whereas CompleteFreeOrder answers true for one; callers
    // cannot treat the two results alike.
    EXPECT_FALSE(OrderOf(*visit, priced)->CompleteNoGatewayOrder());
    EXPECT_THAT(Payments(priced), ElementsAre("5.00|" + code + "||3|-1"));
    EXPECT_EQ(Row(priced, "locked, fullypaid"), "-1|-1");
    // The payments in time order.
    auto rs = OrderOf(*visit, priced)->GetPaymentRs();
    // Fields may be read only from a recordset that exists and stands on a row, so the test stops
    // here otherwise.
    ASSERT_TRUE(rs && !rs->Eof());
    EXPECT_EQ(Common::GetFieldStr(rs->Fields()["amount"]), "5.00");
    EXPECT_EQ(Common::GetFieldStr(rs->Fields()["currency"]), code);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OrderPaymentTest, LongTransactionIdsAndCodesAreRefusedWholeAndHostileIdsStayData) {
    auto visit = ShopVisit();
    const long id = NewOrder();
    AddItem(id, "5.00", 2);
    auto order = OrderOf(*visit, id);
    auto user = Customer(*visit);
    // 21 characters are one more than fit. The call raises error 5 and does not shorten the id,
    // since two long ids cut to the same text would pass for one transaction.
    EXPECT_EQ(ErrorNumberOf([&] { order->MakeCreditCardPayment(*user, Cents(100), code, std::string(21, 'x'), 0); }),
              5);
    // Six characters are one too many for a currency code. This raises an error, unlike a wrong
    // code that fits, such as XYZ, which is reported and answered with "".
    EXPECT_EQ(ErrorNumberOf([&] { order->MakeCreditCardPayment(*user, Cents(100), "ABCDEF", "T1", 0); }), 5);
    EXPECT_THAT(Payments(id), IsEmpty());
    long n = 0;
    for (const std::string& hostile : HostileValues()) {
        // Longer values would raise the length error checked above and not reach the statement.
        if (hostile.size() > 20) {
            continue;
        }
        SCOPED_TRACE(hostile);
        // One cent each keeps the sum below the total of 10.00, so the order does not complete and
        // the answer stays "".
        EXPECT_EQ(order->MakeCreditCardPayment(*user, Cents(1), code, hostile, 1), "");
        // The repeat is recognised only if the id was stored exactly as given. An id changed by
        // escaping would be recorded a second time, and the count below would exceed n.
        EXPECT_EQ(order->MakeCreditCardPayment(*user, Cents(1), code, hostile, 1), ""); // a duplicate
        ++n;
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    EXPECT_EQ(Count("orderpayment WHERE orderid = " + N(id)), n);
    // Hostile currency codes are another currency: refused, reported with the code encoded, nothing recorded.
    Admin().Exec("DELETE FROM " + Db() + ".orderpayment");
    for (const std::string& hostile : HostileValues()) {
        // Codes over five characters raise an error instead of a refusal. The empty code is left
        // out because it can stand for the order's own currency, as the payment of 0 in
        // GatewayPaymentsByType shows.
        if (hostile.size() > 5 || hostile.empty()) {
            continue;
        }
        SCOPED_TRACE(hostile);
        const std::size_t before = Refusals();
        EXPECT_EQ(order->MakeCreditCardPayment(*user, Cents(100), hostile, "H1", 0), "");
        EXPECT_EQ(Refusals(), before + 1);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    EXPECT_THAT(Payments(id), IsEmpty());
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), Not(HasSubstr("</script>")));
}

TEST_F(OrderPaymentTest, TheLockDetachesTheBasketAndTakesTheStockOnce) {
    auto visit = ShopVisit();
    const long record = AddStock(*visit, 10);
    const long id = NewOrder();
    Admin().Exec("INSERT INTO " + Db() + ".basket(featureid, orderid) VALUES(" + N(shop) + ", " + N(id) + ")");
    const std::string basket = Column("SELECT MAX(basketid) FROM " + Db() + ".basket");
    // The item belongs to the order and to the basket at once, which is the state the lock has to
    // take apart.
    const long item = AddItem(id, "2.00", 3, "basketid = " + basket);
    // The link tells the lock which stock row and field the item draws on. AddItem does not write
    // it, so without this insert the stock would stay at 10.
    Admin().Exec("INSERT INTO " + Db() + ".orderitemquantity(orderitemid, quantityformfieldid, quantityrecordid) "
                 "VALUES(" + N(item) + ", " + N(stockField) + ", " + N(record) + ")");
    OrderOf(*visit, id)->SetLocked();
    OrderOf(*visit, id)->SetLocked();
    // Two orders of one row at once: the claim lets one take the stock.
    auto other = OrderOf(*visit, id);
    EXPECT_TRUE(other->Locked());
    // 10 in stock less the 3 ordered leaves 7; a second lock that took the stock again would leave
    // 4.
    EXPECT_EQ(Column("SELECT field_" + N(stockField) + " FROM " + Table(stockForm) + " WHERE replyid = " +
                     N(record)),
              "7");
    // The basket row stays and only loses its order; likewise the item below keeps its row with
    // basket 0.
    EXPECT_EQ(Column("SELECT orderid FROM " + Db() + ".basket WHERE basketid = " + basket), "0");
    EXPECT_EQ(Column("SELECT basketid FROM " + Db() + ".orderitem WHERE orderitemid = " + N(item)), "0");
    // The lock also stores the gross amount, 3 x 2.00 = 6.00, and marks it as calculated.
    EXPECT_EQ(Row(id, "locked, grossamount, grossamountcalculated"), "-1|6.00|-1");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OrderPaymentTest, CommissionIsExactAndRoundsAHalfToEven) {
    struct Case {
        std::int64_t totalCents;
        double percentage;
        std::int64_t commissionCents;
    };
    // Worked by hand: total x percentage / 100, to the cent, a half to the even cent.
    const Case cases[] = {
        {10000, 10, 1000},   // 100.00 x 10 % = 10.00
        {1005, 50, 502},     // 10.05 x 50 % = 5.025 -> 5.02 (even)
        {1015, 50, 508},     // 10.15 x 50 % = 5.075 -> 5.08 (even)
        {333, 33.3, 111},    // 3.33 x 33.3 % = 1.10889 -> 1.11
        {12345, 12.5, 1543}, // 123.45 x 12.5 % = 15.43125 -> 15.43
        {1000, 0.1, 1},      // 10.00 x 0.1 % = 0.01 (0.1 taken as written, not as its binary neighbour)
        {1000, 0.15, 2},     // 10.00 x 0.15 % = 0.015 -> 0.02 (even)
        {1000, 0.25, 2},     // 10.00 x 0.25 % = 0.025 -> 0.02 (even)
        {-1000, 0.25, -2},   // a negative total likewise
        {1000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.totalCents) + " at " + std::to_string(c.percentage));
        // CommissionOf is static, so the rounding is tested without an order or a visit. Currency
        // values are compared for equality, with no tolerance, so a difference of one
        // ten-thousandth fails.
        EXPECT_EQ(Order::CommissionOf(Cents(c.totalCents), c.percentage), Cents(c.commissionCents));
    }
    // A product beyond the range of Currency raises error 6 and does not come back as a wrong
    // amount.
    EXPECT_EQ(ErrorNumberOf([] { Order::CommissionOf(Currency::Max(), 1e30); }), 6);
}

TEST_F(OrderPaymentTest, ACompletedReferredOrderCreditsTheAssociateOnce) {
    // The associate's account in currency 1 at 12.5 %; the order of 123.45 was referred by him.
    Admin().Exec("INSERT INTO " + Db() +
                 ".security(username, firstname, lastname) VALUES('assoc@example.org', 'Al', 'Associate')");
    // Ids ascend, so the highest one is that of the row just inserted. The other tests find their
    // new rows in the same way.
    const std::string associate = Column("SELECT MAX(userid) FROM " + Db() + ".security");
    Admin().Exec("INSERT INTO " + Db() + ".referal(associateid) VALUES(" + associate + ")");
    const std::string referal = Column("SELECT MAX(referalid) FROM " + Db() + ".referal");
    {
        // This visit ends before the percentage is changed by SQL below, so the visit that pays is
        // opened later and cannot hold the account with its old percentage.
        auto visit = FormVisit();
        bool created = false;
        // `created` must be true: the account starts empty and has no payments left from
        // elsewhere, which the single expected account payment relies on.
        auto account = visit->Accounts()->GetOrCreateAccount(site, std::stol(associate), 1, Currency{}, created);
        ASSERT_TRUE(account && created) << SiteDatabaseFixture::ErrorReports();
    }
    Admin().Exec("UPDATE wq_wendquill.account SET associatepercentage = 12.5 WHERE userid = " + associate);
    const long id = NewOrder("referalid = " + referal);
    AddItem(id, "123.45", 1);
    auto visit = FormVisit();
    auto order = OrderOf(*visit, id);
    auto user = Customer(*visit);
    EXPECT_EQ(order->MakeCreditCardPayment(*user, Cents(12345), code, "C1", 0, true).size(), 13u)
        << SiteDatabaseFixture::ErrorReports();
    // The second payment comes after completion and is refused. The single commission row and the
    // single account payment below show that it did not credit the associate again.
    EXPECT_EQ(order->MakeCreditCardPayment(*user, Cents(1), code, "C2", 0, true), ""); // after completion
    // 123.45 x 12.5 % = 15.43125 -> 15.43
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', associateid, percentage, commission, currencyid, referalid, orderid) "
                             "FROM " + Db() + ".commission"),
                ElementsAre(associate + "|12.5|15.43|1|" + referal + "|" + N(id)));
    // Only the amount is fixed; the comment behind the bar may hold any text.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', p.amount, p.comment) FROM wq_wendquill.accountpayment p INNER JOIN "
                             "wq_wendquill.account a ON p.accountid = a.accountid WHERE a.userid = " + associate),
                ElementsAre(HasSubstr("15.43|")));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OrderPaymentTest, TheOrderPaymentEventFiresAfterTheCommitAsAWakeUp) {
    // The event has no parts, so firing it has nothing to carry out and the test can look at the
    // fire data alone.
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype, name) VALUES(" + N(shop) + ", 4, 'Paid')");
    const std::string event = Column("SELECT MAX(eventid) FROM " + Db() + ".event");
    const long id = NewOrder();
    AddItem(id, "5.00", 1);
    auto visit = ShopVisit();
    auto order = OrderOf(*visit, id);
    auto user = Customer(*visit);
    // 3.00 of 5.00 leaves the order open; the 2.00 below complete it and so are answered with the
    // 13-character code.
    EXPECT_EQ(order->MakeCreditCardPayment(*user, Cents(300), code, "E1", 0, true), "");
    EXPECT_EQ(Count("eventwakeup"), 0); // not complete: no event
    EXPECT_EQ(order->MakeCreditCardPayment(*user, Cents(200), code, "E2", 0, true).size(), 13u);
    // A visit that is not a web request walks the tree at once (nothing to do); the fire data names the order.
    auto fired = visit->Events()->GetEventByType(shop, 4);
    ASSERT_TRUE(fired);
    fired->SetOrderFireVars(OrderOf(*visit, id));
    EXPECT_EQ(fired->FireParameters(), "qp0=" + N(id));
    // The keys are the shop and the order, in that order. A stored wake-up keeps the same pair in
    // keydataid1 and keydataid2.
    EXPECT_EQ(fired->KeyId1(), shop);
    EXPECT_EQ(fired->KeyId2(), id);
    EXPECT_EQ(fired->BuildFireDataXml(), "<data orderid=\"" + N(id) + "\"/>");
    // The XML built from the order is read back in, and PaidOrder must then lead to the same
    // order. A wake-up holds just this XML, so the order has to be recoverable from it.
    ASSERT_TRUE(fired->SetFireVarsFromXml("<data orderid=\"" + N(id) + "\"/>"));
    ASSERT_TRUE(fired->PaidOrder());
    EXPECT_EQ(fired->PaidOrder()->OrderId(), id);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    (void)event;
}

TEST_F(OrderPaymentTest, TheOrderMailOfAPaymentInAWebRequestIsSentByTheBackgroundPass) {
    SmtpSinkFixture sink;
    // The sink's settings have to be stored before any visit sends mail.
    sink.SaveIntoInstallation(Admin());
    // The shop's order-payment event mails the order to its billing address.
    ASSERT_NO_FATAL_FAILURE(
        AddOrderMailEvent("Total <#E-Embed.17.3#>, paid <#E-Embed.18.0#> (<#E-Embed.18.1#>), for <#E-Embed.17.6#>"));
    const long id = NewOrder("billingname = 'Ada', billingemail = 'ada@example.org'");
    AddItem(id, "12.50", 1);
    {
        // The gateway's callback: a web request.
        SiteDatabaseFixture::UseTestInstallation();
        // The scripting context is what makes this visit a web request; in the event test above, a
        // visit without one walks the event at once.
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("HTTP_HOST", "forms.example");
        context->Request().SetServerVariable("URL", "/sites/" + N(site) + "/default.wq");
        context->Request().SetServerVariable("REMOTE_ADDR", "192.0.2.7");
        auto web = std::make_shared<wq::Visit>();
        // OnStartPage hands over the request before Configure2 sets the site.
        web->OnStartPage(context);
        web->Configure2(site);
        ScopedVisit visit(web);
        auto user = Customer(*visit);
        EXPECT_EQ(OrderOf(*visit, id)->MakeCreditCardPayment(*user, Cents(1250), code, "W1", 0, true).size(), 13u)
            << SiteDatabaseFixture::ErrorReports();
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // The payment has left one wake-up naming the order in its XML and the shop and the order in
    // its keys, and the web request itself has sent no mail.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', dataxml, keydataid1, keydataid2) FROM " + Db() + ".eventwakeup"),
                ElementsAre("<data orderid=\"" + N(id) + "\"/>|" + N(shop) + "|" + N(id)));
    EXPECT_THAT(sink.Messages(), IsEmpty());
    { auto background = SiteDatabaseFixture::BackgroundVisit(); }
    // The mail arrives over a connection, so the test waits for it instead of reading the sink at
    // once.
    const auto messages = sink.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("ada@example.org"));
    EXPECT_THAT(messages[0].data, HasSubstr("Subject: Order " + N(id)));
    // The placeholders are filled from the order and its payment: the total 12.50, the paid 12.50
    // with transaction W1, and the billing name Ada.
    EXPECT_THAT(messages[0].data, HasSubstr("Total 12.50, paid 12.50 (W1), for Ada"));
    // The pass removes the wake-up it has carried out, so a later pass would not mail the order
    // again.
    EXPECT_EQ(Count("eventwakeup"), 0);
}

TEST_F(OrderPaymentTest, AnOrderWithAnAccountTopUpGoesThroughNowThatItsComponentIsBuilt) {
    auto visit = ShopVisit();
    const long page = visit->Features()->InsertFeature2(1900, "Top up", 0, 0, false);
    ASSERT_GT(page, 0) << SiteDatabaseFixture::ErrorReports();
    const long id = NewOrder();
    // The delivery feature ties the item to the account page, which makes it a top-up.
    AddItem(id, "5.00", 1, "deliveryfeatureid = " + N(page));
    auto order = OrderOf(*visit, id);
    // The account component's own cases are in AccountComponentTest; here the order is no longer refused.
    EXPECT_TRUE(order->CompleteNoGatewayOrder()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Row(id, "locked"), "-1");
}

TEST_F(OrderPaymentTest, AnAccountPaymentChargesTheCustomersAccountOnce) {
    // An account page taking the shop's cart, and the customer's account holding 20.00 in currency 1.
    auto visit = FormVisit();
    visit->Features()->InstallMandatoryComponents(site);
    const long page = visit->Features()->InsertFeature2(1900, "Account", 0, 0, false);
    ASSERT_GT(page, 0) << SiteDatabaseFixture::ErrorReports();
    // The setting links the account page to this shop's cart, so that orders of the shop can be
    // paid from accounts.
    visit->Settings()->UpdateSettingsByXmlString(
        page, 1900, "<settings><setting name=\"CartFeatureId\" type=\"integer\">" + N(shop) + "</setting></settings>");
    bool created = false;
    auto account = visit->Accounts()->GetOrCreateAccount(site, customer, 1, Currency{}, created);
    ASSERT_TRUE(account) << SiteDatabaseFixture::ErrorReports();
    account->AddOrderPayment(1, Cents(2000), platform::Date::FromParts(2020, 1, 1), "in");
    // 6.00 of the 10.00 are to come from the account, marked as verified, which leaves 4.00 for
    // the gateway.
    const long id = NewOrder("accountamount = 6.00, accountamountverified = -1");
    AddItem(id, "10.00", 1);
    auto order = OrderOf(*visit, id);
    // Another user: refused, nothing written.
    Admin().Exec("INSERT INTO " + Db() + ".security(username) VALUES('other@example.org')");
    auto other = visit->Users()->GetUser(site, std::stol(Column("SELECT MAX(userid) FROM " + Db() + ".security")), "", "");
    // The account amount belongs to the order's own customer. The refusal must also leave it
    // untouched, as the next call still charges the full 6.00.
    EXPECT_FALSE(order->CompleteAccountPayment(*other));
    EXPECT_THAT(Payments(id), IsEmpty());
    auto user = Customer(*visit);
    EXPECT_TRUE(order->CompleteAccountPayment(*user)) << SiteDatabaseFixture::ErrorReports();
    EXPECT_TRUE(order->CompleteAccountPayment(*user)); // AccountAmount is 0 now: nothing more
    // The recorded transaction id is the number of the account invoice followed by "C", so it is
    // known only after the charge.
    const std::string invoice = Column("SELECT MAX(accountinvoiceid) FROM wq_wendquill.accountinvoice");
    EXPECT_THAT(Payments(id), ElementsAre("6.00|" + code + "|" + invoice + "C|4|-1"));
    // The account amount is cleared once charged, which is why the repeated call above records
    // nothing. The order is locked but not fully paid, as 4.00 are still open.
    EXPECT_EQ(Row(id, "accountamount, locked, fullypaid"), "0.00|-1|0");
    // The rest through a gateway completes the order; its account part is not charged again.
    EXPECT_EQ(order->MakeCreditCardPayment(*user, Cents(400), code, "G1", 0, true).size(), 13u)
        << SiteDatabaseFixture::ErrorReports();
    // Still one invoice: completing the order through the gateway did not charge the account a
    // second time.
    EXPECT_EQ(Column("SELECT COUNT(*) FROM wq_wendquill.accountinvoice"), "1");
    EXPECT_EQ(Row(id, "fullypaid"), "-1");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OrderPaymentTest, TwoVisitsPayingAtOnce) {
    const long id = NewOrder();
    AddItem(id, "5.00", 2);
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype, name) VALUES(" + N(shop) + ", 4, 'Paid')");
    // One transaction posted twice at once: one row. Then two part payments at once: completed once.
    for (const bool sameTransaction : {true, false}) {
        SCOPED_TRACE(sameTransaction ? "one transaction" : "two part payments");
        Admin().Exec("DELETE FROM " + Db() + ".orderpayment");
        // Both rounds use the same order, so the payments and the flags are reset; otherwise the
        // 5.00 of the first round would count in the second.
        Admin().Exec("UPDATE " + Db() + ".customerorder SET locked = 0, fullypaid = 0 WHERE orderid = " + N(id));
        // The vector has its full size before the threads start and each thread writes only its
        // own element, so no lock is needed. The answers are read after the joins.
        std::vector<std::string> answers(2);
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            // `i` is captured by value because the loop goes on while the thread runs; the rest is
            // captured by reference and outlives the joins.
            threads.emplace_back([&, i] {
                // Each thread opens its own visit and loads its own order, so the two share only
                // the database, as two requests would.
                auto visit = ShopVisit();
                auto user = Customer(*visit);
                answers[i] = OrderOf(*visit, id)->MakeCreditCardPayment(
                    *user, Cents(500), code, sameTransaction ? "SAME" : "PART" + std::to_string(i), 0, true);
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        EXPECT_EQ(Count("orderpayment WHERE orderid = " + N(id)), sameTransaction ? 1 : 2);
        // In the first round one 5.00 of 10.00 is recorded, so neither caller gets a code. In the
        // second, 5.00 + 5.00 reach the total and exactly one caller may get it: two codes would
        // mean a double completion, none an order paid but not completed.
        EXPECT_EQ((answers[0].empty() ? 0 : 1) + (answers[1].empty() ? 0 : 1), sameTransaction ? 0 : 1);
    }
    EXPECT_EQ(Row(id, "fullypaid"), "-1");
}

} // namespace
} // namespace wq::test
