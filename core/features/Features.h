#pragma once
// The features of a site. Loading features and running scheduled tasks come with the features
// subsystem; until then they raise. `Performance` is made on first use and shared.

#include "core/common/Manager.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string_view>

namespace wq {

// Task types of the master schedule table that the file storage uses.
enum FeatureTaskTypeEnum : long {
    FeatureTaskTypeFileManagementDeleteFile = 5,
    FeatureTaskTypeFileManagementDeleteFolder = 6,
};

class Feature;
class Performance;

class Features : public Manager {
public:
    virtual std::shared_ptr<Feature> GetFeature(long featureId);
    virtual std::shared_ptr<wq::Performance> Performance();
    // Runs the due scheduled tasks (the visit's PerformScheduledTasks).
    virtual void RunScheduledTasks();
    // Stores (inserts or updates) the scheduled task of a type with a run time and a text.
    virtual void SetScheduledTask(FeatureTaskTypeEnum taskType, platform::Date runTime, std::string_view text);
    // Deletes the scheduled tasks of a type; with a text, only the one with that text.
    virtual void DeleteScheduledTask(FeatureTaskTypeEnum taskType, std::string_view text = {});
    void ShutDown() override;

private:
    std::shared_ptr<wq::Performance> performance_;
};

} // namespace wq
