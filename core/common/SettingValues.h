#pragma once
// The truth of a feature setting or a template setting: True only for a value that reads as True (a Boolean, a
// number other than 0, a text such as "True" or "-1"); a missing, Null or Empty value and one that is no truth value
// (a text such as "yes") read False rather than raising.

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"

namespace wq {

inline bool SettingIsTrue(const platform::Variant& value) {
    if (value.IsEmpty() || value.IsNull()) {
        return false;
    }
    try {
        return platform::CBool(value);
    } catch (const Error&) {
        return false;
    }
}

} // namespace wq
