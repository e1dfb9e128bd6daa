// The suspension-date run: for every account, or one, the coming days' charges of the plans of the sites it pays for
// are forecast and handed to the account's own step, which works out its days of credit, suspension and warnings.

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/billing/ChargingPlan.h"
#include "core/billing/ChargingPlans.h"
#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"
#include "core/search/Performance.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <string>
#include <vector>

namespace wq {

namespace {

// Slot 0 is today. AddForecastCharges leaves the last slot untouched, so 42 slots hold charges for
// today and up to 40 days ahead, and slot 41 stays zero.
constexpr std::size_t kForecastDays = 42;

} // namespace

// Sums the usage already invoiced for one site under one plan, from the given moment on, that
// moment included. No matching invoice, no database and a failed query give 0 alike, so the caller
// cannot tell them apart.
double Accounts::GetRawUsageSince(long accountId, long chargingPlanId, long siteId, platform::Date since) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT COALESCE(SUM(rawusage), 0) AS rawusage FROM wq_wendquill.accountinvoice ai "
                                "WHERE ai.accountid = " +
                                std::to_string(accountId) + " AND ai.invoicesiteid = " + std::to_string(siteId) +
                                " AND ai.chargingplanid = " + std::to_string(chargingPlanId) +
                                " AND ai.invoicedate >= '" + Common::SqlDateTime(platform::Variant(since)) + "';")
                 : nullptr;
    if (!rs) {
        return 0.0;
    }
    double usage = 0.0;
    if (!rs->Eof() && !rs->Fields()["rawusage"].Value().IsNull()) {
        usage = platform::CDbl(rs->Fields()["rawusage"].Value());
    }
    rs->Close();
    return usage;
}

// Works in two passes: the rows are copied out and the recordset closed before the loop runs
// further queries for them. An id of 0 or less sets no filter and so takes in the whole account
// table.
void Accounts::CalculateSuspensionDates(long accountId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    if (!db || !visit) {
        return;
    }
    // The left joins keep an account that pays for no site: it comes back with plan 0 and still
    // gets its suspension step, on an empty forecast. A plan in another currency than the
    // account's fails its join and also reads as plan 0. MAX takes the site's latest billing
    // start.
    std::string query = "SELECT a.accountid, CASE WHEN s.chargingplanid > 0 THEN s.siteid ELSE 0 END AS siteid, "
                        "COALESCE(cp.id, 0) AS chargingplanid "
                        ", CAST(DATE_FORMAT(MAX(sbd.startdate), '%Y-%m-%d') AS CHAR(10)) AS startdate "
                        "FROM wq_wendquill.account a LEFT JOIN wq_wendquill.site s "
                        "ON a.userid = s.parentsiteuserid AND a.siteid = s.parentsiteid "
                        "LEFT JOIN wq_wendquill.chargingplan cp ON s.chargingplanid = cp.id "
                        "AND a.currencyid = cp.currencyid "
                        "LEFT JOIN wq_wendquill.sitebillingdetails sbd ON s.siteid = sbd.siteid ";
    if (accountId > 0) {
        query += "WHERE a.accountid=" + std::to_string(accountId) + " ";
    }
    // The loop spots a new account by comparing neighbouring rows, so the rows of one account must
    // stand together; otherwise its forecast would be split and its step run more than once.
    query += "GROUP BY a.accountid, siteid, chargingplanid ORDER BY a.accountid, chargingplanid;";
    auto rs = db->RunQuery(query);
    if (!rs) {
        return;
    }
    struct Row {
        long accountId = 0;
        long siteId = 0;
        long planId = 0;
        bool hasStart = false;
        platform::Date start;
    };
    std::vector<Row> rows;
    for (; !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        Row row{FieldLong(f["accountid"]), FieldLong(f["siteid"]), FieldLong(f["chargingplanid"]), false, {}};
        const platform::Variant& start = f["startdate"].Value();
        if (!start.IsNull()) {
            row.hasStart = true;
            row.start = platform::CDate(platform::Variant(Common::SqlDateTime(start)));
        }
        rows.push_back(row);
    }
    rs->Close();
    if (rows.empty()) {
        return;
    }

    const platform::Date today = platform::Today();
    const platform::Date monthStart = platform::DateSerial(platform::Year(today), platform::Month(today), 1);
    auto plans = visit->ChargingPlans();
    auto performance = visit->Features() ? visit->Features()->Performance() : nullptr;
    std::shared_ptr<Account> account;
    std::vector<platform::Currency> forecast;
    std::shared_ptr<ChargingPlan> plan;
    long previousAccountId = 0;
    for (const Row& row : rows) {
        if (Utility()->IsShutDown()) {
            return;
        }
        // The finished forecast goes to the previous account before it is reset for the next. With
        // rows for accounts 7, 7 and 9, account 7 is calculated on reaching the third row and
        // account 9 after the loop.
        if (!account || row.accountId != previousAccountId) {
            if (account) {
                account->CalculateSuspensionDate(forecast);
                if (Utility()->IsShutDown()) {
                    return;
                }
            }
            forecast.assign(kForecastDays, platform::Currency{});
            account = GetAccountByAccountId(row.accountId);
            previousAccountId = row.accountId;
        }
        // A charging site without a billing period has no start to forecast from: it adds nothing.
        if (row.planId <= 0 || !row.hasStart || !plans) {
            continue;
        }
        // Neighbouring rows with the same plan share one object, which saves reading its row and
        // bands again.
        if (!plan || plan->Id() != row.planId) {
            plan = plans->GetChargingPlan(row.planId);
        }
        const double rawUsage = GetRawUsageSince(account->accountId(), row.planId, row.siteId, monthStart);
        double megabytesPerDay = 0.0;
        long pageHitsPerDay = 0;
        if (performance) {
            performance->GetSiteUsageTotals(row.siteId, megabytesPerDay, pageHitsPerDay);
        }
        // Adds to the slots instead of replacing them, so the charges of an account's sites build
        // up in one forecast.
        plan->AddForecastCharges(forecast, row.start, rawUsage, megabytesPerDay, pageHitsPerDay);
    }
    // The loop hands over an account when the next one begins, so the last is still due here. If
    // the visit has ended, the forecast may be incomplete and is not used.
    if (account && !Utility()->IsShutDown()) {
        account->CalculateSuspensionDate(forecast);
    }
}

} // namespace wq
