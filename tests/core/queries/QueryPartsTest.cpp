// The SQL parts of table groups on the real server, each case run for its rows: two groups joined by UNION (aliases
// only in the first, the count over the union), totals with date masks and "Expression", required fields, RAND and
// sort overrides, the record-link restriction, the category field with its empty-category variant, the user and
// membership feeds through a feeds double, the orders feed by its setting, the search state, and a search view's
// target fields, relevance and date range.

#include "tests/core/queries/QueryEngineFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include "core/features/Feature.h"
#include "core/feeds/DataFeeds.h"
#include "core/request/data/Databases.h"
#include "core/search/SearchString.h"
#include "core/sites/Site.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The feeds of the site as the feeds subsystem will give them: user-name and group columns of the built-in feeds.
struct FeedsDouble : DataFeeds {
    // The two type methods have to agree: data type 2 is an integer with primitive type 1, and any
    // other is text with primitive type 2.
    std::string ConvertDataFeedDataType(long dataType) override { return dataType == 2 ? "integer" : "text"; }
    long GetPrimitiveType(long dataType) override { return dataType == 2 ? 1 : 2; }
    // The column depends on the feed's component. 4400 gives the group or the user of a
    // membership, 3400 gives the order id whatever the field type, and the remaining feeds give
    // the user name or user id. Field type 0 picks the first of each pair. The alias goes in
    // front, so alias t5 with component 3400 gives "t5.orderid".
    std::string GetStandardFieldSql(std::string_view alias, long componentId, long, long fieldType) override {
        if (componentId == 4400) {
            return std::string(alias) + (fieldType == 0 ? ".groupid" : ".userid");
        }
        if (componentId == 3400) {
            return std::string(alias) + ".orderid";
        }
        return std::string(alias) + (fieldType == 0 ? ".username" : ".userid");
    }
};

struct FeedFeatures : InstanceFeatures {
    // The method has the same name as the type it returns, so inside this struct the type must be
    // written wq::DataFeeds. The double is configured at each request, when Utility() is asked
    // for, and the same object is handed out each time.
    Service<wq::DataFeeds> DataFeeds() override {
        feeds->Configure(Utility());
        return Service<wq::DataFeeds>(feeds);
    }
    std::shared_ptr<FeedsDouble> feeds = std::make_shared<FeedsDouble>();
};

// GoogleTest names the suite after the fixture class, so an empty subclass is enough to list these
// tests apart from those of QueryEngineTest while sharing its helpers.
class QueryPartsTest : public QueryEngineTest {};

// Each query field has one source in each group, and each group becomes one SELECT of the union.
// The fields line up by position, so both groups must supply the same columns.
TEST_F(QueryPartsTest, TwoGroupsAreOneUnionWithTheAliasesInTheFirst) {
    auto visit = InstanceVisit();
    const auto a = MakeProducts(*visit, "Union A", 3, "A");
    const auto b = MakeProducts(*visit, "Union B", 2, "B");
    const long query = InsertQuery(*visit, "Union");
    QueryDefinitionRows rows(*visit);
    const long g1 = rows.TableGroup(query, 1), g2 = rows.TableGroup(query, 2);
    const long ta = rows.Table(query, g1, QuerySrcTableTypeForm, a.form, 1);
    const long tb = rows.Table(query, g2, QuerySrcTableTypeForm, b.form, 1);
    const long title = rows.Field(query, "Title", 1);
    const long qty = rows.Field(query, "Qty", 2, "sort = 'DESC'");
    rows.Source(ta, a.title, title);
    rows.Source(ta, a.qty, qty);
    rows.Source(tb, b.title, title);
    rows.Source(tb, b.qty, qty);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    auto page = Page(*visit, query);
    page->EnsureQueryParts();
    // A union takes its column names from its first SELECT, which is why the aliases are needed
    // there and can be left out of the second.
    EXPECT_THAT(page->GetQueryPart(0, 0), HasSubstr(" AS field_" + N(title)));
    EXPECT_THAT(page->GetQueryPart(1, 0), Not(HasSubstr(" AS field_")));
    EXPECT_THAT(page->GetQueryPart(1, 0), Not(HasSubstr("replyid"))) << "no implicit columns in a union";
    EXPECT_TRUE(page->IsUnion());
    EXPECT_EQ(page->GetSrcFieldFeatureIdList(title), N(a.form) + "," + N(b.form));
    EXPECT_EQ(page->TotalRecords(), 5);
    const auto titles = Values(*page, "field_" + N(title));
    // Sorted by quantity downwards, A3 is alone at the top, but A2 and B2 tie, and so do A1 and
    // B1. The order within a tie is open, so the titles are compared without order and the first
    // one separately.
    EXPECT_THAT(titles, ::testing::UnorderedElementsAre("A3", "A2", "B2", "A1", "B1"));
    // The size is asserted before front() is called, since front() on an empty vector is
    // undefined.
    ASSERT_EQ(titles.size(), 5u);
    EXPECT_EQ(titles.front(), "A3") << "the one sort orders the whole union";
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// With totals on, each column plays one part: a date mask or a plain column groups, an aggregate
// sums or counts, and "Expression" is kept out of the select list and the sort.
TEST_F(QueryPartsTest, TotalsGroupByDatePartsAndLeaveExpressionsOut) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Totals products", 4);
    // two of them in the next year
    Admin().Exec("UPDATE " + Table(p.form) + " SET field_" + N(p.date) + " = '2021-06-01' WHERE replyid IN(" +
                 N(p.records[2]) + "," + N(p.records[3]) + ")");
    const auto q = MakeQuery(*visit, "Totals", p.form);
    Admin().Exec("UPDATE " + Db() + ".formtemplate SET showtotals = -1 WHERE featureid = " + N(q.id));
    // The mask reads year-month-day hour:minute:second, with 1 for each part that takes part in
    // the grouping. "1-0-0 0:0:0" therefore groups by YEAR alone.
    const long date = Column(*visit, q.id, q.table, p.date, "Date", 1, "groupby = '1-0-0 0:0:0', sort = 'ASC'");
    const long qty = Column(*visit, q.id, q.table, p.qty, "Qty", 2, "total = 'Sum'");
    const long title = Column(*visit, q.id, q.table, p.title, "Title", 3, "total = 'Expression', sort = 'DESC'");
    const long count = Column(*visit, q.id, q.table, p.qty, "Count", 4, "total = 'Count'");
    // This total is not a known aggregate. None of its text reaches the SQL, and the column is
    // treated as one without a total, so its quantity joins the grouping.
    const long hostile = Column(*visit, q.id, q.table, p.qty, "Hostile", 5, "total = 'Sum(1)); DROP'");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    auto page = Page(*visit, q.id);
    page->EnsureQueryParts();
    const std::string t = "t" + N(q.table);
    // The second entry comes from the column with the refused total. The Sum and Count columns
    // read the same quantity but add nothing here, as aggregates are not grouped by.
    EXPECT_EQ(page->GetQueryPart(0, 3),
              "GROUP BY YEAR(" + t + ".field_" + N(p.date) + "), " + t + ".field_" + N(p.qty));
    // The comma after the alias marks the end of the id. Without it field_12 would also be found
    // inside field_123. The blank in the sort check below does the same job.
    EXPECT_THAT(page->GetQueryPart(0, 0), Not(HasSubstr(" AS field_" + N(title) + ",")));
    EXPECT_THAT(page->GetQueryPart(0, 0), Not(HasSubstr(t + ".field_" + N(p.title))));
    EXPECT_THAT(page->OrderBySql(), Not(HasSubstr("field_" + N(title) + " ")));
    EXPECT_THAT(page->GetQueryPart(0, 0), HasSubstr("Sum(" + t + ".field_" + N(p.qty) + ") AS field_" + N(qty)));
    EXPECT_THAT(page->GetQueryPart(0, 0), Not(HasSubstr("DROP")));
    (void)hostile, (void)count, (void)date;
    page->ShutDown();

    // Without the per-row column, one group a year.
    Admin().Exec("DELETE FROM " + Db() + ".queryfieldsrc WHERE queryfieldid = " + N(hostile));
    // A new page is needed to see the changed definition. Two records lie in 2020 with quantities
    // 1 and 2, and two were moved to 2021 with 3 and 4, so the sums are 3 and 7 and each count is
    // 2.
    auto yearly = Page(*visit, q.id);
    EXPECT_EQ(yearly->TotalRecords(), 2);
    EXPECT_THAT(Values(*yearly, "field_" + N(qty)), ElementsAre("3", "7"));
    EXPECT_THAT(Values(*yearly, "field_" + N(count)), ElementsAre("2", "2"));
    yearly->ShutDown();

    // Year, month and day of the week, in that order.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplatefield SET groupby = '1-1-0 0:0:0 1' WHERE formtemplatefieldid = " + N(date));
    // The extra 1 at the end of the mask asks for the day of the week. Month is set and day is
    // not, so the grouping is YEAR, MONTH and DAYOFWEEK.
    auto weekly = Page(*visit, q.id);
    weekly->EnsureQueryParts();
    const std::string column = t + ".field_" + N(p.date);
    EXPECT_THAT(weekly->GetQueryPart(0, 3),
                StartsWith("GROUP BY YEAR(" + column + "), MONTH(" + column + "), DAYOFWEEK(" + column + ")"));
    weekly->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The sort can come from the stored column or from the caller, and both are checked against what
// is known before they enter the SQL: stored text against the permitted words, an override against
// the columns of the group.
TEST_F(QueryPartsTest, RequiredFieldsRandomSortsAndOverrides) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Sorted products", 4);
    const auto q = MakeQuery(*visit, "Sorted", p.form);
    const long title = Column(*visit, q.id, q.table, p.title, "Title", 1, "sort = 'asc'");
    const long qty = Column(*visit, q.id, q.table, p.qty, "Qty", 2);
    const std::string column = "field_" + N(title);
    struct Case {
        std::string name, sort;
        std::function<void(QueryOutputPage&)> set;
        std::string orderBy;
        std::vector<std::string> titles;
    };
    // The stored word is matched without regard to case and written in capitals. Text that merely
    // begins with ASC is refused as a whole, so no ORDER BY is made at all. A valid override
    // stands alone, while an override for an unknown field leaves the stored sort in force.
    const std::vector<Case> cases = {
        {"stored sort", "asc", [](QueryOutputPage&) {}, "ORDER BY field_" + N(title) + " ASC",
         Names("P", {1, 2, 3, 4})},
        {"a sort outside the list sorts nothing", "ASC; DROP TABLE x", [](QueryOutputPage&) {}, "",
         Names("P", {1, 2, 3, 4})},
        {"RAND", "RAND", [](QueryOutputPage&) {}, "ORDER BY RAND()", {}},
        {"an override replaces the stored sort", "ASC",
         [&](QueryOutputPage& page) { page.AddSortOverride(qty, false); }, "ORDER BY field_" + N(qty) + " DESC",
         Names("P", {4, 3, 2, 1})},
        {"an override of no column of the group is dropped", "ASC",
         [&](QueryOutputPage& page) { page.AddSortOverride(999999, false); }, "ORDER BY field_" + N(title) + " ASC",
         Names("P", {1, 2, 3, 4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sort is rewritten in the definition row before the page is made, since the page
        // works from the stored definition. The text is escaped so that the odd value is stored as
        // it stands.
        Admin().Exec("UPDATE " + Db() + ".formtemplatefield SET sort = '" +
                     Common::SqlEscape(platform::Variant(c.sort)) + "' WHERE formtemplatefieldid = " + N(title));
        auto page = Page(*visit, q.id);
        c.set(*page);
        page->EnsureQueryParts();
        EXPECT_EQ(page->OrderBySql(), c.orderBy);
        const auto titles = Values(*page, column);
        // An empty list of titles marks the random case. Its order cannot be foretold, so the
        // number of rows is checked instead.
        if (c.titles.empty()) {
            EXPECT_EQ(titles.size(), 4u);
        } else {
            EXPECT_THAT(titles, ElementsAreArray(c.titles));
        }
        page->ShutDown();
    }
    auto page = Page(*visit, q.id);
    // A required field adds a column that tells which form the value came from, named
    // field_<id>_featureid. An id that is no field of the query is passed over without an error.
    page->AddRequiredFieldId(qty);
    page->AddRequiredFieldId(424242);
    page->EnsureQueryParts();
    EXPECT_THAT(page->GetQueryPart(0, 0), HasSubstr(N(p.form) + " AS field_" + N(qty) + "_featureid"));
    EXPECT_THAT(page->GetQueryPart(0, 0), Not(HasSubstr("424242")));
    // The added column is the form's id as a constant, so all four records show the same number.
    EXPECT_THAT(Values(*page, "field_" + N(qty) + "_featureid"),
                ElementsAre(N(p.form), N(p.form), N(p.form), N(p.form)));
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The value of a record link has to be a record id. The first group's value field is fed by one,
// the second group's by a text title, so the second group can offer nothing to link to and must
// drop out of the union.
TEST_F(QueryPartsTest, ARecordLinkQueryCarriesItsValueAndAGroupWithoutItMatchesNothing) {
    auto visit = InstanceVisit();
    const auto a = MakeProducts(*visit, "Link A", 2, "A");
    const auto b = MakeProducts(*visit, "Link B", 2, "B");
    const long aId = AddField(*visit, a.form, "recordid", "Id");
    const long query = InsertQuery(*visit, "Record link");
    QueryDefinitionRows rows(*visit);
    const long g1 = rows.TableGroup(query, 1), g2 = rows.TableGroup(query, 2);
    const long ta = rows.Table(query, g1, QuerySrcTableTypeForm, a.form, 1);
    const long tb = rows.Table(query, g2, QuerySrcTableTypeForm, b.form, 1);
    const long value = rows.Field(query, "Value", 1);
    const long text = rows.Field(query, "Text", 2, "sort = 'ASC'");
    rows.Source(ta, aId, value);
    rows.Source(ta, a.title, text);
    rows.Source(tb, b.title, value); // the second group's value field is no record id
    rows.Source(tb, b.title, text);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    auto page = Page(*visit, query);
    // The two field ids are set before the parts are built, because the select list and the
    // conditions both depend on them.
    page->SetRecordLinkFieldIds(value, text);
    page->EnsureQueryParts();
    EXPECT_THAT(page->GetQueryPart(0, 0), HasSubstr(" AS recordlinkvalue"));
    // The group stays in the union, which keeps the statement's shape, but a condition that is
    // false for any row empties it.
    EXPECT_THAT(page->GetQueryPart(1, 2), HasSubstr("1 = 2"));
    // A link value is the form id and the record id joined by an underscore, so record 7 of form 3
    // would read "3_7". The ascending text sort puts A1 before A2.
    EXPECT_THAT(Values(*page, "recordlinkvalue"),
                ElementsAre(N(a.form) + "_" + N(a.records[0]), N(a.form) + "_" + N(a.records[1])));
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The category is a formlink column whose target records are the categories. Both orders point to
// the first customer, so the second has none and can appear only in the variant with empty
// categories.
TEST_F(QueryPartsTest, TheCategoryFieldJoinsItsCategoriesAndListsEmptyOnes) {
    auto visit = InstanceVisit();
    const long orders = InsertForm(*visit, "Category orders");
    const long item = AddField(*visit, orders, "text", "Item");
    const long customer =
        AddField(*visit, orders, "formlink", "Customer", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    for (const char* name : {"Tea", "Cake"}) {
        AddRecord(*visit, orders, {{item, name}, {customer, N(targetRecords[0])}});
    }
    const auto q = MakeQuery(*visit, "Categories", orders);
    const long itemField = Column(*visit, q.id, q.table, item, "Item", 1, "sort = 'ASC'");
    const long category = Column(*visit, q.id, q.table, customer, "Customer", 2);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // The category's extra columns share a prefix built from the query field's id, followed by a
    // word such as text or formid.
    const std::string cat = "cat_" + N(category) + "_0";
    auto page = Page(*visit, q.id);
    page->CategoryFieldId(category);
    EXPECT_THAT(Values(*page, "field_" + N(itemField)), ElementsAre("Cake", "Tea"));
    EXPECT_THAT(Values(*page, cat + "text"), ElementsAre("Ada", "Ada"));
    EXPECT_THAT(Values(*page, cat + "formid"), ElementsAre(N(target), N(target)));
    // In the plain variant a row is an order, and the count is 1 on each of the two rows although
    // both belong to Ada.
    EXPECT_THAT(Values(*page, "categorycount"), ElementsAre("1", "1"));
    page->ShutDown();

    auto empty = Page(*visit, q.id);
    empty->CategoryFieldId(category);
    // With empty categories wanted, a row is a category and no longer an order. Ada is listed once
    // with 2 orders and Grace with 0, and the total counts the two categories.
    empty->ReturnEmptyCats(true);
    EXPECT_EQ(empty->TotalRecords(), 2) << "both customers, one without orders";
    EXPECT_THAT(Values(*empty, cat + "text"), ElementsAre("Ada", "Grace"));
    EXPECT_THAT(Values(*empty, "categorycount"), ElementsAre("2", "0"));
    empty->ShutDown();

    // Another formlink column displays its raw value without a join.
    auto plain = Page(*visit, q.id);
    plain->EnsureQueryParts();
    EXPECT_THAT(plain->GetQueryPart(0, 1), Not(HasSubstr("_Filter0")));
    // When the column is not chosen as the category, the link shows what is stored: the id of the
    // linked record and not the customer's name.
    EXPECT_THAT(Values(*plain, "field_" + N(category)), ElementsAre(N(targetRecords[0]), N(targetRecords[0])));
    plain->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The type of a query table decides both the SQL table that is read and the condition that ties it
// to its source. Without that condition a feed would list the rows of the whole table.
TEST_F(QueryPartsTest, FeedsAndFormLinksAreRestrictedByTheirSourceType) {
    auto visit = SiteDatabaseFixture::SiteVisit(site);
    // The factory is set before anything asks the visit for its features, so the feeds double is
    // in place when the pages are made.
    visit->SetFeaturesFactory([] { return std::make_shared<FeedFeatures>(); });
    const std::string db = Db();
    Admin().Exec("INSERT INTO " + db + ".feature(featurename, componentid) VALUES('Users feed', 2500)");
    // The new row's id is read back as the highest one, which relies on ids rising with each
    // insert and on nothing else inserting in between.
    const long users = std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + db + ".feature"));
    Admin().Exec("INSERT INTO " + db + ".feature(featurename, componentid) VALUES('Members feed', 4400)");
    const long members = std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + db + ".feature"));
    QueryDefinitionRows rows(*visit);
    const long userName = rows.FeedField(users, "User name", 0, 0);
    const long groupId = rows.FeedField(members, "Group", 0, 2);
    struct Case {
        long feed, field;
        std::string table, where, join;
        bool run = true;
    };
    // The users feed keeps its users through a subquery over the groups joined to the feed. The
    // members feed lists group ids directly; this test joins no group to it and the list reads
    // IN(0), which is still valid SQL where an empty IN() would not be.
    const Case cases[] = {
        {users, userName, "security",
         "IN(SELECT userid FROM usergroup ug INNER JOIN joingroup_table jgt ON "
         "ug.groupid = jgt.groupid WHERE jgt.joinid = " +
             N(users) + " AND jgt.jointype = 0)",
         ""},
        {members, groupId, "usergroup", ".groupid IN(0)", "INNER JOIN group_table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const long query = InsertQuery(*visit, "Feed " + c.table);
        const long group = rows.TableGroup(query, 1);
        const long table = rows.Table(query, group, QuerySrcTableTypeDataFeed, c.feed, 1);
        const long field = rows.Field(query, "Name", 1);
        rows.Source(table, c.field, field);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        auto page = Page(*visit, query);
        ASSERT_EQ(ErrorNumberOf([&] { page->EnsureQueryParts(); }), 0) << SiteDatabaseFixture::ErrorReports();
        EXPECT_THAT(page->GetQueryPart(0, 1), StartsWith("FROM " + c.table + " t" + N(table)));
        EXPECT_THAT(page->GetQueryPart(0, 1), HasSubstr(c.join));
        EXPECT_THAT(page->GetQueryPart(0, 2), HasSubstr(c.where));
        if (c.run) {
            // No rows are compared, because the test adds no users or memberships. Running the
            // statement shows that the server accepts the tables and columns it names.
            EXPECT_EQ(ErrorNumberOf([&] { Values(*page, "field_" + N(field)); }), 0);
        }
        page->ShutDown();
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }

    // A form link table: the links of its field only.
    const long form = InsertForm(*visit, "Linking form");
    const long link =
        AddField(*visit, form, "multiformlink", "Links", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long source = AddRecord(*visit, form);
    // Both links start from the same record and differ in their field and target. The second is
    // stored under another field id, so it would show up as an extra row if the restriction to the
    // field were lost.
    Admin().Exec("INSERT INTO " + db + ".formlink(formfieldid, srcrecordid, objrecordid, objformid, sequence) VALUES(" +
                 N(link) + ", " + N(source) + ", " + N(targetRecords[1]) + ", " + N(target) + ", 1), (" +
                 N(link + 1000) + ", " + N(source) + ", " + N(targetRecords[0]) + ", " + N(target) + ", 1)");
    const long query = InsertQuery(*visit, "Form links");
    const long group = rows.TableGroup(query, 1);
    // For this source type the id given is that of the link field and not of a form.
    const long table = rows.Table(query, group, QuerySrcTableTypeFormLink, link, 1);
    const long linked = rows.Field(query, "Linked", 1);
    // The source field is given here as the fixed number 1 and not as the id of a form field. It
    // yields the id of the record that a link points to.
    rows.Source(table, 1, linked);
    auto page = Page(*visit, query);
    page->EnsureQueryParts();
    EXPECT_THAT(page->GetQueryPart(0, 1), StartsWith("FROM formlink t" + N(table)));
    EXPECT_THAT(page->GetQueryPart(0, 2), HasSubstr("t" + N(table) + ".formfieldid = " + N(link)));
    EXPECT_THAT(Values(*page, "field_" + N(linked)), ElementsAre(N(targetRecords[1])));
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The features of the site with the orders feed's "OrdersToReturn" setting as the feed's settings would give it.
struct SettingFeature : Feature {
    std::string ordersToReturn;
    // One setting is answered from the member and all others go to the base class, so the feature
    // otherwise behaves as usual.
    platform::Variant GetSetting(std::string_view name) override {
        return name == "OrdersToReturn" ? platform::Variant(ordersToReturn) : Feature::GetSetting(name);
    }
};
struct OrdersFeedFeatures : FeedFeatures {
    std::string ordersToReturn;
    // Whatever id is asked for, a new feature with the chosen setting is returned, configured with
    // that id and the current site.
    std::shared_ptr<Feature> GetFeature(long featureId) override {
        auto feature = std::make_shared<SettingFeature>();
        feature->Configure(Utility(), Utility()->Site()->SiteId(), featureId);
        feature->ordersToReturn = ordersToReturn;
        return feature;
    }
};

// The setting decides which orders the feed shows. The definition is written once, and each case
// then builds the same query in a visit of its own, with the setting supplied by its features.
TEST_F(QueryPartsTest, TheOrdersFeedKeepsTheOrdersItsSettingChooses) {
    const std::string db = Db();
    Admin().Exec("INSERT INTO " + db + ".feature(featurename, componentid) VALUES('Orders feed', 3400)");
    const long feed = std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + db + ".feature"));
    // The count comes back as text, hence the comparison with "2". If either table is absent from
    // the database, the SQL is still checked as text but not run.
    const bool shopTables = Admin().Scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                                           db + "' AND TABLE_NAME IN('customerorder', 'basket')") == "2";
    // The ids are declared outside the block because the visit that writes the definition ends
    // with it, while the cases below still need them.
    long query = 0, table = 0, field = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(site);
        QueryDefinitionRows rows(*visit);
        const long orderId = rows.FeedField(feed, "Order", 0, 0);
        query = InsertQuery(*visit, "Orders feed query");
        table = rows.Table(query, rows.TableGroup(query, 1), QuerySrcTableTypeDataFeed, feed, 1);
        field = rows.Field(query, "Order", 1);
        rows.Source(table, orderId, field);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    const std::string t = "t" + N(table);
    struct Case {
        std::string setting;
        std::vector<std::string> conditions, absent;
        bool basket;
    };
    // Settings 0 and 1 both ask for locked orders and differ in the live flag, and 2 drops that
    // flag. Setting 3 looks at the basket's expiry instead, so it needs the extra join and has
    // neither order condition. The expiry check stops at the opening quote, leaving the time
    // itself uncompared.
    const Case cases[] = {
        {"0", {t + ".locked = -1", t + ".live = -1"}, {"_cart"}, false},
        {"1", {t + ".locked = -1", t + ".live = 0"}, {"_cart"}, false},
        {"2", {t + ".locked = -1"}, {".live", "_cart"}, false}, // every locked order
        {"3", {t + "_cart.expires > '"}, {".locked", ".live"}, true},
        {"x", {t + ".locked = -1", t + ".live = -1"}, {"_cart"}, false}, // no number: as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        auto visit = SiteDatabaseFixture::SiteVisit(site);
        visit->SetFeaturesFactory([&] {
            auto features = std::make_shared<OrdersFeedFeatures>();
            features->ordersToReturn = c.setting;
            return features;
        });
        auto page = Page(*visit, query);
        ASSERT_EQ(ErrorNumberOf([&] { page->EnsureQueryParts(); }), 0) << SiteDatabaseFixture::ErrorReports();
        EXPECT_THAT(page->GetQueryPart(0, 1), StartsWith("FROM customerorder " + t));
        // The search result is turned into a yes or no and compared with the case, so the basket
        // join is required for setting 3 and forbidden for the others.
        EXPECT_EQ(page->GetQueryPart(0, 1).find("INNER JOIN basket " + t + "_cart ON " + t + ".orderid = " + t +
                                                "_cart.orderid") != std::string::npos,
                  c.basket);
        for (const std::string& condition : c.conditions) {
            EXPECT_THAT(page->GetQueryPart(0, 2), HasSubstr(condition));
        }
        for (const std::string& text : c.absent) {
            EXPECT_THAT(page->GetQueryPart(0, 2), Not(HasSubstr(text)));
        }
        if (shopTables) {
            EXPECT_EQ(ErrorNumberOf([&] { Values(*page, "field_" + N(field)); }), 0);
        }
        page->ShutDown();
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
}

// The search parser as the search subsystem will give it, recording what the page hands it.
struct SearchDouble : SearchString {
    // The list belongs to the test and must outlive the double. The factory has to set the pointer
    // before the page gets the object, since the recording methods use it without a check.
    std::vector<std::string>* calls = nullptr;
    std::string phrase;
    void SetSearchString(std::string_view text) override {
        phrase = text;
        calls->push_back("phrase " + phrase);
    }
    std::string Phrase() override { return phrase; }
    void Advanced(bool value) override { calls->push_back(value ? "advanced" : "plain"); }
    void AllWords(std::string_view w) override { calls->push_back("all " + std::string(w)); }
    void AnyWords(std::string_view w) override { calls->push_back("any " + std::string(w)); }
    void WithoutWords(std::string_view w) override { calls->push_back("without " + std::string(w)); }
    void ExactPhrase(std::string_view w) override { calls->push_back("exact " + std::string(w)); }
    void MatchMode(long mode) override { calls->push_back("match " + std::to_string(mode)); }
    void GroupByRelevanceOnly(bool value) override { calls->push_back(value ? "by relevance" : "by rows"); }
    void ClearFields() override { calls->push_back("clear"); }
    // The weight is cut to three characters to keep the expected text short: 0.5 prints as
    // 0.500000 and is recorded as 0.5, and 1 is recorded as 1.0.
    void AddField(std::string_view keyword, std::string_view column, bool noDot, double weight,
                  std::string_view aggregate) override {
        calls->push_back("field '" + std::string(keyword) + "' " + std::string(column) +
                         (noDot ? " plain " : " dotted ") + std::to_string(weight).substr(0, 3) + " '" +
                         std::string(aggregate) + "'");
    }
    // Every word of the phrase in the first field searched.
    std::string Parse() override { return parsed; }
    // Both expressions come back empty unless the test has set a relevance. If it has, the second
    // is a constant 0, so that the page always gets a pair or nothing.
    void GetRelevanceExp(std::string& expression1, std::string& expression2) override {
        expression1 = relevance;
        expression2 = relevance.empty() ? "" : "0";
    }
    std::string parsed, relevance;
};

// The recorded calls show when the parser is made and what it is told. Reading the phrase or
// setting a date range does without one; the first search text, even an empty one, creates it.
TEST_F(QueryPartsTest, TheSearchIsMadeOnceAndItsChangesDropTheBuiltParts) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Searched products", 2);
    const auto q = MakeQuery(*visit, "Searched", p.form);
    Column(*visit, q.id, q.table, p.title, "Title", 1);
    std::vector<std::string> calls;
    visit->DataBases()->SetSearchStringFactory([&] {
        auto search = std::make_shared<SearchDouble>();
        search->calls = &calls;
        calls.push_back("made");
        return search;
    });
    auto page = Page(*visit, q.id);
    EXPECT_EQ(page->SearchString(), "");
    EXPECT_THAT(calls, IsEmpty()) << "asking for the phrase makes no parser";
    page->SetSearchDateRange(platform::DateSerial(2020, 1, 1), platform::DateSerial(2020, 2, 1));
    EXPECT_THAT(calls, IsEmpty());
    page->SetSearchStringByParts("", "", "", "");
    page->SetSearchString("tea");
    // "made" appears once although two setters ran, so the second reused the parser. The general
    // options come first, then the advanced mode before its four word lists, and the later simple
    // search switches back to plain before handing over its phrase.
    EXPECT_THAT(calls, ElementsAre("made", "match 0", "by rows", "advanced", "all ", "any ", "without ", "exact ",
                                   "plain", "phrase tea"));
    EXPECT_EQ(page->SearchString(), "tea");
    EXPECT_EQ(page->TotalRecords(), 2) << "a page without a search view searches no field";
    page->ShutDown();
}

// The double does no real parsing: the test supplies the condition and the relevance expression,
// then checks where the page puts them and which fields it names to the parser.
TEST_F(QueryPartsTest, ASearchViewNamesTheFieldsAndTheDateTheSearchLooksAt) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Viewed products", 4);
    const auto q = MakeQuery(*visit, "Search viewed", p.form);
    const long title = Column(*visit, q.id, q.table, p.title, "Title", 1);
    const long qty = Column(*visit, q.id, q.table, p.qty, "Qty", 2, "sort = 'ASC'");
    const long date = Column(*visit, q.id, q.table, p.date, "Date", 3);
    // The search view (a page of its own): title and quantity searched, title weighted 0.5, the date its range.
    const long view = InsertPage(*visit, "Search view of " + N(q.id));
    const std::string insert = "INSERT INTO " + Db() +
                               ".formtemplateviewfield(formtemplateviewfeatureid, formtemplatefieldid, "
                               "formtemplateviewfieldtype, float_value) VALUES(";
    // Type 22 marks a field to be searched, with its weight in float_value, and type 23 the date
    // field. The last row names a field that the query lacks, and it must be skipped without
    // spoiling the others.
    Admin().Exec(insert + N(view) + ", " + N(title) + ", 22, 0.5), (" + N(view) + ", " + N(qty) + ", 22, 1), (" +
                 N(view) + ", " + N(date) + ", 23, 0), (" + N(view) + ", 999999, 22, 1)");
    const long instance = Instance(*visit, q.id, "searchview = " + N(view) + ", pagesize = 10");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    std::vector<std::string> calls;
    // The parser is made inside the page, so the factory keeps a second pointer to it through
    // which the test can set its answers.
    std::shared_ptr<SearchDouble> made;
    visit->DataBases()->SetSearchStringFactory([&] {
        made = std::make_shared<SearchDouble>();
        made->calls = &calls;
        return made;
    });
    const std::string t = "t" + N(q.table);
    auto page = InstancePage(*visit, q.id, instance, "", false);
    // This call makes the parser. Before it, made is null, so the parsed condition and the
    // relevance can be set only afterwards, and they must be set before the rows are read.
    page->SetSearchString("P2");
    made->parsed = t + ".field_" + N(p.title) + " LIKE '%P2%'";
    made->relevance = "LENGTH(" + t + ".field_" + N(p.title) + ")";
    // The calls from making the search are dropped, so the list below holds just what the page
    // sends while it builds the query.
    calls.clear();
    EXPECT_THAT(Values(*page, "field_" + N(title)), ElementsAre("P2"));
    // The view's target fields in its order (the field the template lacks left out), each with its weight.
    EXPECT_THAT(calls, ElementsAre("clear", "field '' " + t + ".field_" + N(p.title) + " plain 0.5 ''",
                                   "field '' " + t + ".field_" + N(p.qty) + " plain 1.0 ''"));
    page->EnsureQueryParts();
    EXPECT_THAT(page->GetQueryPart(0, 0), HasSubstr("AS relevance1"));
    // Relevance comes first in the sort, best match on top, although the query stores an ascending
    // sort on quantity.
    EXPECT_THAT(page->OrderBySql(), StartsWith("ORDER BY relevance1 DESC, relevance2 DESC"));
    page->ShutDown();

    // The date range reads the view's date field: from the start, to the finish, or between both.
    struct Range {
        platform::Date start, finish;
        std::string sql;
        std::vector<std::string> titles;
    };
    // The first day of the year 1000 stands for an open end. With one end open the condition
    // becomes a single >= or <=; with both given it is a BETWEEN.
    const auto none = platform::DateSerial(1000, 1, 1);
    const std::string column = t + ".field_" + N(p.date);
    // P1 is dated 2 January and P4 5 January. BETWEEN includes both ends, so 2 to 3 January gives
    // P1 and P2. From 4 January on there are P3 and P4, and up to 2 January just P1.
    const Range ranges[] = {
        {platform::DateSerial(2020, 1, 2),
         platform::DateSerial(2020, 1, 3),
         column + " BETWEEN '2020-01-02 00:00:00' AND '2020-01-03 00:00:00'",
         {"P1", "P2"}},
        {platform::DateSerial(2020, 1, 4), none, column + " >= '2020-01-04 00:00:00'", {"P3", "P4"}},
        {none, platform::DateSerial(2020, 1, 2), column + " <= '2020-01-02 00:00:00'", {"P1"}},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.sql);
        // No search text is set on this page, so the date range alone must be enough to restrict
        // the rows.
        auto ranged = InstancePage(*visit, q.id, instance, "", false);
        ranged->SetSearchDateRange(r.start, r.finish);
        ranged->EnsureQueryParts();
        EXPECT_THAT(ranged->GetQueryPart(0, 2), HasSubstr("(" + r.sql + ")"));
        EXPECT_THAT(Values(*ranged, "field_" + N(title)), ElementsAreArray(r.titles));
        ranged->ShutDown();
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Only plain SQL names enter the generated SQL: a letter or "_" first, then letters, digits and "_"; anything else,
// a quote, a blank, a dot, a byte past ASCII or nothing, raises 5 and builds nothing.
TEST(QueryIdentifierTest, OnlyPlainSqlNamesPass) {
    // A page made directly, without a visit or a template, is enough here, because the check looks
    // at nothing but the name. That is also why this is a plain TEST that needs no database.
    const QueryOutputPage page;
    // The second value is the error number expected, with 0 for a name that passes. The refused
    // names cover a wrong first character as well as a wrong character further on or at the very
    // end.
    const std::pair<const char*, long> cases[] = {
        {"form_12", 0}, {"_x", 0},     {"Field_3_Filter0", 0},
        {"a", 0},       {"Z9", 0},     {"", 5},
        {"9form", 5},   {"form 1", 5}, {"form_1;", 5},
        {"t1.x", 5},    {"form`1", 5}, {"f\xc3\xa9", 5},
        {"x'", 5},      {"x\n", 5},    {"-x", 5},
    };
    for (const auto& [name, number] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ErrorNumberOf([&] { page.CheckIdentifier(name, "table 1"); }), number);
    }
    // This case stands apart because the table holds C strings, which end at the first zero byte:
    // the name would arrive as "ok" and pass. Giving the length of 4 keeps the zero byte and the
    // "x" in the name.
    EXPECT_EQ(ErrorNumberOf([&] { page.CheckIdentifier(std::string_view("ok\0x", 4), "table 1"); }), 5);
}

} // namespace
} // namespace wq::test
