#pragma once
// One charging plan: a row of wq_wendquill.chargingplan with its usage bands
// (wq_wendquill.chargingplanusageband), the price list under which a site is charged. Made only by
// ChargingPlans.GetChargingPlan; Configure reads nothing. The row (with the names of the two
// replacement plans) is read on the first property read, the bands on their first use, each once
// until UpdateWithDomElement clears them; SetLocked works on the configured id without reading.
//
// An id without a row reads Id 0 and the initial values (0, "", False, the zero date); a
// replacement id that names no plan reads -1. Money is a Currency throughout. Statements run on the
// visit's connection; a failed one is reported and ends the visit, and the member then stops.
//
// The charges (ChargingPlanCharges.cpp) price part months exactly in integers, bands and unit prices
// as Currency products; the forecast (ChargingPlanForecast.cpp) adds a site's coming charges to a
// forecast of days. Virtual so that tests can hand out doubles (Visit::SetChargingPlansFactory).

#include "core/common/Manager.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Recordset;
class XmlDocument;
class XmlNode;
} // namespace wq::platform

namespace wq {

class Account;

// What a plan charges for its monthly usage.
enum MonthlyUsageUnitEnum : long {
    NoMonthlyUsageUnit = 0,
    KPageMonthlyUsageUnit = 1,
    MegabyteMonthlyUsageUnit = 2,
    GigaByteMonthlyUsageUnit = 3,
};

class ChargingPlan : public Manager {
public:
    // ---- internal: the plan manager
    void Configure(IUtility* utility, long chargingPlanId);

    // ---- the row
    long Id();
    std::string Name();
    long SiteId();
    long CurrencyId();
    platform::Currency CreditLimit();
    platform::Currency MonthlyFixedCharge();
    MonthlyUsageUnitEnum MonthlyUsageUnit();
    platform::Currency StartUpCharge();
    long ReplacementPlanId();
    platform::Date ReplacementDate();
    long SiteReplacementPlanId();
    long SiteReplacementPlanDays();
    bool Locked();
    // internal: the plan is not offered in the plan lists of the site's pages.
    bool Hidden();

    // Locks the plan (locked = -1 in its row; never undone).
    void SetLocked();
    // The plan as a new document whose element is ChargingPlan (attributes Id, Locked, CreditLimit,
    // StartUpCharge, MonthlyFixedCharge, MonthlyUsageUnit, CurrencyId; children Name, ReplacementPlan
    // with Name and Date, SiteReplacementPlan with Name, UsageBands with one UsageBand each); money
    // as invariant text.
    std::shared_ptr<platform::XmlDocument> GetXmlDom();
    // Writes the plan from such an element: name, credit limit and the replacement plan always; on
    // a plan that is not locked also the charges, usage unit, currency, site replacement and the
    // bands (replaced whole). A replacement date of today 00:00:00 or earlier, or no date, is
    // stored as 3001-01-01 00:00:00; Locked is not read. The element is read whole before the first
    // write: a missing child or money attribute raises (91, 94) with nothing written. True when done.
    bool UpdateWithDomElement(platform::XmlNode& element);
    // A locked plan is only marked removed (sites on it keep being charged); an unlocked one loses its
    // row and its bands in one transaction. The object's id is 0 afterwards.
    void Delete();

    // ---- the charges
    // When the plan's start-up charge is above 0, invoices it for the site to the account, dated.
    virtual void InvoiceStartUpCharge(Account& account, long siteId, platform::Date date);
    // The plan's invoices of the date's month for the listed sites brought in line with their leaving
    // the plan on the date (the finish date of their ended billing periods).
    virtual void AdjustInvoicesForPlanEnd(std::string_view siteIds, platform::Date date);
    // The monthly fixed charge's share for the days from a start date to the end of its month, or for
    // the days after an end date to the end of its month: charge x days / month length, exact, rounded
    // half to even to four places.
    platform::Currency GetPartMonthPrice(platform::Date date, bool isStart);
    // One month's fixed-charge invoice of the site, dated the month date, less the days after the
    // billing finish when it falls in that month. Nothing when the amount is not above 0 or the account
    // already has that month's invoice for the site and plan (so a repeated run writes none).
    void InvoiceFixedCharge(Account& account, long siteId, platform::Date monthDate, platform::Date finishDate);
    // The usage invoice of the site's billing month, priced in the bands, written again on every run.
    void InvoiceUsage(Account& account, long siteId, long pageHits, double megabytes, platform::Date billingMonthEnd);
    // The unit price of the last band starting at or below the unit index; 0 when there is none.
    platform::Currency GetUnitPrice(long unitIndex);

    // ---- the forecast
    // Adds the site's expected charges under this plan (and its successors) to the forecast, slot n
    // being n days from today; slots 0 to size - 2 are written, the last never.
    void AddForecastCharges(std::vector<platform::Currency>& forecast, platform::Date billingStart,
                            double rawUsageInvoiced, double megabytesPerDay, long pageHitsPerDay);

    // ---- internal
    // The row with the replacement plans' names (replacementplanname, sitereplacementplanname).
    std::shared_ptr<platform::Recordset> GetPlanRs();
    // The band rows by bandstart.
    std::shared_ptr<platform::Recordset> GetUsageBandRs();
    void DeleteUsageBands();
    void LoadRow();
    void LoadUsageBands();

private:
    // The forecast's end of the plan for a site: the day from today it stops applying (0 none) and
    // the plan that follows.
    void ForecastEnd(platform::Date today, platform::Date billingStart, long& endDay, long& successor);
    struct UsageBand {
        long bandStart = 0;
        platform::Currency unitPrice;
    };
    // Whether the visit has ended (a statement failed): the member stops then.
    bool Stopped() const;

    long id_ = 0;
    bool rowLoaded_ = false;
    bool bandsLoaded_ = false;
    long siteId_ = 0;
    std::string name_;
    bool locked_ = false;
    bool hidden_ = false;
    platform::Currency creditLimit_;
    platform::Currency startUpCharge_;
    platform::Currency monthlyFixedCharge_;
    long monthlyUsageUnit_ = 0;
    long currencyId_ = 0;
    long replacementPlanId_ = 0;
    std::string replacementPlanName_;
    platform::Date replacementDate_;
    long siteReplacementPlanId_ = 0;
    std::string siteReplacementPlanName_;
    long siteReplacementPlanDays_ = 0;
    std::vector<UsageBand> bands_;
};

} // namespace wq
