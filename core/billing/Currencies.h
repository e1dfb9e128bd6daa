#pragma once
// Currencies of the hosting business. Their members come with the billing subsystem.

#include "core/common/Manager.h"

namespace wq {

class Currencies : public Manager {};

} // namespace wq
