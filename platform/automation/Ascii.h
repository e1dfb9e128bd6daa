#pragma once
// ASCII case folding, for names and keywords that compare without regard to the case of ASCII letters while
// every other byte (and so every non-ASCII character) compares exactly.

#include <cstddef>
#include <string>
#include <string_view>

namespace wq::platform::ascii {

// A space, tab, carriage return or line feed: the white space between the words of a criteria or settings text.
constexpr bool IsSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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
