// Friendly URLs of a site as features are inserted and removed.

#include "core/texts/DirectURLs.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"

#include <string>

namespace wq {

namespace {

// Writes and removes `directurl` rows in the database of the site named by the caller, which need
// not be the current site: every statement is qualified, so site 7 gives wq_7.directurl. Removing
// a feature's URLs takes its own rows first, then the record URLs that lead to it, then the link
// held by the form fields.
std::string Number(long value) {
    return std::to_string(value);
}

} // namespace

void DirectURLs::InsertSiteDirectUrl(long siteId, long featureId, std::string_view url) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    db->ExecuteQuery("INSERT INTO wq_" + Number(siteId) +
                     ".directurl(type, intval1, intval2, directurl, sequence) VALUES(0, " + Number(featureId) +
                     ", 0, '" + Common::SqlEscape(platform::Variant(url)) + "', 0);");
}

void DirectURLs::DeleteSiteFeatureDirectUrls(long siteId, long featureId) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    db->ExecuteQuery("DELETE FROM wq_" + Number(siteId) +
                     ".directurl WHERE type = 0 AND intval1 = " + Number(featureId) + ";");
}

void DirectURLs::DeleteFeatureDirectUrls(long siteId, long featureId) {
    auto utility = Utility();
    auto db = utility && siteId >= 1 ? utility->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    DeleteSiteFeatureDirectUrls(siteId, featureId);
    const std::string site = "wq_" + Number(siteId);
    if (utility->IsShutDown() || !utility->DataBases()->TableExists(site, "formfield", db.get())) {
        return;
    }
    // The join finds record URLs through directurlfeatureid, so this delete must run before the
    // update below sets that column to 0.
    if (db->ExecuteQuery("DELETE d FROM " + site + ".directurl d INNER JOIN " + site +
                         ".formfield ff ON d.intval1 = ff.formfieldid WHERE d.type = 1 AND ff.directurlfeatureid = " +
                         Number(featureId) + ";") < 0) {
        // A failed delete stops here with the fields still linked, so a later call can find the
        // same rows again.
        return;
    }
    db->ExecuteQuery("UPDATE " + site +
                     ".formfield SET directurlfeatureid = 0 WHERE directurlfeatureid = " + Number(featureId) + ";");
}

} // namespace wq
