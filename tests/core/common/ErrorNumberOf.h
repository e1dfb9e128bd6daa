#pragma once
// The error number an action raises, for the tests of the helper module and Utilities.

#include "platform/automation/Error.h"

#include <functional>

namespace wq::commontest {

// The number of the wq::Error that `action` raises; 0 when it raises none.
inline long ErrorNumberOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.Number();
    }
    return 0;
}

} // namespace wq::commontest
