#pragma once
// Small SQL pieces shared by the permission model's source files.

#include "core/common/Common.h"
#include "platform/automation/Variant.h"

#include <string>
#include <string_view>

namespace wq::permissionsql {

inline std::string Number(long value) {
    return std::to_string(value);
}

inline std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(text)) + "'";
}

// The feature's permission override for the component, as a subquery: the lowest overrideid when
// a race left two rows, NULL (matching no grant) when there is none.
inline std::string OverrideIdOf(long featureId, long componentId) {
    return "(SELECT MIN(o.overrideid) FROM override o WHERE o.featureid = " + Number(featureId) +
           " AND o.componentid = " + Number(componentId) + " AND o.type = 2)";
}

} // namespace wq::permissionsql
