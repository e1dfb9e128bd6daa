// Sites: the automatic suspension of a reseller's sites and of everything below them.

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/sites/ISiteEmailEvent.h"
#include "core/sites/ISiteFeature.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

namespace {

std::string Num(long value) {
    return std::to_string(value);
}

// The rows below the site (the site itself not included), as a condition on the alias.
std::string Below(std::string_view alias, long siteId) {
    return std::string(alias) + ".ancestors LIKE '%," + Num(siteId) + ",%' AND " + std::string(alias) + ".siteid <> " +
           Num(siteId);
}

// The visit's managers the cascade needs; nullptr once the visit has shut down.
Visit* VisitOf(IUtility* utility) {
    return utility && !utility->IsShutDown() ? utility->GetVisit() : nullptr;
}

} // namespace

std::shared_ptr<platform::Recordset> Sites::GetUserChildSitesRs(long parentSiteId, long parentSiteUserId) {
    return RunQuery("SELECT siteid, suspended, autosuspended, upstreamautosuspended, LENGTH(ancestors) AS "
                    "ancestorslength FROM wq_wendquill.site WHERE parentsiteid = " +
                    Num(parentSiteId) + " AND parentsiteuserid = " + Num(parentSiteUserId) + " AND deleted = 0;");
}

long Sites::SiteManagerEventId(long siteId, long siteManagerFeatureId, std::string_view settingName) {
    Visit* visit = VisitOf(Utility());
    if (siteManagerFeatureId <= 0 || !visit) {
        return 0;
    }
    auto feature = visit->Features()->GetFeature_WithSiteId(siteId, siteManagerFeatureId);
    if (!feature) {
        return 0;
    }
    long id = 0;
    if (feature->FeatureId() > 0) {
        id = Common::ToLong(feature->GetSetting(settingName), 0);
    }
    feature->ShutDown();
    return id;
}

void Sites::AutoSuspendUserSites(long parentSiteId, long parentSiteUserId) {
    auto children = GetUserChildSitesRs(parentSiteId, parentSiteUserId);
    Visit* visit = VisitOf(Utility());
    if (!children || !visit) {
        return;
    }
    if (!children->Eof()) {
        auto parent = GetSite(parentSiteId);
        long suspendedId = 0;
        long upstreamId = 0;
        const long siteManagerFeatureId = parent->SiteManagerFeatureId();
        if (siteManagerFeatureId > 0) {
            auto feature = visit->Features()->GetFeature_WithSiteId(parentSiteId, siteManagerFeatureId);
            if (feature && feature->FeatureId() > 0) {
                suspendedId = Common::ToLong(feature->GetSetting("SuspendedEmailEvent"), 0);
                upstreamId = Common::ToLong(feature->GetSetting("UpstreamSuspendedEmailEvent"), 0);
            }
            if (feature) {
                feature->ShutDown();
            }
        }
        auto emails = visit->Emails();
        auto suspendedEvent = emails->GetSiteEmailEvent(parentSiteId, suspendedId);
        auto upstreamEvent = emails->GetSiteEmailEvent(parentSiteId, upstreamId);
        auto reseller = visit->Users()->GetUser(parentSiteId, parentSiteUserId, "", "");
        for (; !children->Eof() && !visit->IsShutDown(); children->MoveNext()) {
            auto& f = children->Fields();
            if (FieldFlag(f["autosuspended"]) || FieldFlag(f["upstreamautosuspended"])) {
                continue;
            }
            const long childId = FieldLong(f["siteid"]);
            UpstreamSuspendDescendants(parentSiteId, *reseller, *upstreamEvent, childId);
            if (!FieldFlag(f["suspended"]) && suspendedId >= 1) {
                auto child = GetSite(childId);
                auto formatter = emails->GetSiteSuspendedEF(parentSiteId, *reseller, *child);
                suspendedEvent->Fire(*formatter);
            }
        }
    }
    Execute("UPDATE wq_wendquill.site SET autosuspended = -1 WHERE parentsiteid = " + Num(parentSiteId) +
            " AND parentsiteuserid = " + Num(parentSiteUserId) + ";");
}

void Sites::UpstreamSuspendDescendants(long parentSiteId, User& reseller, ISiteEmailEvent& upstreamEvent, long siteId) {
    Visit* visit = VisitOf(Utility());
    auto rs = RunQuery("SELECT s.siteid, s.parentsiteid, s.parentsiteuserid FROM wq_wendquill.site s WHERE " +
                       Below("s", siteId) +
                       " AND s.suspended = 0 AND s.autosuspended = 0 AND s.upstreamautosuspended = 0 AND "
                       "s.deleted = 0;");
    if (!rs || !visit) {
        return;
    }
    auto emails = visit->Emails();
    for (; !rs->Eof() && !visit->IsShutDown(); rs->MoveNext()) {
        auto& f = rs->Fields();
        auto owner = visit->Users()->GetUser(FieldLong(f["parentsiteid"]), FieldLong(f["parentsiteuserid"]), "", "");
        auto site = GetSite(FieldLong(f["siteid"]));
        auto formatter = emails->GetUpstreamSiteSuspendedEF(parentSiteId, reseller, *owner, *site);
        upstreamEvent.Fire(*formatter);
    }
    Execute("UPDATE wq_wendquill.site s SET s.upstreamautosuspended = -1 WHERE " + Below("s", siteId) + ";");
}

void Sites::UpstreamSuspendFromSite(Site& suspendedSite) {
    Visit* visit = VisitOf(Utility());
    if (!visit) {
        return;
    }
    const long resellerSiteId = suspendedSite.ParentSiteId();
    auto resellerSite = GetSite(resellerSiteId);
    const long upstreamId =
        SiteManagerEventId(resellerSiteId, resellerSite->SiteManagerFeatureId(), "UpstreamSuspendedEmailEvent");
    auto upstreamEvent = visit->Emails()->GetSiteEmailEvent(resellerSiteId, upstreamId);
    auto reseller = visit->Users()->GetUser(resellerSiteId, suspendedSite.ParentSiteUserId(), "", "");
    UpstreamSuspendDescendants(resellerSiteId, *reseller, *upstreamEvent, suspendedSite.SiteId());
}

void Sites::ReleaseUserSites(long parentSiteId, long parentSiteUserId) {
    auto children = GetUserChildSitesRs(parentSiteId, parentSiteUserId);
    for (; children && !children->Eof(); children->MoveNext()) {
        auto& f = children->Fields();
        if (!FieldFlag(f["upstreamautosuspended"])) {
            ReleaseUpstreamSuspension(FieldLong(f["siteid"]), FieldLong(f["ancestorslength"]));
        }
    }
    Execute("UPDATE wq_wendquill.site SET autosuspended = 0 WHERE parentsiteid = " + Num(parentSiteId) +
            " AND parentsiteuserid = " + Num(parentSiteUserId) + ";");
}

void Sites::ReleaseUpstreamSuspension(long siteId, long ancestorsLength) {
    // The sites below the site that an auto-suspended site deeper than it still holds.
    const std::string keep = Common::CleanIdList(
        IdList("SELECT DISTINCT s.siteid FROM wq_wendquill.site s INNER JOIN wq_wendquill.site a ON s.ancestors "
               "LIKE CONCAT('%,', a.siteid, ',%') WHERE s.siteid <> a.siteid AND a.autosuspended = -1 AND "
               "LENGTH(a.ancestors) > " +
                   Num(ancestorsLength) + " AND " + Below("s", siteId) + ";",
               "siteid"));
    std::string statement =
        "UPDATE wq_wendquill.site SET upstreamautosuspended = 0 WHERE ancestors LIKE '%," + Num(siteId) + ",%'";
    if (!keep.empty()) {
        statement += " AND siteid NOT IN(" + keep + ")";
    }
    Execute(statement + ";");
}

} // namespace wq
