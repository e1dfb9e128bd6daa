#pragma once
// Data feeds and external look-ups of a site. Its members come with the feeds subsystem; until then
// they raise.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

class Feature;

class DataFeeds : public Manager {
public:
    // Removes the data-feed fields of the feature.
    virtual void DeleteFeature(Feature& feature) {
        (void)feature;
        RaiseNotBuilt("DataFeeds", "DeleteFeature");
    }
    // Runs the external look-up of a feature of the site (scheduled task type 10).
    virtual void RunScheduledLookup(long siteId, long featureId);
    // Creates the site's data-feed tables for the component when missing.
    virtual void CreateTables(long siteId, long componentId) {
        (void)siteId, (void)componentId;
        RaiseNotBuilt("DataFeeds", "CreateTables");
    }
    // The standard field rows of a new data-feed feature.
    virtual void InitializeFeature(long siteId, long featureId, long componentId) {
        (void)siteId, (void)featureId, (void)componentId;
        RaiseNotBuilt("DataFeeds", "InitializeFeature");
    }
};

} // namespace wq
