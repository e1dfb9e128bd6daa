// Baskets on the root site's shop: a lapsed (or never touched) basket is emptied by its next Touch; another
// currency empties it and passes to the order; lines whose item type requires registration need a logged-in
// buyer; and the basket gets its order once, on the order double: the customer's details, the shop's default
// countries, the associate's password options and the account credit through the accounts double. The order step
// refuses before any statement while a member it would call is not built, and a failure leaves no order.

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/ShopFixture.h"
#include "tests/support/StatementLog.h"

#include "core/common/NotBuilt.h"
#include "core/shop/CartItemType.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Follows baskets from their first Touch to the order made from them and judges them mainly by the
// rows they leave. A test has the shop create a basket, adds lines, and then acts through Fresh, a
// new object on the same row, so that nothing held by the creating object can hide a missing
// write. Orders and accounts are doubles with shared static state: what they answer and which
// members count as not built is set before the call, and what they were asked is read after it.
// StatementLog shows which statements ran during its lifetime.
class BasketTest : public ShopFixtureTest {
protected:
    static std::shared_ptr<Basket> Fresh(wq::Visit& visit, long basketId) {
        auto basket = std::make_shared<Basket>();
        basket->Configure(&visit, basketId);
        return basket;
    }
    static std::shared_ptr<User> Customer(wq::Visit& visit) { return visit.Users()->GetUser(site, customer, "", ""); }
    // User id 0 stands for a visitor who is not logged in, and 0 is also what the order and the
    // basket then store as their userid.
    static std::shared_ptr<User> Anonymous(wq::Visit& visit) { return visit.Users()->GetUser(site, 0, "", ""); }
    // Both settings are written on every call, so a call without countries sets them to 0 and does
    // not depend on what the shop had before.
    static std::shared_ptr<wq::Feature> ShopFeature(wq::Visit& visit, long billing = 0, long shipping = 0) {
        auto feature = visit.Features()->GetFeature(shop);
        feature->SetSetting("DefaultBillingCountryId", "integer", platform::Variant(billing));
        feature->SetSetting("DefaultShippingCountryId", "integer", platform::Variant(shipping));
        return feature;
    }
    // Takes the order id from the basket's row and not from an object, so it shows what was
    // stored. 0 means that the basket has no order.
    static long OrderOf(long basket) {
        return std::stol(Column("SELECT orderid FROM " + Db() + ".basket WHERE basketid = " + N(basket)));
    }
};

TEST_F(BasketTest, TouchEmptiesALapsedBasketAndMovesTheExpiryOn) {
    auto visit = ShopVisit();
    const long record = AddStock(*visit, 9);
    struct Case {
        const char* what;
        std::optional<platform::Date> expires; // none: never touched
        long linesAfter;
    };
    // Of the three states only an expiry in the future keeps the line; a basket that never had an
    // expiry is treated like a lapsed one.
    const Case cases[] = {{"never touched", std::nullopt, 0}, {"lapsed", AnHourAgo(), 0}, {"live", InAnHour(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto basket = Shop(*visit)->CreateBasket();
        const long id = basket->BasketId();
        // Without a value the row stays as CreateBasket wrote it, which is the never touched
        // state.
        if (c.expires) {
            Admin().Exec("UPDATE " + Db() + ".basket SET expires = '" +
                         Common::SqlDateTime(platform::Variant(*c.expires)) + "' WHERE basketid = " + N(id));
        }
        // The line is inserted by plain SQL together with a stock link, and MAX(orderitemid) picks
        // the line inserted just before. Without the link, the count of links after the Touch
        // would be 0 in every case and prove nothing.
        Admin().Exec({"INSERT INTO " + Db() + ".orderitem(basketid, quantity) VALUES(" + N(id) + ", 1)",
                      "INSERT INTO " + Db() + ".orderitemquantity SELECT MAX(orderitemid), " + N(stockField) + ", " +
                          N(record) + " FROM " + Db() + ".orderitem"});
        // A date counts in days, so 2.0 / 24 is two hours. That is later than the live basket's
        // expiry in an hour, so the move can be seen in that case too.
        const platform::Date later{platform::Now().value + 2.0 / 24};
        Fresh(*visit, id)->Touch(later);
        EXPECT_EQ(Count("orderitem WHERE basketid = " + N(id)), c.linesAfter);
        // The join finds links only through lines that still exist. A link whose line was deleted
        // drops out of it, which is why orphaned links are counted separately after the loop.
        EXPECT_EQ(Count("orderitemquantity oiq INNER JOIN " + Db() +
                        ".orderitem oi ON oi.orderitemid = oiq.orderitemid WHERE oi.basketid = " + N(id)),
                  c.linesAfter);
        EXPECT_EQ(Column("SELECT expires FROM " + Db() + ".basket WHERE basketid = " + N(id)),
                  Common::SqlDateTime(platform::Variant(later)));
    }
    // Stock links of lines left behind by removed lines of this basket: none.
    EXPECT_EQ(Count("orderitemquantity WHERE orderitemid NOT IN (SELECT orderitemid FROM " + Db() + ".orderitem)"), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(BasketTest, AnotherCurrencyEmptiesTheBasketAndPassesToTheOrder) {
    auto visit = ShopVisit();
    auto basket = Shop(*visit)->CreateBasket();
    const long id = basket->BasketId();
    // Currency, order and line are set by hand, so the basket looks as if it already had order 55
    // without running the order step.
    Admin().Exec({"UPDATE " + Db() + ".basket SET currencyid = 2, orderid = 55 WHERE basketid = " + N(id),
                  "INSERT INTO " + Db() + ".orderitem(basketid, orderid, quantity) VALUES(" + N(id) + ", 55, 1)"});
    // Setting the currency the basket already has must do nothing: the line stays and the order
    // double still holds its starting value of -1.
    Fresh(*visit, id)->SetCurrencyId(2);
    EXPECT_EQ(Count("orderitem WHERE basketid = " + N(id)), 1);
    EXPECT_EQ(ShopOrders::Get(55)->currencyId, -1); // untouched

    // The order's member not built: refused before any write.
    ShopOrders::NotBuilt() = {"SetCurrencyId"};
    {
        StatementLog log(Admin());
        // The order's member has to be checked before the lines are deleted. Otherwise the basket
        // would be emptied for a currency that could not be passed on to its order.
        EXPECT_EQ(ErrorNumberOf([&] { Fresh(*visit, id)->SetCurrencyId(3); }), ErrorNotSupported);
        EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
        EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    }
    // The doubles' state outlives a call, so the missing member is cleared and the doubles are set
    // up anew before the change that should succeed.
    ShopOrders::NotBuilt().clear();
    ShopOrders::Reset();
    ShopOrders::Install();

    // This object is kept in a variable so that its own currency can be checked as well as the
    // row: both must say 3.
    auto changing = Fresh(*visit, id);
    changing->SetCurrencyId(3);
    EXPECT_EQ(changing->CurrencyId(), 3);
    EXPECT_EQ(Count("orderitem WHERE basketid = " + N(id)), 0);
    EXPECT_EQ(Column("SELECT currencyid FROM " + Db() + ".basket WHERE basketid = " + N(id)), "3");
    EXPECT_EQ(ShopOrders::Get(55)->currencyId, 3);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(BasketTest, LinesThatRequireRegistrationNeedALoggedInBuyer) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    const long open = manager->CreateItemType(shop, "Open")->ItemTypeId();
    const long members = manager->CreateItemType(shop, "Members only")->ItemTypeId();
    // Only the second type gets the flag, with -1 for true, so the two answers below differ
    // because of the item type and not because of the basket or the buyer.
    Admin().Exec("UPDATE " + Db() + ".itemtype SET requirereg = -1 WHERE itemtypeid = " + N(members));
    auto basket = Shop(*visit)->CreateBasket();
    AddLine(*visit, *basket, [&](OrderItem& i) {
        i.quantity(1);
        i.ItemTypeId(open);
    });
    auto anonymous = Anonymous(*visit);
    EXPECT_TRUE(Fresh(*visit, basket->BasketId())->UserCanPurchase(*anonymous));
    // One line that requires registration is enough to refuse the whole basket, although the open
    // line is still in it.
    AddLine(*visit, *basket, [&](OrderItem& i) {
        i.quantity(1);
        i.ItemTypeId(members);
        i.SaleFeatureId(shop);
    });
    // A new object again, because the line was added after the earlier answer and has to be read
    // from the database.
    EXPECT_FALSE(Fresh(*visit, basket->BasketId())->UserCanPurchase(*anonymous));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(BasketTest, EmptyingAnEmptyBasketDeletesNothingAndAMissingBasketIsBasketZero) {
    auto visit = ShopVisit();
    auto basket = Shop(*visit)->CreateBasket();
    {
        StatementLog log(Admin());
        // With no lines there is nothing to remove, and the log shows that not even a DELETE
        // matching no rows is sent.
        Fresh(*visit, basket->BasketId())->EmptyContents();
        EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
    }
    // An id beyond those handed out finds no row. The basket then reports id 0 and order 0 and not
    // the id it was asked for, so callers can tell that nothing was loaded.
    auto missing = Fresh(*visit, basket->BasketId() + 1000);
    EXPECT_FALSE(missing->Exists());
    EXPECT_EQ(missing->BasketId(), 0);
    EXPECT_EQ(missing->OrderId(), 0);
    auto byOrder = std::make_shared<Basket>();
    byOrder->ConfigureByOrderId(visit.get(), 424242);
    EXPECT_FALSE(byOrder->Exists());
    // The referrer and user are written escaped.
    auto writing = Fresh(*visit, basket->BasketId());
    // The text holds single quotes, a backslash, a double quote and a tag. It is compared once in
    // the column and once through a new object, so both writing and reading have to leave it
    // unchanged.
    writing->LastReferer("https://example.org/?q='x'\\\"<script>");
    writing->Update();
    EXPECT_EQ(Column("SELECT lastreferer FROM " + Db() + ".basket WHERE basketid = " + N(basket->BasketId())),
              "https://example.org/?q='x'\\\"<script>");
    EXPECT_EQ(Fresh(*visit, basket->BasketId())->LastReferer(), "https://example.org/?q='x'\\\"<script>");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(BasketTest, TheLinesListInTitleOrderWithTheirTotalsAndHostileReferrersAreStoredAsGiven) {
    auto visit = ShopVisit();
    auto basket = Shop(*visit)->CreateBasket();
    // The lines are added out of title order, so the sorted list below cannot come from the order
    // of insertion. Prices are scaled by 10000: 125000 is 12.50 and 49900 is 4.99.
    for (const auto& [title, quantity, price] :
         {std::tuple{"Teapot", 2, 125000L}, std::tuple{"Cup", 3, 49900L}, std::tuple{"Saucer", 1, 0L}}) {
        AddLine(*visit, *basket, [&](OrderItem& i) {
            i.OrderItemType(OrderProcessorAdHocItem);
            i.Title(title);
            i.quantity(quantity);
            i.Price(platform::Currency::FromScaled(price));
        });
    }
    auto rs = Fresh(*visit, basket->BasketId())->GetOrderItemRs();
    std::vector<std::string> rows;
    for (; !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        rows.push_back(platform::CStr(f["title"].Value()) + "|" + platform::CStr(f["quantity"].Value()) + "|" +
                       platform::CStr(f["itemprice"].Value()) + "|" + platform::CStr(f["itemtotal"].Value()));
    }
    // 3 x 4.99 = 14.97, 1 x 0 = 0, 2 x 12.50 = 25.00
    EXPECT_THAT(rows, ElementsAre("Cup|3|4.99|14.97", "Saucer|1|0.00|0.00", "Teapot|2|12.50|25.00"));

    for (const std::string& value : HostileValues()) {
        SCOPED_TRACE(value);
        auto writing = Fresh(*visit, basket->BasketId());
        writing->LastReferer(value);
        writing->Update();
        // A failed statement would end the visit and make all later values fail with it, so the
        // test stops at the first one and shows its report.
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        // The first 255 characters of a referrer are kept. A longer value is expected back cut to
        // that length, and a shorter one whole.
        EXPECT_EQ(Fresh(*visit, basket->BasketId())->LastReferer(), value.substr(0, 255));
    }
}

TEST_F(BasketTest, TheOrderTakesTheCustomersDetailsAndTheShopsDefaultCountries) {
    auto visit = ShopVisit();
    struct Case {
        const char* what;
        bool loggedIn;
        std::map<std::string, std::string> fields;
        long billing;
        long shipping;
    };
    // Each detail of the customer goes to the billing and to the shipping side. The map is later
    // compared as a whole, so a missing, extra or swapped field fails the test.
    const std::map<std::string, std::string> ada = {{"BillingName", "Dr Ada Lovelace"},
                                                    {"ShippingName", "Dr Ada Lovelace"},
                                                    {"BillingOrganization", "Engines Ltd"},
                                                    {"ShippingOrganization", "Engines Ltd"},
                                                    {"BillingAddress1", "12 St James's Square"},
                                                    {"ShippingAddress1", "12 St James's Square"},
                                                    {"BillingAddress2", "Westminster"},
                                                    {"ShippingAddress2", "Westminster"},
                                                    {"BillingTown", "London"},
                                                    {"ShippingTown", "London"},
                                                    {"BillingCounty", "Middlesex"},
                                                    {"ShippingCounty", "Middlesex"},
                                                    {"BillingPostCode", "SW1Y 4JH"},
                                                    {"ShippingPostCode", "SW1Y 4JH"},
                                                    {"BillingEmail", "ada@example.org"},
                                                    {"ShippingEmail", "ada@example.org"},
                                                    {"BillingTelephone", "0123 456"},
                                                    {"ShippingTelephone", "0123 456"}};
    // The logged-in customer's own country, 77, wins over the shop's defaults of 11 and 12. The
    // visitor has none and takes the defaults, which differ from each other so that mixing up
    // billing and shipping would show.
    const Case cases[] = {{"a logged-in customer", true, ada, 77, 77}, {"an anonymous visitor", false, {}, 11, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto basket = Shop(*visit)->CreateBasket();
        AddLine(*visit, *basket, [](OrderItem& i) { i.quantity(2); });
        auto user = c.loggedIn ? Customer(*visit) : Anonymous(*visit);
        auto converting = Fresh(*visit, basket->BasketId());
        converting->CreateOrder(0, *user, *ShopFeature(*visit, 11, 12), false);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        const long order = OrderOf(basket->BasketId());
        // The queries below all need a real order id, so the case stops here if the basket has
        // none.
        ASSERT_GT(order, 0);
        EXPECT_EQ(converting->OrderId(), order);
        // The text is user|referral|shop|currency. With no referral and no currency chosen, a
        // visitor's order reads 0|0|shop|0.
        EXPECT_EQ(Column("SELECT CONCAT_WS('|', userid, referalid, featureid, currencyid) FROM " + Db() +
                         ".customerorder WHERE orderid = " + N(order)),
                  N(c.loggedIn ? customer : 0) + "|0|" + N(shop) + "|0");
        EXPECT_EQ(Count("customerorder WHERE orderid = " + N(order) + " AND created > NOW() - INTERVAL 1 MINUTE"), 1);
        // The line gains the order's id and keeps its basket's id, so it belongs to both from now
        // on.
        EXPECT_EQ(Count("orderitem WHERE basketid = " + N(basket->BasketId()) + " AND orderid = " + N(order)), 1);
        EXPECT_EQ(Column("SELECT userid FROM " + Db() + ".basket WHERE basketid = " + N(basket->BasketId())),
                  N(c.loggedIn ? customer : 0));
        const auto double_ = ShopOrders::Get(order);
        EXPECT_EQ(double_->fields, c.fields);
        EXPECT_EQ(double_->billingCountryId, c.billing);
        EXPECT_EQ(double_->shippingCountryId, c.shipping);
        // At least one save is required, while the exact number is left open.
        EXPECT_GE(double_->updates, 1);
        EXPECT_FALSE(double_->accountAmount.has_value());
        // With referral 0 and the last argument false, the order step has no reason to ask the
        // accounts at all, neither for an associate nor for credit.
        EXPECT_THAT(ShopAccounts::Calls(), IsEmpty());

        // A basket that has its order keeps it.
        StatementLog log(Admin());
        // The new object finds the order id in the basket's row and leaves it at that: no second
        // order row, and no line or basket written again.
        Fresh(*visit, basket->BasketId())->CreateOrder(0, *user, *ShopFeature(*visit), false);
        EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
        EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    }
}

TEST_F(BasketTest, TheAssociatesPasswordAndTheAccountCreditReachTheOrder) {
    auto visit = ShopVisit();
    // The accounts double knows referral 5 only, so referral 6 in the table below stands for one
    // without an account.
    ShopAccounts::ReferalId() = 5;
    struct Case {
        const char* what;
        long referal;
        std::string password;
        platform::Currency total;
        platform::Currency credit;
        std::vector<std::string> passwords;
        std::optional<platform::Currency> accountAmount;
    };
    using platform::Currency;
    // The amount put on the account is the smaller of credit and total: 20 of a total of 50, but
    // 10 when the total is 10 and the credit 20. A credit of zero sets no amount at all. The last
    // case, 12.55 against 12.54, differs by one cent, so a comparison in whole units would miss
    // it.
    const Case cases[] = {
        {"the associate's password", 5, "ASSOC-1", Currency::FromWhole(50), Currency{}, {"ASSOC-1"}, std::nullopt},
        {"an associate without a password", 5, "", Currency::FromWhole(50), Currency{}, {}, std::nullopt},
        {"a referral without an account", 6, "ASSOC-1", Currency::FromWhole(50), Currency{}, {}, std::nullopt},
        {"credit below the total",
         0,
         "",
         Currency::FromWhole(50),
         Currency::FromWhole(20),
         {},
         Currency::FromWhole(20)},
        {"a total below the credit",
         0,
         "",
         Currency::FromWhole(10),
         Currency::FromWhole(20),
         {},
         Currency::FromWhole(10)},
        {"credit of cents",
         0,
         "",
         Currency::FromScaled(125500),
         Currency::FromScaled(125400),
         {},
         Currency::FromScaled(125400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShopAccounts::Password() = c.password;
        ShopAccounts::Credit() = c.credit;
        // The recorded calls are shared by all cases, so they are emptied here; the list compared
        // below then holds this case's calls alone.
        ShopAccounts::Calls().clear();
        // The total is set before CreateOrder, because it is during that call that the order is
        // asked for it.
        ShopOrders::Total() = c.total;
        auto basket = Shop(*visit)->CreateBasket();
        // The basket gets currency 2 so that the recorded calls show whether its currency is
        // handed on to the accounts.
        Admin().Exec("UPDATE " + Db() + ".basket SET currencyid = 2 WHERE basketid = " + N(basket->BasketId()));
        auto user = Customer(*visit);
        Fresh(*visit, basket->BasketId())->CreateOrder(c.referal, *user, *ShopFeature(*visit), true);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        const long order = OrderOf(basket->BasketId());
        const auto double_ = ShopOrders::Get(order);
        EXPECT_EQ(double_->passwords, c.passwords);
        EXPECT_EQ(double_->accountAmount, c.accountAmount);
        // The expected calls in their order: the associate's account is looked up only for a
        // referral above 0, and before the credit. The credit is asked for in every case, since
        // the last argument is true and the customer is logged in.
        std::vector<std::string> calls;
        if (c.referal > 0) {
            calls.push_back("GetReferalAccount " + N(site) + " " + N(c.referal) + " 2");
        }
        calls.push_back("GetMaximumCartCredit " + N(shop) + " 2 " + N(customer));
        EXPECT_EQ(ShopAccounts::Calls(), calls);
        // The referral is stored with the order even when no account belongs to it, as with
        // referral 6.
        EXPECT_EQ(Column("SELECT referalid FROM " + Db() + ".customerorder WHERE orderid = " + N(order)), N(c.referal));
    }
}

TEST_F(BasketTest, TheOrderStepRefusesBeforeAnyStatementWhileAMemberIsNotBuilt) {
    auto visit = ShopVisit();
    struct Case {
        const char* what;
        std::set<std::string> order;
        std::set<std::string> accounts;
        long referal;
        bool loggedIn;
        bool accountAmountMax;
    };
    // Each case takes away one member and gives the input that makes the step need it: a referral
    // for the associate's members, a logged-in customer for the details, and the last argument as
    // well for credit and total.
    const Case cases[] = {
        {"the order row's writer", {"Update"}, {}, 0, false, false},
        {"the countries", {"BillingCountryId"}, {}, 0, false, false},
        {"the customer's details", {"ShippingTelephone"}, {}, 0, true, false},
        {"the password options", {"AddPasswordChargeOption"}, {}, 5, false, false},
        {"the referral account", {}, {"GetReferalAccount"}, 5, false, false},
        {"the associate's password", {}, {"AssociateChargePassword"}, 5, false, false},
        {"the cart credit", {}, {"GetMaximumCartCredit"}, 0, true, true},
        {"the order total", {"GetTotalAmount"}, {}, 0, true, true},
    };
    // One basket serves all the cases, which works because a refusal must leave it without an
    // order.
    auto basket = Shop(*visit)->CreateBasket();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The doubles are set up anew before the missing members are named, so a member missing in
        // the previous case does not carry over into this one.
        ShopOrders::Reset();
        ShopOrders::Install();
        ShopOrders::NotBuilt() = c.order;
        ShopAccounts::NotBuilt() = c.accounts;
        auto user = c.loggedIn ? Customer(*visit) : Anonymous(*visit);
        auto feature = ShopFeature(*visit);
        auto converting = Fresh(*visit, basket->BasketId());
        // Basket and user load their rows when first asked. Doing so before the log starts keeps
        // those reads out of it, so that any statement it records belongs to the order step.
        converting->BasketId(); // loaded
        user->UserId();
        user->FullName();
        StatementLog log(Admin());
        EXPECT_EQ(ErrorNumberOf([&] { converting->CreateOrder(c.referal, *user, *feature, c.accountAmountMax); }),
                  ErrorNotSupported);
        // Not even a read is allowed: the step has to look for missing members before it sends its
        // first statement.
        EXPECT_THAT(log.Statements(""), IsEmpty());
        EXPECT_EQ(Count("customerorder"), 0);
    }
    // Members that the call would not reach do not stop it.
    ShopOrders::NotBuilt() = {"AddPasswordChargeOption", "GetTotalAmount", "AccountAmount"};
    ShopAccounts::NotBuilt() = {"GetReferalAccount", "GetMaximumCartCredit"};
    // The last argument is true here, yet the credit and total members may be missing, because a
    // visitor who is not logged in has no account credit to ask for. Referral 0 likewise leaves
    // the associate's members out of reach.
    Fresh(*visit, basket->BasketId())->CreateOrder(0, *Anonymous(*visit), *ShopFeature(*visit), true);
    EXPECT_EQ(Count("customerorder"), 1);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(BasketTest, AFailedOrderStepLeavesNoOrderAndTheBasketAsItWas) {
    // Fails in the program and not on the server, so the rollback is also tested for an error that
    // no statement caused.
    struct ThrowingOrder : OrderDouble {
        void Update() override { throw Error(5, "Order", "the order row was not written"); }
    };
    struct Case {
        const char* what;
        std::function<void()> break_;
        std::function<void()> mend;
    };
    // Each case stops the step at a different point, so whatever was written before that point
    // differs and has to be undone. The second function of a case takes back what the first did,
    // for the checks and for the next case.
    const Case cases[] = {
        {"the lines cannot move",
         [] { Admin().Exec("ALTER TABLE " + Db() + ".orderitem RENAME TO " + Db() + ".orderitem_away"); },
         [] { Admin().Exec("ALTER TABLE " + Db() + ".orderitem_away RENAME TO " + Db() + ".orderitem"); }},
        {"the order is not saved",
         [] {
             // From here on the step is given an order that cannot be saved, until Install puts
             // the usual double back.
             OrderProcessorFeatures::SetOrderFactory([](IUtility*, long) { return std::make_shared<ThrowingOrder>(); });
         },
         [] { ShopOrders::Install(); }},
        // The server refuses one statement of the step (a trigger): the order row inserted before it goes too.
        {"the basket does not take its order",
         [] {
             // The condition lets other updates of the basket pass and refuses only the one that
             // changes its order id. SIGNAL makes that statement fail with an error.
             Admin().Exec("CREATE TRIGGER " + Db() + ".refuse_basket_order BEFORE UPDATE ON " + Db() +
                          ".basket FOR EACH ROW BEGIN IF NEW.orderid <> OLD.orderid THEN SIGNAL SQLSTATE '45000' SET "
                          "MESSAGE_TEXT = 'refused'; END IF; END");
         },
         [] { Admin().Exec("DROP TRIGGER " + Db() + ".refuse_basket_order"); }},
        {"the basket does not take its customer",
         [] {
             // This fires only if the userid changes, which is why the step below runs with a
             // logged-in customer: for a visitor it would stay 0 and nothing would be refused.
             Admin().Exec("CREATE TRIGGER " + Db() + ".refuse_basket_user BEFORE UPDATE ON " + Db() +
                          ".basket FOR EACH ROW BEGIN IF NEW.userid <> OLD.userid THEN SIGNAL SQLSTATE '45000' SET "
                          "MESSAGE_TEXT = 'refused'; END IF; END");
         },
         [] { Admin().Exec("DROP TRIGGER " + Db() + ".refuse_basket_user"); }},
        {"the order row is refused",
         [] {
             Admin().Exec("CREATE TRIGGER " + Db() + ".refuse_order BEFORE INSERT ON " + Db() +
                          ".customerorder FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
         },
         [] { Admin().Exec("DROP TRIGGER " + Db() + ".refuse_order"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long basketId = 0;
        {
            // Basket and line are made in a visit of their own while everything still works, so
            // the broken state meets the order step and not the preparation.
            auto visit = ShopVisit();
            auto basket = Shop(*visit)->CreateBasket();
            basketId = basket->BasketId();
            AddLine(*visit, *basket, [](OrderItem& i) { i.quantity(1); });
        }
        c.break_();
        {
            auto visit = ShopVisit();
            auto user = Customer(*visit);
            // Whether the failure comes out as an exception is not judged here. The rows checked
            // below decide, so both ways of failing are accepted.
            try {
                Fresh(*visit, basketId)->CreateOrder(0, *user, *ShopFeature(*visit), false);
            } catch (const Error&) {
            }
        }
        // The mend has to come before the checks, since in the first case the orderitem table they
        // read is still under its other name.
        c.mend();
        EXPECT_EQ(Count("customerorder"), 0);
        // Order and user are both back at 0, so a customer written to the basket earlier in the
        // step was undone too.
        EXPECT_EQ(
            Column("SELECT CONCAT(orderid, '|', userid) FROM " + Db() + ".basket WHERE basketid = " + N(basketId)),
            "0|0");
        EXPECT_EQ(Count("orderitem WHERE basketid = " + N(basketId) + " AND orderid = 0"), 1);
        // The same step again, mended, gives the whole order.
        auto visit = ShopVisit();
        // The retry uses a new visit because a failed statement may have ended the one before.
        auto user = Customer(*visit);
        Fresh(*visit, basketId)->CreateOrder(0, *user, *ShopFeature(*visit), false);
        const long order = OrderOf(basketId);
        EXPECT_GT(order, 0);
        EXPECT_EQ(Count("orderitem WHERE basketid = " + N(basketId) + " AND orderid = " + N(order)), 1);
        // The order just made is removed, because the next case expects to count no orders at all.
        Admin().Exec("DELETE FROM " + Db() + ".customerorder");
    }
}

TEST_F(BasketTest, ABasketLockHeldElsewhereRefusesTheOrderStep) {
    auto visit = ShopVisit();
    auto basket = Shop(*visit)->CreateBasket();
    // The name is built from site and basket, so site 3 and basket 12 give wq_basket_3_12. It must
    // match the name the order step uses, or the two would not get in each other's way.
    const std::string lock = "wq_basket_" + N(site) + "_" + N(basket->BasketId());
    // A named lock belongs to the connection that took it, so holding it here keeps the visit's
    // own connection out.
    ASSERT_EQ(Column("SELECT GET_LOCK('" + lock + "', 0)"), "1");
    EXPECT_EQ(ErrorNumberOf([&] {
                  Fresh(*visit, basket->BasketId())->CreateOrder(0, *Anonymous(*visit), *ShopFeature(*visit), false);
              }),
              5);
    // Released before the second half, which needs the order step to get the lock.
    Column("SELECT RELEASE_LOCK('" + lock + "')");
    EXPECT_EQ(Count("customerorder"), 0);
    // An order made meanwhile by another request is taken, not doubled.
    auto stale = Fresh(*visit, basket->BasketId());
    stale->BasketId(); // loaded with no order
    Admin().Exec("UPDATE " + Db() + ".basket SET orderid = 999 WHERE basketid = " + N(basket->BasketId()));
    // The object was loaded while the basket had no order, so it can only arrive at 999 by reading
    // the row again during the step. Relying on the loaded value would create a second order for
    // the same basket.
    stale->CreateOrder(0, *Anonymous(*visit), *ShopFeature(*visit), false);
    EXPECT_EQ(stale->OrderId(), 999);
    EXPECT_EQ(Count("customerorder"), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
