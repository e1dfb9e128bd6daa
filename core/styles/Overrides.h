#pragma once
// The per-feature overrides of styles, settings and permissions. Its members come with the styles subsystem.

#include "core/common/Manager.h"

namespace wq {

class Overrides : public Manager {};

} // namespace wq
