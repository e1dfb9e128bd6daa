#include "platform/automation/Utf8.h"

namespace wq::platform::utf8 {

bool IsValid(std::string_view s) noexcept {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

namespace {

// Ranges of upper-case letters and how each maps to its lower-case partner: with step 1
// every code point of [first, last] moves by delta; with step 2 the upper-case letters are
// first, first + 2, ... and each lower-case one follows its upper-case one.
struct CaseRange {
    char32_t first;
    char32_t last;
    int delta;
    int step;
};

constexpr CaseRange caseRanges[] = {
    {0x41, 0x5A, 32, 1},     {0xC0, 0xD6, 32, 1},     {0xD8, 0xDE, 32, 1},     {0x100, 0x12E, 1, 2},
    {0x132, 0x136, 1, 2},    {0x139, 0x147, 1, 2},    {0x14A, 0x176, 1, 2},    {0x178, 0x178, 0xFF - 0x178, 1},
    {0x179, 0x17D, 1, 2},    {0x200, 0x21E, 1, 2},    {0x222, 0x232, 1, 2},    {0x386, 0x386, 0x26, 1},
    {0x388, 0x38A, 0x25, 1}, {0x38C, 0x38C, 0x40, 1}, {0x38E, 0x38F, 0x3F, 1}, {0x391, 0x3A1, 0x20, 1},
    {0x3A3, 0x3AB, 0x20, 1}, {0x400, 0x40F, 0x50, 1}, {0x410, 0x42F, 0x20, 1}, {0x460, 0x480, 1, 2},
    {0x48A, 0x4BE, 1, 2},    {0x4C1, 0x4CD, 1, 2},    {0x4D0, 0x52E, 1, 2},    {0x531, 0x556, 0x30, 1},
    {0x1E00, 0x1E94, 1, 2},  {0x1EA0, 0x1EFE, 1, 2},
};

bool InRange(const CaseRange& r, char32_t cp) noexcept {
    return cp >= r.first && cp <= r.last && (cp - r.first) % static_cast<char32_t>(r.step) == 0;
}

template <class Map> std::string MapCase(std::string_view s, Map map) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t cp = Decode(s, i);
        if (cp == 0xFFFD && s.substr(start, i - start) != "\xEF\xBF\xBD")
            out.append(s.substr(start, i - start)); // malformed: keep the bytes
        else
            Append(out, map(cp));
    }
    return out;
}

} // namespace

char32_t Decode(std::string_view s, std::size_t& offset) noexcept {
    const std::size_t start = offset;
    const std::size_t end = NextBoundary(s, offset);
    offset = end;
    if (start >= s.size())
        return 0xFFFD;
    const auto c = static_cast<unsigned char>(s[start]);
    if (c < 0x80)
        return end == start + 1 ? c : 0xFFFD;
    const std::size_t len = SequenceLength(c);
    if (len == 1 || end - start != len || !IsValid(s.substr(start, len)))
        return 0xFFFD;
    char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[start + k]) & 0x3F);
    return cp;
}

void Append(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t ToLower(char32_t cp) noexcept {
    if (cp < 0x80)
        return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    for (const auto& r : caseRanges)
        if (InRange(r, cp))
            return static_cast<char32_t>(static_cast<int>(cp) + r.delta);
    return cp;
}

char32_t ToUpper(char32_t cp) noexcept {
    if (cp < 0x80)
        return cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
    for (const auto& r : caseRanges) {
        const auto upper = static_cast<char32_t>(static_cast<int>(cp) - r.delta);
        if (InRange(r, upper))
            return upper;
    }
    return cp;
}

std::string Lower(std::string_view s) {
    return MapCase(s, [](char32_t cp) { return ToLower(cp); });
}

std::string Upper(std::string_view s) {
    return MapCase(s, [](char32_t cp) { return ToUpper(cp); });
}

} // namespace wq::platform::utf8
