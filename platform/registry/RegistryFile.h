#pragma once
// The text form of the installation's registry values: an INI-like file with a section per key.
//
//   ; comments and blank lines are kept as they are
//   [Software\Kestrova\wendquill]
//   "CONN_STR"="Server=localhost;Uid=wq;Pwd=...;"
//   "Retries"=3
//   @="the key's default value"
//
// A text value is written in double quotes with the escapes \\ \" \n \r \t; a whole number (a 32-bit DWORD) is
// written in decimal without quotes. Hand-written lines may leave names and texts unquoted (Name=some text, the
// text trimmed); an unquoted value written as a decimal whole number (no sign but "-", no leading zero) is a number.
// Key paths and value names compare case-insensitively and keep the spelling they were first written with; "\"
// separates the steps of a key path and separators at either end do not count.

#include "platform/automation/Variant.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {

class RegistryFile {
public:
    // Parses the text; raises 5 naming the file and the line for a line that is neither comment, section nor value,
    // or a value before the first section (the message then names the value). `fileName` is only for the message.
    static RegistryFile Parse(std::string_view text, std::string_view fileName);

    // The value (a String or a Long), nullopt when the key or the value is missing.
    std::optional<Variant> Find(std::string_view keyPath, std::string_view name) const;
    // The number (from 1) of the line that holds the value in the parsed text; nullopt when the key or the value is
    // missing, or the value was added by Set.
    std::optional<std::size_t> LineOf(std::string_view keyPath, std::string_view name) const;
    // Sets a value, adding the key's section and the value when they are missing. `value` is a String or a Long.
    void Set(std::string_view keyPath, std::string_view name, const Variant& value);

    std::string Text() const;

private:
    struct Line {
        enum class Kind { Verbatim, Section, Value } kind = Kind::Verbatim;
        std::string text;       // Verbatim: the line; Section: the key path; Value: the value name
        std::string folded;     // Section and Value: the case-folded key path or name
        Variant value;          // Value only
        std::size_t number = 0; // the line's number in the parsed text; 0 for a line added since
    };

    // Index of the key's section line (nullopt: no such key).
    std::optional<std::size_t> FindSection(std::string_view foldedKey) const;
    // Index of the value's line (nullopt: no such key or value).
    std::optional<std::size_t> FindValue(std::string_view keyPath, std::string_view name) const;

    std::vector<Line> lines_;
};

} // namespace wq::platform
