#pragma once
// Hosting accounts. Their members come with the billing subsystem.

#include "core/common/Manager.h"

namespace wq {

class Accounts : public Manager {};

} // namespace wq
