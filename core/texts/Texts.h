#pragma once
// The texts of a site's features. Its members come with the texts subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

class Texts : public Manager {
public:
    // Deletes the feature's texts with their embeds.
    virtual void DeleteFeatureTexts(long featureId) {
        (void)featureId;
        RaiseNotBuilt("Texts", "DeleteFeatureTexts");
    }
};

} // namespace wq
