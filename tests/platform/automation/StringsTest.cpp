/*
 * Pins the string functions to code points: lengths, positions and counts are measured in them
 * rather than in bytes, and positions start at 1. Most tests are tables whose results are computed
 * while the table is built and compared afterwards in a loop. Arguments outside the accepted range
 * are checked apart, through ErrorNumberOf, and give InvalidProcedureCall. Malformed UTF-8 is
 * carried through the functions instead of being refused.
 */
#include "platform/automation/Strings.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <functional>

using namespace wq::platform;

namespace {

constexpr auto Text = CompareMode::Text;

using wq::test::ErrorNumberOf;

// Two-byte, three-byte and four-byte sequences.
const std::string mixed = "aé€😀b";

} // namespace

TEST(Strings, LengthAndSlicesCountCodePoints) {
    EXPECT_EQ(Len(""), 0);
    // The text takes 1 + 2 + 3 + 4 + 1 = 11 bytes but holds five code points, so a function that
    // counted bytes would differ here at once.
    EXPECT_EQ(Len(mixed), 5);
    struct Case {
        // The call runs while the table is initialised, so an unexpected raise ends the test
        // before the first row is compared.
        std::string got;
        const char* expected;
    } cases[] = {
        {Left(mixed, 2), "aé"},       {Left(mixed, 0), ""},  {Left(mixed, 99), "aé€😀b"}, {Right(mixed, 2), "😀b"},
        {Right(mixed, 99), "aé€😀b"},  {Right(mixed, 0), ""}, {Mid(mixed, 3), "€😀b"},     {Mid(mixed, 2, 2), "é€"},
        {Mid(mixed, 5, 9), "b"},      {Mid(mixed, 6), ""},   {Mid(mixed, 9, 1), ""},     {Mid(mixed, 1, 0), ""},
        {StrReverse(mixed), "b😀€éa"}, {StrReverse(""), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
    // A length beyond the end is cut to the text, as the rows with 99 show, but a negative length
    // or a start of 0 is an error.
    EXPECT_EQ(ErrorNumberOf([] { Left("abc", -1); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([] { Mid("abc", 0); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([] { Mid("abc", 1, -1); }), wq::ErrorNumber::InvalidProcedureCall);
}

TEST(Strings, MalformedBytesAreKeptWhole) {
    // The literal is split because a hex escape takes every hex digit that follows it, and the "b"
    // would be read as part of \xC3.
    const std::string bad = "a\xC3"
                            "b\xE2\x82"; // a truncated two-byte and three-byte sequence
    // A cut-off sequence counts as one unit: a, C3, b and E2 82 make four. Reversing must
    // therefore move E2 82 as a pair and not swap its bytes.
    EXPECT_EQ(Len(bad), 4);
    EXPECT_EQ(Mid(bad, 2, 1), "\xC3");
    EXPECT_EQ(StrReverse(bad), "\xE2\x82"
                               "b\xC3"
                               "a");
    EXPECT_EQ(LCase("\xC3X"), "\xC3x");
}

TEST(Strings, InStrAndInStrRev) {
    struct Case {
        // An empty search text is found at the start position itself, up to one past the end: in
        // "abc" start 4 gives 4, while start 5 gives 0.
        long got, expected;
    } cases[] = {
        {InStr("abcabc", "c"), 3},
        {InStr(4, "abcabc", "c"), 6},
        {InStr(7, "abcabc", "c"), 0},
        {InStr(mixed, "😀"), 4},
        {InStr(2, mixed, "b"), 5},
        {InStr("ABC", "b"), 0},
        {InStr("ABC", "b", Text), 2},
        {InStr("STRASSE ÄÖ", "äö", Text), 9},
        {InStr(3, "abc", ""), 3},
        {InStr(4, "abc", ""), 4},
        {InStr(5, "abc", ""), 0},
        {InStr("", "a"), 0},
        {InStrRev("abcabc", "c"), 6},
        {InStrRev("abcabc", "bc", 5), 2}, // the match must end within the first 5
        {InStrRev("abcabc", "bc", 6), 5},
        {InStrRev("abcabc", "x"), 0},
        {InStrRev("aXbx", "X", -1, Text), 4},
        {InStrRev(mixed, "€"), 3},
        {InStrRev("abc", "c", 4), 0},
        {InStrRev("abc", "", 2), 2},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
    EXPECT_EQ(ErrorNumberOf([] { InStr(0, "abc", "a"); }), wq::ErrorNumber::InvalidProcedureCall);
    // A start of -1 means from the end of the text, so 0 is the value left to refuse.
    EXPECT_EQ(ErrorNumberOf([] { InStrRev("abc", "a", 0); }), wq::ErrorNumber::InvalidProcedureCall);
}

TEST(Strings, CaseAndTrim) {
    // Case mapping works one code point to one code point. ß stays as it is instead of growing to
    // SS, and in the next line ẞ stays too.
    EXPECT_EQ(UCase("abc äöü é ω ж ß"), "ABC ÄÖÜ É Ω Ж ß");
    EXPECT_EQ(LCase("ABC ÄÖÜ É Ω Ж ẞ"), "abc äöü é ω ж ẞ");
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(LTrim("  a  "), "a  ");
    EXPECT_EQ(RTrim("  a  "), "  a");
    EXPECT_EQ(Trim("\ta\t"), "\ta\t"); // spaces only
    EXPECT_EQ(Trim("   "), "");
}

TEST(Strings, Replace) {
    struct Case {
        // Matching goes on after the replaced text, so "aaaa" with "aa" gives two hits and not
        // three. Text mode ignores case but does not equate ß with SS, which is why only "grü" is
        // replaced in both words.
        std::string got;
        const char* expected;
    } cases[] = {
        {Replace("a-b-c", "-", "+"), "a+b+c"},
        {Replace("a-b-c", "-", ""), "abc"},
        {Replace("a-b-c", "-", "+", 1, 1), "a+b-c"},
        {Replace("a-b-c", "-", "+", 3), "b+c"}, // VB drops the text before start
        {Replace("aaaa", "aa", "b"), "bb"},
        {Replace("Hello hello", "HELLO", "bye", 1, -1, Text), "bye bye"},
        {Replace("Hello hello", "HELLO", "bye"), "Hello hello"},
        {Replace("Grüße GRÜSSE", "grü", "X", 1, -1, Text), "Xße XSSE"},
        {Replace("a€b€c", "€", "EUR"), "aEURbEURc"},
        {Replace("€a€b€", "€", "E", 2, 1), "aEb€"}, // start and count in code points
        {Replace("x€€y", "€€", "-"), "x-y"},
        {Replace("a\xE2\x82"
                 "b\xE2\x82",
                 "\xE2\x82", "?"),
         "a?b?"}, // malformed bytes still match themselves
        {Replace("abc", "", "x"), "abc"},
        {Replace("abc", "b", "x", 4), ""},
        {Replace("", "a", "b"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(ErrorNumberOf([] { Replace("a", "a", "b", 0); }), wq::ErrorNumber::InvalidProcedureCall);
    // A count of -1 replaces every match; any lower count is refused.
    EXPECT_EQ(ErrorNumberOf([] { Replace("a", "a", "b", 1, -2); }), wq::ErrorNumber::InvalidProcedureCall);
}

TEST(Strings, SplitAndJoin) {
    using Parts = std::vector<std::string>;
    struct Case {
        // A limit leaves the unsplit rest in the last part, so 2 turns "a,b,c" into "a" and "b,c".
        // Empty text gives no parts at all, whereas an empty delimiter gives the whole text as one
        // part.
        Parts got, expected;
    } cases[] = {
        {Split("a,b,,c", ","), {"a", "b", "", "c"}},
        {Split("a b"), {"a", "b"}},
        {Split(",a,", ","), {"", "a", ""}},
        {Split("a,b,c", ",", 2), {"a", "b,c"}},
        {Split("a,b,c", ",", 1), {"a,b,c"}},
        {Split("a,b,c", ",", 0), {}},
        {Split("", ","), {}},
        {Split("abc", ""), {"abc"}},
        {Split("aXbxc", "x"), {"aXb", "c"}},
        {Split("aXbxc", "x", -1, Text), {"a", "b", "c"}},
        {Split("1€2€€3", "€"), {"1", "2", "", "3"}},
        {Split("a::b", "::"), {"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(Join(Parts{"a", "", "b"}, ","), "a,,b");
    EXPECT_EQ(Join(Parts{}, ","), "");
    EXPECT_EQ(Join(Parts{"a", "b"}), "a b");
    // Items that are not strings are turned into text first, so the Boolean comes out as "True".
    EXPECT_EQ(Join(VariantArray{Variant(1), Variant("x"), Variant(true)}, "|"), "1|x|True");
    EXPECT_EQ(Join(Split("x;y;z", ";"), ";"), "x;y;z");
}

TEST(Strings, StrComp) {
    struct Case {
        const char* a;
        const char* b;
        CompareMode mode;
        // The result is exactly -1, 0 or 1. In the last row both texts match up to the malformed
        // byte, and "-" (0x2D) before "." (0x2E) then decides for -1.
        int result;
    } cases[] = {
        {"a", "b", CompareMode::Binary, -1},
        {"B", "a", CompareMode::Binary, -1},
        {"B", "a", Text, 1},
        {"ÄB", "äb", Text, 0},
        {"ab", "abc", Text, -1},
        {"", "", CompareMode::Binary, 0},
        {"é", "z", CompareMode::Binary, 1}, // code point order, not byte order of a locale
        {"abc", "AB", Text, 1},
        {"x\xff", "X\xef\xbf\xbd", Text, 0}, // a malformed byte compares as U+FFFD
        {"x\xff-", "x\xef\xbf\xbd.", CompareMode::Binary, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrComp(c.a, c.b, c.mode), c.result) << c.a << " " << c.b;
}

TEST(Strings, BuildingTextAndCodePoints) {
    EXPECT_EQ(Space(3), "   ");
    EXPECT_EQ(Space(0), "");
    EXPECT_EQ(String(3, U'€'), "€€€");
    // Only the first code point of the text is repeated; with none to take, the call raises, as
    // checked below.
    EXPECT_EQ(String(2, "😀x"), "😀😀");
    EXPECT_EQ(String(0, "x"), "");
    EXPECT_EQ(Asc("A"), 65);
    EXPECT_EQ(Asc("€uro"), 0x20AC);
    EXPECT_EQ(Asc("😀"), 0x1F600);
    EXPECT_EQ(Chr(65), "A");
    EXPECT_EQ(Chr(0x20AC), "€");
    EXPECT_EQ(Chr(0x1F600), "😀");
    // The length is given because a plain "\0" literal would be taken as an empty string, and the
    // result must hold one NUL byte.
    EXPECT_EQ(Chr(0), std::string(1, '\0'));
    // One value below the range, the first surrogate, and the first value past U+10FFFF.
    for (long bad : {-1L, 0xD800L, 0x110000L})
        EXPECT_EQ(ErrorNumberOf([bad] { Chr(bad); }), wq::ErrorNumber::InvalidProcedureCall) << bad;
    EXPECT_EQ(ErrorNumberOf([] { Asc(""); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([] { Space(-1); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([] { String(2, ""); }), wq::ErrorNumber::InvalidProcedureCall);
}
