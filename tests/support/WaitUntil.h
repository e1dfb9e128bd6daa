#pragma once
// Polling for something another thread or process does on its own time: the condition is asked every `step` until
// it holds or `limit` has gone by.

#include <chrono>
#include <thread>

namespace wq::test {

// Whether the condition held within the limit.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

} // namespace wq::test
