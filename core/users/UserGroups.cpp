#include "core/users/UserGroups.h"

#include "core/common/NotBuilt.h"

namespace wq {

void UserGroups::EmptyOwnerAndResellerGroups(long) {
    RaiseNotBuilt("UserGroups", "EmptyOwnerAndResellerGroups");
}

} // namespace wq
