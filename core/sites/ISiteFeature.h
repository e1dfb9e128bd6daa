#pragma once
// A feature as the hosting code and the other subsystems see it, without depending on the
// feature class: `Feature` implements it. The slots keep their fixed order; every member of the
// interface itself gives the empty value of its type and does nothing else, so a double
// overrides only what it needs.
//
// A caller that obtains one ends its use with ShutDown and then drops the reference.

#include "core/features/FeatureTypes.h"
#include "platform/automation/Variant.h"

#include <string>
#include <string_view>

namespace wq {

class ISiteFeature {
public:
    virtual ~ISiteFeature() = default;

    // The named setting of the feature; Empty when it has none.
    virtual platform::Variant GetSetting(std::string_view settingName) {
        (void)settingName;
        return {};
    }
    // 0 when the feature does not exist.
    virtual long FeatureId() { return 0; }
    virtual std::string FeatureName() { return {}; }
    // The parent navigation id.
    virtual long ParentId() { return 0; }
    virtual long NavigationId() { return 0; }
    // A ComponentIdEnum value.
    virtual long ComponentId() { return 0; }
    // The page file name of the component.
    virtual std::string ComponentFile() { return {}; }
    // The navigation ancestors list.
    virtual std::string Ancestors() { return {}; }
    // The site the feature belongs to.
    virtual long SiteId() { return 0; }
    // Deletes the feature on behalf of the user.
    virtual void Delete(long userId) { (void)userId; }
    virtual void SetSetting(std::string_view settingName, std::string_view settingType,
                            const platform::Variant& settingValue) {
        (void)settingName, (void)settingType, (void)settingValue;
    }
    virtual long GetStandardLongSetting(FeatureSettingTypeEnum type) {
        (void)type;
        return 0;
    }
    virtual void SetStandardLongSetting(FeatureSettingTypeEnum type, long value) { (void)type, (void)value; }
    // Writes the settings changed with SetSetting.
    virtual void UpdateSettings() {}
    // Releases the feature's references.
    virtual void ShutDown() {}
};

} // namespace wq
