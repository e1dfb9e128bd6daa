#pragma once
// The site templates. Its members come with the features subsystem.

#include "core/common/Manager.h"

namespace wq {

class Templates : public Manager {};

} // namespace wq
