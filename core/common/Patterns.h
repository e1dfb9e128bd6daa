#pragma once
// The regular expressions of the helper module and Utilities: one made from a pattern and its
// flags. Compiled patterns come from the process-wide cache, so making one per call is cheap.

#include "platform/regexp/RegExp.h"

#include <string>
#include <string_view>

namespace wq::patterns {

inline platform::RegExp MakeRegExp(std::string_view pattern, bool global = false, bool ignoreCase = false) {
    platform::RegExp regExp;
    regExp.Pattern(pattern);
    regExp.Global(global);
    regExp.IgnoreCase(ignoreCase);
    return regExp;
}

// A pattern that matches the text literally: every character with a meaning in a pattern escaped.
inline std::string EscapeForPattern(std::string_view text) {
    static constexpr std::string_view kSpecial = R"(\^$.|?*+()[]{}/-)";
    std::string result;
    result.reserve(text.size() * 2);
    for (const char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) {
            result += '\\';
        }
        result += c;
    }
    return result;
}

// A plain SQL identifier ([A-Za-z_][A-Za-z0-9_]*): the only table or column names that callers may hand in
// to be written into a statement.
inline bool IsSqlIdentifier(std::string_view name) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (name.empty() || !letter(name.front())) {
        return false;
    }
    for (const char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return true;
}

} // namespace wq::patterns
