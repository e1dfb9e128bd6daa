#include "core/users/Users.h"

#include "core/common/NotBuilt.h"

namespace wq {

std::shared_ptr<User> Users::GetUser(long, long, std::string_view, std::string_view) {
    RaiseNotBuilt("Users", "GetUser");
}
std::shared_ptr<User> Users::GetFirstUserInGroup(long, std::string_view) {
    RaiseNotBuilt("Users", "GetFirstUserInGroup");
}
bool Users::UserNameIsUnique(long, std::string_view, bool) {
    RaiseNotBuilt("Users", "UserNameIsUnique");
}

} // namespace wq
