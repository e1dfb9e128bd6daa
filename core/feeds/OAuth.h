#pragma once
// OAuth consumers and tokens of a site. Its members come with the feeds subsystem.

#include "core/common/Manager.h"

namespace wq {

class OAuth : public Manager {};

} // namespace wq
