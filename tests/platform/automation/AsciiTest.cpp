// The ASCII trim takes the set of characters to remove, white space by default.

#include "platform/automation/Ascii.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace wq::platform;

TEST(AsciiTest, TrimRemovesTheGivenCharactersAtBothEndsOnly) {
    struct Case {
        std::string_view text;
        std::string_view characters;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {" \t\r\na b\n", ascii::kSpaces, "a b"},
        {"\r\n a = b \t\r\n", ascii::kBlanks, "\r\n a = b \t\r\n"}, // line ends are not blanks
        {" \t a = b\t ", ascii::kBlanks, "a = b"},
        {" \t \t", ascii::kBlanks, ""},
        {"", ascii::kSpaces, ""},
        {"xxaxbxx", "x", "axb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ascii::Trim(c.text, c.characters), c.trimmed);
    }
    EXPECT_EQ(ascii::Trim("\t value \n"), "value");
    static_assert(ascii::Trim("  x ") == "x");
}
