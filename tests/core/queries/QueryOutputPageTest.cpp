// The query output page on the root site's real server: what a page made by the template holds before any SQL, the
// rows a one-form query selects page by page in stored order, the caller criteria and condition groups against the
// column types, the FROM clause of joined and unjoined tables, the placement's criteria fields by value type, the
// count and the paging figures (137 records, the page of the initial record), the statements sent (general log), and
// hostile values in every value the page takes.

#include "tests/core/queries/QueryEngineFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/StatementLog.h"

#include "core/templates/PageData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// A page obtained without an instance carries built-in values: ten records a page, counting from
// record 1, no limit (0) and instance type -1. The template id is the query's own id. The form has
// no records because the checks concern state held before any SQL.
TEST_F(QueryEngineTest, APageMadeByTheTemplateAloneHasTheDefaults) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Defaults", 0);
    const auto q = MakeQuery(*visit, "Defaults query", p.form);
    auto page = Page(*visit, q.id);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->PageSize(), 10);
    EXPECT_EQ(page->FirstRecordToReturn(), 1);
    EXPECT_EQ(page->RecordsToReturn(), 0);
    EXPECT_EQ(page->InstanceType(), -1);
    EXPECT_EQ(page->TemplateId(), q.id);
    EXPECT_EQ(page->SearchString(), "") << "no search object is made for the answer";
    // The same list is set twice on purpose. Setting replaces the value, so the answer stays "1,2"
    // and does not grow to "1,2,1,2".
    page->TextIds("1,2");
    page->TextIds("1,2");
    EXPECT_EQ(page->TextIds(), "1,2");
    page->CategoryFieldId(0);
    EXPECT_EQ(page->CategoryFieldId(), 0);
    // The log starts after the form, the query and the page are made. Their own reads would
    // otherwise show up among the SELECTs and the emptiness check below would fail.
    StatementLog log(Admin());
    page->ReturnNoRecords(true);
    EXPECT_EQ(page->TotalRecords(), 0);
    EXPECT_EQ(page->StartPoint(), 0);
    EXPECT_THAT(log.Statements("SELECT"), IsEmpty()) << "ReturnNoRecords touches no database";
    page->ShutDown();
}

// The instance row and the caller's arguments together decide how the page behaves. Each case
// makes its own instance, and the page size of 7 and limit of 3 differ from the defaults 10 and 0,
// so the getters prove that the values came from the row.
TEST_F(QueryEngineTest, AnInstanceConfiguresThePageWithTheCallersFlag) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Configured", 0);
    const auto q = MakeQuery(*visit, "Configured query", p.form);
    struct Case {
        std::string settings;
        bool applyFlag;
        bool apply, toLinks, qbe;
    };
    // Yes/no columns hold -1 for true. The parameter string is applied when both the column and
    // the caller's flag say so: the first two rows differ just in the flag. Criteria go into links
    // when addqxxtolinks is set and the search view is -4; view 12 with the same setting gives
    // false. The query-by-example answer depends on the view alone.
    const Case cases[] = {
        {"applyparameterstring = -1", false, false, false, false},
        {"applyparameterstring = -1", true, true, false, false},
        {"searchview = -4, addqxxtolinks = -1", true, false, true, true},
        {"searchview = 12, addqxxtolinks = -1", true, false, false, false},
        {"searchview = -4, addqxxtolinks = 0", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings + (c.applyFlag ? " applied" : ""));
        const long instance = Instance(*visit, q.id, "pagesize = 7, recordstoreturn = 3, " + c.settings);
        auto page = InstancePage(*visit, q.id, instance, "a=1", c.applyFlag);
        EXPECT_EQ(page->InstanceId(), instance);
        EXPECT_EQ(page->PageSize(), 7);
        EXPECT_EQ(page->RecordsToReturn(), 3);
        EXPECT_EQ(page->InstanceType(), QueryInstanceTypeTextEmbed);
        EXPECT_EQ(page->ParameterString(), "a=1");
        EXPECT_EQ(page->ApplyParameterString(), c.apply);
        EXPECT_EQ(page->AddCriteriaToLinks(), c.toLinks);
        EXPECT_EQ(page->IsQbEView(), c.qbe);
        page->ShutDown();
    }
    // The id-list condition of a parameter's values by operator.
    auto page = Page(*visit, q.id);
    // The parameter of form 3 appears twice, with other parameters around it. Both occurrences are
    // merged in order, which gives the ids 3, 9 and 5.
    const std::string params = "x=1&form_3.replyids=3,9&form_3.replyids=5&y=2";
    struct Op {
        std::string op, condition;
    };
    // Equality and inequality take the whole list. An ordering operator keeps one bound: the
    // largest id for < and <=, here 9, and the smallest for > and >=, here 3, so a record passes
    // when it compares true with at least one id. An operator that has no id-list meaning, such as
    // LIKE, gives an empty condition.
    for (const Op& o : {Op{"=", "c IN(3,9,5)"}, Op{"<>", "c NOT IN(3,9,5)"}, Op{"<", "c < 9"}, Op{"<=", "c <= 9"},
                        Op{">", "c > 3"}, Op{">=", "c >= 3"}, Op{"LIKE", ""}}) {
        EXPECT_EQ(page->GetRecordIdParamCondition("c", 3, params, o.op), o.condition) << o.op;
    }
    // An id is read as a number and not copied as text, so of "1) OR (1=1" just the 1 reaches the
    // condition. A value without a number leaves no id at all, and the result is then empty and
    // not "c IN()".
    EXPECT_EQ(page->GetRecordIdParamCondition("c", 3, "form_3.replyids=1) OR (1=1", "="), "c IN(1)");
    EXPECT_EQ(page->GetRecordIdParamCondition("c", 3, "form_3.replyids=x", "="), "");
    EXPECT_EQ(page->GetRecordIdParamCondition("c", 4, params, "="), "") << "another form's parameter";
    page->ShutDown();
}

// The sort on Qty descending puts P7 first, so the expected titles run backwards. The start is a
// zero-based offset: with three records a page, start 3 skips P7, P6 and P5 and lists P4, P3 and
// P2.
TEST_F(QueryEngineTest, AOneFormQueryListsItsRecordsPageByPageInStoredOrder) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Paged products", 7);
    const auto q = MakeQuery(*visit, "Paged", p.form);
    const long title = Column(*visit, q.id, q.table, p.title, "Title", 1);
    Column(*visit, q.id, q.table, p.qty, "Qty", 2, "sort = 'DESC'");
    // An ASSERT ends the test here when the definition rows could not be written, and prints the
    // collected error reports. Without it the later checks would fail for reasons that have
    // nothing to do with paging.
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Result columns are named after the query's field id and not after the form's field id. The
    // form's table also has columns called field_<id>, so p.title here would name the wrong
    // column.
    const std::string column = "field_" + N(title);
    struct Case {
        long pageSize, start;
        std::vector<std::string> titles;
        long total;
    };
    // Seven records at three a page start their pages at 0, 3 and 6. A start of 9 is brought back
    // to 6, the last page with its single record. The largest 32-bit value must end there as well,
    // although adding the page size to it would leave the 32-bit range. Zero and negative page
    // sizes both mean no paging.
    const Case cases[] = {
        {3, 0, Names("P", {7, 6, 5}), 7},
        {3, 3, Names("P", {4, 3, 2}), 7},
        {3, 6, Names("P", {1}), 7},
        {0, 0, Names("P", {7, 6, 5, 4, 3, 2, 1}), 7}, // page size 0: all records
        {-4, 0, Names("P", {7, 6, 5, 4, 3, 2, 1}), 7},
        {3, 9, Names("P", {1}), 7},          // past the end: the last page
        {3, 2147483647, Names("P", {1}), 7}, // at the end of the range too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("page size " + N(c.pageSize) + " start " + N(c.start));
        // Every case gets a fresh page, so that a start corrected in one case or a count already
        // taken cannot carry over to the next.
        auto page = Page(*visit, q.id);
        page->PageSize(c.pageSize);
        page->StartPoint(c.start);
        EXPECT_THAT(Values(*page, column), ElementsAreArray(c.titles));
        EXPECT_EQ(page->TotalRecords(), c.total);
        page->ShutDown();
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// These settings cut the result as a whole before it is paged, so the total shrinks with them. The
// page size still decides how many of the remaining records are listed.
TEST_F(QueryEngineTest, FirstRecordAndRecordsToReturnLimitTheWholeResult) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Limited products", 10);
    const auto q = MakeQuery(*visit, "Limited", p.form);
    const long title = Column(*visit, q.id, q.table, p.title, "Title", 1);
    Column(*visit, q.id, q.table, p.qty, "Qty", 2, "sort = 'ASC'");
    struct Case {
        std::string settings;
        long total;
        std::vector<std::string> titles;
    };
    // Starting at record 3 of 10 without a limit leaves 10 - 3 + 1 = 8. A limit of 5 gives a total
    // of 5, and both settings together give records 3 and 4. Negative values count as not set: the
    // total is 10 again, and the page size of 4 lists the first four.
    const Case cases[] = {
        {"firstrecordtoreturn = 3, recordstoreturn = 0, pagesize = 10", 8, Names("P", {3, 4, 5, 6, 7, 8, 9, 10})},
        {"firstrecordtoreturn = 1, recordstoreturn = 5, pagesize = 10", 5, Names("P", {1, 2, 3, 4, 5})},
        {"firstrecordtoreturn = 3, recordstoreturn = 2, pagesize = 10", 2, Names("P", {3, 4})},
        {"firstrecordtoreturn = -7, recordstoreturn = -3, pagesize = 4", 10, Names("P", {1, 2, 3, 4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        const long instance = Instance(*visit, q.id, c.settings);
        auto page = InstancePage(*visit, q.id, instance);
        EXPECT_EQ(page->TotalRecords(), c.total);
        EXPECT_THAT(Values(*page, "field_" + N(title)), ElementsAreArray(c.titles));
        page->ShutDown();
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Each case adds its conditions through the page's public methods before the rows are first read,
// then compares both the titles and the count. A condition that does not fit its column's type is
// left out, whereas a condition that fits but has nothing to match empties the result.
TEST_F(QueryEngineTest, CallerCriteriaNarrowTheRowsOnTheColumnsThatTakeThem) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Criteria products", 5);
    // A second form with records of its own supplies form and record ids that are valid but do not
    // belong to the query.
    const auto other = MakeProducts(*visit, "Other products", 2, "O");
    const auto q = MakeQuery(*visit, "Criteria", p.form);
    const long title = Column(*visit, q.id, q.table, p.title, "Title", 1);
    const long qty = Column(*visit, q.id, q.table, p.qty, "Qty", 2, "sort = 'ASC'");
    const long date = Column(*visit, q.id, q.table, p.date, "Date", 3);
    QueryDefinitionRows rows(*visit);
    const long recordId = rows.Field(q.id, "Id", 4);
    const long recordIdField = AddField(*visit, p.form, "recordid", "Record id");
    rows.Source(q.table, recordIdField, recordId);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    const std::string column = "field_" + N(title);
    // The records are kept in the order made, so index 0 is P1, index 2 is P3 and index 3 is P4.
    const std::string r1 = N(p.records[0]), r3 = N(p.records[2]), r4 = N(p.records[3]);
    struct Case {
        std::string name;
        std::function<void(QueryOutputPage&)> add;
        std::vector<std::string> titles;
    };
    // Record n is dated 2020-01-01 plus n days, so P1 falls on 2 January and P2 on 3 January. A
    // condition of >= 3 January therefore starts at P2. The typed "P%" must match a literal
    // percent sign; as a wildcard it would list all five records.
    const std::vector<Case> cases = {
        {"like", [&](QueryOutputPage& page) { page.AddStringFieldLikeCriteria(title, "P3"); }, Names("P", {3})},
        {"a typed % is no wildcard", [&](QueryOutputPage& page) { page.AddStringFieldLikeCriteria(title, "P%"); }, {}},
        {"a text condition on a number column is skipped",
         [&](QueryOutputPage& page) { page.AddStringFieldLikeCriteria(qty, "nothing"); }, Names("P", {1, 2, 3, 4, 5})},
        {"date", [&](QueryOutputPage& page) { page.AddDateConstraint(date, platform::DateSerial(2020, 1, 3), ">="); },
         Names("P", {2, 3, 4, 5})},
        {"a date condition on a text column is skipped",
         [&](QueryOutputPage& page) { page.AddDateConstraint(title, platform::DateSerial(2020, 1, 3), ">="); },
         Names("P", {1, 2, 3, 4, 5})},
        {"date span over two fields (OR)",
         [&](QueryOutputPage& page) {
             // The same field is named twice, which makes the OR of two equal spans. Both ends of
             // the span count: 2 to 3 January gives P1 and P2.
             page.AddDatespanOrConstraint(N(date) + "," + N(date), platform::DateSerial(2020, 1, 2),
                                          platform::DateSerial(2020, 1, 3));
         },
         Names("P", {1, 2})},
        {"event period without a finish field",
         [&](QueryOutputPage& page) {
             // A finish field of 0 means that the event has a start date alone, so the start by
             // itself must lie in the period. 4 to 5 January gives P3 and P4.
             page.AddEventPeriodCriteria(date, 0, platform::DateSerial(2020, 1, 4), platform::DateSerial(2020, 1, 5));
         },
         Names("P", {3, 4})},
        {"in list",
         [&](QueryOutputPage& page) {
             // The value with a quote matches no record. It is in the list to show that the
             // statement still runs and that the other two values are still found.
             page.AddFieldInListCriteria(title, {"P2", "P5", "x'y"});
         },
         Names("P", {2, 5})},
        {"an empty in list matches nothing",
         [&](QueryOutputPage& page) { page.AddFieldInListCriteria(title, {}); },
         {}},
        {"record ids of this form and of another",
         [&](QueryOutputPage& page) {
             // The text is a list of "form:id,id;" parts. The part for the form that the table
             // reads is used and the other form's part is passed over. In the next case the id of
             // P4 stands under the other form, so it must not select P4.
             page.AddFormRecordIdCriteria(recordId, N(p.form) + ":" + r1 + "," + r3 + ";" + N(other.form) + ":" +
                                                        N(other.records[0]) + ";");
         },
         Names("P", {1, 3})},
        {"record ids only of another form",
         [&](QueryOutputPage& page) { page.AddFormRecordIdCriteria(recordId, N(other.form) + ":" + r4 + ";"); },
         {}},
        {"record-id text of another shape adds nothing",
         [&](QueryOutputPage& page) { page.AddFormRecordIdCriteria(recordId, r1 + ") OR (1 = 1"); },
         Names("P", {1, 2, 3, 4, 5})},
        {"reset",
         [&](QueryOutputPage& page) {
             page.AddStringFieldLikeCriteria(title, "P3");
             page.ResetExtraConditions();
         },
         Names("P", {1, 2, 3, 4, 5})},
        {"an OR group with an empty subgroup",
         [&](QueryOutputPage& page) {
             // These conditions are put straight into the tree and not through one of the page's
             // Add methods, so RebuildQuery is called afterwards to have them taken into the SQL.
             // The second argument is the column's data type and the third the rest of the
             // comparison. The empty subgroup must not leave a dangling OR behind.
             auto& root = page.ExtraConditions();
             auto group = root.AddGroup();
             group->IsOr(true);
             group->AddCondition(qty, QueryConditionLongDataType, "= 2");
             group->AddCondition(qty, QueryConditionLongDataType, "= 4");
             group->AddGroup();
             page.RebuildQuery();
         },
         Names("P", {2, 4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = Page(*visit, q.id);
        c.add(*page);
        EXPECT_THAT(Values(*page, column), ElementsAreArray(c.titles));
        // With at most five records and the default page size of 10, everything fits on one page,
        // so the count must equal the number of titles.
        EXPECT_EQ(page->TotalRecords(), static_cast<long>(c.titles.size()));
        page->ShutDown();
    }
    auto page = Page(*visit, q.id);
    // ErrorNumberOf gives the number raised by the call, or 0 when it raises nothing. The operator
    // is refused when the condition is added, before any SQL is built, and the page stays usable:
    // it then lists all five records.
    EXPECT_EQ(ErrorNumberOf([&] { page->AddDateConstraint(date, platform::DateSerial(2020, 1, 3), "; DROP"); }), 5);
    EXPECT_THAT(Values(*page, column), SizeIs(5)) << "a refused operator adds nothing";
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Sequence alone would put the tables in the order A, B, C, but B has no join to A. The FROM
// clause therefore takes A, then C, and then B, which can be reached through C.
TEST_F(QueryEngineTest, TablesAreJoinedBySequenceAlongTheJoinsAndUnjoinedOnesListed) {
    auto visit = InstanceVisit();
    const auto a = MakeProducts(*visit, "Join A", 3, "A");
    const auto b = MakeProducts(*visit, "Join B", 2, "B");
    const auto c = MakeProducts(*visit, "Join C", 3, "C");
    const long query = InsertQuery(*visit, "Joined");
    QueryDefinitionRows rows(*visit);
    const long group = rows.TableGroup(query, 1);
    const long ta = rows.Table(query, group, QuerySrcTableTypeForm, a.form, 1);
    const long tb = rows.Table(query, group, QuerySrcTableTypeForm, b.form, 2);
    const long tc = rows.Table(query, group, QuerySrcTableTypeForm, c.form, 3);
    const long title = Column(*visit, query, ta, a.title, "A title", 1, "sort = 'ASC'");
    const long btitle = Column(*visit, query, tb, b.title, "B title", 2);
    Join(ta, a.qty, tc, c.qty); // A-C
    Join(tb, b.qty, tc, c.qty); // C-B, stored the other way round
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    auto page = Page(*visit, query);
    // EnsureQueryParts builds the SQL without reading records. In GetQueryPart the first argument
    // is the table group and the second the part: 0 is the select list, 1 the FROM clause, 2 the
    // conditions and 3 the grouping.
    page->EnsureQueryParts();
    const std::string from = page->GetQueryPart(0, 1);
    const std::string A = "t" + N(ta), B = "t" + N(tb), C = "t" + N(tc);
    // The table already placed stands on the left of the ON condition. The second join is stored
    // from B to C but comes out as C = B, because C is in the clause by then.
    EXPECT_THAT(from,
                StartsWith("FROM form_" + N(a.form) + " " + A + " INNER JOIN form_" + N(c.form) + " " + C + " ON " + A +
                           ".field_" + N(a.qty) + " = " + C + ".field_" + N(c.qty) + " INNER JOIN form_" + N(b.form) +
                           " " + B + " ON " + C + ".field_" + N(c.qty) + " = " + B + ".field_" + N(b.qty)));
    // The joins compare quantities, which run 1 to 3 in A and C but 1 to 2 in B, so two rows
    // remain. Values runs its recordset to the end, and the second call still reads both rows.
    EXPECT_THAT(Values(*page, "field_" + N(title)), ElementsAre("A1", "A2"));
    EXPECT_THAT(Values(*page, "field_" + N(btitle)), ElementsAre("B1", "B2"));
    page->ShutDown();

    // Two tables without a join: a cross product, comma-separated.
    const long query2 = InsertQuery(*visit, "Unjoined");
    const long group2 = rows.TableGroup(query2, 1);
    const long ua = rows.Table(query2, group2, QuerySrcTableTypeForm, a.form, 1);
    const long ub = rows.Table(query2, group2, QuerySrcTableTypeForm, b.form, 2);
    Column(*visit, query2, ua, a.title, "A title", 1);
    Column(*visit, query2, ub, b.title, "B title", 2);
    auto unjoined = Page(*visit, query2);
    unjoined->EnsureQueryParts();
    EXPECT_THAT(unjoined->GetQueryPart(0, 1),
                StartsWith("FROM form_" + N(a.form) + " t" + N(ua) + " ,form_" + N(b.form) + " t" + N(ub) + " "));
    // Three records of A times two of B. The query has no sort, so the count is checked and not
    // the order of the rows.
    EXPECT_EQ(unjoined->TotalRecords(), 6);
    unjoined->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The table row names a form but has a source type without a table in SQL. Making the page still
// works; the error comes when the records are asked for and the parts have to be built.
TEST_F(QueryEngineTest, ASourceWithoutATableInSqlRaises5BeforeAnyCountOrSelect) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Bad source products", 1);
    const long query = InsertQuery(*visit, "Bad source");
    QueryDefinitionRows rows(*visit);
    const long group = rows.TableGroup(query, 1);
    const long table = rows.Table(query, group, QuerySrcTableTypeInternal, p.form, 1);
    Column(*visit, query, table, p.title, "Title", 1);
    StatementLog log(Admin());
    auto page = Page(*visit, query);
    EXPECT_EQ(ErrorNumberOf([&] { page->GetRecordsRs(); }), 5);
    // "totalresults" marks the count statement and "LIMIT 0," the select of a first page. Both
    // must be missing from the log, so the error came before either was sent.
    EXPECT_THAT(log.Containing("totalresults"), IsEmpty());
    EXPECT_THAT(log.Containing("LIMIT 0,"), IsEmpty());
    page->ShutDown();
}

// The criteria are rows stored with the instance, and their value type says where the value comes
// from: 0 is the stored literal, 2 the current user, 6 the query cookie and 7 a relative date. A
// criteria type of 1 marks an initial criterion, which does not filter the list.
TEST_F(QueryEngineTest, PlacementCriteriaByValueTypeRequiredValuesAndInitialCriteria) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Placed products", 6);
    const auto q = MakeQuery(*visit, "Placed", p.form);
    const long title = Column(*visit, q.id, q.table, p.title, "Title", 1);
    const long qty = Column(*visit, q.id, q.table, p.qty, "Qty", 2, "sort = 'ASC'");
    const long date = Column(*visit, q.id, q.table, p.date, "Date", 3);
    const std::string column = "field_" + N(title);
    struct Case {
        std::string name;
        std::function<void(long instance)> criteria;
        std::string params, cookie;
        std::vector<std::string> titles;
    };
    // A criterion that cannot be used has one of two outcomes. An unknown operator, an unreadable
    // literal or a refused cookie value drops the condition and all six records stay. A missing
    // required value or an absent current user matches nothing. The hostile cookie begins with 4,
    // yet all six are listed and not just P4, so the value is refused as a whole and not cut to
    // its number.
    const std::vector<Case> cases = {
        {"literal", [&](long i) { Criterion(i, qty, ">=", "5"); }, "", "", Names("P", {5, 6})},
        {"literal LIKE", [&](long i) { Criterion(i, title, "LIKE", "P2"); }, "", "", Names("P", {2})},
        {"an operator outside the list adds nothing", [&](long i) { Criterion(i, qty, "OR", "5"); }, "", "",
         Names("P", {1, 2, 3, 4, 5, 6})},
        {"a refused literal is dropped", [&](long i) { Criterion(i, qty, "=", "1,000"); }, "", "",
         Names("P", {1, 2, 3, 4, 5, 6})},
        {"a missing required value matches nothing",
         [&](long i) { Criterion(i, qty, "=", "", 0, 0, true); },
         "",
         "",
         {}},
        {"a date literal", [&](long i) { Criterion(i, date, "<", "2020-01-03"); }, "", "", Names("P", {1})},
        {"a relative date", [&](long i) { Criterion(i, date, "<", "Now", 7); }, "", "", Names("P", {1, 2, 3, 4, 5, 6})},
        {"the query cookie", [&](long i) { Criterion(i, qty, "=", "", 6); }, "", "Field_" + N(qty) + "=4&",
         Names("P", {4})},
        {"a hostile query cookie is refused", [&](long i) { Criterion(i, qty, "=", "", 6); }, "",
         "Field_" + N(qty) + "=4%27%20OR%201%3D1&", Names("P", {1, 2, 3, 4, 5, 6})},
        {"the current user (none)", [&](long i) { Criterion(i, qty, "=", "", 2); }, "", "", {}},
        {"initial criteria narrow only the search for the initial record",
         [&](long i) { Criterion(i, qty, "=", "2", 0, 1); }, "", "", Names("P", {1, 2, 3, 4, 5, 6})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The criteria rows need the instance's id, so the instance is made first, the case adds
        // its row next, and the page is obtained last.
        const long instance = Instance(*visit, q.id, "pagesize = 10, applyparameterstring = -1");
        c.criteria(instance);
        auto page = InstancePage(*visit, q.id, instance, c.params);
        page->CookieString(c.cookie);
        EXPECT_THAT(Values(*page, column), ElementsAreArray(c.titles));
        page->ShutDown();
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// An initial criterion picks the page to open and leaves the list whole, so the total stays 137 in
// every case, even for a value that no record has.
TEST_F(QueryEngineTest, CountingAndPagingOf137RecordsFindTheInitialRecordsPage) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Many products", 137);
    const auto q = MakeQuery(*visit, "Many", p.form);
    const long title = Column(*visit, q.id, q.table, p.title, "Title", 1);
    const long qty = Column(*visit, q.id, q.table, p.qty, "Qty", 2, "sort = 'ASC'");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    struct Case {
        std::string initial;
        long start;
    };
    // The record's zero-based position is rounded down to a multiple of the page size. Record 137
    // has position 136 and opens at 130, record 25 has position 24 and opens at 20. No record has
    // quantity 999, so the list opens at the start.
    for (const Case& c : {Case{"137", 130}, Case{"1", 0}, Case{"25", 20}, Case{"999", 0}}) {
        SCOPED_TRACE("initial record " + c.initial);
        const long instance = Instance(*visit, q.id, "pagesize = 10, applyinitialparameterstring = -1");
        Criterion(instance, qty, "=", c.initial, 0, 1);
        auto page = InstancePage(*visit, q.id, instance);
        // The search for the initial page is switched on before the first count or start point is
        // read, because both answers below depend on it.
        page->FindInitialPage(true);
        EXPECT_EQ(page->TotalRecords(), 137);
        EXPECT_EQ(page->StartPoint(), c.start);
        auto data = page->GetPageData();
        EXPECT_EQ(data->StartPoint(), c.start);
        EXPECT_EQ(data->TotalRecords(), 137);
        // 137 records at ten a page fill 13 pages and leave 7 records for a fourteenth, which is
        // why the page starting at 130 lists seven titles and the others ten.
        EXPECT_EQ(data->TotalPages(), 14);
        const auto titles = Values(*page, "field_" + N(title));
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ(titles.front(), "P" + N(c.start + 1));
        EXPECT_THAT(titles, SizeIs(c.start == 130 ? 7 : 10));
        page->ShutDown();
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Counting the statements in the general log guards the cost of a page: an answer that was read
// once is kept, so asking again must not reach the server.
TEST_F(QueryEngineTest, AOneTableInstanceCountsOnceAndSendsOneSelectWithItsLimit) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Logged products", 12);
    const auto q = MakeQuery(*visit, "Logged", p.form);
    const long title = Column(*visit, q.id, q.table, p.title, "Title", 1);
    Column(*visit, q.id, q.table, p.qty, "Qty", 2, "sort = 'ASC'");
    const long instance = Instance(*visit, q.id, "pagesize = 5");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    StatementLog log(Admin());
    auto page = InstancePage(*visit, q.id, instance);
    page->StartPoint(5);
    EXPECT_THAT(Values(*page, "field_" + N(title)), ElementsAreArray(Names("P", {6, 7, 8, 9, 10})));
    EXPECT_EQ(page->TotalRecords(), 12);
    // The result is not used. The call is here so that any extra statement it sent would be
    // counted below.
    page->GetPageData();
    EXPECT_THAT(log.Containing("totalresults"), SizeIs(1));
    EXPECT_THAT(log.Containing("LIMIT 5, 5"), SizeIs(1));
    // The LEFT JOIN also returns tables that have no join row, so one read is enough even for this
    // query, whose single table is not joined to anything.
    EXPECT_THAT(log.Containing("FROM querytable qt LEFT JOIN queryjoin qj"), SizeIs(1))
        << "the group's tables and joins in one read";
    EXPECT_THAT(log.Containing("formtemplateinstancefield ftif"), SizeIs(1));
    // The number of SELECTs is taken after the page has answered once, so the comparison covers
    // just the repeated calls.
    const auto before = log.Statements("SELECT").size();
    page->TotalRecords();
    page->GetPageData();
    EXPECT_EQ(log.Statements("SELECT").size(), before) << "a second count or page figures send nothing";
    page->ShutDown();
}

// Each value goes through all the ways in at once: parameters, cookie, start, page size, text
// conditions, record ids and sort override. The test does not fix which rows come back; it
// requires that the statements run and that the visit survives.
TEST_F(QueryEngineTest, HostileValuesReachSqlEscapedConvertedOrNotAtAll) {
    auto visit = InstanceVisit();
    const auto p = MakeProducts(*visit, "Hostile products", 3);
    const auto q = MakeQuery(*visit, "Hostile", p.form);
    const long title = Column(*visit, q.id, q.table, p.title, "Title", 1);
    const long qty = Column(*visit, q.id, q.table, p.qty, "Qty", 2, "sort = 'ASC'");
    const long instance = Instance(*visit, q.id, "pagesize = 10, applyparameterstring = -1");
    Criterion(instance, qty, "=", "", 6);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // The string with the zero byte is built with its length, since a plain literal would end
    // after the "a". The long run of digits does not fit an integer, "-5" is a valid number
    // outside the useful range, and the empty string stands for a value that is present but blank.
    const std::string hostile[] = {"'",
                                   "\"",
                                   "\\",
                                   "%",
                                   "_",
                                   "<",
                                   "</script>",
                                   "\r",
                                   "\n",
                                   std::string("a\0b", 3),
                                   "123456789012345678901234567890",
                                   "-5",
                                   ""};
    for (const std::string& value : hostile) {
        SCOPED_TRACE("value [" + value + "]");
        // The parameter is sent twice, once with the bare value and once with the value stuck to a
        // real record id, so the reading of ids meets both a text without a valid id and one that
        // begins with it.
        auto page = InstancePage(*visit, q.id, instance,
                                 "form_" + N(p.form) + ".replyids=" + value + "&form_" + N(p.form) +
                                     ".replyids=" + N(p.records[0]) + value);
        // The value is URL-encoded as a cookie would carry it. Otherwise the percent sign would be
        // taken for the start of an escape and would not arrive as itself.
        page->CookieString("Field_" + N(qty) + "=" + Common::UrlEncode(value) + "&");
        // Numbers go through ToLong with a default for text that is no number: start 0, page size
        // 10 and sort field -1. The value "-5" does convert, so negative starts and sizes are
        // covered too.
        page->StartPoint(Common::ToLong(platform::Variant(value), 0));
        page->PageSize(Common::ToLong(platform::Variant(value), 10));
        page->AddStringFieldLikeCriteria(title, value);
        page->AddFieldInListCriteria(title, {value, "P1"});
        page->AddFormRecordIdCriteria(qty, value);
        page->AddSortOverride(Common::ToLong(platform::Variant(value), -1), false);
        EXPECT_EQ(ErrorNumberOf([&] { Values(*page, "field_" + N(title)); }), 0);
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        page->ShutDown();
    }
}

} // namespace
} // namespace wq::test
