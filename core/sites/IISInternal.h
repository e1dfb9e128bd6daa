#pragma once
// What the source files of IIS share: the error trap, the names of the store's objects and list values.

#include "core/sites/IIS.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <exception>
#include <type_traits>

namespace wq {

namespace iisdetail {

inline constexpr std::string_view kWebServerClass = "IIsWebServer";
inline constexpr std::string_view kVirtualDirClass = "IIsWebVirtualDir";
inline constexpr std::string_view kWebDirClass = "IIsWebDirectory";
inline constexpr std::string_view kRoot = "ROOT";

// A list of texts as the store keeps it, and back (each item as text).
inline platform::Variant TextList(const IIS::Texts& texts) {
    platform::VariantArray items;
    items.reserve(texts.size());
    for (const auto& text : texts) {
        items.emplace_back(text);
    }
    return platform::Variant(std::move(items));
}

inline IIS::Texts TextsOf(const platform::Variant& value) {
    IIS::Texts texts;
    if (!value.IsArray()) {
        texts.push_back(platform::CStr(value));
        return texts;
    }
    for (const auto& item : value.AsArray()) {
        texts.push_back(platform::CStr(item));
    }
    return texts;
}

// Runs a call whose errors are ignored: its result, or nothing (nullptr, or no value) when it raised.
template <class Call> auto OrNothing(Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const Error&) {
        if constexpr (!std::is_void_v<decltype(call())>) {
            return {};
        }
    }
}

// The object a step needs; raises 91 (object variable not set) when a look-up before it had nothing.
inline const IIS::AdsObjectPtr& Needed(const IIS::AdsObjectPtr& object, std::string_view what) {
    if (!object) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "IIS", "Object variable not set: no " + std::string(what) + ".");
    }
    return object;
}

} // namespace iisdetail

template <class Body> auto IIS::Trap(std::string_view procedure, Body&& body, bool suppressMailing) {
    using Result = decltype(body());
    try {
        return body();
    } catch (const Error& error) {
        Report(procedure, error, suppressMailing);
    } catch (const std::exception& error) {
        Report(procedure, Error(ErrorNumber::InternalError, "IIS", error.what()), suppressMailing);
    }
    if constexpr (!std::is_void_v<Result>) {
        return Result{};
    }
}

} // namespace wq
