/*
 * Runs the stored-mail load of one feature, from the script's arguments to its exit code.
 * OpenScriptVisit supplies the visit and the feature, Load does the work, and the feature's task
 * status then tells how it went. The visit is closed with EndVisit before the code is returned.
 */
#include "jobs/LoadEmailForms.h"

#include "jobs/ScriptVisit.h"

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

} // namespace

int RunLoadEmailForms(const std::vector<std::string>& arguments) {
    ScriptVisit script = OpenScriptVisit(arguments);
    if (!script.visit) {
        return script.exitCode; // a stopped site, or one that cannot be read: nothing is loaded
    }
    const long siteId = script.siteId, featureId = script.featureId;
    auto& visit = script.visit;
    auto& feature = script.feature;
    if (!feature || feature->ComponentId() != EmailFormLoaderComponent) {
        EndVisit(*visit);
        return 0;
    }
    auto features = visit->Features();
    const std::string where = "siteid: " + std::to_string(siteId) + "; featureid: " + std::to_string(featureId);
    bool loaded = false;
    try {
        features->FormLoading()->Load(featureId);
        // A visit found shut down after Load counts as a failure: no status is written through it
        // and the exit code is 1.
        loaded = !visit->IsShutDown();
        if (loaded) {
            features->SetTaskStatus(*feature, FeatureTaskTypeLoadEmailForms, FeatureTaskStatusComplete);
        }
    } catch (const Error& e) {
        // The report goes through the visit, so it is made only while the visit is up.
        if (!visit->IsShutDown()) {
            visit->ReportError(kModule, "Main", where, e.Source(),
                               std::to_string(e.Number()) + " - " + e.Description());
        }
    } catch (const std::exception& e) {
        if (!visit->IsShutDown()) {
            visit->ReportError(kModule, "Main", where, kModule, e.what());
        }
    }
    // A Load that threw leaves loaded false, and the status goes back to none here if the visit is
    // still up to write it.
    if (!loaded && !visit->IsShutDown()) {
        features->SetTaskStatus(*feature, FeatureTaskTypeLoadEmailForms, FeatureTaskStatusNone);
    }
    EndVisit(*visit);
    return loaded ? 0 : 1;
}

} // namespace wq::jobs
