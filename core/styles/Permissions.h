#pragma once
// The permissions model. Its members come with the styles subsystem.

#include "core/common/Manager.h"

namespace wq {

class Permissions : public Manager {};

} // namespace wq
