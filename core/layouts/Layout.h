#pragma once
// The layout manager of a visit: layout elements and zones. Its members come with the layouts subsystem.

#include "core/common/Manager.h"

namespace wq {

class Layout : public Manager {};

} // namespace wq
