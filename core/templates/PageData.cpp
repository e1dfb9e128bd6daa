#include "core/templates/PageData.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace wq {

namespace {

// A figure computed in 64 bits, brought back into the 32-bit range the figures have.
long Clamp32(std::int64_t value) {
    return static_cast<long>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

// The quotient rounded up (for a positive divisor).
std::int64_t DivideRoundingUp(std::int64_t dividend, std::int64_t divisor) {
    const std::int64_t remainder = dividend % divisor;
    return (dividend - remainder) / divisor + (remainder > 0 ? 1 : 0);
}

} // namespace

void PageData::Configure(long pageSize, long startPoint, long totalRecords) {
    pageSize_ = pageSize;
    startPoint_ = startPoint;
    totalRecords_ = totalRecords;
    // every sum in 64 bits: a start point from the request may lie at the end of the range
    const std::int64_t start = startPoint;
    const std::int64_t total = totalRecords;
    std::int64_t first = start + 1;
    if (first > total) {
        first = 1;
    }
    firstRecord_ = Clamp32(first);
    if (pageSize == 0) {
        pageNumber_ = 1;
        lastRecord_ = totalRecords;
        totalPages_ = 1;
        return;
    }
    // The last record follows the start point, not the corrected first record.
    lastRecord_ = Clamp32(std::min(start + pageSize, total));
    pageNumber_ = Clamp32(DivideRoundingUp(first, pageSize));
    totalPages_ = Clamp32(DivideRoundingUp(total, pageSize));
}

} // namespace wq
