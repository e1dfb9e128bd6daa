#pragma once
// The texts of a site's features. Its members come with the texts subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <memory>
#include <string_view>

namespace wq {

class ISiteText;

class Texts : public Manager {
public:
    // Deletes the feature's texts with their embeds.
    virtual void DeleteFeatureTexts(long featureId) {
        (void)featureId;
        RaiseNotBuilt("Texts", "DeleteFeatureTexts");
    }
    // Deletes the texts of the id list of the current site with their embed rows.
    virtual void DeleteTextList(std::string_view textIds) {
        (void)textIds;
        RaiseNotBuilt("Texts", "DeleteTextList");
    }
    // The text of the feature and sub-feature in the site's database (not created when missing).
    virtual std::shared_ptr<ISiteText> GetSiteTextByFeatureId(long siteId, long featureId, long subFeatureId) {
        (void)siteId, (void)featureId, (void)subFeatureId;
        RaiseNotBuilt("Texts", "GetSiteTextByFeatureId");
    }
};

} // namespace wq
