#pragma once
// Decoding and encoding single UTF-8 code points, for the file layers that fold names and convert old text files.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wq::platform::codepoint {

// The well-formed UTF-8 sequence at byte `i` of `s` and its byte length; nullopt for an invalid sequence
// (overlong forms, surrogates, values past U+10FFFF, cut-off sequences).
inline std::optional<char32_t> DecodeAt(std::string_view s, std::size_t i, std::size_t& length) noexcept {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    if (c < 0x80) {
        length = 1;
        return c;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        cp = c & 0x07;
    } else {
        return std::nullopt;
    }
    if (i + length > s.size())
        return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return std::nullopt;
    return cp;
}

// Appends the UTF-8 form of `cp` (a Unicode scalar value) to `out`.
inline void Append(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace wq::platform::codepoint
