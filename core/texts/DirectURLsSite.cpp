// DirectURLs: the friendly URL a new site starts with.

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/texts/DirectURLs.h"
#include "platform/automation/Variant.h"

#include <string>

namespace wq {

void DirectURLs::InsertSiteDirectUrl(long siteId, long featureId, std::string_view url) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    db->ExecuteQuery("INSERT INTO wq_" + std::to_string(siteId) + ".directurl (intval1, type, directurl) VALUES (" +
                     std::to_string(featureId) + ", 0, '" + Common::SqlEscape(platform::Variant(std::string(url))) +
                     "');");
}

} // namespace wq
