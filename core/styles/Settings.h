#pragma once
// The settings model. Its members come with the styles subsystem.

#include "core/common/Manager.h"

namespace wq {

class Settings : public Manager {};

} // namespace wq
