// Site: deletion into a recycle bin and for good, requested from a page and performed in the background.

#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/RequestDocument.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/sites/WebServerRights.h"
#include "platform/automation/Date.h"
#include "platform/scripting/Paths.h"

#include <string>

namespace wq {

namespace {

// Deletes a site in two stages, each asked for by a page and carried out later by the background
// service. Delete2 checks the site, answers with one of the codes below and queues a request;
// ProcessSiteDeleteRequest reads that request back and hands it to PerformDelete. Whether the
// deletion is for good is settled when the request is queued, from the deleted flag of the
// snapshot. The tree may change in between, so PerformDelete asks MayDeleteInto again.
constexpr long kQueued = 0;
constexpr long kHasChild = 1;
constexpr long kNoParent = 2;
constexpr long kHardDeleted = 3;
constexpr long kRefused = 4;

} // namespace

// Both callers run Load first, so an id of 0 here means a site without a row. The deleting site
// may be the site itself, as IsDescendantOf counts it.
bool Site::MayDeleteInto(long deletingSiteId, long binParentSiteId) {
    if (siteId_ == 0 || !IsDescendantOf(deletingSiteId) || !IsInBoundSitesBranch(Utility(), *this)) {
        return false;
    }
    auto sites = Utility() ? Utility()->Sites() : nullptr;
    if (!sites) {
        return false;
    }
    // A site in a bin below itself would make a loop in the tree.
    auto binParent = sites->GetSite(binParentSiteId);
    // IsDescendantOf also covers a bin parent that is the site itself. The answer is worked out
    // before ShutDown, while the object can still be asked.
    const bool allowed =
        binParent->SiteId() > 0 && !binParent->IsDescendantOf(siteId_) && IsInBoundSitesBranch(Utility(), *binParent);
    binParent->ShutDown();
    return allowed;
}

// The refusal is tested first, so a requester without the right gets 4 whatever state the site is
// in.
long Site::Delete2(long deletingSiteId, long binParentSiteId) {
    Load();
    if (Stopped() || !MayDeleteInto(deletingSiteId, binParentSiteId)) {
        return kRefused;
    }
    if (HardDeleted()) {
        return kHardDeleted;
    }
    if (row_.parentSiteId == 0) {
        return kNoParent;
    }
    if (HasDescendant()) {
        return kHasChild;
    }
    auto background = Utility()->BackgroundService();
    if (!background) {
        return kRefused;
    }
    // The element as the background queue reads it: no blank before the end.
    background->QueueRequest("<SiteDelete siteid=\"" + std::to_string(siteId_) + "\" hard=\"" +
                             (row_.deleted ? "1" : "0") + "\" deletingsiteid=\"" + std::to_string(deletingSiteId) +
                             "\" binparentsiteid=\"" + std::to_string(binParentSiteId) + "\"/>");
    return kQueued;
}

// A second request with hard false for a site already in a bin passes the checks but writes
// nothing.
void Site::PerformDelete(bool hard, long deletingSiteId, long binParentSiteId) {
    Load();
    if (Stopped() || !MayDeleteInto(deletingSiteId, binParentSiteId)) {
        return;
    }
    auto sites = Utility()->Sites();
    const std::string id = std::to_string(siteId_);
    const bool wasDeleted = row_.deleted;
    if (!wasDeleted) {
        const platform::Date now = platform::Now();
        // Must precede the update of the row: it records the position the site still holds.
        RestartStatsPeriods(now);
        RestartBillingPeriod(now, false);
        Execute("UPDATE wq_wendquill.site SET chargingplanid = 0, deleted = -1, template = 0, parentsiteid = " +
                std::to_string(binParentSiteId) + ", parentsiteuserid = 0 WHERE siteid = " + id + ";");
    }
    // Putting the site in a transaction stands last because it has an effect: it happens only when
    // the other tests hold, and is undone at the block's end.
    if (hard && !HardDeleted() && !Stopped() && sites->Bg_PutSiteInTransaction(siteId_)) {
        Execute("UPDATE wq_wendquill.site SET harddeleted = -1 WHERE siteid = " + id + ";");
        Execute("DROP DATABASE IF EXISTS wq_" + id + ";");
        auto files = Utility()->FileManagement();
        const std::string root = platform::Paths::WQPath();
        // The query cache lies beside the site's secure folder, not in it, so it needs its own
        // entry.
        for (const char* folder : {"/wwwroot/sites/", "/sites_secure/", "/sites_secure/querycache/"}) {
            files->DeleteFolderByPath(root + folder + id);
        }
        // These rows lie in the master database, where dropping the site's own does not reach
        // them.
        Execute("DELETE FROM wq_wendquill.mailbcc WHERE siteid = " + id + ";");
        Execute("DELETE FROM wq_wendquill.schedule WHERE siteid = " + id + ";");
        Execute("DELETE FROM wq_wendquill.sitegrant WHERE (siteid=" + id + " OR grantlinkint=" + id +
                ") AND granttype=0;");
        sites->Bg_TakeSiteOutOfTransaction(siteId_, false, false);
    }
    // The delete is part of the condition: web servers are only asked to go when at least one
    // domain row went; a failed statement gives -1.
    if (!wasDeleted && !Stopped() && Execute("DELETE FROM wq_wendquill.domain WHERE siteid=" + id + ";") >= 1) {
        sites->QueueWebServerUpdate(siteId_, "Delete");
    }
    // The snapshot is out of date now; the next getter reads the row again.
    loaded_ = false;
}

void Sites::ProcessSiteDeleteRequest(platform::XmlDocument& request) {
    const long siteId = RequestLong(request, "siteid");
    const bool hard = RequestFlag(request, "hard");
    const long binParentSiteId = RequestLong(request, "binparentsiteid");
    const long deletingSiteId = RequestLong(request, "deletingsiteid");
    auto site = GetSite(siteId);
    site->PerformDelete(hard, deletingSiteId, binParentSiteId);
    site->ShutDown();
}

} // namespace wq
