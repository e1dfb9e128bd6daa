// The monthly invoicing run over 1,000 accounts, each owning one child site of the benchmark's site on one of two
// plans (a fixed charge with megabyte bands, or thousand-page-hit bands), their billing periods open since the
// previous month, ten statistics periods a site, credit limits high enough that no mail goes out. It measures the
// first run of a month (every account's fixed and usage invoice and its forecast) and the rerun of that window (the
// invoices found, the usage rewritten), and prints accounts per second, statements per account and the ratio to the
// same invoice rows and account updates written by hand-written statements through the same DB. Goal: 1,000
// accounts in at most 10 s (100 a second or more), the rerun no slower; no statement per band or forecast slot.
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it).

#include "core/billing/ChargingPlan.h"
#include "core/billing/ChargingPlans.h"
#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "tests/support/LocalTime.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "bench/RatioReporter.h"
#include "bench/SiteBenchmark.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

// Every child site in the set-up has this site as its parent, and the literal ancestors lists are
// built from it.
constexpr long kSiteId = 91001;
constexpr long kAccounts = 1000;
// Child site ids run without a gap from 200001 to 201000. Both the set-up and the hand-written
// rows work out a site as this number plus the account's index, so the two loops must keep the
// same numbering.
constexpr long kFirstChild = 200001;

std::string N(long value) {
    return std::to_string(value);
}

// Both stay 0 until the preparation in Visit has made the plans. Every benchmark therefore calls
// Visit before anything reads them.
long planA = 0;
long planB = 0;

// Gives 0 when no plan comes back. The id goes straight into the site and billing rows, so a 0
// here would show up there rather than stop the set-up.
long MakePlan(wq::Visit& visit, const std::string& xml) {
    auto doc = wq::platform::XmlDocument::Create();
    doc->loadXML(xml);
    auto plan = visit.ChargingPlans()->CreateChargingPlanWithDomElement(kSiteId, *doc->documentElement());
    return plan ? plan->Id() : 0;
}

// The clock of the runs: the first day of a month, an hour after midnight.
std::chrono::system_clock::time_point RunTime() {
    return wq::test::LocalTime(2027, 3, 1, 1, 0, 0);
}

// Leaves exactly one start row, two hours before the time RunTime gives and on the other side of
// the month's turn. The statistics periods, 00:00 to 00:10 on 1 March, lie between the two. Called
// before each measured run so that all of them begin from the same start date.
void ResetWindow() {
    SiteDatabaseFixture::Admin().Exec({"DELETE FROM wq_wendquill.currentinvoicestartdate",
                                       "INSERT INTO wq_wendquill.currentinvoicestartdate(startdate) "
                                       "VALUES('2027-02-28 23:00:00')"});
}

// The counter is the server's own and covers all connections, so just the difference of two
// readings means something. Statements another client sends between the readings are counted too,
// which is why the server has to be otherwise idle.
long Questions() {
    return std::stol(SiteDatabaseFixture::Admin().Scalar(
        "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'QUESTIONS'"));
}

// The plans have to exist before the rows are written, since each site and billing row carries a
// plan's id. That is why everything is prepared in the callback that receives the visit.
wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(kSiteId, {}, [](wq::test::ScopedVisit& visit) {
        const std::string common = "<Name>p</Name><ReplacementPlan Id=\"0\"><Name/><Date/></ReplacementPlan>"
                                   "<SiteReplacementPlan Id=\"0\" Days=\"0\"><Name/></SiteReplacementPlan>";
        // Ten periods of 25.5 megabytes give a site 255, past the second band's start at 100, so
        // usage reaches both bands.
        planA = MakePlan(*visit, "<ChargingPlan CreditLimit=\"1000000\" StartUpCharge=\"0\" MonthlyFixedCharge="
                                 "\"10.00\" MonthlyUsageUnit=\"2\" CurrencyId=\"1\">" +
                                     common +
                                     "<UsageBands><UsageBand BandStart=\"0\" UnitPrice=\"0.00\"/><UsageBand "
                                     "BandStart=\"100\" UnitPrice=\"0.10\"/></UsageBands></ChargingPlan>");
        // Ten periods of 1,234 hits give a site 12,340, or 12.34 thousands, past the second band's
        // start at 10. This plan reaches both of its bands as well.
        planB = MakePlan(*visit, "<ChargingPlan CreditLimit=\"1000000\" StartUpCharge=\"0\" MonthlyFixedCharge="
                                 "\"0\" MonthlyUsageUnit=\"1\" CurrencyId=\"1\">" +
                                     common +
                                     "<UsageBands><UsageBand BandStart=\"0\" UnitPrice=\"0.50\"/><UsageBand "
                                     "BandStart=\"10\" UnitPrice=\"0.25\"/></UsageBands></ChargingPlan>");
        auto& admin = SiteDatabaseFixture::Admin();
        // Rows go in as four batches, each with one INSERT a table: 250 sites, 250 billing periods
        // and 2,500 statistics rows. The inner loop does not look at kAccounts, so that number
        // must stay a multiple of 250.
        for (long start = 0; start < kAccounts; start += 250) {
            std::string sites, periods, stats;
            for (long i = start; i < start + 250; ++i) {
                const long site = kFirstChild + i;
                // Even indexes take the first plan and odd ones the second, 500 sites each.
                const long plan = i % 2 == 0 ? planA : planB;
                // The SQL quotes are part of the string. For the first site it is
                // ',0,91001,200001,' with a comma at both ends.
                const std::string ancestors = "',0," + N(kSiteId) + "," + N(site) + ",'";
                // The parent user id is i + 1, different for each site, so no two sites share an
                // owner. The billing period below must carry the same number.
                sites += std::string(sites.empty() ? "" : ",") + "(" + N(site) + ", 's', " + N(kSiteId) + ", " +
                         N(i + 1) + ", " + N(plan) + ", " + ancestors + ")";
                periods += std::string(periods.empty() ? "" : ",") + "(" + N(site) + ", " + N(plan) +
                           ", '2027-02-10 00:00:00', '3001-01-01 00:00:00', " + N(kSiteId) + ", " + N(i + 1) + ", " +
                           ancestors + ")";
                // The index is written as the last digit of the minute, so this works for at most
                // ten periods. The last one is 00:09:00 to 00:09:59.
                for (int h = 0; h < 10; ++h) {
                    stats += std::string(stats.empty() ? "" : ",") + "(" + N(site) + ", " + ancestors +
                             ", 25.5, 1234, '2027-03-01 00:0" + N(h) + ":00', '2027-03-01 00:0" + N(h) + ":59')";
                }
            }
            admin.Exec({"INSERT INTO wq_wendquill.site(siteid, sitename, parentsiteid, parentsiteuserid, "
                        "chargingplanid, ancestors) VALUES" + sites,
                        "INSERT INTO wq_wendquill.sitebillingdetails(siteid, chargingplanid, startdate, finishdate, "
                        "parentsiteid, parentsiteuserid, ancestors) VALUES" + periods,
                        "INSERT INTO wq_wendquill.sitestats(siteid, ancestors, megabytes, pagehits, periodstart, "
                        "periodfinish) VALUES" + stats});
        }
    });
}

// Call it after the loop, when the iteration count is final. The rate is divided by the measured
// time, which leaves out the paused parts, while the statement count is an average over all
// accounts of all iterations.
void Report(benchmark::State& state, long statements) {
    state.counters["accounts/s"] =
        benchmark::Counter(static_cast<double>(kAccounts) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["statements/account"] =
        static_cast<double>(statements) / static_cast<double>(kAccounts * state.iterations());
}

void BM_FirstRunOfAMonth(benchmark::State& state) {
    auto& visit = Visit();
    long statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this a second repetition would find the invoices of the one before and measure a
        // rerun. The account rows are left in place.
        SiteDatabaseFixture::Admin().Exec("DELETE FROM wq_wendquill.accountinvoice");
        ResetWindow();
        const long before = Questions();
        // The clock is frozen until the end of the iteration's body, so it covers the whole
        // invoicing call.
        wq::test::FrozenClock clock(RunTime());
        state.ResumeTiming();
        visit->ChargingPlans()->CalculateMonthlyInvoices();
        state.PauseTiming();
        statements += Questions() - before;
        // The timer has to be running again when the loop takes its next step, because the library
        // stops it itself at the end.
        state.ResumeTiming();
    }
    if (visit->IsShutDown() || SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.account") !=
                                   N(kAccounts)) {
        state.SkipWithError("the run did not invoice every account");
    }
    Report(state, statements);
}

void BM_RerunOfTheWindow(benchmark::State& state) {
    auto& visit = Visit();
    {
        // An untimed run first, so that the month's invoices exist even when this benchmark is run
        // alone. The block ends its frozen clock before the loop makes its own.
        ResetWindow();
        wq::test::FrozenClock clock(RunTime());
        visit->ChargingPlans()->CalculateMonthlyInvoices();
    }
    const std::string invoices = SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.accountinvoice");
    long statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetWindow();
        const long before = Questions();
        wq::test::FrozenClock clock(RunTime());
        state.ResumeTiming();
        visit->ChargingPlans()->CalculateMonthlyInvoices();
        state.PauseTiming();
        statements += Questions() - before;
        state.ResumeTiming();
    }
    // Compares the number of invoices, so added or lost rows are noticed but changed amounts are
    // not.
    if (visit->IsShutDown() ||
        SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.accountinvoice") != invoices) {
        state.SkipWithError("the rerun wrote other invoices");
    }
    Report(state, statements);
}

// The same rows by hand: each account's fixed-charge and usage invoice and its row's forecast values.
void BM_HandWrittenRows(benchmark::State& state) {
    auto& visit = Visit();
    auto db = visit->SiteDB();
    // The accounts come from an earlier invoicing run, and their ids are taken to follow one
    // another from the lowest. With no accounts the ids start at 1 and the UPDATE matches no row.
    const std::string ids = SiteDatabaseFixture::Admin().Scalar("SELECT MIN(accountid) FROM wq_wendquill.account");
    const long first = ids.empty() || ids == "NULL" ? 1 : std::stol(ids);
    for (auto _ : state) {
        state.PauseTiming();
        SiteDatabaseFixture::Admin().Exec("DELETE FROM wq_wendquill.accountinvoice");
        state.ResumeTiming();
        for (long a = 0; a < kAccounts; ++a) {
            const std::string account = N(first + a);
            const std::string site = N(kFirstChild + a);
            db->ExecuteQuery("INSERT INTO wq_wendquill.accountinvoice(accountid, comment, invoicedate, cumulativedate, "
                             "invoicetype, invoicesiteid, chargingplanid, amount, rawusage) VALUES(" + account +
                             ", '', '2027-03-01 00:00:00', '2027-03-01 00:00:00', 1, " + site + ", " + N(planA) +
                             ", 10.00, 0);");
            // The raw usage of 255 is the ten periods of 25.5 megabytes.
            db->ExecuteQuery("INSERT INTO wq_wendquill.accountinvoice(accountid, comment, invoicedate, cumulativedate, "
                             "invoicetype, invoicesiteid, chargingplanid, amount, rawusage) VALUES(" + account +
                             ", '', '2027-03-01 00:00:00', '2027-03-31 00:00:00', 2, " + site + ", " + N(planA) +
                             ", 15.60, 255);");
            // The suggested payment is the balance of 10.00 less the plans' credit limit of
            // 1,000,000.
            db->ExecuteQuery("UPDATE wq_wendquill.account SET currentbalance = 10.00, dayscredit = 40, "
                             "overdayscredit = -1, suggestedpayment = -999990.00 WHERE accountid = " + account + ";");
        }
    }
    // Counted from the code, two INSERTs and one UPDATE an account, instead of read from the
    // server.
    Report(state, 3 * kAccounts * static_cast<long>(state.iterations()));
}

// The order matters: benchmarks run as registered, and the hand-written rows need the accounts the
// first two leave behind.
BENCHMARK(BM_FirstRunOfAMonth)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RerunOfTheWindow)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandWrittenRows)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The names must match the full run names, with the suffixes that Iterations, Repetitions and
    // UseRealTime add. Changing one of those settings above means changing these strings too.
    wq::bench::RatioReporter reporter(
        {{"first run of a month / hand-written rows", "BM_FirstRunOfAMonth/iterations:1/repeats:3/real_time",
          "BM_HandWrittenRows/iterations:1/repeats:3/real_time", 0},
         {"rerun of the window / first run", "BM_RerunOfTheWindow/iterations:1/repeats:3/real_time",
          "BM_FirstRunOfAMonth/iterations:1/repeats:3/real_time", 1.0}});
    return wq::bench::RunSiteBenchmarks(argc, argv, &reporter);
}
