#pragma once
// Charging plans of the hosting business. Its members come with the billing subsystem.

#include "core/common/Manager.h"

namespace wq {

class ChargingPlans : public Manager {};

} // namespace wq
