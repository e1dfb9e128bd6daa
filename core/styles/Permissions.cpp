#include "core/styles/Permissions.h"

#include "core/common/NotBuilt.h"

namespace wq {

void Permissions::FillPermissionDict(platform::Dictionary&, std::string_view, long, long) {
    RaiseNotBuilt("Permissions", "FillPermissionDict");
}

std::shared_ptr<platform::Recordset> Permissions::GetPermittedGroupRs(long, long, std::string_view, std::string_view) {
    RaiseNotBuilt("Permissions", "GetPermittedGroupRs");
}

long Permissions::CreateTemplate(long, Component&) {
    RaiseNotBuilt("Permissions", "CreateTemplate");
}

platform::XmlDocumentPtr Permissions::GetComponentSecurityDom(Component&) {
    RaiseNotBuilt("Permissions", "GetComponentSecurityDom");
}

long Permissions::CreateCache(long, long, long) {
    RaiseNotBuilt("Permissions", "CreateCache");
}

void Permissions::CopyOverride(long, long) {
    RaiseNotBuilt("Permissions", "CopyOverride");
}

} // namespace wq
