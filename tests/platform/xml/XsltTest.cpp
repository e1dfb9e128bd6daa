/*
 * Runs XSLT stylesheets over small documents and checks the text returned, the document rewritten
 * and the errors raised. Stylesheet wraps template markup in a root element, Load parses that
 * text, and the parsed stylesheet then goes to transformNode, which returns a string, or to
 * transformNodeToObject, which replaces the content of an output document. The output may be the
 * source itself, so a failed run has to leave it as it was. Errors are provoked both while a
 * stylesheet is compiled and while it runs, including by stylesheets that reach for files or the
 * network.
 */
#include "platform/xml/XmlDocument.h"

#include "platform/automation/Error.h"
#include "platform/xml/XmlNodeList.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace wq::platform {
namespace {

const char* const kXslNs = "http://www.w3.org/1999/XSL/Transform";

// A parse failure is recorded with its reason but does not stop the test, so the caller still gets
// the document back.
XmlDocumentPtr Load(std::string_view text) {
    auto doc = XmlDocument::Create();
    EXPECT_TRUE(doc->loadXML(text)) << doc->parseError().reason;
    return doc;
}

// Neither argument is escaped: body must be well-formed markup, and extra lands inside the start
// tag, as attributes such as a namespace declaration.
std::string Stylesheet(std::string_view body, std::string_view extra = "") {
    return std::string("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"") + kXslNs + "\" " + std::string(extra) + ">\n" +
           std::string(body) + "\n</xsl:stylesheet>";
}

TEST(XmlXslt, InPlaceTransformWithAGeneratedTemplate) {
    // The record document is built by code, as the query output builds it.
    auto records = XmlDocument::Create();
    auto root = records->appendChild(records->createElement("FormTemplate"));
    auto list = root->appendChild(records->createElement("Records"));
    auto record = list->appendChild(records->createElement("Record"));
    for (int id : {1, 2, 3}) {
        auto field = record->appendChild(records->createElement("Field"));
        field->setAttribute("Id", id);
        field->text("value " + std::to_string(id));
    }
    auto held = records->selectSingleNode("//Field[@Id='2']");

    auto xsl = Load(Stylesheet(R"X(
  <xsl:template match="/"><FormTemplate><xsl:apply-templates select="FormTemplate/Records"/></FormTemplate></xsl:template>
  <xsl:template match="Records"><Records><xsl:apply-templates select="Record"/></Records></xsl:template>
  <xsl:template match="Record"><Record><xsl:apply-templates select="Field"/></Record></xsl:template>
  <xsl:template match="Field"><Field Id="{@Id}">plain <xsl:value-of select="."/></Field></xsl:template>
  <xsl:template name="ProcessLink"><a href="#"><xsl:value-of select="."/></a></xsl:template>)X"));
    // The XPath queries below use the xsl prefix, which has to be bound to its namespace for
    // selection first.
    xsl->setProperty("SelectionNamespaces", std::string("xmlns:xsl='") + kXslNs + "'");
    auto processLink = xsl->documentElement()->selectSingleNode("xsl:template[@name='ProcessLink']");
    ASSERT_TRUE(processLink);
    const char* find = "xsl:template[@match=\"Field[@Id='3']\"]";
    EXPECT_EQ(xsl->documentElement()->selectSingleNode(find), nullptr);
    auto generated = xsl->createElement("xsl:template");
    // Position does not decide which template wins: a pattern with a predicate has default
    // priority 0.5 against 0 for plain Field, so field 3 takes this one.
    xsl->documentElement()->insertBefore(generated, processLink);
    generated->setAttribute("match", "Field[@Id='3']");
    auto field = generated->appendChild(xsl->createElement("Field"));
    field->setAttribute("Id", "3");
    // Calling a template keeps the current node, so the dot inside ProcessLink is still field 3
    // and yields "value 3".
    auto call = field->appendChild(xsl->createElement("xsl:call-template"));
    call->setAttribute("name", "ProcessLink");
    // Finding it by qualified name also shows that createElement put the element in the XSLT
    // namespace.
    EXPECT_EQ(xsl->documentElement()->selectSingleNode(find), generated);

    // Source and output are the same document, so the result has to be built before the old
    // content is replaced.
    records->transformNodeToObject(xsl, records);
    EXPECT_EQ(records->xml(), "<FormTemplate><Records><Record>"
                              "<Field Id=\"1\">plain value 1</Field>"
                              "<Field Id=\"2\">plain value 2</Field>"
                              "<Field Id=\"3\"><a href=\"#\">value 3</a></Field>"
                              "</Record></Records></FormTemplate>\r\n");
    // The old content is out of the tree, but still held where it was referenced.
    EXPECT_EQ(held->text(), "value 2");
    EXPECT_EQ(held->parentNode()->nodeName(), "Record");
    EXPECT_EQ(records->selectSingleNode("//Field[@Id='3']/a")->text(), "value 3");
    // A second run works on the new content (and on a document whose order the first run used).
    records->transformNodeToObject(xsl, records);
    // Fields are rewritten, not added: field 1 now reads "plain plain value 1" and the count stays
    // at three.
    EXPECT_EQ(records->selectNodes("//Field").length(), 3);
}

TEST(XmlXslt, TransformNodeGivesTextAndAnotherDocumentCanReceiveTheResult) {
    auto source = Load("<list><i>b</i><i>a</i><i>c</i></list>");
    auto text = Load(Stylesheet(R"X(<xsl:output method="text" encoding="ISO-8859-1"/>
  <xsl:template match="/"><xsl:for-each select="list/i"><xsl:sort select="."/><xsl:value-of select="."/>
  <xsl:text> </xsl:text></xsl:for-each>&#xE9;</xsl:template>)X"));
    // The result is UTF-8 although the stylesheet names ISO-8859-1, in which é would be the single
    // byte E9.
    EXPECT_EQ(source->transformNode(text), "a b c \xC3\xA9");

    auto copy = Load(Stylesheet(
        R"X(<xsl:template match="@*|node()"><xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy></xsl:template>)X"));
    auto out = Load("<previous/>");
    source->transformNodeToObject(copy, out);
    EXPECT_EQ(out->documentElement()->xml(), source->documentElement()->xml());
    // A node is transformed as a document of its own.
    const std::string one = source->documentElement()->selectSingleNode("i")->transformNode(copy);
    EXPECT_NE(one.find("<i>b</i>"), std::string::npos);
    EXPECT_EQ(one.find("<list>"), std::string::npos);
}

TEST(XmlXslt, CompileAndRunErrorsRaise) {
    auto source = Load("<a/>");
    // Each text is well-formed XML, so Load succeeds and the error comes from compiling: a bad
    // expression, a bad pattern, a root that is no stylesheet.
    const std::string broken[] = {
        Stylesheet(R"X(<xsl:template match="/"><xsl:value-of select="(("/></xsl:template>)X"),
        Stylesheet(R"X(<xsl:template match="[["/>)X"),
        "<notxsl/>",
    };
    for (const auto& s : broken) {
        SCOPED_TRACE(s);
        auto xsl = Load(s);
        EXPECT_THROW(source->transformNode(xsl), Error);
        EXPECT_THROW(source->transformNodeToObject(xsl, source), Error);
        EXPECT_EQ(source->xml(), "<a/>\r\n"); // a failed transform leaves the output alone
    }
    // This one compiles and fails while running, when the message instruction ends the transform.
    auto stops =
        Load(Stylesheet(R"X(<xsl:template match="/"><xsl:message terminate="yes">stop</xsl:message></xsl:template>)X"));
    EXPECT_THROW(source->transformNode(stops), Error);
    EXPECT_THROW(source->transformNode(nullptr), Error);
}

TEST(XmlXslt, NoFileWritesNetworkOrDocumentFunction) {
    const wq::test::TempFolder folder;
    const auto dir = folder.Path();
    const auto secret = dir / "secret.xml";
    std::ofstream(secret) << "<s>TOPSECRET</s>";
    const auto written = dir / "written.xml";
    auto source = Load("<a/>");

    auto reads = Load(Stylesheet("<xsl:template match=\"/\"><r><xsl:value-of select=\"document('file://" +
                                 secret.string() + "')\"/></r></xsl:template>"));
    EXPECT_THROW(source->transformNode(reads), Error);
    auto network = Load(Stylesheet("<xsl:template match=\"/\"><r><xsl:value-of "
                                   "select=\"document('http://127.0.0.1:9/x.xml')\"/></r></xsl:template>"));
    EXPECT_THROW(source->transformNode(network), Error);
    // extension-element-prefixes makes exsl:document an instruction; without it the element would
    // just be copied to the result.
    auto writes = Load(Stylesheet("<xsl:template match=\"/\"><exsl:document href=\"" + written.string() +
                                      "\"><w/></exsl:document></xsl:template>",
                                  "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\""));
    EXPECT_THROW(source->transformNode(writes), Error);
    EXPECT_FALSE(std::filesystem::exists(written));

    // Stylesheets named by xsl:include or xsl:import are read while compiling: refused as well.
    const auto included = dir / "included.xsl";
    std::ofstream(included) << "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                               "<xsl:template match=\"/\"><INCLUDED/></xsl:template></xsl:stylesheet>";
    // Both name a valid stylesheet that exists, so the error cannot come from its content.
    for (const char* element : {"include", "import"}) {
        auto includes = Load("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                             "<xsl:" +
                             std::string(element) + " href=\"file://" + included.string() + "\"/></xsl:stylesheet>");
        EXPECT_THROW(source->transformNode(includes), Error) << element;
    }
}

} // namespace
} // namespace wq::platform
