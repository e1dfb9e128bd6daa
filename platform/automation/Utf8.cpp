/*
 * Checks, decodes, encodes and case-maps UTF-8 text without consulting a locale. Decoding takes
 * the end of a sequence from NextBoundary, so a malformed one is passed over as a unit and the
 * caller's offset still moves on. Lower and Upper share one loop that decodes a code point, maps
 * it and appends the result. Both directions read the same table of upper-case letters, ToLower by
 * adding a row's delta and ToUpper by subtracting it, so a changed row affects both.
 */
#include "platform/automation/Utf8.h"

#include <cstdint>
#include <cstring>

namespace wq::platform::utf8 {

bool IsValid(std::string_view s) noexcept {
    // Pages are mostly ASCII: eight bytes at a time while none has its high bit set, a sequence at a time else.
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::size_t length = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s.size() - i >= sizeof(std::uint64_t)) {
            std::uint64_t word;
            // Copied rather than read through a cast pointer, because after a multi-byte sequence
            // i can have any alignment. The mask is the same in each byte, so byte order does not
            // matter.
            std::memcpy(&word, s.data() + i, sizeof word);
            if ((word & kHighBits) == 0) {
                i += sizeof word;
                continue;
            }
        }
        if (!DecodeAt(s, i, length))
            return false;
        i += length;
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

// Gaps between rows leave letters unmapped. 0xD7 is in no row, so ToUpper keeps 0xF7; 0x3A2 is in
// none either, so the final sigma 0x3C2 stays as it is. A row with step 2 must begin on an
// upper-case letter, since InRange counts from there.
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
    // With step 2 the remainder separates the two cases: from 0x100, 0x102 passes and its
    // neighbour 0x101 does not.
    return cp >= r.first && cp <= r.last && (cp - r.first) % static_cast<char32_t>(r.step) == 0;
}

template <class Map> std::string MapCase(std::string_view s, Map map) {
    std::string out;
    // The table's mappings keep the encoded length, so this reservation is enough.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t cp = Decode(s, i);
        // Decode returns U+FFFD both for a malformed sequence and for a real U+FFFD in the text;
        // the source bytes tell them apart.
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
    std::size_t length = 0;
    const auto cp = DecodeAt(s, start, length);
    // The decoded sequence must reach exactly to the next lead byte. For 'A' followed by a stray
    // 0x80, end is 2 but the sequence covers 1 byte, so the pair yields U+FFFD.
    return cp && start + length == end ? *cp : 0xFFFD;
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
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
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
        // Assume cp is the lower-case partner in this row and step back; the guess counts only if
        // it lands on one of the row's upper-case letters. 0x101 gives 0x100 and matches, while
        // 0x102 gives 0x101 and does not.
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
