// The record links of a page of query records on the real server: single links through a target form (FormLink with
// the link's own text and one Embed per query-field embed of the page's texts, a record that is gone giving id 0),
// multi-record links in link sequence with their restricted parameter, one link statement per column and page
// (general log), the page that shows totals, the forms service's two link statements with hostile ids and aliases,
// and hostile record texts leaving the document only as its text.

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/QueryDefinitionRows.h"
#include "tests/support/QueryFixture.h"
#include "tests/support/StatementLog.h"

#include "core/common/Patterns.h"
#include "core/forms/wqForms.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/QueryFld_QOPHlpr.h"
#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/texts/TextEmbeds.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// Compares exactly what a query page writes for link columns: the parameter string that comes back
// and the XML written under a Field element. Suite setup builds one shared orders query and keeps
// its ids in static fields. A test takes a visit, opens a page with OrdersPage or from a query of
// its own, and lets Links walk the page's records and collect both results. A StatementLog opened
// before Links shows which SQL the reading sent. Settings such as TextIds belong before the call
// to Links, and the page is shut down before the final look at the visit.
class QueryRecordLinksTest : public QueryFixtureTest {
protected:
    // The base setup runs first because MakeOrdersQuery works with ids such as orders and
    // productRecords that this class does not fill. If the base already noted a failure, the
    // return keeps that first message.
    static void SetUpTestSuite() {
        QueryFixtureTest::SetUpTestSuite();
        if (!setUpFailure.empty()) {
            return;
        }
        try {
            // An exception ends here as text in setUpFailure, the same field that is checked
            // above, so both stages of the setup report in one place.
            MakeOrdersQuery();
        } catch (const std::exception& e) {
            setUpFailure = std::string("the orders query was not made: ") + e.what();
        }
    }
    // The ids are statics and outlive the suite, so they go back to 0, the value they hold before
    // MakeOrdersQuery has run.
    static void TearDownTestSuite() {
        ordersQuery = ordersInstance = productColumn = extrasColumn = goneOrder = 0;
        QueryFixtureTest::TearDownTestSuite();
    }

    // "Orders query": the orders (in record order) with their Product (prefix "[", suffix "]") and Extras; a third
    // order whose product record is gone.
    static void MakeOrdersQuery() {
        auto visit = QueryVisit();
        // The order is saved with an existing product first and only then altered by SQL. Being
        // the last order added, it is the third record of the page, which the tests read as
        // links[2].
        goneOrder = AddRecord(*visit, orders, {{orderProduct, N(productRecords[3])}});
        // Written straight into the order's own column, 987654 leaves a link whose number is set
        // but whose target record does not exist. That differs from an order with no product at
        // all.
        Admin().Exec("UPDATE " + Table(orders) + " SET field_" + N(orderProduct) +
                     " = 987654 WHERE replyid = " + N(goneOrder));
        ordersQuery = InsertQuery(*visit, "Orders query");
        QueryDefinitionRows rows(*visit);
        // The definition is built from the outside in: the group id goes into Table, and the table
        // and column ids go into Source, so these calls cannot change places.
        const long group = rows.TableGroup(ordersQuery, 1);
        const long table = rows.Table(ordersQuery, group, QuerySrcTableTypeForm, orders, 1);
        // The prefix and suffix wrap whatever text the link shows: the name comes out as [Spade]
        // and an embed of the stock as [12]. Extras has neither, so its texts appear bare.
        productColumn =
            rows.Field(ordersQuery, "Product", 1, "prefix = '[', prefixlen = 1, suffix = ']', suffixlen = 1");
        extrasColumn = rows.Field(ordersQuery, "Extras", 2);
        rows.Source(table, orderProduct, productColumn);
        rows.Source(table, orderExtras, extrasColumn);
        const long ordersPage = InsertPage(*visit, "Orders page");
        // The instance places the query in the main text of a page. OrdersPage later opens the
        // query through this id, which is how a test can hand over parameters.
        ordersInstance = AddInstance(*visit, ordersPage, QueryInstanceTypeTextEmbed, MainText(ordersPage), ordersQuery);
        // An id below 1 or a visit that has shut down means that one of the steps failed. Throwing
        // hands the error reports to SetUpTestSuite, which stores them.
        if (ordersInstance < 1 || visit->IsShutDown()) {
            throw std::runtime_error(SiteDatabaseFixture::ErrorReports());
        }
    }

    // Adds an embed with major 14 and the query column as minor to the shared text, and a property
    // naming the form field to show. The caller picks the embed id, so expected XML can name it. A
    // field id of 0 asks for the navigation text.
    static void AddEmbed(long embedId, long queryFieldId, long tableTextFieldId) {
        Admin().Exec("INSERT INTO " + Db() + ".textembed(embedid, textid, major, minor) VALUES(" + N(embedId) + ", " +
                     N(text) + ", 14, " + N(queryFieldId) + ")");
        Admin().Exec("INSERT INTO " + Db() + ".textembedproperty(embedid, propertytype, valuetype, integer_value) " +
                     "VALUES(" + N(embedId) + ", " + N(TextEmbedPropertyTypeTableTextFieldId) + ", 0, " +
                     N(tableTextFieldId) + ")");
    }
    // Both ends of the range are included. The property rows go before the embeds they belong to.
    static void RemoveEmbeds(long from, long to) {
        for (const char* table : {"textembedproperty", "textembed"})
            Admin().Exec("DELETE FROM " + Db() + "." + table + " WHERE embedid BETWEEN " + N(from) + " AND " + N(to));
    }

    // Opens the shared query through its placement. The params are written like a query string,
    // for example a=1&b=2, and are fixed for the life of the page, so a test needing others opens
    // another page. The caller shuts the page down.
    static std::shared_ptr<QueryOutputPage> OrdersPage(wq::Visit& visit, const std::string& params = {}) {
        auto instance = Templates(visit).GetFormTemplateInstance(ordersInstance);
        return Templates(visit).GetFormTemplate(ordersQuery)->GetOutputPageWithInstance2(*instance, params, false);
    }

    // One record's result in its two halves: the string the link call returned, and the XML it
    // wrote as a side effect. They can differ, for instance when the page's parameters restrict
    // only what is written.
    struct Link {
        std::string params;
        std::string xml; // the Field element with what the link wrote
    };
    // The link of the column for every record of the page, each written under a Field element of its own.
    static std::vector<Link> Links(QueryOutputPage& page, long queryFieldId, bool multi) {
        auto document = platform::XmlDocument::Create();
        // The column is looked up once and then used for the whole recordset.
        auto column = page.GetFirstTableGroupField(queryFieldId);
        std::vector<Link> links;
        try {
            auto rs = page.GetRecordsRs();
            // A null recordset or one without rows gives an empty list, which the callers notice
            // through their size checks.
            for (; rs && !rs->Eof(); rs->MoveNext()) {
                auto field = document->createElement("Field");
                // A single link is stored in the row itself, so that call also takes the value of
                // field_<column id>. The multi-link call gets only the row, since its links are
                // kept in a table of their own.
                const std::string params =
                    multi ? page.GetMultiLinkFieldParams(*document, field, *column, *rs, false)
                          : page.GetRecordLinkFieldParams(*document, field, *column, *rs,
                                                          rs->Fields()["field_" + N(queryFieldId)], false);
                // The element was created for this record and is not shared, so its XML holds
                // nothing written for a neighbour.
                links.push_back({params, field->xml()});
            }
        } catch (const std::exception& e) {
            // A failure is recorded without leaving the test, and the links read so far are still
            // returned. The size assertion in the caller then stops it before it indexes past the
            // end.
            ADD_FAILURE() << e.what() << "\n" << SiteDatabaseFixture::ErrorReports();
        }
        return links;
    }

    static inline long ordersQuery = 0, ordersInstance = 0, productColumn = 0, extrasColumn = 0, goneOrder = 0;
};

// Three orders must cost one statement over the products, and moving to another page of the same
// records must cost no more. The test also fixes the XML with and without the embeds of a text.
TEST_F(QueryRecordLinksTest, SingleLinksOfAPageAreReadInOneStatement) {
    // The embeds show the stock, the navigation text (0) and a field of another form (the navigation text too).
    AddEmbed(980001, productColumn, productStock);
    AddEmbed(980002, productColumn, 0);
    AddEmbed(980003, productColumn, categoryName);
    auto visit = QueryVisit();
    auto page = OrdersPage(*visit);
    // Names the text whose embeds are written beside the link's own text. It has to be set before
    // the links are read; the plain page at the end leaves it out and gets only Embed 0.
    page->TextIds(N(text));
    const std::string p = N(products);
    // Builds the expected XML for one product. For Spade with stock 12 the embeds read [Spade],
    // [12], [Spade], [Spade]: own text, stock, and two that fall back to the navigation text.
    auto link = [&](long record, const char* name, const char* stock) {
        const std::string id = N(record);
        return "<Field><FormLink FormId=\"" + p + "\" RecordId=\"" + id + "\" ParameterString=\"form_" + p +
               ".replyids=" + id + "\" Price=\"0.00\"><Embed Id=\"0\">[" + name + "]</Embed><Embed Id=\"980001\">[" +
               stock + "]</Embed><Embed Id=\"980002\">[" + name + "]</Embed><Embed Id=\"980003\">[" + name +
               "]</Embed></FormLink></Field>";
    };
    // Opened after the page is made but before the first link is read, so the statement that
    // fetches the products falls inside it.
    StatementLog log(Admin());
    const auto links = Links(*page, productColumn, false);
    // An assertion rather than an expectation, because the lines below index up to links[2].
    ASSERT_THAT(links, SizeIs(3)) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(links[0].params, "form_" + p + ".replyids=" + N(productRecords[0]));
    EXPECT_EQ(links[0].xml, link(productRecords[0], "Spade", "12"));
    EXPECT_EQ(links[1].params, "form_" + p + ".replyids=" + N(productRecords[2]));
    EXPECT_EQ(links[1].xml, link(productRecords[2], "Wok", "5"));
    // The product record of the third order is gone: id 0 and no FormLink.
    EXPECT_EQ(links[2].params, "form_" + p + ".replyids=0");
    // The stored 987654 is reported as id 0, and the Field element stays empty instead of holding
    // a link without a target.
    EXPECT_EQ(links[2].xml, "<Field/>");
    // One matcher in ElementsAre also proves that there was exactly one such statement. Its list
    // follows the record order and includes 987654, as only the answer can tell that the record is
    // gone.
    EXPECT_THAT(log.Containing("FROM form_" + p + " f WHERE f.replyid IN("),
                ElementsAre(HasSubstr("IN(" + N(productRecords[0]) + "," + N(productRecords[2]) + ",987654)")));

    // Another page of the same column reads its own ids once more; ids read before cost nothing.
    page->PageSize(1);
    // With one record to a page and a start point of 1 the first order is skipped, so links[0] is
    // now the second order with productRecords[2].
    page->StartPoint(1);
    EXPECT_EQ(Links(*page, productColumn, false)[0].params, "form_" + p + ".replyids=" + N(productRecords[2]));
    // This is still the log opened before the first read. A count of 1 therefore means that the
    // second page sent no statement: its product was already in the first IN list.
    EXPECT_THAT(log.Containing("FROM form_" + p + " f WHERE f.replyid IN("), SizeIs(1));
    page->ShutDown();
    // The embed ids are fixed and the suite shares one database, so rows left behind would stay
    // attached to the text for later tests and would clash with a repeated insert.
    RemoveEmbeds(980001, 980003);

    // Without texts only the link's own text is written.
    auto plain = OrdersPage(*visit);
    EXPECT_EQ(Links(*plain, productColumn, false)[0].xml,
              "<Field><FormLink FormId=\"" + p + "\" RecordId=\"" + N(productRecords[0]) +
                  "\" ParameterString=\"form_" + p + ".replyids=" + N(productRecords[0]) +
                  "\" Price=\"0.00\"><Embed Id=\"0\">[Spade]</Embed></FormLink>"
                  "</Field>");
    plain->ShutDown();
    // A visit that has shut down counts as failed, as it does in MakeOrdersQuery, and the error
    // reports say what happened.
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The first order has two extras and the second none. Page parameters may change only the
// RestrictedLinkParam attribute; the returned string and the FormLink elements stay the same in
// each case.
TEST_F(QueryRecordLinksTest, MultiLinksFollowTheLinkSequenceAndTheRestrictingParameters) {
    auto visit = QueryVisit();
    const std::string p = N(products), p1 = N(productRecords[1]), p4 = N(productRecords[4]);
    const std::string param = "form_" + p + ".replyids";
    // The parameters given to the page, then the restricted text expected for the order with two
    // extras and for the order with none.
    struct Case {
        std::string pageParams;
        std::string restrictedFirst, restrictedEmpty;
    };
    // In the second case the list p1,p4 is cut down to p4, the one id the page names. The order
    // without extras starts from 0, which is not p4, so nothing remains after the equals sign. The
    // third case shows that the parameter name must match as a whole: with an x in front it is
    // ignored.
    const Case cases[] = {
        {"", param + "=" + p1 + "," + p4, param + "=0"},
        // The page's parameters name one of the two: the restricted text keeps it alone.
        {"a=1&" + param + "=" + p4 + "&b=2", param + "=" + p4, param + "="},
        // A parameter of another name restricts nothing.
        {"x" + param + "=" + p4, param + "=" + p1 + "," + p4, param + "=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageParams);
        auto page = OrdersPage(*visit, c.pageParams);
        // A new log for each page, so the count of one link statement below holds per page and not
        // for the whole loop.
        StatementLog log(Admin());
        const auto links = Links(*page, extrasColumn, true);
        ASSERT_THAT(links, SizeIs(3)) << SiteDatabaseFixture::ErrorReports();
        // Both ids are expected here even where the page's parameters leave just one of them in
        // the restricted text.
        EXPECT_EQ(links[0].params, param + "=" + p1 + "," + p4);
        EXPECT_EQ(links[0].xml, "<Field RestrictedLinkParam=\"" + c.restrictedFirst + "\"><FormLink FormId=\"" + p +
                                    "\" RecordId=\"" + p1 + "\" ParameterString=\"" + param + "=" + p1 +
                                    "\" Price=\"0.00\"><Embed Id=\"0\">Rake</Embed></FormLink><FormLink FormId=\"" + p +
                                    "\" RecordId=\"" + p4 + "\" ParameterString=\"" + param + "=" + p4 +
                                    "\" Price=\"0.00\"><Embed Id=\"0\">Trowel</Embed></FormLink></Field>");
        // An order without extras gives the id 0 instead of an empty list, so the parameter still
        // has a value.
        EXPECT_EQ(links[1].params, param + "=0");
        EXPECT_EQ(links[1].xml, "<Field RestrictedLinkParam=\"" + c.restrictedEmpty + "\"/>");
        // The rows for all three orders come from this one joined statement, not from one
        // statement for each order.
        EXPECT_THAT(log.Containing("FROM formlink fl INNER JOIN form_" + p), SizeIs(1));
        page->ShutDown();
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The two links belong to the second order, so links[1] carries them. Their rows differ in price,
// default and sequence, which makes each attribute traceable to its column.
TEST_F(QueryRecordLinksTest, PricesDefaultsAndQuantitiesOfProductFamilies) {
    auto visit = QueryVisit();
    // A product family of the orders over the products, its quantity the stock.
    const long family = AddField(*visit, orders, "productfamily", "Family", [&](wqFormField& f) {
        f.SetTargetFormFeatureId(products);
        f.TargetFormQuantityFieldId(productStock);
    });
    ASSERT_GT(family, 0) << SiteDatabaseFixture::ErrorReports();
    // The rows are inserted against their sequence: Kettle has sequence 1 and comes first, Spade
    // has 0 and comes second. Expecting Spade before Kettle therefore proves the sorting by
    // sequence.
    Admin().Exec("INSERT INTO " + Db() +
                 ".formlink(formfieldid, srcrecordid, objrecordid, objformid, productlinkprice, productlinkdefault, "
                 "sequence) VALUES(" +
                 N(family) + ", " + N(orderRecords[1]) + ", " + N(productRecords[3]) + ", " + N(products) +
                 ", 2.50, 0, 1), (" + N(family) + ", " + N(orderRecords[1]) + ", " + N(productRecords[0]) + ", " +
                 N(products) + ", 0.75, -1, 0)");
    const long query = InsertQuery(*visit, "Families");
    QueryDefinitionRows rows(*visit);
    const long table = rows.Table(query, rows.TableGroup(query, 1), QuerySrcTableTypeForm, orders, 1);
    const long column = rows.Field(query, "Family", 1);
    rows.Source(table, family, column);
    auto page = Templates(*visit).GetFormTemplate(query)->GetOutputPage2();
    const auto links = Links(*page, column, true);
    ASSERT_THAT(links, SizeIs(3)) << SiteDatabaseFixture::ErrorReports();
    const std::string p = N(products), param = "form_" + p + ".replyids";
    const std::string p0 = N(productRecords[0]), p3 = N(productRecords[3]);
    EXPECT_EQ(links[1].params, param + "=" + p0 + "," + p3);
    // Spade has price 0.75 and default -1, which gives Selected="1", and its stock of 12 becomes
    // the quantity. Kettle has default 0, so the Selected attribute is left out altogether, and
    // its quantity is 40.
    EXPECT_EQ(links[1].xml, "<Field TargetFormQuantityFieldId=\"" + N(productStock) + "\" RestrictedLinkParam=\"" +
                                param + "=" + p0 + "," + p3 + "\"><FormLink FormId=\"" + p + "\" RecordId=\"" + p0 +
                                "\" ParameterString=\"" + param + "=" + p0 +
                                "\" Price=\"0.75\" Selected=\"1\" Quantity=\"12\"><Embed Id=\"0\">Spade</Embed>"
                                "</FormLink><FormLink FormId=\"" +
                                p + "\" RecordId=\"" + p3 + "\" ParameterString=\"" + param + "=" + p3 +
                                "\" Price=\"2.50\" Quantity=\"40\"><Embed Id=\"0\">Kettle</Embed></FormLink></Field>");
    page->ShutDown();

    // A page that shows totals gives multi-record links no text.
    Admin().Exec("UPDATE " + Db() + ".formtemplate SET showtotals = -1 WHERE featureid = " + N(query));
    // The second page comes from the same visit but is made after the flag was set, and must go by
    // the new value.
    auto totals = Templates(*visit).GetFormTemplate(query)->GetOutputPage2();
    for (const Link& link : Links(*totals, column, true)) {
        EXPECT_EQ(link.params, "");
        EXPECT_EQ(link.xml, "<Field/>");
    }
    totals->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Two queries are involved: the orders' link fields point at "Product picks", and "Picked" shows
// those fields as columns. Value, text and embeds of a link then come from columns of the target
// query instead of fields of the products form.
TEST_F(QueryRecordLinksTest, LinksThroughATargetQueryRunItPerRecord) {
    auto visit = QueryVisit();
    // "Product picks" lists the products by id, name and stock; the orders pick products through it.
    const long idField = AddField(*visit, products, "recordid", "Id");
    const long picks = InsertQuery(*visit, "Product picks");
    QueryDefinitionRows rows(*visit);
    const long pickTable = rows.Table(picks, rows.TableGroup(picks, 1), QuerySrcTableTypeForm, products, 1);
    const long idColumn = rows.Field(picks, "Id", 1), nameColumn = rows.Field(picks, "Name", 2),
               stockColumn = rows.Field(picks, "Stock", 3);
    rows.Source(pickTable, idField, idColumn);
    rows.Source(pickTable, productName, nameColumn);
    rows.Source(pickTable, productStock, stockColumn);
    // Shared by both link kinds: the query to run, the column that gives the linked id and the
    // column that gives the text shown.
    auto throughPicks = [&](wqFormField& f) {
        f.TargetQueryFeatureId(picks);
        f.TargetQueryValueFieldId(idColumn);
        f.TargetQueryTextFieldId(nameColumn);
    };
    const long multi = AddField(*visit, orders, "multiformlink", "Picks", throughPicks);
    const long single = AddField(*visit, orders, "formlink", "Pick", throughPicks);
    ASSERT_GT(single, 0) << SiteDatabaseFixture::ErrorReports();
    const std::string p = N(products), p0 = N(productRecords[0]), p2 = N(productRecords[2]), p3 = N(productRecords[3]);
    // Wok has sequence 0 although it is inserted second, so it must come out before Spade. Its
    // default of -1 again shows as Selected.
    Admin().Exec("INSERT INTO " + Db() +
                 ".formlink(formfieldid, srcrecordid, objrecordid, objformid, productlinkprice, productlinkdefault, "
                 "sequence) VALUES(" +
                 N(multi) + ", " + N(orderRecords[0]) + ", " + p0 + ", " + p + ", 0, 0, 1), (" + N(multi) + ", " +
                 N(orderRecords[0]) + ", " + p2 + ", " + p + ", 1.25, -1, 0)");
    // A single link has no formlink row. It sits in the order's own record as two columns, the
    // linked record and the form it belongs to, so both are written together.
    Admin().Exec("UPDATE " + Table(orders) + " SET field_" + N(single) + " = " + p3 + ", field_" + N(single) +
                 "_targetformid = " + p + " WHERE replyid = " + N(orderRecords[0]));
    const long query = InsertQuery(*visit, "Picked");
    const long table = rows.Table(query, rows.TableGroup(query, 1), QuerySrcTableTypeForm, orders, 1);
    const long multiColumn = rows.Field(query, "Picks", 1), singleColumn = rows.Field(query, "Pick", 2);
    rows.Source(table, multi, multiColumn);
    rows.Source(table, single, singleColumn);
    // An embed of the picks shows the stock of the target query, one a column it does not have (the text).
    for (const auto& [embed, shown] : {std::pair<long, long>{980011, stockColumn}, {980012, 999999}}) {
        Admin().Exec("INSERT INTO " + Db() + ".textembed(embedid, textid, major, minor) VALUES(" + N(embed) + ", " +
                     N(text) + ", 14, " + N(multiColumn) + ")");
        // The property type differs from the one in AddEmbed: here the value names a column of the
        // target query, not a field of a form.
        Admin().Exec("INSERT INTO " + Db() + ".textembedproperty(embedid, propertytype, valuetype, integer_value) " +
                     "VALUES(" + N(embed) + ", " + N(TextEmbedPropertyTypeQueryTextFieldId) + ", 0, " + N(shown) + ")");
    }
    auto page = Templates(*visit).GetFormTemplate(query)->GetOutputPage2();
    page->TextIds(N(text));
    const std::string param = "form_" + p + ".replyids";
    const auto multiLinks = Links(*page, multiColumn, true);
    ASSERT_THAT(multiLinks, SizeIs(3)) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(multiLinks[0].params, param + "=" + p2 + "," + p0);
    // The embed for the stock column shows 5 for Wok and 12 for Spade. The one naming column
    // 999999 falls back to the link's own text, so it repeats Wok and Spade.
    EXPECT_EQ(multiLinks[0].xml,
              "<Field RestrictedLinkParam=\"" + param + "=" + p2 + "," + p0 + "\"><FormLink FormId=\"" + p +
                  "\" RecordId=\"" + p2 + "\" ParameterString=\"" + param + "=" + p2 +
                  "\" Price=\"1.25\" Selected=\"1\"><Embed Id=\"0\">Wok</Embed><Embed Id=\"980011\">5</Embed><Embed "
                  "Id=\"980012\">Wok</Embed></FormLink><FormLink FormId=\"" +
                  p + "\" RecordId=\"" + p0 + "\" ParameterString=\"" + param + "=" + p0 +
                  "\" Price=\"0.00\"><Embed Id=\"0\">Spade</Embed><Embed Id=\"980011\">12</Embed><Embed "
                  "Id=\"980012\">Spade</Embed></FormLink></Field>");
    // A link through a target query differs here from a direct one: an order without picks gives
    // an empty string, where the Extras column gives the parameter with id 0.
    EXPECT_EQ(multiLinks[1].params, "");
    EXPECT_EQ(multiLinks[1].xml, "<Field RestrictedLinkParam=\"\"/>");
    const auto singleLinks = Links(*page, singleColumn, false);
    ASSERT_THAT(singleLinks, SizeIs(3));
    EXPECT_EQ(singleLinks[0].params, param + "=" + p3);
    // Only this part of the element is compared: the linked id, the price of 0.00 that a single
    // link shows, and the text from the name column.
    EXPECT_THAT(singleLinks[0].xml, HasSubstr("RecordId=\"" + p3 + "\" ParameterString=\"" + param + "=" + p3 +
                                              "\" Price=\"0.00\"><Embed Id=\"0\">Kettle</Embed>"));
    EXPECT_EQ(singleLinks[1].params, "") << "the target query selects nothing for an order without a pick";
    EXPECT_EQ(singleLinks[1].xml, "<Field/>");
    page->ShutDown();

    // On a page that shows totals a link through a target query gives nothing.
    Admin().Exec("UPDATE " + Db() + ".formtemplate SET showtotals = -1 WHERE featureid = " + N(query));
    auto totals = Templates(*visit).GetFormTemplate(query)->GetOutputPage2();
    for (const Link& link : Links(*totals, singleColumn, false)) {
        EXPECT_EQ(link.params, "");
    }
    totals->ShutDown();
    // The two fixed embed ids are removed again, properties first, so the shared text is left
    // without them.
    for (const char* table : {"textembedproperty", "textembed"})
        Admin().Exec("DELETE FROM " + Db() + "." + table + " WHERE embedid IN(980011, 980012)");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Calls the forms service directly, without a page, and compares whole statements. Hostile values
// are tried in the two places where a caller's text enters the SQL: the id list and the aliases.
TEST_F(QueryRecordLinksTest, TheLinkStatementsTakeOnlyCleanIdsAndPlainAliases) {
    auto visit = QueryVisit();
    auto forms = visit->Features()->Forms();
    const std::string p = N(products);
    // Placeholders stay for the caller; anything else is an id list, cleaned.
    EXPECT_EQ(forms->GetFilterRecordSql(orderProduct, "#####objrecordid#####", {0, productStock, categoryName},
                                        {"navigationfield", "embed1", "embed2"}),
              "SELECT f.replyid, f.navigationfield AS navigationfield, f.field_" + N(productStock) +
                  " AS embed1, f.navigationfield AS embed2 FROM form_" + p +
                  " f WHERE f.replyid IN(#####objrecordid#####);");
    // Ordering by source record first keeps one order's links together, which is what lets a
    // single statement serve a page. Sequence comes next, and the linked id settles ties.
    EXPECT_EQ(forms->GetRecordLinkOptionSql(orderExtras, "#####srcrecordid#####", {0}, {"navigationfield"}),
              "SELECT fl.srcrecordid, f.replyid, fl.productlinkprice, fl.productlinkdefault, f.navigationfield AS "
              "navigationfield FROM formlink fl INNER JOIN form_" +
                  p + " f ON f.replyid = fl.objrecordid WHERE fl.formfieldid = " + N(orderExtras) +
                  " AND fl.objformid = " + p +
                  " AND fl.srcrecordid IN(#####srcrecordid#####) ORDER BY fl.srcrecordid, fl.sequence, "
                  "fl.objrecordid;");
    for (const std::string& value : HostileValues()) {
        SCOPED_TRACE(value);
        for (const bool multi : {false, true}) {
            const std::string sql = multi ? forms->GetRecordLinkOptionSql(orderExtras, value, {0}, {"navigationfield"})
                                          : forms->GetFilterRecordSql(orderProduct, value, {0}, {"navigationfield"});
            // Cuts out the text between IN( and the next closing bracket. For IN(1,2) the start is
            // three characters past the find, and the length leaves 1,2.
            const std::string ids =
                sql.substr(sql.find("IN(") + 3, sql.find(')', sql.find("IN(")) - sql.find("IN(") - 3);
            EXPECT_EQ(ids, Common::CleanIdList(value, "0"));
            // The comparison covers only the list, so the server also has to accept and run the
            // whole statement.
            EXPECT_TRUE(visit->SiteDB()->RunQuery(sql)) << sql;
        }
        // An alias is a plain SQL name or nothing is built.
        if (!patterns::IsSqlIdentifier("a" + value)) {
            EXPECT_EQ(ErrorNumberOf([&] { forms->GetFilterRecordSql(orderProduct, "1", {0}, {"a" + value}); }), 5);
        }
    }
    // Two fields with one alias cannot be paired, so no statement is built.
    EXPECT_EQ(ErrorNumberOf([&] { forms->GetFilterRecordSql(orderProduct, "1", {0, 1}, {"a"}); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { forms->GetRecordLinkOptionSql(productName, "1", {}, {}); }), 5)
        << "a text field links no form";
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Each hostile text becomes the name of its own target record, and one holder links to all of
// them. The written XML is then parsed again and its texts are compared with what the database
// stored.
TEST_F(QueryRecordLinksTest, HostileRecordTextsAreOnlyTextOfTheDocument) {
    auto visit = QueryVisit();
    const long targets = InsertForm(*visit, "Hostile targets");
    const long name = AddField(*visit, targets, "text", "Name");
    // The link shows the navigation field of its target, so this brings the hostile name into the
    // Embed elements.
    UseAsNavigationField(*visit, targets, name);
    const long holders = InsertForm(*visit, "Hostile holders");
    const long link = AddField(*visit, holders, "multiformlink", "Targets",
                               [&](wqFormField& f) { f.SetTargetFormFeatureId(targets); });
    ASSERT_GT(link, 0) << SiteDatabaseFixture::ErrorReports();
    std::string value;
    // The first extra value would close the Embed and open an element x if it were written raw.
    // The second looks like an entity and must come back as those same characters, not decoded
    // once too often.
    const auto hostile = StoredHostileValues({"</Embed><x a='1'>", "&amp;"});
    // A multi-link value lists form and record joined by an underscore, with commas between. Form
    // 30 with records 1 and 2 would give 30_1,30_2.
    for (const std::string& text : hostile) {
        value += (value.empty() ? "" : ",") + N(targets) + "_" + N(AddRecord(*visit, targets, {{name, text}}));
    }
    AddRecord(*visit, holders, {{link, value}});
    const long query = InsertQuery(*visit, "Hostile links");
    QueryDefinitionRows rows(*visit);
    const long table = rows.Table(query, rows.TableGroup(query, 1), QuerySrcTableTypeForm, holders, 1);
    const long column = rows.Field(query, "Targets", 1);
    rows.Source(table, link, column);
    auto page = Templates(*visit).GetFormTemplate(query)->GetOutputPage2();
    const auto links = Links(*page, column, true);
    ASSERT_THAT(links, SizeIs(1)) << SiteDatabaseFixture::ErrorReports();
    // The written document parses again to the stored texts, in link order.
    auto document = platform::XmlDocument::Create();
    ASSERT_TRUE(document->loadXML(links[0].xml)) << links[0].xml;
    // The expected texts are read back from the table, so they are compared in the form they were
    // stored in. The targets were added one after another in link order, which sorting by replyid
    // repeats.
    const auto stored = Admin().Rows("SELECT navigationfield FROM " + Table(targets) + " ORDER BY replyid");
    auto embeds = document->selectNodes("Field/FormLink/Embed");
    // Equal counts show that no hostile text lost its Embed or added another one.
    ASSERT_EQ(embeds.length(), static_cast<long>(stored.size()));
    for (long i = 0; i < embeds.length(); ++i) {
        SCOPED_TRACE(stored[i]);
        std::string expected;
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, fall
        // below 0x20 and be dropped from the expected text.
        for (const char c : stored[i])
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                expected += c; // the XML layer drops other control characters
        EXPECT_EQ(embeds.item(i)->text(), expected);
    }
    // The tag inside the first extra value must have arrived as text, so the parsed document knows
    // no element of that name.
    EXPECT_THAT(document->selectNodes("//x").length(), 0);
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Parses the two numbers of a row's link information from a recordset made in memory, so odd
// values can be tried without storing them in a table.
TEST_F(QueryRecordLinksTest, RecordLinkInformationOfARow) {
    auto visit = QueryVisit();
    auto page = OrdersPage(*visit);
    auto rs = std::make_shared<platform::Recordset>();
    // The parser finds its column by name, with the query column id in the middle, here 7. A width
    // of 50 holds the longest case, which has 32 characters.
    rs->Fields().Append("field_7_rl_info", platform::adVarChar, 50);
    rs->Open();
    // The halves are read independently: one that is absent, not numeric or too large becomes 0
    // while the other keeps its value. The 30-digit number overflows to 0, yet the 1 behind it is
    // still read.
    const std::pair<std::string, std::pair<long, long>> cases[] = {
        {"12_3", {12, 3}}, {"12", {12, 0}}, {"x_y", {0, 0}},
        {"_5", {0, 5}},    {"", {0, 0}},    {"123456789012345678901234567890_1", {0, 1}},
    };
    for (const auto& [info, expected] : cases) {
        // AddNew makes the added row the current one, so the parser reads exactly this case.
        rs->AddNew({platform::Variant(info)});
        EXPECT_EQ(page->ParseRecordLinkInfo(*rs, 7), expected) << info;
    }
    // The recordset has no field_8_rl_info, and the answer is a pair of zeros, not an exception.
    EXPECT_EQ(page->ParseRecordLinkInfo(*rs, 8), std::make_pair(0L, 0L)) << "a column without the information";
    page->ShutDown();
}

} // namespace
} // namespace wq::test
