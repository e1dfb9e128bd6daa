// The installation's base stylesheets of query output: with the templates a query's stylesheet adds
// (link and hover parameters, a record-link column's outputs, an image column), Query.xsl turns a record
// document into what views read: Record with ParameterString and the sub-query attributes, Field with
// FieldId, its value, links (page ids as "../<id>/", parameters as query string less the last "&", new
// window, rel, title), Ajax handlers, images, one Embed per record-link output, Titles and Totals. Record
// values leave it only as text and attribute values. OrderItemQuery.xsl keeps its Record element.

#include "platform/xml/CompiledStylesheet.h"
#include "platform/xml/StylesheetCache.h"
#include "platform/xml/XmlDocument.h"
#include "setup/InstallFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

using platform::XmlDocument;
using platform::XmlDocumentPtr;
using platform::XmlNodePtr;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the installed base stylesheets over small record documents and compares the serialized
// result, mostly as a whole string. A test loads a base, inserts the named templates that a query
// would generate, compiles the stylesheet and transforms the record document into itself.
// Inserting has to come before compiling, since the compiled form is made from the document as it
// then stands. Because whole strings are compared, attribute order, escaping and the closing line
// break are part of what is checked. A text that does not parse is reported with the parser's
// reason, but the document is still returned.
XmlDocumentPtr Load(std::string_view text) {
    auto doc = XmlDocument::Create();
    EXPECT_TRUE(doc->loadXML(text)) << doc->parseError().reason;
    return doc;
}

XmlDocumentPtr Base(const char* name) {
    return platform::StylesheetCache::Instance().LoadBase((setup::InstallFilesSource() / "wwwroot" / name).string());
}

// Adds `body` (xsl elements in the XSLT namespace) before ProcessLink, as the generated parts stand.
void Insert(const XmlDocumentPtr& xsl, std::string_view body) {
    // The wrapper element declares the xsl prefix, without which the fragment would not parse.
    // Only its children are moved into the stylesheet.
    auto part =
        Load(std::string("<x xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">") + std::string(body) + "</x>");
    auto processLink = xsl->documentElement()->selectSingleNode("xsl:template[@name='ProcessLink']");
    ASSERT_TRUE(processLink);
    // All children go in front of the same node, so they keep the order they have in the fragment.
    for (const auto& child : part->documentElement()->childNodes())
        xsl->documentElement()->insertBefore(child, processLink);
}

// What the parameter templates give: field 2 passes field 1's parameter and the record id of table 3;
// every other field falls to the defaults; hover of field 2 passes field 1.
constexpr const char* kParams = R"X(
<xsl:template name="GetLinkParams"><xsl:param name="FieldId"/><xsl:choose>
  <xsl:when test="$FieldId='2'">
    <xsl:for-each select="../Field[(@FormTemplateFieldId='1' ) and @LinkParam != '']/@LinkParam"><xsl:value-of select="current()"/>&amp;</xsl:for-each>
    <xsl:for-each select="../ImpParams/ImpParam[((@TableId='3' and @Type='0') ) and @Value != '']/@Value"><xsl:value-of select="current()"/>&amp;</xsl:for-each>
  </xsl:when>
  <xsl:otherwise><xsl:call-template name="GetDefaultLinkParams"><xsl:with-param name="FieldId" select="$FieldId"/></xsl:call-template></xsl:otherwise>
</xsl:choose></xsl:template>
<xsl:template name="GetHoverParams"><xsl:param name="FieldId"/><xsl:choose>
  <xsl:when test="$FieldId='2'">
    <xsl:for-each select="../Field[(@FormTemplateFieldId='1' ) and @LinkParam != '']/@LinkParam"><xsl:value-of select="current()"/>&amp;</xsl:for-each>
  </xsl:when>
  <xsl:otherwise><xsl:call-template name="GetDefaultLinkParams"><xsl:with-param name="FieldId" select="$FieldId"/></xsl:call-template></xsl:otherwise>
</xsl:choose></xsl:template>
<xsl:template match="Field[@FormTemplateFieldId='4']">
  <xsl:call-template name="ProcessRL_Links"><xsl:with-param name="EmbedId">0</xsl:with-param><xsl:with-param name="Divider">br</xsl:with-param></xsl:call-template>
  <xsl:call-template name="ProcessRL_Ddl"><xsl:with-param name="EmbedId">9</xsl:with-param><xsl:with-param name="EP_12">1</xsl:with-param></xsl:call-template>
</xsl:template>
<xsl:template match="Field[@FormTemplateFieldId='5']">
  <xsl:call-template name="ImageField"><xsl:with-param name="F0">40</xsl:with-param><xsl:with-param name="F3">Logo</xsl:with-param></xsl:call-template>
</xsl:template>)X";

// Each field stands for one case. Field 2 has markup characters and both kinds of quote in its
// value, and takes its title from hidden field 3. Field 4 offers two records with two embeds each,
// one record priced and selected, the other with a zero price. Field 6 has link type 6 and an
// empty target, and field 7 carries escaped HTML. ImpParams only feeds the parameter templates and
// does not reach the output.
constexpr const char* kRecords = R"X(<FormTemplate><Records>
<Record ParameterString="form_7.replyids=11">
  <Field Show="1" FormTemplateFieldId="1" Type="recordid" LinkParam="form_7.replyids=11">11</Field>
  <Field Show="1" FormTemplateFieldId="2" Type="text" LinkType="0" LinkTarget="42" NewWindow="1" LinkRel="nofollow" LinkTitleFieldId="3" HoverType="6" HoverTarget="" HoverNewWin="0">A &lt;b&gt;'"&amp;</Field>
  <Field Show="0" FormTemplateFieldId="3" Type="text">Title "x"</Field>
  <Field Show="1" FormTemplateFieldId="4" Type="multiformlink" LinkType="0" LinkTarget="../9/page.wq?a=1" NewWindow="0" LinkRel="" LinkTitleFieldId="0" RestrictedLinkParam="form_8.replyids=5">
    <FormLink FormId="8" RecordId="5" ParameterString="form_8.replyids=5" Price="1.5000" Selected="1"><Embed Id="0">Five</Embed><Embed Id="9">Fünf</Embed></FormLink>
    <FormLink FormId="8" RecordId="6" ParameterString="form_8.replyids=6" Price="0.0000"><Embed Id="0">Six</Embed><Embed Id="9">Sechs</Embed></FormLink>
  </Field>
  <Field Show="1" FormTemplateFieldId="5" Type="image">../7/records/11/a.png</Field>
  <Field Show="1" FormTemplateFieldId="6" Type="currency" unformatted="1234.5" LinkType="6" LinkTarget="" NewWindow="0" LinkRel="" LinkTitleFieldId="0">1,234.50</Field>
  <Field Show="1" FormTemplateFieldId="7" Type="dhtml" recordparams="form_7.replyids=11">&lt;p&gt;Hi&lt;/p&gt;</Field>
  <ImpParams><ImpParam Type="0" TableId="3" Value="form_7.replyids=11"/></ImpParams>
</Record></Records>
<Titles><Title FormTemplateFieldId="1" Show="1">Id</Title></Titles>
<Totals><Total FormTemplateFieldId="6" Show="1" Type="currency">9.00</Total></Totals>
</FormTemplate>)X";

// Field 2's parameters arrive as "form_7.replyids=11&" twice, and only the last ampersand is
// dropped. Its target 42 becomes "../42/", while field 4's target already has a query string, so
// each record's parameters are joined to it with an ampersand instead of a question mark. The br
// stands between links, not after the last. Option values are form id and record id, as in 8_5;
// price 1.5000 shows as 1.50 and a zero price shows nothing. Title keeps FormTemplateFieldId,
// whereas Field and Total turn it into FieldId.
constexpr const char* kExpected =
    "<FormTemplate><Records><Record ParameterString=\"form_7.replyids=11\">"
    "<Field FieldId=\"1\" Show=\"1\" Type=\"recordid\">11</Field>"
    "<Field FieldId=\"2\" Show=\"1\" Type=\"text\"><a href=\"../42/?form_7.replyids=11&amp;form_7.replyids=11\" "
    "target=\"_blank\" rel=\"nofollow\" title=\"Title &quot;x&quot;\" "
    "onmouseover=\"wqAjaxTransition(event, 'form_7.replyids=11'); return false;\">A &lt;b&gt;'\"&amp;</a></Field>"
    "<Field FieldId=\"3\" Show=\"0\" Type=\"text\">Title \"x\"</Field>"
    "<Field FieldId=\"4\" Show=\"1\" Type=\"multiformlink\"><Embed Id=\"0\">"
    "<a href=\"../9/page.wq?a=1&amp;form_8.replyids=5\">Five</a><br/>"
    "<a href=\"../9/page.wq?a=1&amp;form_8.replyids=6\">Six</a></Embed>"
    "<Embed Id=\"9\"><select name=\"Field_4_9\"><option value=\"8_5\" selected=\"selected\">Fünf "
    "<span class=\"wqPrice\">1.50</span></option><option value=\"8_6\">Sechs</option></select></Embed></Field>"
    "<Field FieldId=\"5\" Show=\"1\" Type=\"image\"><img src=\"../7/records/11/a.png\" alt=\"Logo\" "
    "width=\"40\"/></Field>"
    "<Field FieldId=\"6\" Show=\"1\" Type=\"currency\" unformatted=\"1234.5\"><a href=\"#\" "
    "onclick=\"wqAjaxTransition(event, 'form_7.replyids=11'); return false;\">1,234.50</a></Field>"
    "<Field FieldId=\"7\" Show=\"1\" Type=\"dhtml\" recordparams=\"form_7.replyids=11\"><RichText>&lt;p&gt;Hi&lt;/p&gt;"
    "</RichText></Field>"
    "</Record></Records>"
    "<Titles><Title FormTemplateFieldId=\"1\" Show=\"1\">Id</Title></Titles>"
    "<Totals><Total FieldId=\"6\" Show=\"1\" Type=\"currency\">9.00</Total></Totals></FormTemplate>\r\n";

TEST(QueryBaseStylesheet, RendersTheRecordDocumentAsViewsReadIt) {
    auto xsl = Base("Query.xsl");
    Insert(xsl, kParams);
    // A sub-query attribute, as the instance parameters add it first inside the output Record.
    auto record = xsl->selectSingleNode("//xsl:element[@name='Record']");
    ASSERT_TRUE(record);
    // Node type 1 is an element. The namespace has to be given, since a processor recognizes an
    // instruction by its namespace and not by its prefix.
    auto attribute = xsl->createNode(1, "xsl:attribute", "http://www.w3.org/1999/XSL/Transform");
    attribute->setAttribute("name", "childqueryparams3");
    attribute->text("c=1&");
    // An attribute has to be written before any child content of the element, so it goes in first.
    record->insertBefore(attribute, record->firstChild());

    auto records = Load(kRecords);
    // The result replaces the source in the same document, so the checks below read the output.
    records->transformNodeToObject(*platform::StylesheetCache::Instance().Compile(xsl), records);
    std::string expected = kExpected;
    // Only the Record start tag is exchanged, since the search text includes its element name. The
    // added attribute comes before ParameterString because its instruction stands first. Were the
    // tag missing from the expected text, replace would throw on the position find returns.
    expected.replace(expected.find("<Record ParameterString=\"form_7.replyids=11\">"),
                     std::string("<Record ParameterString=\"form_7.replyids=11\">").size(),
                     "<Record childqueryparams3=\"c=1&amp;\" ParameterString=\"form_7.replyids=11\">");
    EXPECT_EQ(records->xml(), expected);
    // Record text stays text: no element came from the values.
    EXPECT_EQ(records->selectNodes("//b").length(), 0);
    // The values of fields 2 and 7 contain escaped b and p tags; written without escaping, they
    // would show up here as elements.
    EXPECT_EQ(records->selectNodes("//p").length(), 0);
}

TEST(QueryBaseStylesheet, WithoutRecordsOrLinksItWritesTheBareDocument) {
    auto xsl = Base("Query.xsl");
    // The base calls both templates by name, so they have to exist for it to compile, even when
    // they produce nothing.
    Insert(xsl, R"X(<xsl:template name="GetLinkParams"><xsl:param name="FieldId"/></xsl:template>
<xsl:template name="GetHoverParams"><xsl:param name="FieldId"/></xsl:template>)X");
    auto empty = Load("<FormTemplate><Records/></FormTemplate>");
    empty->transformNodeToObject(*platform::StylesheetCache::Instance().Compile(xsl), empty);
    // Titles and Totals are not written when the source has none.
    EXPECT_EQ(empty->xml(), "<FormTemplate><Records/></FormTemplate>\r\n");

    // A link whose parameters are empty has no query string; a link type 2 is no link.
    auto one = Load(R"X(<FormTemplate><Records><Record ParameterString="">
<Field Show="1" FormTemplateFieldId="1" Type="text" LinkType="0" LinkTarget="http://example.com/x" NewWindow="0" LinkRel="" LinkTitleFieldId="0">x</Field>
<Field Show="1" FormTemplateFieldId="2" Type="text" LinkType="2" LinkTarget="5" NewWindow="0" LinkRel="" LinkTitleFieldId="0">y</Field>
</Record></Records></FormTemplate>)X");
    one->transformNodeToObject(*platform::StylesheetCache::Instance().Compile(xsl), one);
    // An absolute address is used as it stands, without the "../<id>/" form given to page ids. The
    // match runs up to the closing tag, so it also proves that an empty rel, a title field of 0
    // and NewWindow 0 add no attributes and that no question mark is left behind.
    EXPECT_THAT(one->xml(),
                HasSubstr("<Field FieldId=\"1\" Show=\"1\" Type=\"text\"><a href=\"http://example.com/x\">x</a>"));
    EXPECT_THAT(one->xml(), HasSubstr("<Field FieldId=\"2\" Show=\"1\" Type=\"text\">y</Field>"));
}

// No templates are inserted here, so this base has to compile by itself.
TEST(QueryBaseStylesheet, OrderItemBaseKeepsItsRecordElement) {
    auto xsl = Base("OrderItemQuery.xsl");
    auto record = xsl->selectSingleNode("//xsl:element[@name='Record']");
    // The Record must be an xsl:element with this name, because that is how the sub-query
    // attributes find their place.
    ASSERT_TRUE(record);
    auto records = Load(R"X(<FormTemplate><Records><Record ParameterString="a=1">
<Field Show="1" FormTemplateFieldId="3" Type="text">v</Field></Record></Records></FormTemplate>)X");
    records->transformNodeToObject(*platform::StylesheetCache::Instance().Compile(xsl), records);
    EXPECT_EQ(records->xml(), "<FormTemplate><Records><Record ParameterString=\"a=1\"><Field FieldId=\"3\" Show=\"1\" "
                              "Type=\"text\">v</Field></Record></Records></FormTemplate>\r\n");
    // A namespace declaration carried over from the stylesheet would also be caught here.
    EXPECT_THAT(records->xml(), Not(HasSubstr("xsl")));
}

} // namespace
} // namespace wq::test
