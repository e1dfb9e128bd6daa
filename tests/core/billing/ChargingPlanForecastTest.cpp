// A site's coming charges under its plan, slot by slot, at fixed clocks: the monthly fixed charges, a site that starts
// later, usage unit by unit with the billing month's restart, a plan ending for the site with its successors (a
// chain of two, and two plans replacing each other, which ends), and the last slot never written.

#include "tests/support/BillingFixture.h"

#include "tests/support/LocalTime.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace wq::test {
namespace {

using ::testing::ElementsAreArray;

platform::Date D(int y, int m, int d) {
    return platform::Date::FromParts(y, m, d);
}

// The slots that are not 0, as "slot amount" with four places.
std::vector<std::string> Slots(const std::vector<platform::Currency>& forecast) {
    std::vector<std::string> slots;
    for (std::size_t i = 0; i < forecast.size(); ++i) {
        const std::int64_t v = forecast[i].scaled;
        if (v != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%zu %s%lld.%04lld", i, v < 0 ? "-" : "",
                          static_cast<long long>((v < 0 ? -v : v) / 10000), static_cast<long long>((v < 0 ? -v : v) % 10000));
            slots.emplace_back(text);
        }
    }
    return slots;
}

class ChargingPlanForecastTest : public BillingTest {
protected:
    // The forecast of 42 slots for a site on the plan.
    std::vector<std::string> Forecast(Visit& visit, long plan, platform::Date billingStart, double rawUsage = 0.0,
                                      double megabytesPerDay = 0.0, long pageHitsPerDay = 0) {
        std::vector<platform::Currency> forecast(42);
        visit.ChargingPlans()->GetChargingPlan(plan)->AddForecastCharges(forecast, billingStart, rawUsage,
                                                                         megabytesPerDay, pageHitsPerDay);
        EXPECT_EQ(forecast[41], platform::Currency{}); // never written
        EXPECT_FALSE(visit.IsShutDown());
        return Slots(forecast);
    }
};

TEST_F(ChargingPlanForecastTest, FixedChargesFallOnTheFirstOfEachLaterMonth) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const long plan = MakePlan(*visit, {.monthly = "30.00"});
    {
        FrozenClock clock(2027, 1, 10, 12, 0, 0);
        // 1 February is slot 22; 1 March (slot 50) is outside; January's own charge is not forecast.
        EXPECT_THAT(Forecast(*visit, plan, D(2026, 3, 1)), ElementsAreArray({"22 30.0000"}));
    }
    {
        FrozenClock clock(2027, 2, 1, 0, 30, 0);
        EXPECT_THAT(Forecast(*visit, plan, D(2026, 3, 1)), ElementsAreArray({"28 30.0000"}));
    }
    {
        // A site starting in 5 days, on the 21st of a 30-day month: 10/30 on its start, the full charge after.
        FrozenClock clock(2026, 11, 16, 8, 0, 0);
        EXPECT_THAT(Forecast(*visit, plan, D(2026, 11, 21)), ElementsAreArray({"5 10.0000", "15 30.0000"}));
    }
}

TEST_F(ChargingPlanForecastTest, APlanEndingForTheSiteHandsOverToItsSuccessors) {
    FrozenClock clock(2026, 10, 25, 9, 0, 0);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // Replaced on 4 November (slot 10) by a plan of 50.00: 26 of November's 30 days come off, 27 go on.
    const long fifty = MakePlan(*visit, {.monthly = "50.00"});
    const long thirty =
        MakePlan(*visit, {.monthly = "30.00", .replacementId = fifty, .replacementDate = "2026-11-04 00:00:00"});
    EXPECT_THAT(Forecast(*visit, thirty, D(2026, 1, 1)),
                ElementsAreArray({"7 30.0000", "10 19.0000", "37 50.0000"}));

    // A site replacement 20 days after the site's start: the earlier of the two ends wins.
    const long byDays = MakePlan(*visit, {.monthly = "30.00", .replacementId = fifty,
                                          .replacementDate = "2026-11-04 00:00:00", .siteReplacementId = fifty,
                                          .siteReplacementDays = 20});
    // Start 10 October + 20 days = 30 October (slot 5): -1/31 x 30 + 2/31 x 50, then 50.00 on each 1st.
    EXPECT_THAT(Forecast(*visit, byDays, D(2026, 10, 10)), ElementsAreArray({"5 2.2581", "7 50.0000", "37 50.0000"}));
    // Its date today or past adds no end, nor does a replacement later today.
    EXPECT_THAT(Forecast(*visit, byDays, D(2026, 9, 1)),
                ElementsAreArray({"7 30.0000", "10 19.0000", "37 50.0000"}));
    Admin().Exec("UPDATE wq_wendquill.chargingplan SET replacementdate = '2026-10-25 18:00:00' WHERE id = " +
                 Id(thirty));
    EXPECT_THAT(Forecast(*visit, thirty, D(2026, 1, 1)), ElementsAreArray({"7 30.0000", "37 30.0000"}));
}

TEST_F(ChargingPlanForecastTest, AChainOfTwoSuccessorsAddsAllThreePlansAndPlansReplacingEachOtherEnd) {
    FrozenClock clock(2026, 11, 10, 9, 0, 0);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const long forty = MakePlan(*visit, {.monthly = "40.00"});
    const long twenty =
        MakePlan(*visit, {.monthly = "20.00", .replacementId = forty, .replacementDate = "2026-12-10 00:00:00"});
    const long ten =
        MakePlan(*visit, {.monthly = "10.00", .replacementId = twenty, .replacementDate = "2026-11-15 00:00:00"});
    // Slot 5 (15 Nov): -15/30 x 10 + 16/30 x 20; slot 21 (1 Dec): 20; slot 30 (10 Dec): -21/31 x 20 + 22/31 x 40.
    EXPECT_THAT(Forecast(*visit, ten, D(2026, 1, 1)), ElementsAreArray({"5 5.6667", "21 20.0000", "30 14.8387"}));

    // A replaced by B on 20 November, B by A on 15 November (the wrong order) or on 5 December: each chain ends.
    const long a = MakePlan(*visit, {.monthly = "30.00"});
    const long b = MakePlan(*visit, {.monthly = "60.00", .replacementId = a, .replacementDate = "2026-11-15 00:00:00"});
    Admin().Exec("UPDATE wq_wendquill.chargingplan SET replacementplanid = " + Id(b) +
                 ", replacementdate = '2026-11-20 00:00:00' WHERE id = " + Id(a));
    // Slot 10: -10/30 x 30 + 11/30 x 60; then B's 60.00 on 1 December.
    EXPECT_THAT(Forecast(*visit, a, D(2026, 1, 1)), ElementsAreArray({"10 12.0000", "21 60.0000"}));
    Admin().Exec("UPDATE wq_wendquill.chargingplan SET replacementdate = '2026-12-05 00:00:00' WHERE id = " + Id(b));
    // ... B back to A on 5 December (slot 25): -26/31 x 60 + 27/31 x 30, each share rounded to four places, then
    // no further end.
    EXPECT_THAT(Forecast(*visit, a, D(2026, 1, 1)),
                ElementsAreArray({"10 12.0000", "21 60.0000", "25 -24.1936"}));
}

TEST_F(ChargingPlanForecastTest, UsageIsChargedUnitByUnitAndStartsAgainAtTheBillingMonth) {
    FrozenClock clock(2026, 11, 10, 18, 0, 0);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const long megabytes = MakePlan(*visit, {.unit = MegabyteMonthlyUsageUnit, .bands = "0:1.00,10:0.50"});
    // 2.3 MB invoiced, 1 MB a day, at 18:00: unit 3 today, unit 4 tomorrow (1.95 rounds down), ...; unit 24 on
    // 1 December (slot 21), where the count starts again at unit 0.
    std::vector<std::string> expected;
    for (int slot = 0; slot <= 40; ++slot) {
        if (slot <= 6 || (slot >= 22 && slot <= 30)) {
            expected.push_back(std::to_string(slot) + " 1.0000");
        } else if (slot == 21) {
            expected.push_back("21 1.5000");
        } else {
            expected.push_back(std::to_string(slot) + " 0.5000");
        }
    }
    EXPECT_THAT(Forecast(*visit, megabytes, D(2026, 1, 1), 2.3, 1.0), ElementsAreArray(expected));

    // Thousands of pages with no traffic: one unit on each month boundary inside the forecast.
    const long pages = MakePlan(*visit, {.unit = KPageMonthlyUsageUnit, .bands = "0:2.00"});
    EXPECT_THAT(Forecast(*visit, pages, D(2026, 1, 1)), ElementsAreArray({"21 2.0000"}));
    // A site that began this month is billed its first month's traffic with the next: its boundary is 1 January.
    EXPECT_THAT(Forecast(*visit, pages, D(2026, 11, 3)), ElementsAreArray<std::string>({}));
}

} // namespace
} // namespace wq::test
