// Site: moving the site in the tree, the restart of its statistics periods and the notices of an automatically
// suspended site.

#include "core/billing/Accounts.h"
#include "core/billing/ChargingPlan.h"
#include "core/billing/ChargingPlans.h"
#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/NotBuilt.h"
#include "core/email/Emails.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/Visit.h"
#include "core/search/Performance.h"
#include "core/sites/ISiteText.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/sites/WebServerRights.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"

namespace wq {

namespace {

// A long turns into digits and at most a minus sign, so the result can be joined into SQL without
// quotes or escaping.
std::string Num(long value) {
    return std::to_string(value);
}

// The topmost auto-suspended site of the ancestors list (the list's own site included) with its parent's site-manager
// feature: (site id, parent id, parent's site-manager feature id); all 0 when there is none.
struct TopSuspended {
    // Zero stands for "not found" in all three fields, so callers test for greater than 0 before
    // they use an id.
    long siteId = 0;
    long parentId = 0;
    long parentSiteManagerFeatureId = 0;
};

// Asks the database instead of walking up the tree site by site. It returns the zeroed struct both
// when no database can be reached and when no site of the list is auto-suspended, so a caller
// cannot tell the two apart.
TopSuspended FindTopSuspended(IUtility* utility, const std::string& ancestors) {
    TopSuspended top;
    auto db = utility && !utility->IsShutDown() ? utility->SiteDB() : nullptr;
    if (!db) {
        return top;
    }
    // All candidates lie on one path from the root, and a site's list extends that of its parent,
    // so the shortest list belongs to the topmost site: ",0,1," with 5 characters sorts before
    // ",0,1,12," with 8. The LEFT JOIN keeps the suspended site in the result even when it has no
    // parent row. The flag is compared with -1, the value this table uses for true.
    auto rs = db->RunQuery("SELECT s.siteid, p.siteid AS parentid, p.sitemanagerfeatureid FROM wq_wendquill.site s "
                           "LEFT JOIN wq_wendquill.site p ON p.siteid = s.parentsiteid WHERE s.siteid IN(-1," +
                           Common::CleanIdList(ancestors, "0") +
                           ",-1) AND s.autosuspended = -1 ORDER BY LENGTH(s.ancestors) LIMIT 1;");
    if (rs && !rs->Eof()) {
        top.siteId = FieldLong(rs->Fields()["siteid"]);
        top.parentId = FieldLong(rs->Fields()["parentid"]);
        top.parentSiteManagerFeatureId = FieldLong(rs->Fields()["sitemanagerfeatureid"]);
    }
    return top;
}

} // namespace

// Walks from the visit to its features, their texts and the wanted text, and gives up with an
// empty string at the first link that is missing. Callers therefore get the same answer for no
// text, no visit and a stopped request.
std::string Site::SiteText(long siteId, long featureId, long subFeatureId) {
    Visit* visit = Utility() && !Stopped() ? Utility()->GetVisit() : nullptr;
    auto features = visit ? visit->Features() : nullptr;
    auto texts = features ? features->Texts() : nullptr;
    auto text = texts ? texts->GetSiteTextByFeatureId(siteId, featureId, subFeatureId) : nullptr;
    return text ? text->Text() : std::string();
}

// The notice belongs to the parent site: it is the text of the parent's site-manager feature with
// subfeature 0. The text for a suspension higher up has subfeature 1 on the same kind of feature.
// The result is empty when the parent has no such feature.
std::string Site::GetSuspendedText() {
    Load();
    // Stopped() is tested first so that Utility() is not used once the object has been stopped;
    // the other methods here keep the same order.
    auto sites = Stopped() ? nullptr : Utility()->Sites();
    if (!sites) {
        return {};
    }
    auto parent = sites->GetSite(row_.parentSiteId);
    const long featureId = parent->SiteManagerFeatureId();
    return featureId > 0 ? SiteText(parent->SiteId(), featureId, 0) : std::string();
}

// Looks for the highest auto-suspended site on the path and shows the text kept by that site's
// parent. The ancestors list ends with the site's own id, so the site itself can be the one found
// when nothing above it is suspended.
std::string Site::GetUpstreamSuspendedText() {
    Load();
    const TopSuspended top = FindTopSuspended(Utility(), row_.ancestors);
    return top.siteId > 0 && top.parentSiteManagerFeatureId > 0
               ? SiteText(top.parentId, top.parentSiteManagerFeatureId, 1)
               : std::string();
}

// Hands the statistics code the sites above this one, the sites of its own branch and the moment
// at which the period is cut. Both lists come from the stored ancestors, so in a move this must
// run before the parent is changed; afterwards they would describe the new place in the tree.
void Site::RestartStatsPeriods(platform::Date moment) {
    Load();
    auto db = Stopped() ? nullptr : Utility()->SiteDB();
    auto databases = Stopped() ? nullptr : Utility()->DataBases();
    Visit* visit = Stopped() ? nullptr : Utility()->GetVisit();
    if (!db || !databases || !visit) {
        return;
    }
    const std::string id = Num(siteId_);
    // The commas around the id keep 4 from matching 40 or 14. The site's own list ends with its
    // id, so the result includes the site as well as everything below it, except for deleted
    // sites.
    const std::string ids =
        databases->GetCommaSeparatedListFromQuery("SELECT siteid FROM wq_wendquill.site WHERE ancestors LIKE '%," + id +
                                                      ",%' AND deleted = 0 AND harddeleted = 0;",
                                                  "siteid", db.get());
    // The ancestors without the site, as a plain list ("0,1,12" for ",0,1,12,40,").
    std::string plain = platform::Replace(row_.ancestors, "," + id + ",", ",");
    // Strips the outer commas: ",0,1,12," has 8 characters, and 6 of them from position 1 give
    // "0,1,12". A site with no ancestors goes from ",40," to a single ",", which is shorter than 2
    // and becomes an empty list; without the test the length would fall below zero and wrap round.
    plain = plain.size() >= 2 ? plain.substr(1, plain.size() - 2) : std::string();
    if (Stopped()) {
        return;
    }
    visit->Features()->Performance()->PrepareInterimSiteStats(plain, ids, moment);
}

// Moves the site with its whole branch under another parent. All refusals come first and return
// false with nothing written. After that the steps run one by one with a check for a stop between
// them, so false can also mean that the move ended part way. A parentSiteUserId of 0 gives the
// site no owner and makes it a template site.
bool Site::Move2(Site& newParentSite, long parentSiteUserId) {
    Load();
    Visit* visit = Stopped() ? nullptr : Utility()->GetVisit();
    auto sites = visit ? visit->Sites() : nullptr;
    if (!sites || siteId_ == 0 || newParentSite.SiteId() == 0) {
        return false;
    }
    const long newParentId = newParentSite.SiteId();
    // Both ends of the move must lie in the branch this visit is bound to. The new parent must not
    // lie below the site, or the site would become its own ancestor and the branch would be cut
    // off from the root in a loop.
    if (!IsInBoundSitesBranch(Utility(), *this) || !IsInBoundSitesBranch(Utility(), newParentSite) ||
        newParentSite.IsDescendantOf(siteId_)) {
        return false;
    }
    std::shared_ptr<User> owningUser;
    // The owner is a user of the new parent site, so the id is looked up there and not in the site
    // being moved.
    if (parentSiteUserId != 0) {
        owningUser = visit->Users()->GetUser(newParentId, parentSiteUserId, "", "");
        if (!owningUser || owningUser->UserId() < 1) {
            return false;
        }
    } else if (HasDescendant()) {
        return false; // a site with children cannot become a template site
    }
    try {
        // Tries out the new ancestors lists while the move can still be refused. RebuildAncestors
        // does the real work later, after the new parent has been stored.
        sites->PlanAncestors(newParentId, siteId_, newParentId);
    } catch (const Error& e) {
        // Only this error number counts as a refusal. Any other error goes on to the caller, so
        // that an unrelated failure is not mistaken for lists that are too long.
        if (e.Number() != ErrorNumber::InvalidProcedureCall) {
            throw;
        }
        return false; // the moved subtree's lists would not fit their column
    }
    if (Stopped()) {
        return false;
    }

    // What the move will do, decided before its first write, so that a neighbour that is not built stops it first.
    const bool ownerSuspended =
        parentSiteUserId > 0 && visit->Accounts()->HasSuspendedAccount(newParentId, parentSiteUserId);
    // Compares the wanted state with the stored one, so that suspension is touched only on a real
    // change: a suspended owner and a running site lead to a suspension, a good owner and a
    // suspended site to a release, and equal states to nothing. With no owner this stays false.
    const bool autoSuspendChanges = parentSiteUserId > 0 && ownerSuspended != row_.autoSuspended;
    // The site counts as suspended from above when the new parent is suspended itself or has a
    // suspended site above it.
    const bool up = newParentSite.AutoSuspended() || newParentSite.UpstreamAutoSuspended();
    const bool upstreamChanges = up != row_.upstreamAutoSuspended;
    RequireBuilt(*visit->Features()->Performance(), "Performance", "PrepareInterimSiteStats");
    auto emails = visit->Emails();
    // The e-mail members are required only where something is about to be suspended; a move that
    // releases sites or changes nothing goes ahead without them.
    if ((autoSuspendChanges && ownerSuspended) || (upstreamChanges && up)) {
        for (const char* member : {"GetSiteEmailEvent", "GetUpstreamSiteSuspendedEF"}) {
            RequireBuilt(*emails, "Emails", member);
        }
        if (autoSuspendChanges && ownerSuspended) {
            RequireBuilt(*emails, "Emails", "GetSiteSuspendedEF");
        }
    }
    // The plan is fetched before the writes because the move sets the site's plan to 0, after
    // which the id could no longer be read from the row.
    const long oldPlanId = row_.chargingPlanId;
    std::shared_ptr<ChargingPlan> oldPlan;
    if (oldPlanId > 0) {
        oldPlan = visit->ChargingPlans()->GetChargingPlan(oldPlanId);
        RequireBuilt(*oldPlan, "ChargingPlan", "AdjustInvoicesForPlanEnd");
    }
    // This is the last exit that leaves the data untouched; the writes start below.
    if (Stopped()) {
        return false;
    }

    // One moment serves the statistics, the billing period and the invoices, so the old period
    // ends exactly where the new one begins. Separate calls to Now() would leave small gaps or
    // overlaps.
    const platform::Date now = platform::Now();
    RestartStatsPeriods(now);
    // Both flags are copied because the row is overwritten below, and the decision to start the
    // site again needs the values from before the move.
    const bool wasDeleted = row_.deleted;
    const bool wasStarted = row_.siteStarted;
    const std::string id = Num(siteId_);
    // A move also brings a deleted site back, but as not started, so that it does not count as
    // running while its place, owner and suspension are still being settled.
    Execute("UPDATE wq_wendquill.site SET parentsiteid = " + Num(newParentId) +
            ", parentsiteuserid = " + Num(parentSiteUserId) + (wasDeleted ? ", deleted = 0, sitestarted = 0" : "") +
            " WHERE siteid = " + id + ";");
    // Keeps the loaded row in step with the UPDATE, since later steps work on this same object
    // before it is read again.
    if (wasDeleted) {
        row_.deleted = false;
        row_.siteStarted = false;
    }
    if (Stopped()) {
        return false;
    }
    // Must follow the UPDATE of the parent and come before the suspension steps, which work by
    // position in the tree.
    sites->RebuildAncestors(newParentId);

    if (autoSuspendChanges) {
        if (ownerSuspended) {
            // The call takes the parent site and the user, not this site's id, so it covers the
            // sites that user owns there, and the moved site is now one of them.
            sites->AutoSuspendUserSites(newParentId, parentSiteUserId);
        } else {
            sites->ReleaseUserSites(newParentId, parentSiteUserId);
        }
    }
    if (upstreamChanges && !Stopped()) {
        if (up) {
            // Searches the new parent's list, which includes the new parent, so the suspension is
            // spread from its topmost source and not from the nearest suspended site.
            const TopSuspended top = FindTopSuspended(Utility(), newParentSite.Ancestors());
            // The stored upstream flag can be set while the query finds no suspended site; the id
            // is then 0 and there is nothing to spread from.
            if (top.siteId > 0) {
                sites->UpstreamSuspendFromSite(*sites->GetSite(top.siteId));
            }
        } else {
            sites->ReleaseUpstreamSuspension(newParentId, platform::Len(newParentSite.Ancestors()));
        }
    }
    if (Stopped()) {
        return false;
    }

    // Without an owner the owner and reseller groups are emptied. Otherwise the first user of the
    // new parent's "owner" group and the chosen user are added; the chosen user cannot be null
    // here, because an id that found nobody ended the move earlier.
    if (parentSiteUserId < 1) {
        visit->UserGroups()->EmptyOwnerAndResellerGroups(siteId_);
    } else {
        auto owner = visit->Users()->GetFirstUserInGroup(newParentId, "owner");
        sites->AddParentUsersToSite(siteId_, owner.get(), owningUser.get());
    }
    if (Stopped()) {
        return false;
    }
    // The old charging plan does not go along with the move. The template flag is -1, meaning
    // true, exactly when no owner was given.
    Execute("UPDATE wq_wendquill.site SET chargingplanid = 0, template = " +
            std::string(parentSiteUserId == 0 ? "-1" : "0") + " WHERE siteid = " + id + ";");
    RestartBillingPeriod(now, true);
    if (oldPlan && !Stopped()) {
        // Uses the plan object fetched before the writes; the site row no longer names the plan at
        // this point.
        oldPlan->AdjustInvoicesForPlanEnd(id, now);
    }
    row_.chargingPlanId = 0;
    if (Stopped()) {
        return false;
    }
    sites->QueueWebServerUpdate(siteId_, "CreateAncestorVirtuals");
    // Only a site that was both deleted and started before the move is started again. The copies
    // decide this, as the row itself now says not deleted and not started. A deleted site that had
    // never been started stays stopped.
    if (wasDeleted && wasStarted) {
        StartSite();
    }
    // Marks the row as stale, because the parent, the ancestors list and the template flag were
    // changed in the database but not in the loaded copy.
    loaded_ = false;
    // A stop during the last steps still counts as failure, even though the writes above have been
    // made.
    return !Stopped();
}

} // namespace wq
