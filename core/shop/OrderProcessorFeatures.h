#pragma once
// The shop features of a site. Its members come with the shop subsystem.

#include "core/common/Manager.h"

namespace wq {

class OrderProcessorFeatures : public Manager {};

} // namespace wq
