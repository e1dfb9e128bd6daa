#include "core/features/Components.h"

#include "core/common/NotBuilt.h"

namespace wq {

std::shared_ptr<platform::Recordset> Components::GetMandatoryComponentRs() {
    RaiseNotBuilt("Components", "GetMandatoryComponentRs");
}

bool Components::HandleDeliveryComponentRequest(platform::XmlDocument&) {
    RaiseNotBuilt("Components", "HandleDeliveryComponentRequest");
}

} // namespace wq
