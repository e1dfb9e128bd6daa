#pragma once
// The shop features of a site. Its members come with the shop subsystem; until then they raise.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

class OrderProcessorFeatures : public Manager {
public:
    // Creates the site's shop tables when missing.
    virtual void CreateTables(long siteId) {
        (void)siteId;
        RaiseNotBuilt("OrderProcessorFeatures", "CreateTables");
    }
    // The set-up of a new shop feature.
    virtual void InitializeFeature(long siteId, long featureId) {
        (void)siteId, (void)featureId;
        RaiseNotBuilt("OrderProcessorFeatures", "InitializeFeature");
    }
};

} // namespace wq
