#pragma once
// ASCII white space and case folding: for names and keywords that compare without regard to the case of ASCII
// letters while every other byte (and so every non-ASCII character) compares exactly.

#include <cstddef>
#include <string>
#include <string_view>

namespace wq::platform::ascii {

// White space as the parsers of criteria, settings and messages take it: space, tab, carriage return, line feed.
constexpr bool IsSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The white space of IsSpace, as a set of characters.
inline constexpr std::string_view kSpaces = " \t\r\n";
// Spaces and tabs: the blanks around a value within one line.
inline constexpr std::string_view kBlanks = " \t";

// `s` without the characters of `characters` at either end; by default the white space (IsSpace).
constexpr std::string_view Trim(std::string_view s, std::string_view characters = kSpaces) noexcept {
    const auto first = s.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(characters) - first + 1);
}

constexpr char Lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = Lower(c);
    }
    return out;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace wq::platform::ascii
