/*
 * Tells whether a feature has instances placed on the current site, with one existence query
 * against that site's database. Deletion asks this first, so a feature without instances passes
 * through with no effect.
 */
#include "core/templates/FormTemplateInstances.h"

#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

void FormTemplateInstances::DeleteFeatureInstances(long featureId) {
    if (FeatureHasInstances(featureId)) {
        RaiseNotBuilt("FormTemplateInstances", "DeleteFeatureInstances");
    }
}

bool FormTemplateInstances::FeatureHasInstances(long featureId) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto site = utility ? utility->Site() : nullptr;
    // The table check comes before the query because a site may lack the table; for site 5 the
    // database asked about is "wq_5".
    if (!db || !site ||
        !utility->DataBases()->TableExists("wq_" + std::to_string(site->SiteId()), "formtemplateinstance", db.get())) {
        return false;
    }
    // One row settles the answer, hence LIMIT 1.
    auto rs = db->RunQuery("SELECT formtemplateinstanceid FROM formtemplateinstance WHERE featureid = " +
                           std::to_string(featureId) + " LIMIT 1;");
    return rs && !rs->Eof();
}

} // namespace wq
