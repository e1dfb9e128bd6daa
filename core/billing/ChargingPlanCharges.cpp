// What a plan charges a site: the start-up charge, the monthly fixed charge (pro rata for part months), the monthly
// usage priced in bands, the adjustment of a month's invoices when sites leave the plan, and the plan's deletion.

#include "core/billing/Account.h"
#include "core/billing/BillingEnums.h"
#include "core/billing/ChargingPlan.h"
#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wq {

namespace {

// InvoiceFixedCharge finds an earlier invoice by equality on this text, so a change of format or
// precision here can make it miss invoices already written.
std::string DateText(platform::Date date) {
    return Common::SqlDateTime(platform::Variant(date));
}

// value x numerator / denominator, exact, rounded half to even to the Currency's four places.
platform::Currency Share(platform::Currency value, std::int64_t numerator, std::int64_t denominator) {
    // The product of a scaled amount and a count can pass 64 bits, so it is formed in 128. The
    // denominator must be above zero. Division truncates toward zero and the remainder takes the
    // product's sign, hence the absolute value and the separate sign for the rounding step. A
    // charge of 10.00 for 12 of 31 days: 100000 x 12 / 31 is 38709 remainder 21, and 42 > 31 makes
    // it 38710, so 3.8710.
    const __int128 product = static_cast<__int128>(value.scaled) * numerator;
    __int128 quotient = product / denominator;
    const __int128 remainder = product % denominator;
    const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    const int sign = (product < 0) ? -1 : 1;
    // An exact half moves only an odd quotient, away from zero: 5 / 2 stays at 2, 7 / 2 goes to 4.
    if (twice > denominator || (twice == denominator && (quotient % 2) != 0)) {
        quotient += sign;
    }
    return platform::Currency::FromScaled(static_cast<std::int64_t>(quotient));
}

platform::Date MonthStart(platform::Date date) {
    return platform::DateSerial(platform::Year(date), platform::Month(date), 1);
}

} // namespace

// ---------------------------------------------------------------- deletion

void ChargingPlan::Delete() {
    const bool locked = Locked();
    if (Stopped()) {
        return;
    }
    auto db = Utility()->SiteDB();
    if (!db) {
        return;
    }
    const std::string id = std::to_string(id_);
    // A locked plan keeps its row and is only flagged, so invoices that carry its id still have a
    // plan to refer to. The invoicing run locks a plan before it invoices with it
    // (PlanAndAccount::Take).
    if (locked) {
        db->ExecuteQuery("UPDATE wq_wendquill.chargingplan SET removed=-1 WHERE id=" + id + ";");
    } else {
        DbTransaction transaction(db, Utility());
        // The bands go only when the plan's row really went, and in the same transaction, so a
        // plan is not left without its bands.
        if (db->ExecuteQuery("DELETE FROM wq_wendquill.chargingplan WHERE id=" + id + ";") > 0 && !Stopped()) {
            DeleteUsageBands();
        }
        // Without a commit the object keeps its id, as the plan still exists. An id of 0 marks an
        // object with no plan behind it.
        if (!transaction.Commit()) {
            return;
        }
    }
    if (!Stopped()) {
        id_ = 0;
    }
}

// ---------------------------------------------------------------- prices

platform::Currency ChargingPlan::GetPartMonthPrice(platform::Date date, bool isStart) {
    const platform::Currency charge = MonthlyFixedCharge();
    // Calendar days only: the time of day is ignored.
    const platform::Date day = platform::DateSerial(platform::Year(date), platform::Month(date), platform::Day(date));
    // A start pays for its own day, while an end asks for what is left after its day. In a 30-day
    // month a start on the 11th and an end on the 10th both give 20/30 of the charge, the days 11
    // to 30.
    const platform::Date from = isStart ? day : platform::DateAdd("d", 1, day);
    if (!isStart && platform::Month(from) != platform::Month(day)) {
        return {}; // an end on the month's last day leaves nothing of it
    }
    // Only a start gets here with day 1: an end whose next day is the first of a month has
    // returned above.
    if (platform::Day(from) == 1) {
        return charge;
    }
    const platform::Date nextMonth = platform::DateAdd("m", 1, MonthStart(day));
    const std::int64_t days = platform::DateDiff("d", from, nextMonth);
    const std::int64_t length = platform::DaysInMonth(platform::Year(day), platform::Month(day));
    return Share(charge, days, length);
}

// The index counts from 0 and the last band starting at or below it sets the price, which needs
// the bands in ascending order of bandStart. With bands at 0 and 100, index 99 has the first price
// and 100 the second, the same split as in InvoiceUsage. An index below the first band costs
// nothing.
platform::Currency ChargingPlan::GetUnitPrice(long unitIndex) {
    LoadUsageBands();
    platform::Currency price;
    for (const UsageBand& band : bands_) {
        if (band.bandStart > unitIndex) {
            break;
        }
        price = band.unitPrice;
    }
    return price;
}

// ---------------------------------------------------------------- invoices

void ChargingPlan::InvoiceStartUpCharge(Account& account, long siteId, platform::Date date) {
    // The charge is read before Stopped() is asked, because the read itself may load the plan and
    // end the visit.
    const platform::Currency charge = StartUpCharge();
    if (!Stopped() && charge > platform::Currency{}) {
        account.AddInvoice(charge, date, InvoiceTypeStartUpCharge, siteId, id_, "", 0.0);
    }
}

// monthDate is the site's start or the first of a later month, and the charge runs from that day
// to the end of its month.
void ChargingPlan::InvoiceFixedCharge(Account& account, long siteId, platform::Date monthDate,
                                      platform::Date finishDate) {
    platform::Currency amount = GetPartMonthPrice(monthDate, true);
    // A finish in the same month takes off the days after it. With a charge of 30.00 in a 30-day
    // month, a site on the plan from the 11th to the 20th pays 20.00 - 10.00 = 10.00. The finish
    // day itself is charged.
    if (platform::Year(finishDate) == platform::Year(monthDate) &&
        platform::Month(finishDate) == platform::Month(monthDate)) {
        amount -= GetPartMonthPrice(finishDate, false);
    }
    if (Stopped() || amount <= platform::Currency{}) {
        return;
    }
    auto db = Utility()->SiteDB();
    auto databases = Utility()->DataBases();
    const long accountId = account.accountId();
    if (!db || !databases || Stopped()) {
        return;
    }
    // The check and the insert in one transaction: a window run again finds the month's invoice there.
    DbTransaction transaction(db, Utility());
    // An earlier invoice is recognised by account, type, site, plan and the exact invoice date, so
    // the caller must arrive at the same monthDate in every run. FOR UPDATE makes the read a
    // locking one, held until the transaction ends.
    const long existing = databases->GetLongFromQuery(
        "SELECT COUNT(*) AS invoices FROM wq_wendquill.accountinvoice WHERE accountid = " + std::to_string(accountId) +
            " AND invoicetype = " + std::to_string(InvoiceTypeMonthlyFixedCharge) +
            " AND invoicesiteid = " + std::to_string(siteId) + " AND chargingplanid = " + std::to_string(id_) +
            " AND invoicedate = '" + DateText(monthDate) + "' FOR UPDATE;",
        "invoices", db.get(), 0);
    if (Stopped() || existing > 0) {
        return;
    }
    account.AddInvoice(amount, monthDate, InvoiceTypeMonthlyFixedCharge, siteId, id_, "", 0.0);
    transaction.Commit();
}

// The usage passed in is the billing month's total so far, not the part added since the last call,
// and the amount is worked out afresh from the first unit.
void ChargingPlan::InvoiceUsage(Account& account, long siteId, long pageHits, double megabytes,
                                platform::Date billingMonthEnd) {
    const long unit = MonthlyUsageUnit();
    if (Stopped() || unit == NoMonthlyUsageUnit) {
        return;
    }
    double units = 0.0;
    long type = InvoiceTypeMonthlyGbCharge;
    double rawUsage = megabytes;
    if (unit == KPageMonthlyUsageUnit) {
        units = static_cast<double>(pageHits) / 1000.0;
        type = InvoiceTypeMonthlyKPageCharge;
        // The raw figure stays in pages or megabytes, not in units. AddForecastCharges divides it
        // by 1000 itself when the unit calls for it.
        rawUsage = static_cast<double>(pageHits);
    } else if (unit == MegabyteMonthlyUsageUnit) {
        units = megabytes;
        type = InvoiceTypeMonthlyMbCharge;
    } else {
        units = megabytes / 1000.0;
    }
    // A unit that has been started is charged in full: 2500 page hits are 2.5 units and count as
    // 3.
    const double whole = Common::RoundUp(units);
    // The cap comes before the cast, since converting a double that does not fit a 32-bit long is
    // undefined.
    const long wholeUnits = whole > 2e9 ? 2000000000L : static_cast<long>(whole);
    LoadUsageBands();
    platform::Currency amount;
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        if (bands_[i].bandStart > wholeUnits) {
            break;
        }
        // Each band is charged for the units from its own start up to the next band's start, or up
        // to the count if that comes first. Bands at 0 for 1.00 and at 2 for 0.50 price 3 units as
        // 2 x 1.00 + 1 x 0.50 = 2.50.
        long upper = wholeUnits;
        if (i + 1 < bands_.size() && bands_[i + 1].bandStart < wholeUnits) {
            upper = bands_[i + 1].bandStart;
        }
        // A band's units times its price: exact, as the count is whole.
        platform::Currency bandAmount = Share(bands_[i].unitPrice, upper - bands_[i].bandStart, 1);
        amount += bandAmount;
    }
    if (Stopped() || amount <= platform::Currency{}) {
        return;
    }
    platform::Date invoiceDate = platform::Today();
    // A run after the month has ended still dates the invoice inside the month it bills.
    if (invoiceDate > billingMonthEnd) {
        invoiceDate = billingMonthEnd;
    }
    account.AddCumulativeInvoice(amount, invoiceDate, billingMonthEnd, type, siteId, id_, "", rawUsage);
}

// The sites' billing rows must already carry this finish date, because the query below matches
// finishdate against it exactly.
void ChargingPlan::AdjustInvoicesForPlanEnd(std::string_view siteIds, platform::Date date) {
    if (MonthlyFixedCharge() <= platform::Currency{} || Stopped()) {
        return;
    }
    const platform::Currency remainder = GetPartMonthPrice(date, false);
    if (remainder <= platform::Currency{}) {
        return; // a finish on the month's last day leaves its invoices as they are
    }
    auto db = Utility()->SiteDB();
    auto databases = Utility()->DataBases();
    if (!db || !databases) {
        return;
    }
    const std::string finish = DateText(date);
    DbTransaction transaction(db, Utility());
    auto rs = db->RunQuery(
        "SELECT ai.accountinvoiceid, ai.invoicedate "
        "FROM wq_wendquill.sitebillingdetails sbd INNER JOIN wq_wendquill.accountinvoice ai "
        "ON ai.invoicedate >= sbd.startdate AND ai.invoicedate < sbd.finishdate "
        "AND sbd.siteid = ai.invoicesiteid AND sbd.chargingplanid = ai.chargingplanid "
        "WHERE sbd.chargingplanid = " +
        std::to_string(id_) + " AND sbd.siteid IN(" + Common::CleanIdList(siteIds, "0") + ") AND sbd.finishdate = '" +
        finish + "' AND ai.invoicetype = " + std::to_string(InvoiceTypeMonthlyFixedCharge) +
        " AND ai.invoicedate >= '" + DateText(MonthStart(date)) + "' AND ai.invoicedate <= '" + finish + "' FOR UPDATE;");
    if (!rs) {
        return;
    }
    // The invoices are collected and the recordset closed before the same table is updated.
    std::vector<std::pair<std::int64_t, platform::Date>> invoices;
    for (; !rs->Eof(); rs->MoveNext()) {
        invoices.emplace_back(platform::CLngLng(rs->Fields()["accountinvoiceid"].Value()),
                              FieldDate(rs->Fields()["invoicedate"]));
    }
    rs->Close();
    for (const auto& [invoiceId, invoiceDate] : invoices) {
        // The amount is worked out from the invoice's own date and not from the stored amount, so
        // a second adjustment for the same finish gives the same result instead of taking the
        // remainder off twice.
        const platform::Currency amount = GetPartMonthPrice(invoiceDate, true) - remainder;
        auto builder = databases->GetInsertUpdateQueryBuilder();
        builder->TableName("wq_wendquill.accountinvoice");
        builder->WhereClause("accountinvoiceid = " + std::to_string(invoiceId));
        builder->AddCurrencyUpdateParam("amount", amount);
        builder->ExecuteUpdateQuery(*db);
        builder->ShutDown();
        // Leaving here skips the commit, so the invoices are adjusted together or not at all.
        if (Stopped()) {
            return;
        }
    }
    transaction.Commit();
}

} // namespace wq
