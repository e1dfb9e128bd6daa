#pragma once
// Direct (friendly) URLs. Its members come with the texts subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <string>
#include <string_view>

namespace wq {

class DirectURLs : public Manager {
public:
    // Removes the feature's direct URLs.
    virtual void DeleteFeatureDirectUrls(long siteId, long featureId) {
        (void)siteId, (void)featureId;
        RaiseNotBuilt("DirectURLs", "DeleteFeatureDirectUrls");
    }
    // The target the direct URL stands for; "" when there is none.
    virtual std::string CheckForDirectURL(std::string_view directUrl) {
        (void)directUrl;
        RaiseNotBuilt("DirectURLs", "CheckForDirectURL");
    }
};

} // namespace wq
