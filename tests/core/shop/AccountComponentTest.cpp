// The account delivery component on the real server with the real accounts: the buyer's account noted before the
// purchase (or the item refused), the payment of price x quantity written once with the item marked in the same
// transaction and the account's forecast recomputed, nothing for other items, "accountid not found" for a comment
// that names no account (hostile comments included), and inside a caller's transaction the forecast waits for the
// COMMIT and never follows a rollback.

#include "tests/support/ShopFixture.h"

#include "core/billing/AccountComponent.h"
#include "core/billing/BillingEnums.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/users/Users.h"
#include "tests/support/HostileValues.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the account component against real account, invoice and payment rows and judges it by
// reading the tables back through the admin connection. MakeOrder and MakeLine put an order and
// its line into the site database with plain SQL, OrderOf and Component wrap them for a visit, and
// the tests then call a pre- or post-purchase step and read its result with Item and Payments. An
// order has to exist before its line, which carries the order's id. The account id passes from one
// step to the next as text in the line's deliverycomment.
class AccountComponentTest : public ShopFixtureTest {
protected:
    // The account tables are emptied before each test because Payments() reads its whole table
    // without a filter: a row left by another test would show up in the next one's list.
    void SetUp() override {
        ShopFixtureTest::SetUp();
        Admin().Exec({"DELETE FROM wq_wendquill.account", "DELETE FROM wq_wendquill.accountpayment",
                      "DELETE FROM wq_wendquill.accountinvoice"});
        eur = std::stol(Admin().Scalar("SELECT currencyid FROM wq_wendquill.currency WHERE currencycode = 'EUR'"));
    }
    // A placed order in euros; its id.
    long MakeOrder() {
        // Only the currency is given, the other columns take their defaults. The new order is
        // found by the highest orderid, so nothing else may insert orders between the two
        // statements.
        Admin().Exec("INSERT INTO " + Db() + ".customerorder(currencyid) VALUES(" + N(eur) + ")");
        return std::stol(Admin().Scalar("SELECT MAX(orderid) FROM " + Db() + ".customerorder"));
    }
    // A line of the order of the type, price and quantity; the line as the order hands it out (locked order).
    std::shared_ptr<OrderItem> MakeLine(wq::Visit& visit, long orderId, long type, const char* price, long quantity,
                                        const std::string& comment = "") {
        // The price goes into the statement as an unquoted literal, so "25.00" reaches the column
        // without passing through a floating-point number. The comment is escaped because hostile
        // texts are passed here too, and they must arrive in the column unchanged.
        Admin().Exec("INSERT INTO " + Db() + ".orderitem(orderid, orderitemtype, price, quantity, deliverycomment) "
                     "VALUES(" + N(orderId) + ", " + N(type) + ", " + price + ", " + N(quantity) + ", '" +
                     Common::SqlEscape(platform::Variant(comment)) + "')");
        return Line(visit, orderId, std::stol(Admin().Scalar("SELECT MAX(orderitemid) FROM " + Db() + ".orderitem")),
                    false);
    }
    std::shared_ptr<Order> OrderOf(wq::Visit& visit, long orderId) {
        auto order = std::make_shared<Order>();
        order->Configure(&visit, orderId);
        return order;
    }
    std::shared_ptr<AccountComponent> Component(wq::Visit& visit) {
        auto component = std::make_shared<AccountComponent>();
        component->Configure(&visit, nullptr);
        return component;
    }
    // A line's state as failed|comment|actioned, with -1 for true: "0|12|-1" is a line delivered
    // to account 12. CONCAT_WS leaves out Null columns, so a Null would shorten the text and fail
    // the comparison.
    static std::string Item(long orderItemId) {
        return Admin().Scalar("SELECT CONCAT_WS('|', deliveryfailed, deliverycomment, deliveryactioned) FROM " + Db() +
                              ".orderitem WHERE orderitemid = " + N(orderItemId));
    }
    static std::vector<std::string> Payments() {
        return Admin().Rows("SELECT CONCAT_WS(' ', accountid, paymenttype, amount, cartorderid, comment) FROM "
                            "wq_wendquill.accountpayment ORDER BY accountpaymentid");
    }
    long eur = 0;
};

// The customer has no account during the first half, so the step returns false, sets
// deliveryfailed and leaves the comment as it was. In the second half an account exists, and its
// id is written into the comment for the post-purchase step to read.
TEST_F(AccountComponentTest, BeforeThePurchaseTheBuyersAccountIsNotedOrTheItemRefused) {
    auto visit = FormVisit();
    auto siteObject = visit->Sites()->GetSite(site);
    auto buyer = visit->Users()->GetUser(site, customer);
    const long order = MakeOrder();
    auto line = MakeLine(*visit, order, OrderProcessorAccountPaymentOrderItem, "25.00", 3, "kept");
    auto orderObject = OrderOf(*visit, order);
    EXPECT_FALSE(Component(*visit)->DoPrePurchase(*siteObject, *buyer, *orderObject, *line));
    EXPECT_EQ(Item(line->orderItemId()), "-1|kept|0");

    bool created = false;
    const long account = visit->Accounts()->GetOrCreateAccount(site, customer, eur, {}, created)->accountId();
    // A second line is needed since the first one is already marked as failed.
    auto again = MakeLine(*visit, order, OrderProcessorAccountPaymentOrderItem, "25.00", 3);
    EXPECT_TRUE(Component(*visit)->DoPrePurchase(*siteObject, *buyer, *orderObject, *again));
    EXPECT_EQ(Item(again->orderItemId()), "0|" + N(account) + "|0");
    EXPECT_FALSE(Component(*visit)->ActionPostPurchase(*orderObject, *again));
    // A refused item is an ordinary outcome, so the visit must still be running after it.
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(AccountComponentTest, ThePaymentIsWrittenOnceWithTheItemMarkedAndTheForecastRecomputed) {
    auto visit = FormVisit();
    bool created = false;
    auto account = visit->Accounts()->GetOrCreateAccount(site, customer, eur, {}, created);
    const long id = account->accountId();
    // The invoice and the suspension are written straight to the tables, past the component. The
    // balance of 25.00 expected below can therefore only come from a forecast run after the
    // payment.
    Admin().Exec("INSERT INTO wq_wendquill.accountinvoice(accountid, amount, invoicedate, cumulativedate) VALUES(" +
                 N(id) + ", 100.00, '2020-01-01', '2020-01-01')");
    Admin().Exec("UPDATE wq_wendquill.account SET suspended = -1 WHERE accountid = " + N(id));
    const long order = MakeOrder();
    auto line = MakeLine(*visit, order, OrderProcessorAccountPaymentOrderItem, "25.00", 3, N(id));
    // This line has the same order and the same account id in its comment and differs in its type,
    // price and quantity. It shows that a valid account id alone does not lead to a payment.
    auto other = MakeLine(*visit, order, OrderProcessorFormTemplateSaleViewOrderItem, "9.00", 1, N(id));
    auto orderObject = OrderOf(*visit, order);
    // The second pass meets a line that the first has already marked as actioned. Were the mark
    // ignored, a second payment would appear in the list and the balance would fall by another
    // 75.00.
    for (int time = 0; time < 2; ++time) {
        Component(*visit)->DoPostPurchase(*orderObject, *line);
        Component(*visit)->DoPostPurchase(*orderObject, *other); // not a payment: nothing
    }
    const std::string note =
        "<OnlineAccountPayment OrderId=\"" + N(order) + "\" OrderItemId=\"" + N(line->orderItemId()) + "\"/>";
    // The amount is the line's price times its quantity, 25.00 x 3 = 75.00. ElementsAre also fails
    // on an extra row, which is what proves the single payment.
    EXPECT_THAT(Payments(), ElementsAre(N(id) + " 1 75.00 " + N(order) + " " + note));
    EXPECT_EQ(Item(line->orderItemId()), "0|" + N(id) + "|-1");
    EXPECT_EQ(Item(other->orderItemId()), "0|" + N(id) + "|0");
    // Recomputed: 100 owed, 75 paid, still over the limit of 0.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', currentbalance, suggestedpayment, suspended) FROM "
                             "wq_wendquill.account WHERE accountid = " + N(id)),
              "25.00|25.00|-1");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(AccountComponentTest, ACommentNamingNoAccountIsReportedAndWritesNothing) {
    auto visit = FormVisit();
    const long order = MakeOrder();
    auto orderObject = OrderOf(*visit, order);
    std::vector<std::string> comments = HostileValues();
    comments.push_back("");
    comments.push_back("twelve");
    for (const std::string& comment : comments) {
        // Every comment gets a line of its own in the same order, so the actioned flag read
        // afterwards belongs to this comment and not to an earlier one.
        auto line = MakeLine(*visit, order, OrderProcessorAccountPaymentOrderItem, "25.00", 1, comment);
        Component(*visit)->DoPostPurchase(*orderObject, *line);
        EXPECT_EQ(Admin().Scalar("SELECT deliveryactioned FROM " + Db() + ".orderitem WHERE orderitemid = " +
                                 N(line->orderItemId())),
                  "0");
    }
    EXPECT_THAT(Payments(), IsEmpty());
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), ::testing::HasSubstr("accountid not found"));
    // A number naming no account: reported with the note, nothing written.
    auto missing = MakeLine(*visit, order, OrderProcessorAccountPaymentOrderItem, "25.00", 1, "987654");
    Component(*visit)->DoPostPurchase(*orderObject, *missing);
    EXPECT_THAT(Payments(), IsEmpty());
    // The line is neither failed nor actioned and keeps its comment, so it can still be seen which
    // account was asked for.
    EXPECT_EQ(Item(missing->orderItemId()), "0|987654|0");
    // The report carries the opening of the payment's note, which names the order and the line the
    // money was meant for.
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), ::testing::HasSubstr("sDetailXml: <OnlineAccountPayment"));
}

TEST_F(AccountComponentTest, InsideACallersTransactionTheForecastWaitsForTheCommitAndNotARollback) {
    auto visit = FormVisit();
    bool created = false;
    const long id = visit->Accounts()->GetOrCreateAccount(site, customer, eur, {}, created)->accountId();
    // The 7 serves as a marker: the forecast overwrites dayscredit, so as long as 7 is read back
    // no forecast has been stored.
    Admin().Exec("UPDATE wq_wendquill.account SET dayscredit = 7 WHERE accountid = " + N(id));
    const long order = MakeOrder();
    auto orderObject = OrderOf(*visit, order);
    const auto days = [&] {
        return Admin().Scalar("SELECT dayscredit FROM wq_wendquill.account WHERE accountid = " + N(id));
    };
    {
        auto line = MakeLine(*visit, order, OrderProcessorAccountPaymentOrderItem, "10.00", 1, N(id));
        // Without a Commit the transaction is rolled back when it goes out of scope. It is
        // declared after the line, so it ends first, and the line's row was inserted before it
        // began.
        DbTransaction transaction(visit->SiteDB(), &*visit);
        Component(*visit)->DoPostPurchase(*orderObject, *line);
        EXPECT_EQ(days(), "7"); // not yet
        // rolled back: neither the payment nor the forecast
    }
    EXPECT_THAT(Payments(), IsEmpty());
    EXPECT_EQ(days(), "7");
    {
        // The same amount again on a new line, this time committed. The single payment counted
        // below is this one, as the first block left none.
        auto line = MakeLine(*visit, order, OrderProcessorAccountPaymentOrderItem, "10.00", 1, N(id));
        DbTransaction transaction(visit->SiteDB(), &*visit);
        Component(*visit)->DoPostPurchase(*orderObject, *line);
        EXPECT_EQ(days(), "7");
        // The commit has to succeed before the checks below mean anything, because it is what sets
        // off the postponed forecast.
        ASSERT_TRUE(transaction.Commit());
    }
    EXPECT_EQ(Payments().size(), 1U);
    EXPECT_EQ(days(), "40"); // the credit lasts the whole forecast
    EXPECT_FALSE(visit->IsShutDown());
}

// The payment is written before the item is marked, so a failing mark comes after a payment
// statement that succeeded. Renaming the column that the mark writes brings this about, and the
// payment has to be undone with it.
TEST_F(AccountComponentTest, AFailureBetweenThePaymentAndTheMarkLeavesNeither) {
    bool created = false;
    long id = 0;
    {
        auto visit = FormVisit();
        id = visit->Accounts()->GetOrCreateAccount(site, customer, eur, {}, created)->accountId();
    }
    const long order = MakeOrder();
    long item = 0;
    {
        // The failing step has a visit of its own, since the failed statement ends that visit and
        // the rest of the test needs a working one. The item's id is kept outside the block for
        // the same reason.
        auto visit = FormVisit();
        auto line = MakeLine(*visit, order, OrderProcessorAccountPaymentOrderItem, "10.00", 1, N(id));
        item = line->orderItemId();
        line->DeliveryComment(); // the row read before the server loses the column the mark writes
        Admin().Exec("ALTER TABLE " + Db() + ".orderitem CHANGE deliveryactioned deliveryactioned_gone BOOL "
                     "NOT NULL DEFAULT 0");
        Component(*visit)->DoPostPurchase(*OrderOf(*visit, order), *line);
        // The column gets its name back before Item() is called, because Item() selects it. The
        // rename keeps the stored values, so the flag read below is the one the failed step left.
        Admin().Exec("ALTER TABLE " + Db() + ".orderitem CHANGE deliveryactioned_gone deliveryactioned BOOL "
                     "NOT NULL DEFAULT 0");
        EXPECT_TRUE(visit->IsShutDown()); // the failed statement ended the visit
    }
    EXPECT_THAT(Payments(), IsEmpty());
    EXPECT_EQ(Item(item), "0|" + N(id) + "|0");
    // Run again with the column back: paid and marked once.
    auto visit = FormVisit();
    Component(*visit)->DoPostPurchase(*OrderOf(*visit, order), *Line(*visit, order, item, false));
    EXPECT_EQ(Payments().size(), 1U);
    EXPECT_EQ(Item(item), "0|" + N(id) + "|-1");
}

// Here the order itself drives the component, from the pre-purchase step to completion without a
// gateway, where the other tests call the component directly.
TEST_F(AccountComponentTest, APaidOrderWithATopUpItemPaysTheAccountAndRecalculatesIt) {
    ShopOrders::Uninstall(); // the real orders
    bool created = false;
    long id = 0;
    {
        auto visit = FormVisit();
        id = visit->Accounts()->GetOrCreateAccount(site, customer, eur, {}, created)->accountId();
    }
    Admin().Exec("INSERT INTO wq_wendquill.accountinvoice(accountid, amount, invoicedate, cumulativedate) VALUES(" +
                 N(id) + ", 40.00, '2020-01-01', '2020-01-01')");
    // Balance and suspension are set by hand to values that the recalculation must change: 40.00
    // becomes -10.00 and the suspension is lifted.
    Admin().Exec("UPDATE wq_wendquill.account SET currentbalance = 40.00, suspended = -1 WHERE accountid = " + N(id));
    Admin().Exec("INSERT INTO " + Db() + ".feature(featurename, componentid) VALUES('Account', 1900)");
    // LAST_INSERT_ID() belongs to the connection and to its latest insert, so it is read on the
    // admin connection before the next row goes in.
    const long feature = std::stol(Admin().Scalar("SELECT LAST_INSERT_ID()"));
    Admin().Exec("INSERT INTO " + Db() + ".customerorder SET featureid = " + N(shop) + ", currencyid = " + N(eur) +
                 ", userid = " + N(customer));
    const long order = std::stol(Admin().Scalar("SELECT LAST_INSERT_ID()"));
    // No component is passed in: the line points to the feature row through deliveryfeatureid, and
    // the order has to get from there to the account component.
    Admin().Exec("INSERT INTO " + Db() + ".orderitem SET orderid = " + N(order) + ", title = 'Top-up', price = 25, "
                 "quantity = 2, orderitemtype = 2, deliveryfeatureid = " + N(feature));
    const long item = std::stol(Admin().Scalar("SELECT LAST_INSERT_ID()"));
    {
        auto visit = FormVisit();
        auto buyer = visit->Users()->GetUser(site, customer);
        // This step must come before completion, as it writes the account id into the line's
        // comment, and that is where the payment finds its account.
        EXPECT_TRUE(Manager(*visit)->GetOrder(order)->DoPrePurchase(*visit->Sites()->GetSite(site), *buyer));
        EXPECT_EQ(Item(item), "0|" + N(id) + "|0");
        EXPECT_TRUE(Manager(*visit)->GetOrder(order)->CompleteNoGatewayOrder()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_FALSE(visit->IsShutDown());
    }
    EXPECT_THAT(Payments(), ElementsAre(N(id) + " 1 50.00 " + N(order) + " " +
                                        AccountComponent::PaymentNote(order, item)));
    EXPECT_EQ(Item(item), "0|" + N(id) + "|-1");
    // Recalculated after the payment's commit: 40 owed less 50 paid, released.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', currentbalance, suspended) FROM wq_wendquill.account WHERE "
                             "accountid = " + N(id)),
              "-10.00|0");
    // SetUp above does not clear the feature table, so the test takes its own row away.
    Admin().Exec("DELETE FROM " + Db() + ".feature WHERE featureid = " + N(feature));
}

} // namespace
} // namespace wq::test
