#include "core/templates/PageData.h"

#include "platform/automation/Error.h"

#include <cstdint>
#include <limits>

namespace wq {

namespace {

// The sum as a 32-bit whole number; 6 when it leaves that range, as the figures are 32-bit.
long Add32(long a, long b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b);
    if (sum > std::numeric_limits<std::int32_t>::max() || sum < std::numeric_limits<std::int32_t>::min()) {
        throw Error(ErrorNumber::Overflow, "PageData", "Overflow");
    }
    return static_cast<long>(sum);
}

// The quotient rounded up (for a positive divisor).
long DivideRoundingUp(long dividend, long divisor) {
    const long remainder = dividend % divisor;
    return (dividend - remainder) / divisor + (remainder > 0 ? 1 : 0);
}

} // namespace

void PageData::Configure(long pageSize, long startPoint, long totalRecords) {
    pageSize_ = pageSize;
    startPoint_ = startPoint;
    totalRecords_ = totalRecords;
    firstRecord_ = Add32(startPoint, 1);
    if (firstRecord_ > totalRecords) {
        firstRecord_ = 1;
    }
    if (pageSize == 0) {
        pageNumber_ = 1;
        lastRecord_ = totalRecords;
        totalPages_ = 1;
        return;
    }
    // The last record follows the start point, not the corrected first record.
    lastRecord_ = Add32(startPoint, pageSize);
    if (lastRecord_ > totalRecords) {
        lastRecord_ = totalRecords;
    }
    pageNumber_ = DivideRoundingUp(firstRecord_, pageSize);
    totalPages_ = DivideRoundingUp(totalRecords, pageSize);
}

} // namespace wq
