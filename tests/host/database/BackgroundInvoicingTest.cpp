// The hourly steps of the host's background pass on the real server: given them, a pass invoices a child site of the
// suite's site on its plan and records the run's start date.

#include "tests/support/BillingFixture.h"

#include "host/BackgroundPass.h"
#include "host/ErrorReport.h"
#include "tests/support/LocalTime.h"

#include <gmock/gmock.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Collects reports as "procedure: description" so the test can require that the pass made none.
// The mutex lets the pass report while the test's thread reads.
class Reports : public host::ErrorReport {
public:
    void Report(std::string_view procedure, std::string_view description) noexcept override {
        const std::lock_guard lock(mutex_);
        // Both views are copied into an owned string, so the stored report does not depend on the
        // caller's buffers.
        reports_.push_back(std::string(procedure) + ": " + std::string(description));
    }
    std::vector<std::string> All() {
        const std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> reports_;
};

class BackgroundInvoicingTest : public BillingTest {};

TEST_F(BackgroundInvoicingTest, TheHourlyStepsInvoiceAChildSite) {
    long plan = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        plan = MakePlan(*visit, {.monthly = "30.00", .currencyId = eur});
    }
    Admin().Exec("INSERT INTO wq_wendquill.currentinvoicestartdate(startdate) VALUES('2026-11-10 08:00:00')");
    // A start on the 20th leaves 11 of November's 30 days, the 20th to the 30th, and 30.00 / 30 *
    // 11 gives the 11.00 expected below.
    ChildSite(7001, AddUser("ann"), plan, "2026-11-20 00:00:00");
    FrozenClock clock(2026, 11, 20, 11, 0, 0);
    const auto hourly = host::BackgroundPass::HourlySteps();
    // Fatal, because the next line indexes the second step.
    ASSERT_EQ(hourly.size(), 2u);
    EXPECT_STREQ(hourly[1].name, "CalculateMonthlyInvoices");
    Reports errors;
    {
        host::BackgroundPass pass(std::chrono::seconds(1), errors, {}, hourly, std::chrono::seconds(1));
        pass.Start();
        // Waits at most about 10 seconds (200 times 50 ms). Running out does not fail here; the
        // start date expected after the block does.
        for (int tries = 0; tries < 200; ++tries) {
            if (Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.currentinvoicestartdate WHERE startdate = "
                               "'2026-11-20 11:00:00'") == "1") {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        pass.RequestStop();
        // The pass has to end before the tables and reports are read, or a step could still be
        // writing them.
        EXPECT_TRUE(pass.Join(std::chrono::seconds(10)));
    }
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS(' ', invoicetype, invoicesiteid, amount, invoicedate) FROM "
                             "wq_wendquill.accountinvoice"),
                ElementsAre("1 7001 11.00 2026-11-20 00:00:00"));
    EXPECT_THAT(Admin().Rows("SELECT startdate FROM wq_wendquill.currentinvoicestartdate"),
                ElementsAre("2026-11-20 11:00:00"));
    EXPECT_THAT(errors.All(), IsEmpty());
}

} // namespace
} // namespace wq::test
