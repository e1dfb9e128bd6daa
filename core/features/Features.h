#pragma once
// The features of a site. Loading features and running scheduled tasks come with the features
// subsystem; until then they raise. `Performance` is made on first use and shared.

#include "core/common/Manager.h"

#include <memory>

namespace wq {

class Feature;
class Performance;

class Features : public Manager {
public:
    virtual std::shared_ptr<Feature> GetFeature(long featureId);
    virtual std::shared_ptr<wq::Performance> Performance();
    // Runs the due scheduled tasks (the visit's PerformScheduledTasks).
    virtual void RunScheduledTasks();
    void ShutDown() override;

private:
    std::shared_ptr<wq::Performance> performance_;
};

} // namespace wq
