// The questions other services ask about which features a site has: one statement each over the
// site database's feature table.

#include "core/common/FieldValues.h"
#include "core/features/Components.h"
#include "core/features/FeatureSql.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

using featuresql::Number;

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

bool Features::ComponentIdIsInstalled_WithSiteId(long siteId, long componentId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || siteId < 1) {
        return false;
    }
    auto rs = db->RunQuery("SELECT featureid FROM wq_" + Number(siteId) +
                           ".feature WHERE componentid = " + Number(componentId) + " LIMIT 1;");
    return rs && !rs->Eof();
}

bool Features::ComponentIdIsInstalled(long componentId) {
    return ComponentIdIsInstalled_WithSiteId(CurrentSiteId(), componentId);
}

bool Features::GetComponentTypeInstalled(long componentId) {
    return GetComponentTypeInstalled_WithSiteId(CurrentSiteId(), componentId);
}

bool Features::GetComponentTypeInstalled_WithSiteId(long siteId, long componentId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || siteId < 1) {
        return false;
    }
    auto rs = db->RunQuery("SELECT componentid FROM wq_" + Number(siteId) +
                           ".feature WHERE componentid=" + Number(componentId) + " LIMIT 1;");
    return rs && rs->RecordCount() > 0;
}

std::shared_ptr<platform::Recordset> Features::GetWidgetFeatureRs(long cursorType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery("SELECT featureid, componentid, featurename FROM feature WHERE widget=-1 ORDER BY "
                             "featurename;",
                             cursorType)
              : nullptr;
}

std::shared_ptr<platform::Recordset> Features::GetSiteFeaturesRs_WithSiteId(long siteId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db && siteId >= 1
               ? db->RunQuery_WithSiteId(
                     siteId, "SELECT f.featureid, f.componentid, f.featurename, f.settingcacheid FROM feature f;")
               : nullptr;
}

std::shared_ptr<platform::Recordset> Features::GetFeatureByComponentIdRs_WithSiteId(long siteId, long componentId,
                                                                                    long ancestorNavigationId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || siteId < 1) {
        return nullptr;
    }
    if (ancestorNavigationId == 0) {
        return db->RunQuery_WithSiteId(siteId, "SELECT f.featureid, f.featurename, f.componentfile FROM feature f "
                                               "WHERE componentid=" +
                                                   Number(componentId) + " ORDER BY f.featurename;");
    }
    return db->RunQuery_WithSiteId(siteId, "SELECT f.featureid, f.featurename, f.componentfile FROM feature f INNER "
                                           "JOIN navigation n ON f.featureid = n.featureid WHERE componentid=" +
                                               Number(componentId) + " AND n.ancestors LIKE '%," +
                                               Number(ancestorNavigationId) + ",%' ORDER BY f.featurename;");
}

std::shared_ptr<platform::Recordset> Features::GetFeatureByComponentIdRs(long componentId) {
    return GetFeatureByComponentIdRs_WithSiteId(CurrentSiteId(), componentId, 0);
}

std::shared_ptr<platform::Recordset> Features::GetFeatureByComponentTypeRs_WithSiteId(long siteId, long componentType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db && siteId >= 1
               ? db->RunQuery_WithSiteId(siteId, "SELECT f.featureid, f.componentid, f.featurename FROM feature f "
                                                 "INNER JOIN wq_wendquill.componenttype ct ON "
                                                 "f.componentid=ct.componentid WHERE ct.componenttype=" +
                                                     Number(componentType) + " ORDER BY f.featurename;")
               : nullptr;
}

std::shared_ptr<platform::Recordset> Features::GetFeatureByComponentTypeRs(long componentType) {
    return GetFeatureByComponentTypeRs_WithSiteId(CurrentSiteId(), componentType);
}

bool Features::FeatureHasComponentType(long featureId, long componentType) {
    auto utility = Utility();
    auto components = utility ? utility->Components() : nullptr;
    const long componentId = GetFeatureComponentId(featureId);
    return components && componentId > 0 && !utility->IsShutDown() &&
           components->ComponentIdIsType(componentId, componentType);
}

bool Features::HasFeatureOfComponentType(long componentType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT featureid FROM feature f INNER JOIN wq_wendquill.componenttype ct ON "
                                "f.componentid = ct.componentid WHERE ct.componenttype = " +
                                Number(componentType) + ";")
                 : nullptr;
    return rs && !rs->Eof();
}

namespace {

// The navigation id whose subtree a parent feature names: 0 for the site feature (the whole site),
// -1 for a feature without an entry (nothing).
long SubtreeOf(IUtility& utility, long parentFeatureId) {
    auto site = utility.Site();
    if (site && parentFeatureId == site->SiteFeatureId()) {
        return 0;
    }
    auto navigation = utility.Navigation();
    const long navigationId = navigation ? navigation->GetNavigationId(parentFeatureId) : 0;
    return navigationId >= 1 ? navigationId : -1;
}

} // namespace

std::shared_ptr<platform::Recordset> Features::GetComponentFeatureIdsRs(long parentFeatureId, long componentId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    const long subtree = SubtreeOf(*Utility(), parentFeatureId);
    return db->RunQuery("SELECT f.featureid FROM feature f INNER JOIN navigation n ON f.featureid = n.featureid WHERE "
                        "f.componentid = " +
                        Number(componentId) + " " +
                        (subtree == 0 ? std::string() : "AND n.ancestors LIKE '%," + Number(subtree) + ",%'") + ";");
}

std::shared_ptr<platform::Recordset> Features::GetDescendantComponentRs(long parentFeatureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    const long subtree = SubtreeOf(*Utility(), parentFeatureId);
    if (subtree == 0) {
        return db->RunQuery("SELECT c.componentid, c.componentname, c.layoutcomponent FROM feature f INNER JOIN "
                            "wq_wendquill.component c ON f.componentid = c.componentid GROUP BY c.componentid ORDER BY "
                            "c.componentname;");
    }
    if (subtree > 0) {
        return db->RunQuery("SELECT c.componentid, c.componentname, c.layoutcomponent FROM navigation n INNER JOIN "
                            "feature f ON n.featureid = f.featureid INNER JOIN wq_wendquill.component c ON "
                            "f.componentid = c.componentid WHERE n.ancestors LIKE '%," +
                            Number(subtree) + ",%' GROUP BY c.componentid ORDER BY c.componentname;");
    }
    return db->RunQuery("SELECT c.componentid, c.componentname, c.layoutcomponent FROM wq_wendquill.component c WHERE "
                        "c.componentid = -1;");
}

std::shared_ptr<platform::Recordset> Features::GetInstalledComponentRs() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery("SELECT DISTINCT c.componentid, c.componentname, c.section FROM feature f INNER JOIN "
                             "wq_wendquill.component c ON f.componentid = c.componentid ORDER BY c.componentname;")
              : nullptr;
}

} // namespace wq
