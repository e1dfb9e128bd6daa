#pragma once
// The installation's registry values (connection settings under the local-machine key) and the
// content types of file extensions (the classes key), kept by the platform's registry layer.

#include "platform/automation/Variant.h"

#include <string>
#include <string_view>

namespace wq {

enum class RegistryHive { HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE };

class Registry {
public:
    void SetStringKeyValue(std::string_view keyPath, std::string_view valueName, std::string_view value);
    std::string GetStringKeyValue(std::string_view keyPath, std::string_view valueName);
    // Texts and whole numbers; any other kind raises "Unsupported value type". A failed write raises,
    // and so does a write to the classes hive (it is read only).
    void SetValue(RegistryHive hive, std::string_view keyPath, std::string_view valueName,
                  const platform::Variant& value);
    std::string GetClassesValue(std::string_view keyPath, std::string_view valueName);
    // Empty when the key or value is missing.
    platform::Variant GetValue(RegistryHive hive, std::string_view keyPath, std::string_view valueName);
};

// The key of the installation's own values.
inline constexpr std::string_view kInstallationKey = "Software\\Kestrova\\wendquill";

} // namespace wq
