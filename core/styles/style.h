#pragma once
// The style model. Its members come with the styles subsystem.

#include "core/common/Manager.h"

namespace wq {

class style : public Manager {};

} // namespace wq
