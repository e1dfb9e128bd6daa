#include "core/styles/Permissions.h"

#include "core/common/NotBuilt.h"

namespace wq {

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
