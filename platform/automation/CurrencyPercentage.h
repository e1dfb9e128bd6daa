#pragma once
// Money and percentages: the amount before a percentage was added to it, exactly.

#include "platform/automation/Currency.h"

namespace wq::platform {

// amount × 100 / (100 + percent), with the percentage at its shortest decimal form (2.5 is two and a half, as the
// user wrote it), computed exactly and rounded half to even to four places. Raises 11 (Division by zero) for -100
// per cent and 6 (Overflow) when the result leaves the range.
Currency WithoutPercentage(Currency amount, double percent);

} // namespace wq::platform
