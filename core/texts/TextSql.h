#pragma once
// Small helpers shared by the classes of the texts subsystem: SQL names and the checks that keep
// an operation from reaching a neighbour member this build does not have.

#include "core/common/NotBuilt.h"
#include "core/features/Features.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateInstances.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace wq::textsql {

inline std::string Number(long value) {
    return std::to_string(value);
}

// The database of a site, as its tables are named in full.
inline std::string SiteDbName(long siteId) {
    return "wq_" + std::to_string(siteId);
}

// Whether the site keeps placed query instances: without their table the instance calls of texts
// and embeds have nothing to do and are skipped.
inline bool SiteHasQueryInstances(IUtility& utility, long siteId) {
    auto databases = utility.DataBases();
    return databases && siteId >= 1 && databases->TableExists(SiteDbName(siteId), "formtemplateinstance");
}

// Raises the not-built error, before anything is written, when an operation on the site would
// reach placed-instance calls of the form-template subsystem that this build does not have.
template <class Members> void RequireQueryInstanceCalls(IUtility& utility, long siteId, const Members& members) {
    if (!SiteHasQueryInstances(utility, siteId)) {
        return;
    }
    auto instances = utility.Features()->FormTemplateInstances();
    for (const std::string_view member : members) {
        RequireBuilt(*instances, "FormTemplateInstances", member);
    }
}

} // namespace wq::textsql
