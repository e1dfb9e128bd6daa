#include "core/request/Registry.h"

#include "platform/registry/Registry.h"

namespace wq {

// Every call goes to the installation's settings file through the platform layer, which also
// honours the environment overrides of the connection settings.

void Registry::SetStringKeyValue(std::string_view keyPath, std::string_view valueName, std::string_view value) {
    platform::Registry().SetStringKeyValue(keyPath, valueName, value);
}

std::string Registry::GetStringKeyValue(std::string_view keyPath, std::string_view valueName) {
    return platform::Registry().GetStringKeyValue(keyPath, valueName);
}

void Registry::SetValue(RegistryHive hive, std::string_view keyPath, std::string_view valueName,
                        const platform::Variant& value) {
    (void)hive;
    platform::Registry().SetValue(keyPath, valueName, value);
}

std::string Registry::GetClassesValue(std::string_view keyPath, std::string_view valueName) {
    return platform::Registry().GetClassesValue(keyPath, valueName);
}

platform::Variant Registry::GetValue(RegistryHive hive, std::string_view keyPath, std::string_view valueName) {
    if (hive == RegistryHive::HKEY_CLASSES_ROOT) {
        return platform::Variant(platform::Registry().GetClassesValue(keyPath, valueName));
    }
    return platform::Registry().GetValue(keyPath, valueName);
}

} // namespace wq
