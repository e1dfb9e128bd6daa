#pragma once
// The texts of a site's features. Its members come with the texts subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <memory>

namespace wq {

class ISiteText;

class Texts : public Manager {
public:
    // Deletes the feature's texts with their embeds.
    virtual void DeleteFeatureTexts(long featureId) {
        (void)featureId;
        RaiseNotBuilt("Texts", "DeleteFeatureTexts");
    }
    // The text of the feature and sub-feature in the site's database (not created when missing).
    virtual std::shared_ptr<ISiteText> GetSiteTextByFeatureId(long siteId, long featureId, long subFeatureId) {
        (void)siteId, (void)featureId, (void)subFeatureId;
        RaiseNotBuilt("Texts", "GetSiteTextByFeatureId");
    }
};

} // namespace wq
