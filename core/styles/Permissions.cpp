#include "core/styles/Permissions.h"

#include "core/common/NotBuilt.h"

namespace wq {

void Permissions::FillPermissionDict(platform::Dictionary&, std::string_view, long, long) {
    RaiseNotBuilt("Permissions", "FillPermissionDict");
}

std::shared_ptr<platform::Recordset> Permissions::GetPermittedGroupRs(long, long, std::string_view, std::string_view) {
    RaiseNotBuilt("Permissions", "GetPermittedGroupRs");
}

} // namespace wq
