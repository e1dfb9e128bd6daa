// The questions other services ask about which features a site has: one statement each over the
// site database's feature table.

#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

std::shared_ptr<platform::Recordset> Features::GetFeatureRs_WithSiteId(long siteId, long featureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || siteId < 1) {
        return nullptr; // no wq_0: the statement could only fail and end the visit
    }
    return db->RunQuery("SELECT feature.* FROM wq_" + std::to_string(siteId) +
                        ".feature WHERE featureid=" + std::to_string(featureId) + ";");
}

long Features::GetFeatureComponentId(long featureId) {
    auto rs = GetFeatureRs_WithSiteId(CurrentSiteId(), featureId);
    if (!rs || rs->Eof()) {
        return 0;
    }
    return FieldLong(rs->Fields()["componentid"]);
}

} // namespace wq
