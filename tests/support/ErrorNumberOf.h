#pragma once
// The error number or description a call raises, for tests that check which wq::Error a layer gives.

#include "platform/automation/Error.h"

#include <string>

namespace wq::test {

// Runs `call` and returns the number of the wq::Error it raises, 0 when it raises none.
template <class F> long ErrorNumberOf(F&& call) {
    try {
        call();
    } catch (const wq::Error& e) {
        return e.Number();
    }
    return 0;
}

// Runs `call` and returns the description of the wq::Error it raises, "" when it raises none.
template <class F> std::string ErrorDescriptionOf(F&& call) {
    try {
        call();
    } catch (const wq::Error& e) {
        return e.Description();
    }
    return {};
}

} // namespace wq::test
