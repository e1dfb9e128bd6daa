#pragma once
// Events of features and their actions. Its members come with the events subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

class wqEvents : public Manager {
public:
    // Deletes every event of the feature.
    virtual void DeleteFeatureEvents(long featureId) {
        (void)featureId;
        RaiseNotBuilt("wqEvents", "DeleteFeatureEvents");
    }
};

} // namespace wq
