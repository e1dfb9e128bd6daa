#pragma once
// Direct (friendly) URLs. Its members come with the texts subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

class DirectURLs : public Manager {
public:
    // Removes the feature's direct URLs.
    virtual void DeleteFeatureDirectUrls(long siteId, long featureId) {
        (void)siteId, (void)featureId;
        RaiseNotBuilt("DirectURLs", "DeleteFeatureDirectUrls");
    }
};

} // namespace wq
