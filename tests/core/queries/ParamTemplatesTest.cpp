// The link, hover and sub-query parameter templates generated into a query's stylesheet, over the template's
// stored parameter rows: the Part's selects per list kind, a form link passing its own parameter, implicit ids,
// the default call, the sub-query attributes on the output Record and one GetSubQueryParams from two sources;
// the generated stylesheet compiles.

#include "tests/support/QueryFixture.h"

#include "core/queries/QueryOutputPage.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/xml/StylesheetCache.h"
#include "setup/InstallFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sets up link parameters on query fields, or rows in an in-memory recordset, has the output page
// generate parameter templates from them and compares the select expressions those templates
// contain. The templates go into a base Query.xsl document that each test loads and then changes.
// Branches are flattened to one string per xsl:when, so both the grouping of parameters and the
// order of branches are fixed by the expectations. Records are not transformed here; the link and
// hover test goes as far as compiling the stylesheet.
class ParamTemplatesTest : public QueryFixtureTest {
protected:
    static platform::XmlDocumentPtr Base() {
        return platform::StylesheetCache::Instance().LoadBase(
            (setup::InstallFilesSource() / "wwwroot" / "Query.xsl").string());
    }
    // The template put where the query stylesheet has it, before ProcessLink.
    static platform::XmlNodePtr Placed(const platform::XmlDocumentPtr& xsl, const platform::XmlNodePtr& part) {
        auto processLink = xsl->documentElement()->selectSingleNode("xsl:template[@name='ProcessLink']");
        return xsl->documentElement()->insertBefore(part, processLink);
    }
    // "test: select | select ..." per when, then "otherwise" when there is one.
    static std::vector<std::string> Whens(const platform::XmlNodePtr& part) {
        std::vector<std::string> rows;
        for (const auto& when : part->selectNodes("xsl:choose/xsl:when")) {
            std::string row = when->getAttribute("test").value_or("") + ":";
            // The path takes direct children only, so the value-of inside a for-each is not
            // listed. Branches of xsl:otherwise are not in the rows either; the tests look for
            // them separately.
            for (const auto& child : when->selectNodes("xsl:for-each|xsl:value-of"))
                row += " " + child->getAttribute("select").value_or("");
            rows.push_back(row);
        }
        return rows;
    }
    // Each row needs four numbers in the order of the column names below. {4, 12, 1, -1} is
    // instance 4, parameter field 12, type 1, restricted. An empty list gives an open recordset
    // without rows.
    static std::shared_ptr<platform::Recordset> SubQueryRows(const std::vector<std::vector<long>>& rows) {
        auto rs = std::make_shared<platform::Recordset>();
        for (const char* name : {"formtemplateinstanceid", "paramfieldid", "type", "restrictbypage"})
            rs->Fields().Append(name, platform::adInteger);
        rs->Open();
        for (const auto& row : rows)
            rs->AddNew({platform::Variant(row[0]), platform::Variant(row[1]), platform::Variant(row[2]),
                        platform::Variant(row[3])});
        rs->MoveFirst();
        return rs;
    }
};

TEST_F(ParamTemplatesTest, LinkAndHoverTemplatesFromTheParameterRows) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Parameter templates", products, &group, &table);
    // Fields made without this setting, Plain and Restricted, get no branch of their own below and
    // fall to the default call.
    auto off = [](QueryMasterField& f) { f.AddAllLinkParams(false); };
    const long owner = AddQueryField(*visit, q, group, table, productName, "Owner", 1, off);
    const long plain = AddQueryField(*visit, q, group, table, productStock, "Plain", 2);
    const long restricted = AddQueryField(*visit, q, group, table, productPrice, "Restricted", 3);
    const long link = AddQueryField(*visit, q, group, table, productCategory, "Link", 4, off);
    const long user = AddQueryField(*visit, q, group, table, productAdded, "User", 5, off);
    auto templateOf = Templates(*visit).GetFormTemplate(q);
    // The last argument chooses the attribute passed: false ends in @LinkParam, true in
    // @RestrictedLinkParam.
    templateOf->GetMasterField(owner)->AddLinkParam(QueryLinkParamTypeQueryField, plain, false);
    templateOf->GetMasterField(owner)->AddLinkParam(QueryLinkParamTypeQueryField, restricted, true);
    templateOf->GetMasterField(owner)->AddLinkParam(QueryLinkParamTypeQueryField, owner, false); // itself: nothing
    templateOf->GetMasterField(user)->AddLinkParam(QueryLinkParamImplicitUserId, 3, false);

    auto page = templateOf->GetOutputPage2();
    auto xsl = Base();
    auto links = Placed(xsl, page->GetParamsTemplate(*xsl, "Link"));
    const std::string o = N(owner);
    EXPECT_EQ(links->getAttribute("name"), "GetLinkParams");
    // Owner's two usable rows differ in restriction, so they become two selects in one branch, and
    // its own id is left out of the list. Link has no rows and the default turned off, so it
    // passes its own @LinkParam. User's implicit parameter 3 becomes TableId 3 with Type 1, as
    // GetImpParamType(3) is 1.
    EXPECT_THAT(
        Whens(links),
        ElementsAre("$FieldId='" + o + "': ancestor-or-self::Record[1]/Field[(@FormTemplateFieldId='" + N(plain) +
                        "' ) and @LinkParam != '' and @FormTemplateFieldId != $FieldId]/@LinkParam "
                        "ancestor-or-self::Record[1]/Field[("
                        "@FormTemplateFieldId='" +
                        N(restricted) +
                        "' ) and @RestrictedLinkParam != '' and @FormTemplateFieldId != $FieldId]/@RestrictedLinkParam",
                    "$FieldId='" + N(link) +
                        "': ancestor-or-self::Record[1]/Field[(@FormTemplateFieldId=$FieldId ) and @LinkParam != "
                        "'']/@LinkParam",
                    "$FieldId='" + N(user) +
                        "': ancestor-or-self::Record[1]/ImpParams/ImpParam[((@TableId='3' and @Type='1') ) and @Value "
                        "!= '']/@Value"));
    auto fallback = links->selectSingleNode("xsl:choose/xsl:otherwise/xsl:call-template[@name='GetDefaultLinkParams']");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->selectSingleNode("xsl:with-param[@name='FieldId']")->getAttribute("select"), "$FieldId");
    auto each = links->selectSingleNode("xsl:choose/xsl:when/xsl:for-each");
    EXPECT_EQ(each->selectSingleNode("xsl:value-of")->getAttribute("select"), "current()");
    // Every value is followed by an ampersand, the last one too, so whoever builds the query
    // string has to drop the final one.
    EXPECT_EQ(each->text(), "&");

    // No hover rows: the parameter and the default call alone.
    auto hovers = Placed(xsl, page->GetParamsTemplate(*xsl, "Hover"));
    EXPECT_EQ(hovers->getAttribute("name"), "GetHoverParams");
    // With no branches there is no xsl:choose: an xsl:choose without an xsl:when is not valid
    // XSLT, so the default call stands directly in the template.
    EXPECT_EQ(hovers->selectNodes("*").length(), 2);
    EXPECT_TRUE(hovers->selectSingleNode("xsl:param[@name='FieldId']"));
    EXPECT_TRUE(hovers->selectSingleNode("xsl:call-template[@name='GetDefaultLinkParams']"));
    // The stylesheet with both compiles.
    EXPECT_NO_THROW(platform::StylesheetCache::Instance().Compile(xsl));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(ParamTemplatesTest, SubQueryParametersByInstanceFromOneOrTwoSources) {
    auto visit = QueryVisit();
    auto page = Templates(*visit).GetFormTemplate(query)->GetOutputPage2();
    auto xsl = Base();
    // Without rows nothing may be added, neither an empty template nor a branch.
    page->AddSubQueryParamsTemplate(SubQueryRows({}).get(), *xsl, "InstParamStr");
    EXPECT_EQ(xsl->selectSingleNode("//xsl:template[@name='GetSubQueryParams']"), nullptr);

    // Instance 4 has two rows, which share one branch with a select for each restriction. Type 5
    // of instance 6 is an implicit parameter that maps to Type 1. The temporary recordset lives
    // until the end of the statement.
    page->AddSubQueryParamsTemplate(SubQueryRows({{4, 11, 1, 0}, {4, 12, 1, -1}, {6, 3, 5, 0}}).get(), *xsl,
                                    "InstParamStr");
    // A second source (a child query) joins the same template.
    page->AddSubQueryParamsTemplate(SubQueryRows({{8, 2, 13, 0}}).get(), *xsl, "childqueryparams");
    const auto templates = xsl->selectNodes("//xsl:template[@name='GetSubQueryParams']");
    ASSERT_EQ(templates.length(), 1);
    EXPECT_EQ(templates.item(0), xsl->documentElement()->lastChild());
    EXPECT_THAT(Whens(templates.item(0)),
                ElementsAre("$InstanceId='4': ancestor-or-self::Record[1]/Field[(@FormTemplateFieldId='11' ) and "
                            "@LinkParam != '']/@LinkParam "
                            "ancestor-or-self::Record[1]/Field[(@FormTemplateFieldId='12' ) and @RestrictedLinkParam "
                            "!= '']/@RestrictedLinkParam",
                            "$InstanceId='6': ancestor-or-self::Record[1]/ImpParams/ImpParam[((@TableId='3' and "
                            "@Type='1') ) and @Value != '']/@Value",
                            "$InstanceId='8': ancestor-or-self::Record[1]/ImpParams/ImpParam[((@TableId='2' and "
                            "@Type='0') ) and @Value != '']/@Value"));
    EXPECT_TRUE(templates.item(0)->selectSingleNode("xsl:param[@name='InstanceId']"));
    // An instance without a branch yields an empty string, as there is no default call here.
    EXPECT_EQ(templates.item(0)->selectSingleNode("xsl:choose/xsl:otherwise"), nullptr);
    // The attributes stand first in the output Record, the last added first.
    auto record = xsl->selectSingleNode("//xsl:element[@name='Record']");
    std::vector<std::string> names;
    for (const auto& attribute : record->selectNodes("xsl:attribute")) {
        // The base's ParameterString attribute makes no such call, so its entry ends after the
        // space.
        auto param = attribute->selectSingleNode("xsl:call-template[@name='GetSubQueryParams']/xsl:with-param");
        names.push_back(attribute->getAttribute("name").value_or("") + " " +
                        (param ? param->getAttribute("select").value_or("") : std::string()));
    }
    // Each attribute is put in front of the earlier ones, so 4, 6, 8 come out as 8, 6, 4. Instance
    // 4 has one attribute despite its two rows. They must precede the Record's content, because
    // XSLT 1.0 does not allow an attribute to be added after child nodes.
    EXPECT_THAT(names, ElementsAre("childqueryparams8 8", "InstParamStr6 6", "InstParamStr4 4", "ParameterString "));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST(ParamTemplates, ImplicitParameterTypes) {
    for (long kind = 0; kind <= 14; ++kind) {
        SCOPED_TRACE(kind);
        // Kinds 3, 5, 8, 11 and 14 give 1 and the rest of the range 0, which is why type 13 above
        // selects @Type='0' and type 5 @Type='1'.
        const bool user = kind == 3 || kind == 5 || kind == 8 || kind == 11 || kind == 14;
        EXPECT_EQ(QueryOutputPage::GetImpParamType(kind), user ? 1 : 0);
    }
}

} // namespace
} // namespace wq::test
