#pragma once
// User groups and memberships. Its members come with the users subsystem.

#include "core/common/Manager.h"

namespace wq {

class UserGroups : public Manager {};

} // namespace wq
