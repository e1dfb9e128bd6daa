// Query views on the root site: view pages inserted and removed through the feature life cycle get and lose their
// view rows (the sale view's text-field table with the first sale view), the view objects read their row and roles,
// the view document of each kind of role against expected XML, and the lists of a template's views and a view's
// roles.
#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/QueryDefinitionRows.h"
#include "tests/support/SchemaProbe.h"
#include "tests/support/StatementLog.h"

#include "core/features/Feature.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the query views of a site through the real feature service and a test database. View
// pages are inserted by the service, while their template and role rows are planted with direct
// SQL, and the results are read back through view objects, XML documents and recordsets. The
// feature id returned by the insert is the key that ties these steps together. A view row must
// exist before a template can be assigned to it, and planted roles must be in place before a view
// object first reads its roles, because the object keeps what it has read.
class QueryViewsTest : public InstanceFixtureTest {
protected:
    // Returns the new page's feature id, which is also the key of its view row. The check is an
    // EXPECT because GoogleTest's ASSERT macros need a function that returns void, so after a
    // failure the caller goes on with an id that is not positive.
    static long InsertView(wq::Visit& visit, long componentId, const std::string& name) {
        const long id = visit.Features()->InsertFeature2(componentId, name, 0, 0, false);
        EXPECT_GT(id, 0) << SiteDatabaseFixture::ErrorReports();
        return id;
    }
    // Joins the view type and the template id into one string, so "12:0" means type 12 with no
    // template assigned yet. A view without a row reads as "<no row>", which the removal check
    // relies on.
    static std::string ViewRow(long viewId) {
        return Admin().Scalar("SELECT CONCAT(formtemplateviewtype, ':', formtemplatefeatureid) FROM " + Db() +
                              ".formtemplateview WHERE formtemplateviewfeatureid = " + N(viewId));
    }
    // An update rather than an insert: it changes nothing when the view has no row yet, so
    // InsertView has to come first.
    static void ShowTemplate(long viewId, long templateId) {
        Admin().Exec("UPDATE " + Db() + ".formtemplateview SET formtemplatefeatureid = " + N(templateId) +
                     " WHERE formtemplateviewfeatureid = " + N(viewId));
    }
    // An empty text is stored as NULL, not as an empty string. The text goes between the quotes
    // unchanged, so it must not contain a single quote itself. The number is written with six
    // decimals, so 1.5 arrives as 1.500000.
    static void AddRole(long viewId, long role, long fieldId, const std::string& text = "", double value = 0) {
        Admin().Exec("INSERT INTO " + Db() +
                     ".formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                     "formtemplatefieldid, text, float_value) VALUES(" +
                     N(viewId) + ", " + N(role) + ", " + N(fieldId) + ", " +
                     (text.empty() ? "NULL" : "'" + text + "'") + ", " + std::to_string(value) + ")");
    }
    // Reading moves the recordset to its end, so a recordset serves one call and the tests fetch a
    // fresh one for each column. A null recordset gives an empty list, which makes the comparison
    // fail instead of crashing the test.
    static std::vector<std::string> Column(platform::Recordset* rs, const char* column) {
        std::vector<std::string> values;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            values.push_back(Common::GetFieldStr(rs->Fields()[column]));
        }
        return values;
    }
};

// The view type follows from the component number of the inserted page: 5900 gives type 12 and
// 1100 gives type 0. The template id starts as 0 in each case.
TEST_F(QueryViewsTest, EachViewPageGetsItsRowAndLosesItWithThePage) {
    auto visit = InstanceVisit();
    struct Case {
        long component;
        const char* row;
    };
    // The order matters further down: index 1 is the sale view that gets deleted, and index 0 is
    // the view expected to survive it.
    const Case cases[] = {{5900, "12:0"}, {1100, "0:0"}, {3100, "6:0"}, {4600, "10:0"}, {5800, "11:0"}, {2100, "1:0"}};
    std::vector<long> views;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        const long view = InsertView(*visit, c.component, "View " + N(c.component));
        ASSERT_GT(view, 0);
        EXPECT_EQ(ViewRow(view), c.row);
        views.push_back(view);
    }
    EXPECT_TRUE(SchemaProbe().HasTable(Db(), "saleviewtextfield"));
    // A component that is no view writes nothing.
    {
        StatementLog log(Admin());
        // Watching the INSERT statements tests the call itself, without relying on what the view
        // table already holds.
        visit->Features()->FormTemplateViews()->InsertViewRow(site, 987654, 900);
        EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
    }
    // Removing the sale view removes its rows, its sale-view text fields included.
    const long sale = views[1];
    // One row goes into each dependent table before the delete. Without them the two counts below
    // would be 0 whether or not the delete cleaned up.
    AddRole(sale, 2, 5);
    Admin().Exec("INSERT INTO " + Db() + ".saleviewtextfield(featureid, textid, name) VALUES(" + N(sale) +
                 ", 1, 'Colour')");
    EXPECT_TRUE(visit->Features()->GetFeature(sale)->DeleteFeature(1)) << SiteDatabaseFixture::ErrorReports();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(ViewRow(sale), "<no row>");
    // Each entry stops after the name of its key column, because the query appends " = " and the
    // sale view's id. The key column is named differently in the two tables.
    for (const char* table :
         {"formtemplateviewfield WHERE formtemplateviewfeatureid", "saleviewtextfield WHERE featureid"}) {
        EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + table + " = " + N(sale)), "0") << table;
    }
    EXPECT_EQ(ViewRow(views[0]), "12:0") << "the other views stay";
}

TEST_F(QueryViewsTest, AViewReadsItsRowAndRoles) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Shown");
    const long list = InsertView(*visit, 5900, "Roles list");
    ShowTemplate(list, query);
    AddRole(list, 2, 41);
    AddRole(list, 93, 42);
    AddRole(list, 93, 43); // a later row of a role replaces an earlier one
    auto view = visit->Features()->FormTemplateViews()->GetView(list);
    // Both getters give the same number, since a view is identified by the feature id of its page.
    EXPECT_EQ(view->FeatureId(), list);
    EXPECT_EQ(view->FormTemplateViewFeatureId(), list);
    EXPECT_EQ(view->FormTemplateViewType(), FormTemplateListView);
    EXPECT_EQ(view->FormTemplateViewTypeAsLong(), 12);
    EXPECT_EQ(view->FormTemplateFeatureId(), query);
    EXPECT_EQ(view->GetQueryFieldId(2), 41);
    EXPECT_EQ(view->GetQueryFieldId(93), 43);
    // A role without a row reads 0, and so does a number like -7 that was not stored as a role;
    // neither is an error.
    EXPECT_EQ(view->GetQueryFieldId(22), 0);
    EXPECT_EQ(view->GetQueryFieldId(-7), 0);
    // The roles are read once for the object's life.
    AddRole(list, 22, 44);
    EXPECT_EQ(view->GetQueryFieldId(22), 0);
    // A second GetView gives an object that reads the table again. Code that changes roles must
    // therefore fetch the view anew to see the change.
    EXPECT_EQ(visit->Features()->FormTemplateViews()->GetView(list)->GetQueryFieldId(22), 44);
    // A feature without a view row reads 0 and 0.
    auto none = visit->Features()->FormTemplateViews()->GetView(987655);
    // GetView hands out an object even for an id that has no view row, so a missing view shows in
    // these zeros and not in a null pointer.
    EXPECT_EQ(none->FormTemplateViewType(), 0);
    EXPECT_EQ(none->FormTemplateFeatureId(), 0);
}

// The sale, search and list documents are compared as whole strings, so the order of attributes
// and elements and the escaping are part of what is fixed here. For the longer vCard and RSS
// documents, counts and chosen elements are checked instead.
TEST_F(QueryViewsTest, TheViewDocumentOfEachKindOfRole) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Documented");
    auto views = visit->Features()->FormTemplateViews();
    // A sale view without roles: fourteen named roles, each "0".
    const long sale = InsertView(*visit, 1100, "Document sale");
    ShowTemplate(sale, query);
    const std::string s = N(sale), q = N(query);
    // A named role appears twice: as an attribute of the root and as a Field child that adds its
    // type number. Both lists run in the same order, and the type numbers have gaps, such as from
    // 4 to 15.
    EXPECT_EQ(views->GetView(sale)->GetXmlDom()->documentElement()->xml(),
              "<FormTemplateView FormTemplateViewFeatureId=\"" + s + "\" FormTemplateFeatureId=\"" + q +
                  "\" PriceFormTemplateFieldId=\"0\" TitleFormTemplateFieldId=\"0\" "
                  "DescriptionFormTemplateFieldId=\"0\" ItemIdFormTemplateFieldId=\"0\" "
                  "ItemTypeIdFormTemplateFieldId=\"0\" QuantityFormTemplateFieldId=\"0\" "
                  "MetaKeywordFormTemplateFieldId=\"0\" MetaDescFormTemplateFieldId=\"0\" "
                  "PageWildcardFormTemplateFieldId=\"0\" ItemQuantityFormTemplateFieldId=\"0\" "
                  "LifespanFormTemplateFieldId=\"0\" UserGroupIdFormTemplateFieldId=\"0\" "
                  "AvailabilityDelayFormTemplateFieldId=\"0\" CanonicalQueryFieldId=\"0\">"
                  "<Field type=\"0\" name=\"PriceFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"2\" name=\"TitleFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"3\" name=\"DescriptionFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"4\" name=\"ItemIdFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"15\" name=\"ItemTypeIdFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"16\" name=\"QuantityFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"17\" name=\"MetaKeywordFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"18\" name=\"MetaDescFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"19\" name=\"PageWildcardFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"20\" name=\"ItemQuantityFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"21\" name=\"LifespanFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"26\" name=\"UserGroupIdFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"27\" name=\"AvailabilityDelayFormTemplateFieldId\" queryfieldids=\"0\"/>"
                  "<Field type=\"28\" name=\"CanonicalQueryFieldId\" queryfieldids=\"0\"/></FormTemplateView>");
    // A search view: three target fields with their numbers, and a date target given as a literal (escaped).
    const long search = InsertView(*visit, 3100, "Document search");
    ShowTemplate(search, query);
    // Role 22 gathers its rows instead of letting the last one win as GetQueryFieldId does. The
    // three fields become the list "7,8,9", and each gets a QueryField child with its number;
    // field 8 was stored with the default 0.
    AddRole(search, 22, 7, "", 1.5);
    AddRole(search, 22, 8);
    AddRole(search, 22, 9, "", 2);
    // A field id of -1 goes with a literal, whose text becomes the content of the Field element.
    // In the output the angle brackets and the ampersand are escaped, while the double quotes stay
    // as they are.
    AddRole(search, 23, -1, "a <b> & \"c\"");
    EXPECT_EQ(views->GetView(search)->GetXmlDom()->documentElement()->xml(),
              "<FormTemplateView FormTemplateViewFeatureId=\"" + N(search) + "\" FormTemplateFeatureId=\"" + q +
                  "\"><Field type=\"22\" queryfieldids=\"7,8,9\"><QueryField FieldId=\"7\" FloatValue=\"1.5\"/>"
                  "<QueryField FieldId=\"8\" FloatValue=\"0\"/><QueryField FieldId=\"9\" FloatValue=\"2\"/></Field>"
                  "<Field type=\"23\" queryfieldids=\"-1\">a &lt;b&gt; &amp; \"c\"</Field></FormTemplateView>");
    // A list view with one role; a search view without roles.
    const long list = InsertView(*visit, 5900, "Document list");
    // No template was assigned, hence the template id 0 in the document. Role 2 has no row but is
    // still written, with field id 0.
    AddRole(list, 93, 12);
    EXPECT_EQ(views->GetView(list)->GetXmlDom()->documentElement()->xml(),
              "<FormTemplateView FormTemplateViewFeatureId=\"" + N(list) +
                  "\" FormTemplateFeatureId=\"0\"><Field type=\"2\" queryfieldids=\"0\"/>"
                  "<Field type=\"93\" queryfieldids=\"12\"/></FormTemplateView>");
    // The two search roles differ when they have no rows: the list role 22 gives an empty string,
    // and the single role 23 gives "0".
    const long empty = InsertView(*visit, 3100, "Document empty search");
    EXPECT_EQ(views->GetView(empty)->GetXmlDom()->documentElement()->xml(),
              "<FormTemplateView FormTemplateViewFeatureId=\"" + N(empty) +
                  "\" FormTemplateFeatureId=\"0\"><Field type=\"22\" queryfieldids=\"\"/>"
                  "<Field type=\"23\" queryfieldids=\"0\"/></FormTemplateView>");
    // A vCard view: its 34 unnamed roles in order, then the version setting.
    const long card = InsertView(*visit, 5800, "Document card");
    // The setting has to be stored before the document is built, since it is written into it as a
    // Setting element of type 9.
    visit->Features()->SetStandardLongSetting_WithSiteId(site, card, FeatureSettingTypeVersion, 3);
    auto cardDom = views->GetView(card)->GetXmlDom();
    auto fields = cardDom->documentElement()->selectNodes("Field");
    // An ASSERT, because the reads below go up to index 33 and would run past the end of a shorter
    // list.
    ASSERT_EQ(fields.length(), 34);
    std::vector<std::string> order;
    for (long i = 0; i < 6; ++i) {
        order.push_back(fields.item(i)->getAttribute("type").value_or(""));
    }
    // The document order is not numeric: 58 comes first and 55 fourth. Sorting the roles by number
    // would break this check.
    EXPECT_THAT(order, ElementsAre("58", "56", "57", "55", "59", "60"));
    EXPECT_EQ(fields.item(33)->getAttribute("type").value_or(""), "88");
    auto setting = cardDom->documentElement()->selectSingleNode("Setting[@type='9']");
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->text(), "3");
    // An RSS view: twenty-six named roles, then four unnamed.
    const long rss = InsertView(*visit, 4600, "Document feed");
    auto rssDom = views->GetView(rss)->GetXmlDom();
    EXPECT_EQ(rssDom->documentElement()->selectNodes("Field[@name]").length(), 26);
    // This count includes the named fields too: 26 named and 4 unnamed make 30.
    EXPECT_EQ(rssDom->documentElement()->selectNodes("Field").length(), 30);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(QueryViewsTest, TheViewsOfATemplateAndTheRolesOfAView) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Listed");
    const long other = InsertQuery(*visit, "Other listed");
    const long b = InsertView(*visit, 5900, "B list");
    const long a = InsertView(*visit, 2100, "A drop-down");
    const long search = InsertView(*visit, 3100, "C search");
    const long elsewhere = InsertView(*visit, 5900, "D list of another");
    // The fourth view is left out and gets the other template, so that the lists below can show
    // that they filter by template.
    for (const long view : {a, b, search}) {
        ShowTemplate(view, query);
    }
    ShowTemplate(elsewhere, other);
    auto views = visit->Features()->FormTemplateViews();
    // The drop-down view was inserted after the list view yet comes first, so the list does not
    // follow the order of insertion. The search view is absent here and comes from GetSearchViewRs
    // instead.
    EXPECT_THAT(Column(views->GetViewRs(query).get(), "featureid"), ElementsAre(N(a), N(b)));
    EXPECT_THAT(Column(views->GetViewRs(query).get(), "viewtype"), ElementsAre("1", "12"));
    EXPECT_THAT(Column(views->GetSearchViewRs(query).get(), "featureid"), ElementsAre(N(search)));
    // The roles of a view whose fields belong to the template.
    QueryDefinitionRows rows(*visit);
    // Real field rows are needed here, unlike the invented field ids of the other tests, because
    // the role list depends on which template a field belongs to.
    const long mine = rows.Field(query, "Mine", 1);
    const long theirs = rows.Field(other, "Theirs", 1);
    AddRole(b, 2, mine);
    AddRole(b, 93, theirs);
    AddRole(b, 3, -1, "literal");
    // View b has three roles: one on its own template's field, one on a field of the other
    // template, and a literal with field id -1. Asking for a template returns the roles on that
    // template's fields, so the literal turns up in neither list.
    EXPECT_THAT(Column(views->GetViewFieldRs(query, b).get(), "formtemplatefieldid"), ElementsAre(N(mine)));
    EXPECT_THAT(Column(views->GetViewFieldRs(other, b).get(), "formtemplateviewfieldtype"), ElementsAre("93"));
    EXPECT_EQ(FormTemplateViews::GetIndexedViewRoles(), "22");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
