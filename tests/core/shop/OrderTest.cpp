// Orders on the root site's shop, on the real Order: the record loads once and writes its row back, the stale
// totals are marked in the row, the customer's details fill empty fields, the account amount keeps within the
// total, lines and terms change only while the order is unlocked, and the charges are priced from a charge system of
// the test's own, every expected amount worked out by hand in the case tables.

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/ShopFixture.h"
#include "tests/support/StatementLog.h"

#include "core/common/NotBuilt.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace wq::test {
namespace {

using platform::Currency;

// Currency counts ten-thousandths of a unit, so one hundredth is 100 of its steps: Money(1750) is
// 17.50 and holds 175000. Expected amounts stay whole numbers this way, and no floating-point
// rounding enters a comparison.
Currency Money(std::int64_t hundredths) {
    return Currency::FromScaled(hundredths * 100);
}

// The static builders put rows straight into the database through the admin connection, by-passing
// the order under test. They set no stale flags for it, so a test that adds a line after a total
// was calculated has to clear the flags itself. Row, Charges and Count read the stored result back
// the same way, independent of what an Order object holds in memory.
class OrderTest : public ShopFixtureTest {
protected:
    // The base set-up runs before Uninstall, so an order double it may put in place is gone by the
    // time a test starts. The countries go into a database of their own name, apart from Db(),
    // under fixed ids; INSERT IGNORE lets the set-up pass when rows of those ids are still there.
    void SetUp() override {
        ShopFixtureTest::SetUp();
        ShopOrders::Uninstall(); // the real orders
        Admin().Exec("INSERT IGNORE INTO wq_wendquill.country(countryid, country, acronym) VALUES(901, 'Avalon', "
                     "'AV'), (902, 'Lyonesse', 'LY')");
    }
    // The deletes have no condition and empty the listed tables completely. This matters within a
    // test as well as between tests, because the charge table test calls TearDown and SetUp after
    // each of its cases. The base runs last, after the rows added on top of it are gone.
    void TearDown() override {
        for (const char* table : {"ordercharge", "orderchargeoption", "orderchargeregion", "orderpasswordchargeoption",
                                  "ordertermsagreed", "chargeregionvalueband"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        Admin().Exec("DELETE FROM wq_wendquill.country WHERE countryid IN(901, 902)");
        ShopFixtureTest::TearDown();
    }

    // An order row as the basket conversion makes it, with `set` (column = value, ...) as well.
    static long NewOrder(const std::string& set = "") {
        // The text of `set` is joined to the statement unchanged, so callers write SQL, with
        // quotes around their strings. Currency 1 is the starting value that the currency test
        // relies on for its unchanged case.
        return Insert("INSERT INTO " + Db() + ".customerorder SET featureid = " + N(shop) + ", currencyid = 1" +
                      (set.empty() ? "" : ", " + set));
    }
    // The price is passed as text and lands in the statement as a decimal literal, so the column
    // gets exactly the digits written. With the default item type 0 a line sets off none of the
    // charge groups here, which are linked to type 1. An order item type of 2 makes the line
    // account credit.
    static long AddItem(long order, const std::string& price, long quantity, long itemType = 0, long itemQuantity = 1,
                        long orderItemType = 0) {
        return Insert("INSERT INTO " + Db() +
                      ".orderitem(orderid, price, quantity, itemtypeid, itemquantity, orderitemtype) VALUES(" +
                      N(order) + ", " + price + ", " + N(quantity) + ", " + N(itemType) + ", " + N(itemQuantity) +
                      ", " + N(orderItemType) + ")");
    }
    // A `window` has to begin with a comma, as in ", validfrom = NOW()", because it is appended
    // directly behind the sequence.
    static long Group(const std::string& name, long sequence, const std::string& window = "") {
        return Insert("INSERT INTO " + Db() + ".chargegroup SET featureid = " + N(shop) + ", name = '" + name +
                      "', sequence = " + N(sequence) + window);
    }
    // An empty password makes an open option. With a password the option stays out of reach until
    // the order has unlocked it through AddPasswordChargeOption or through the associate's
    // account.
    static long Option(long group, const std::string& name, long sequence, const std::string& password = "") {
        return Insert("INSERT INTO " + Db() + ".chargeoption(groupid, featureid, name, sequence, password) VALUES(" +
                      N(group) + ", " + N(shop) + ", '" + name + "', " + N(sequence) + ", '" + password + "')");
    }
    // As the cases below price them, type 0 is a percentage, 1 goes by value bands, 2 is per item
    // above a threshold and 3 is an amount per package. Category 1 is what GetTax reports and 2
    // what GetShipping reports. With `countries` the region follows the shipping country; without
    // it, region types 1 and 2 let the customer choose a region. Flags are stored as -1 for true.
    static long Charge(long option, const std::string& name, long type, long cat, long regionType = 0,
                       bool countries = false) {
        return Insert("INSERT INTO " + Db() +
                      ".charge(featureid, chargeoptionid, name, type, chargecat, regiontype, baseregionsoncountries) "
                      "VALUES(" +
                      N(shop) + ", " + N(option) + ", '" + name + "', " + N(type) + ", " + N(cat) + ", " +
                      N(regionType) + ", " + (countries ? "-1" : "0") + ")");
    }
    // What `price` means depends on the type of the charge: "20.00" is 20 percent under type 0 and
    // an amount of money under type 3. The threshold counts items and matters to type 2, where
    // only the items above it are charged.
    static long Region(long charge, const std::string& name, const std::string& price, long threshold = 0,
                       bool all = false) {
        return Insert("INSERT INTO " + Db() +
                      ".chargeregion(chargeid, name, price, itemthreshhold, allregionentry) VALUES(" + N(charge) +
                      ", '" + name + "', " + price + ", " + N(threshold) + ", " + (all ? "-1" : "0") + ")");
    }
    // A band's start is exclusive: with bands from 0 and from 50, a base of exactly 50.00 still
    // belongs to the band from 0, and 50.01 is the first amount in the next.
    static void Band(long region, const std::string& start, const std::string& price) {
        Admin().Exec("INSERT INTO " + Db() + ".chargeregionvalueband(chargeregionid, bandstart, price) VALUES(" +
                     N(region) + ", " + start + ", " + price + ")");
    }
    // Ties a region to a country; the region then matches when its charge goes by countries and
    // the order ships to that country.
    static void Country(long region, long country) {
        Admin().Exec("INSERT INTO " + Db() + ".chargeregioncountry(chargeregionid, countryid) VALUES(" + N(region) +
                     ", " + N(country) + ")");
    }
    // Makes the group apply to an order that has a line of this item type. A group with neither
    // this link nor one to another applying group is not offered a place in the total.
    static void AppliesToType(long group, long itemType) {
        Admin().Exec("INSERT INTO " + Db() + ".chargegrouptoitemtype(groupid, applytoitemtypeid) VALUES(" + N(group) +
                     ", " + N(itemType) + ")");
    }
    // The direction counts: `group` is the one that comes to apply, and `other` is the one whose
    // choice on the order brings it in. Tax on shipping is therefore AppliesToGroup(tax, ship).
    static void AppliesToGroup(long group, long other) {
        Admin().Exec("INSERT INTO " + Db() + ".chargegrouptochargegroup(groupid, applytogroupid) VALUES(" + N(group) +
                     ", " + N(other) + ")");
    }
    // A group of one option with one charge that applies to item type 1; the charge's id.
    static long OneCharge(const std::string& name, long type, long cat, long sequence = 1, long regionType = 0,
                          bool countries = false) {
        const long group = Group(name + " group", sequence);
        // Type 1 is also the type OnEveryRegion and the cases give their lines, so the group
        // applies as soon as the order has its line.
        AppliesToType(group, 1);
        return Charge(Option(group, name + " option", 1), name, type, cat, regionType, countries);
    }
    // A charge system of two groups for item type 1: shipping (Courier, 10.00 per package on every region) and, of
    // a higher sequence and linked to it, tax (VAT, 20% of the lines and the shipping).
    static void TaxOnShipping() {
        // For one line of 100.00 the courier costs 10.00, VAT is 20% of 110.00 = 22.00, and the
        // total is 132.00. Tests further down use these figures. Were tax priced before shipping,
        // or without the link, VAT would come to 20.00.
        const long ship = Group("Shipping", 1);
        AppliesToType(ship, 1);
        Region(Charge(Option(ship, "Courier", 1), "Courier", 3, 2), "AllRegionEntry", "10.00", 0, true);
        const long tax = Group("Tax", 2);
        AppliesToType(tax, 1);
        AppliesToGroup(tax, ship);
        Region(Charge(Option(tax, "VAT", 1), "VAT", 0, 1), "AllRegionEntry", "20.00", 0, true);
    }
    // The order's one line, of item type 1.
    struct Line {
        // The defaults let a case write just {"10.01"} for a single piece. The number of items is
        // quantity times itemQuantity, so {"1.00", 5, 1} is five items at a gross of 5.00, while
        // {"1.00", 1, 2} is two items at a gross of 1.00.
        const char* price;
        long quantity = 1;
        long itemQuantity = 1;
    };
    using Bands = std::vector<std::pair<const char*, const char*>>; // start, price
    // A charge case's set-up: one charge (`type`, `cat`) whose region for all countries has `price`, the item
    // threshold and the value bands, and the order's one line.
    static std::function<void(long)> OnEveryRegion(const char* name, long type, long cat, const char* price, Line line,
                                                   long threshold = 0, Bands bands = {}) {
        // Everything is captured by value because the function sits in a case table and runs after
        // this call has returned. Nothing is written until then, so each case builds its charge
        // system in tables that hold no groups of an earlier case.
        return [=](long o) {
            const long r = Region(OneCharge(name, type, cat), "AllRegionEntry", price, threshold, true);
            for (const auto& [start, bandPrice] : bands) {
                Band(r, start, bandPrice);
            }
            AddItem(o, line.price, line.quantity, 1, line.itemQuantity);
        };
    }
    static std::shared_ptr<Order> OrderOf(wq::Visit& visit, long id) { return Manager(visit)->GetOrder(id); }
    static std::string Row(long order, const std::string& columns) {
        // CONCAT_WS leaves out a NULL together with its separator, while an empty string keeps its
        // place. An expected "|901|902" thus means an empty first column; a NULL there would give
        // "901|902".
        return Column("SELECT CONCAT_WS('|', " + columns + ") FROM " + Db() + ".customerorder WHERE orderid = " +
                      N(order));
    }
    // The stored charges of the order as "name=amount" in charge id order.
    static std::vector<std::string> Charges(long order) {
        // Charge ids rise in the order the charges were inserted, so the expected lists name the
        // charges in the order the set-up creates them.
        return Admin().Rows("SELECT CONCAT(name, '=', chargeamount) FROM " + Db() +
                            ".ordercharge WHERE orderid = " + N(order) + " ORDER BY chargeid");
    }
    // Writes an amount the way the money columns come back as text, for comparison with Row: 400
    // hundredths are 40000 steps and give "4.00".
    static std::string Text(Currency c) { return std::to_string(c.scaled / 10000) + "." + Cents(c); }
    static std::string Cents(Currency c) {
        // The sign is dropped before the remainder is taken, so the cents of a negative amount
        // come out positive. 10.05 holds 100500 steps: the remainder is 500, divided by 100 that
        // is 5, and the leading zero makes it "05".
        const auto cents = (c.scaled < 0 ? -c.scaled : c.scaled) % 10000 / 100;
        return (cents < 10 ? "0" : "") + std::to_string(cents);
    }
};

// Statement logs mark off the phases: first how often reading costs a query, then what Update
// sends, and last what is read once the order has let go of its record. The row is changed from
// outside in between, which tells a value held in memory from one freshly read.
TEST_F(OrderTest, TheRecordLoadsOnceWritesItsRowAndReadsTheStoredRowAfterUpdate) {
    auto visit = ShopVisit();
    const long id = NewOrder("billingaddress1 = '12 High St, Flat 2', billingtown = 'Camelot', billingcountryid = 901, "
                             "shippingcountryid = 901, shippingnotes = NULL");
    auto order = OrderOf(*visit, id);
    {
        // The log opens after the Order object exists, and still sees the single SELECT co.*. The
        // row is thus fetched by the first read of a field, not by GetOrder. The names of both
        // countries arrive with that row, which is why the separate country look-up stays at zero.
        StatementLog log(Admin());
        EXPECT_EQ(order->BillingCountry(), "Avalon");
        EXPECT_EQ(order->ShippingCountryAcronym(), "AV");
        EXPECT_EQ(order->ShippingNotes(), "");
        EXPECT_EQ(order->GetFullBillingAddress(), "12 High St\r\n Flat 2\r\nCamelot\r\n");
        order->BillingCountryId(901); // unchanged: no look-up
        EXPECT_EQ(order->BillingCountry(), "Avalon");
        EXPECT_EQ(log.Count("SELECT co.*"), 1u);
        EXPECT_EQ(log.Count("SELECT country,acronym"), 0u);
        order->ShippingCountryId(902);
        EXPECT_EQ(log.Count("SELECT country,acronym"), 0u); // only when a name is read
        EXPECT_EQ(order->ShippingCountry(), "Lyonesse");
        EXPECT_EQ(order->ShippingCountryAcronym(), "LY");
        EXPECT_EQ(log.Count("SELECT country,acronym"), 1u);
        // Country 0 stands for no country: the name and acronym become empty without asking the
        // database, so the look-up count stays at one from the shipping country.
        order->BillingCountryId(0);
        EXPECT_EQ(order->BillingCountry(), "");
        EXPECT_EQ(order->BillingCountryAcronym(), "");
        EXPECT_EQ(log.Count("SELECT country,acronym"), 1u);
    }
    Admin().Exec("UPDATE " + Db() + ".customerorder SET chargetotalcalculated = -1, accountamountverified = -1 WHERE "
                 "orderid = " + N(id));
    // The flags were just set to -1 in the row behind the order's back, so finding them at 0 after
    // Update shows that the UPDATE statement itself resets them.
    order->BillingName("Arthur");
    order->CustomerVatNumber("GB 1");
    EXPECT_EQ(order->BillingName(), "Arthur"); // before Update: the new value
    {
        StatementLog log(Admin());
        order->Update();
        const auto updates = log.Statements("UPDATE customerorder SET billingname");
        ASSERT_EQ(updates.size(), 1u);
        // the columns in their order
        const char* columns[] = {"billingname", "billingorganization", "billingaddress1", "billingaddress2",
                                 "billingtown", "billingcounty", "billingcountryid", "billingpostcode",
                                 "billingemail", "billingtelephone", "billingfax", "customerpurchasenumber",
                                 "customervatnumber", "shippingname", "shippingorganization", "shippingaddress1",
                                 "shippingaddress2", "shippingtown", "shippingcounty", "shippingcountryid",
                                 "shippingpostcode", "shippingemail", "shippingtelephone", "shippingfax",
                                 "shippingnotes", "accountamount", "accountamountsetmax", "locked", "completed",
                                 "fullypaid", "live"};
        std::size_t at = 0;
        for (const char* column : columns) {
            // Each search starts just behind the last match, so a column in the wrong place fails
            // as surely as a missing one. The blank in front and the " = " behind keep a name from
            // matching inside a longer one.
            const auto found = updates[0].find(" " + std::string(column) + " = ", at);
            ASSERT_NE(found, std::string::npos) << column << " in " << updates[0];
            at = found + 1;
        }
    }
    // the shipping country changed on an unlocked order: charge total and verification stale
    EXPECT_EQ(Row(id, "billingname, customervatnumber, billingcountryid, shippingcountryid, chargetotalcalculated, "
                      "accountamountverified"),
              "Arthur|GB 1|0|902|0|0");
    Admin().Exec("UPDATE " + Db() + ".customerorder SET billingname = 'Changed elsewhere' WHERE orderid = " + N(id));
    EXPECT_EQ(order->BillingName(), "Changed elsewhere"); // reads after Update show the stored row
    // The read above made the order hold a record again. This Update drops it; without it the next
    // BillingName would still answer from memory and the deleted row would go unnoticed.
    order->Update();
    Admin().Exec("DELETE FROM " + Db() + ".customerorder WHERE orderid = " + N(id));
    EXPECT_EQ(order->BillingName(), ""); // a row gone: an empty record
    EXPECT_EQ(order->ShippingCountryId(), 0);

    // a locked order's Update leaves the flag as it was
    const long locked = NewOrder("locked = -1, chargetotalcalculated = -1, shippingcountryid = 901");
    auto lockedOrder = OrderOf(*visit, locked);
    lockedOrder->ShippingCountryId(902);
    lockedOrder->Update();
    // The new country is stored even though the order is locked; only the marking of the charge
    // total as stale is held back.
    EXPECT_EQ(Row(locked, "shippingcountryid, chargetotalcalculated"), "902|-1");

    // an id without a row: an empty record whose Update writes nothing
    auto missing = OrderOf(*visit, id + 1000);
    EXPECT_EQ(missing->FeatureId(), 0);
    EXPECT_EQ(missing->BillingName(), "");
    EXPECT_EQ(missing->GetTax(), Currency{});
    missing->Update();
    // A failing statement shuts the visit down, so a visit still running shows that neither the
    // reads nor the Update of the missing order sent anything the server refused.
    EXPECT_FALSE(visit->IsShutDown());
}

// Three flags in the row build on one another: the gross amount, the charge total that needs it,
// and the check of the account amount against both. A changed line has to clear the whole chain,
// or a later read would trust a total made from the old lines.
TEST_F(OrderTest, TheGrossAmountIsSummedOnceUntilALineChangesAndTheStalenessChainReachesTheRow) {
    auto visit = ShopVisit();
    const long empty = NewOrder();
    EXPECT_EQ(OrderOf(*visit, empty)->Amount(), Currency{});
    // An order without lines is marked as calculated too. Its zero is a result, not a value still
    // to be worked out.
    EXPECT_EQ(Row(empty, "grossamountcalculated"), "-1");

    const long id = NewOrder();
    AddItem(id, "2.50", 2);
    const long second = AddItem(id, "1.25", 4);
    auto order = OrderOf(*visit, id);
    {
        StatementLog log(Admin());
        // 2 x 2.50 + 4 x 1.25 = 10.00. The second read has to come from what the first one kept,
        // hence one SUM for two calls.
        EXPECT_EQ(order->Amount(), Money(1000));
        EXPECT_EQ(order->Amount(), Money(1000));
        EXPECT_EQ(log.Count("SELECT SUM(price * quantity)"), 1u);
    }
    order->GetTotalAmount(); // charge total (0 here) and its flag stored
    order->AccountAmount();
    EXPECT_EQ(Row(id, "grossamountcalculated, chargetotalcalculated, accountamountverified"), "-1|-1|-1");
    order->RemoveItem(second);
    EXPECT_EQ(Row(id, "grossamountcalculated, chargetotalcalculated, accountamountverified"), "0|0|0");
    {
        StatementLog log(Admin());
        // Only 2 x 2.50 is left. The count of one shows that the cleared flag, not the remembered
        // amount, decides whether the lines are summed again.
        EXPECT_EQ(order->Amount(), Money(500));
        EXPECT_EQ(log.Count("SELECT SUM(price * quantity)"), 1u);
    }
    // a line of another order is not removed
    const long other = NewOrder();
    const long foreign = AddItem(other, "1.00", 1);
    // The id of a line is not enough to delete it; the line must also belong to the order that is
    // asked.
    order->RemoveItem(foreign);
    EXPECT_EQ(Count("orderitem WHERE orderitemid = " + N(foreign)), 1);

    // a locked order keeps its stored amount and its lines
    const long locked = NewOrder("locked = -1, grossamount = 7.00");
    // The line's 3.00 differs from the stored 7.00 on purpose, so an amount summed afresh could
    // not pass for the stored one.
    const long kept = AddItem(locked, "3.00", 1);
    auto lockedOrder = OrderOf(*visit, locked);
    {
        StatementLog log(Admin());
        EXPECT_EQ(lockedOrder->Amount(), Money(700));
        EXPECT_EQ(log.Count("SELECT SUM"), 0u);
    }
    lockedOrder->RemoveItem(kept);
    // CreateItem answers a locked order with a null pointer instead of raising an error, so
    // callers have to test what they get.
    EXPECT_EQ(lockedOrder->CreateItem(), nullptr);
    EXPECT_EQ(Count("orderitem WHERE orderid = " + N(locked)), 1);
}

TEST_F(OrderTest, TheCustomersDetailsFillOnlyEmptyFieldsAndTheAccountAmountKeepsWithinTheTotal) {
    auto visit = ShopVisit();
    const long id = NewOrder("billingname = 'Typed Name', billingcountryid = 901");
    auto order = OrderOf(*visit, id);
    auto user = visit->Users()->GetUser(site, customer, "", "");
    // The row is compared straight away with no Update in between, so SetUser stores its changes
    // itself. The typed name and country 901 survive, while the town, the shipping name, country
    // 77 and the e-mail address come from the customer's profile.
    order->SetUser(*user);
    EXPECT_EQ(Row(id, "userid, billingname, billingcountryid, billingtown, shippingname, shippingcountryid, "
                      "shippingemail"),
              N(customer) + "|Typed Name|901|London|" + user->FullName() + "|77|ada@example.org");

    struct Case {
        const char* what;
        std::int64_t given; // hundredths
        bool accountCredit;
        std::int64_t stored;
        const char* setMax;
    };
    // the total is 10.00 (one line of 10.00, no charges)
    const Case cases[] = {
        {"below the total", 400, false, 400, "0"},
        {"the total", 1000, false, 1000, "-1"},
        {"above the total", 2500, false, 1000, "-1"},
        {"negative", -300, false, 0, "0"},
        {"an order holding account credit", 500, true, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long o = NewOrder();
        // Item type 2 on the order line makes it account credit. Then nothing may be paid from the
        // account, so the case's 5.00 becomes 0.00 although it lies within the total of 10.00.
        AddItem(o, "10.00", 1, 0, 1, c.accountCredit ? 2 : 0);
        auto ord = OrderOf(*visit, o);
        ord->AccountAmount(Money(c.given));
        ord->Update();
        // The flag accompanies an amount that reached the total: it is -1 for exactly 10.00 as
        // well as for 25.00 cut down to 10.00, and 0 for anything that stays below.
        EXPECT_EQ(Row(o, "accountamount, accountamountsetmax"),
                  Text(Money(c.stored)) + "|" + c.setMax);
    }

    // after a line is removed the total falls below the amount: the next read returns the new total and writes it
    const long o = NewOrder();
    AddItem(o, "6.00", 1);
    const long removed = AddItem(o, "4.00", 1);
    auto ord = OrderOf(*visit, o);
    // 9.00 fits the total of 6.00 + 4.00. Once the line of 4.00 has gone, only 6.00 remains to be
    // paid, and the excess of 3.00 must not stay in the row.
    ord->AccountAmount(Money(900));
    ord->Update();
    EXPECT_EQ(ord->AccountAmount(), Money(900));
    ord->RemoveItem(removed);
    // There is no Update between this read and the check of the row, so AccountAmount, though a
    // getter, writes the corrected value and its flag to the database.
    EXPECT_EQ(ord->AccountAmount(), Money(600));
    EXPECT_EQ(Row(o, "accountamount, accountamountverified"), "6.00|-1");
}

TEST_F(OrderTest, AnUnchangedCurrencyWritesNothingAndAReferredOrderNeedsTheAssociatesAccount) {
    auto visit = ShopVisit();
    const long id = NewOrder();
    auto order = OrderOf(*visit, id);
    {
        StatementLog log(Admin());
        // New orders start with currency 1, so this sets the value the row already has.
        order->SetCurrencyId(1);
        EXPECT_EQ(log.Count("UPDATE customerorder SET currencyid"), 0u);
    }
    order->SetCurrencyId(2);
    EXPECT_EQ(Row(id, "currencyid"), "2");

    // a referred order takes the options of the associate's password (accounts double)
    const long group = Group("Discounts", 1);
    const long secret = Option(group, "Associate rate", 1, "assoc1");
    // The accounts double is read when SetCurrencyId runs, so its referral and password have to be
    // in place first. 44 is the referral the order carries, and the password matches that of the
    // option above.
    ShopAccounts::ReferalId() = 44;
    ShopAccounts::Password() = "assoc1";
    const long referred = NewOrder("referalid = 44");
    OrderOf(*visit, referred)->SetCurrencyId(3);
    // GROUP_CONCAT would list a second unlocked option behind a comma, so the comparison with a
    // single id also shows that nothing else was unlocked.
    EXPECT_EQ(Column("SELECT GROUP_CONCAT(optionid) FROM " + Db() + ".orderpasswordchargeoption WHERE orderid = " +
                     N(referred)),
              N(secret));
    EXPECT_EQ(Row(referred, "currencyid"), "3");

    // without the accounts built it refuses before its UPDATE
    ShopAccounts::NotBuilt() = {"GetReferalAccount"};
    const long refused = NewOrder("referalid = 44");
    {
        // A fresh visit is opened after GetReferalAccount was listed as not built, and the log
        // after the visit, so that no statement of the visit's own start is counted. Zero updates
        // and the unchanged currency 1 show that the associate's account is asked for before
        // anything is written.
        auto v2 = ShopVisit();
        StatementLog log(Admin());
        EXPECT_EQ(ErrorNumberOf([&] { OrderOf(*v2, refused)->SetCurrencyId(3); }), ErrorNotSupported);
        EXPECT_EQ(log.Count("UPDATE"), 0u);
    }
    EXPECT_EQ(Row(refused, "currencyid"), "1");
}

TEST_F(OrderTest, LinesAreMadeThroughTheOrderAndTermsAreAgreedOncePerTermsFeature) {
    auto visit = ShopVisit();
    const long id = NewOrder();
    auto order = OrderOf(*visit, id);
    EXPECT_EQ(order->GetTermsCount(), 0);
    // With no terms to agree to, the order counts as agreed; an empty order is not held up by this
    // check.
    EXPECT_TRUE(order->TermsAgreed());

    // Both item types point at terms feature 70. This separates the two counts below:
    // GetTermsCount counts terms features and gives 1, while GetTermsRs gives two rows, one for
    // each of the two types.
    const long typeA = Insert("INSERT INTO " + Db() + ".itemtype(featureid, name, requireterms, termsfeatureid) "
                              "VALUES(" + N(shop) + ", 'Hosting', -1, 70)");
    const long typeB = Insert("INSERT INTO " + Db() + ".itemtype(featureid, name, requireterms, termsfeatureid) "
                              "VALUES(" + N(shop) + ", 'Domains', -1, 70)");
    for (const long type : {typeA, typeB}) {
        // The new line is filled through its setters and stored by its own Update. Amount then
        // gives 2 x 1.00, so lines made this way reach the gross amount without a flag being
        // cleared by hand.
        auto item = order->CreateItem();
        ASSERT_NE(item, nullptr);
        item->Title("Line");
        item->quantity(1);
        item->Price(Money(100));
        item->ItemTypeId(type);
        item->Update();
    }
    EXPECT_EQ(Count("orderitem WHERE orderid = " + N(id)), 2);
    EXPECT_EQ(order->Amount(), Money(200));
    EXPECT_EQ(order->GetTermsCount(), 1); // one terms feature
    EXPECT_FALSE(order->TermsAgreed());
    // Agreeing twice must leave one row, since a customer can send the same form again.
    order->SetTermsAgreement(70, true);
    order->SetTermsAgreement(70, true);
    EXPECT_EQ(Count("ordertermsagreed WHERE orderid = " + N(id)), 1);
    EXPECT_TRUE(order->TermsAgreed());
    auto rs = order->GetTermsRs();
    long rows = 0;
    for (; rs && !rs->Eof(); rs->MoveNext(), ++rows) {
        EXPECT_TRUE(platform::CBool(rs->Fields()["termsagreed"].Value()));
        // Both rows carry the same ordername, although one of the two types is called Hosting; it
        // belongs to the shared terms feature, not to the row's own type.
        EXPECT_EQ(platform::CStr(rs->Fields()["ordername"].Value()), "Domains");
    }
    EXPECT_EQ(rows, 2);
    order->SetTermsAgreement(70, false);
    EXPECT_EQ(Count("ordertermsagreed WHERE orderid = " + N(id)), 0);

    const long locked = NewOrder("locked = -1");
    // The call on a locked order is ignored without an error, so a caller learns of it only by
    // reading the agreement back.
    OrderOf(*visit, locked)->SetTermsAgreement(70, true);
    EXPECT_EQ(Count("ordertermsagreed WHERE orderid = " + N(locked)), 0);
}

// `make` receives the id of an order whose row exists already but which has not been priced yet.
// Since the stored charges are compared as a whole list, an unexpected extra charge fails a case
// just like a missing one.
struct ChargeCase {
    const char* what;
    std::function<void(long order)> make; // the charge system and the order's lines
    std::vector<std::string> charges;     // stored rows, "name=amount"
    std::int64_t total;                   // hundredths, gross plus charges
};

TEST_F(OrderTest, ChargesArePricedByTypeAndRegionAndStoredWithTheTotal) {
    // Given to the Post cases together with a region price of 9.00, an amount no band has, so the
    // result shows which of the two was used.
    const Bands bands = {{"0", "1.00"}, {"50", "2.00"}, {"100", "3.00"}};
    // A percentage is worked out in hundredths, lowered by 0.005 and rounded half to even. 50% of
    // 0.01 is 0.5, lowered to 0.495, and gives 0; 0.5% of 3.01 is 1.505, lowered to 1.5, and gives
    // 2. A charge that comes to nothing stores no row at all, which is why such cases expect an
    // empty list.
    const ChargeCase cases[] = {
        {"17.5% of 10.01 is 1.75 (175.175 - 0.005 rounds to 175)", OnEveryRegion("VAT", 0, 1, "17.50", {"10.01"}),
         {"VAT=1.75"}, 1001 + 175},
        {"17.5% of 100 is 17.50", OnEveryRegion("VAT", 0, 1, "17.50", {"100.00"}), {"VAT=17.50"}, 10000 + 1750},
        {"50% of 0.01: exactly half a hundredth goes down to nothing", OnEveryRegion("Half", 0, 0, "50.00", {"0.01"}),
         {}, 1},
        {"0.5% of 3.01: 1.505 - 0.005 = 1.5, the half goes to the even 2",
         OnEveryRegion("Small", 0, 0, "0.50", {"3.01"}), {"Small=0.02"}, 301 + 2},
        {"17.5% of 50,000,000.00 (past 32-bit hundredths) is 8,750,000.00",
         OnEveryRegion("VAT", 0, 1, "17.50", {"50000000.00"}), {"VAT=8750000.00"}, 5000000000LL + 875000000LL},
        {"bands 0, 50, 100: a base of 50 takes the band from 0",
         OnEveryRegion("Post", 1, 2, "9.00", {"50.00"}, 0, bands), {"Post=1.00"}, 5000 + 100},
        {"a base of 50.01 takes the band from 50", OnEveryRegion("Post", 1, 2, "9.00", {"50.01"}, 0, bands),
         {"Post=2.00"}, 5001 + 200},
        {"a base of 0 matches no band", OnEveryRegion("Post", 1, 2, "9.00", {"0.00"}, 0, {{"0", "1.00"}}), {}, 0},
        {"a negative base takes the region's own price",
         OnEveryRegion("Post", 1, 2, "9.00", {"-5.00"}, 0, {{"0", "1.00"}}), {"Post=9.00"}, -500 + 900},
        {"per item, threshold 2, 5 items (quantity 5 x 1): 3 x 1.50",
         OnEveryRegion("Handling", 2, 0, "1.50", {"1.00", 5, 1}, 2), {"Handling=4.50"}, 500 + 450},
        {"per item, threshold 2, 2 items: nothing", OnEveryRegion("Handling", 2, 0, "1.50", {"1.00", 1, 2}, 2), {},
         100},
        {"per package by the shipping country",
         [](long o) {
             // The order ships to 902 and is billed to 901, and both countries have a region. A
             // result of 8.00 can only come from the shipping country; the billing country would
             // give 4.00.
             const long c = OneCharge("Post", 3, 2, 1, 2, true);
             Country(Region(c, "Avalon", "4.00"), 901);
             Country(Region(c, "Lyonesse", "8.00"), 902);
             AddItem(o, "1.00", 1, 1);
         },
         {"Post=8.00"}, 100 + 800},
        {"no region matches: no country of the order's",
         [](long o) {
             // The one region covers the billing country 901. Billing must not stand in for
             // shipping, so the charge is left out instead of falling back on this region.
             Country(Region(OneCharge("Post", 3, 2, 1, 2, true), "Avalon", "4.00"), 901);
             AddItem(o, "1.00", 1, 1);
         },
         {}, 100},
        {"a custom region: the first by name is chosen",
         [](long o) {
             // The B zone is inserted first and has the lower id, so 3.00 shows that the name
             // decides and not the order of insertion.
             const long c = OneCharge("Zone", 3, 2, 1, 1, false);
             Region(c, "B zone", "6.00");
             Region(c, "A zone", "3.00");
             AddItem(o, "1.00", 1, 1);
         },
         {"Zone=3.00"}, 100 + 300},
        {"tax on shipping: a tax group linked to a shipping group of lower sequence",
         [](long o) {
             TaxOnShipping();
             AddItem(o, "100.00", 1, 1);
         },
         {"Courier=10.00", "VAT=22.00"}, 10000 + 1000 + 2200},
        {"a group linked only to a chosen group cascades; two groups linked only to each other never apply",
         [](long o) {
             // The prices 1, 2, 4, 8 and 16 give every combination of groups its own sum. The
             // expected 7.00 is 1 + 2 + 4 and nothing else. First applies through the line, Second
             // through First, and Third through Second.
             const long first = Group("First", 1);
             AppliesToType(first, 1);
             Region(Charge(Option(first, "F", 1), "F", 3, 0), "AllRegionEntry", "1.00", 0, true);
             const long second = Group("Second", 2);
             AppliesToGroup(second, first);
             Region(Charge(Option(second, "S", 1), "S", 3, 0), "AllRegionEntry", "2.00", 0, true);
             const long third = Group("Third", 3);
             AppliesToGroup(third, second);
             Region(Charge(Option(third, "T", 1), "T", 3, 0), "AllRegionEntry", "4.00", 0, true);
             // X and Y each wait for the other to be chosen. With no item type to start either of
             // them the circle stays shut, and neither price reaches the total.
             const long x = Group("X", 4), y = Group("Y", 5);
             AppliesToGroup(x, y), AppliesToGroup(y, x);
             Region(Charge(Option(x, "Xo", 1), "Xo", 3, 0), "AllRegionEntry", "8.00", 0, true);
             Region(Charge(Option(y, "Yo", 1), "Yo", 3, 0), "AllRegionEntry", "16.00", 0, true);
             AddItem(o, "1.00", 1, 1);
         },
         {"F=1.00", "S=2.00", "T=4.00"}, 100 + 700},
        {"a group outside its validity window does not apply",
         [](long o) {
             // The window is measured on the database server's clock and opens a day from now, so
             // the group is outside it although its item type matches.
             const long g = Group("Later", 1, ", validfrom = NOW() + INTERVAL 1 DAY");
             AppliesToType(g, 1);
             Region(Charge(Option(g, "L", 1), "L", 3, 0), "AllRegionEntry", "1.00", 0, true);
             AddItem(o, "1.00", 1, 1);
         },
         {}, 100},
        {"a password option counts only once unlocked; the open option is the default",
         [](long o) {
             const long g = Group("Rates", 1);
             AppliesToType(g, 1);
             // The secret option has the lower sequence, 0 against 1, and would be the default if
             // its password were not considered. The total would then be 2.00 instead of 6.00.
             Region(Charge(Option(g, "Secret", 0, "pw"), "Secret", 3, 0), "AllRegionEntry", "1.00", 0, true);
             Region(Charge(Option(g, "Open", 1), "Open", 3, 0), "AllRegionEntry", "5.00", 0, true);
             AddItem(o, "1.00", 1, 1);
         },
         {"Open=5.00"}, 100 + 500},
    };
    for (const ChargeCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto visit = ShopVisit();
        const long id = NewOrder("shippingcountryid = 902, billingcountryid = 901");
        c.make(id);
        auto order = OrderOf(*visit, id);
        // Reading the total is what runs the calculation and stores the charges, so it has to come
        // before the checks on the rows.
        EXPECT_EQ(order->GetTotalAmount(), Money(c.total));
        EXPECT_EQ(Charges(id), c.charges);
        EXPECT_EQ(Row(id, "chargetotalcalculated"), "-1");
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        // Charge groups belong to the shop, not to an order, so those of this case would also
        // price the next case's line. Tearing down and setting up again gives each case empty
        // tables. The order and visit of the finished case must not be used past this point.
        TearDown();
        SetUp();
    }
}

// The line of 900,000,000,000,000.00 still fits a 64-bit count of ten-thousandths, whose limit is
// a little above 922 trillion. Adding the charge of 100% doubles it to 1,800 trillion, which does
// not fit.
TEST_F(OrderTest, AChargeBeyondTheMoneyColumnsRaisesOverflowAndStoresNothing) {
    auto visit = ShopVisit();
    const long id = NewOrder();
    Region(OneCharge("Huge", 0, 1), "AllRegionEntry", "100.00", 0, true);
    AddItem(id, "900000000000000.00", 1, 1);
    auto order = OrderOf(*visit, id);
    // 6 is the automation runtime's number for overflow. The flag stays 0 afterwards, so the order
    // still counts as not calculated and a zero charge total is not taken for a result.
    EXPECT_EQ(ErrorNumberOf([&] { order->GetTotalAmount(); }), 6);
    EXPECT_EQ(Count("ordercharge WHERE orderid = " + N(id)), 0);
    EXPECT_EQ(Count("orderchargeoption WHERE orderid = " + N(id)), 0);
    EXPECT_EQ(Row(id, "chargetotal, chargetotalcalculated"), "0.00|0");
}

TEST_F(OrderTest, AStaleTotalIsCalculatedOnceALockedOrdersNeverAndTwoVisitsStoreOneSetOfCharges) {
    auto visit = ShopVisit();
    TaxOnShipping();
    const long id = NewOrder();
    AddItem(id, "100.00", 1, 1);
    {
        auto order = OrderOf(*visit, id);
        StatementLog log(Admin());
        EXPECT_EQ(order->GetTotalAmount(), Money(13200));
        EXPECT_EQ(log.Count("DELETE FROM ordercharge"), 1u);
        // The number of statements is kept and compared after the second read, which catches a
        // query of any kind, not only the ones looked for by their text.
        const auto before = log.Statements().size();
        EXPECT_EQ(order->GetTotalAmount(), Money(13200));
        EXPECT_EQ(log.Statements().size(), before); // a second read sends nothing
        EXPECT_EQ(order->GetTax(), Money(2200));
        EXPECT_EQ(order->GetShipping(), Money(1000));
    }
    // The stored amounts add up to 6.00, while the line added below would give 132.00 under the
    // current charges. The locked order must answer with the former and touch no charge rows.
    const long locked = NewOrder("locked = -1, grossamount = 5.00, chargetotal = 1.00");
    AddItem(locked, "100.00", 1, 1);
    {
        auto order = OrderOf(*visit, locked);
        StatementLog log(Admin());
        EXPECT_EQ(order->GetTotalAmount(), Money(600));
        EXPECT_EQ(log.Count("DELETE"), 0u);
        EXPECT_EQ(log.Count("INSERT"), 0u);
    }

    // two visits read one stale order's total at once
    const long shared = NewOrder();
    AddItem(shared, "100.00", 1, 1);
    Currency totals[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. Each thread opens a visit of its own and writes only its own element of `totals`,
        // so the two share nothing but the order's rows in the database.
        threads[i] = std::thread([&, i] {
            auto v = ShopVisit();
            totals[i] = OrderOf(*v, shared)->GetTotalAmount();
        });
    }
    for (auto& t : threads) {
        // Both threads must have ended before the totals are read and before the arrays they refer
        // to go out of scope.
        t.join();
    }
    EXPECT_EQ(totals[0], Money(13200));
    EXPECT_EQ(totals[1], Money(13200));
    // Correct totals alone would not show a clash, since each visit could work out 132.00 and
    // still store its charges beside the other's. One row for each charge, and one chosen option
    // for each of the two groups, rules that out.
    EXPECT_EQ(Charges(shared), (std::vector<std::string>{"Courier=10.00", "VAT=22.00"}));
    EXPECT_EQ(Count("orderchargeoption WHERE orderid = " + N(shared)), 2);
}

TEST_F(OrderTest, ChoicesChangeOnlyToEligibleOptionsOfTheGroupAndCustomRegionsOfTheCharge) {
    auto visit = ShopVisit();
    const long g = Group("Delivery", 1);
    AppliesToType(g, 1);
    const long standard = Option(g, "Standard", 1);
    const long express = Option(g, "Express", 2);
    const long secret = Option(g, "Staff", 3, "staff");
    Region(Charge(standard, "Standard", 3, 2), "AllRegionEntry", "2.00", 0, true);
    Region(Charge(express, "Express", 3, 2), "AllRegionEntry", "7.00", 0, true);
    Region(Charge(secret, "Staff", 3, 2), "AllRegionEntry", "0.50", 0, true);
    // This group is linked to no item type and so does not apply; its option is used only to try a
    // choice from the wrong group.
    const long other = Group("Other", 2);
    const long otherOption = Option(other, "Elsewhere", 1);
    const long id = NewOrder();
    AddItem(id, "10.00", 1, 1);
    auto order = OrderOf(*visit, id);
    EXPECT_EQ(order->GetTotalAmount(), Money(1200));
    // An option can be priced without being chosen. The total above has the default's 2.00 in it,
    // and asking for the 7.00 leaves that choice alone.
    EXPECT_EQ(order->GetChargeOptionAmount(express), Money(700));

    struct Case {
        const char* what;
        long option;
        std::int64_t total;
    };
    const Case cases[] = {
        {"another option of the group", express, 1700},
        {"an option of another group: no change", otherOption, 1700},
        {"a password option not unlocked: no change", secret, 1700},
        {"back to the first", standard, 1200},
    };
    // The cases share one order and build on each other. The two refused choices expect 17.00
    // because the option taken in the first case, 10.00 + 7.00, is still chosen; changing the
    // order of the cases would change what they expect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        order->SetChargeOption(g, c.option);
        // The total is marked stale even by a choice that is refused. The following read then
        // calculates again and arrives at the same amount.
        EXPECT_EQ(Row(id, "chargetotalcalculated"), "0");
        EXPECT_EQ(order->GetTotalAmount(), Money(c.total));
    }
    EXPECT_TRUE(order->AddPasswordChargeOption("staff"));
    EXPECT_FALSE(order->AddPasswordChargeOption("staff")); // nothing new
    // The same choice was refused in the table above. With the password unlocked it now holds, and
    // the total is 10.00 + 0.50.
    order->SetChargeOption(g, secret);
    EXPECT_EQ(order->GetTotalAmount(), Money(1050));
    EXPECT_EQ(order->GetOptionPasswords(), "staff");
    // This takes the unlocking back while the staff option is still the chosen one. The next
    // calculation finds that choice no longer allowed and returns to the first open option, giving
    // 12.00.
    order->RemovePasswordChargeOptions();
    EXPECT_EQ(order->GetOptionPasswords(), "");
    EXPECT_EQ(order->GetTotalAmount(), Money(1200)); // the default again

    // the stored lines after a chosen option was replaced
    auto rs = order->GetCompletedChargeRs2();
    ASSERT_TRUE(rs && !rs->Eof());
    EXPECT_EQ(platform::CStr(rs->Fields()["name"].Value()), "Standard");
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());

    // a locked order changes nothing
    Admin().Exec("UPDATE " + Db() + ".customerorder SET locked = -1 WHERE orderid = " + N(id));
    auto lockedOrder = OrderOf(*visit, id);
    lockedOrder->SetChargeOption(g, express);
    EXPECT_FALSE(lockedOrder->AddPasswordChargeOption("staff"));
    // Neither call may touch the row: the flag stays at -1, where an unlocked order would show 0
    // after SetChargeOption, and the standard option is still the stored choice.
    EXPECT_EQ(Row(id, "chargetotalcalculated"), "-1");
    EXPECT_EQ(Count("orderchargeoption WHERE orderid = " + N(id) + " AND chargeoptionid = " + N(standard)), 1);
}

TEST_F(OrderTest, TheValidationCodeIsTheShopsAndComparesExactly) {
    auto visit = ShopVisit();
    for (const char* legacy : {"0", "-1"}) {
        SCOPED_TRACE(legacy);
        const long id = NewOrder(std::string("legacyvalidate = ") + legacy);
        auto order = OrderOf(*visit, id);
        const std::string code = order->GetValidateCode();
        // The order's stored legacy flag has to reach the shop's code as its second argument; both
        // values are tried, and the order must produce the same text as the shop does for its id.
        EXPECT_EQ(code, Shop(*visit)->GetValidateCode(id, std::string(legacy) == "-1"));
        EXPECT_EQ(code.size(), 13u);
        EXPECT_TRUE(order->CheckValidateCode(code));
        std::string other = code;
        for (char& ch : other) {
            // isupper needs a value in the range of unsigned char, as a negative char would be
            // undefined behaviour. Swapping the case of each letter gives a code that differs in
            // nothing else.
            ch = std::isupper(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(ch))
                                                              : static_cast<char>(std::toupper(ch));
        }
        // A code made of digits alone is unchanged by the swap and would rightly be accepted, so
        // the check applies only when a letter was changed.
        if (other != code) {
            EXPECT_FALSE(order->CheckValidateCode(other));
        }
        EXPECT_FALSE(order->CheckValidateCode(""));
        // Six codes in a row make 78 characters. The comparison has to refuse a text that merely
        // begins with the right 13.
        EXPECT_FALSE(order->CheckValidateCode(code + code + code + code + code + code));
    }
}

TEST_F(OrderTest, HostileTextsReachTheRowAsGivenAndNoStatementFails) {
    auto visit = ShopVisit();
    for (const auto& value : HostileValues()) {
        const long id = NewOrder();
        auto order = OrderOf(*visit, id);
        order->BillingName(value);
        order->ShippingAddress1(value);
        order->CustomerVatNumber(value);
        order->CustomerPurchaseNumber(value);
        order->ShippingNotes(value);
        order->Update();
        // The password is looked up in the database, so its text reaches a statement as well.
        // Whether it unlocks anything does not matter here, only that the statement does not fail.
        order->AddPasswordChargeOption(value);
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        // After Update the fields are read from the stored row again, so these comparisons cover
        // the whole way into the database and back, not just what the setters kept.
        EXPECT_EQ(order->BillingName(), value);
        EXPECT_EQ(order->ShippingNotes(), value);
        EXPECT_EQ(order->CustomerPurchaseNumber(), value);
        EXPECT_EQ(order->ShippingAddress1(), value);
    }
}

TEST_F(OrderTest, TheBasketsOrderStepRunsOnTheRealOrder) {
    auto visit = ShopVisit();
    auto feature = visit->Features()->GetFeature(shop);
    feature->SetSetting("DefaultBillingCountryId", "integer", platform::Variant(901L));
    feature->SetSetting("DefaultShippingCountryId", "integer", platform::Variant(902L));
    const long group = Group("Associates", 1);
    const long associate = Option(group, "Associate rate", 1, "ASSOC-1");
    // The associate's referral 5 and password lead to the option above. The account holds 50.00,
    // more than the basket's 12.50, so the amount taken has to be cut down by the order's own
    // total.
    ShopAccounts::ReferalId() = 5;
    ShopAccounts::Password() = "ASSOC-1";
    ShopAccounts::Credit() = Money(5000);

    struct Case {
        const char* what;
        bool loggedIn;
        long referal;
        std::string row; // name|billing country|shipping country|account amount|set max
        long passwordOptions;
    };
    // The last two cases differ only in the referral, and the associate's option must appear for
    // the second of them alone. Each gives 12.50 from the line of 5 x 2.50, with the flag at -1
    // because the account could pay the whole total.
    const Case cases[] = {
        {"an anonymous visitor: the shop's default countries", false, 0, "|901|902|0.00|0", 0},
        {"a customer: the profile's details and the credit limited by the real total (12.50)", true, 0,
         "Dr Ada Lovelace|77|77|12.50|-1", 0},
        {"a referred customer: the associate's options", true, 5, "Dr Ada Lovelace|77|77|12.50|-1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto basket = Shop(*visit)->CreateBasket();
        basket->Touch(InAnHour());
        AddLine(*visit, *basket, [](OrderItem& i) {
            i.quantity(5);
            i.Price(Money(250));
        });
        auto user = visit->Users()->GetUser(site, c.loggedIn ? customer : 0, "", "");
        // A second Basket object takes over by id alone, so the conversion works from the stored
        // lines and not from anything the first object still holds. It has to be configured with
        // the visit before CreateOrder can use it.
        auto converting = std::make_shared<Basket>();
        converting->Configure(visit.get(), basket->BasketId());
        converting->CreateOrder(c.referal, *user, *feature, true);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        const long order = converting->OrderId();
        ASSERT_GT(order, 0);
        EXPECT_EQ(Row(order, "billingname, billingcountryid, shippingcountryid, accountamount, accountamountsetmax"),
                  c.row);
        EXPECT_EQ(Count("orderpasswordchargeoption WHERE orderid = " + N(order) + " AND optionid = " + N(associate)),
                  c.passwordOptions);
    }
}

TEST_F(OrderTest, AFailingStepOfTheCalculationLeavesTheStoredChargesAsTheyWere) {
    auto visit = ShopVisit();
    const long ship = Group("Shipping", 1);
    AppliesToType(ship, 1);
    // Region type 1 makes the courier charge keep a chosen region, which gives the order a row in
    // orderchargeregion. Without it the comparison of the state would have no region to watch.
    const long courier = Charge(Option(ship, "Courier", 1), "Courier", 3, 2, 1, false);
    Region(courier, "Zone A", "10.00");
    const long tax = Group("Tax", 2);
    AppliesToType(tax, 1);
    AppliesToGroup(tax, ship);
    Region(Charge(Option(tax, "VAT", 1), "VAT", 0, 1), "AllRegionEntry", "20.00", 0, true);
    const long id = NewOrder();
    AddItem(id, "100.00", 1, 1);
    // This first calculation leaves charges in the tables, and the test needs them: the trigger on
    // DELETE fires once for each row, so with nothing to delete the first fault would not occur.
    EXPECT_EQ(OrderOf(*visit, id)->GetTotalAmount(), Money(13200));
    // the stored state of a complete calculation, made stale by a new line
    AddItem(id, "50.00", 1, 1);
    // AddItem writes the line without the order knowing, so both flags are cleared by hand.
    // Otherwise the next read would return the stored 132.00 and send none of the writes to be
    // refused.
    Admin().Exec("UPDATE " + Db() + ".customerorder SET grossamountcalculated = 0, chargetotalcalculated = 0 WHERE "
                 "orderid = " + N(id));
    // Gathers everything a calculation replaces into one list: charges, chosen options, chosen
    // regions, and the total with its flag. The word in front of each entry keeps an option id
    // from being taken for a region id.
    const auto state = [&] {
        return Admin().Rows("SELECT CONCAT('charge ', name, '=', chargeamount) FROM " + Db() +
                            ".ordercharge WHERE orderid = " + N(id) +
                            " UNION ALL SELECT CONCAT('option ', chargeoptionid) FROM " + Db() +
                            ".orderchargeoption WHERE orderid = " + N(id) +
                            " UNION ALL SELECT CONCAT('region ', chargeregionid) FROM " + Db() +
                            ".orderchargeregion WHERE orderid = " + N(id) +
                            " UNION ALL SELECT CONCAT('total ', chargetotal, ' ', chargetotalcalculated) FROM " + Db() +
                            ".customerorder WHERE orderid = " + N(id));
    };
    const auto before = state();
    // each write the calculation sends refused in turn by the server
    const std::pair<const char*, const char*> writes[] = {
        {"DELETE", "ordercharge"}, {"INSERT", "ordercharge"}, {"UPDATE", "customerorder"}};
    for (const auto& [write, table] : writes) {
        SCOPED_TRACE(std::string(write) + " " + table);
        // SIGNAL makes the server refuse the statement while it is running. When the INSERT or the
        // UPDATE is refused, the DELETE of the old charges has already gone through, so the state
        // can match only if the whole calculation is undone as one unit.
        Admin().Exec("CREATE TRIGGER " + Db() + ".refuse_write BEFORE " + write + " ON " + Db() + "." + table +
                     " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
        auto faulted = ShopVisit();
        // ErrorNumberOf serves only to catch an error the read may raise; its number is not looked
        // at. What counts is the visit having shut down and the rows being unchanged.
        ErrorNumberOf([&] { OrderOf(*faulted, id)->GetTotalAmount(); });
        // The trigger goes before the checks and before the next round, which creates one of the
        // same name. Each round also needs a new visit, since a refused write ends the one it
        // happened in.
        Admin().Exec("DROP TRIGGER " + Db() + ".refuse_write");
        EXPECT_TRUE(faulted->IsShutDown());
        EXPECT_EQ(state(), before);
    }
    // and then the read succeeds
    EXPECT_EQ(OrderOf(*visit, id)->GetTotalAmount(), Money(15000 + 1000 + 3200));
    EXPECT_EQ(Charges(id), (std::vector<std::string>{"Courier=10.00", "VAT=32.00"}));
}

TEST_F(OrderTest, CustomRegionsAreChosenAmongTheChargesOwnAndTheAssociateIsNamed) {
    auto visit = ShopVisit();
    const long g = Group("Shipping", 1);
    AppliesToType(g, 1);
    const long c = Charge(Option(g, "Courier", 1), "Courier", 3, 2, 2, false);
    const long near = Region(c, "Near", "3.00");
    const long far = Region(c, "Far", "9.00");
    // The group of this charge is linked to no item type, so the charge takes no part in the order
    // and has no chosen region. Its region serves as one that must be refused.
    const long otherCharge = Charge(Option(Group("Other", 2), "O", 1), "O", 3, 0, 2, false);
    const long foreign = Region(otherCharge, "Foreign", "1.00");
    const long id = NewOrder();
    AddItem(id, "10.00", 1, 1);
    auto order = OrderOf(*visit, id);
    EXPECT_EQ(order->GetTotalAmount(), Money(1900)); // "Far" is first by name
    order->UpdateCustomRegionId(c, near);
    EXPECT_EQ(Row(id, "chargetotalcalculated, accountamountverified"), "0|0");
    EXPECT_EQ(order->GetTotalAmount(), Money(1300));
    order->UpdateCustomRegionId(c, foreign); // a region of a charge without a chosen region: no change
    // The refused region still marks the total as stale. The calculation that follows comes to
    // 13.00 again, so the choice of the near region has been kept.
    EXPECT_EQ(Row(id, "chargetotalcalculated"), "0");
    EXPECT_EQ(order->GetTotalAmount(), Money(1300));
    auto rs = order->GetCustomRegionOptionRs();
    std::vector<std::string> offered;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        offered.push_back(platform::CStr(rs->Fields()["name"].Value()) + "=" +
                          platform::CStr(rs->Fields()["selected"].Value()));
    }
    // The regions are offered by name, with 1 at the chosen one. The foreign region is absent
    // because only charges that are part of this order are listed.
    EXPECT_EQ(offered, (std::vector<std::string>{"Far=0", "Near=1"}));
    (void)far;

    // the associate of a referred order, an empty title giving no leading blank
    Admin().Exec("INSERT INTO " + Db() + ".security(username, title, firstname, lastname) VALUES('assoc@example.org', "
                 "'', 'Bors', 'de Ganis')");
    // User ids rise with each insert, so the highest is the one of the row just added.
    const long associate = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
    const long referal = Insert("INSERT INTO " + Db() + ".referal(associateid) VALUES(" + N(associate) + ")");
    EXPECT_EQ(OrderOf(*visit, NewOrder("referalid = " + N(referal)))->GetAssociateName(), "Bors de Ganis");
    EXPECT_EQ(OrderOf(*visit, NewOrder())->GetAssociateName(), "");
    // TearDown above lists neither table, so the test removes its own rows.
    Admin().Exec("DELETE FROM " + Db() + ".referal");
    Admin().Exec("DELETE FROM " + Db() + ".security WHERE userid = " + N(associate));
}

TEST_F(OrderTest, ChoicesThatNoLongerHoldArePrunedAlongTheirLinksAndTheGroupsOptionsAreListed) {
    auto visit = ShopVisit();
    const long a = Group("A", 1, ", validfrom = NOW()"); // valid from this very second
    AppliesToType(a, 1);
    const long b = Group("B", 2);
    AppliesToGroup(b, a);
    const long c = Group("C", 3);
    AppliesToGroup(c, b);
    // One option and one charge of 1.00 for each group, so the total of 13.00 is the line plus
    // three charges and shows that the links from A to B to C were followed to the end.
    for (const long g : {a, b, c}) {
        Region(Charge(Option(g, "Option of " + N(g), 1), "Charge of " + N(g), 3, 0), "AllRegionEntry", "1.00", 0, true);
    }
    const long openTwo = Option(a, "Second open", 2);
    const long secret = Option(a, "Secret", 3, "pw");
    const long id = NewOrder();
    const long line = AddItem(id, "10.00", 1, 1);
    auto order = OrderOf(*visit, id);
    EXPECT_EQ(order->GetTotalAmount(), Money(1300));
    EXPECT_EQ(Count("orderchargeoption WHERE orderid = " + N(id)), 3);

    // the options of a group: open ones, and password ones once unlocked; none for a group of another shop
    const auto names = [&](long group) {
        std::vector<std::string> listed;
        auto rs = order->GetChargeOptionChoiceRs(group);
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            listed.push_back(platform::CStr(rs->Fields()["optionname"].Value()) + "=" +
                             platform::CStr(rs->Fields()["selected"].Value()));
        }
        return listed;
    };
    EXPECT_EQ(names(a), (std::vector<std::string>{"Option of " + N(a) + "=1", "Second open=0"}));
    order->AddPasswordChargeOption("pw");
    EXPECT_EQ(names(a), (std::vector<std::string>{"Option of " + N(a) + "=1", "Second open=0", "Secret=0"}));
    order->SetChargeOption(a, secret);
    // The total is read for its effect, not its value: the calculation settles which choices hold.
    // The secret option was given no charge of its own, so this part looks only at the selection.
    order->GetTotalAmount();
    EXPECT_EQ(names(a), (std::vector<std::string>{"Option of " + N(a) + "=0", "Second open=0", "Secret=1"}));
    // Three rows for three groups: choosing the secret option replaced the choice in A instead of
    // adding a second one, and B and C kept theirs.
    EXPECT_EQ(Count("orderchargeoption WHERE orderid = " + N(id)), 3); // exactly that choice kept
    const long foreignGroup = Insert("INSERT INTO " + Db() + ".chargegroup SET featureid = " + N(shop + 1000) +
                                     ", name = 'Elsewhere', sequence = 1");
    // The option is open and its group exists, so an empty list can only be due to the group
    // belonging to another shop.
    Option(foreignGroup, "Foreign", 1);
    EXPECT_TRUE(names(foreignGroup).empty());
    // a password of another shop's option unlocks nothing
    Admin().Exec("INSERT INTO " + Db() + ".chargeoption(groupid, featureid, name, sequence, password) VALUES(" +
                 N(foreignGroup) + ", " + N(shop + 1000) + ", 'Foreign staff', 2, 'fpw')");
    // The password does exist, but on an option of another shop. The answer is false and the
    // order's list of passwords still holds just its own.
    EXPECT_FALSE(order->AddPasswordChargeOption("fpw"));
    EXPECT_EQ(order->GetOptionPasswords(), "pw");
    (void)openTwo;

    // the line goes: A no longer applies, then B (linked to A), then C (linked to B)
    order->RemoveItem(line);
    // Without its line the order comes to nothing, though no choice was taken back by hand. B
    // loses its ground only once A is gone, and C only once B is, so checking every group against
    // the choices as they stood before would leave B and C behind.
    EXPECT_EQ(order->GetTotalAmount(), Currency{});
    EXPECT_EQ(Count("orderchargeoption WHERE orderid = " + N(id)), 0);
    EXPECT_TRUE(Charges(id).empty());
}

} // namespace
} // namespace wq::test
