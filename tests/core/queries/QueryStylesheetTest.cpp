// The query stylesheet generated over the installation's Query.xsl: a template per record-link column with its own
// output and one call per query-field embed of the page's texts (single links always as links; a multi link by
// its embed's format with its divider and price display), the parameter templates before ProcessLink, and nothing
// else for a query without table groups; the result compiles.

#include "tests/support/QueryFixture.h"

#include "core/queries/QueryOutputPage.h"
#include "core/texts/TextEmbeds.h"
#include "platform/xml/CompiledStylesheet.h"
#include "platform/xml/StylesheetCache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;

// The generated stylesheet is tested here from two sides: its DOM is read back as plain strings,
// so names, parameters and order can be compared in one assertion, and its compiled form is
// checked for sharing and output. Embeds are written straight to the database through the Admin
// connection rather than through the visit, so a page has to pick them up from the tables. The
// helpers keep no state; each test builds its own queries and texts and passes the ids along.
class QueryStylesheetTest : public QueryFixtureTest {
protected:
    // Writes both rows an embed needs: one ties the text to the query field, the other holds the
    // format. The caller chooses embedId, so it must be unused, and later SQL can address the same
    // embed by it.
    static void AddEmbed(long embedId, long textId, long queryFieldId, long format) {
        Admin().Exec("INSERT INTO " + Db() + ".textembed(embedid, textid, major, minor) VALUES(" + N(embedId) + ", " +
                     N(textId) + ", 14, " + N(queryFieldId) + ")");
        // The format sits in a row of its own keyed by the embed id, so a test can change it with
        // one UPDATE and leave the embed itself untouched.
        Admin().Exec("INSERT INTO " + Db() + ".textembedproperty(embedid, propertytype, valuetype, integer_value) " +
                     "VALUES(" + N(embedId) + ", " + N(TextEmbedPropertyTypeQueryFieldFormat) + ", 0, " + N(format) +
                     ")");
    }
    // "name(param=text,...)" per call of the field's template.
    static std::vector<std::string> Calls(const platform::XmlDocumentPtr& xsl, long queryFieldId) {
        std::vector<std::string> calls;
        // The match attribute is compared as text, so the template is found only if it was
        // generated with exactly this spelling, single quotes around the id included.
        auto fieldTemplate = xsl->documentElement()->selectSingleNode(
            "xsl:template[@match=\"Field[@FormTemplateFieldId='" + N(queryFieldId) + "']\"]");
        // A column without a template yields an empty list, which fails the caller's ElementsAre
        // with a readable message instead of dereferencing null.
        if (!fieldTemplate)
            return calls;
        for (const auto& call : fieldTemplate->selectNodes("xsl:call-template")) {
            std::string row = call->getAttribute("name").value_or("") + "(";
            for (const auto& param : call->selectNodes("xsl:with-param")) {
                // Blanks stand in an xsl:text (a stylesheet keeps them only there).
                auto literal = param->selectSingleNode("xsl:text/text()");
                // Text taken from an xsl:text is put in brackets, which keeps a blank visible: a
                // divider of one space reads "Divider=[ ]", a plain one "Divider=br", an empty one
                // "Divider=". Every parameter ends in a comma, the last one too.
                row += param->getAttribute("name").value_or("") + "=" +
                       (literal ? "[" + literal->nodeValue().value_or("") + "]" : param->text()) + ",";
            }
            calls.push_back(row + ")");
        }
        return calls;
    }
    static std::vector<std::string> Names(const platform::XmlDocumentPtr& xsl) {
        std::vector<std::string> names;
        // Document order is kept, since callers compare positions. A template with both a name and
        // a match is listed by its name.
        for (const auto& t : xsl->documentElement()->selectNodes("xsl:template"))
            names.push_back(t->getAttribute("name").value_or(t->getAttribute("match").value_or("")));
        return names;
    }
};

TEST_F(QueryStylesheetTest, RecordLinkColumnsGetTheirTemplatesAndEmbedCalls) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Orders query", orders, &group, &table);
    const long product = AddQueryField(*visit, q, group, table, orderProduct, "Product", 1);
    const long extras = AddQueryField(*visit, q, group, table, orderExtras, "Extras", 2);
    const long pageId = InsertPage(*visit, "Orders page");
    const long orderText = MainText(pageId);
    // Both columns get an embed of format 3, so the different results below come from the kind of
    // column: the single link stays ProcessRL_Links, the multi link becomes ProcessRL_Radios.
    AddEmbed(971001, orderText, product, 3);
    AddEmbed(971002, orderText, extras, 3);
    AddEmbed(971003, orderText, extras, 2);
    AddEmbed(971004, orderText, extras, 9); // no such format: links

    auto page = Templates(*visit).GetFormTemplate(q)->GetOutputPage2();
    page->TextIds(N(orderText));
    auto xsl = page->GetQueryXslDom();
    EXPECT_THAT(Calls(xsl, product),
                ElementsAre("ProcessRL_Links(EmbedId=0,Divider=,)", "ProcessRL_Links(EmbedId=971001,Divider=,)"));
    // ElementsAre checks order as well: the column's own output with EmbedId 0 comes first, then
    // the embeds by id. Formats 3 and 2 pass EP_12, the fallback for the unknown format 9 does
    // not, and only the checkboxes are divided by a blank.
    EXPECT_THAT(Calls(xsl, extras), ElementsAre("ProcessRL_Links(EmbedId=0,Divider=br,)",
                                                "ProcessRL_Radios(EmbedId=971002,Divider=br,EP_12=1,)",
                                                "ProcessRL_Checkboxes(EmbedId=971003,Divider=[ ],EP_12=1,)",
                                                "ProcessRL_Links(EmbedId=971004,Divider=br,)"));
    const auto names = Names(xsl);
    // A name that is not found gives the size of the list. A missing GetLinkParams therefore fails
    // the first equality below, as size + 1 is a position no name can have.
    const auto at = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    const std::string productMatch = "Field[@FormTemplateFieldId='" + N(product) + "']";
    EXPECT_LT(at(productMatch), at("GetLinkParams"));
    EXPECT_EQ(at("GetLinkParams") + 1, at("GetHoverParams"));
    EXPECT_EQ(at("GetHoverParams") + 1, at("ProcessLink"));
    EXPECT_NO_THROW(platform::StylesheetCache::Instance().Compile(xsl));
    EXPECT_FALSE(visit->IsShutDown());
}

// The compiled stylesheet of the list pages is kept under what the query adds to Query.xsl: pages of the same
// definition and texts share it, another text or an embed added (by another connection) compile anew, and each
// transforms as GetQueryXslDom compiled afresh does.
TEST_F(QueryStylesheetTest, TheCompiledStylesheetIsKeptUntilWhatTheQueryAddsChanges) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Orders query", orders, &group, &table);
    const long extras = AddQueryField(*visit, q, group, table, orderExtras, "Extras", 1);
    const long orderText = MainText(InsertPage(*visit, "Orders page"));
    const long otherText = MainText(InsertPage(*visit, "Other page"));
    AddEmbed(972001, orderText, extras, 3);
    // The cache is one instance for the whole process and other tests compile through it too, so
    // its counter is only meaningful as a difference from a value taken beforehand.
    auto& cache = platform::StylesheetCache::Instance();
    auto page = [&](long textId) {
        auto p = Templates(*visit).GetFormTemplate(q)->GetOutputPage2();
        p->TextIds(N(textId));
        return p;
    };
    // One record with one Extras field is enough to run the template generated for that column.
    const std::string source = "<FormTemplate><Records><Record ParameterString=\"r=1\"><Field FormTemplateFieldId=\"" +
                               N(extras) + "\" LinkParam=\"a=1\">x</Field></Record></Records></FormTemplate>";
    // Compares against a stylesheet generated from the database as it stands now, so it has to be
    // called before the next change to the text's embeds. It compiles directly rather than through
    // the cache, which leaves the compile counter alone.
    auto sameOutput = [&](long textId, const std::shared_ptr<const platform::CompiledStylesheet>& compiled) {
        auto doc = platform::XmlDocument::Create();
        EXPECT_TRUE(doc->loadXML(source));
        EXPECT_EQ(doc->transformNode(*compiled),
                  doc->transformNode(*platform::CompiledStylesheet::Compile(page(textId)->GetQueryXslDom())));
    };

    const long before = cache.Statistics().compiles;
    auto first = page(orderText)->GetCompiledQueryXsl();
    // The second request must return the very same object, not merely an equal one.
    EXPECT_EQ(page(orderText)->GetCompiledQueryXsl(), first);
    EXPECT_EQ(cache.Statistics().compiles - before, 1);
    sameOutput(orderText, first);

    auto other = page(otherText)->GetCompiledQueryXsl();
    EXPECT_NE(other, first);
    sameOutput(otherText, other);

    // The embed arrives after the text's stylesheet was already kept, so handing out the old one
    // here would show up as changed being equal to first.
    AddEmbed(972002, orderText, extras, 2);
    auto changed = page(orderText)->GetCompiledQueryXsl();
    EXPECT_NE(changed, first);
    sameOutput(orderText, changed);
    // Three compiles for four requests: first, other and changed each cost one, the repeated
    // request none.
    EXPECT_EQ(cache.Statistics().compiles - before, 3);
    EXPECT_FALSE(visit->IsShutDown());
}

// The compiled stylesheet is found by a key made from what the additions are built from, without building them:
// every change below changes the additions, and across all of them two keys are equal exactly when the additions
// are (a key that missed an input would hand one page the stylesheet of another).
TEST_F(QueryStylesheetTest, TheKeyOfTheAdditionsTellsApartExactlyWhatTheAdditionsDo) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Orders query", orders, &group, &table);
    const long product = AddQueryField(*visit, q, group, table, orderProduct, "Product", 1);
    const long extras = AddQueryField(*visit, q, group, table, orderExtras, "Extras", 2);
    // A second query with a plain text column, used by the last four changes to cover image output
    // and its formats.
    long imageGroup = 0, imageTable = 0;
    const long imageQuery = AddQuery(*visit, "Products query", products, &imageGroup, &imageTable);
    const long name = AddQueryField(*visit, imageQuery, imageGroup, imageTable, productName, "Name", 1);
    const long orderText = MainText(InsertPage(*visit, "Orders page"));
    const std::string d = Db() + ".";
    // Each use completes the statement with type, baseid, paramfieldid and restrictbypage. Types 0
    // and 6 take a column as baseid, type 1 the sub-query's instance.
    const std::string linkParam =
        "INSERT INTO " + d + "formtemplatefieldlinkparam(type, baseid, paramfieldid, " + "restrictbypage) VALUES(";
    // The changes add up: each runs on the database the earlier ones left, so their order matters.
    // The embed's format needs embed 973001 from the entry before it, "restricted by page" updates
    // the link parameter just inserted, and the last entry turns the inserted 120 into 140.
    const struct {
        const char* what;
        std::vector<std::string> sql;
        long query;
    } changes[] = {
        {"as made", {}, q},
        {"an embed", {}, q}, // AddEmbed below
        {"the embed's format", {"UPDATE " + d + "textembedproperty SET integer_value = 2 WHERE embedid = 973001"}, q},
        {"parameters chosen",
         {"UPDATE " + d +
          "formtemplatefield SET addalllinkparams = 0, hoverallparams = 0 WHERE formtemplatefieldid = " + N(product)},
         q},
        {"a link parameter", {linkParam + "0, " + N(product) + ", " + N(extras) + ", 0)"}, q},
        {"restricted by page",
         {"UPDATE " + d + "formtemplatefieldlinkparam SET restrictbypage = 1 WHERE baseid = " + N(product)},
         q},
        {"a hover parameter", {linkParam + "6, " + N(product) + ", " + N(extras) + ", 0)"}, q},
        {"a sub-query of the text",
         {"INSERT INTO " + d + "formtemplateinstance(formtemplateinstanceid, baseid, type) VALUES(973100, " +
              N(orderText) + ", " + N(QueryInstanceTypeTextEmbed) + ")",
          linkParam + "1, 973100, " + N(extras) + ", 0)"},
         q},
        {"another query's text column", {}, imageQuery},
        {"shown as an image",
         {"UPDATE " + d + "formtemplatefield SET outputtype = " + N(QueryFieldOutputTypeImage) +
          " WHERE formtemplatefieldid = " + N(name)},
         imageQuery},
        {"an image format",
         {"INSERT INTO " + d + "formtemplatefieldformat(fieldid, formattype, value) VALUES(" + N(name) + ", 1, '120')"},
         imageQuery},
        {"the format's value",
         {"UPDATE " + d + "formtemplatefieldformat SET value = '140' WHERE fieldid = " + N(name)},
         imageQuery},
    };
    std::vector<std::pair<std::string, std::string>> seen; // key, additions
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        // This entry is recognised by its label because it goes through the helper instead of its
        // own SQL. Rename one without the other and the embed is never added, which the check for
        // an unchanged result reports.
        if (std::string(change.what) == "an embed")
            AddEmbed(973001, orderText, extras, 3);
        for (const std::string& sql : change.sql)
            Admin().Exec(sql);
        auto page = Templates(*visit).GetFormTemplate(change.query)->GetOutputPage2();
        page->TextIds(N(orderText));
        const std::string key = page->GetQueryXslAdditionsKey();
        const std::string additions = page->GetQueryXslAdditions()->xml();
        if (!seen.empty()) {
            // Guards the table itself: an entry without effect would let the key comparison pass
            // without testing anything new.
            EXPECT_NE(additions, seen.back().second) << "the change changes nothing";
        }
        // Compares with every earlier state, not just the last: twelve entries make 66 pairs. The
        // equality works both ways, so it also fails when keys differ although the additions are
        // the same, which would only cost a needless compile.
        for (const auto& [otherKey, otherAdditions] : seen) {
            EXPECT_EQ(key == otherKey, additions == otherAdditions) << additions << "\n" << otherAdditions;
        }
        seen.emplace_back(key, additions);
        // a page of a text without embeds or sub-queries adds what a text-less page adds, under the same key
        auto bare = Templates(*visit).GetFormTemplate(change.query)->GetOutputPage2();
        auto none = Templates(*visit).GetFormTemplate(change.query)->GetOutputPage2();
        none->TextIds("0");
        EXPECT_EQ(bare->GetQueryXslAdditionsKey(), none->GetQueryXslAdditionsKey());
        EXPECT_EQ(bare->GetQueryXslAdditions()->xml(), none->GetQueryXslAdditions()->xml());
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(QueryStylesheetTest, AQueryWithoutGroupsGetsOnlyTheParameterTemplates) {
    auto visit = QueryVisit();
    const long bare = InsertQuery(*visit, "No groups");
    auto page = Templates(*visit).GetFormTemplate(bare)->GetOutputPage2();
    auto xsl = page->GetQueryXslDom();
    // Counting against the installation's own file keeps the test valid when templates are added
    // to Query.xsl; only the surplus of two is fixed.
    auto base = page->LoadBaseStylesheet("Query.xsl");
    EXPECT_EQ(xsl->documentElement()->selectNodes("xsl:template").length(),
              base->documentElement()->selectNodes("xsl:template").length() + 2);
    EXPECT_TRUE(xsl->documentElement()->selectSingleNode("xsl:template[@name='GetLinkParams']"));
    EXPECT_TRUE(xsl->documentElement()->selectSingleNode("xsl:template[@name='GetHoverParams']"));
    // The count alone would not tell which templates were added, so the two names are looked up
    // and a column template is ruled out by the start of its match.
    EXPECT_EQ(xsl->documentElement()->selectSingleNode("xsl:template[starts-with(@match, 'Field[')]"), nullptr);
    EXPECT_NO_THROW(platform::StylesheetCache::Instance().Compile(xsl));
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
