#include "core/request/installation/Registry.h"

#include "platform/automation/Error.h"
#include "platform/registry/Registry.h"

namespace wq {

void Registry::SetStringKeyValue(std::string_view keyPath, std::string_view valueName, std::string_view value) {
    platform::Registry().SetStringKeyValue(keyPath, valueName, value);
}

std::string Registry::GetStringKeyValue(std::string_view keyPath, std::string_view valueName) {
    return platform::Registry().GetStringKeyValue(keyPath, valueName);
}

void Registry::SetValue(RegistryHive hive, std::string_view keyPath, std::string_view valueName,
                        const platform::Variant& value) {
    // The classes hive is the system's table of content types: it is read, never written, so a
    // write there would be lost without a word.
    if (hive == RegistryHive::HKEY_CLASSES_ROOT) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Registry", "The classes hive cannot be written.");
    }
    platform::Registry().SetValue(keyPath, valueName, value);
}

std::string Registry::GetClassesValue(std::string_view keyPath, std::string_view valueName) {
    return platform::Registry().GetClassesValue(keyPath, valueName);
}

platform::Variant Registry::GetValue(RegistryHive hive, std::string_view keyPath, std::string_view valueName) {
    if (hive == RegistryHive::HKEY_CLASSES_ROOT) {
        return platform::Variant(GetClassesValue(keyPath, valueName));
    }
    return platform::Registry().GetValue(keyPath, valueName);
}

} // namespace wq
