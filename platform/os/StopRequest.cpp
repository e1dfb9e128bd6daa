#include "platform/os/StopRequest.h"

#include <atomic>

namespace wq::platform {

namespace {

// A lock-free atomic is safe to set from a signal handler.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

void StopRequest::Request() noexcept {
    requested.store(true, std::memory_order_relaxed);
}

bool StopRequest::Requested() noexcept {
    return requested.load(std::memory_order_relaxed);
}

void StopRequest::Clear() noexcept {
    requested.store(false, std::memory_order_relaxed);
}

} // namespace wq::platform
