#pragma once
// The feature cache of a visit. Its members come with the features subsystem.

#include "core/common/Manager.h"

namespace wq {

class Cache : public Manager {};

} // namespace wq
