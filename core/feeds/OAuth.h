#pragma once
// OAuth consumers and tokens of a site. Its members come with the feeds subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/feeds/OAuthToken.h"

#include <memory>
#include <string_view>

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
    // The stored token of the id.
    virtual std::shared_ptr<OAuthToken> GetToken(long tokenId) {
        (void)tokenId;
        RaiseNotBuilt("OAuth", "GetToken");
    }

    bool IsBuilt(std::string_view member) const override {
        return member != "DeleteFeature" && member != "CreateTables" && member != "GetToken";
    }
};

} // namespace wq
