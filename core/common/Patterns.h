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

} // namespace wq::patterns
