#include "platform/automation/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace wq::platform;

TEST(Utf8, DecodeAtTakesWellFormedSequencesOnly) {
    struct Case {
        std::string bytes;
        std::optional<char32_t> cp;
        std::size_t length;
    } cases[] = {
        {"A", U'A', 1},
        {"\xC2\x80", 0x80, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xED\x9F\xBF", 0xD7FF, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\x80", std::nullopt, 0},             // a continuation byte
        {"\xC0\x80", std::nullopt, 0},         // overlong
        {"\xC1\xBF", std::nullopt, 0},         // overlong
        {"\xE0\x9F\xBF", std::nullopt, 0},     // overlong
        {"\xED\xA0\x80", std::nullopt, 0},     // a surrogate
        {"\xF0\x8F\xBF\xBF", std::nullopt, 0}, // overlong
        {"\xF4\x90\x80\x80", std::nullopt, 0}, // past U+10FFFF
        {"\xF5\x80\x80\x80", std::nullopt, 0}, // no such lead byte
        {"\xFF", std::nullopt, 0},
        {"\xE2\x82", std::nullopt, 0},     // cut off
        {"\xE2\x28\xA1", std::nullopt, 0}, // not a continuation byte
    };
    for (const auto& c : cases) {
        std::size_t length = 0;
        const auto cp = utf8::DecodeAt(c.bytes, 0, length);
        EXPECT_EQ(cp, c.cp) << c.bytes;
        if (c.cp) {
            EXPECT_EQ(length, c.length) << c.bytes;
        }
        EXPECT_EQ(utf8::IsValid(c.bytes), c.cp.has_value()) << c.bytes;
    }
    std::size_t length = 0;
    EXPECT_EQ(utf8::DecodeAt("x\xE2\x82\xAC", 1, length), std::optional<char32_t>(0x20AC));
    EXPECT_EQ(length, 3u);
}

// A long text is checked a word at a time while it is ASCII: a fault or a sequence anywhere, across a word's edge
// or in the short rest, still counts.
TEST(Utf8, IsValidFindsEveryFaultInALongText) {
    const struct {
        std::string insert;
        bool valid;
    } inserts[] = {
        {"\x80", false},         {"\xC0\x80", false},        {"\xE2\x82", false}, {"\xED\xA0\x80", false},
        {"\xFF", false},         {"\xC3\xA9", true},         {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
        {"\xC3\xA9\x80", false}, {std::string("\0", 1), true},
    };
    for (const auto& c : inserts) {
        for (std::size_t at = 0; at <= 24; ++at) {
            std::string text(24, 'a');
            text.insert(at, c.insert);
            EXPECT_EQ(utf8::IsValid(text), c.valid) << "at " << at << ": " << c.insert;
        }
    }
}

TEST(Utf8, DecodeGivesOneReplacementPerMalformedSequence) {
    const std::string text = "a\xE2\x82"
                             "b\xC0\x80"
                             "c\xED\xA0\x80\xE2\x82\xAC";
    std::u32string points;
    for (std::size_t i = 0; i < text.size();)
        points += utf8::Decode(text, i);
    EXPECT_EQ(points, U"a\uFFFDb\uFFFDc\uFFFD\u20AC");
}
