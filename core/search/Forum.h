#pragma once
// The forums of a site. Its members come with the search subsystem.

#include "core/common/Manager.h"

namespace wq {

class Forum : public Manager {};

} // namespace wq
