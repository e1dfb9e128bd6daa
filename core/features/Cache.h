#pragma once
// The computed property sets of a site's features: a `cache` row of a type (style, settings,
// permissions) and component, its member rows (cacheattribute, cachesetting,
// cachegrantpermission) pointing at the winning rows, and `featurecache` rows linking every
// feature that shares it; feature.stylecacheid, settingcacheid and permissioncacheid keep the set
// of the feature's own component. The style, settings and permission models build the sets; this
// class looks them up, inserts their rows, drops them when templates, overrides or the navigation
// tree change, and fills in missing ones below a navigation node. One per visit (IUtility.Cache).
// Members without a site id work on the current site.

#include "core/common/Manager.h"
#include "core/features/FeatureTypes.h"

#include <memory>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Cache : public Manager {
public:
    // The set of the type and component linked to the feature; 0 when none.
    long GetCacheId(long featureId, long componentId, SettingType type);
    long GetCacheId_WithSiteId(long siteId, long featureId, long componentId, SettingType type);
    // A new cache row; its id.
    long AddCache(SettingType type, long componentId);
    long AddCache_WithSiteId(long siteId, SettingType type, long componentId);
    // The cache row ("SELECT cache.* ...").
    std::shared_ptr<platform::Recordset> GetCacheRs(long cacheId);
    std::shared_ptr<platform::Recordset> GetCacheRs_WithSiteId(long siteId, long cacheId);
    // Links the feature to the set.
    void AddFeatureCache(long featureId, long cacheId);
    void AddFeatureCache_WithSiteId(long siteId, long featureId, long cacheId);

    // Drops the sets of the type (AllSettingTypes: every type) and component (0: every component,
    // but in the component-only form) used by a navigation node's subtree, or by one feature (the
    // site feature: every feature of the site), or, with neither, by every feature of the
    // component: their cache, featurecache and member rows, the feature columns pointing at them
    // and, for style sets, their CSS files. A failure stops it and is reported; what ran stays.
    void ClearCaches(long siteId, long featureId, long componentId, SettingType type, long navigationId);
    // Builds missing settings (type Settings) or permission (type Permissions) sets of the current
    // site's features below the navigation node: its children when the depth is below 2, else up
    // to `depth` levels down (any depth above 127 reaches every level). At most count + 1 sets are
    // built (-1: until none is missing); the search moves on past each feature it handed to a
    // builder, so a builder that leaves the column at 0 cannot make it loop.
    void CreateMissingCaches(long navigationId, long depth, long count, SettingType type);

private:
    long CurrentSiteId();
};

} // namespace wq
