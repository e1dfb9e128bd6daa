#pragma once
// The navigation tree of a site. Its members come with the features subsystem.

#include "core/common/Manager.h"

namespace wq {

class Navigation : public Manager {};

} // namespace wq
