// The editors of query definitions against the real server: the statements a table group's and an output field's
// editor send (general log), their guards against rows of another template or group, the closed lists of the
// field's settings, the regular-expression assignment, the template's own row and table groups, and the detail
// collection the engine reads.

#include "tests/support/HostileValues.h"
#include "tests/support/QueryFixture.h"
#include "tests/support/StatementLog.h"

#include "core/templates/QueryTblGrpFldDetail.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the query-definition editors through a visit and checks the outcome from outside: rows
// are read through Admin(), and sent statements are picked out of a StatementLog by prefix. A
// typical test goes from Templates to GetFormTemplate to a group or field editor, calls its
// members and asserts that the visit has not shut down before it looks at the rows. An editor is
// handed out even for an id it refuses; it then reports 0 and its writes have no effect. Property
// values reach the row with Update, whereas the table, join, parameter and format calls write at
// once.
class QueryEditorsTest : public QueryFixtureTest {
protected:
    // An output field id no row has.
    static constexpr long kNoField = 55555;
    // The argument directly follows the database name and a dot, so it has to begin with the table
    // name. The count comes back as text, which is why callers compare it with "1" and not with 1.
    static std::string Count(const std::string& tableAndCondition) {
        return Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + tableAndCondition);
    }
    // Passing a CONCAT as the column lets one call check several columns, as with "4 6" for two
    // lengths.
    static std::string Column(const std::string& table, const std::string& column, const std::string& where) {
        return Admin().Scalar("SELECT " + column + " FROM " + Db() + "." + table + " WHERE " + where);
    }
    // -1 stands for a null recordset, so an expected count can't be met by an editor that handed
    // out nothing.
    static long Rows(const std::shared_ptr<platform::Recordset>& rs) { return rs ? rs->RecordCount() : -1; }
    // The logged statements of the prefix, each without a closing ";".
    static std::vector<std::string> Sent(StatementLog& log, std::string_view prefix) {
        auto sent = log.Statements(prefix);
        for (std::string& statement : sent) {
            // Semicolons and blanks go in any mix, so a statement ending in " ;" loses both
            // characters. The emptiness test has to come first, since back() on an empty string is
            // undefined.
            while (!statement.empty() && (statement.back() == ';' || statement.back() == ' ')) {
                statement.pop_back();
            }
        }
        return sent;
    }
};

// Takes one group editor from its first read to the removal of a table while the log listens. The
// statements of a prefix are compared as a whole list, so an extra or repeated statement fails
// just as a wrong one does.
TEST_F(QueryEditorsTest, TheGroupEditorSendsItsStatements) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Statements query", products, &group, &table);
    ASSERT_GT(q, 0);
    auto templ = Templates(*visit).GetFormTemplate(q);
    const std::string g = N(group), t = N(table), qs = N(q);

    StatementLog log(Admin());
    auto editor = templ->GetTableGroup(group);
    // This getter needs the group row. Just one SELECT on querytablegroup is expected for the
    // whole test, so the later calls on this editor must work from the row already read.
    EXPECT_EQ(editor->Sequence(), 1);
    // The returned id is that of the new querytable row, and the later calls address the table by
    // it. The type constant appears as 2 in the expected INSERT.
    const long second = editor->CreateTable(QuerySrcTableTypeForm, orders, 2);
    const std::string s = N(second);
    editor->UpdateTable(second, 3);
    const long source = editor->CreateFieldSrc2(77, second, orderProduct, QuerySrcFieldSubType_Default);
    editor->UpdateFieldSrc2(source, second, orderExtras, QuerySrcFieldSubType_FileSize);
    // CreateJoin2 has both tables counted within this group. DeleteJoin2 adds no such count, as
    // the expected list holds that SELECT once.
    editor->CreateJoin2(table, second, 0, orderProduct, 0, 0);
    // The delete compares all six values, so this call has to repeat those of CreateJoin2 exactly.
    editor->DeleteJoin2(table, second, 0, orderProduct, 0, 0);
    editor->DeleteFieldSrc(source);
    editor->Sequence(4);
    editor->Update();
    // Three deletes belong to this call: the table row, guarded by the group id, the joins that
    // have the table on either side, and the field sources that read from it. It comes last
    // because the calls above still need the table.
    editor->DeleteTable(second);
    // After a failed statement the comparisons below would only show its after-effects. Stopping
    // here puts the error reports in the message instead.
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    // A prefix must select just the statements listed with it, which is why the two kinds of
    // queryjoin delete carry a table id in theirs.
    struct Case {
        std::string prefix;
        std::vector<std::string> statements;
    };
    // The ids are spliced in, so the texts hold for whatever ids the server gives out. The order
    // of the entries says nothing about the order of sending, since each prefix searches the log
    // anew.
    const Case cases[] = {
        {"SELECT * FROM querytablegroup",
         {"SELECT * FROM querytablegroup WHERE groupid = " + g + " AND queryid = " + qs + " ;"}},
        {"INSERT INTO querytable(",
         {"INSERT INTO querytable(queryid, tablegroupid, type, srcid, sequence) VALUES(" + qs + ", " + g + ", 2, " +
          N(orders) + ", 2);"}},
        {"UPDATE querytable ",
         {"UPDATE querytable SET sequence = 3 WHERE tablegroupid = " + g + " AND querytableid = " + s + ";"}},
        {"INSERT INTO queryjoin",
         {"INSERT INTO queryjoin(queryid, srcquerytableid, objquerytableid, srcfieldid, objfieldid, srcfieldsubtype, "
          "objfieldsubtype) VALUES(" +
          qs + "," + t + ", " + s + ", 0, " + N(orderProduct) + ", 0, 0);"}},
        {"SELECT COUNT(*) AS total FROM querytable WHERE tablegroupid = " + g + " AND querytableid IN(",
         {"SELECT COUNT(*) AS total FROM querytable WHERE tablegroupid = " + g + " AND querytableid IN(" + t + ", " +
          s + ");"}},
        {"DELETE FROM queryjoin WHERE srcquerytableid = " + t,
         {"DELETE FROM queryjoin WHERE srcquerytableid = " + t + " AND objquerytableid = " + s +
          " AND srcfieldid = 0 AND objfieldid = " + N(orderProduct) +
          " AND srcfieldsubtype = 0 AND objfieldsubtype = 0;"}},
        {"UPDATE querytablegroup", {"UPDATE querytablegroup SET sequence = 4 WHERE groupid = " + g + ";"}},
        {"DELETE FROM querytable ",
         {"DELETE FROM querytable WHERE tablegroupid = " + g + " AND querytableid = " + s + ";"}},
        {"DELETE FROM queryjoin WHERE srcquerytableid = " + s,
         {"DELETE FROM queryjoin WHERE srcquerytableid = " + s + " OR objquerytableid = " + s + ";"}},
        {"DELETE FROM queryfieldsrc WHERE querytableid", {"DELETE FROM queryfieldsrc WHERE querytableid = " + s + ";"}},
        {"DELETE FROM queryfieldsrc WHERE fieldsrcid",
         {"DELETE FROM queryfieldsrc WHERE fieldsrcid = " + N(source) +
          " AND querytableid IN(SELECT querytableid FROM querytable WHERE tablegroupid = " + g + ");"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        std::vector<std::string> expected;
        for (std::string statement : c.statements) {
            // The expected texts keep their closing characters and need the same trimming that
            // Sent gives the logged ones: "groupid = 5 ;" becomes "groupid = 5" on both sides.
            while (!statement.empty() && (statement.back() == ';' || statement.back() == ' ')) {
                statement.pop_back();
            }
            expected.push_back(statement);
        }
        EXPECT_EQ(Sent(log, c.prefix), expected);
    }
    // The field source went through the query builder, once each way.
    EXPECT_EQ(log.Count("INSERT INTO queryfieldsrc"), 1u);
    EXPECT_EQ(log.Count("UPDATE queryfieldsrc"), 1u);
}

// Uses the editor of one query with ids of another. A refusal is silent: creators answer 0, the
// other calls change nothing, and the visit keeps running.
TEST_F(QueryEditorsTest, AGroupOfAnotherTemplateOrAnotherGroupsTableIsLeftAlone) {
    auto visit = QueryVisit();
    long group = 0, table = 0, otherGroup = 0, otherTable = 0;
    const long q = AddQuery(*visit, "Guarded query", products, &group, &table);
    const long other = AddQuery(*visit, "Other query", orders, &otherGroup, &otherTable);
    ASSERT_GT(other, 0);
    // Made through the editor that owns the table, so this row is legitimate. It is the target of
    // the refused changes below and accounts for the single row in the last count.
    const long source = Templates(*visit)
                            .GetFormTemplate(other)
                            ->GetTableGroup(otherGroup)
                            ->CreateFieldSrc2(kNoField, otherTable, orderProduct, 0);
    ASSERT_GT(source, 0);

    struct Case {
        const char* what;
        long groupId;
    };
    for (const Case& c : {Case{"another template's group", otherGroup}, Case{"no such group", 999999}}) {
        SCOPED_TRACE(c.what);
        // GetTableGroup returns an editor in both cases, so a refusal can't be detected by testing
        // for null; a GroupId of 0 shows it.
        auto editor = Templates(*visit).GetFormTemplate(q)->GetTableGroup(c.groupId);
        EXPECT_EQ(editor->GroupId(), 0);
        EXPECT_EQ(editor->QueryId(), 0);
        EXPECT_EQ(editor->GetTableRs(), nullptr);
        EXPECT_EQ(editor->GetFieldSrcRs(), nullptr);
        EXPECT_EQ(editor->GetJoinRs(), nullptr);
        EXPECT_EQ(editor->CreateTable(QuerySrcTableTypeForm, products, 1), 0);
        // This call returns nothing to check; the queryjoin count at the end of the test shows
        // whether a join was written.
        editor->CreateJoin2(otherTable, otherTable, 0, 0, 0, 0);
        EXPECT_EQ(editor->CreateFieldSrc2(kNoField, otherTable, orderProduct, 0), 0);
    }
    auto editor = Templates(*visit).GetFormTemplate(q)->GetTableGroup(group);
    // Another group's table, field source and a join of one table with itself: nothing is written or removed.
    editor->DeleteTable(otherTable);
    // The new values differ from the stored ones, orderExtras against orderProduct and 2 against
    // 0, so a write would show in the row read below.
    editor->UpdateFieldSrc2(source, otherTable, orderExtras, 2);
    editor->DeleteFieldSrc(source);
    editor->CreateJoin2(table, table, 0, 0, 0, 0);
    // Owning one side of a join is not enough: the second table belongs to the other group.
    editor->CreateJoin2(table, otherTable, 0, 0, 0, 0);
    EXPECT_EQ(editor->CreateFieldSrc2(kNoField, otherTable, orderProduct, 0), 0);
    // The older members without sub-types.
    EXPECT_EQ(editor->CreateFieldSrc(kNoField, table, productName), 0);
    // CreateFieldSrc above answered 0 although its table belongs to this very group.
    // UpdateFieldSrc is without effect too: the row checked below still holds the other table and
    // orderProduct.
    editor->UpdateFieldSrc(source, table, productName);
    editor->CreateJoin(table, otherTable, 0, 0);
    editor->DeleteJoin(table, otherTable, 0, 0);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Count("querytable WHERE querytableid = " + N(otherTable)), "1");
    EXPECT_EQ(
        Column("queryfieldsrc", "CONCAT(querytableid, ' ', srcfieldid, ' ', subtype)", "fieldsrcid = " + N(source)),
        N(otherTable) + " " + N(orderProduct) + " 0");
    // Both queries are counted, so a join filed under either one would be found.
    EXPECT_EQ(Count("queryjoin WHERE queryid IN(" + N(q) + ", " + N(other) + ")"), "0");
    EXPECT_EQ(Count("queryfieldsrc WHERE queryfieldid = " + N(kNoField)), "1");
}

// Delete runs twice against the same tables, first without the group row and then with it. Tables,
// join and field source must outlive the first call and vanish with the second.
TEST_F(QueryEditorsTest, DeletingAGroupTakesItsTablesOnlyWhenTheRowWasThere) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Deleted query", products, &group, &table);
    auto templ = Templates(*visit).GetFormTemplate(q);
    auto editor = templ->GetTableGroup(group);
    const long second = editor->CreateTable(QuerySrcTableTypeForm, orders, 2);
    editor->CreateJoin2(table, second, productName, orderProduct, 0, 0);
    editor->CreateFieldSrc2(9, second, orderProduct, 0);
    EXPECT_FALSE(templ->isUnion());
    templ->CreateTableGroup();
    // The same templ object reports the change, so isUnion must not keep its earlier answer.
    EXPECT_TRUE(templ->isUnion());
    // These counts show that there is something to lose. They also mean that the editor has found
    // its group before the row is taken away.
    EXPECT_EQ(Rows(editor->GetTableRs()), 2);
    EXPECT_EQ(Rows(editor->GetJoinRs()), 1);
    EXPECT_EQ(Rows(editor->GetFieldSrcRs()), 1);

    // The row already gone (another editor removed it): the tables stay.
    Admin().Exec("DELETE FROM " + Db() + ".querytablegroup WHERE groupid = " + N(group));
    // Delete has to notice by itself that the row is gone; going by what the editor read earlier
    // would remove both tables.
    editor->Delete();
    EXPECT_EQ(Count("querytable WHERE tablegroupid = " + N(group)), "2");
    // With the row there, every table goes with its joins and field sources.
    Admin().Exec("INSERT INTO " + Db() + ".querytablegroup(groupid, queryid, sequence) VALUES(" + N(group) + ", " +
                 N(q) + ", 1)");
    // The row is back under the same group id, so the surviving tables belong to it again.
    templ->GetTableGroup(group)->Delete();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Count("querytable WHERE tablegroupid = " + N(group)), "0");
    EXPECT_EQ(Count("queryjoin WHERE srcquerytableid = " + N(table)), "0");
    EXPECT_EQ(Count("queryfieldsrc WHERE querytableid = " + N(second)), "0");
}

// Has three parts: setters that take a value only from their list, a round trip through the
// database, and a field that belongs to another template.
TEST_F(QueryEditorsTest, TheFieldEditorTakesOnlyItsClosedListsAndWritesItsRows) {
    auto visit = QueryVisit();
    const long field = queryFields.at("Stock");
    auto editor = Templates(*visit).GetFormTemplate(query)->GetMasterField(field);
    EXPECT_EQ(editor->QueryId(), query);
    // set and get work on the one editor, so a case starts from the value that earlier cases left
    // behind.
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<std::string()> get;
        const char* expected;
    };
    // The order matters, since a refused value is recognised by the former one staying. After
    // "RAND" the text "ASC; DROP TABLE x" still reads back "RAND", and "count" leaves "Sum". The
    // empty text is refused as a total but accepted as a grand total, where it clears "Max".
    const Case cases[] = {
        {"sort in lower case", [&] { editor->Sort("asc"); }, [&] { return editor->Sort(); }, ""},
        {"sort DESC", [&] { editor->Sort("DESC"); }, [&] { return editor->Sort(); }, "DESC"},
        {"sort RAND", [&] { editor->Sort("RAND"); }, [&] { return editor->Sort(); }, "RAND"},
        {"sort of SQL", [&] { editor->Sort("ASC; DROP TABLE x"); }, [&] { return editor->Sort(); }, "RAND"},
        {"total Sum", [&] { editor->Total("Sum"); }, [&] { return editor->Total(); }, "Sum"},
        {"total empty", [&] { editor->Total(""); }, [&] { return editor->Total(); }, "Sum"},
        {"total lower case", [&] { editor->Total("count"); }, [&] { return editor->Total(); }, "Sum"},
        {"grand total Max", [&] { editor->GrandTotal("Max"); }, [&] { return editor->GrandTotal(); }, "Max"},
        {"grand total Group By", [&] { editor->GrandTotal("Group By"); }, [&] { return editor->GrandTotal(); }, "Max"},
        {"grand total empty", [&] { editor->GrandTotal(""); }, [&] { return editor->GrandTotal(); }, ""},
        {"prefix with blanks", [&] { editor->Prefix("  £ "); }, [&] { return editor->Prefix(); }, "  £ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        EXPECT_EQ(c.get(), c.expected);
    }
    editor->Suffix(" it's ");
    editor->Update();
    // Read back by a new editor: the blanks of prefix and suffix survive at their stored lengths.
    auto again = Templates(*visit).GetMasterField(field);
    EXPECT_EQ(again->QueryId(), query);
    EXPECT_EQ(again->Prefix(), "  £ ");
    EXPECT_EQ(again->Suffix(), " it's ");
    EXPECT_EQ(again->Total(), "Sum");
    EXPECT_EQ(again->Sort(), "RAND");
    // The lengths count characters, blanks included: two blanks, the pound sign and one blank make
    // 4, although the sign takes two bytes in UTF-8. The suffix " it's " makes 6.
    EXPECT_EQ(Column("formtemplatefield", "CONCAT(prefixlen, ' ', suffixlen)", "formtemplatefieldid = " + N(field)),
              "4 6");

    // A field of another template is refused: nothing is read and nothing written.
    long otherGroup = 0, otherTable = 0;
    const long other = AddQuery(*visit, "Field owner", products, &otherGroup, &otherTable);
    auto foreign = Templates(*visit).GetFormTemplate(other)->GetMasterField(field);
    EXPECT_EQ(foreign->QueryFieldId(), 0);
    // Format rows are written without Update, so this call has to refuse on its own, while the
    // title would be written by Update. Both ways are checked below.
    foreign->SetFieldFormat(QueryFieldFormatWidth, "10");
    foreign->Title("stolen");
    foreign->Update();
    EXPECT_EQ(Count("formtemplatefieldformat WHERE fieldid = " + N(field)), "0");
    EXPECT_EQ(Column("formtemplatefield", "title", "formtemplatefieldid = " + N(field)), "Stock");
}

// Link and hover parameters share one table and are told apart by type. Each adding member takes
// types of its own list, and each deleting member removes those alone.
TEST_F(QueryEditorsTest, LinkHoverAndFormatRowsKeepToTheirTypes) {
    auto visit = QueryVisit();
    const long field = queryFields.at("Price");
    auto editor = Templates(*visit).GetFormTemplate(query)->GetMasterField(field);
    StatementLog log(Admin());
    // Two of these four calls are dropped: the hover type given to AddLinkParam and the type
    // outside the hover list given to AddHoverParam. Types 0 and 7 remain, with true stored as -1
    // and false as 0.
    editor->AddLinkParam(QueryLinkParamTypeQueryField, 11, true);
    editor->AddLinkParam(QueryLinkParamHoverQueryField, 12, false);
    editor->AddHoverParam(QueryLinkParamHoverImplicitRecordId, 13, false);
    editor->AddHoverParam(QueryLinkParamImplicitUserId, 14, true);
    // SetFieldFormat tries an UPDATE and inserts if there was no row to change. The four calls
    // give three UPDATEs, two INSERTs (for "it's <b>" and "40") and one DELETE for the empty
    // width.
    editor->SetFieldFormat(QueryFieldFormatAltText, "it's <b>");
    editor->SetFieldFormat(QueryFieldFormatAltText, "second");
    editor->SetFieldFormat(QueryFieldFormatWidth, "40");
    editor->SetFieldFormat(QueryFieldFormatWidth, "");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    const std::string f = N(field);
    EXPECT_THAT(Sent(log, "INSERT INTO formtemplatefieldlinkparam"),
                ElementsAre("INSERT INTO formtemplatefieldlinkparam(type, baseid, paramfieldid, restrictbypage) "
                            "VALUES(0," +
                                f + ",11,-1)",
                            "INSERT INTO formtemplatefieldlinkparam(type, baseid, paramfieldid, restrictbypage) "
                            "VALUES(7," +
                                f + ",13,0)"));
    EXPECT_THAT(
        Sent(log, "UPDATE formtemplatefieldformat"),
        ElementsAre("UPDATE formtemplatefieldformat SET value = 'it''s <b>' WHERE fieldid = " + f +
                        " AND formattype = 3",
                    "UPDATE formtemplatefieldformat SET value = 'second' WHERE fieldid = " + f + " AND formattype = 3",
                    "UPDATE formtemplatefieldformat SET value = '40' WHERE fieldid = " + f + " AND formattype = 0"));
    EXPECT_THAT(Sent(log, "DELETE FROM formtemplatefieldformat"),
                ElementsAre("DELETE FROM formtemplatefieldformat WHERE fieldid = " + f + " AND formattype = 0"));
    EXPECT_EQ(log.Count("INSERT INTO formtemplatefieldformat"), 2u);
    auto formats = Templates(*visit).GetFieldFormatDict(field);
    EXPECT_EQ(formats->Count(), 1);
    EXPECT_EQ(platform::CStr(formats->Item(platform::Variant(3L))), "second");

    // The type 7 row must outlast this call, so one row is still counted before DeleteHoverParams.
    editor->DeleteLinkParams();
    EXPECT_EQ(Count("formtemplatefieldlinkparam WHERE baseid = " + f), "1");
    editor->DeleteHoverParams();
    EXPECT_EQ(Count("formtemplatefieldlinkparam WHERE baseid = " + f), "0");
    // These lists agree with the rows inserted above: 0 is in the link list and 7 in the hover
    // list.
    EXPECT_EQ(Templates(*visit).GetLinkParamTypeList(), "0,2,3");
    EXPECT_EQ(Templates(*visit).GetHoverParamTypeList(), "6,7,8");
}

// Setting a field's total to "Expression" reaches into other tables: Update also takes the field
// out of list views and out of the instance's email setting.
TEST_F(QueryEditorsTest, AnExpressionLeavesTheViewsButSearchViewsAndTheEmailField) {
    auto visit = QueryVisit();
    const long field = AddQueryField(*visit, query, queryGroup, queryTable, productStock, "Stock twice", 20);
    const long view = InsertPage(*visit, "A list view");
    const long search = InsertPage(*visit, "A search view");
    // This component id is what sets the search view apart from the list view, as both pages are
    // made the same way.
    Admin().Exec("UPDATE " + Db() + ".feature SET componentid = 3100 WHERE featureid = " + N(search));
    Admin().Exec("INSERT INTO " + Db() +
                 ".formtemplateviewfield(formtemplateviewfeatureid, formtemplatefieldid) VALUES(" + N(view) + ", " +
                 N(field) + "), (" + N(search) + ", " + N(field) + ")");
    // Without this, the check for 0 at the end could pass on an instance that never used the
    // field.
    Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET emailfieldid = " + N(field) +
                 " WHERE formtemplateinstanceid = " + N(instance));
    auto editor = Templates(*visit).GetFormTemplate(query)->GetMasterField(field);
    editor->Total("Expression");
    editor->Update();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Both views held the field, so the one remaining row shows that the removal is selective.
    EXPECT_THAT(Admin().Rows("SELECT formtemplateviewfeatureid FROM " + Db() +
                             ".formtemplateviewfield WHERE formtemplatefieldid = " + N(field)),
                ElementsAre(N(search)));
    EXPECT_EQ(InstanceColumn(instance, "emailfieldid"), "0");
    EXPECT_EQ(Column("formtemplatefield", "total", "formtemplatefieldid = " + N(field)), "Expression");
}

// An id other than 0 is accepted only if a temporary assignment names that id and this query.
// Three updates follow: without an assignment, with one, and back to 0.
TEST_F(QueryEditorsTest, ARegularExpressionIsStoredOnlyWithItsAssignment) {
    auto visit = QueryVisit();
    const long field = AddQueryField(*visit, query, queryGroup, queryTable, productName, "Name again", 21);
    const std::string where = "formtemplatefieldid = " + N(field);
    auto editor = Templates(*visit).GetFormTemplate(query)->GetMasterField(field);
    // No assignment: the old value comes back and is not written.
    editor->RegExId(41);
    // Update drops the unassigned 41 in the editor as well as keeping it from the row, so the
    // getter reads 0 afterwards.
    editor->Update();
    EXPECT_EQ(editor->RegExId(), 0);
    EXPECT_EQ(Column("formtemplatefield", "regexid", where), "0");
    // Assigned to this template: stored, and the assignment is used up.
    visit->Features()->AddTempAssign(TempAssignType_QueryFieldRegEx, 42, query);
    editor->RegExId(42);
    editor->Update();
    EXPECT_EQ(editor->RegExId(), 42);
    EXPECT_EQ(Column("formtemplatefield", "regexid", where), "42");
    EXPECT_FALSE(visit->Features()->TempAssignExists(TempAssignType_QueryFieldRegEx, 42, query));
    // 0 clears it without an assignment.
    editor->RegExId(0);
    // The assignment was used up by the update before, so it can't be what lets this change
    // through.
    editor->Update();
    EXPECT_EQ(Column("formtemplatefield", "regexid", where), "0");
}

TEST_F(QueryEditorsTest, TheTemplateReadsItsRowOnceAndHandsOutItsGroupsAndDetails) {
    auto visit = QueryVisit();
    auto templ = Templates(*visit).GetFormTemplate(query);
    // The row is changed after the template object was made, and the flags below must show the new
    // values, so the row is to be read at first use. In these columns -1 is true and 0 is false.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplate SET showtitles = -1, showtotals = 0, showgrandtotals = -1 WHERE "
                 "featureid = " +
                 N(query));
    EXPECT_TRUE(templ->ShowTitles());
    EXPECT_FALSE(templ->ShowTotals());
    EXPECT_TRUE(templ->ShowGrandTotals());
    EXPECT_EQ(templ->FeatureId(), query);
    EXPECT_FALSE(templ->isUnion());
    // An unknown id gives an empty template that answers false and 0, not a null pointer.
    auto missing = Templates(*visit).GetFormTemplate(999999);
    EXPECT_FALSE(missing->ShowTitles());
    EXPECT_EQ(missing->FeatureId(), 0);

    auto groups = templ->GetTableGroupRs();
    ASSERT_EQ(Rows(groups), 1);
    EXPECT_EQ(platform::CLng(groups->Fields()["groupid"].Value()), queryGroup);

    auto details = templ->GetFieldGroupDetailColl();
    ASSERT_EQ(details->Count(), 1);
    // A detail's key is "TG" and the group id. The key is in upper case here and in lower case
    // further down, and both must find the group. An unknown key gives null from Item.
    auto detail = details->Item("TG" + N(queryGroup));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->TableGroupId(), queryGroup);
    EXPECT_EQ(details->Item("tg0"), nullptr);
    EXPECT_FALSE(details->Exists("qf1"));
    auto fields = detail->Fields();
    // At least seven are asked for and just the first seven titles compared, so fields added after
    // them do no harm. The ASSERT guards the loop, which indexes up to 6.
    ASSERT_GE(fields->Count(), 7);
    std::vector<std::string> firstTitles;
    for (long i = 0; i < 7; ++i) {
        firstTitles.push_back(fields->Items()[i]->BestTitle());
    }
    EXPECT_THAT(firstTitles, ElementsAre("Name", "Stock", "Price", "Added", "Colour", "Owner", "Category"));
    EXPECT_EQ(fields->Item("QF" + N(queryFields.at("Price")))->FormDataType(), "currency");
    EXPECT_EQ(fields->Item("qf0"), nullptr);

    // A field id narrows the details to that field, so the same group now holds one field instead
    // of seven or more.
    auto one = templ->GetFieldGroupDetailColl(queryFields.at("Added"));
    EXPECT_EQ(one->Item("tg" + N(queryGroup))->Fields()->Count(), 1);
    // The fields come directly here, without the group level. For an unknown query the result is
    // empty, not an error.
    auto first = templ->GetFirstDetailFieldColl();
    ASSERT_GE(first.size(), 7u);
    EXPECT_EQ(first.front()->QueryFieldId(), queryFields.at("Name"));
    EXPECT_THAT(Templates(*visit).GetFirstDetailFieldColl(999999), IsEmpty());
}

// Sends the same awkward texts to free-text and closed-list properties side by side. The former
// must return them unchanged, the latter must ignore them.
TEST_F(QueryEditorsTest, HostileTextsAreStoredAsTheyAreAndReadBackWhole) {
    auto visit = QueryVisit();
    const long field = AddQueryField(*visit, query, queryGroup, queryTable, productName, "Hostile", 30);
    for (const std::string& value : HostileValues()) {
        SCOPED_TRACE(value);
        const std::string& stored = value;
        // One editor writes and a new one reads in each round, so the comparison is with stored
        // values and not with what the writer remembers.
        auto editor = Templates(*visit).GetFormTemplate(query)->GetMasterField(field);
        editor->Title(value);
        editor->Prefix(value);
        editor->LinkTarget(value);
        editor->Sort(value);
        editor->Total(value);
        editor->Update();
        // An empty text removes the format row instead of storing it, so Exists must be false for
        // exactly that value.
        editor->SetFieldFormat(QueryFieldFormatAltText, value);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        auto again = Templates(*visit).GetMasterField(field);
        EXPECT_EQ(again->Title(), stored);
        EXPECT_EQ(again->Prefix(), stored);
        EXPECT_EQ(again->LinkTarget(), stored);
        EXPECT_EQ(again->Sort(), "");
        EXPECT_EQ(again->Total(), "");
        auto formats = Templates(*visit).GetFieldFormatDict(field);
        EXPECT_EQ(formats->Exists(platform::Variant(3L)), !value.empty());
        if (!value.empty()) {
            EXPECT_EQ(platform::CStr(formats->Item(platform::Variant(3L))), stored);
        }
    }
    // After all rounds the field must still be there, once, and under its own query.
    EXPECT_EQ(Count("formtemplatefield WHERE featureid = " + N(query) + " AND formtemplatefieldid = " + N(field)), "1");
}

} // namespace
} // namespace wq::test
