// Every statement of a completing gateway payment failed in turn (tests/support/StatementFaultHarness.h), and from
// there on: the gateway's callback, a web request, pays the whole of an order in a basket holding a stock line and a
// delivery item (a component double that queues its job file), on a shop whose order-payment event leaves a wake-up.
// After each faulted run the order is unpaid with nothing written (no payment, stock and basket as they were, no job
// file, no wake-up row) or paid whole; and the payment then succeeds.

#include "tests/support/ShopFixture.h"
#include "tests/support/StatementFaultHarness.h"

#include "core/events/wqEvent.h"
#include "core/events/wqEventPart.h"
#include "core/events/wqEvents.h"
#include "core/email/Email.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/request/data/StatementFaults.h"
#include "core/shop/IDeliveryComponent.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/sites/BackgroundService.h"
#include "core/users/Users.h"
#include "platform/asp/FakeScriptingContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace wq::test {
namespace {

// A delivery that queues one job file for its item.
struct QueueingDelivery : ConfiguredDeliveryComponent {
    bool DoPrePurchase(Site&, User&, Order&, OrderItem&) override { return true; }
    // The job's text holds nothing but the two ids, for example <Deliver order="12" item="34"/>,
    // so the test can predict it exactly and it is the same in every run.
    void DoPostPurchase(Order& order, OrderItem& item) override {
        Utility()->BackgroundService()->QueueRequest("<Deliver order=\"" + std::to_string(order.OrderId()) +
                                                     "\" item=\"" + std::to_string(item.orderItemId()) + "\"/>");
    }
};

// Replaces just the creation of delivery components. Each one is configured with this factory's
// utility and the item's feature before it is handed out.
struct QueueingComponents : Components {
    std::shared_ptr<IDeliveryComponent> CreateDeliveryComponent(std::shared_ptr<Feature> feature) override {
        auto component = std::make_shared<QueueingDelivery>();
        component->Configure(Utility().get(), std::move(feature));
        return component;
    }
};

// Runs on the real orders and holds the helpers that turn table rows and job files into text that
// can be compared between runs.
class OrderPaymentFaultsTest : public ShopFixtureTest {
protected:
    void SetUp() override {
        ShopFixtureTest::SetUp();
        ShopOrders::Uninstall(); // the real orders
    }
    void TearDown() override {
        // The last entry brings its own WHERE clause: it becomes DELETE FROM <db>.feature WHERE
        // componentid = 1800 and removes the delivery feature alone, while the other four tables
        // are emptied.
        for (const char* table : {"event", "eventpart", "eventwakeup", "email", "feature WHERE componentid = 1800"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        // This table lies outside the site's own database, so the delete is narrowed to this site
        // and task type.
        Admin().Exec("DELETE FROM wq_wendquill.schedule WHERE siteid = " + N(site) + " AND tasktype = 8");
        // IF EXISTS, because a test that fails early ends before the saved copies are created.
        for (const char* table : {"customerorder", "orderitem", "basket", "stock"}) {
            Admin().Exec("DROP TABLE IF EXISTS " + Db() + ".saved_" + table);
        }
        ShopFixtureTest::TearDown();
    }
    // Every column of `table`'s rows matching `where`, one line a row; not the key or a guid (a new row's differ
    // from run to run), and of a date only whether it is set (a run's time differs too).
    static std::string RowsOf(const std::string& table, const std::string& where) {
        // Builds the select list from the table's own columns, so a column added later is compared
        // without a change here. A text column `title` becomes COALESCE(`title`, '-'); a date
        // column `paid` becomes IF(`paid` IS NULL OR `paid` < '1001-01-01', '-', 'set'), which
        // counts a zero date as not set.
        const std::string columns = Admin().Scalar(
            "SELECT GROUP_CONCAT(IF(data_type IN ('date', 'datetime', 'timestamp', 'time'), "
            "CONCAT('IF(`', column_name, '` IS NULL OR `', column_name, '` < ''1001-01-01'', ''-'', ''set'')'), "
            "CONCAT('COALESCE(`', column_name, '`, ''-'')')) ORDER BY ordinal_position) FROM "
            "information_schema.columns WHERE table_schema = '" + Db() + "' AND table_name = '" + table +
            "' AND column_key <> 'PRI' AND column_name <> 'guid'");
        std::string text;
        // CONCAT_WS leaves out NULL arguments, which would shift the later columns; the '-' put in
        // for NULL keeps each in its place. ORDER BY 1 sorts by the joined text, so the order does
        // not hang on keys the text leaves out.
        for (const auto& row : Admin().Rows("SELECT CONCAT_WS('|', " + columns + ") FROM " + Db() + "." + table +
                                            " WHERE " + where + " ORDER BY 1")) {
            text += table + ": " + row + "\n";
        }
        return text;
    }
    // Returns the contents of the .xml files, not their names, and sorts them because a directory
    // is listed in no set order. A folder that does not exist counts as holding no jobs.
    static std::vector<std::string> JobFiles(const std::filesystem::path& folder) {
        std::vector<std::string> files;
        if (std::filesystem::is_directory(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (entry.is_regular_file() && entry.path().extension() == ".xml") {
                    std::ifstream in(entry.path());
                    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                }
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(OrderPaymentFaultsTest, ACompletingPaymentIsWholeOrNothing) {
    const std::string db = Db() + ".";
    // The shop's order-payment event mails the order: in a web request it leaves a wake-up.
    ASSERT_NO_FATAL_FAILURE(AddOrderMailEvent("Total <#E-Embed.17.3#>"));
    const long delivery = Insert("INSERT INTO " + db + "feature(featurename, componentid) VALUES('Licence', 1800)");
    // The visit lives only inside this lambda, so it is gone before the order is set up. The
    // record starts with 10 in stock.
    const long record = [] {
        auto visit = ShopVisit();
        return AddStock(*visit, 10);
    }();
    const long order = Insert("INSERT INTO " + db + "customerorder SET featureid = " + N(shop) +
                              ", currencyid = 1, userid = " + N(customer) +
                              ", billingname = 'Ada', billingemail = 'ada@example.org'");
    const long basket = Insert("INSERT INTO " + db + "basket(featureid, orderid) VALUES(" + N(shop) + ", " + N(order) +
                               ")");
    // 3 x 2.00 here and 1 x 4.50 for the delivery item below make the 10.50 the gateway pays.
    const long line = Insert("INSERT INTO " + db + "orderitem SET orderid = " + N(order) + ", basketid = " +
                             N(basket) + ", title = 'Count', price = 2.00, quantity = 3");
    // Ties the line to the stock record, from which the payment is to take its quantity of 3.
    Admin().Exec("INSERT INTO " + db + "orderitemquantity(orderitemid, quantityformfieldid, quantityrecordid) VALUES(" +
                 N(line) + ", " + N(stockField) + ", " + N(record) + ")");
    const long item = Insert("INSERT INTO " + db + "orderitem SET orderid = " + N(order) + ", basketid = " +
                             N(basket) + ", title = 'Licence', price = 4.50, quantity = 1, deliveryfeatureid = " +
                             N(delivery));
    // Read from the same currency row the order names, so the payment's code is the order's own.
    const std::string code = Column("SELECT currencycode FROM wq_wendquill.currency WHERE currencyid = 1");
    std::filesystem::path jobs;
    {
        auto visit = ShopVisit();
        jobs = visit->BackgroundService()->GetFolderPath();
    }

    // The rows a payment changes, kept to be put back before each run.
    const std::string stock = Table(stockForm) + " WHERE replyid = " + N(record);
    // Taken before any payment, so the copies hold the unpaid rows. `stock` carries its WHERE
    // clause with it and can follow FROM in a SELECT or a DELETE; an INSERT needs the bare
    // Table(stockForm).
    Admin().Exec({"CREATE TABLE " + db + "saved_customerorder AS SELECT * FROM " + db +
                      "customerorder WHERE orderid = " + N(order),
                  "CREATE TABLE " + db + "saved_orderitem AS SELECT * FROM " + db + "orderitem WHERE orderid = " +
                      N(order),
                  "CREATE TABLE " + db + "saved_basket AS SELECT * FROM " + db + "basket WHERE basketid = " +
                      N(basket),
                  "CREATE TABLE " + db + "saved_stock AS SELECT * FROM " + stock});
    // Rows are deleted and inserted again from the copies rather than updated, which undoes a
    // change to any column and brings back a row the payment removed. They return with their old
    // ids, so the ids caught by these lambdas stay valid for every run.
    const auto prepare = [&] {
        Admin().Exec({"DELETE FROM " + db + "orderpayment WHERE orderid = " + N(order),
                      "DELETE FROM " + db + "eventwakeup",
                      "DELETE FROM wq_wendquill.schedule WHERE siteid = " + N(site) + " AND tasktype = 8",
                      "DELETE FROM " + db + "customerorder WHERE orderid = " + N(order),
                      "INSERT INTO " + db + "customerorder SELECT * FROM " + db + "saved_customerorder",
                      "DELETE FROM " + db + "orderitem WHERE orderid = " + N(order),
                      "INSERT INTO " + db + "orderitem SELECT * FROM " + db + "saved_orderitem",
                      "DELETE FROM " + db + "basket WHERE basketid = " + N(basket),
                      "INSERT INTO " + db + "basket SELECT * FROM " + db + "saved_basket",
                      "DELETE FROM " + stock,
                      "INSERT INTO " + Table(stockForm) + " SELECT * FROM " + db + "saved_stock"});
        // Job files are not undone by restoring rows; one left from an earlier run would show up
        // in state() as an extra job line.
        for (const auto& entry : std::filesystem::directory_iterator(jobs)) {
            if (entry.is_regular_file() && entry.path().extension() == ".xml") {
                std::filesystem::remove(entry.path());
            }
        }
    };
    // Everything the payment may touch goes into one text: the rows, the stock figure and the job
    // files. The wake-up table is read whole (WHERE 1), which works because prepare() empties it,
    // so a row found there comes from the latest run.
    const auto state = [&] {
        std::string text = RowsOf("customerorder", "orderid = " + N(order)) +
                           RowsOf("orderitem", "orderid = " + N(order)) +
                           RowsOf("orderpayment", "orderid = " + N(order)) +
                           RowsOf("basket", "basketid = " + N(basket)) + RowsOf("eventwakeup", "1") +
                           "stock: " + Column("SELECT field_" + N(stockField) + " FROM " + stock) + "\n";
        for (const auto& file : JobFiles(jobs)) {
            text += "job: " + file + "\n";
        }
        return text;
    };

    FaultCase request;
    request.name = "a completing gateway payment";
    request.prepare = prepare;
    request.send = [&] {
        FaultAnswer answer;
        try {
            // The gateway's callback, a web request paying the order's total of 10.50.
            SiteDatabaseFixture::UseTestInstallation();
            // A request of its own for each run: the event leaves its wake-up only in a web
            // request, so a visit without this context would not take the path under test.
            auto context = std::make_shared<platform::asp::FakeScriptingContext>();
            context->Request().SetServerVariable("HTTP_HOST", "forms.example");
            context->Request().SetServerVariable("URL", "/sites/" + N(site) + "/default.wq");
            context->Request().SetServerVariable("REMOTE_ADDR", "192.0.2.7");
            auto web = std::make_shared<wq::Visit>();
            web->OnStartPage(context);
            web->Configure2(site);
            // Set before the payment creates the delivery component, so that the item's purchase
            // goes through QueueingDelivery and leaves its job file.
            web->SetComponentsFactory([] { return std::make_shared<QueueingComponents>(); });
            ScopedVisit visit(web);
            auto user = visit->Users()->GetUser(site, customer, "", "");
            auto paying = Manager(*visit)->GetOrder(order);
            // 105000 ten-thousandths are 10.50, the whole total, so the payment completes the
            // order. A user or order that cannot be loaded gives an empty string and no payment is
            // tried.
            const std::string validation =
                user && paying ? paying->MakeCreditCardPayment(*user, platform::Currency::FromScaled(105000), code,
                                                               "T1", 0, true)
                               : std::string();
            // Only a validation string of exactly 13 characters on a visit that is still running
            // counts as paid; the empty string above therefore ends as 500.
            answer.status = visit->IsShutDown() || validation.size() != 13 ? 500 : 200;
            answer.body = validation;
        } catch (const std::exception& e) {
            answer.status = 500;
            answer.body = e.what();
        }
        answer.contentType = answer.status == 200 ? "" : "text/plain";
        return answer;
    };
    // Looks at the status alone, since the validation text is no fixed value to compare with; what
    // was written is checked through state().
    request.success = [&](const FaultAnswer& a) {
        return a.status == 200 ? std::string() : "status " + N(a.status) + ": " + a.body;
    };
    std::string complete;
    // The unpaid state is read back after prepare() has restored it, not before, so it is what
    // every faulted run starts from.
    const std::string before = [&] {
        prepare();
        return state();
    }();
    // `complete` is still empty here and is filled by the unfaulted payment below, which must come
    // before the sweep. A mismatch prints all three states, so the part that was written alone can
    // be picked out.
    request.whole = [&] {
        const std::string now = state();
        EXPECT_TRUE(now == before || now == complete) << now << "\nbefore:\n" << before << "\npaid:\n" << complete;
    };
    // A complete payment: the order paid and locked, the stock taken, the basket let go, one job file, one wake-up.
    prepare();
    ASSERT_EQ(request.success(request.send()), "") << SiteDatabaseFixture::ErrorReports();
    complete = state();
    // Equal states would mean the payment wrote nothing, and the sweep could then not tell paid
    // from unpaid.
    ASSERT_NE(complete, before);
    // 10 in stock less the line's 3.
    EXPECT_NE(complete.find("stock: 7\n"), std::string::npos) << complete;
    // These checks pin down the parts of a complete payment by hand, so that the state used as the
    // measure for the sweep is not itself missing the job or the wake-up.
    EXPECT_NE(complete.find("job: <Deliver order=\"" + N(order) + "\" item=\"" + N(item) + "\"/>"), std::string::npos)
        << complete;
    EXPECT_NE(complete.find("eventwakeup: "), std::string::npos) << complete;
    EXPECT_GT(FailEveryStatement(request), 0);
    prepare();
    // prepare() comes first because the last faulted run may have left the order paid, and this
    // has to be a full payment of an unpaid order.
    EXPECT_EQ(request.success(request.send()), "");
    // A second full payment must match the first to the letter; this works because RowsOf leaves
    // out keys, guids and the actual times.
    EXPECT_EQ(state(), complete);
}

} // namespace
} // namespace wq::test
