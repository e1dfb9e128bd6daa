#pragma once
// The visit's managers as the rendering needs them: a statement that fails (a deadlock while another request builds
// the same missing set, a lost connection) ends the visit, and with it every manager, while a page renders; from then
// on the rendering stops with error 91, as a call on Nothing did, instead of following an empty pointer.

#include "platform/automation/Error.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::page {

template <class Manager> Manager& Required(const std::shared_ptr<Manager>& manager, std::string_view source) {
    if (!manager) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(source),
                    "The visit ended while the page was rendered");
    }
    return *manager;
}

} // namespace wq::page
