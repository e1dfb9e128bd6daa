// The streaming writer: a document of elements, attributes as pairs and text parses back to what was written,
// markup characters and a comma inside values included; characters XML cannot carry are dropped (controls,
// broken UTF-8) while TAB, LF, CR and other scripts stay; a call out of order raises error 5.

#include "platform/xml/XmlWriter.h"

#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(XmlWriterTest, ADocumentParsesBackToItsValues) {
    XmlWriter writer;
    writer.StartDocument();
    // The atom prefix is declared here because the atom:link element further down uses it; without
    // the declaration the text would not be namespace-correct.
    writer.StartElement("rss", {{"version", "2.0"}, {"xmlns:atom", "http://www.w3.org/2005/Atom"}});
    writer.StartElement("channel");
    writer.WriteElement("title", "Tom & Jerry <b>, \"one\" 'two'");
    writer.WriteElement("atom:link", "", {{"rel", "self"}, {"href", "http://h/a?b=1&c=2,3\"<"}});
    writer.WriteElement("empty", "");
    // Closes channel and rss, both still open here, so no EndElement calls are needed before the
    // text is parsed.
    writer.EndDocument();
    const std::string xml = writer.Content();
    EXPECT_THAT(xml, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_THAT(xml, HasSubstr("Tom &amp; Jerry &lt;b&gt;"));

    const XmlDocumentPtr document = XmlDocument::Create();
    ASSERT_TRUE(document->loadXML(xml)) << xml;
    EXPECT_EQ(document->selectSingleNode("rss/channel/title")->text(), "Tom & Jerry <b>, \"one\" 'two'");
    // Selecting by position keeps the atom prefix out of the XPath; positions count from 1, so [2]
    // is the element after title.
    const XmlNodePtr link = document->selectSingleNode("rss/channel/*[2]");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->nodeName(), "atom:link");
    EXPECT_EQ(link->getAttribute("href").value_or(""), "http://h/a?b=1&c=2,3\"<");
    EXPECT_EQ(link->getAttribute("rel").value_or(""), "self");
    EXPECT_EQ(document->selectSingleNode("rss")->getAttribute("version").value_or(""), "2.0");
    EXPECT_TRUE(document->selectSingleNode("rss/channel/empty"));
}

TEST(XmlWriterTest, CharactersXmlCannotCarryAreDropped) {
    struct Case {
        std::string in, out;
    };
    // Hex escapes swallow every hex digit that follows, so "a\x01" and "b\x1f" stay separate
    // literals. The explicit length 5 keeps the zero byte in its string. A malformed sequence is
    // dropped whole and its neighbour stays: \xed\xa0\x80 encodes the surrogate U+D800 and leaves
    // just the x.
    const Case cases[] = {
        {"a\x01"
         "b\x1f"
         "c",
         "abc"},
        {"tab\there\nline\rend", "tab\there\nline\rend"},
        {std::string("nul\0x", 5), "nulx"},
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"},
        {"cut\xc3", "cut"},
        {"stray\x80x", "strayx"},
        {"overlong\xc0\xafx", "overlongx"},
        {"surrogate\xed\xa0\x80x", "surrogatex"},
        {"nonchar\xef\xbf\xbex", "noncharx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(XmlWriter::XmlSafe(c.in), c.out);
        XmlWriter writer;
        writer.StartDocument();
        // Text and attribute are both tried because parsers normalise them differently: a raw CR
        // in text becomes LF and a raw TAB in an attribute becomes a space, so the whitespace case
        // passes only if the writer escapes them.
        writer.WriteElement("v", c.in, {{"a", c.in}});
        writer.EndDocument();
        const XmlDocumentPtr document = XmlDocument::Create();
        ASSERT_TRUE(document->loadXML(writer.Content())) << writer.Content();
        EXPECT_EQ(document->selectSingleNode("v")->text(), c.out);
        EXPECT_EQ(document->selectSingleNode("v")->getAttribute("a").value_or("?"), c.out);
    }
}

TEST(XmlWriterTest, CallsOutOfOrderRaise) {
    XmlWriter writer;
    writer.StartDocument();
    EXPECT_THROW(writer.EndElement(), Error);
    EXPECT_THROW(writer.Characters("x"), Error);
    EXPECT_THROW(writer.StartElement(""), Error);
    // The refused calls must leave the writer usable: it still takes a root element.
    writer.StartElement("a");
    writer.EndDocument();
    EXPECT_EQ(writer.Content().substr(writer.Content().find("<a")), "<a/>\n");
    EXPECT_THROW(writer.StartElement("b"), Error);
}

} // namespace
} // namespace wq::platform
