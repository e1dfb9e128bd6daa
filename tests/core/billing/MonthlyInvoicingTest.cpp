// The monthly invoicing run on the real server over consecutive runs at fixed clocks: fixed charges in one month, at
// a month change and after two missed months, the first run on an empty start table, the usage invoices and their
// billing months, the replacements (by days and by date, a replacement naming no plan skipped), a window run again,
// and two runs at once.

#include "tests/support/BillingFixture.h"

#include "tests/support/LocalTime.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class MonthlyInvoicingTest : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        ann = AddUser("ann");
    }
    static void StartDate(const std::string& date) {
        Admin().Exec({"DELETE FROM wq_wendquill.currentinvoicestartdate",
                      "INSERT INTO wq_wendquill.currentinvoicestartdate(startdate) VALUES('" + date + "')"});
    }
    static std::vector<std::string> StartDates() {
        return Admin().Rows("SELECT startdate FROM wq_wendquill.currentinvoicestartdate ORDER BY startdate");
    }
    // One run in a visit of its own at the clock's time.
    static void Run(int y, int m, int d, int h, int mi = 0) {
        FrozenClock clock(y, m, d, h, mi, 0);
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        visit->ChargingPlans()->CalculateMonthlyInvoices();
        EXPECT_FALSE(visit->IsShutDown());
    }
    // The fixed-charge invoices as "site amount date".
    static std::vector<std::string> Fixed() {
        return Admin().Rows("SELECT CONCAT_WS(' ', invoicesiteid, amount, invoicedate) FROM wq_wendquill.accountinvoice "
                            "WHERE invoicetype = 1 ORDER BY invoicedate, invoicesiteid");
    }
    long ann = 0;
};

TEST_F(MonthlyInvoicingTest, FixedChargesOverRunsInOneMonthAMonthChangeAndTwoMissedMonths) {
    long plan = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        plan = MakePlan(*visit, {.monthly = "30.00", .creditLimit = "100000", .currencyId = eur});
    }
    StartDate("2026-11-10 08:00:00");
    ChildSite(7001, ann, plan, "2026-06-01 00:00:00");  // running since June
    ChildSite(7002, ann, plan, "2026-11-20 10:30:00");  // went on the plan on the 20th at 10:30
    Run(2026, 11, 20, 11);
    EXPECT_THAT(Fixed(), ElementsAre("7002 11.00 2026-11-20 10:30:00"));
    EXPECT_THAT(StartDates(), ElementsAre("2026-11-20 11:00:00"));
    Run(2026, 11, 20, 12); // nothing new in the window
    EXPECT_THAT(Fixed(), ElementsAre("7002 11.00 2026-11-20 10:30:00"));
    // The account was made for the plan with its credit limit, and the plan locked.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS(' ', COUNT(*), MAX(creditlimit), MAX(siteid), MAX(userid)) FROM "
                             "wq_wendquill.account"),
              "1 100000.00 " + Id(SiteId()) + " " + Id(ann));
    EXPECT_EQ(Admin().Scalar("SELECT locked FROM wq_wendquill.chargingplan WHERE id = " + Id(plan)), "-1");

    ChildSite(7003, ann, plan, "2026-11-21 00:00:00", "2026-11-24 23:59:59"); // began and ended between two runs
    ChildSite(7004, ann, plan, "2026-11-29 00:00:00");
    Run(2026, 11, 29, 9);
    // The first of a new month: the running periods get December, the one begun before the last run not November again.
    Run(2026, 12, 1, 0, 30);
    // Two months missed: January and February for every running period.
    Run(2027, 2, 15, 10);
    const std::vector<std::string> expected = {
        "7002 11.00 2026-11-20 10:30:00", "7003 4.00 2026-11-21 00:00:00",  "7004 2.00 2026-11-29 00:00:00",
        "7001 30.00 2026-12-01 00:00:00", "7002 30.00 2026-12-01 00:00:00", "7004 30.00 2026-12-01 00:00:00",
        "7001 30.00 2027-01-01 00:00:00", "7002 30.00 2027-01-01 00:00:00", "7004 30.00 2027-01-01 00:00:00",
        "7001 30.00 2027-02-01 00:00:00", "7002 30.00 2027-02-01 00:00:00", "7004 30.00 2027-02-01 00:00:00"};
    EXPECT_THAT(Fixed(), ElementsAreArray(expected));
    EXPECT_THAT(StartDates(), ElementsAre("2027-02-15 10:00:00"));

    // The last window run again (as after a failed run): no second invoice.
    StartDate("2026-12-01 00:30:00");
    Run(2027, 2, 15, 10, 5);
    EXPECT_THAT(Fixed(), ElementsAreArray(expected));
}

TEST_F(MonthlyInvoicingTest, TheFirstRunOnAnEmptyStartTableInvoicesFrom2003) {
    long plan = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        plan = MakePlan(*visit, {.monthly = "30.00", .currencyId = eur});
    }
    ChildSite(7001, ann, plan, "2002-06-15 00:00:00");
    Run(2027, 1, 5, 9);
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS(' ', COUNT(*), MIN(invoicedate), MAX(invoicedate), SUM(amount)) FROM "
                             "wq_wendquill.accountinvoice"),
              "289 2003-01-01 00:00:00 2027-01-01 00:00:00 8670.00");
    EXPECT_THAT(StartDates(), ElementsAre("2027-01-05 09:00:00"));
}

TEST_F(MonthlyInvoicingTest, UsageIsBilledByTheMonthWithTheFirstMonthsTrafficInTheNext) {
    long usage = 0;
    long idle = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        usage = MakePlan(*visit, {.unit = MegabyteMonthlyUsageUnit, .currencyId = eur, .bands = "0:0.10"});
        idle = MakePlan(*visit, {.currencyId = eur}); // no charge at all: still locked once its sites have traffic
    }
    StartDate("2026-11-10 08:00:00");
    ChildSite(7001, ann, usage, "2026-10-05 00:00:00");
    ChildSite(7002, ann, idle, "2026-10-05 00:00:00");
    for (int day = 10; day < 20; ++day) {
        Stats(7001, "2026-10-" + std::to_string(day) + " 10:00:00", 100, 5.0); // the first month's 50 MB
    }
    Stats(7001, "2026-11-02 10:00:00", 0, 30.0);
    Stats(7002, "2026-11-02 10:00:00", 10, 30.0);
    Run(2026, 11, 20, 9);
    const std::string head = "2 7001 " + Id(usage);
    EXPECT_THAT(Invoices(), ElementsAre(head + " 8.00 2026-11-20 00:00:00 2026-11-30 00:00:00 80"));
    EXPECT_EQ(Admin().Scalar("SELECT locked FROM wq_wendquill.chargingplan WHERE id = " + Id(idle)), "-1");

    Stats(7001, "2026-11-25 10:00:00", 0, 10.0);
    Stats(7001, "2026-12-01 10:00:00", 0, 10.0);
    Run(2026, 12, 2, 9); // the window began in November: November again, now dated its last day, and December
    EXPECT_THAT(Invoices(), ElementsAre(head + " 9.00 2026-11-30 00:00:00 2026-11-30 00:00:00 90",
                                        head + " 1.00 2026-12-02 00:00:00 2026-12-31 00:00:00 10"));
    Stats(7001, "2026-11-26 10:00:00", 0, 10.0); // late November traffic is no longer read
    Stats(7001, "2026-12-02 10:00:00", 0, 5.0);
    Run(2026, 12, 3, 9);
    EXPECT_THAT(Invoices(), ElementsAre(head + " 9.00 2026-11-30 00:00:00 2026-11-30 00:00:00 90",
                                        head + " 1.50 2026-12-03 00:00:00 2026-12-31 00:00:00 15"));
}

TEST_F(MonthlyInvoicingTest, ReplacementsMoveSitesByDaysAndByDateAndOnesNamingNoPlanAreSkipped) {
    long byDays = 0, successor = 0, byDate = 0, replacement = 0, toZero = 0, toMinusOne = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        successor = MakePlan(*visit, {.name = "Successor", .currencyId = eur});
        byDays = MakePlan(*visit, {.name = "By days", .currencyId = eur, .siteReplacementId = successor,
                                   .siteReplacementDays = 30});
        replacement = MakePlan(*visit, {.name = "Replacement", .currencyId = eur});
        byDate = MakePlan(*visit, {.name = "By date", .currencyId = eur});
        toZero = MakePlan(*visit, {.name = "To 0", .currencyId = eur});
        toMinusOne = MakePlan(*visit, {.name = "To -1", .currencyId = eur});
    }
    Admin().Exec("UPDATE wq_wendquill.chargingplan SET replacementplanid = " + Id(replacement) +
                 ", replacementdate = '2027-03-20 00:00:00' WHERE id = " + Id(byDate));
    Admin().Exec("UPDATE wq_wendquill.chargingplan SET replacementplanid = 0, replacementdate = '2027-03-20 00:00:00' "
                 "WHERE id = " + Id(toZero));
    Admin().Exec("UPDATE wq_wendquill.chargingplan SET replacementplanid = -1, replacementdate = '2027-03-20 "
                 "00:00:00' WHERE id = " + Id(toMinusOne));
    ChildSite(7001, ann, byDays, "2027-03-01 00:00:00");
    ChildSite(7002, ann, byDate, "2027-01-01 00:00:00");
    ChildSite(7003, ann, toZero, "2027-01-01 00:00:00");
    ChildSite(7004, ann, toMinusOne, "2027-01-01 00:00:00");
    const auto plans = [] {
        return Admin().Rows("SELECT CONCAT(siteid, ' ', chargingplanid) FROM wq_wendquill.site WHERE siteid BETWEEN "
                            "7000 AND 8000 ORDER BY siteid");
    };
    StartDate("2027-03-15 00:00:00");
    Run(2027, 3, 19, 23);
    EXPECT_THAT(plans(), ElementsAre("7001 " + Id(byDays), "7002 " + Id(byDate), "7003 " + Id(toZero),
                                     "7004 " + Id(toMinusOne)));
    Run(2027, 3, 31, 1); // 20 March is in this window, and 31 March 00:00 has passed
    EXPECT_THAT(plans(), ElementsAre("7001 " + Id(successor), "7002 " + Id(replacement), "7003 " + Id(toZero),
                                     "7004 " + Id(toMinusOne)));
    EXPECT_THAT(Periods(7001), ElementsAre(Id(byDays) + " 2027-03-01 00:00:00 2027-03-30 23:59:59",
                                           Id(successor) + " 2027-03-31 00:00:00 3001-01-01 00:00:00"));
    EXPECT_THAT(Periods(7002), ElementsAre(Id(byDate) + " 2027-01-01 00:00:00 2027-03-19 23:59:59",
                                           Id(replacement) + " 2027-03-20 00:00:00 3001-01-01 00:00:00"));
    EXPECT_THAT(Periods(7003), ElementsAre(Id(toZero) + " 2027-01-01 00:00:00 3001-01-01 00:00:00"));
    // A window run again replays the replacement, which finds no site left on the old plan.
    StartDate("2027-03-19 23:00:00");
    Run(2027, 3, 31, 2);
    EXPECT_THAT(Periods(7002), ElementsAre(Id(byDate) + " 2027-01-01 00:00:00 2027-03-19 23:59:59",
                                           Id(replacement) + " 2027-03-20 00:00:00 3001-01-01 00:00:00"));
    EXPECT_THAT(Periods(7001), ElementsAre(Id(byDays) + " 2027-03-01 00:00:00 2027-03-30 23:59:59",
                                           Id(successor) + " 2027-03-31 00:00:00 3001-01-01 00:00:00"));
}

TEST_F(MonthlyInvoicingTest, ARunFindingAnotherGoingReturnsAtOnce) {
    long plan = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        plan = MakePlan(*visit, {.monthly = "30.00", .currencyId = eur});
    }
    StartDate("2026-11-10 08:00:00");
    ChildSite(7001, ann, plan, "2026-11-20 00:00:00");
    EXPECT_EQ(Admin().Scalar("SELECT GET_LOCK('wq_monthly_invoicing', 0)"), "1");
    Run(2026, 11, 20, 11);
    EXPECT_THAT(Fixed(), IsEmpty());
    EXPECT_THAT(StartDates(), ElementsAre("2026-11-10 08:00:00"));
    Admin().Scalar("SELECT RELEASE_LOCK('wq_monthly_invoicing')");
    Run(2026, 11, 20, 11);
    EXPECT_THAT(Fixed(), ElementsAre("7001 11.00 2026-11-20 00:00:00"));
}

} // namespace
} // namespace wq::test
