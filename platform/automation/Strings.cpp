/*
 * Implements VB's string functions on UTF-8 bytes while counting in code points. Simple slicing
 * turns a code point index into a byte offset and cuts the original text there. Searching decodes
 * both texts into code points, folded for text compare, and where pieces of the text are returned,
 * a table of byte offsets leads back from a match to the original bytes. Results are therefore cut
 * from the unfolded input, and a caseless search does not change the case of what it leaves.
 * Arguments are checked before they are cast to unsigned types.
 */
#include "platform/automation/Strings.h"

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"

namespace wq::platform {

namespace {

[[noreturn]] void RaiseInvalid(const char* source) {
    throw Error(ErrorNumber::InvalidProcedureCall, source, "Invalid procedure call or argument");
}

bool IsContinuation(char c) {
    return !utf8::IsLead(static_cast<unsigned char>(c));
}

// The text as code points (case-folded for text compare), with the byte offset where each
// one starts and a last entry of s.size(). Slicing by these offsets keeps the original bytes,
// malformed ones included. Stray continuation bytes at the start belong to the first unit,
// as utf8::ByteOffset counts them.
struct Units {
    std::u32string points;
    std::vector<std::size_t> offsets;

    // Decode moves i past the unit it reads, so points and offsets grow in step: "aäb" gives three
    // points and the offsets 0, 1, 3, 4. Folding maps one code point to one, which keeps the
    // indexes aligned. The closing offset lets unit k be cut as offsets[k] to offsets[k + 1], even
    // for the last unit.
    Units(std::string_view s, CompareMode compare) {
        std::size_t i = 0;
        while (i < s.size()) {
            offsets.push_back(i);
            const char32_t cp = utf8::Decode(s, i);
            points.push_back(compare == CompareMode::Text ? utf8::ToLower(cp) : cp);
        }
        offsets.push_back(s.size());
    }
    long Size() const { return static_cast<long>(points.size()); }
};

std::u32string Fold(std::string_view s, CompareMode compare) {
    return Units(s, compare).points;
}

// Takes a 0-based index that callers have already checked: a negative one would become a huge
// unsigned number. Callers pass the result to substr, which throws if it exceeds the size, so an
// index past the end has to give s.size().
std::size_t Offset(std::string_view s, long index) {
    return utf8::ByteOffset(s, static_cast<std::size_t>(index));
}

} // namespace

long Len(std::string_view s) {
    // A continuation byte at the front has no lead byte to be counted by, so it adds one unit.
    return static_cast<long>(utf8::Length(s)) + (!s.empty() && IsContinuation(s.front()) ? 1 : 0);
}

std::string Left(std::string_view s, long length) {
    if (length < 0)
        RaiseInvalid("Left");
    return std::string(s.substr(0, Offset(s, length)));
}

std::string Right(std::string_view s, long length) {
    if (length < 0)
        RaiseInvalid("Right");
    const long size = Len(s);
    if (length >= size)
        return std::string(s);
    // Since length < size here, the index is positive. Right("häuser", 2) has size 6 and cuts at
    // index 4, which is byte 5 because "ä" takes two bytes, giving "er".
    return std::string(s.substr(Offset(s, size - length)));
}

std::string Mid(std::string_view s, long start) {
    if (start < 1)
        RaiseInvalid("Mid");
    return std::string(s.substr(Offset(s, start - 1)));
}

std::string Mid(std::string_view s, long start, long length) {
    if (start < 1 || length < 0)
        RaiseInvalid("Mid");
    const std::size_t from = Offset(s, start - 1);
    // The length is counted from the start of the rest, so no sum of start and length is formed
    // that could overflow with a very large length.
    const std::string_view rest = s.substr(from);
    return std::string(rest.substr(0, Offset(rest, length)));
}

long InStr(std::string_view s, std::string_view find, CompareMode compare) {
    return InStr(1, s, find, compare);
}

long InStr(long start, std::string_view s, std::string_view find, CompareMode compare) {
    if (start < 1)
        RaiseInvalid("InStr");
    const std::u32string text = Fold(s, compare);
    // The position just after the last code point is still allowed, so an empty find at start 4 in
    // "abc" gives 4, while start 5 gives 0.
    if (start > static_cast<long>(text.size()) + 1)
        return 0;
    if (find.empty())
        return start;
    const std::size_t at = text.find(Fold(find, compare), static_cast<std::size_t>(start - 1));
    return at == std::u32string::npos ? 0 : static_cast<long>(at) + 1;
}

long InStrRev(std::string_view s, std::string_view find, long start, CompareMode compare) {
    if (start < 1 && start != -1)
        RaiseInvalid("InStrRev");
    std::u32string text = Fold(s, compare);
    if (start == -1)
        start = static_cast<long>(text.size());
    if (start > static_cast<long>(text.size()))
        return 0;
    if (find.empty())
        return start;
    // Cutting the tail off keeps a match from reaching past start. InStrRev("abcabc", "bc", 5)
    // searches "abcab" and gives 2, because the later "bc" is no longer whole.
    text.resize(static_cast<std::size_t>(start));
    const std::size_t at = text.rfind(Fold(find, compare));
    return at == std::u32string::npos ? 0 : static_cast<long>(at) + 1;
}

std::string LCase(std::string_view s) {
    return utf8::Lower(s);
}

std::string UCase(std::string_view s) {
    return utf8::Upper(s);
}

std::string LTrim(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

std::string RTrim(std::string_view s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

std::string Trim(std::string_view s) {
    // RTrim's temporary string lives until the whole expression ends, so the view LTrim takes of
    // it stays valid, and LTrim returns its own copy.
    return LTrim(RTrim(s));
}

std::string Replace(std::string_view s, std::string_view find, std::string_view replaceWith, long start, long count,
                    CompareMode compare) {
    if (start < 1 || count < -1)
        RaiseInvalid("Replace");
    const std::string_view rest = s.substr(Offset(s, start - 1));
    if (find.empty() || count == 0)
        return std::string(rest);
    // Both texts must be valid: a find that is a lone continuation byte, for example, could
    // otherwise match in the middle of a character.
    if (compare == CompareMode::Binary && utf8::IsValid(rest) && utf8::IsValid(find)) {
        // In valid UTF-8 a byte match of valid UTF-8 starts and ends on code points: the same matches, undecoded
        // (the widgets and formatters replace tags in every text of a page this way).
        std::string out;
        std::size_t copied = 0;
        long done = 0;
        for (std::size_t at = rest.find(find); at != std::string_view::npos && (count == -1 || done < count);
             at = rest.find(find, copied)) {
            out.append(rest.substr(copied, at - copied));
            out.append(replaceWith);
            // The search resumes after the match and never looks at the inserted text, so
            // replacing "a" with "aa" ends, and replacing "aa" in "aaa" with "b" gives "ba".
            copied = at + find.size();
            ++done;
        }
        out.append(rest.substr(copied));
        return out;
    }
    const Units text(rest, compare);
    const std::u32string pattern = Fold(find, compare);
    std::string out;
    std::size_t copied = 0; // unit index up to which `rest` is in `out`
    std::size_t at = 0;
    long done = 0;
    // Here at and copied are unit indexes, and offsets turns them into byte positions in rest. The
    // pattern is not empty, so each match moves at forward. After a match at the very end, copied
    // equals the number of units and the closing offset makes the final append empty.
    while ((count == -1 || done < count) && (at = text.points.find(pattern, at)) != std::u32string::npos) {
        out.append(rest.substr(text.offsets[copied], text.offsets[at] - text.offsets[copied]));
        out.append(replaceWith);
        at += pattern.size();
        copied = at;
        ++done;
    }
    out.append(rest.substr(text.offsets[copied]));
    return out;
}

std::vector<std::string> Split(std::string_view s, std::string_view delimiter, long limit, CompareMode compare) {
    if (limit < -1)
        RaiseInvalid("Split");
    std::vector<std::string> parts;
    if (s.empty() || limit == 0)
        return parts;
    if (delimiter.empty() || limit == 1) {
        parts.emplace_back(s);
        return parts;
    }
    const Units text(s, compare);
    const std::u32string pattern = Fold(delimiter, compare);
    std::size_t from = 0;
    std::size_t at = 0;
    // Stops one part short of the limit, because the rest is added after the loop: "a,b,c" with
    // limit 2 gives "a" and "b,c". Adjacent or trailing delimiters give empty parts, so "a," gives
    // "a" and "".
    while ((limit == -1 || static_cast<long>(parts.size()) < limit - 1) &&
           (at = text.points.find(pattern, from)) != std::u32string::npos) {
        parts.emplace_back(s.substr(text.offsets[from], text.offsets[at] - text.offsets[from]));
        from = at + pattern.size();
    }
    parts.emplace_back(s.substr(text.offsets[from]));
    return parts;
}

std::string Join(const std::vector<std::string>& parts, std::string_view delimiter) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.append(delimiter);
        out.append(parts[i]);
    }
    return out;
}

std::string Join(const VariantArray& parts, std::string_view delimiter) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.append(delimiter);
        out.append(CStr(parts[i]));
    }
    return out;
}

int StrComp(std::string_view a, std::string_view b, CompareMode compare) {
    // Code point by code point as the folded texts would compare, without making them: pages compare short
    // texts (a flag, a name) on every request.
    std::size_t i = 0;
    std::size_t j = 0;
    // Each pass reads one code point from both texts, and the first difference decides. "B"
    // against "a" gives -1 in binary compare (66 < 97) but 1 in text compare, where "b" meets "a".
    while (i < a.size() && j < b.size()) {
        char32_t x = utf8::Decode(a, i);
        char32_t y = utf8::Decode(b, j);
        if (compare == CompareMode::Text) {
            x = utf8::ToLower(x);
            y = utf8::ToLower(y);
        }
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // The shared part is equal, so the longer text is the greater: "abc" against "ab" gives 1.
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

std::string Space(long count) {
    if (count < 0)
        RaiseInvalid("Space");
    return std::string(static_cast<std::size_t>(count), ' ');
}

std::string String(long count, char32_t ch) {
    // Surrogates (D800 to DFFF) are refused because they are not characters of their own and have
    // no valid UTF-8 form.
    if (count < 0 || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        RaiseInvalid("String");
    std::string one;
    utf8::Append(one, ch);
    std::string out;
    out.reserve(one.size() * static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i)
        out += one;
    return out;
}

std::string String(long count, std::string_view ch) {
    if (count < 0 || ch.empty())
        RaiseInvalid("String");
    // Taken as bytes rather than decoded and encoded again, so a malformed first unit is repeated
    // as it stands.
    const std::string_view one = ch.substr(0, Offset(ch, 1));
    std::string out;
    out.reserve(one.size() * static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i)
        out += one;
    return out;
}

std::string StrReverse(std::string_view s) {
    const Units text(s, CompareMode::Binary);
    std::string out;
    out.reserve(s.size());
    // The test compares k before lowering it, so the body runs down to unit 0 without the unsigned
    // index wrapping. Whole units are copied, which keeps the bytes of a multi-byte character in
    // order.
    for (std::size_t k = text.points.size(); k-- > 0;)
        out.append(s.substr(text.offsets[k], text.offsets[k + 1] - text.offsets[k]));
    return out;
}

long Asc(std::string_view s) {
    if (s.empty())
        RaiseInvalid("Asc");
    std::size_t i = 0;
    return static_cast<long>(utf8::Decode(s, i));
}

std::string Chr(long codePoint) {
    if (codePoint < 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        RaiseInvalid("Chr");
    std::string out;
    utf8::Append(out, static_cast<char32_t>(codePoint));
    return out;
}

} // namespace wq::platform
