#pragma once
// The error numbers the configuration store raises, as the ADSI provider of IIS reported them (HRESULTs as the
// signed numbers VB's Err.Number shows), and the one way they are raised. File failures of the store itself raise the
// scripting layer's file errors (FileError.h) instead.

#include "platform/automation/Error.h"

#include <string>

namespace wq::platform::iis {

namespace AdsError {
inline constexpr long PathNotFound = -2147024893;          // 0x80070003: no object of that class and name
inline constexpr long AlreadyExists = -2147024713;         // 0x800700B7: Create or CopyHere onto an existing name
inline constexpr long CorruptDocument = -2147023504;       // 0x80070570: a stored document that cannot be parsed
inline constexpr long PropertyNotSupported = -2147463162;  // 0x80005006: the object cannot hold that property
inline constexpr long BadParameter = -2147463160;          // 0x80005008: a bad class, name or control code
inline constexpr long ObjectUnbound = -2147463159;         // 0x80005009: the object is not stored yet
inline constexpr long CannotConvertDataType = -2147463156; // 0x8000500C: a value the store cannot keep
inline constexpr long PropertyNotFound = -2147463155;      // 0x8000500D: no value, own or inherited
inline constexpr long MethodNotSupported = 438;            // VB: object doesn't support this property or method
} // namespace AdsError

inline constexpr const char* kAdsSource = "Metabase";

[[noreturn]] inline void RaiseAds(long number, std::string description) {
    throw Error(number, kAdsSource, std::move(description));
}

} // namespace wq::platform::iis
