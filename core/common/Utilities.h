#pragma once
// Invariant numbers, dates, text and HTML helpers and the SQL condition builders of a visit.
// Its members come with their own work; the visit configures and shuts it down.

#include "core/common/Manager.h"

namespace wq {

class Utilities : public Manager {};

} // namespace wq
