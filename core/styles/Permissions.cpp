#include "core/styles/Permissions.h"

#include "core/common/NotBuilt.h"

namespace wq {

void Permissions::FillPermissionDict(platform::Dictionary&, std::string_view, long, long) {
    RaiseNotBuilt("Permissions", "FillPermissionDict");
}

Permissions::Rs Permissions::GetPermittedGroupRs(long, long, std::string_view, std::string_view) {
    RaiseNotBuilt("Permissions", "GetPermittedGroupRs");
}

bool Permissions::GroupsCanViewPage(std::string_view, long, long) {
    RaiseNotBuilt("Permissions", "GroupsCanViewPage");
}

Permissions::Rs Permissions::GetGroupOverridePermissionRs(long, long, long, long) {
    RaiseNotBuilt("Permissions", "GetGroupOverridePermissionRs");
}

Permissions::Rs Permissions::GetGroupInheritedPermissionRs(long, long, long) {
    RaiseNotBuilt("Permissions", "GetGroupInheritedPermissionRs");
}

void Permissions::UpdatePermissionsByXmlString(long, long, long, std::string_view, User*) {
    RaiseNotBuilt("Permissions", "UpdatePermissionsByXmlString");
}

void Permissions::UpdateTemplates(long, Component&, bool) {
    RaiseNotBuilt("Permissions", "UpdateTemplates");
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
