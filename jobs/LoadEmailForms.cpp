#include "jobs/LoadEmailForms.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/forms/FormLoading.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace wq::jobs {

namespace {

constexpr const char* kModule = "LoadEmailForms";

long Argument(const std::vector<std::string>& arguments, std::string_view name) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == name) {
            return Common::ToLong(platform::Variant(arguments[i + 1]), 0);
        }
    }
    return 0;
}

void EndVisit(Visit& visit) {
    if (!visit.IsShutDown()) {
        visit.ShutDown();
    }
}

} // namespace

int RunLoadEmailForms(const std::vector<std::string>& arguments) {
    const long siteId = Argument(arguments, "/siteid");
    const long featureId = Argument(arguments, "/featureid");
    if (siteId < 1 || featureId < 1) {
        return 2;
    }
    auto visit = std::make_shared<Visit>();
    visit->Configure4();
    visit->Configure2(siteId);
    if (visit->IsShutDown()) {
        return 0; // a stopped site, or one that cannot be read: nothing is loaded
    }
    auto features = visit->Features();
    auto feature = features->GetFeature(featureId);
    if (!feature || feature->ComponentId() != EmailFormLoaderComponent) {
        EndVisit(*visit);
        return 0;
    }
    const std::string where = "siteid: " + std::to_string(siteId) + "; featureid: " + std::to_string(featureId);
    bool loaded = false;
    try {
        features->FormLoading()->Load(featureId);
        loaded = !visit->IsShutDown();
        if (loaded) {
            features->SetTaskStatus(*feature, FeatureTaskTypeLoadEmailForms, FeatureTaskStatusComplete);
        }
    } catch (const Error& e) {
        if (!visit->IsShutDown()) {
            visit->ReportError(kModule, "Main", where, e.Source(),
                               std::to_string(e.Number()) + " - " + e.Description());
        }
    } catch (const std::exception& e) {
        if (!visit->IsShutDown()) {
            visit->ReportError(kModule, "Main", where, kModule, e.what());
        }
    }
    if (!loaded && !visit->IsShutDown()) {
        features->SetTaskStatus(*feature, FeatureTaskTypeLoadEmailForms, FeatureTaskStatusNone);
    }
    EndVisit(*visit);
    return loaded ? 0 : 1;
}

} // namespace wq::jobs
