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

std::shared_ptr<platform::Recordset> Features::GetFeaturesWithoutSettingCacheRs(long siteId, long componentId,
                                                                                SettingType kind, long lastFeatureId,
                                                                                long batchSize) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || siteId < 1) {
        return nullptr;
    }
    return db->RunQuery("SELECT f.featureid FROM wq_" + std::to_string(siteId) + ".feature f WHERE f.componentid = " +
                        std::to_string(componentId) + " AND f.featureid > " + std::to_string(lastFeatureId) + " " +
                        (kind == SettingType::Settings ? "AND f.settingcacheid = 0 " : "") +
                        "ORDER BY f.featureid LIMIT " + std::to_string(batchSize) + ";");
}

std::shared_ptr<platform::Recordset> Features::GetUsedComponentRs(long siteId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || siteId < 1) {
        return nullptr;
    }
    return db->RunQuery("SELECT DISTINCT c.componentid, c.componentname, c.section FROM wq_" + std::to_string(siteId) +
                        ".feature f INNER JOIN wq_wendquill.component c ON f.componentid = c.componentid ORDER BY "
                        "c.componentname;");
}

} // namespace wq
