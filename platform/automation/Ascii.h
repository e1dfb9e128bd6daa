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

// `s` without the white space (IsSpace) at either end.
constexpr std::string_view Trim(std::string_view s) noexcept {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

constexpr char Lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = Lower(c);
    return out;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

} // namespace wq::platform::ascii
