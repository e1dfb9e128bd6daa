#pragma once
// Events of features and their actions. Its members come with the events subsystem.

#include "core/common/Manager.h"

namespace wq {

class wqEvents : public Manager {};

} // namespace wq
