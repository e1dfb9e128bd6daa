#pragma once
// UTF-8 positions: every string helper of the system counts code points, never bytes,
// and never splits a multi-byte sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace wq::platform::utf8 {

// True for a byte that starts a code point (not a continuation byte 10xxxxxx).
constexpr bool IsLead(unsigned char c) noexcept {
    return (c & 0xC0) != 0x80;
}

// Byte length of the sequence that starts with `c` (1 for an invalid lead byte).
constexpr std::size_t SequenceLength(unsigned char c) noexcept {
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Number of code points in `s`.
inline std::size_t Length(std::string_view s) noexcept {
    std::size_t n = 0;
    for (unsigned char c : s)
        n += IsLead(c) ? 1 : 0;
    return n;
}

// Byte offset of code point `index` (0-based); s.size() when the text is shorter.
inline std::size_t ByteOffset(std::string_view s, std::size_t index) noexcept {
    std::size_t i = 0;
    while (i < s.size() && index > 0) {
        ++i;
        while (i < s.size() && !IsLead(static_cast<unsigned char>(s[i])))
            ++i;
        --index;
    }
    return i;
}

// Code-point index of byte offset `offset` (the offset must lie on a sequence boundary).
inline std::size_t CodePointIndex(std::string_view s, std::size_t offset) noexcept {
    return Length(s.substr(0, offset < s.size() ? offset : s.size()));
}

// Byte offset just past the code point starting at `offset`.
inline std::size_t NextBoundary(std::string_view s, std::size_t offset) noexcept {
    if (offset >= s.size())
        return s.size();
    ++offset;
    while (offset < s.size() && !IsLead(static_cast<unsigned char>(s[offset])))
        ++offset;
    return offset;
}

// True when `s` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool IsValid(std::string_view s) noexcept;

// Code point starting at `offset`, moving `offset` past it. A malformed sequence yields
// U+FFFD and moves to the next lead byte, so callers never loop and never split a sequence.
char32_t Decode(std::string_view s, std::size_t& offset) noexcept;

// Appends the UTF-8 form of `cp` (U+FFFD for a surrogate or a value past U+10FFFF).
void Append(std::string& out, char32_t cp);

// Simple one-to-one case mapping, the same wherever the program runs (never the user's
// locale): ASCII, Latin-1, Latin Extended-A, the pairs of Latin Extended-B U+0200-U+0233,
// Latin Extended Additional, Greek, Cyrillic and Armenian. Mappings that change the length or
// need context (German sharp s, Turkish dotted/dotless i, final sigma) are left alone.
char32_t ToLower(char32_t cp) noexcept;
char32_t ToUpper(char32_t cp) noexcept;

// `s` with every code point mapped by ToLower / ToUpper; malformed bytes are kept as they are.
std::string Lower(std::string_view s);
std::string Upper(std::string_view s);

} // namespace wq::platform::utf8
