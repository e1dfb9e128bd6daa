// The charges a plan is expected to invoice for one site in the coming days: its monthly fixed charges on the first
// of each month (a site not started yet its first part month on its start), its usage unit by unit on the day the
// site's usage rate completes each unit, and from the day the plan ends for the site its successor's charges.

#include "core/billing/ChargingPlan.h"
#include "core/billing/ChargingPlans.h"
#include "core/common/Common.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"

#include <cstdint>

namespace wq {

namespace {

long Days(platform::Date from, platform::Date to) {
    return static_cast<long>(platform::DateDiff("d", from, to));
}

platform::Date MonthStart(platform::Date date) {
    return platform::DateSerial(platform::Year(date), platform::Month(date), 1);
}

platform::Date AddMonths(platform::Date date, int months) {
    return platform::DateAdd("m", months, date);
}

} // namespace

void ChargingPlan::ForecastEnd(platform::Date today, platform::Date billingStart, long& endDay, long& successor) {
    endDay = 0;
    successor = 0;
    const long startDay = Days(today, billingStart);
    // A replacement dated on or before the site's start on this plan is not an end: the run never moves a site by a
    // date already past, so each successor's end lies after the one before and every chain ends.
    if (ReplacementPlanId() > 0 && ReplacementDate() > today && Days(today, ReplacementDate()) > startDay) {
        endDay = Days(today, ReplacementDate());
        successor = ReplacementPlanId();
    }
    if (SiteReplacementPlanId() > 0 && SiteReplacementPlanDays() > 0) {
        const long d = startDay + SiteReplacementPlanDays();
        if (d > 0 && (d < endDay || endDay == 0)) {
            endDay = d;
            successor = SiteReplacementPlanId();
        }
    }
}

void ChargingPlan::AddForecastCharges(std::vector<platform::Currency>& forecast, platform::Date billingStart,
                                      double rawUsageInvoiced, double megabytesPerDay, long pageHitsPerDay) {
    if (forecast.empty()) {
        return;
    }
    const long upper = static_cast<long>(forecast.size()) - 1; // the last slot is never written
    LoadRow();
    if (Stopped() || id_ == 0) {
        return;
    }
    const platform::Date now = platform::Now();
    const platform::Date today = platform::Today();
    const platform::Date start =
        platform::DateSerial(platform::Year(billingStart), platform::Month(billingStart), platform::Day(billingStart));

    long endDay = 0;
    long successor = 0;
    ForecastEnd(today, start, endDay, successor);
    platform::Date endDate;
    if (endDay < 1) {
        endDay = upper + 1;
        successor = 0;
    } else {
        endDate = platform::DateAdd("d", endDay, today);
    }
    auto add = [&](long slot, platform::Currency amount) {
        if (slot >= 0 && slot < upper) {
            forecast[static_cast<std::size_t>(slot)] += amount;
        }
    };

    // Fixed charges.
    const platform::Currency charge = MonthlyFixedCharge();
    if (charge > platform::Currency{}) {
        platform::Date next;
        if (start <= today) {
            next = AddMonths(MonthStart(today), 1);
        } else {
            next = AddMonths(MonthStart(start), 1);
            add(Days(today, start), GetPartMonthPrice(start, true));
        }
        for (;;) {
            const long n = Days(today, next);
            if (n >= upper || n >= endDay) {
                break;
            }
            if (n > 0) {
                add(n, charge);
            }
            next = AddMonths(next, 1);
        }
        if (endDay < upper && next > endDate) {
            add(endDay, -GetPartMonthPrice(endDate, false));
        }
    }

    // Usage, unit by unit.
    const long unit = MonthlyUsageUnit();
    if (unit != NoMonthlyUsageUnit && !Stopped()) {
        double invoiced = rawUsageInvoiced / 1000.0;
        double rate = megabytesPerDay / 1000.0;
        if (unit == KPageMonthlyUsageUnit) {
            rate = static_cast<double>(pageHitsPerDay) / 1000.0;
        } else if (unit == MegabyteMonthlyUsageUnit) {
            invoiced = rawUsageInvoiced;
            rate = megabytesPerDay;
        }
        const platform::Date startMonth = MonthStart(start);
        int months = 1;
        platform::Date boundary;
        double nextUnit = 0.0;
        long baseDay = 0;
        double todayShare = 0.0;
        if (start <= today) {
            if (start > startMonth && platform::Year(start) == platform::Year(today) &&
                platform::Month(start) == platform::Month(today)) {
                months = 2;
            }
            boundary = AddMonths(MonthStart(today), months);
            nextUnit = Common::RoundUp(invoiced);
            todayShare = (24.0 - platform::Hour(now)) / 24.0;
        } else {
            if (start > startMonth) {
                months = 2;
            }
            boundary = AddMonths(startMonth, months);
            baseDay = Days(today, start);
        }
        long boundaryDay = Days(today, boundary);
        for (;;) {
            long offset = 500;
            if (rate > 0.0) {
                const double days = Common::RoundDown((nextUnit - invoiced) / rate + todayShare);
                offset = days > 500.0 ? 500 : static_cast<long>(days);
            }
            if (baseDay + offset > boundaryDay) {
                // The count starts again in the next billing month.
                baseDay = boundaryDay;
                nextUnit = 0.0;
                invoiced = 0.0;
                todayShare = 0.0;
                boundary = AddMonths(boundary, 1);
                boundaryDay = Days(today, boundary);
                offset = 0;
            }
            const long n = baseDay + offset;
            if (n >= upper || n >= endDay) {
                break;
            }
            add(n, GetUnitPrice(static_cast<long>(nextUnit)));
            nextUnit += 1.0;
        }
    }

    // The plan that follows, from the end date on.
    if (endDay < upper && successor > 0 && !Stopped()) {
        Visit* visit = Utility()->GetVisit();
        auto plans = visit ? visit->ChargingPlans() : nullptr;
        if (plans) {
            plans->GetChargingPlan(successor)->AddForecastCharges(forecast, endDate, 0.0, megabytesPerDay,
                                                                  pageHitsPerDay);
        }
    }
}

} // namespace wq
