#pragma once
// The component store of the installation. Its members come with the features subsystem; the visit only configures and
// shuts it down.

#include "core/common/Manager.h"

namespace wq {

class Components : public Manager {};

} // namespace wq
