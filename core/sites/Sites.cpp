#include "core/sites/Sites.h"

#include "core/common/NotBuilt.h"
#include "core/request/DB.h"
#include "core/request/IUtility.h"
#include "core/sites/Site.h"

namespace wq {

std::shared_ptr<Site> Sites::GetSite(long siteId) {
    auto site = std::make_shared<Site>();
    site->Configure(Utility(), siteId);
    return site;
}

std::shared_ptr<platform::Recordset> Sites::GetSiteListRs(bool includeDeleted, bool includeHardDeleted) {
    std::string conditions;
    if (!includeDeleted) {
        conditions += "AND deleted = 0 ";
    }
    if (!includeHardDeleted) {
        conditions += "AND harddeleted = 0 ";
    }
    conditions += "AND transaction = 0 ";
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery("SELECT siteid, parentsiteid FROM wq_wendquill.site WHERE " + conditions.substr(4) +
                        "ORDER BY siteid ");
}

void Sites::PurgeTemplateUsers() {
    RaiseNotBuilt("Sites", "PurgeTemplateUsers");
}

} // namespace wq
