#pragma once
// Members of managers whose subsystem is not in this build yet raise instead of answering.

#include "platform/automation/Error.h"

#include <string>
#include <string_view>

namespace wq {

inline constexpr long ErrorNotSupported = 445; // VB: object doesn't support this action

[[noreturn]] inline void RaiseNotBuilt(std::string_view className, std::string_view member) {
    throw Error(ErrorNotSupported, std::string(className),
                std::string(className) + "." + std::string(member) + " is not built yet");
}

// Raises the not-built error unless the object builds the member (Manager::IsBuilt).
template <class T> void RequireBuilt(const T& object, std::string_view className, std::string_view member) {
    if (!object.IsBuilt(member)) {
        RaiseNotBuilt(className, member);
    }
}

} // namespace wq
