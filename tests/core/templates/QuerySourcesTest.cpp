// The sources of queries on the root site: the tables a query may draw from, a template's output fields with their
// sources (one and two table groups, a field fed alike and differently, a data feed field that points at a form
// field), and the SQL names of source tables and fields as tables of cases.

#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/QueryDefinitionRows.h"
#include "tests/support/StatementLog.h"

#include "core/common/NotBuilt.h"
#include "core/templates/FormTemplateInstance.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The tests set up their rows through an instance visit, ask the visit's form templates for a
// recordset or an SQL name, and compare the answer as text. Expected recordset rows are put
// together from the ids the inserts returned, so they hold whatever ids the site has already used.
// Where a test checks that the visit has not shut down, it prints the collected error reports,
// which tells a failed statement from a merely wrong row.
class QuerySourcesTest : public InstanceFixtureTest {
protected:
    // The rows as "column|column|...".
    static std::vector<std::string> Rows(platform::Recordset* rs, std::initializer_list<const char*> columns) {
        // Reading moves the recordset to its end, so it can be turned into rows only once. A null
        // recordset gives an empty vector, and the test then fails on its comparison instead of
        // crashing here.
        std::vector<std::string> rows;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            // The bar is added only once the row has text, so an empty first column leaves no
            // leading bar: an empty string and then 5 read as "5", while 5 and then an empty
            // string read as "5|".
            std::string row;
            for (const char* column : columns) {
                row += (row.empty() ? "" : "|") + Common::GetFieldStr(rs->Fields()[column]);
            }
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(QuerySourcesTest, TheSourceTablesAreFormsFeedsAndMultiFormLinks) {
    auto visit = InstanceVisit();
    const long orders = InsertForm(*visit, "Orders");
    // The link field's own id is kept because it is the source id of the link's row below; a
    // form's row carries the form's id instead.
    const long link =
        AddField(*visit, orders, "multiformlink", "Items", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    AddField(*visit, orders, "formlink", "Customer", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    // The object that get() is called on lives until the end of the full expression, so the raw
    // pointer stays valid while Rows reads it.
    auto rows = Rows(visit->Features()->FormTemplates()->GetSrcTableRs().get(), {"name", "type", "srcid"});
    // Contains is used because the site may list further tables. A form reads name, 2 and its id;
    // the multi-form link reads form, dot, field, underscore and target form, then 1 and the
    // field's id.
    EXPECT_THAT(rows, ::testing::Contains("Orders|2|" + N(orders)));
    EXPECT_THAT(rows, ::testing::Contains("Customers|2|" + N(target)));
    EXPECT_THAT(rows, ::testing::Contains("Orders.Items_Customers|1|" + N(link)));
    // The bar belongs to the prefix: "Orders.Items_Customers|1|..." does not match it, so only
    // rows named exactly Orders are counted, whatever their type.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("Orders|"); }), 1)
        << "a form is never listed as a data feed";
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(QuerySourcesTest, TheFieldsOfATableGroupWithTheirSources) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Sourced");
    const long a = InsertForm(*visit, "Form A");
    const long b = InsertForm(*visit, "Form B");
    const long aTitle = AddField(*visit, a, "text", "Title A");
    const long aDate = AddField(*visit, a, "date", "Date A");
    const long bTitle = AddField(*visit, b, "text", "Title B");
    const long feed = InsertQuery(*visit, "A feed feature");
    QueryDefinitionRows rows(*visit);
    // This feed field points at Title B. The row it feeds must therefore show form B and Title B
    // as the source, with the feed field's id only in proxyfieldid.
    const long feedField = rows.FeedField(feed, "Points at B", 0, 12, bTitle);
    const long first = rows.TableGroup(query, 1);
    const long second = rows.TableGroup(query, 2);
    const long tableA = rows.Table(query, first, QuerySrcTableTypeForm, a);
    const long tableB = rows.Table(query, second, QuerySrcTableTypeForm, b);
    const long tableFeed = rows.Table(query, second, QuerySrcTableTypeDataFeed, feed);
    // Title is created before Date but is given 2 where Date gets 1. The expected rows start with
    // Date, so they follow this number and not the order of creation.
    const long title = rows.Field(query, "Title", 2);
    const long date = rows.Field(query, "Date", 1);
    const long proxied = rows.Field(query, "Proxied", 3);
    rows.Source(tableA, aTitle, title);
    rows.Source(tableA, aDate, date);
    rows.Source(tableB, bTitle, title); // fed differently in the second group
    rows.Source(tableB, aDate, date);   // and alike: but from another table
    rows.Source(tableFeed, feedField, proxied);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    auto templates = visit->Features()->FormTemplates();
    // With auto this is a std::initializer_list of const char*, the type Rows takes, and its
    // strings stay alive as long as the variable does.
    const auto columns = {"formtemplatefieldid", "validparam",  "querytabletype", "querytablesrcid", "srcfieldid",
                          "srcfieldcomponentid", "backuptitle", "formfieldtype",  "proxyfieldid"};
    // Only the first group's sources are listed, yet validparam is 0 because both fields have
    // another source in the second group. The title and type columns describe the source field:
    // the output field Date shows "Date A" and date.
    EXPECT_THAT(Rows(templates->GetFieldWithSrcRs(first).get(), columns),
                ElementsAre(N(date) + "|0|2|" + N(a) + "|" + N(aDate) + "|900|Date A|date|0",
                            N(title) + "|0|2|" + N(a) + "|" + N(aTitle) + "|900|Title A|text|0"));
    // Date shows form B as its table but the id of Date A as its field, since table and field are
    // recorded separately. Proxied has a single source and so reads validparam 1.
    EXPECT_THAT(Rows(templates->GetFieldWithSrcRs(second).get(), columns),
                ElementsAre(N(date) + "|0|2|" + N(b) + "|" + N(aDate) + "|900|Date A|date|0",
                            N(title) + "|0|2|" + N(b) + "|" + N(bTitle) + "|900|Title B|text|0",
                            N(proxied) + "|1|2|" + N(b) + "|" + N(bTitle) + "|900|Title B|text|" + N(feedField)));
    // A field fed by one source only reads validparam 1; one field's rows come without ordering.
    const long single = rows.Field(query, "Single", 4);
    rows.Source(tableA, aTitle, single);
    // The log is opened after the calls above, so that their statements, which also select
    // validparam, are not among those it finds.
    StatementLog log(Admin());
    EXPECT_THAT(Rows(templates->GetFieldWithSrcRs(first, single).get(), {"formtemplatefieldid", "validparam"}),
                ElementsAre(N(single) + "|1"));
    // ElementsAre with one matcher also proves that exactly one such statement ran, and that it
    // was narrowed to the single field.
    EXPECT_THAT(log.Containing("AS validparam"),
                ElementsAre(HasSubstr("ftf.formtemplatefieldid = " + N(single) + " AND ")));
    EXPECT_THAT(log.Containing("AS validparam"), ElementsAre(::testing::Not(HasSubstr("ORDER BY"))));
    // Groups come back in the order they were made, 1 before 2.
    EXPECT_THAT(Rows(templates->GetTableGroupRs(query).get(), {"groupid"}), ElementsAre(N(first), N(second)));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(QuerySourcesTest, TheSqlNamesOfSourceTables) {
    auto visit = InstanceVisit();
    auto templates = visit->Features()->FormTemplates();
    Admin().Exec("INSERT INTO " + Db() + ".feature(featurename, componentid) VALUES('Lookup', 5000), ('Empty', 5000)");
    // One INSERT made both features, so the highest id is Empty and the one before it is Lookup.
    // This needs consecutive ids and no other feature inserted in between.
    const long lookup = std::stol(Admin().Scalar("SELECT MAX(featureid) - 1 FROM " + Db() + ".feature"));
    // Lookup gets target table 77 and must resolve to form_77; Empty, at lookup + 1, has no such
    // setting and must give an empty name.
    visit->Features()->SetStandardLongSetting_WithSiteId(site, lookup, FeatureSetttingTypeTargetTable, 77);
    // For type 2 the name comes from the source id, 12 giving form_12. For type 0 the component
    // decides: 2500 gives security there, but an empty name under type 3.
    const struct {
        long type, component, srcId;
        std::string name;
    } cases[] = {
        {2, 0, 12, "form_12"},
        {1, 0, 40, "formlink"},
        {0, 2500, 1, "security"},
        {0, 3300, 1, "orderitem"},
        {0, 3400, 1, "customerorder"},
        {0, 3500, 1, "ordercharge"},
        {0, 4000, 1, "orderpayment"},
        {0, 4200, 1, "searchlog"},
        {0, 4400, 1, "usergroup"},
        {0, 4700, 1, "basket"},
        {0, 4800, 1, "orderitem"},
        {0, 4900, 1, "wq_wendquill.account"},
        {0, 5000, lookup, "form_77"},
        {0, 5000, lookup + 1, ""},
        {0, 5100, 1, "referal"},
        {0, 5200, 1, "wq_wendquill.accountpayment"},
        {0, 5300, 1, "wq_wendquill.accountinvoice"},
        {0, 900, 1, ""},
        {3, 2500, 1, ""},
        {7, 0, 1, ""},
    };
    for (const auto& c : cases) {
        // The cases share one assertion, so the trace is what tells a failing row apart. It leaves
        // out the source id, so the two 5000 rows carry the same label.
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.component));
        EXPECT_EQ(templates->GetSrcTableName(c.type, c.component, c.srcId), c.name);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(QuerySourcesTest, TheSqlOfSourceFields) {
    auto visit = InstanceVisit();
    auto templates = visit->Features()->FormTemplates();
    // This is the text of a regular expression that GetSrcFieldSql returns, not a matcher used by
    // the test. It accepts the userid of a numbered form or of User.
    const std::string userPattern = R"((?:form_\d+\.userid|User\.userid))";
    // Form 7 and field 9 are passed for all rows, hence names such as form_7.vc, f7cr and f7f9.
    // The column sql is the answer of GetSrcFieldSql and formSql that of GetFormSrcFieldSql; they
    // part for updatedby, which has no form SQL.
    const struct {
        long component;
        const char* type;
        long feedFieldType, feedDataType;
        bool pattern;
        std::string sql, formSql;
    } cases[] = {
        {900, "username", -1, -1, false, "User.userid", "form_7.userid"},
        {900, "username", -1, -1, true, userPattern, "form_7.userid"},
        {900, "updatedby", -1, -1, false, "User.userid", ""},
        {900, "recordid", -1, -1, false, "form_7.replyids", "form_7.replyids"},
        {900, "viewhash", -1, -1, false, "form_7.vc", "form_7.vc"},
        {900, "edithash", -1, -1, false, "form_7.ec", "form_7.ec"},
        {900, "created", -1, -1, false, "f7cr", "f7cr"},
        {900, "updated", -1, -1, false, "f7up", "f7up"},
        {900, "ddloption", -1, -1, false, "f7f9", "f7f9"},
        {900, "radiooption", -1, -1, false, "f7f9", "f7f9"},
        {900, "date", -1, -1, false, "f7f9", "f7f9"},
        {900, "text", -1, -1, false, "", ""},
        {900, "text", 3, -1, false, "", ""},
        {2500, "", 3, 0, false, userPattern, "User.userid"},
        {2500, "", 0, 0, false, "User.userid", "User.userid"},
        {2500, "", 0, 17, false, "qp4", "qp4"},
        {3300, "", 0, 1, false, "qp0", "qp0"},
        {3400, "", 0, 0, false, "qp0", "qp0"},
        {3400, "", 0, 30, false, "qp4", "qp4"},
        {3500, "", 0, 0, false, "qp0", "qp0"},
        {4000, "", 0, 0, false, "qp0", "qp0"},
        {4200, "", 0, 11, false, "qp1", "qp1"},
        {4700, "", 0, 0, false, "qp2", "qp2"},
        {4800, "", 0, 1, false, "qp2", "qp2"},
        {4800, "", 0, 7, false, "qp0", "qp0"},
        {4900, "", 0, 3, false, "qp5", "qp5"},
        {5100, "", 0, 0, false, "qp4", "qp4"},
        {5200, "", 0, 0, false, "qp6", "qp6"},
        {5200, "", 0, 1, false, "qp5", "qp5"},
        {5200, "", 0, 2, false, "qp0", "qp0"},
        {5300, "", 0, 0, false, "qp7", "qp7"},
        {5300, "", 0, 1, false, "qp5", "qp5"},
        {5300, "", 0, 2, false, "", ""},
        {4400, "", 0, 0, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.component) + " " + c.type + " " + std::to_string(c.feedDataType));
        // The pattern flag goes to this call only. A 2500 field of feed type 3 gets the pattern
        // even with the flag off, while its form SQL stays User.userid.
        EXPECT_EQ(templates->GetSrcFieldSql(c.component, 7, 9, c.type, c.feedFieldType, c.feedDataType, c.pattern),
                  c.sql);
        EXPECT_EQ(templates->GetFormSrcFieldSql(c.component, 7, 9, c.type, c.feedFieldType, c.feedDataType), c.formSql);
    }
}

} // namespace
} // namespace wq::test
