#pragma once
// What the schema and data steps need of a feature object of a site.

#include "platform/automation/Variant.h"

#include <string_view>

namespace wq {

class ISiteFeature {
public:
    virtual ~ISiteFeature() = default;
    virtual platform::Variant GetSetting(std::string_view settingName) = 0;
    virtual void ShutDown() = 0;
};

} // namespace wq
