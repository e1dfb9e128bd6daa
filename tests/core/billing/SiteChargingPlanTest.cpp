// A site's plan change on real billing at fixed clocks: the start-up invoice, the account made with the plan's
// credit limit, the open billing period and the account's recalculation; a change in mid-month cutting that month's
// fixed-charge invoice; and a failure between the change's writes leaving none of them.

#include "tests/support/BillingFixture.h"

#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "platform/automation/Error.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/LocalTime.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SiteChargingPlanTest : public BillingTest {
protected:
    // The child site has a database of its own, as a created site has (its statistics are restarted).
    static void SetUpTestSuite() {
        BillingTest::SetUpTestSuite();
        SiteDatabaseFixture::CreateSite(7001);
    }
    static void TearDownTestSuite() {
        SiteDatabaseFixture::DropSite(7001);
        BillingTest::TearDownTestSuite();
    }
    void SetUp() override {
        BillingTest::SetUp();
        Admin().Exec("CREATE DATABASE IF NOT EXISTS wq_logs"); // the access logs the interim statistics read
        ann = AddUser("ann");
        Admin().Exec("INSERT INTO wq_wendquill.site(siteid, sitename, parentsiteid, parentsiteuserid, chargingplanid, "
                     "ancestors, creationdate) VALUES(7001, 'Child', " +
                     Id(SiteId()) + ", " + Id(ann) + ", 0, ',0," + Id(SiteId()) + ",7001,', '2026-11-02 08:00:00')");
    }
    long ann = 0;
};

TEST_F(SiteChargingPlanTest, APlanGivesTheStartUpInvoiceTheAccountThePeriodAndTheRecalculation) {
    long plan = 0;
    long cheaper = 0;
    {
        auto visit = SiteDatabaseFixture::MasterVisit();
        plan = MakePlan(*visit, {.monthly = "30.00", .startUp = "20.00", .creditLimit = "50.00", .currencyId = eur});
        cheaper = MakePlan(*visit, {.monthly = "10.00", .startUp = "99.00", .currencyId = eur});
    }
    {
        FrozenClock clock(2026, 11, 20, 10, 30, 0);
        auto visit = SiteDatabaseFixture::MasterVisit();
        ASSERT_TRUE(visit->Sites()->GetSite(7001)->SetChargingPlan(plan)) << SiteDatabaseFixture::ErrorReports();
        EXPECT_FALSE(visit->IsShutDown());
    }
    EXPECT_THAT(Invoices(), ElementsAre("0 7001 " + Id(plan) + " 20.00 2026-11-02 08:00:00 2026-11-02 08:00:00 0"));
    EXPECT_THAT(Periods(7001), ElementsAre(Id(plan) + " 2026-11-20 10:30:00 3001-01-01 00:00:00"));
    // The account has the plan's credit limit and has been worked out: 20 owed of 50, 1 December's 30 fits.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', creditlimit, currentbalance, dayscredit, overdayscredit, "
                             "suggestedpayment) FROM wq_wendquill.account WHERE siteid = " +
                             Id(SiteId()) + " AND userid = " + Id(ann)),
              "50.00|20.00|40|-1|0.00");
    EXPECT_EQ(Admin().Scalar("SELECT locked FROM wq_wendquill.chargingplan WHERE id = " + Id(plan)), "-1");

    // The run invoices the part month; a change on the 25th cuts it to the 20th to the 25th: 11/30 - 5/30 of 30.
    {
        FrozenClock clock(2026, 11, 20, 11, 0, 0);
        Admin().Exec("INSERT INTO wq_wendquill.currentinvoicestartdate(startdate) VALUES('2026-11-20 10:00:00')");
        SiteDatabaseFixture::MasterVisit()->ChargingPlans()->CalculateMonthlyInvoices();
    }
    EXPECT_THAT(Invoices("invoicetype = 1"),
                ElementsAre("1 7001 " + Id(plan) + " 11.00 2026-11-20 10:30:00 2026-11-20 10:30:00 0"));
    {
        FrozenClock clock(2026, 11, 25, 9, 0, 0);
        auto visit = SiteDatabaseFixture::MasterVisit();
        ASSERT_TRUE(visit->Sites()->GetSite(7001)->SetChargingPlan(cheaper));
        EXPECT_FALSE(visit->IsShutDown());
    }
    EXPECT_THAT(Invoices("invoicetype = 1"),
                ElementsAre("1 7001 " + Id(plan) + " 6.00 2026-11-20 10:30:00 2026-11-20 10:30:00 0"));
    // Not a first plan: no start-up charge for the second.
    EXPECT_EQ(Count("wq_wendquill.accountinvoice WHERE invoicetype = 0"), "1");
    EXPECT_THAT(Periods(7001), ElementsAre(Id(plan) + " 2026-11-20 10:30:00 2026-11-25 09:00:00",
                                           Id(cheaper) + " 2026-11-25 09:00:01 3001-01-01 00:00:00"));
}

// Plans whose adjustment at the end of a plan fails: the change's last write.
struct FailingPlan : ChargingPlan {
    void AdjustInvoicesForPlanEnd(std::string_view, platform::Date) override {
        throw Error(ErrorNumber::InvalidProcedureCall, "ChargingPlan", "the adjustment failed");
    }
};
struct FailingPlans : ChargingPlans {
    std::shared_ptr<ChargingPlan> GetChargingPlan(long chargingPlanId) override {
        auto plan = std::make_shared<FailingPlan>();
        plan->Configure(Utility().get(), chargingPlanId);
        return plan;
    }
};

TEST_F(SiteChargingPlanTest, AFailureBetweenTheWritesOfAChangeLeavesNoneOfThem) {
    long first = 0;
    long second = 0;
    {
        auto visit = SiteDatabaseFixture::MasterVisit();
        first = MakePlan(*visit, {.monthly = "30.00", .startUp = "20.00", .currencyId = eur});
        second = MakePlan(*visit, {.monthly = "10.00", .currencyId = usd});
        FrozenClock clock(2026, 11, 20, 10, 30, 0);
        ASSERT_TRUE(visit->Sites()->GetSite(7001)->SetChargingPlan(first));
    }
    const auto state = [] {
        return Admin().Rows("SELECT CONCAT('site ', chargingplanid) FROM wq_wendquill.site WHERE siteid = 7001 "
                            "UNION ALL SELECT CONCAT_WS(' ', 'period', chargingplanid, startdate, finishdate) FROM "
                            "wq_wendquill.sitebillingdetails WHERE siteid = 7001 "
                            "UNION ALL SELECT CONCAT_WS(' ', 'account', currencyid) FROM wq_wendquill.account "
                            "UNION ALL SELECT CONCAT_WS(' ', 'locked', id, locked) FROM wq_wendquill.chargingplan");
    };
    const auto before = state();
    const auto invoices = Invoices();
    {
        FrozenClock clock(2026, 11, 25, 9, 0, 0);
        auto visit = SiteDatabaseFixture::MasterVisit();
        visit->SetChargingPlansFactory([] { return std::make_shared<FailingPlans>(); });
        EXPECT_EQ(ErrorNumberOf([&] { visit->Sites()->GetSite(7001)->SetChargingPlan(second); }),
                  ErrorNumber::InvalidProcedureCall);
    }
    EXPECT_EQ(state(), before);
    EXPECT_EQ(Invoices(), invoices);
}

} // namespace
} // namespace wq::test
