#pragma once
// How the page reads a feature's settings: missing or empty values read as empty text, false and the default
// number.

#include "core/features/Feature.h"
#include "core/features/Navigation.h"
#include "page/PageCommon.h"

#include <string>
#include <string_view>

namespace wq::page::settings {

inline std::string Text(wq::Feature& feature, std::string_view name) {
    return wq::Navigation::SettingText(feature.GetSetting(name));
}
inline bool True(wq::Feature& feature, std::string_view name) {
    return wq::Navigation::SettingFlag(feature.GetSetting(name));
}
inline long Long(wq::Feature& feature, std::string_view name, long defaultValue) {
    return Common::ToLong(feature.GetSetting(name), defaultValue);
}

} // namespace wq::page::settings
