// The shop on the set-up's root site (FormFixtureTest's site): a shop page (component 1000) inserted through the
// feature life cycle, which makes the shop tables; a stock form "Stock" with an integer field "Count" whose records
// hold the stock; a customer with a full profile; baskets made by the shop feature's CreateBasket; lines inserted
// as the order makes them ("INSERT INTO orderitem(basketid, orderid) VALUES(...)") and filled through OrderItem.
//
// Orders and accounts are doubles until their subsystems come: ShopOrders is the order factory of the shop
// (OrderProcessorFeatures::SetOrderFactory), each OrderDouble keeping what it was given; ShopAccounts is the visits'
// accounts manager (Visit::SetAccountsFactory) with a referral account and a cart credit the test sets.
//
//   auto visit = ShopVisit();
//   const long record = AddStock(*visit, 5);
//   auto basket = Shop(*visit)->CreateBasket();
//   basket->Touch(InAnHour());
//   auto line = AddLine(*visit, *basket, [&](OrderItem& i) { i.quantity(2); StockOf(i, record); });
#pragma once

#include "tests/support/FormFixture.h"

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/email/Email.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEventPart.h"
#include "core/events/wqEvents.h"
#include "core/features/Feature.h"
#include "core/shop/Basket.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/shop/OrderProcessorFEature.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/users/User.h"
#include "platform/automation/Date.h"

#include <map>
#include <mutex>
#include <set>

namespace wq::test {

// An order that keeps what the basket hands it; IsBuilt answers false for the members of `notBuilt`.
struct OrderDouble : Order {
    bool IsBuilt(std::string_view member) const override { return !notBuilt.contains(std::string(member)); }
    void Update() override { ++updates; }
    void SetCurrencyId(long id) override { currencyId = id; }
    bool AddPasswordChargeOption(std::string_view password) override {
        passwords.emplace_back(password);
        return true;
    }
    platform::Currency GetTotalAmount() override { return total; }
    void AccountAmount(platform::Currency amount) override { accountAmount = amount; }
    std::shared_ptr<IEmailFormatter2> GetOrderEmailFormatter(long featureId) override {
        formatterFeatureId = featureId;
        return formatter;
    }
    long BillingCountryId() override { return billingCountryId; }
    void BillingCountryId(long id) override { billingCountryId = id; }
    long ShippingCountryId() override { return shippingCountryId; }
    void ShippingCountryId(long id) override { shippingCountryId = id; }
#define WQ_ORDER_DOUBLE_FIELD(name)                                                                                    \
    void name(std::string_view value) override {                                                                       \
        fields[#name] = std::string(value);                                                                            \
    }
    WQ_ORDER_DOUBLE_FIELD(BillingName)
    WQ_ORDER_DOUBLE_FIELD(BillingOrganization)
    WQ_ORDER_DOUBLE_FIELD(BillingAddress1)
    WQ_ORDER_DOUBLE_FIELD(BillingAddress2)
    WQ_ORDER_DOUBLE_FIELD(BillingTown)
    WQ_ORDER_DOUBLE_FIELD(BillingCounty)
    WQ_ORDER_DOUBLE_FIELD(BillingPostCode)
    WQ_ORDER_DOUBLE_FIELD(BillingEmail)
    WQ_ORDER_DOUBLE_FIELD(BillingTelephone)
    WQ_ORDER_DOUBLE_FIELD(ShippingName)
    WQ_ORDER_DOUBLE_FIELD(ShippingOrganization)
    WQ_ORDER_DOUBLE_FIELD(ShippingAddress1)
    WQ_ORDER_DOUBLE_FIELD(ShippingAddress2)
    WQ_ORDER_DOUBLE_FIELD(ShippingTown)
    WQ_ORDER_DOUBLE_FIELD(ShippingCounty)
    WQ_ORDER_DOUBLE_FIELD(ShippingPostCode)
    WQ_ORDER_DOUBLE_FIELD(ShippingEmail)
    WQ_ORDER_DOUBLE_FIELD(ShippingTelephone)
#undef WQ_ORDER_DOUBLE_FIELD

    std::set<std::string> notBuilt;
    std::map<std::string, std::string> fields;
    long billingCountryId = 0;
    long shippingCountryId = 0;
    long currencyId = -1;
    long updates = 0;
    std::vector<std::string> passwords;
    platform::Currency total{};
    std::optional<platform::Currency> accountAmount;
    std::shared_ptr<IEmailFormatter2> formatter;
    long formatterFeatureId = 0;
};

// The shop's orders while a test runs: one double per order id (id 0 each time new), so that what a member gave an
// order is there when the test looks. Members named in NotBuilt() are not built in the doubles handed out.
struct ShopOrders {
    static void Install() {
        OrderProcessorFeatures::SetOrderFactory([](IUtility*, long orderId) { return Get(orderId); });
    }
    static void Uninstall() {
        OrderProcessorFeatures::SetOrderFactory({});
        Reset();
    }
    static std::shared_ptr<OrderDouble> Get(long orderId) {
        const std::lock_guard<std::mutex> guard(Mutex());
        auto& slot = Orders()[orderId];
        if (!slot || orderId == 0) {
            slot = std::make_shared<OrderDouble>();
            slot->total = Total();
            slot->formatter = Formatter();
        }
        slot->notBuilt = NotBuilt(); // what is not built now
        return slot;
    }
    static void Reset() {
        const std::lock_guard<std::mutex> guard(Mutex());
        Orders().clear();
        NotBuilt().clear();
        Total() = {};
        Formatter().reset();
    }
    static std::set<std::string>& NotBuilt() {
        static std::set<std::string> members;
        return members;
    }
    static platform::Currency& Total() {
        static platform::Currency total{};
        return total;
    }
    static std::shared_ptr<IEmailFormatter2>& Formatter() {
        static std::shared_ptr<IEmailFormatter2> formatter;
        return formatter;
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::map<long, std::shared_ptr<OrderDouble>>& Orders() {
        static std::map<long, std::shared_ptr<OrderDouble>> orders;
        return orders;
    }
};

struct AssociateAccount : Account {
    std::string AssociateChargePassword() override { return password; }
    std::string password;
};

// The accounts manager of the shop's visits: the referral `referalId` has an account in any currency with the
// password `password`; every customer has the cart credit `credit`. The calls are kept.
struct ShopAccounts : Accounts {
    std::shared_ptr<Account> GetReferalAccount(long siteId, long referal, long currencyId) override {
        Calls().push_back("GetReferalAccount " + std::to_string(siteId) + " " + std::to_string(referal) + " " +
                          std::to_string(currencyId));
        if (referal != ReferalId()) {
            return nullptr;
        }
        auto account = std::make_shared<AssociateAccount>();
        account->password = Password();
        return account;
    }
    platform::Currency GetMaximumCartCredit(long cartFeatureId, long currencyId, User& user) override {
        Calls().push_back("GetMaximumCartCredit " + std::to_string(cartFeatureId) + " " + std::to_string(currencyId) +
                          " " + std::to_string(user.UserId()));
        return Credit();
    }
    bool IsBuilt(std::string_view member) const override { return !NotBuilt().contains(std::string(member)); }

    static long& ReferalId() {
        static long id = 0;
        return id;
    }
    static std::string& Password() {
        static std::string password;
        return password;
    }
    static platform::Currency& Credit() {
        static platform::Currency credit{};
        return credit;
    }
    static std::vector<std::string>& Calls() {
        static std::vector<std::string> calls;
        return calls;
    }
    static std::set<std::string>& NotBuilt() {
        static std::set<std::string> members;
        return members;
    }
    static void Reset() {
        ReferalId() = 0;
        Password().clear();
        Credit() = {};
        Calls().clear();
        NotBuilt().clear();
    }
};

class ShopFixtureTest : public FormFixtureTest {
protected:
    static void SetUpTestSuite() {
        FormFixtureTest::SetUpTestSuite();
        if (!setUpFailure.empty()) {
            return;
        }
        try {
            MakeShop();
        } catch (const std::exception& e) {
            setUpFailure = e.what();
        }
    }
    void SetUp() override {
        FormFixtureTest::SetUp();
        ASSERT_GT(shop, 0) << SiteDatabaseFixture::ErrorReports();
        ShopOrders::Reset();
        ShopOrders::Install();
        ShopAccounts::Reset();
    }
    void TearDown() override {
        ShopOrders::Uninstall();
        ShopAccounts::Reset();
        for (const char* table :
             {"basket", "customerorder", "orderitem", "orderitemquantity", "orderpayment", "transactiondump",
              "chargegroup", "chargeoption", "charge", "chargeregion", "chargeregioncountry", "itemtype",
              "chargegrouptoitemtype", "chargegrouptochargegroup"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
    }

    // A visit of the root site with the shop's accounts double.
    static ScopedVisit ShopVisit() {
        auto visit = FormVisit();
        visit->SetAccountsFactory([] { return std::make_shared<ShopAccounts>(); });
        return visit;
    }
    static std::shared_ptr<OrderProcessorFeatures> Manager(wq::Visit& visit) {
        return visit.Features()->OrderProcessorFeatures();
    }
    static std::shared_ptr<OrderProcessorFEature> Shop(wq::Visit& visit) {
        return Manager(visit)->GetOrderProcessorFeatureByFeatureId(shop);
    }
    // A stock record holding `count` units; its id.
    static long AddStock(wq::Visit& visit, long count) {
        return AddRecord(visit, stockForm, {{stockField, std::to_string(count)}});
    }
    static platform::Date InAnHour() { return platform::Date{platform::Now().value + 1.0 / 24}; }
    static platform::Date AnHourAgo() { return platform::Date{platform::Now().value - 1.0 / 24}; }
    // A line of the basket (and of its order) inserted as the order makes one, filled by `fill` and written through
    // Update; the line. The fill sees a fresh line of an unlocked order.
    static std::shared_ptr<OrderItem> AddLine(wq::Visit& visit, Basket& basket,
                                              const std::function<void(OrderItem&)>& fill,
                                              OrderItemUpdateErrorEnum* result = nullptr) {
        Admin().Exec("INSERT INTO " + Db() + ".orderitem(basketid, orderid) VALUES(" + N(basket.BasketId()) + ", " +
                     N(basket.OrderId()) + ")");
        const long id = std::stol(Admin().Scalar("SELECT MAX(orderitemid) FROM " + Db() + ".orderitem"));
        auto line = Line(visit, basket.OrderId(), id);
        line->OrderItemType(OrderProcessorFormTemplateSaleViewOrderItem);
        fill(*line);
        const auto r = line->Update();
        if (result) {
            *result = r;
        }
        return line;
    }
    static std::shared_ptr<OrderItem> Line(wq::Visit& visit, long orderId, long orderItemId, bool editable = true) {
        auto line = std::make_shared<OrderItem>();
        line->Configure(&visit, orderId, orderItemId, editable);
        return line;
    }
    // The line draws on the stock record of the stock form.
    static void StockOf(OrderItem& line, long record) {
        line.QuantityFormFieldId(stockField);
        line.FormRecordId(record);
    }
    // The shop's order-payment event ("Paid") with one part that mails the order (the email "order", from
    // shop@example.org to the billing address, subject "Order " and the order's number) with `message`.
    static void AddOrderMailEvent(const std::string& message) {
        auto visit = FormVisit();
        auto event = visit->Events()->CreateEvent(*visit->Features()->GetFeature(shop), 4, "Paid");
        ASSERT_TRUE(event && event->EventId() > 0) << SiteDatabaseFixture::ErrorReports();
        auto email = visit->Events()->CreateEmail(shop);
        email->Name("order");
        email->FromList("shop@example.org");
        email->ToList("<#E-Embed.17.12#>");
        email->Subject("Order <#E-Embed.17.0#>");
        email->Message(message);
        email->Update();
        auto part = visit->Events()->CreateEventPart(event->EventId(), 0, 2, 3, "mail");
        part->Sequence(1);
        part->IntegerValue(email->emailId());
        ASSERT_TRUE(part->Update()) << SiteDatabaseFixture::ErrorReports();
    }
    // Runs an INSERT on the admin connection; the id it made.
    static long Insert(const std::string& sql) {
        Admin().Exec(sql);
        return std::stol(Admin().Scalar("SELECT LAST_INSERT_ID()"));
    }
    static long Count(const std::string& tableAndCondition) {
        return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + tableAndCondition));
    }
    static std::string Column(const std::string& sql) { return Admin().Scalar(sql); }

    static inline long shop = 0;
    static inline long stockForm = 0;
    static inline long stockField = 0;
    static inline long customer = 0;

private:
    static void MakeShop() {
        auto visit = FormVisit();
        shop = visit->Features()->InsertFeature2(OrderProcessorComponent, "Shop", 0, 0, false);
        stockForm = shop > 0 ? InsertForm(*visit, "Stock") : 0;
        stockField = stockForm > 0 ? AddField(*visit, stockForm, "integer", "Count") : 0;
        if (shop < 1 || stockField < 1 || visit->IsShutDown()) {
            setUpFailure = "the shop was not made: " + SiteDatabaseFixture::ErrorReports();
            shop = 0;
            return;
        }
        Admin().Exec("INSERT INTO " + Db() +
                     ".security(username, title, firstname, lastname, company, telephone, address1, address2, town, "
                     "county, postcode, countryid) VALUES('ada@example.org', 'Dr', 'Ada', 'Lovelace', 'Engines Ltd', "
                     "'0123 456', '12 St James''s Square', 'Westminster', 'London', 'Middlesex', 'SW1Y 4JH', 77)");
        customer = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
    }
};

} // namespace wq::test
