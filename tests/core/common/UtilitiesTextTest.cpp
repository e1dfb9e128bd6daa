/*
 * Compares the text helpers of Utilities with exact expected results, so a change in escaping,
 * rounding, sorting or list handling shows as a failed comparison. The tests share no state: each
 * builds its own Utilities object, feeds it literals and can run in whatever order. Where a helper
 * works on a recordset, a collection or an XML document, the test builds that object in memory, so
 * no database is needed. Conversions that must fail are run inside ErrorNumberOf, which turns the
 * raised error into a number to compare.
 */
#include "core/common/Utilities.h"

#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wq {
namespace {

using platform::Variant;
using test::ErrorNumberOf;

TEST(UtilitiesTextTest, ValidateEmailTakesOneWholeAddress) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The line-break cases guard mail headers: an accepted "\r\nBcc:" would let one address field
    // add a recipient. The lone trailing "\n" has its own case because "$" in some pattern engines
    // also matches just before a final line break.
    const Case cases[] = {
        {"jan@example.com", true},
        {"Jan.de-Vries_2@Mail.Example.NL", true},
        {"jan@example", false}, // the domain needs a dot
        {"@example.com", false},
        {"jan@.example.com", false},
        {"jan..x@example.com", false},
        {"write to jan@example.com today", false}, // anchored: words around it are refused
        {"jan@example.com\r\nBcc: all@example.com", false},
        {"jan@example.com\n", false},
        {"jan\t@example.com", false},
        {"", false},
    };
    Utilities u;
    for (const auto& c : cases)
        EXPECT_EQ(u.ValidateEmail(c.text), c.valid) << c.text;
}

TEST(UtilitiesTextTest, DigestsAsLowerCaseHex) {
    Utilities u;
    EXPECT_EQ(u.GetMd5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(u.GetSha1Hash("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(u.GetSha256Hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(u.GetMd5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
    // Text is hashed as its UTF-8 bytes.
    EXPECT_EQ(u.GetMd5Hash("é"), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
    // The byte E9 is "é" in Latin-1, while the literal is the two bytes C3 A9. Equal digests would
    // mean that the text is converted before hashing.
    EXPECT_NE(u.GetMd5Hash("é"), u.GetMd5Hash(std::string("\xE9")));
}

TEST(UtilitiesTextTest, PercentEncodeWritesUtf8Bytes) {
    Utilities u;
    // A blank becomes "%20" and not the "+" of form encoding.
    EXPECT_EQ(u.PercentEncode("a b~"), "a%20b~");
    EXPECT_EQ(u.PercentEncode(""), "");
    EXPECT_EQ(u.PercentEncode("AZaz09-_.~"), "AZaz09-_.~");
    EXPECT_EQ(u.PercentEncode("é"), "%C3%A9");
    // The euro sign is the three bytes E2 82 AC and gives three triples. The percent sign is
    // encoded as well, so encoding a text twice changes it twice.
    EXPECT_EQ(u.PercentEncode("€/+=&%"), "%E2%82%AC%2F%2B%3D%26%25");
}

TEST(UtilitiesTextTest, StripControlCharsKeepsTextOfEveryScript) {
    Utilities u;
    // The NUL is joined as a one-character string, because inside a literal it would end the text
    // at the conversion from const char*.
    const std::string kept = std::string("a\tb\nc\rd") + std::string(1, '\0') + " ~\x7F" + "é ÿ" + "Ωж中😀";
    EXPECT_EQ(u.StripControlChars(kept), kept);
    // The literal is split after "\x01" and "\x1F" because the "b" and "c" that follow are hex
    // digits and would be read as part of the escape.
    EXPECT_EQ(u.StripControlChars("a\x01"
                                  "b\x08\x0B\x0C\x0E\x1B\x1F"
                                  "c"),
              "abc");
}

TEST(UtilitiesTextTest, AControlByteIsFoundWhereverItStands) {
    // Text is read a word at a time: a byte to remove at any place of a long text, next to bytes that are kept
    // (NUL, tab, LF, CR, blank, DEL, the bytes of a UTF-8 sequence), is found and removed; the kept ones are not.
    Utilities u;
    const std::vector<std::pair<std::string, bool>> bytes = {
        {"\x01", true},  {"\x1f", true},      {"\x0b", true},         {std::string(1, '\0'), false},
        {"\t", false},   {"\n", false},       {"\r", false},          {" ", false},
        {"\x7f", false}, {"\xc3\xbf", false}, {"\xe2\x82\xac", false}};
    for (const auto& [byte, removed] : bytes) {
        // With words of 8 bytes, 19 is two full words and a rest of 3, so the byte visits each
        // place in a word and the tail.
        for (std::size_t at = 0; at < 19; ++at) {
            SCOPED_TRACE(testing::Message()
                         << "byte " << static_cast<int>(static_cast<unsigned char>(byte[0])) << " at " << at);
            std::string text(19, 'x');
            // One "x" gives way to one to three bytes, so a kept sequence makes the text up to 21
            // bytes long, and a removed byte leaves 18.
            text.replace(at, 1, byte);
            EXPECT_EQ(Utilities::HasControlChars(text), removed);
            EXPECT_EQ(u.StripControlChars(text), removed ? std::string(18, 'x') : text);
        }
    }
}

TEST(UtilitiesTextTest, FixedLengthFieldText) {
    using namespace platform;
    Recordset rs;
    rs.Fields().Append("code", adVarChar, 20);
    rs.Fields().Append("codelen", adInteger);
    rs.Open();
    rs.AddNew({Variant("ab"), Variant(5)});
    rs.AddNew({Variant("abcdefg"), Variant(3)});
    rs.AddNew({Variant("äöü"), Variant(0)});
    rs.AddNew({Variant::Null(), Variant(2)});
    Utilities u;
    // The rows were just added, so the cursor has to go back to the first one before the walk.
    rs.MoveFirst();
    const std::vector<std::string> expected = {"ab   ", "abc", "äöü", "  "};
    for (const std::string& text : expected) {
        // The width comes from the neighbouring column "codelen": "ab" with 5 is padded to "ab
        // ", "abcdefg" with 3 is cut to "abc", 0 leaves the text whole, and Null with 2 counts as
        // empty and gives two blanks.
        EXPECT_EQ(u.GetFixedLenFieldStr(rs, "code"), text);
        rs.MoveNext();
    }
}

TEST(UtilitiesTextTest, TextToHtmlWritesNamedEntities) {
    Utilities u;
    EXPECT_EQ(u.TextToHtml("Tom & \"Jerry\" <it's>"), "Tom &amp; &quot;Jerry&quot; &lt;it&apos;s&gt;");
    EXPECT_EQ(u.TextToHtml("€5 ™ ¡é¿ ÿ"), "&euro;5 &trade; &iexcl;&eacute;&iquest; &yuml;");
    EXPECT_EQ(u.TextToHtml("\xC2\xA0\xC2\xAD"), "\xC2\xA0&shy;"); // the no-break space stays itself
    // The line feed alone becomes a break; a carriage return before it stays in the text.
    EXPECT_EQ(u.TextToHtml("a\r\nb\nc"), "a\r<br />b<br />c");
    // Having a name in HTML is not enough: Ω has one and still passes through, like 中.
    EXPECT_EQ(u.TextToHtml("Ω中"), "Ω中");
}

TEST(UtilitiesTextTest, HtmlToTextKeepsLinesAndReadsEntities) {
    struct Case {
        const char* html;
        const char* text;
    };
    // A paragraph's end gives two line breaks; a break tag, a row's end and a div's end give one.
    // Line breaks of the source vanish without leaving a blank, so "line\r\nwrap" becomes
    // "linewrap". Decimal references 0 and 65536, hex references and unknown names stay as
    // written. So does "&apos;", which TextToHtml writes, so the two methods are not exact
    // inverses.
    const Case cases[] = {
        {"<p>a</p><p>b</p>", "a\r\n\r\nb\r\n\r\n"},
        {"one<br>two<BR />three<br/>", "one\r\ntwo\r\nthree\r\n"},
        {"<table><tr><td>x</td></tr></table><DIV>y</div>", "x\r\ny\r\n"},
        {"line\r\nwrap\nhere", "linewraphere"},
        {"<b>bold</b>   and    <i>more</i>", "bold and more"},
        {"&amp; &lt;tag&gt; &quot;q&quot; &eacute;&Eacute; &nbsp;&euro;", "& <tag> \"q\" éÉ \xC2\xA0€"},
        {"&#65;&#8364; &#0; &#65536; &#x41; &unknown; &apos;", "A€ &#0; &#65536; &#x41; &unknown; &apos;"},
        {"a & b; c", "a & b; c"},
    };
    Utilities u;
    for (const auto& c : cases)
        EXPECT_EQ(u.HtmlToText(c.html), c.text) << c.html;
}

TEST(UtilitiesTextTest, QueryParametersAndCommaLists) {
    Utilities u;
    // Values of a repeated parameter are joined in the order found, without sorting.
    EXPECT_EQ(u.GetRegExpSubMatch("id=3&x=1&id=17&id=5", "id"), "3,17,5");
    // The name must match whole: "pid" is not taken for "id".
    EXPECT_EQ(u.GetRegExpSubMatch("id=3,4&pid=9", "id"), "3,4");
    EXPECT_EQ(u.GetRegExpSubMatch("id=abc", "id"), "");
    EXPECT_EQ(u.GetRegExpSubMatch("id=1 OR 1=1&id=2", "id"), "1"); // only whole numbers come back
    EXPECT_EQ(u.GetRegExpSubMatch("id=3", ""), "");
    // The dot in the name is a plain character here, not a pattern's wildcard, so "axb" does not
    // match.
    EXPECT_EQ(u.GetRegExpSubMatch("a.b=3&axb=4", "a.b"), "3");

    // Whole entries are compared, so 2 is not found inside "12".
    EXPECT_FALSE(u.IsInCommaList("1,12,3", 2));
    EXPECT_TRUE(u.IsInCommaList("1,12,3", 12));
    EXPECT_TRUE(u.IsInCommaList("1,12,3", 1));
    EXPECT_TRUE(u.IsInCommaList("1,12,3", 3));
    EXPECT_TRUE(u.IsInCommaList("-4", -4));

    // Despite the name, the result is one number, the smallest entry; "x" is skipped and -2.6
    // rounds to -3. SplitToLongArray2 gives the largest. With no number to read, each returns its
    // starting bound, 2147483647 or -2147483647.
    EXPECT_EQ(u.SplitToLongArray("5,x,3"), 3);
    EXPECT_EQ(u.SplitToLongArray("5,-2.6,3"), -3);
    EXPECT_EQ(u.SplitToLongArray2("5,x,3"), 5);
    EXPECT_EQ(u.SplitToLongArray2("x"), -2147483647);
    EXPECT_EQ(u.SplitToLongArray(""), 2147483647);

    // Sorted by number, not as text, which would put "10" before "2"; duplicates stay.
    EXPECT_EQ(u.SortIntList("10,2,33,2"), "2,2,10,33");
    EXPECT_EQ(u.SortIntList("5"), "5");
    EXPECT_EQ(u.SortIntList("9,8,7,6,5,4,3,2,1,0,-1"), "-1,0,1,2,3,4,5,6,7,8,9");
    EXPECT_EQ(u.SortIntList(""), "");
    EXPECT_EQ(ErrorNumberOf([&] { u.SortIntList("1,x"); }), ErrorNumber::TypeMismatch);
}

TEST(UtilitiesTextTest, ArrayConversions) {
    Utilities u;
    const platform::VariantArray values = {Variant("7"), Variant(2.5), Variant(true)};
    // 2.5 becomes 2, since halves round to the even neighbour, and True becomes -1, as in
    // Automation conversions.
    EXPECT_EQ(u.ToLongArray(values), (std::vector<std::int32_t>{7, 2, -1}));
    EXPECT_EQ(u.ToStringArray(values), (std::vector<std::string>{"7", "2.5", "True"}));
    EXPECT_EQ(ErrorNumberOf([&] { u.ToLongArray({Variant("x")}); }), ErrorNumber::TypeMismatch);
}

TEST(UtilitiesTextTest, XmlNodeHelpers) {
    auto doc = platform::XmlDocument::Create();
    ASSERT_TRUE(doc->loadXML("<r><a>one</a><a>two</a><b/></r>"));
    Utilities u;
    const platform::XmlNodePtr root = doc->documentElement();
    // The first match wins. An empty element and a missing one both read as "", so a caller can't
    // tell them apart.
    EXPECT_EQ(u.GetNodeText(*root, "a"), "one");
    EXPECT_EQ(u.GetNodeText(*root, "b"), "");
    EXPECT_EQ(u.GetNodeText(*doc, "/r/missing"), "");
    const platform::XmlNodePtr added = u.AddTextElement(*doc, root, "c", "x & y");
    EXPECT_EQ(added->text(), "x & y");
    EXPECT_EQ(u.GetNodeText(*root, "c"), "x & y");
    // The text was passed in raw and is escaped when the document is written, so callers must not
    // escape it beforehand.
    EXPECT_EQ(root->xml(), "<r><a>one</a><a>two</a><b/><c>x &amp; y</c></r>");
}

// An item with a sequence number, as the feeds hand them in.
struct Sequenced : platform::Object {
    Sequenced(long sequence, std::string text) : sequence(sequence), text(std::move(text)) {}
    long Sequence() const { return sequence; }
    long sequence;
    std::string text;
};

TEST(UtilitiesTextTest, SequencedItemsSortStably) {
    platform::Collection items;
    const std::vector<std::pair<long, const char*>> input = {{3, "c1"}, {1, "a1"}, {3, "c2"}, {2, "b"}, {1, "a2"}};
    for (const auto& [sequence, text] : input)
        items.Add(Variant(platform::ObjectPtr(std::make_shared<Sequenced>(sequence, text))));
    Utilities u;
    const platform::Collection sorted = u.SplitToSequencedStrings<Sequenced>(items);
    std::string order;
    for (const Variant& item : sorted)
        order += item.ObjectAs<Sequenced>()->text + " ";
    EXPECT_EQ(order, "a1 a2 b c1 c2 ");
    // The same objects, not copies.
    EXPECT_EQ(sorted.Item(Variant(1)).AsObject(), items.Item(Variant(2)).AsObject());
    EXPECT_EQ(items.Count(), 5);
}

} // namespace
} // namespace wq
