// The record document of a page of query records, compared as XML: the attributes of each Field in their order,
// formatted values in mode 0, raw ones in mode 1, only string columns formatted in mode 2; link parameters URL-encoded
// and the record's parameter string from the columns that add theirs; implicit parameters; titles, grand totals and
// the columns a totals template leaves out; the empty documents; the category mode with its record counts; rich text,
// file and hover values; the first-record readers; and the small steps (file URLs, restricted id lists) as tables.

#include "tests/support/QueryFixture.h"
#include "tests/support/StatementLog.h"

#include "core/queries/FormTemplateField.h"
#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplateInstance.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::HasSubstr;

// Fixture for the document tests. The tests share one shape: take a visit, build a query through
// the form helpers, get an output page from its form template, set the page up, then build the
// document and compare it. Each test on this fixture ends by expecting that the visit is not shut
// down, so an error raised along the way fails the test and prints its report even if the compared
// text happened to match.
class RecordDocumentTest : public QueryFixtureTest {
protected:
    // The query "Record document" over Products: Id (record id), Name (sorted, suffix "!", linking to page 42 with
    // the Id), Stock, Price (prefix "$"), Added and Owner.
    struct DocQuery {
        // Ids of the query, its table group, its table and its columns, as the helpers return
        // them. recordId is the id of the query column, not of the form field behind it, which is
        // the static recordIdField.
        long id = 0, group = 0, table = 0, recordId = 0, name = 0, stock = 0, price = 0, added = 0, owner = 0;
    };
    // Builds the query anew on each call, so a test can change its template without touching
    // another test's query. AddQuery fills group and table through the pointers, so it has to run
    // before the first AddQueryField, which needs both.
    static DocQuery MakeDocQuery(wq::Visit& visit, const std::string& title) {
        DocQuery q;
        q.id = AddQuery(visit, title, products, &q.group, &q.table);
        // The record id field belongs to the products form, not to the query. It is added on the
        // first call and reused afterwards; without the check each call would add one more such
        // field to the form.
        if (recordIdField == 0)
            recordIdField = AddField(visit, products, "recordid", "Id");
        q.recordId = AddQueryField(visit, q.id, q.group, q.table, recordIdField, "Id", 1);
        // The ascending sort is what makes the row order predictable, so tests can expect Kettle
        // first and Rake second. The suffix shows whether a text value was formatted: "Kettle!"
        // against "Kettle".
        q.name = AddQueryField(visit, q.id, q.group, q.table, productName, "Name", 2, [](QueryMasterField& f) {
            f.Sort("ASC");
            f.Suffix("!");
            f.LinkType(0);
            f.LinkTarget("42");
            f.NewWindow(true);
            f.AddAllLinkParams(false);
        });
        q.stock = AddQueryField(visit, q.id, q.group, q.table, productStock, "Stock", 3);
        q.price = AddQueryField(visit, q.id, q.group, q.table, productPrice, "Price", 4,
                                [](QueryMasterField& f) { f.Prefix("$"); });
        q.added = AddQueryField(visit, q.id, q.group, q.table, productAdded, "Added", 5);
        q.owner = AddQueryField(visit, q.id, q.group, q.table, productOwner, "Owner", 6);
        // This needs the ids of both columns, so it comes after they are added. Since
        // AddAllLinkParams is off, the record id is named here explicitly; in the expected record
        // it appears as the LinkParam of the Id Field and as an ImpParam of type 0.
        Templates(visit).GetFormTemplate(q.id)->GetMasterField(q.name)->AddLinkParam(QueryLinkParamTypeQueryField,
                                                                                     q.recordId, false);
        return q;
    }
    // Static, so it outlives the single test objects; 0 means the field has not been added yet in
    // this run.
    static inline long recordIdField = 0;
};

// Builds the expected XML by hand from a small table of rows and compares the whole document as
// one string, so a changed attribute order, an extra attribute or a missing element fails as well
// as a wrong value.
TEST_F(RecordDocumentTest, ARecordPerRowWithItsFieldsInModesZeroOneAndTwo) {
    auto visit = QueryVisit();
    const auto q = MakeDocQuery(*visit, "Record document");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Sorted by name: Kettle (record 3) and Rake (record 1) make the first page of two.
    const std::string p = N(products), t = N(q.table);
    const std::string kettle = N(productRecords[3]), rake = N(productRecords[1]);
    // The extra attributes in rest go right after Type and must begin with a space. Text is
    // inserted as it is, without XML escaping, so this helper suits only values free of markup
    // characters.
    auto field = [](long id, const std::string& type, const std::string& rest, const std::string& text) {
        return "<Field Show=\"1\" FormTemplateFieldId=\"" + N(id) + "\" Type=\"" + type + "\"" + rest + ">" + text +
               "</Field>";
    };
    // What one record should show, as strings. shownDate is the date in mode 0 and added the one
    // in modes 1 and 2. addedParam is the same moment URL-encoded: "-" becomes %2D, the space "+"
    // and ":" %3A.
    struct Row {
        std::string id, name, stock, price, added, shownDate, addedParam, userId, owner;
    };
    // User 0 has no user row (his name is Null); user 1 is the installation's webmaster.
    const Row rows[] = {{kettle, "Kettle", "40", "24.95", "2025-12-24 00:00:00", "24 December 2025",
                         "2025%2D12%2D24+00%3A00%3A00", "0", ""},
                        {rake, "Rake", "0", "7.50", "2026-01-15 00:00:00", "15 January 2026",
                         "2026%2D01%2D15+00%3A00%3A00", "1", "webmaster"}};
    // For Kettle, mode 0 gives "Kettle!", "$24.95" and "24 December 2025"; mode 1 gives "Kettle",
    // "24.95" and "2025-12-24 00:00:00"; mode 2 gives "Kettle!" with the price and date as in mode
    // 1. The unformatted attributes, the date's LinkParam and the parameter strings are the same
    // in all three.
    auto record = [&](const Row& row, long mode) {
        const bool formatted = mode == 0;
        const bool strings = mode != 1;
        // The record's ParameterString holds the id first and the user second, while the ImpParams
        // below list the user first and the id second. The date has a LinkParam of its own but
        // adds nothing to ParameterString.
        const std::string idParam = "form_" + p + ".replyids=" + row.id;
        // User 0 still gives a parameter, "userid=0", although no name is found for him; his Field
        // is then written as an empty element that closes itself.
        const std::string userParam = "form_" + p + ".userid=" + row.userId;
        return "<Record ParameterString=\"" + idParam + "&amp;" + userParam + "\">" +
               field(q.recordId, "recordid", " LinkParam=\"" + idParam + "\"", row.id) +
               field(q.name, "text",
                     " LinkType=\"0\" LinkTarget=\"42\" NewWindow=\"1\" LinkRel=\"\" LinkTitleFieldId=\"0\"",
                     row.name + (strings ? "!" : "")) +
               field(q.stock, "integer", " unformatted=\"" + row.stock + "\"", row.stock) +
               field(q.price, "currency", " unformatted=\"" + row.price + "\"", (formatted ? "$" : "") + row.price) +
               field(q.added, "date", " LinkParam=\"f" + p + "f" + N(productAdded) + "=" + row.addedParam + "\"",
                     formatted ? row.shownDate : row.added) +
               "<Field Show=\"1\" FormTemplateFieldId=\"" + N(q.owner) + "\" Type=\"username\" LinkParam=\"" +
               userParam + (row.owner.empty() ? "\"/>" : "\">" + row.owner + "</Field>") +
               "<ImpParams><ImpParam Type=\"1\" TableId=\"" + t + "\" Value=\"" + userParam +
               "\"/><ImpParam Type=\"0\" TableId=\"" + t + "\" Value=\"" + idParam + "\"/></ImpParams></Record>";
    };
    // Each mode gets a page of its own, so nothing kept by one page can affect the document of the
    // next mode.
    for (long mode : {0L, 1L, 2L}) {
        SCOPED_TRACE(mode);
        auto page = Templates(*visit).GetFormTemplate(q.id)->GetOutputPage2();
        // Two of the five products fit on the page, which gives the two rows above.
        page->PageSize(2);
        // The first argument lists the columns that should carry their unformatted value. Stock is
        // listed and has the attribute; Price has it here without being listed, and Added, not
        // listed, has none.
        auto document = page->GetRecordsDom(N(q.stock), mode);
        std::string expected = "<FormTemplate><Records>";
        for (const Row& row : rows)
            expected += record(row, mode);
        // The text returned by xml() ends with a line break, which is part of the comparison.
        EXPECT_EQ(document->xml(), expected + "</Records></FormTemplate>\r\n");
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Three columns cover the cases of a totals document: a count, a sum with a prefix, and a hidden
// column whose total is an expression. The expected string also fixes the order of the parts:
// Records, Titles, Totals.
TEST_F(RecordDocumentTest, TitlesTotalsAndWhatATotalsTemplateLeavesOut) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Totals document", products, &group, &table);
    // Total feeds the Field in the totals row and GrandTotal the element under Totals. Both count
    // all five products, so both show 5.
    const long name = AddQueryField(*visit, q, group, table, productName, "Name", 1, [](QueryMasterField& f) {
        f.Sort("ASC");
        f.GrandTotal("Count");
        f.Total("Count");
    });
    // The prefix is applied to the sum as it is to a plain value, giving "#64" in the row and in
    // the grand total. The Total of this column has a Type attribute, while that of the counted
    // column has none.
    const long stock = AddQueryField(*visit, q, group, table, productStock, "Stock", 2, [](QueryMasterField& f) {
        f.GrandTotal("Sum");
        f.Total("Sum");
        f.Prefix("#");
    });
    // Hidden, but still part of the query: it keeps its place under Titles and Totals as an
    // element with nothing but its id, so neither the title "Hidden" nor the maximum price reaches
    // the document.
    const long hidden = AddQueryField(*visit, q, group, table, productPrice, "Hidden", 3, [](QueryMasterField& f) {
        f.Show(false);
        f.Total("Expression");
        f.GrandTotal("Max");
    });
    // The flags are written straight to the template's row, with -1 for on. showtotals is the one
    // that the empty-document test leaves alone; there the document keeps one Record for each
    // product, here it has a single totals row.
    Admin().Exec("UPDATE " + Db() + ".formtemplate SET showtitles = -1, showtotals = -1, showgrandtotals = -1 " +
                 "WHERE featureid = " + N(q));
    auto page = Templates(*visit).GetFormTemplate(q)->GetOutputPage2();
    // With an empty list no column is asked for its unformatted value, so the integer Field has no
    // such attribute, unlike Stock in the first test.
    auto document = page->GetRecordsDom("", 0);
    // One totals row over all records: no ImpParams, no Field of the expression column, its Title and Total bare.
    EXPECT_EQ(document->xml(), "<FormTemplate><Records><Record ParameterString=\"\">"
                               "<Field Show=\"1\" FormTemplateFieldId=\"" +
                                   N(name) +
                                   "\" Type=\"text\">5</Field>"
                                   "<Field Show=\"1\" FormTemplateFieldId=\"" +
                                   N(stock) +
                                   "\" Type=\"integer\">#64</Field></Record>"
                                   "</Records><Titles><Title FormTemplateFieldId=\"" +
                                   N(name) +
                                   "\" Show=\"1\">Name</Title>"
                                   "<Title FormTemplateFieldId=\"" +
                                   N(stock) +
                                   "\" Show=\"1\">Stock</Title>"
                                   "<Title FormTemplateFieldId=\"" +
                                   N(hidden) +
                                   "\"/></Titles>"
                                   "<Totals><Total FormTemplateFieldId=\"" +
                                   N(name) +
                                   "\" Show=\"1\">5</Total>"
                                   "<Total FormTemplateFieldId=\"" +
                                   N(stock) +
                                   "\" Show=\"1\" Type=\"integer\">#64</Total>"
                                   "<Total FormTemplateFieldId=\"" +
                                   N(hidden) + "\"/></Totals></FormTemplate>\r\n");
    // Format mode 1 leaves the sum as the server gives it.
    auto raw = Templates(*visit).GetFormTemplate(q)->GetOutputPage2();
    // The sum loses its prefix and shows two decimals, "64.00" instead of "#64", although the
    // column is an integer. A second page is used so that the first document cannot influence this
    // one.
    EXPECT_THAT(raw->GetRecordsDom("", 1)->xml(),
                HasSubstr("<Total FormTemplateFieldId=\"" + N(stock) + "\" Show=\"1\" Type=\"integer\">64.00</Total>"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Covers two ways to get no records, by request and by a criterion that matches nothing, and then
// a start point beyond the last record, which must not end in an empty document.
TEST_F(RecordDocumentTest, NoRecordsGiveTheBareDocument) {
    auto visit = QueryVisit();
    const auto q = MakeDocQuery(*visit, "Empty document");
    // Titles and grand totals are switched on so that the bare document proves something: with no
    // records, neither Titles nor Totals is written even though the template asks for them.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplate SET showtitles = -1, showgrandtotals = -1 WHERE featureid = " + N(q.id));
    const std::string bare = "<FormTemplate><Records/></FormTemplate>\r\n";
    auto none = Templates(*visit).GetFormTemplate(q.id)->GetOutputPage2();
    none->ReturnNoRecords(true);
    EXPECT_EQ(none->GetRecordsDom("", 0)->xml(), bare);
    auto nothing = Templates(*visit).GetFormTemplate(q.id)->GetOutputPage2();
    // No product has such a name, so here the emptiness comes from the query's result and not from
    // a setting of the page.
    nothing->AddStringFieldLikeCriteria(q.name, "no such product");
    EXPECT_EQ(nothing->GetRecordsDom("", 0)->xml(), bare);
    // A start point past the end: the last page, with titles and totals.
    auto past = Templates(*visit).GetFormTemplate(q.id)->GetOutputPage2();
    past->PageSize(2);
    // Far beyond the five products, so the page has to correct its start point while it builds the
    // document. StartPoint and TotalRecords are therefore read only after GetRecordsDom.
    past->StartPoint(40);
    auto document = past->GetRecordsDom("", 0);
    const long total = past->TotalRecords();
    // With a total of 0 the formulas below would expect start 0 and no records, which an empty
    // document would satisfy too, so the test stops here in that case.
    ASSERT_GT(total, 0);
    // Integer division rounds down to the start of the last page. With 5 records and 2 to a page,
    // (5 - 1) / 2 * 2 is 4. Subtracting 1 first matters for an even total: 4 records give start 2,
    // not 4.
    EXPECT_EQ(past->StartPoint(), (total - 1) / 2 * 2);
    // What is left from that start: 5 - 4 is 1 record, while an even total would give a full page
    // of 2.
    EXPECT_EQ(document->selectNodes("FormTemplate/Records/Record").length(), total - (total - 1) / 2 * 2);
    EXPECT_TRUE(document->selectSingleNode("FormTemplate/Titles"));
    EXPECT_TRUE(document->selectSingleNode("FormTemplate/Totals"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// In this mode a Record stands for a category instead of a product. Both totals together, 2 and 3,
// account for the five products.
TEST_F(RecordDocumentTest, CategoryModeCountsTheRecordsOfEachCategory) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Category document", products, &group, &table);
    AddQueryField(*visit, q, group, table, productName, "Name", 1);
    // The suffix tells the two places of the name apart: the Category element has the plain
    // "Pans", the embedded link text the formatted "Pans:".
    const long category = AddQueryField(*visit, q, group, table, productCategory, "Category", 2,
                                        [](QueryMasterField& f) { f.Suffix(":"); });
    auto page = Templates(*visit).GetFormTemplate(q)->GetOutputPage2();
    // Makes the page group by this column. The Name column remains in the query, but the category
    // records have no Field for it.
    page->CategoryFieldId(category);
    page->ReturnEmptyCats(true);
    auto document = page->GetRecordsDom("", 0);
    // Pans (Wok, Kettle) and Tools (Spade, Rake, Trowel), by name; each record its category link.
    const std::string c = N(categories);
    // The id of the category's own record appears as the Category Id, in the LinkParam, and in the
    // FormLink's RecordId and ParameterString, always together with the id of the categories form,
    // not that of products.
    auto record = [&](long recordId, const std::string& name, long total) {
        const std::string id = N(recordId);
        return "<Record><Categories><Category Id=\"" + id + "\" FormId=\"" + c + "\" Total=\"" + N(total) + "\">" +
               name + "</Category></Categories><Field Show=\"1\" FormTemplateFieldId=\"" + N(category) +
               "\" Type=\"formlink\" LinkParam=\"form_" + c + ".replyids=" + id + "\"><FormLink FormId=\"" + c +
               "\" RecordId=\"" + id + "\" ParameterString=\"form_" + c + ".replyids=" + id +
               "\" Price=\"0.00\"><Embed Id=\"0\">" + name + ":</Embed></FormLink></Field>" + "</Record>";
    };
    EXPECT_EQ(document->xml(), "<FormTemplate><Records>" + record(categoryRecords[1], "Pans", 2) +
                                   record(categoryRecords[0], "Tools", 3) + "</Records></FormTemplate>\r\n");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// A table of parameter strings against id lists. If the parameter is absent the list passes
// unchanged; if it is present only the ids it names remain, which can leave none.
TEST_F(RecordDocumentTest, ParameterStringNarrowsLinkedIdLists) {
    auto visit = QueryVisit();
    const auto q = MakeDocQuery(*visit, "Restricted lists");
    // The page takes its parameter string together with a template instance, so the fixture's
    // placed instance serves all cases.
    auto placed = Templates(*visit).GetFormTemplateInstance(instance);
    // params is the parameter string given to the page, name the parameter looked up in it, list
    // the ids to narrow.
    struct Case {
        std::string params, name, list, expected;
    };
    // The result keeps the order of the list, not that of the parameter: "3,1" applied to "1,2,3"
    // gives "1,3". Ids are compared whole, so 12 keeps neither 1 nor 2, and names are too, so
    // form_33 does not restrict form_3. An id outside the list, such as 4, leaves an empty string
    // and not the full list.
    const Case cases[] = {
        {"", "form_3.replyids", "1,2,3", "1,2,3"},
        {"a=1", "form_3.replyids", "1,2,3", "1,2,3"},
        {"form_3.replyids=2", "form_3.replyids", "1,2,3", "2"},
        {"form_3.replyids=3,1&x=1", "form_3.replyids", "1,2,3", "1,3"},
        {"form_3.replyids=4", "form_3.replyids", "1,2,3", ""},
        // every mention of the parameter counts, also two in a row
        {"form_3.replyids=1&form_3.replyids=3", "form_3.replyids", "1,2,3", "1,3"},
        // the name is matched as itself: "." is no wildcard
        {"form_3Xreplyids=2", "form_3.replyids", "1,2,3", "1,2,3"},
        {"b.c=2", "(b.c|.*)", "1,2", "1,2"},
        {"form_33.replyids=2", "form_3.replyids", "1,2", "1,2"},
        {"form_3.replyids=12", "form_3.replyids", "1,2,12", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params + " / " + c.name);
        // The parameter string is given when the page is made, so each case needs a new page.
        auto page = Templates(*visit).GetFormTemplate(q.id)->GetOutputPageWithInstance2(*placed, c.params, false);
        EXPECT_EQ(page->RestrictIdListByParam(c.name, c.list), c.expected);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Uses a form of its own with a rich text and a file column, so that the stored values can hold
// relative URLs and a "%" in a file name.
TEST_F(RecordDocumentTest, RichTextFilesAndHoversCarryTheirParametersAndUrls) {
    auto visit = QueryVisit();
    const long form = InsertForm(*visit, "Notes");
    const long body = AddField(*visit, form, "dhtml", "Body");
    const long file = AddField(*visit, form, "file", "Attachment");
    // The file path contains the record's id, so the record is first created with a placeholder
    // body, and the real values are written once the id is known.
    const long record = AddRecord(*visit, form, {{body, "x"}});
    ASSERT_GT(record, 0);
    const std::string path = "../" + N(form) + "/records/" + N(record) + "/a%b.pdf";
    // Written directly to the table, so the values stand there exactly as given, with the "../"
    // and the unescaped "%".
    Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(body) + " = '<p>See ../img.png</p>', field_" + N(file) +
                 " = '" + path + "' WHERE replyid = " + N(record));
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Notes query", form, &group, &table);
    const long b = AddQueryField(*visit, q, group, table, body, "Body", 1, [](QueryMasterField& f) {
        f.HoverType(0);
        f.HoverTarget("../9/records/3/x%y.png");
        f.HoverNewWin(true);
    });
    const long a =
        AddQueryField(*visit, q, group, table, file, "Attachment", 2, [](QueryMasterField& f) { f.LinkType(6); });
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    auto page = Templates(*visit).GetFormTemplate(q)->GetOutputPage2();
    // Has to be set before the document is built. It changes the "../" in the field values to the
    // site's address; the hover target of the Body column keeps its own "../".
    page->FullyQualifyUrls(true);
    auto document = page->GetRecordsDom(N(a), 0);
    const std::string base = visit->DomainName() + "/";
    // substr(3) drops the leading "../", so "../12/records/7/a%b.pdf" becomes the base followed by
    // "12/records/7/a%b.pdf". The "%" stays as it is in a file value, while the one in the hover
    // target is written as %25.
    const std::string absolute = base + path.substr(3);
    // A missing Field gives an empty string, so the comparison fails with a readable difference
    // instead of a call on an empty node.
    auto field = [&](long id) {
        auto node =
            document->selectSingleNode("FormTemplate/Records/Record/Field[@FormTemplateFieldId='" + N(id) + "']");
        return node ? node->xml() : std::string();
    };
    // The rich text's record parameters; its first "../" made absolute; a hover target's "%" in a file name escaped.
    EXPECT_EQ(field(b), "<Field Show=\"1\" FormTemplateFieldId=\"" + N(b) +
                            "\" Type=\"dhtml\" HoverType=\"0\" HoverTarget=\"../9/records/3/x%25y.png\" "
                            "HoverNewWin=\"1\" recordparams=\"form_" +
                            N(form) + ".replyids=" + N(record) + "\">&lt;p&gt;See " + base +
                            "img.png&lt;/p&gt;</Field>");
    // An Ajax link without a target; the listed file column carries its URL unformatted too.
    EXPECT_EQ(field(a), "<Field Show=\"1\" FormTemplateFieldId=\"" + N(a) +
                            "\" Type=\"file\" LinkType=\"6\" LinkTarget=\"\" NewWindow=\"0\" LinkRel=\"\" "
                            "LinkTitleFieldId=\"0\" unformatted=\"" +
                            absolute + "\">" + absolute + "</Field>");
    // This query has one column of link type 6. Together with the hover of type 6 in the links
    // test it shows that either kind is enough to set the flag.
    EXPECT_TRUE(page->IsAjaxBroadcaster());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Dates and amounts are written from their values, not from their text read back: every Field of a document over
// edge values (the ends of the four-digit years, midnight, a second before it, negative and tiny amounts, a title
// with control characters) must hold what the column's formatting gives for the Field's unformatted text.
TEST_F(RecordDocumentTest, ValuesWrittenFromTheirValueAreThoseOfTheirText) {
    auto visit = QueryVisit();
    const long form = InsertForm(*visit, "Edge values");
    const long title = AddField(*visit, form, "text", "Title");
    const long price = AddField(*visit, form, "currency", "Price");
    const long added = AddField(*visit, form, "date", "Added");
    ASSERT_GT(added, 0) << SiteDatabaseFixture::ErrorReports();
    // The members are pasted into the SQL text below: price without quotes as a number, the other
    // two between quotes, so a title here must not contain a quote.
    struct Row {
        const char *title, *price, *added;
    };
    // The titles are in ascending order, and the query sorts by title, so record r of the document
    // belongs to rows[r]. A row added out of that order would break the comparisons by index.
    const Row rows[] = {{"a", "0", "1000-01-01 00:00:00"},
                        {"b", "-0.01", "9999-12-31 23:59:59"},
                        {"c", "-1234567.89", "2024-02-29 12:00:00"},
                        {"d", "99999999.99", "1899-12-30 00:00:00"},
                        {"e\x01\x1f\tx", "0.10", "1899-12-29 23:59:59"},
                        {"f", "12.5", "2026-01-01 00:00:01"}};
    for (const Row& row : rows)
        Admin().Exec("INSERT INTO " + Table(form) + "(field_" + N(title) + ", field_" + N(price) + ", field_" +
                     N(added) + ") VALUES('" + row.title + "', " + row.price + ", '" + row.added + "')");
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Edge values", form, &group, &table);
    const long titleColumn = AddQueryField(*visit, q, group, table, title, "Title", 1, [](QueryMasterField& f) {
        f.Sort("ASC");
        f.LinkType(0);
        f.LinkTarget("7");
    });
    const long priceColumn = AddQueryField(*visit, q, group, table, price, "Price", 2, [](QueryMasterField& f) {
        f.FormatString("1");
        f.Prefix("EUR ");
    });
    // Three columns over the same date field, differing only in their format, so each date is
    // checked with an empty format, with names and with a twelve-hour clock.
    std::vector<long> dateColumns;
    // The position is computed before the column is appended, so the three columns get 3, 4 and 5,
    // after Title and Price.
    for (const char* format : {"", "ld sd sm lm yy", "dd/MM/yyyy hh:mm:ss mer"})
        dateColumns.push_back(AddQueryField(*visit, q, group, table, added, "Added",
                                            3 + static_cast<long>(dateColumns.size()), [&](QueryMasterField& f) {
                                                f.FormatString(format);
                                                f.Suffix("!");
                                            }));
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // The last date column is not listed: its ISO text is not written.
    const std::string listed = N(priceColumn) + "," + N(dateColumns[0]) + "," + N(dateColumns[1]);
    auto page = Templates(*visit).GetFormTemplate(q)->GetOutputPage2();
    // Large enough to hold all six rows on one page.
    page->PageSize(20);
    auto document = page->GetRecordsDom(listed, 0);
    const auto records = document->selectNodes("FormTemplate/Records/Record");
    // The loop below uses the record number as an index into three arrays, so a wrong count has to
    // stop the test here.
    ASSERT_EQ(records.length(), static_cast<long>(std::size(rows)));
    const char* isoDates[] = {"1000-01-01 00:00:00", "9999-12-31 23:59:59", "2024-02-29 12:00:00",
                              "1899-12-30 00:00:00", "1899-12-29 23:59:59", "2026-01-01 00:00:01"};
    // The amounts as the document gives them, always with two decimals: "0" was inserted and
    // "0.00" comes back, "12.5" becomes "12.50".
    const char* amounts[] = {"0.00", "-0.01", "-1234567.89", "99999999.99", "0.10", "12.50"};
    for (long r = 0; r < records.length(); ++r) {
        SCOPED_TRACE(rows[r].added);
        auto field = [&](long id) {
            return records.item(r)->selectSingleNode("Field[@FormTemplateFieldId='" + N(id) + "']");
        };
        // Row 4 is the title with control characters: \x01 and \x1f are dropped from the text, the
        // tab is kept.
        EXPECT_EQ(field(titleColumn)->text(), r == 4 ? "e\tx" : rows[r].title);
        EXPECT_EQ(field(priceColumn)->getAttribute("unformatted").value_or(""), amounts[r]);
        // The expected text comes from the page's own formatter, applied to the unformatted text.
        // This shows that both ways agree but not that the result is right; the literal strings
        // after the loop settle that for record 2.
        EXPECT_EQ(field(priceColumn)->text(), page->FormatFieldValueById(priceColumn, amounts[r]));
        // The first two date columns are listed and must carry the ISO text; for the third the
        // attribute must be absent, which nullopt tells apart from an empty value.
        for (long id : dateColumns) {
            EXPECT_EQ(field(id)->getAttribute("unformatted"),
                      id == dateColumns[2] ? std::nullopt : std::optional<std::string>(isoDates[r]));
            EXPECT_EQ(field(id)->text(), page->FormatFieldValueById(id, isoDates[r]));
        }
    }
    // The formats as they read: names where the format has them, the affixes around.
    EXPECT_EQ(records.item(2)->selectSingleNode("Field[@FormTemplateFieldId='" + N(dateColumns[1]) + "']")->text(),
              "Thursday Thu Feb February 24!");
    // Upper-case MM is the month and lower-case mm the minutes, hence 02 and 00. Noon is 12 PM on
    // the twelve-hour clock.
    EXPECT_EQ(records.item(2)->selectSingleNode("Field[@FormTemplateFieldId='" + N(dateColumns[2]) + "']")->text(),
              "29/02/2024 12:00:00 PM!");
    // Format "1" groups thousands with a dot and uses a decimal comma. The prefix stands before
    // the minus sign.
    EXPECT_EQ(records.item(2)->selectSingleNode("Field[@FormTemplateFieldId='" + N(priceColumn) + "']")->text(),
              "EUR -1.234.567,89");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The link and hover attributes of each kind follow Type in their order on every record, whether they are the same
// on every record (types other than 1, written once for the column) or read from the row (type 1), with the cleaning
// of a hostile target; the same in a document built as a light tree and in one that a record-link column makes a DOM.
TEST_F(RecordDocumentTest, LinksAndHoversOfEachKindKeepTheirPlaceOnEveryRecord) {
    auto visit = QueryVisit();
    struct Columns {
        long query = 0, name = 0, stock = 0, price = 0, added = 0;
    };
    // Makes the same four columns in both variants; only the extra category column differs, so a
    // difference between the two documents can come only from how they are built.
    auto make = [&](const std::string& title, bool withRecordLink) {
        Columns c;
        long group = 0, table = 0;
        c.query = AddQuery(*visit, title, products, &group, &table);
        // A fixed link target with markup and control characters. In the XML "<", the double quote
        // and "&" are escaped, the apostrophe and ">" stay, and \x01 is gone; likewise "h\x02"
        // becomes "h".
        c.name = AddQueryField(*visit, c.query, group, table, productName, "Name", 1, [](QueryMasterField& f) {
            f.Sort("ASC");
            f.LinkType(0);
            f.LinkTarget("42?a=<\"&'>\x01x");
            f.NewWindow(true);
            f.LinkRel("nofollow");
            f.HoverType(0);
            f.HoverTarget("h\x02");
            f.HoverNewWin(true);
        });
        // Link type 1 takes its target from another column of the row, so it reads c.name, which
        // must already be set. For Kettle the target is "../Kettle", for Rake "../Rake", next to a
        // fixed hover target.
        c.stock = AddQueryField(*visit, c.query, group, table, productStock, "Stock", 2, [&](QueryMasterField& f) {
            f.LinkType(1);
            f.LinkQueryFieldId(c.name);
            f.HoverType(0);
            f.HoverTarget("s");
        });
        // The reverse of Stock: a fixed link and a hover that is read from the row.
        c.price = AddQueryField(*visit, c.query, group, table, productPrice, "Price", 3, [&](QueryMasterField& f) {
            f.LinkType(0);
            f.LinkTarget("p");
            f.HoverType(1);
            f.HoverQueryFieldId(c.name);
        });
        // A hover without a target and without any link: HoverTarget is written empty, and no Link
        // attributes come before it.
        c.added = AddQueryField(*visit, c.query, group, table, productAdded, "Added", 4,
                                [](QueryMasterField& f) { f.HoverType(6); });
        if (withRecordLink)
            AddQueryField(*visit, c.query, group, table, productCategory, "Category", 5);
        return c;
    };
    for (bool dom : {false, true}) {
        SCOPED_TRACE(dom ? "DOM" : "light tree");
        const Columns c = make(dom ? "Links as DOM" : "Links as tree", dom);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        auto page = Templates(*visit).GetFormTemplate(c.query)->GetOutputPage2();
        page->PageSize(2);
        // Mode 1 leaves the values raw, and no column is listed, so what follows Type is mainly
        // the link and hover attributes.
        auto document = page->GetRecordsDom("", 1);
        const auto records = document->selectNodes("FormTemplate/Records/Record");
        ASSERT_EQ(records.length(), 2);
        for (long r = 0; r < records.length(); ++r) {
            const std::string name = r == 0 ? "Kettle" : "Rake";
            SCOPED_TRACE(name);
            auto field = [&](long id) {
                auto node = records.item(r)->selectSingleNode("Field[@FormTemplateFieldId='" + N(id) + "']");
                return node ? node->xml() : std::string();
            };
            // The part that the Fields have in common. The expectations append the link and hover
            // attributes directly to it, so nothing may stand between Type and them.
            auto start = [](long id, const char* type) {
                return "<Field Show=\"1\" FormTemplateFieldId=\"" + N(id) + "\" Type=\"" + type + "\"";
            };
            EXPECT_EQ(field(c.name),
                      start(c.name, "text") +
                          " LinkType=\"0\" LinkTarget=\"42?a=&lt;&quot;&amp;'>x\" NewWindow=\"1\" "
                          "LinkRel=\"nofollow\" LinkTitleFieldId=\"0\" HoverType=\"0\" HoverTarget=\"h\" "
                          "HoverNewWin=\"1\">" +
                          name + "</Field>");
            // Only the beginning is compared, since the value itself is not the subject here. The
            // closing ">" in the expected text still shows that no further attribute follows the
            // hover.
            EXPECT_THAT(field(c.stock),
                        ::testing::StartsWith(start(c.stock, "integer") + " LinkType=\"1\" LinkTarget=\"../" + name +
                                              "\" NewWindow=\"0\" LinkRel=\"\" LinkTitleFieldId=\"0\" "
                                              "HoverType=\"0\" HoverTarget=\"s\" HoverNewWin=\"0\">"));
            // Here the text ends inside the next attribute: the unformatted value of a currency
            // column comes after the link and hover attributes.
            EXPECT_THAT(field(c.price), ::testing::StartsWith(start(c.price, "currency") +
                                                              " LinkType=\"0\" LinkTarget=\"p\" NewWindow=\"0\" "
                                                              "LinkRel=\"\" LinkTitleFieldId=\"0\" HoverType=\"1\" "
                                                              "HoverTarget=\"../" +
                                                              name + "\" HoverNewWin=\"0\" unformatted=\""));
            EXPECT_THAT(field(c.added), ::testing::StartsWith(start(c.added, "date") +
                                                              " HoverType=\"6\" HoverTarget=\"\" HoverNewWin=\"0\""));
        }
        // No column of this query has link type 6, so the hover of type 6 on Added is what sets
        // the flag, in both kinds of document.
        EXPECT_TRUE(page->IsAjaxBroadcaster());
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Two readers are compared: one gives the first record's value formatted, "Kettle!", the other
// raw, "Kettle". Both return an empty string for a column id that the query does not have.
TEST_F(RecordDocumentTest, TheFirstRecordsValues) {
    auto visit = QueryVisit();
    const auto q = MakeDocQuery(*visit, "First records");
    auto page = Templates(*visit).GetFormTemplate(q.id)->GetOutputPage2();
    EXPECT_EQ(page->GetFormattedFirstQueryFieldAsString(q.price), "$24.95");
    EXPECT_EQ(page->GetFormattedFirstQueryFieldAsString(q.name), "Kettle!");
    // Reading a formatted first value has set the page to one record, so this page is no longer
    // fit for building a full document.
    EXPECT_EQ(page->PageSize(), 1);
    EXPECT_EQ(page->GetFormattedFirstQueryFieldAsString(999999), "");
    // The raw value of the whole query's first record.
    auto raw = Templates(*visit).GetFormTemplate(q.id)->GetOutputPage2();
    EXPECT_EQ(raw->GetFirstRecordFieldValue(q.name), "Kettle");
    EXPECT_EQ(raw->GetFirstRecordFieldValue(999999), "");
    EXPECT_EQ(raw->GetFirstRecordFieldValue(0), "");
    // A multi-link column gives nothing, without a statement.
    long group = 0, table = 0;
    const long orderQuery = AddQuery(*visit, "First orders", orders, &group, &table);
    const long extras = AddQueryField(*visit, orderQuery, group, table, orderExtras, "Extras", 1);
    auto links = Templates(*visit).GetFormTemplate(orderQuery)->GetOutputPage2();
    links->GetFirstTableGroupField(extras); // the columns are read before the log starts
    // The log covers what runs on this connection from here on. The call before it has already
    // loaded the columns, so the empty list of SELECTs below speaks for the value reader alone.
    StatementLog log(Admin());
    EXPECT_EQ(links->GetFirstRecordFieldValue(extras), "");
    EXPECT_THAT(log.Statements("SELECT"), ::testing::IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Needs no visit and no database, as the functions are static. The suite has a name of its own
// because GoogleTest does not allow TEST and TEST_F in one suite.
TEST(RecordDocument, SmallSteps) {
    struct Url {
        const char* url;
        const char* expected;
    };
    // In the first three URLs each "%" in the file name becomes %25, whatever comes before the
    // "../" and however many dots the name has. The last two stay unchanged: one has no records
    // folder, so its %20 is not encoded twice, and the other has no file extension.
    for (const Url& u : std::initializer_list<Url>{{"../5/records/7/a%b.pdf", "../5/records/7/a%25b.pdf"},
                                                   {"../5/records/7/a%b%c.tar.gz", "../5/records/7/a%25b%25c.tar.gz"},
                                                   {"x/../5/records/7/é%.png", "x/../5/records/7/é%25.png"},
                                                   {"../5/page.wq?a=%20", "../5/page.wq?a=%20"},
                                                   {"../5/records/7/noextension%", "../5/records/7/noextension%"}}) {
        SCOPED_TRACE(u.url);
        EXPECT_EQ(QueryOutputPage::EscapeFileUrlPercent(u.url), u.expected);
    }
    // The name is compared with its case: "Count" is accepted, the lower-case "sum" is not.
    EXPECT_TRUE(QueryOutputPage::IsTotalFunction("Count"));
    EXPECT_FALSE(QueryOutputPage::IsTotalFunction("sum"));
}

} // namespace
} // namespace wq::test
