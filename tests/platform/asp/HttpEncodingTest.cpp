/*
 * Table tests for URL and HTML text encoding and for RequestCollection, which ParseUrlEncoded
 * fills. Malformed input is kept, replaced or dropped instead of raising an error. The collection
 * ignores case in names and lists them in order of first appearance.
 */
#include "platform/asp/HttpEncoding.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace wq::platform::asp {
namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

// Bytes are escaped one at a time, so the two UTF-8 bytes of a u umlaut become %C3%BC; a space
// becomes a plus sign instead.
TEST(HttpEncoding, URLEncodeKeepsOnlyAsciiLettersAndDigits) {
    const Cases cases = {
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"a b", "a+b"},
        {"-_.~!*'()", "%2D%5F%2E%7E%21%2A%27%28%29"},
        {"&=/?#%+", "%26%3D%2F%3F%23%25%2B"},
        {"\r\n\t", "%0D%0A%09"},
        {"J\xc3\xbcrgen \xe2\x82\xac", "J%C3%BCrgen+%E2%82%AC"},
        {std::string("\0\xff", 2), "%00%FF"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(URLEncode(in), out) << in;
}

TEST(HttpEncoding, HTMLEncodeSpecialCharactersAndCodePointsFromA0) {
    // References carry the decimal code point, not the bytes: E2 82 AC is U+20AC, hence 8364.
    // Invalid UTF-8 comes out as 65533, the replacement character.
    const Cases cases = {
        {"", ""},
        {"<a href=\"x\">&amp;</a>", "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;"},
        {"two  spaces\tand 'quotes'", "two  spaces\tand 'quotes'"},
        {"\xc2\x9f", "\xc2\x9f"},          // U+009F, below the limit
        {"\xc2\xa0", "&#160;"},            // no-break space
        {"caf\xc3\xa9", "caf&#233;"},      // e acute
        {"\xe2\x82\xac", "&#8364;"},       // euro sign
        {"\xf0\x9f\x98\x80", "&#128512;"}, // outside the basic plane: one code point
        {"a\xff"
         "b",
         "a&#65533;b"},       // not UTF-8
        {"\xc3", "&#65533;"}, // cut sequence
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(HTMLEncode(in), out) << in;
}

TEST(HttpEncoding, URLDecode) {
    // A percent sign without two hex digits after it is kept as it stands, as in %4g.
    const Cases cases = {
        {"", ""},
        {"a+b", "a b"},
        {"%41%62", "Ab"},
        {"%c3%A9", "\xc3\xa9"},
        {"100%25", "100%"},
        {"%2B+%2b", "+ +"},
        {"%", "%"},
        {"%4", "%4"},
        {"%zz%4g", "%zz%4g"},
        {"%00x", std::string("\0x", 2)},
        {"plain.value-1", "plain.value-1"},
        {"abc%41d+e", "abcAd e"},
        {"x.y%", "x.y%"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(URLDecode(in), out) << in;
    // Encoding and decoding are inverse.
    const std::string text = "Grüße & <more> 100% +x";
    EXPECT_EQ(URLDecode(URLEncode(text)), text);
}

TEST(HttpEncoding, ParseUrlEncodedFields) {
    RequestCollection c;
    // Pieces that are empty or lack a name are dropped, while flag, with no equals sign, gets an
    // empty text, distinct from the Empty of a missing name. Splitting comes before decoding, so
    // x%3Dy%26z stays one value.
    ParseUrlEncoded("a=1&b=2&a=3&flag&&=nameless&A=4&d=&first+name=J%C3%BCrgen&q=x%3Dy%26z", c);
    EXPECT_EQ(c.Names(), (std::vector<std::string>{"a", "b", "flag", "d", "first name", "q"}));
    EXPECT_EQ(c.Item("a"), Variant("1, 3, 4"));
    EXPECT_EQ(c.Values("A"), (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_EQ(c.Item("flag"), Variant(""));
    EXPECT_EQ(c.Item("d"), Variant(""));
    EXPECT_EQ(c.Item("first name"), Variant("J\xc3\xbcrgen"));
    EXPECT_EQ(c.Item("q"), Variant("x=y&z"));
    EXPECT_TRUE(c.Item("missing").IsEmpty());
    EXPECT_TRUE(c.Values("missing").empty());

    RequestCollection empty;
    ParseUrlEncoded("", empty);
    ParseUrlEncoded("&&", empty);
    EXPECT_EQ(empty.Count(), 0u);
}

TEST(RequestCollection, SetReplacesTheValuesInPlace) {
    RequestCollection c;
    c.Add("One", "1");
    c.Add("two", "2");
    c.Add("ONE", "1b");
    // Both values of One, 1 and 1b, give way to x, but the name keeps its place and first
    // spelling; an unknown name goes to the end.
    c.Set("one", "x");
    c.Set("three", "3");
    EXPECT_EQ(c.Names(), (std::vector<std::string>{"One", "two", "three"}));
    EXPECT_EQ(c.Item("one"), Variant("x"));
    c.Clear();
    EXPECT_FALSE(c.Exists("one"));
    c.Add("one", "again");
    EXPECT_EQ(c.Item("ONE"), Variant("again"));
}

} // namespace
} // namespace wq::platform::asp
