// Site: its charging plan and its billing periods (rows of wq_wendquill.sitebillingdetails).

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/billing/ChargingPlan.h"
#include "core/billing/ChargingPlans.h"
#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/Visit.h"
#include "core/search/Performance.h"
#include "core/sites/Site.h"
#include "core/sites/WebServerRights.h"
#include "platform/automation/Variant.h"

namespace wq {

namespace {

// Changes a site's charging plan and keeps its billing periods in line with its row.
// SetChargingPlan makes its checks first, restarts the statistics periods, then writes the site's
// row, restarts the billing period and settles the invoices in one transaction. The row has to be
// written before RestartBillingPeriod runs, because that method copies plan, owner and ancestors
// from it by SQL. An open period is one that finishes at the far date below; closing it puts the
// moment of the change there instead.
constexpr const char* kOpenEnd = "3001-01-01 00:00:00";

std::string DateText(platform::Date date) {
    return Common::SqlDateTime(platform::Variant(date));
}

} // namespace

// Works by the configured id and never looks at the snapshot, so a caller that wants a new period
// must have written the site's row already. Does nothing once the visit has ended.
void Site::RestartBillingPeriod(platform::Date moment, bool openNewPeriod) {
    auto db = Stopped() ? nullptr : Utility()->SiteDB();
    auto databases = Stopped() ? nullptr : Utility()->DataBases();
    if (!db || !databases) {
        return;
    }
    const std::string id = std::to_string(siteId_);
    const std::string at = DateText(moment);
    // A period opened after the moment comes from a restart in the same second: it becomes (or stops being) the
    // period that follows, so no two periods share a start and one stays open.
    const long later = databases->GetLongFromQuery("SELECT COUNT(*) AS later FROM wq_wendquill.sitebillingdetails "
                                                   "WHERE siteid = " +
                                                       id + " AND startdate > '" + at + "';",
                                                   "later", db.get(), 0);
    // Two restarts at 10:00:00 show the case: the first closes the old period at 10:00:00 and
    // opens one at 10:00:01, so the second finds a start after its moment. Closing and inserting
    // again would give that period an end before its start and add another one at 10:00:01.
    if (later > 0) {
        if (openNewPeriod) {
            Execute("UPDATE wq_wendquill.sitebillingdetails b INNER JOIN wq_wendquill.site s ON s.siteid = b.siteid "
                    "SET b.chargingplanid = s.chargingplanid, b.parentsiteid = s.parentsiteid, b.parentsiteuserid = "
                    "s.parentsiteuserid, b.ancestors = s.ancestors, b.finishdate = '" +
                    std::string(kOpenEnd) + "' WHERE b.siteid = " + id + " AND b.startdate > '" + at + "';");
        } else {
            // The later period goes first, so that the next statement cannot give it an end before
            // its start.
            Execute("DELETE FROM wq_wendquill.sitebillingdetails WHERE siteid = " + id + " AND startdate > '" + at +
                    "';");
            // Matches only a period that still reaches past the moment; one already closed at
            // exactly this second is left alone.
            Execute("UPDATE wq_wendquill.sitebillingdetails SET finishdate = '" + at + "' WHERE siteid = " + id +
                    " AND finishdate > '" + at + "';");
        }
        return;
    }
    const long closed = Execute("UPDATE wq_wendquill.sitebillingdetails SET finishdate = '" + at +
                                "' WHERE siteid = " + id + " AND finishdate > '" + at + "';");
    // After a failed close the old period is still open, so no second one may be added.
    if (!openNewPeriod || Stopped()) {
        return;
    }
    // A period closed at 10:00:00 is followed by one from 10:00:01, so no second belongs to both.
    // With nothing closed there is no overlap to avoid.
    const platform::Date start = closed > 0 ? platform::DateAdd("s", 1, moment) : moment;
    // Selecting from the site's row means that an id without a row inserts nothing.
    Execute("INSERT INTO wq_wendquill.sitebillingdetails(siteid, parentsiteid, parentsiteuserid, chargingplanid, "
            "ancestors, startdate, finishdate) SELECT siteid, parentsiteid, parentsiteuserid, chargingplanid, "
            "ancestors, '" +
            DateText(start) + "', '" + kOpenEnd + "' FROM wq_wendquill.site WHERE siteid = " + id + ";");
}

void Site::OpenFirstBillingPeriod() {
    Load();
    const platform::Date created = CreationDate();
    // A site created at 14:30 gets 00:00 of that day; with no earlier period to close, the start
    // is that midnight itself.
    RestartBillingPeriod(
        platform::DateSerial(platform::Year(created), platform::Month(created), platform::Day(created)), true);
}

bool Site::SetChargingPlan(long chargingPlanId) {
    Load();
    Visit* visit = Stopped() ? nullptr : Utility()->GetVisit();
    if (!visit || siteId_ == 0 || !IsInBoundSitesBranch(Utility(), *this)) {
        return false;
    }
    // Comes before the rule on a site's own choice, so a site without a plan that asks for 0 gets
    // True, not a refusal.
    if (chargingPlanId == row_.chargingPlanId) {
        return true;
    }
    // A site choosing for itself may take only a visible plan of its parent; removing the plan or choosing a hidden
    // one is for a site above it.
    const bool ownChoice = Utility()->ContextSiteId() == siteId_;
    const long oldPlanId = row_.chargingPlanId;
    auto plans = visit->ChargingPlans();
    std::shared_ptr<ChargingPlan> plan;
    if (chargingPlanId != 0) {
        plan = plans->GetChargingPlan(chargingPlanId);
        if (plan->Id() == 0 || plan->SiteId() != row_.parentSiteId || (ownChoice && plan->Hidden())) {
            return false;
        }
    } else if (ownChoice) {
        return false;
    }
    std::shared_ptr<ChargingPlan> oldPlan = oldPlanId > 0 ? plans->GetChargingPlan(oldPlanId) : nullptr;

    // Every billing member the change reaches, before its first write.
    RequireBuilt(*visit->Features()->Performance(), "Performance", "PrepareInterimSiteStats");
    // The conditions here mirror the branches of the transaction below. A billing call added there
    // needs its check here too, or the error could come after the statistics periods have been
    // restarted.
    if (plan) {
        RequireBuilt(*visit->Accounts(), "Accounts", "GetOrCreateAccount");
        RequireBuilt(*visit->Accounts(), "Accounts", "RecalculateSuspensionDate");
        if (oldPlanId == 0) {
            RequireBuilt(*plan, "ChargingPlan", "InvoiceStartUpCharge");
        }
    }
    if (oldPlan) {
        RequireBuilt(*oldPlan, "ChargingPlan", "AdjustInvoicesForPlanEnd");
    }
    if (Stopped()) {
        return false;
    }

    // One moment serves the statistics, the billing period and the invoice adjustment, so all
    // three split at the same second.
    const platform::Date now = platform::Now();
    const std::string id = std::to_string(siteId_);
    RestartStatsPeriods(now);
    if (Stopped()) {
        return false;
    }
    auto db = Utility()->SiteDB();
    if (!db) {
        return false;
    }
    std::shared_ptr<Account> account;
    {
        // From the plan's lock to the old plan's adjustment, one transaction: a failure between leaves none of it.
        DbTransaction transaction(db, Utility());
        if (plan) {
            if (!plan->Locked()) {
                plan->SetLocked();
            }
            Execute("UPDATE wq_wendquill.site SET chargingplanid = " + std::to_string(plan->Id()) +
                    " WHERE siteid = " + id + ";");
            bool created = false;
            account = visit->Accounts()->GetOrCreateAccount(row_.parentSiteId, row_.parentSiteUserId,
                                                            plan->CurrencyId(), plan->CreditLimit(), created);
            // Leaving the block without Commit also gives up the plan's lock and the site's new
            // plan id.
            if (!account || Stopped()) {
                return false;
            }
            // Going from no plan to plan 7 is charged; going from 7 to 9 is not.
            if (oldPlanId == 0) {
                plan->InvoiceStartUpCharge(*account, siteId_, row_.creationDate);
            }
            RestartBillingPeriod(now, true);
        } else {
            Execute("UPDATE wq_wendquill.site SET chargingplanid = 0 WHERE siteid = " + id + ";");
            // A site without a plan still gets an open period, with plan id 0, unlike in
            // PerformDelete, which opens none.
            RestartBillingPeriod(now, true);
        }
        if (oldPlan && !Stopped()) {
            oldPlan->AdjustInvoicesForPlanEnd(id, now);
        }
        if (Stopped() || !transaction.Commit()) {
            return false;
        }
    }
    // Set after the commit, so a change that was rolled back leaves the old plan in the snapshot.
    row_.chargingPlanId = plan ? plan->Id() : 0;
    if (account) {
        // The account's forecast follows the commit (a caller's, when the change runs inside one).
        db->RunAfterCommit([account] { account->RecalculateSuspensionDate(); });
    }
    return !Stopped();
}

} // namespace wq
