/*
 * Forwards registry reads and writes to a platform registry object made anew for each call, so no
 * state is held between calls. Only reading through GetValue looks at the hive.
 */
#include "core/request/Registry.h"

#include "platform/registry/Registry.h"

namespace wq {

void Registry::SetStringKeyValue(std::string_view keyPath, std::string_view valueName, std::string_view value) {
    platform::Registry().SetStringKeyValue(keyPath, valueName, value);
}

std::string Registry::GetStringKeyValue(std::string_view keyPath, std::string_view valueName) {
    return platform::Registry().GetStringKeyValue(keyPath, valueName);
}

// The hive is left unnamed because it is not passed on: the key path and value name alone select
// the entry.
void Registry::SetValue(RegistryHive, std::string_view keyPath, std::string_view valueName,
                        const platform::Variant& value) {
    platform::Registry().SetValue(keyPath, valueName, value);
}

std::string Registry::GetClassesValue(std::string_view keyPath, std::string_view valueName) {
    return platform::Registry().GetClassesValue(keyPath, valueName);
}

platform::Variant Registry::GetValue(RegistryHive hive, std::string_view keyPath, std::string_view valueName) {
    // Classes entries have their own text lookup, wrapped here in a Variant; other hives share the
    // path-based one.
    if (hive == RegistryHive::HKEY_CLASSES_ROOT) {
        return platform::Variant(GetClassesValue(keyPath, valueName));
    }
    return platform::Registry().GetValue(keyPath, valueName);
}

} // namespace wq
