#include "core/features/Features.h"

#include "core/common/NotBuilt.h"
#include "core/features/Feature.h"
#include "core/search/Performance.h"

namespace wq {

std::shared_ptr<Feature> Features::GetFeature(long) {
    RaiseNotBuilt("Features", "GetFeature");
}

std::shared_ptr<Performance> Features::Performance() {
    if (!performance_ && Utility()) {
        performance_ = std::make_shared<wq::Performance>();
        performance_->Configure(Utility());
    }
    return performance_;
}

void Features::RunScheduledTasks() {
    RaiseNotBuilt("Features", "RunScheduledTasks");
}

void Features::SetScheduledTask(FeatureTaskTypeEnum, platform::Date, std::string_view) {
    RaiseNotBuilt("Features", "SetScheduledTask");
}

void Features::DeleteScheduledTask(FeatureTaskTypeEnum, std::string_view) {
    RaiseNotBuilt("Features", "DeleteScheduledTask");
}

void Features::ShutDown() {
    ShutDownAndRelease(performance_);
    Manager::ShutDown();
}

} // namespace wq
