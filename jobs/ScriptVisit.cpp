/*
 * Turns a script's arguments into an open visit with its feature, and closes that visit again. On
 * both early returns the visit stays null, so a caller tests it first and returns exitCode.
 */
#include "jobs/ScriptVisit.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "platform/automation/Conversions.h"

namespace wq::jobs {

long Argument(const std::vector<std::string>& arguments, std::string_view name) {
    // A name in last place has no value after it and counts as missing. The first match decides:
    // "/siteid 5 /siteid 7" gives 5.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == name) {
            return Common::ToLong(platform::Variant(arguments[i + 1]), 0);
        }
    }
    return 0;
}

ScriptVisit OpenScriptVisit(const std::vector<std::string>& arguments) {
    ScriptVisit script;
    script.siteId = Argument(arguments, "/siteid");
    script.featureId = Argument(arguments, "/featureid");
    if (script.siteId < 1 || script.featureId < 1) {
        script.exitCode = 2;
        return script;
    }
    auto visit = std::make_shared<Visit>();
    visit->Configure4();
    visit->Configure2(script.siteId);
    if (visit->IsShutDown()) {
        return script; // a stopped site, or one that cannot be read: nothing is done
    }
    script.feature = visit->Features()->GetFeature(script.featureId);
    script.visit = visit;
    return script;
}

void EndVisit(Visit& visit) {
    if (!visit.IsShutDown()) {
        visit.ShutDown();
    }
}

} // namespace wq::jobs
