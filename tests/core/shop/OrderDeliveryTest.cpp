// The delivery items of a real order and their components (a recording double handed out by the visit's
// components): only items of delivery features count, every component is asked before the purchase, the paying
// request starts each item not actioned once, in title order, its queued background requests written only after the
// COMMIT; a component that fails takes the whole payment back; CheckDeliveryActioned starts again only what is not
// actioned; the failed items are listed.

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/ShopFixture.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/shop/IDeliveryComponent.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/Site.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// What the components were asked, and how they answer: per feature whether it agrees, and whether its
// post-purchase step fails after queueing its request.
struct Deliveries {
    // Holds one entry for each call, "pre " or "post " followed by the item's title, in the order
    // the calls came. The static lives as long as the process, so entries stay from one test to
    // the next until SetUp clears them.
    static std::vector<std::string>& Calls() {
        static std::vector<std::string> calls;
        return calls;
    }
    static std::set<long>& Refusing() {
        static std::set<long> features;
        return features;
    }
    static bool& Failing() {
        static bool failing = false;
        return failing;
    }
};

struct RecordingDelivery : ConfiguredDeliveryComponent {
    // Logs before it answers, so an item that is refused shows up in the calls too. The answer
    // depends on the component's feature, not on the item.
    bool DoPrePurchase(Site&, User&, Order&, OrderItem& item) override {
        Deliveries::Calls().push_back("pre " + item.Title());
        return !Deliveries::Refusing().contains(DeliveryFeature()->FeatureId());
    }
    // Logs, queues and only then may fail. With the switch on, a request has already been handed
    // to the background service when the error is thrown, and that is what lets a test see whether
    // the request goes away with the payment.
    void DoPostPurchase(Order& order, OrderItem& item) override {
        Deliveries::Calls().push_back("post " + item.Title());
        // Request() in the fixture builds the same text for comparison, so a change to one needs
        // the same change in the other.
        Utility()->BackgroundService()->QueueRequest("<Deliver order=\"" + std::to_string(order.OrderId()) +
                                                     "\" item=\"" + std::to_string(item.orderItemId()) + "\"/>");
        if (Deliveries::Failing()) {
            throw Error(ErrorNumber::InvalidProcedureCall, "RecordingDelivery", "the delivery failed");
        }
    }
};

struct RecordingComponents : Components {
    std::shared_ptr<IDeliveryComponent> CreateDeliveryComponent(std::shared_ptr<Feature> feature) override {
        auto component = std::make_shared<RecordingDelivery>();
        component->Configure(Utility().get(), std::move(feature));
        return component;
    }
};

// Gives each test an unpaid order of four items at 2 each, 8 in total: two with a delivery
// feature, one with a feature that delivers nothing and one with no feature.
class OrderDeliveryTest : public ShopFixtureTest {
protected:
    void SetUp() override {
        ShopFixtureTest::SetUp();
        ShopOrders::Uninstall();
        Deliveries::Calls().clear();
        Deliveries::Refusing().clear();
        Deliveries::Failing() = false;
        for (const long component : {1800L, 5500L}) {
            Admin().Exec("INSERT INTO " + Db() + ".feature(featurename, componentid) VALUES('Delivery', " +
                         N(component) + ")");
            // LAST_INSERT_ID() belongs to the connection, so it has to be read through Admin()
            // right after the insert and before the next one.
            delivery.push_back(std::stol(Admin().Scalar("SELECT LAST_INSERT_ID()")));
        }
        order = Insert("INSERT INTO " + Db() + ".customerorder SET featureid = " + N(shop) +
                       ", currencyid = 1, userid = " + N(customer));
        // The licence is inserted first but its title sorts after the renewal's, so a result in
        // title order can be told from one in insertion order.
        licence = AddItem("b licence", delivery[0]);
        renewal = AddItem("a renewal", delivery[1]);
        AddItem("c form item", stockForm); // a feature of no delivery component
        AddItem("d plain", 0);
    }
    void TearDown() override {
        for (const long id : delivery) {
            Admin().Exec("DELETE FROM " + Db() + ".feature WHERE featureid = " + N(id));
        }
        ShopFixtureTest::TearDown();
    }
    long AddItem(const std::string& title, long deliveryFeature) const {
        return Insert("INSERT INTO " + Db() + ".orderitem SET orderid = " + N(order) + ", title = '" + title +
                      "', price = 2, quantity = 1, deliveryfeatureid = " + N(deliveryFeature));
    }
    static ScopedVisit DeliveryVisit() {
        auto visit = ShopVisit();
        visit->SetComponentsFactory([] { return std::make_shared<RecordingComponents>(); });
        return visit;
    }
    // The request files of the background queue.
    static std::vector<std::string> Requests(wq::Visit& visit) {
        std::vector<std::string> files;
        const std::filesystem::path folder = visit.BackgroundService()->GetFolderPath();
        if (std::filesystem::is_directory(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (entry.is_regular_file() && entry.path().extension() == ".xml") {
                    std::ifstream in(entry.path());
                    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                }
            }
        }
        // Directory iteration has no fixed order, so the contents are sorted as text. That is not
        // the order of the item ids: of two requests for items 9 and 10 in one order, the one for
        // 10 comes first. Tests that expect two requests therefore compare without order.
        std::sort(files.begin(), files.end());
        return files;
    }
    // Deletes the same files Requests() reads and leaves the rest of the folder alone. The files
    // stay on disk after a visit ends, so a test calls this before the step it wants to measure.
    static void ClearRequests(wq::Visit& visit) {
        const std::filesystem::path folder = visit.BackgroundService()->GetFolderPath();
        if (std::filesystem::is_directory(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (entry.is_regular_file() && entry.path().extension() == ".xml") {
                    std::filesystem::remove(entry.path());
                }
            }
        }
    }
    std::string Request(long item) const {
        return "<Deliver order=\"" + N(order) + "\" item=\"" + N(item) + "\"/>";
    }

    std::vector<long> delivery;
    long order = 0;
    long licence = 0;
    long renewal = 0;
};

TEST_F(OrderDeliveryTest, EveryComponentIsAskedAndAnyNoSaysNo) {
    auto visit = DeliveryVisit();
    auto user = visit->Users()->GetUser(site, customer, "", "");
    auto theOrder = Manager(*visit)->GetOrder(order);
    EXPECT_TRUE(theOrder->DoPrePurchase(*visit->Site(), *user));
    EXPECT_THAT(Deliveries::Calls(), ElementsAre("pre a renewal", "pre b licence"));
    Deliveries::Calls().clear();
    Deliveries::Refusing() = {delivery[1]}; // the renewal, asked first, says no; the licence is still asked
    EXPECT_FALSE(theOrder->DoPrePurchase(*visit->Site(), *user));
    EXPECT_THAT(Deliveries::Calls(), ElementsAre("pre a renewal", "pre b licence"));
    // An order without delivery items agrees unasked.
    Admin().Exec("UPDATE " + Db() + ".orderitem SET deliveryfeatureid = 0 WHERE orderid = " + N(order));
    Deliveries::Calls().clear();
    // theOrder is still the object loaded before the update, so the empty call list also shows
    // that the items are looked up afresh for each check.
    EXPECT_TRUE(theOrder->DoPrePurchase(*visit->Site(), *user));
    EXPECT_THAT(Deliveries::Calls(), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OrderDeliveryTest, ThePaymentStartsEachDeliveryOnceAndItsRequestsFollowTheCommit) {
    {
        // A failing delivery takes the payment back: no payment, no lock, no request.
        auto visit = DeliveryVisit();
        ClearRequests(*visit);
        Deliveries::Failing() = true;
        // A number other than 0 means the component's error reached the caller of the payment
        // rather than being swallowed on the way.
        EXPECT_NE(ErrorNumberOf([&] { Manager(*visit)->GetOrder(order)->CompleteNoGatewayOrder(); }), 0);
        EXPECT_EQ(Count("orderpayment WHERE orderid = " + N(order)), 0);
        EXPECT_EQ(Column("SELECT CONCAT(locked, '|', fullypaid) FROM " + Db() + ".customerorder WHERE orderid = " +
                         N(order)),
                  "0|0");
        EXPECT_THAT(Requests(*visit), IsEmpty());
    }
    Deliveries::Failing() = false;
    // The failed attempt left its own "post" entries, which would otherwise count as starts of the
    // payment below.
    Deliveries::Calls().clear();
    auto visit = DeliveryVisit();
    // The same order is paid again, which works only if the failed attempt left nothing behind
    // that counts as payment.
    EXPECT_TRUE(Manager(*visit)->GetOrder(order)->CompleteNoGatewayOrder()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Deliveries::Calls(), ElementsAre("post a renewal", "post b licence"));
    EXPECT_THAT(Requests(*visit), UnorderedElementsAre(Request(licence), Request(renewal)));
    // Once the licence is actioned, a new start runs only the renewal.
    ClearRequests(*visit);
    Deliveries::Calls().clear();
    // The recording component never sets this flag, so the test does it by hand; -1 is how these
    // columns store true.
    Admin().Exec("UPDATE " + Db() + ".orderitem SET deliveryactioned = -1 WHERE orderitemid = " + N(licence));
    Manager(*visit)->GetOrder(order)->CheckDeliveryActioned();
    EXPECT_THAT(Deliveries::Calls(), ElementsAre("post a renewal"));
    EXPECT_THAT(Requests(*visit), ElementsAre(Request(renewal)));
    // The failed items.
    Admin().Exec("UPDATE " + Db() + ".orderitem SET deliveryfailed = -1 WHERE orderid = " + N(order));
    // All four items were just marked as failed, yet only the two with a delivery feature come
    // back, the renewal first because of its title though its id is the higher one.
    auto rs = Manager(*visit)->GetOrder(order)->GetFailedDeliveryRs();
    std::vector<long> failed;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        failed.push_back(FieldLong(rs->Fields()["orderitemid"]));
    }
    EXPECT_THAT(failed, ElementsAre(renewal, licence));
    ClearRequests(*visit);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OrderDeliveryTest, TwoCompletingPaymentsAtOnceStartEachDeliveryOnce) {
    const std::string code = Column("SELECT currencycode FROM wq_wendquill.currency WHERE currencyid = 1");
    {
        auto visit = DeliveryVisit();
        ClearRequests(*visit);
    }
    // Each of two callbacks pays the whole total (8.00) at once, under its own transaction id.
    std::vector<std::string> answers(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        // i is copied because the loop changes it; the rest is captured by reference and outlives
        // the threads, which are joined below.
        threads.emplace_back([&, i] {
            // Each thread has its own visit, user and order object, so neither sees the other's
            // payment except through the database.
            auto visit = DeliveryVisit();
            auto user = visit->Users()->GetUser(site, customer, "", "");
            answers[i] = Manager(*visit)->GetOrder(order)->MakeCreditCardPayment(
                *user, platform::Currency::FromWhole(8), code, "WHOLE" + std::to_string(i), 0, true);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Either thread may win, so only the number of answers with text is checked: one of two,
    // whichever it is.
    EXPECT_EQ((answers[0].empty() ? 0 : 1) + (answers[1].empty() ? 0 : 1), 1);
    EXPECT_EQ(Count("orderpayment WHERE orderid = " + N(order)), 1); // the second owed nothing: refused
    auto visit = DeliveryVisit();
    EXPECT_THAT(Requests(*visit), UnorderedElementsAre(Request(licence), Request(renewal)));
    EXPECT_EQ(std::count(Deliveries::Calls().begin(), Deliveries::Calls().end(), "post a renewal"), 1);
    ClearRequests(*visit);
}

TEST_F(OrderDeliveryTest, AnOrderNotFullyPaidStartsNothing) {
    auto visit = DeliveryVisit();
    Manager(*visit)->GetOrder(order)->CheckDeliveryActioned();
    EXPECT_THAT(Deliveries::Calls(), IsEmpty());
    // The items as pages list them, by title.
    auto rs = Manager(*visit)->GetOrder(order)->GetOrderItemRs();
    std::vector<std::string> titles;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        titles.push_back(Common::GetFieldStr(rs->Fields()["title"]) + "=" +
                         Common::GetFieldStr(rs->Fields()["itemtotal"]));
    }
    // Unlike the delivery lists, this one holds all four items; each total is price 2 times
    // quantity 1, given with two decimals.
    EXPECT_THAT(titles, ElementsAre("a renewal=2.00", "b licence=2.00", "c form item=2.00", "d plain=2.00"));
}

} // namespace
} // namespace wq::test
