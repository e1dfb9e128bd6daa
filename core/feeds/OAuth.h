#pragma once
// OAuth consumers and tokens of a site. Its members come with the feeds subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

class OAuth : public Manager {
public:
    // Removes the feature's OAuth consumers.
    virtual void DeleteFeature(long featureId) {
        (void)featureId;
        RaiseNotBuilt("OAuth", "DeleteFeature");
    }
    // Creates the site's oauthconsumer and oauthtoken tables when missing.
    virtual void CreateTables(long siteId) {
        (void)siteId;
        RaiseNotBuilt("OAuth", "CreateTables");
    }
};

} // namespace wq
