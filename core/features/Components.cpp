#include "core/features/Components.h"

#include "core/common/NotBuilt.h"

namespace wq {

std::shared_ptr<platform::Recordset> Components::GetMandatoryComponentRs() {
    RaiseNotBuilt("Components", "GetMandatoryComponentRs");
}

} // namespace wq
