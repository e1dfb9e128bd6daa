#include "core/styles/CSSs.h"

#include "core/common/NotBuilt.h"

namespace wq {

void CSSs::ResetFeatureTagDependants(long, long, std::string_view) {
    RaiseNotBuilt("CSSs", "ResetFeatureTagDependants");
}

} // namespace wq
