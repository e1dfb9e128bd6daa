// Completing an order from a gateway's payment: an order of two items (a delivery item, whose component queues its
// background request, and a month's membership of a group) paid whole by one Order.MakeCreditCardPayment, which
// checks the payment under the transaction's and the order's named locks, records it, locks the order, takes its
// stock, marks it fully paid, starts the delivery, dates the items and grants the membership in one transaction,
// writes the queued request after the COMMIT and looks for the order-payment event. Against the same statements
// hand-written through the same DB in one transaction. The query cache is off, so every read goes to the server.
// Goal: at most 1.5 (CPU time of the client); completions a second are printed. Needs the private server:
// WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases are made as the tests make them, the shop
// tables by the manager, and dropped at the end.

#include "core/common/Common.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/QueryCache.h"
#include "core/shop/IDeliveryComponent.h"
#include "core/shop/Order.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/sites/BackgroundService.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "bench/RatioReporter.h"
#include "bench/SiteBenchmark.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;
using Currency = wq::platform::Currency;

// The number is part of the database name and of both lock names. The ids below repeat literals of
// the set-up INSERTs: item 1 is the licence, item 2 the club membership, so they have to be
// changed together.
constexpr long kSiteId = 91001;
constexpr long kShop = 1, kDelivery = 2, kGroup = 1, kUser = 1, kOrder = 1, kLicence = 1, kClub = 2;

std::string N(long value) {
    return std::to_string(value);
}

std::string Db() {
    return "wq_" + N(kSiteId);
}

// A delivery component that only queues its request, as the real ones do in the paying request.
struct QueueingDelivery : wq::ConfiguredDeliveryComponent {
    // Queues a text that holds only the order's id; the item is not looked at. The hand-written
    // side builds the same text, so both hand the same request to the background service.
    void DoPostPurchase(wq::Order& order, wq::OrderItem&) override {
        Utility()->BackgroundService()->QueueRequest("<Deliver order=\"" + N(order.OrderId()) + "\"/>");
    }
};

struct QueueingComponents : wq::Components {
    // Gives out the queueing component whatever feature is asked for. It is configured with the
    // utility and the feature before it is returned, because DoPostPurchase reaches the background
    // service through Utility().
    std::shared_ptr<wq::IDeliveryComponent> CreateDeliveryComponent(std::shared_ptr<wq::Feature> feature) override {
        auto component = std::make_shared<QueueingDelivery>();
        component->Configure(Utility().get(), std::move(feature));
        return component;
    }
};

// The currency code that both benchmarks pay in. It is empty until the set-up in Visit() has
// filled it, so Visit() has to be called first, as both benchmarks do.
std::string& Code() {
    static std::string code;
    return code;
}

wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(kSiteId, {}, [](wq::test::ScopedVisit& visit) {
        // The factory is set before the shop is used, so that the delivery feature gets the
        // queueing component.
        visit->SetComponentsFactory([] { return std::make_shared<QueueingComponents>(); });
        visit->Features()->Forms()->CreateTables(kSiteId); // the stock lookup joins the form fields
        visit->Features()->OrderProcessorFeatures()->CreateTables(kSiteId);
        auto& admin = SiteDatabaseFixture::Admin();
        const std::string db = Db() + ".";
        // The prices, 20.00 + 5.00, make the 25 that both sides pay. Item 1 names feature 2 as its
        // delivery feature. Item 2 names group 1 and a lifespan of one month, which the
        // hand-written side works out with DateAdd.
        admin.Exec({"INSERT INTO " + db + "feature(featureid, featurename, componentid) VALUES(1, 'Shop', 1000), "
                                          "(2, 'Licences', 1800)",
                    "INSERT INTO " + db + "group_table(groupid, groupname, displayname) VALUES(1, 'club', 'Club')",
                    "INSERT INTO " + db + "security(userid, username) VALUES(1, 'buyer@example.org')",
                    "INSERT INTO " + db + "customerorder(orderid, featureid, currencyid, userid) VALUES(1, 1, 1, 1)",
                    "INSERT INTO " + db + "orderitem(orderitemid, orderid, title, price, quantity, deliveryfeatureid) "
                                          "VALUES(1, 1, 'licence', 20.00, 1, 2)",
                    "INSERT INTO " + db + "orderitem(orderitemid, orderid, title, itemid, price, quantity, lifespan, "
                                          "usergroupid) VALUES(2, 1, 'club', 'CLUB', 5.00, 1, '0-1-0 0:0:0', 1)"});
        // Read from the master database for currency 1, the one the order is in, so the payment's
        // currency matches the order's.
        Code() = admin.Scalar("SELECT currencycode FROM wq_wendquill.currency WHERE currencyid = 1");
        // Reset changes the rows through the fixture's admin connection between iterations. A
        // cached read could still show the order as paid.
        wq::QueryCache::Instance().Configure(0, std::chrono::seconds(300));
        // the checkout priced the order before it was paid
        visit->Features()->OrderProcessorFeatures()->GetOrder(kOrder)->GetTotalAmount();
        // This only prints the reason. The run is marked as failed later, when Verify finds the
        // visit shut down or the order not paid.
        if (visit->IsShutDown()) {
            std::fprintf(stderr, "the set-up failed: %s\n", SiteDatabaseFixture::ErrorReports().c_str());
        }
    });
}

// Puts the order back as the checkout leaves it: unpaid and unlocked, its totals priced, no membership, no request.
void Reset(benchmark::State& state, wq::test::ScopedVisit& visit) {
    // Runs with the clock stopped at the top of each iteration, on both sides. What it undoes is
    // what would change the next round: the TX1 payment would be found as a duplicate, the
    // membership would already exist, and the guarded UPDATEs on locked and fullypaid would match
    // no row.
    state.PauseTiming();
    SiteDatabaseFixture::Admin().Exec(
        {"DELETE FROM " + Db() + ".orderpayment", "DELETE FROM " + Db() + ".usergroup",
         "UPDATE " + Db() + ".customerorder SET locked = 0, fullypaid = 0, completed = '1000-01-01 00:00:00' WHERE "
                            "orderid = 1",
         "UPDATE " + Db() + ".orderitem SET availablefrom = '1000-01-01 00:00:00', expirydate = '1000-01-01 "
                            "00:00:00' WHERE orderid = 1"});
    // Removes the request files of the previous round, so that the folder does not grow with the
    // number of iterations. Only regular files ending in .xml are touched. With the error code
    // passed in, a folder that cannot be opened gives an empty loop instead of an exception.
    const std::filesystem::path folder = visit->BackgroundService()->GetFolderPath();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".xml") {
            std::filesystem::remove(entry.path(), ec);
        }
    }
    state.ResumeTiming();
}

// Called after the loop, so it judges the last iteration. Reset has set fullypaid to 0 at the
// start of that iteration, so a -1 in the database must have been written by the iteration itself.
void Verify(benchmark::State& state, wq::test::ScopedVisit& visit, bool completed) {
    if (visit->IsShutDown() || !completed ||
        SiteDatabaseFixture::Admin().Scalar("SELECT fullypaid FROM " + Db() + ".customerorder WHERE orderid = 1") !=
            "-1") {
        state.SkipWithError("the order was not completed");
    }
}

void BM_CompletingPaymentThroughTheOrder(benchmark::State& state) {
    auto& visit = Visit();
    auto shop = visit->Features()->OrderProcessorFeatures();
    // The user is loaded once, outside the timed loop.
    auto user = visit->Users()->GetUser(kSiteId, kUser, "", "");
    bool completed = false;
    for (auto _ : state) {
        Reset(state, visit);
        // The payment succeeded if the returned text is not empty. The amount, currency and TX1
        // are the same as in the hand-written INSERT.
        completed = !shop->GetOrder(kOrder)->MakeCreditCardPayment(*user, Currency::FromWhole(25), Code(), "TX1", 0,
                                                                    true)
                         .empty();
        if (!completed) {
            // There is no point in repeating a payment that failed. Since completed is false,
            // Verify turns the early exit into an error.
            break;
        }
    }
    Verify(state, visit, completed);
    // With kIsRate the library divides the number of iterations by the measured time.
    state.counters["completions/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}

// Fetches all the rows and ignores their values, for the statements that are sent only for their
// cost. A null recordset is taken as nothing to fetch.
void Run(wq::DB& db, const std::string& sql) {
    auto rs = db.RunQuery(sql);
    while (rs && !rs->Eof()) {
        rs->MoveNext();
    }
    if (rs) {
        rs->Close();
    }
}

// Replays the payment as a fixed list of statements. Nothing is decided from the answers, so the
// list fits only the state that Reset restores. If the order starts to send other statements, this
// list has to follow.
void BM_CompletingPaymentHandWritten(benchmark::State& state) {
    auto& visit = Visit();
    auto db = visit->SiteDB();
    auto background = visit->BackgroundService();
    const std::string id = N(kOrder);
    // Statements whose text stays the same are built once, before the loop. Those that contain the
    // time are built in each iteration.
    const std::string load =
        "SELECT co.*, bc.country AS billingcountry, bc.acronym AS billingcountryacronym, sc.country AS "
        "shippingcountry, sc.acronym AS shippingcountryacronym FROM customerorder co LEFT JOIN wq_wendquill.country "
        "bc ON co.billingcountryid=bc.countryid LEFT JOIN wq_wendquill.country sc ON co.shippingcountryid=sc.countryid "
        "WHERE co.orderid=" + id + ";";
    // Finds the items whose delivery has not been started. Only item 1 names a delivery feature,
    // so item 2 drops out in the join.
    const std::string deliveries =
        "SELECT oi.orderitemid, f.featureid, f.componentid FROM orderitem oi INNER JOIN feature f ON "
        "oi.deliveryfeatureid=f.featureid INNER JOIN wq_wendquill.componenttype ct ON f.componentid=ct.componentid "
        "WHERE oi.orderid=" + id + " AND ct.componenttype=1 AND oi.deliveryactioned=0 ORDER BY oi.title;";
    const std::string event = "SELECT eventid FROM event WHERE featureid = " + N(kShop) + " AND eventtype = 4;";
    // Asks whether this transaction has been recorded before. Reset empties the table, so no
    // payment is found.
    const std::string duplicate = "SELECT orderpaymentid FROM orderpayment WHERE paymenttype = 0 AND transactionid = "
                                  "'TX1';";
    bool completed = false;
    for (auto _ : state) {
        Reset(state, visit);
        const std::string now = wq::Common::SqlDateTime(wq::platform::Variant(wq::platform::Now()));
        // One month from now, the end of the membership according to the lifespan '0-1-0 0:0:0' of
        // item 2.
        const std::string month = wq::Common::SqlDateTime(
            wq::platform::Variant(wq::platform::DateAdd("m", 1, wq::platform::Now())));
        Run(*db, load);
        Run(*db, event);
        Run(*db, deliveries);
        // The payment's lock is taken first and the order's second, both before the transaction;
        // they are released in the reverse order after it. A COMMIT does not free named locks, so
        // both cover the whole transaction.
        Run(*db, "SELECT GET_LOCK('wq_pay_" + N(kSiteId) + "_0_" + std::string(16, '0') + "', 10) AS got;");
        Run(*db, "SELECT GET_LOCK('wq_order_" + N(kSiteId) + "_" + id + "', 10) AS got;");
        // The requests wait here while the transaction is open and are handed to the background
        // service after its block, so no request is out before the COMMIT.
        std::vector<std::string> requests;
        {
            wq::DbTransaction transaction(db, visit.get());
            Run(*db, load);
            Run(*db, duplicate);
            Run(*db, "SELECT currencycode FROM wq_wendquill.currency WHERE currencyid = 1;");
            // COALESCE turns the NULL of an empty sum into 0, which is the case here because no
            // payment has been written yet.
            Run(*db, "SELECT COALESCE(SUM(amount), 0) AS paid FROM orderpayment WHERE orderid = " + id +
                         " AND currency = '" + Code() + "';");
            Run(*db, duplicate);
            db->ExecuteQuery("INSERT INTO orderpayment(amount, currency, created, orderid, transactionid, paymenttype, "
                             "live) VALUES(25, '" + Code() + "', '" + now + "', " + id + ", 'TX1', 0, -1);");
            // The condition locked = 0 lets only an order that is still open be locked. It matches
            // one row here because Reset has unlocked the order.
            db->ExecuteQuery("UPDATE customerorder SET locked = -1 WHERE orderid = " + id + " AND locked = 0;");
            db->ExecuteQuery("UPDATE basket SET orderid=0 WHERE orderid=" + id + ";");
            db->ExecuteQuery("UPDATE orderitem SET basketid=0 WHERE orderid=" + id + ";");
            Run(*db, "SELECT ff.featureid, ff.formfieldid, oi.quantity, oiq.quantityrecordid FROM formfield ff INNER "
                     "JOIN orderitemquantity oiq ON ff.formfieldid = oiq.quantityformfieldid INNER JOIN orderitem oi "
                     "ON oiq.orderitemid = oi.orderitemid WHERE oi.orderid = " + id + ";");
            // Runs after the INSERT in the same transaction, so it includes the new payment and
            // gives 25. As true is stored as -1, MAX(live) is -1 only if all the payments are
            // live; a single 0 among them makes it 0.
            Run(*db, "SELECT COALESCE(SUM(amount), 0) AS total, COALESCE(MAX(live), -1) AS live FROM orderpayment "
                     "WHERE orderid = " + id + " AND currency = '" + Code() + "';");
            db->ExecuteQuery("UPDATE customerorder SET fullypaid = -1 WHERE orderid = " + id + " AND fullypaid = 0;");
            db->ExecuteQuery("UPDATE customerorder SET locked = -1, completed = '" + now +
                             "', fullypaid = -1, live = -1 WHERE orderid=" + id + ";");
            Run(*db, deliveries);
            Run(*db, load);
            Run(*db, "SELECT * FROM orderitem WHERE orderitemid=" + N(kLicence) + " AND orderid=" + id + ";");
            requests.push_back("<Deliver order=\"" + id + "\"/>");
            // Item 2 is picked here, for its lifespan and its group.
            Run(*db, "SELECT orderitemid, itemid AS sku, quantity, lifespan, usergroupid, availabilitydelay, "
                     "expirystacktype FROM orderitem WHERE (lifespan <> '' OR usergroupid > 0) AND orderid = " + id +
                         ";");
            Run(*db, "SELECT * FROM " + Db() + ".security WHERE userid = " + N(kUser) + " AND removed = 0;");
            // Looks for a membership that is still running. There is none, as Reset has emptied
            // the table.
            Run(*db, "SELECT validfrom, validuntil FROM " + Db() + ".usergroup WHERE userid = " + N(kUser) +
                         " AND groupid = " + N(kGroup) + " AND validuntil >= '" + now + "';");
            // The UPDATE comes first and matches no row after Reset; the INSERT that follows
            // creates the membership. Both are sent, with the same dates.
            db->ExecuteQuery("UPDATE " + Db() + ".usergroup SET validfrom = '" + now + "', validuntil = '" + month +
                             "' WHERE groupid = " + N(kGroup) + " AND userid = " + N(kUser) + ";");
            db->ExecuteQuery("INSERT INTO " + Db() + ".usergroup(userid, groupid, validfrom, validuntil) VALUES(" +
                             N(kUser) + ", " + N(kGroup) + ", '" + now + "', '" + month + "');");
            db->ExecuteQuery("UPDATE orderitem SET availablefrom = '" + now + "', expirydate = '" + month +
                             "' WHERE orderitemid = " + N(kClub) + ";");
            // Covers the items with neither a lifespan nor a group; they start and expire at the
            // same time. Item 2 is excluded, so the month it has just been given is not
            // overwritten.
            db->ExecuteQuery("UPDATE orderitem SET availablefrom = '" + now + "', expirydate = '" + now +
                             "' WHERE (lifespan = '' AND usergroupid = 0) AND orderid = " + id + ";");
            // The result of the COMMIT takes the place of the returned text on the other side and
            // goes to Verify.
            completed = transaction.Commit();
        }
        // Writing the requests is part of the timed work, as it is when the order does it.
        for (const auto& request : requests) {
            background->QueueRequest(request);
        }
        Run(*db, load);
        Run(*db, event);
        Run(*db, "SELECT RELEASE_LOCK('wq_order_" + N(kSiteId) + "_" + id + "') AS released;");
        Run(*db, "SELECT RELEASE_LOCK('wq_pay_" + N(kSiteId) + "_0_" + std::string(16, '0') + "') AS released;");
    }
    Verify(state, visit, completed);
    state.counters["completions/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}

// The counts become part of the reported names, and main looks for the runs under
// iterations:30/repeats:3. A change here without one there would leave the reporter without a
// match.
BENCHMARK(BM_CompletingPaymentHandWritten)->Iterations(30)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompletingPaymentThroughTheOrder)->Iterations(30)->Repetitions(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The payment through the order is divided by the hand-written one, and the goal is a ratio of
    // at most 1.5.
    wq::bench::RatioReporter reporter({{"completing an order of a delivery item and a membership / hand-written "
                                        "statements, query cache off",
                                        "BM_CompletingPaymentThroughTheOrder/iterations:30/repeats:3",
                                        "BM_CompletingPaymentHandWritten/iterations:30/repeats:3", 1.5}});
    return wq::bench::RunSiteBenchmarks(argc, argv, &reporter);
}
