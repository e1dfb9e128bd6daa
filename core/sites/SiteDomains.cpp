// Site: its place in the tree and its domains, the new-site e-mail, the parent's grant of a template site and the
// request to delete the site's log data.

#include "core/common/Common.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/features/Feature.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/Visit.h"
#include "core/sites/ISiteEmailEvent.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/sites/WebServerRights.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Strings.h"

namespace wq {

// Answers questions about a site's domains and its place in the tree, and passes mails, grants and
// log deletion on to the managers that perform them. The tree questions about sites above rest on
// the site's ancestors list, while children are counted in the master table. RunQuery and its
// callers GetDomainRs and GetIisUpdateErrorRs give nullptr when there is no connection, so their
// result must be tested before use.
std::shared_ptr<platform::Recordset> Site::RunQuery(const std::string& query) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery(query) : nullptr;
}

// Without a utility or a visit the answer is False, the same as for background work.
bool Site::IsWebRequest() {
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    return visit && visit->IsWebRequest();
}

std::string Site::GetLogonLink() {
    return "../" + std::to_string(LogonFeatureId()) + "/";
}

std::shared_ptr<platform::Recordset> Site::GetDomainRs() {
    return RunQuery("SELECT * FROM wq_wendquill.domain WHERE siteid = " + std::to_string(siteId_) +
                    " ORDER BY domainname;");
}

std::shared_ptr<platform::Recordset> Site::GetIisUpdateErrorRs() {
    return RunQuery("SELECT * FROM wq_wendquill.iisupdateerror WHERE siteid=" + std::to_string(siteId_) +
                    " ORDER BY created DESC;");
}

bool Site::HasAncestorIn(std::string_view siteIds) {
    // "-1" names no site: an empty or malformed list has no ancestor in it.
    for (const std::string& id : platform::Split(Common::CleanIdList(siteIds, "-1"), ",")) {
        // The fallback must be -1, not 0: IsDescendantOf(0) holds for every site whose list is
        // built, so an unreadable id would otherwise match.
        if (IsDescendantOf(Common::ToLong(platform::Variant(id), -1))) {
            return true;
        }
    }
    return false;
}

bool Site::HasDescendant() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return false;
    }
    return databases->GetLongFromQuery("SELECT COUNT(*) AS descendants FROM wq_wendquill.site WHERE parentsiteid = " +
                                           std::to_string(siteId_) + " AND harddeleted = 0;",
                                       "descendants", db.get(), 0) >= 1;
}

// With a cleaned list of 1,5,12 the test reads IN(-1,1,5,12,-1), and a domain row of site 5 makes
// it True. An empty list becomes 0 and the statement stays valid. Execute gives -1 on failure,
// which counts as not bound.
bool Site::IsDescendantOfDomain(std::string_view domainName) {
    // The ancestors list between two guards that name no site, as a clean id list.
    const std::string ancestors = Common::CleanIdList(Ancestors(), "0");
    return Execute("SELECT d.siteid FROM wq_wendquill.domain d WHERE d.domainname='" +
                   Common::SqlEscape(platform::Variant(std::string(domainName))) + "' AND d.siteid IN(-1," + ancestors +
                   ",-1);") >= 1;
}

// The event is looked up in the visit's current site, while the formatter receives this site as
// the subject of the mail. Nothing is sent when either of the two is not found.
void Site::FireNewSiteEmailEvent(long emailEventId) {
    if (!IsWebRequest()) {
        return;
    }
    Visit* visit = Utility()->GetVisit();
    auto currentSite = visit->Site();
    auto currentFeature = visit->CurrentFeature();
    auto emails = visit->Emails();
    if (!currentSite || !emails) {
        return;
    }
    const long siteId = currentSite->SiteId();
    // A request without a current feature passes 0.
    const long featureId = currentFeature ? currentFeature->FeatureId() : 0;
    auto formatter = emails->GetNewSiteEF(siteId, featureId, *this);
    auto event = emails->GetSiteEmailEvent(siteId, emailEventId);
    if (event && formatter) {
        event->Fire(*formatter);
    }
}

void Site::SetTemplateGrant(bool allowUse, bool allowRecursiveUse) {
    auto sites = Utility() ? Utility()->Sites() : nullptr;
    if (sites) {
        sites->SetGrant(ParentSiteId(), 0, SiteGrantSiteTemplate, SiteId(), allowUse, allowRecursiveUse);
    }
}

// The token comes from the queued request. It is also empty when restarting the periods ended the
// visit, and then nothing is queued.
std::string Site::DeleteLogData(long featureId, platform::Date until) {
    Load();
    if (Stopped() || siteId_ == 0 || !IsInBoundSitesBranch(Utility(), *this)) {
        return {};
    }
    const platform::Date now = platform::Now();
    // Asked on 10 May to delete until 1 June, the moment becomes now; until 3 May stays as it is.
    const platform::Date moment = until > now ? now : until;
    // The restart and the request share one moment, so the statistics periods split exactly where
    // the deleted log data ends.
    RestartStatsPeriods(moment);
    auto sites = Stopped() ? nullptr : Utility()->Sites();
    return sites ? sites->QueueDeleteLogData(featureId, siteId_, moment) : std::string();
}

} // namespace wq
