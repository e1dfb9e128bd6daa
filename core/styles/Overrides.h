#pragma once
// The override records of the three property sets: one `override` row per feature, component and
// set (style, settings, permissions) whose id the feature's own changes carry. One per visit
// (IUtility.Overrides).
//
// GetOrCreateOverrideId looks up and inserts under the server lock "wq_override_<siteId>", so two
// visits editing the same feature at once get the same row; look-ups take the lowest id. It must
// not run inside an open transaction (the row would stay unseen by the other visit until the
// commit, after the lock is gone).

#include "core/common/Manager.h"
#include "core/features/FeatureTypes.h"

#include <memory>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Overrides : public Manager {
public:
    // The override of the feature, component and set in the site; 0 when there is none.
    long GetOverrideId(long siteId, long featureId, long componentId, SettingType type);
    // A new override row; its id.
    long CreateOverride(long siteId, long featureId, long componentId, SettingType type);
    // The override, made when missing. Raises 5, writing nothing, when the lock is not obtained
    // within 10 seconds.
    long GetOrCreateOverrideId(long siteId, long featureId, long componentId, SettingType type);
    // Every override row of a feature of the current site.
    std::shared_ptr<platform::Recordset> GetFeatureOverridesRs(long featureId);
    // Copies every style, settings and permission override of a feature of the current site into
    // another feature's (reused when it exists: the copied rows come in addition). The target
    // overrides are made first; the copies then run in one transaction, so a model that raises
    // (not built yet) leaves no copied rows.
    void CopyFeatureOverrides(long sourceFeatureId, long targetFeatureId);
};

} // namespace wq
