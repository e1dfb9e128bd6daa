#pragma once
// The installation's registry values, kept in one settings file instead of the Windows registry.
//
// The file is $WQ_REGISTRY when that is set, else "registry.conf" in the installation root (Paths::WQPath(), which is
// $WQ_ROOT when set); its format is RegistryFile's. Key paths and value names are case-insensitive. A change rewrites
// the whole file atomically (a temporary file beside it, then a rename; TemporarySibling, so one left by a killed
// writer goes with the next write), with mode 0600 because it holds the connection string; changes from several threads
// or processes are serialised by a lock file beside it ("<file>.lock"), so none is lost. Reading a file that is missing
// gives empty values; a file that cannot be read or parsed raises, and so does every write that fails: a write never
// reports success it did not have.
//
// Two values the system reads at start can come from the environment instead, so tests and a development server
// need no file: a value named "CONN_STR" is $WQ_CONN_STR and one named "LOG_DSN" is $WQ_LOG_DSN, under any key,
// whenever the variable is set and not empty.
//
// The classes hive is answered from a mime.types table (MimeTypes): only the "Content Type" of an extension.
//
// One object may be used from several threads.

#include "platform/automation/Variant.h"
#include "platform/registry/MimeTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {

class Registry {
public:
    // The installation's settings file and /etc/mime.types; the file's name is taken now.
    Registry();
    // A given settings file and mime.types table (for tests and tools).
    explicit Registry(std::string settingsFile, std::string mimeTypesFile = "/etc/mime.types");

    // The text of a value ("" when the key or the value is missing; a number in decimal).
    std::string GetStringKeyValue(std::string_view keyPath, std::string_view name) const;
    void SetStringKeyValue(std::string_view keyPath, std::string_view name, std::string_view value) const;

    // A value as it is kept: a String, a Long, or Empty when the key or the value is missing.
    Variant GetValue(std::string_view keyPath, std::string_view name) const;
    // Keeps a String, or a whole number (Integer, Long, or a LongLong within the Long range) as a Long. The key is
    // created when it is missing. Any other kind raises 5 "Unsupported value type", a number out of range 6.
    void SetValue(std::string_view keyPath, std::string_view name, const Variant& value) const;

    // The classes hive: for `keyPath` ".ext" and `name` "Content Type" (any case) the content type of the
    // extension, "application/x-unknown" when the table does not know it; "" for any other value.
    std::string GetClassesValue(std::string_view keyPath, std::string_view name) const;

    const std::string& SettingsFile() const noexcept { return settingsFile_; }

    // How many writes of any settings file this process has made: a reader that keeps values may keep them while
    // this stays the same (another process's write it must find by reading again).
    static std::uint64_t Writes() noexcept;

    static constexpr std::string_view UnknownContentType = "application/x-unknown";

private:
    void Write(std::string_view keyPath, std::string_view name, const Variant& value) const;

    std::string settingsFile_;
    MimeTypes mimeTypes_;
};

// The items of a list value (TLS_PORTS, TRUSTED_PROXIES): the text split at commas and blanks, empty items dropped.
std::vector<std::string> ListItems(std::string_view text);

} // namespace wq::platform
