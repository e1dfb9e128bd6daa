// The monthly invoicing run with each of its statements failing in turn: after every fault no invoice is there twice,
// no site is half moved (its plan is its open period's), the start date has not moved unless the run finished, and a
// run without a fault afterwards completes the window to exactly a clean run's rows.

#include "tests/support/BillingFixture.h"

#include "tests/support/LocalTime.h"
#include "tests/support/StatementFaultHarness.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

// The run under test is wrapped in a lambda that sets the clock, opens a visit and reports success
// as a bool. A first run without a fault is stored as text, and that text is the yardstick for
// later runs. The fault harness then gets callbacks to reset the tables, send one run and judge
// what it left behind. They share the flag of whether the last run finished, which decides if the
// start date must still be the old one.
class MonthlyInvoicingFaultsTest : public BillingTest {};

TEST_F(MonthlyInvoicingFaultsTest, ARunWithAFailingStatement) {
    const long ann = AddUser("ann");
    long fixed = 0, usage = 0, replaced = 0, successor = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        // The low credit limit puts the account over it: site 7001 alone owes 6.00 for 25 to 30
        // November (6/30 of 30.00) and 30.00 for December, against 10.00.
        fixed = MakePlan(*visit, {.monthly = "30.00", .creditLimit = "10.00", .currencyId = eur});
        usage = MakePlan(*visit, {.unit = MegabyteMonthlyUsageUnit, .currencyId = eur, .bands = "0:1.00"});
        successor = MakePlan(*visit, {.monthly = "20.00", .currencyId = eur});
        replaced = MakePlan(*visit, {.monthly = "40.00", .currencyId = eur});
    }
    // 30 November lies between the start date of 20 November 12:00 and the run on 1 December, so
    // the run also has to move site 7003.
    Admin().Exec("UPDATE wq_wendquill.chargingplan SET replacementplanid = " + Id(successor) +
                 ", replacementdate = '2026-11-30 00:00:00' WHERE id = " + Id(replaced));
    // Written once, since the reset below leaves traffic alone; 12 MB at 1.00 make 12.00 for
    // November.
    Stats(7002, "2026-11-26 10:00:00", 0, 12.0);
    // Plans are not recreated here, so their ids stay the same and can be compared between runs.
    const auto prepare = [&] {
        Admin().Exec({"DELETE FROM wq_wendquill.accountinvoice", "DELETE FROM wq_wendquill.account",
                      "DELETE FROM wq_wendquill.site WHERE siteid BETWEEN 7000 AND 8000",
                      "DELETE FROM wq_wendquill.sitebillingdetails",
                      "DELETE FROM wq_wendquill.currentinvoicestartdate",
                      "INSERT INTO wq_wendquill.currentinvoicestartdate(startdate) VALUES('2026-11-20 12:00:00')"});
        ChildSite(7001, ann, fixed, "2026-11-25 00:00:00");
        ChildSite(7002, ann, usage, "2026-10-01 00:00:00");
        ChildSite(7003, ann, replaced, "2026-11-21 00:00:00");
    };
    // The account id is left out, because accounts are deleted at a reset and made anew by the
    // run.
    const auto state = [] {
        std::string text;
        for (const auto& row : Admin().Rows(
                 "SELECT CONCAT_WS(' ', 'invoice', invoicetype, invoicesiteid, chargingplanid, amount, invoicedate, "
                 "cumulativedate, rawusage) FROM wq_wendquill.accountinvoice "
                 "UNION ALL SELECT CONCAT_WS(' ', 'site', siteid, chargingplanid) FROM wq_wendquill.site WHERE siteid "
                 "BETWEEN 7000 AND 8000 "
                 "UNION ALL SELECT CONCAT_WS(' ', 'period', siteid, chargingplanid, startdate, finishdate) FROM "
                 "wq_wendquill.sitebillingdetails "
                 "UNION ALL SELECT CONCAT_WS(' ', 'account', currencyid, creditlimit, currentbalance, dayscredit, "
                 "suspended) FROM wq_wendquill.account "
                 "UNION ALL SELECT CONCAT('start ', startdate) FROM wq_wendquill.currentinvoicestartdate")) {
            text += row + "\n";
        }
        return text;
    };
    const auto run = [] {
        FrozenClock clock(2026, 12, 1, 0, 30, 0);
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        visit->ChargingPlans()->CalculateMonthlyInvoices();
        // A failed run shows as a visit that was shut down.
        return !visit->IsShutDown();
    };
    prepare();
    ASSERT_TRUE(run());
    const std::string clean = state();
    // Guards the yardstick: a run that returned early would leave the old start date, and later
    // runs would be compared with unfinished rows.
    ASSERT_THAT(clean, ::testing::HasSubstr("start 2026-12-01 00:30:00"));

    bool lastRunFinished = true;
    FaultCase request;
    request.name = "the monthly invoicing run";
    request.prepare = prepare;
    request.send = [&] {
        FaultAnswer answer;
        lastRunFinished = run();
        answer.status = lastRunFinished ? 200 : 500;
        answer.contentType = lastRunFinished ? "" : "text/plain";
        return answer;
    };
    request.success = [&](const FaultAnswer& a) {
        // An empty string means accepted; otherwise the text shows the status and the rows found.
        return a.status == 200 && state() == clean ? std::string() : "status " + std::to_string(a.status) + "\n" + state();
    };
    request.whole = [&] {
        // The cumulative date is in the key because one site may rightly have several invoices of
        // one type and plan, as 7001 has for November and December.
        EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM (SELECT COUNT(*) AS n FROM wq_wendquill.accountinvoice GROUP BY "
                                 "accountid, invoicetype, invoicesiteid, chargingplanid, cumulativedate HAVING n > 1) d"),
                  "0");
        // An open period ends in 3001. Site 7003 on the successor while its open period still
        // named the replaced plan would count as 1.
        EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.site s WHERE s.siteid BETWEEN 7000 AND 8000 AND NOT "
                                 "EXISTS(SELECT 1 FROM wq_wendquill.sitebillingdetails sbd WHERE sbd.siteid = s.siteid "
                                 "AND sbd.finishdate = '3001-01-01 00:00:00' AND sbd.chargingplanid = s.chargingplanid)"),
                  "0");
        // Checked before the next run, which moves the date itself. Had a failed run moved it, the
        // next window would begin too late to pick up what was missed.
        if (!lastRunFinished) {
            EXPECT_EQ(Admin().Rows("SELECT startdate FROM wq_wendquill.currentinvoicestartdate"),
                      std::vector<std::string>{"2026-11-20 12:00:00"});
        }
        // The next run completes the window.
        EXPECT_TRUE(run());
        // No reset comes before this run, so it works on top of the rows the faulted one left and
        // must neither double nor omit any.
        EXPECT_EQ(state(), clean);
    };
    // The expectations sit in the callbacks, so a result of 0 must not pass.
    EXPECT_GT(FailEveryStatement(request), 0);
}

} // namespace
} // namespace wq::test
