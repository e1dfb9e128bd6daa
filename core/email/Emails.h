#pragma once
// E-mail templates per event. Their members come with the e-mail subsystem.

#include "core/common/Manager.h"

namespace wq {

class Emails : public Manager {};

} // namespace wq
