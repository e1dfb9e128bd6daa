// The plan list document, the making of a plan from its document, and the monthly invoicing run: it applies the plan
// replacements fallen due, writes the monthly fixed-charge invoices, writes or updates the usage invoices, works out
// every account's suspension date and records the start of the next run's window.

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/billing/ChargingPlan.h"
#include "core/billing/ChargingPlans.h"
#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Sites.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <string>
#include <vector>

namespace wq {

namespace {

std::string DateText(platform::Date date) {
    return Common::SqlDateTime(platform::Variant(date));
}

platform::Date MonthStart(platform::Date date) {
    return platform::DateSerial(platform::Year(date), platform::Month(date), 1);
}

// Going to the first of the month before adding makes every day of a month give the same result:
// 31 January becomes 1 February, not the last day of February.
platform::Date NextMonth(platform::Date date) {
    return platform::DateAdd("m", 1, MonthStart(date));
}

// Reads the date columns that the queries below compute and cast to text. A null gives the default
// date.
platform::Date TextDate(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    if (value.IsNull()) {
        return {};
    }
    return platform::CDate(platform::Variant(Common::SqlDateTime(value)));
}

// One billing row of a pass: the plan, the paying account's keys and the period.
struct BillingRow {
    long siteId = 0;
    long planId = 0;
    long parentSiteId = 0;
    long parentSiteUserId = 0;
    // The two dates are filled by the fixed-charge pass only. The usage pass leaves them at their
    // defaults, as its query has already matched the periods.
    platform::Date startDate;
    platform::Date finishDate;
    // The usage figures and the billing period are filled by the usage pass only.
    long pageHits = 0;
    double megabytes = 0.0;
    platform::Date billingPeriodStart;
};

} // namespace

// ---------------------------------------------------------------- the plan list and new plans

std::shared_ptr<platform::XmlDocument> ChargingPlans::GetChargingPlansXmlDom(long siteId, long currencyId) {
    auto doc = platform::XmlDocument::Create();
    auto list = doc->appendChild(doc->createElement("ChargingPlans"));
    auto rs = GetChargingPlanRs(siteId, currencyId);
    // Without a recordset the caller still gets a document, with an empty list.
    if (!rs) {
        return doc;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        auto plan = list->appendChild(doc->createElement("ChargingPlan"));
        plan->setAttribute("Id", FieldLong(rs->Fields()["id"]));
        plan->setAttribute("Hidden", FieldLong(rs->Fields()["hidden"]));
        plan->appendChild(doc->createElement("Name"))->text(FieldText(rs->Fields()["name"]));
    }
    rs->Close();
    return doc;
}

std::shared_ptr<ChargingPlan> ChargingPlans::CreateChargingPlanWithDomElement(long siteId,
                                                                              platform::XmlNode& element) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    // The new row and its values in one transaction: an element that makes no plan leaves no row.
    DbTransaction transaction(db, Utility());
    auto plan = CreateChargingPlan(siteId);
    // The order matters: the commit is reached only when the row was made and the element
    // accepted.
    if (!plan || !plan->UpdateWithDomElement(element) || !transaction.Commit()) {
        return nullptr;
    }
    return plan;
}

// ---------------------------------------------------------------- the run

platform::Date ChargingPlans::GetInvoiceStartDate() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT startdate FROM wq_wendquill.currentinvoicestartdate "
                                "ORDER BY startdate DESC LIMIT 1;")
                 : nullptr;
    // With no date recorded the window opens in the year 1001, so the first run takes in all
    // billing rows. InvoiceMonthlyFixedCharges keeps its invoices from starting that early.
    platform::Date start = platform::Date::FromParts(1001, 1, 1);
    if (rs) {
        if (!rs->Eof()) {
            start = FieldDate(rs->Fields()["startdate"]);
        }
        rs->Close();
    }
    return start;
}

void ChargingPlans::SetInvoiceStartDate(platform::Date date) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string text = DateText(date);
    // The new date goes in before the older ones are deleted, both in one transaction, so the
    // table is not left empty, which would reopen the window from 1001. A later date already there
    // is not deleted and stays the one GetInvoiceStartDate returns, so this cannot move the window
    // back.
    DbTransaction transaction(db, Utility());
    db->ExecuteQuery("INSERT INTO wq_wendquill.currentinvoicestartdate(startdate) SELECT '" + text +
                     "' FROM DUAL WHERE NOT EXISTS(SELECT 1 FROM wq_wendquill.currentinvoicestartdate WHERE startdate "
                     "= '" +
                     text + "');");
    if (Utility()->IsShutDown()) {
        return;
    }
    db->ExecuteQuery("DELETE FROM wq_wendquill.currentinvoicestartdate WHERE startdate <'" + text + "';");
    transaction.Commit();
}

// Two passes: first the sites whose own time on a plan has run out, then the plans replaced as a
// whole. Each reads its work into a list before moving anything, since the moves concern the
// billing rows being read. Each move has its own transaction, so those finished before a failure
// stay.
void ChargingPlans::ApplyPlanReplacements(platform::Date windowStart, platform::Date now) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    auto sites = visit ? visit->Sites() : nullptr;
    if (!db || !sites) {
        return;
    }
    struct Move {
        std::string siteIds;
        long oldPlanId = 0;
        long newPlanId = 0;
        platform::Date date;
    };
    // Sites due to move a number of days after they went on their plan.
    std::vector<Move> moves;
    // The due date is the start plus the plan's number of days: a start on 1 March with 30 days
    // falls due on 31 March. A row that finishes on or before its due date is left out, as the
    // site has gone by then. The upper limit stands in HAVING because it tests a column computed
    // in the select list, which WHERE cannot name.
    auto rs = db->RunQuery(
        "SELECT cp.id AS chargingplanid, cp.sitereplacementplanid, sbd.siteid, "
        "CAST(DATE_FORMAT(DATE_ADD(sbd.startdate, INTERVAL cp.sitereplacementplandays DAY), '%Y-%m-%d') "
        "AS CHAR(10)) AS replacementdate "
        "FROM wq_wendquill.sitebillingdetails sbd INNER JOIN wq_wendquill.chargingplan cp "
        "ON sbd.chargingplanid = cp.id "
        "WHERE cp.sitereplacementplandays > 0 AND cp.sitereplacementplanid > 0 "
        "AND sbd.finishdate > DATE_ADD(sbd.startdate, INTERVAL cp.sitereplacementplandays DAY) "
        "AND sbd.finishdate > '" +
        DateText(windowStart) + "' HAVING replacementdate <= '" + DateText(now) + "' ORDER BY replacementdate;");
    if (!rs) {
        return;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        moves.push_back({std::to_string(FieldLong(f["siteid"])), FieldLong(f["chargingplanid"]),
                         FieldLong(f["sitereplacementplanid"]), TextDate(f["replacementdate"])});
    }
    rs->Close();
    for (const Move& move : moves) {
        DbTransaction transaction(db, Utility());
        sites->SetSitesChargingPlan(move.siteIds, move.oldPlanId, move.newPlanId, move.date);
        if (!transaction.Commit()) {
            return;
        }
    }

    // Plans replaced on a date. A replacement naming no plan is skipped: its sites stay on the plan, charged.
    std::vector<Move> replacements;
    // Both ends of the window are inclusive. The date order matters for chains: if A gives way to
    // B on 1 May and B to C on 1 June, a late run must put A's sites on B before it moves the
    // sites of B to C.
    rs = db->RunQuery("SELECT cp.id, cp.replacementplanid, cp.replacementdate "
                      "FROM wq_wendquill.chargingplan cp INNER JOIN wq_wendquill.chargingplan rp "
                      "ON cp.replacementplanid = rp.id "
                      "WHERE cp.replacementplanid > 0 AND cp.replacementdate >= '" +
                      DateText(windowStart) + "' AND cp.replacementdate <= '" + DateText(now) +
                      "' ORDER BY cp.replacementdate;");
    if (!rs) {
        return;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        // The site list stays empty, as this pass moves by plan and not by site.
        replacements.push_back(
            {"", FieldLong(f["id"]), FieldLong(f["replacementplanid"]), FieldDate(f["replacementdate"])});
    }
    rs->Close();
    for (const Move& replacement : replacements) {
        DbTransaction transaction(db, Utility());
        sites->ReplaceSitesChargingPlan(replacement.oldPlanId, replacement.newPlanId, replacement.date);
        if (!transaction.Commit()) {
            return;
        }
    }
}

namespace {

// The plan of the row, taken and locked once per run of rows of one plan, and the paying account, looked up again
// only when the currency, parent site or parent user changes.
class PlanAndAccount {
public:
    // Only references are kept, so both managers must outlive this object.
    PlanAndAccount(ChargingPlans& plans, Accounts& accounts) : plans_(plans), accounts_(accounts) {}

    // False when the row's plan has no row (the row is skipped).
    bool Take(const BillingRow& row) {
        // The passes order their rows by plan, so a plan is loaded once. Rows in another order
        // would give the same result with more loads.
        if (!plan_ || row.planId != planId_) {
            planId_ = row.planId;
            plan_ = plans_.GetChargingPlan(row.planId);
            // Locking comes before the first invoice, so that a later Delete flags the plan and
            // keeps its row. A plan without a row has id 0 and is not locked.
            if (!plan_->Locked() && plan_->Id() > 0) {
                plan_->SetLocked();
            }
        }
        if (plan_->Id() == 0) {
            return false;
        }
        // The currency comes from the plan, not from the row. Two plans in one currency under the
        // same parent site and user therefore share the account, and a change of plan alone does
        // not look it up again.
        if (!account_ || plan_->CurrencyId() != currencyId_ || row.parentSiteId != parentSiteId_ ||
            row.parentSiteUserId != parentSiteUserId_) {
            currencyId_ = plan_->CurrencyId();
            parentSiteId_ = row.parentSiteId;
            parentSiteUserId_ = row.parentSiteUserId;
            bool created = false;
            // The credit limit passed is that of the plan whose row caused the lookup. Later rows
            // that reuse the account do not pass theirs.
            account_ = accounts_.GetOrCreateAccount(parentSiteId_, parentSiteUserId_, currencyId_,
                                                    plan_->CreditLimit(), created);
        }
        // No account also means the row is skipped. The pointer is then null, so the next row
        // tries again even with the same keys.
        return account_ != nullptr;
    }
    // Plan() and PayingAccount() may be used only after Take has returned true, and they refer to
    // that row until the next Take.
    ChargingPlan& Plan() { return *plan_; }
    Account& PayingAccount() { return *account_; }

private:
    ChargingPlans& plans_;
    Accounts& accounts_;
    long planId_ = 0;
    std::shared_ptr<ChargingPlan> plan_;
    std::shared_ptr<Account> account_;
    long currencyId_ = 0;
    long parentSiteId_ = 0;
    long parentSiteUserId_ = 0;
};

} // namespace

// Writes one invoice per site and month, from the window's start to the end of the current month.
// Going over a month again is harmless, because InvoiceFixedCharge writes nothing where it finds
// the invoice.
void ChargingPlans::InvoiceMonthlyFixedCharges(platform::Date windowStart, platform::Date monthStart,
                                               platform::Date now) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    auto accounts = visit ? visit->Accounts() : nullptr;
    if (!db || !accounts) {
        return;
    }
    const platform::Date nextMonth = NextMonth(monthStart);
    const platform::Date currentMonth = MonthStart(now);
    // This limit is exclusive: on 3 July it is 1 August, so July is the last month invoiced.
    const platform::Date end = NextMonth(currentMonth);
    std::string query = "SELECT sbd.* FROM wq_wendquill.sitebillingdetails sbd "
                        "INNER JOIN wq_wendquill.chargingplan cp ON sbd.chargingplanid = cp.id "
                        "WHERE cp.monthlyfixedcharge > 0 ";
    // While the window starts in the current month, sites already on a plan had this month's
    // charge from an earlier run, and only those that started since are read. Once a month has
    // turned, the rows that reach at least the first of the month after the window's start are
    // read.
    if (platform::Year(currentMonth) == platform::Year(windowStart) &&
        platform::Month(currentMonth) == platform::Month(windowStart)) {
        query += "AND sbd.startdate > '" + DateText(windowStart) + "' ";
    } else {
        query += "AND sbd.finishdate >= '" + DateText(nextMonth) + "' ";
    }
    // The order groups rows of one plan and one payer, which is what lets PlanAndAccount reuse its
    // plan and account.
    auto rs = db->RunQuery(query + "ORDER BY sbd.chargingplanid, sbd.parentsiteid, sbd.parentsiteuserid;");
    if (!rs) {
        return;
    }
    std::vector<BillingRow> rows;
    for (; !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        BillingRow row;
        row.siteId = FieldLong(f["siteid"]);
        row.planId = FieldLong(f["chargingplanid"]);
        row.parentSiteId = FieldLong(f["parentsiteid"]);
        row.parentSiteUserId = FieldLong(f["parentsiteuserid"]);
        row.startDate = FieldDate(f["startdate"]);
        row.finishDate = FieldDate(f["finishdate"]);
        rows.push_back(row);
    }
    rs->Close();

    const platform::Date floor = platform::Date::FromParts(2003, 1, 1);
    PlanAndAccount current(*this, *accounts);
    for (const BillingRow& row : rows) {
        if (Utility()->IsShutDown()) {
            return;
        }
        if (!current.Take(row)) {
            continue;
        }
        platform::Date monthDate = row.startDate;
        // A site that started inside the window begins with its start date, for a part month, and
        // an older one with the next first of a month. With a window from 20 May and a run on 3
        // July, an old site gets 1 June and 1 July, and one that started on 25 May gets 25 May, 1
        // June and 1 July.
        if (monthDate <= windowStart) {
            monthDate = NextMonth(windowStart);
        }
        // No invoice is dated before 2003, which also bounds the loop when the window opens in
        // 1001.
        if (monthDate < floor) {
            monthDate = floor;
        }
        // The finish day counts, so a site that finishes on the first of a month still pays for
        // that one day. After the first step each date is the first of a month, so only a finish
        // can shorten the charge.
        while (monthDate < end && monthDate <= row.finishDate && !Utility()->IsShutDown()) {
            current.Plan().InvoiceFixedCharge(current.PayingAccount(), row.siteId, monthDate, row.finishDate);
            monthDate = NextMonth(monthDate);
        }
    }
}

// Adds up the usage per site, plan, payer and billing month, and hands InvoiceUsage the month's
// whole total each time. The sums must therefore start at the first of a month, never at the
// window's start.
void ChargingPlans::InvoiceMonthlyUsage(platform::Date monthStart) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    auto accounts = visit ? visit->Accounts() : nullptr;
    if (!db || !accounts) {
        return;
    }
    const std::string from = DateText(monthStart);
    // Usage of a site's starting month is billed with the month after it. For a site that started
    // on 10 May, May's usage gets the billing period 1 June and is summed with June's. A run whose
    // window lies in June must therefore read May again for such sites, or June's total would lose
    // that part.
    const std::string monthBefore = DateText(platform::DateAdd("m", -1, monthStart));
    // A period counts only if it lies wholly within the billing row's dates. It counts for each
    // billed site whose id stands in the period's ancestors list, and the commas around the id
    // keep site 12 from matching 112.
    auto rs = db->RunQuery(
        "SELECT sbd.siteid, sbd.parentsiteid, sbd.parentsiteuserid, "
        "sbd.chargingplanid, SUM(ss.pagehits) AS pagehits, "
        "SUM(ss.megabytes) AS megabytes, "
        "CAST(CASE WHEN YEAR(sbd.startdate) = YEAR(ss.periodstart) AND MONTH(sbd.startdate) = MONTH(ss.periodstart) "
        "THEN DATE_ADD(DATE_FORMAT(ss.periodstart, '%Y-%m-01 00:00:00'), INTERVAL 1 MONTH) "
        "ELSE DATE_FORMAT(ss.periodstart, '%Y-%m-01 00:00:00') "
        "END AS CHAR(20)) AS billingperiodstart "
        "FROM wq_wendquill.site s "
        "INNER JOIN wq_wendquill.sitebillingdetails sbd ON s.siteid = sbd.siteid "
        "INNER JOIN wq_wendquill.sitestats ss "
        "ON (sbd.startdate <= ss.periodstart AND sbd.finishdate >= ss.periodfinish) "
        "AND ss.ancestors LIKE CONCAT('%,', sbd.siteid, ',%') "
        "WHERE (ss.periodstart >= '" +
        from + "' OR (ss.periodstart >= '" + monthBefore +
        "' AND YEAR(sbd.startdate) = YEAR(ss.periodstart) AND MONTH(sbd.startdate) = MONTH(ss.periodstart))) "
        "AND sbd.chargingplanid > 0 "
        "GROUP BY sbd.siteid, sbd.parentsiteid, sbd.parentsiteuserid, sbd.chargingplanid, billingperiodstart "
        "ORDER BY sbd.chargingplanid, sbd.parentsiteid, sbd.parentsiteuserid;");
    if (!rs) {
        return;
    }
    std::vector<BillingRow> rows;
    for (; !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        BillingRow row;
        row.siteId = FieldLong(f["siteid"]);
        row.planId = FieldLong(f["chargingplanid"]);
        row.parentSiteId = FieldLong(f["parentsiteid"]);
        row.parentSiteUserId = FieldLong(f["parentsiteuserid"]);
        const platform::Variant& hits = f["pagehits"].Value();
        // SUM gives null when it has no value to add, which counts as no usage.
        row.pageHits = hits.IsNull() ? 0 : static_cast<long>(platform::CLngLng(hits));
        const platform::Variant& megabytes = f["megabytes"].Value();
        row.megabytes = megabytes.IsNull() ? 0.0 : platform::CDbl(megabytes);
        row.billingPeriodStart = TextDate(f["billingperiodstart"]);
        rows.push_back(row);
    }
    rs->Close();

    PlanAndAccount current(*this, *accounts);
    for (const BillingRow& row : rows) {
        if (Utility()->IsShutDown()) {
            return;
        }
        if (!current.Take(row)) {
            continue;
        }
        // The last day of the billing month: a period starting 1 June gives 30 June. It may still
        // lie ahead, in which case InvoiceUsage dates the invoice today.
        const platform::Date monthEnd = platform::DateAdd("d", -1, NextMonth(row.billingPeriodStart));
        current.Plan().InvoiceUsage(current.PayingAccount(), row.siteId, row.pageHits, row.megabytes, monthEnd);
    }
}

void ChargingPlans::CalculateMonthlyInvoices() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    if (!db || !visit) {
        return;
    }
    // One run at a time, without waiting: the host's pass and the service may both be running.
    DbNamedLock lock(db, "wq_monthly_invoicing", 0);
    // The wait time of 0 means a run that cannot have the lock gives up at once and leaves the
    // work to the one holding it. The lock object has to live until the end of the method.
    if (!lock.Held() || Utility()->IsShutDown()) {
        return;
    }
    // Declared outside the try so that the error report can name the window.
    platform::Date windowStart = platform::Date::FromParts(1001, 1, 1);
    // Taken once, before any work, and used both as this run's upper limit and as the next
    // window's start. Whatever falls due while the run is going is thus left to the next one and
    // not lost between them.
    const platform::Date now = platform::Now();
    try {
        windowStart = GetInvoiceStartDate();
        // Usage is summed from the first of the window's month because its totals are cumulative.
        // With a window from 23:00 on 30 June, a run in July still reads all of June, and so
        // completes June's invoice with its last hour.
        const platform::Date monthStart = MonthStart(windowStart);
        // A failed statement can end the visit without throwing, so the flag is asked after every
        // step. Otherwise the run would go on and record a new start date for work not done.
        const auto stopped = [&] { return Utility()->IsShutDown(); };
        if (stopped()) {
            return;
        }
        // Replacements come first, as they decide which plan each site is on when the invoices are
        // written.
        ApplyPlanReplacements(windowStart, now);
        if (stopped()) {
            return;
        }
        InvoiceMonthlyFixedCharges(windowStart, monthStart, now);
        if (stopped()) {
            return;
        }
        InvoiceMonthlyUsage(monthStart);
        if (stopped()) {
            return;
        }
        // The suspension dates follow both kinds of invoice, so that they are worked out with this
        // run's charges in place.
        visit->Accounts()->CalculateSuspensionDates(0);
        if (stopped()) {
            return;
        }
        // Moving the window is the last step. After an error or a stop the old start date remains,
        // and the next run covers the same time again.
        SetInvoiceStartDate(now);
    } catch (const Error& e) {
        visit->ReportError("ChargingPlans", "CalculateMonthlyInvoices",
                           platform::CStr(platform::Variant(windowStart)) + " - " +
                               platform::CStr(platform::Variant(now)),
                           e.Source(), e.Description());
    }
}

} // namespace wq
