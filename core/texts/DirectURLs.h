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
    // internal: the feature's URL `url` (type 0) in wq_<siteId>.directurl, as a new site's "login" URL.
    virtual void InsertSiteDirectUrl(long siteId, long featureId, std::string_view url);
};

} // namespace wq
