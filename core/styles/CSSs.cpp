#include "core/styles/CSSs.h"

#include "core/common/NotBuilt.h"

namespace wq {

std::shared_ptr<CSS> CSSs::GetCss(long) {
    RaiseNotBuilt("CSSs", "GetCss");
}

void CSSs::ResetFeatureTagDependants(long, long, std::string_view) {
    RaiseNotBuilt("CSSs", "ResetFeatureTagDependants");
}

} // namespace wq
