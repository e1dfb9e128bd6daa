#pragma once
// VB's string functions over UTF-8 text. Every position and length counts code points
// (never bytes) and no function splits a multi-byte sequence. Positions are 1-based as in VB.
//
// Binary compare orders by code point. Text compare folds case first with the simple
// one-to-one mapping of Utf8.h (ASCII, Latin-1 and Latin Extended, Greek, Cyrillic, Armenian;
// no locale, no length-changing mappings such as German sharp s), so "Äpfel" and "äpfel" are
// equal and "ß" equals only itself.
//
// Arguments VB rejects raise 5 (Invalid procedure call or argument): a negative length or
// count, a start position below 1, an empty text for Asc, a value that is no code point for Chr.

#include "platform/automation/Variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {

enum class CompareMode {
    Binary = 0, // vbBinaryCompare
    Text = 1,   // vbTextCompare
};

// Number of code points.
long Len(std::string_view s);
std::string Left(std::string_view s, long length);
std::string Right(std::string_view s, long length);
// From code point `start` (1-based) to the end, or `length` code points; "" past the end.
std::string Mid(std::string_view s, long start);
std::string Mid(std::string_view s, long start, long length);

// Position (1-based) of the first `find` in `s` at or after `start`, 0 when there is none.
// An empty `find` gives `start` (0 when start is past Len(s) + 1).
long InStr(std::string_view s, std::string_view find, CompareMode compare = CompareMode::Binary);
long InStr(long start, std::string_view s, std::string_view find, CompareMode compare = CompareMode::Binary);
// Position of the last `find` that lies wholly within the first `start` code points
// (start -1: all of `s`); 0 when there is none or start is past Len(s).
long InStrRev(std::string_view s, std::string_view find, long start = -1, CompareMode compare = CompareMode::Binary);

std::string LCase(std::string_view s);
std::string UCase(std::string_view s);
// Spaces only (not tabs or line breaks), as VB.
std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);

// VB's Replace: the text from code point `start` on (the part before `start` is dropped, as
// VB does), with the first `count` occurrences of `find` (-1: all) replaced, left to right
// and without overlapping. An empty `find` replaces nothing.
std::string Replace(std::string_view s, std::string_view find, std::string_view replaceWith, long start = 1,
                    long count = -1, CompareMode compare = CompareMode::Binary);

// VB's Split: "" gives no parts; an empty delimiter gives `s` as the only part; with
// `limit` >= 1 at most that many parts, the last holding the rest (limit 0 gives no parts).
std::vector<std::string> Split(std::string_view s, std::string_view delimiter = " ", long limit = -1,
                               CompareMode compare = CompareMode::Binary);
std::string Join(const std::vector<std::string>& parts, std::string_view delimiter = " ");
// Every element through CStr (Null raises 94).
std::string Join(const VariantArray& parts, std::string_view delimiter = " ");

// -1, 0 or 1.
int StrComp(std::string_view a, std::string_view b, CompareMode compare = CompareMode::Binary);

std::string Space(long count);
// `count` times the code point `ch`, or the first code point of `ch` (VB's String function).
std::string String(long count, char32_t ch);
std::string String(long count, std::string_view ch);
std::string StrReverse(std::string_view s);

// The first code point of `s`, and the text of one code point (VB's AscW and ChrW, over
// the whole Unicode range). Malformed UTF-8 reads as U+FFFD.
long Asc(std::string_view s);
std::string Chr(long codePoint);

} // namespace wq::platform
