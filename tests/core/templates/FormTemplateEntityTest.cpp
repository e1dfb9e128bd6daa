// The template entity on the root site: the statements of its editor reads, its flag update and its deletes as the
// server receives them (general log); the built-in views, the flags written only by Update, the union test, the
// removal's instance deletes in order, and the purge of the regular expressions assigned to its fields.
#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/QueryDefinitionRows.h"
#include "tests/support/StatementLog.h"

#include "core/request/visit/Visit.h"
#include "core/templates/formTemplate.h"
#include "core/texts/RegularExpressions.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test opens a visit, inserts its own query and drives the template entity reached through
// that visit. The outcome is then read by another route: through Admin() straight from the tables,
// or from a StatementLog opened just before the call under test. Column and Row turn recordsets
// and template rows into plain text that the matchers can compare. The checks on IsShutDown stop a
// test with the collected error reports when the visit has ended, so later expectations are not
// judged on a dead visit.
class FormTemplateEntityTest : public InstanceFixtureTest {
protected:
    // Reads from the current position to the end, so the recordset is used up afterwards and a
    // second column needs a fresh one. A null recordset gives an empty list.
    static std::vector<std::string> Column(platform::Recordset* rs, const char* column) {
        std::vector<std::string> values;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            values.push_back(Common::GetFieldStr(rs->Fields()[column]));
        }
        return values;
    }
    // The order of the columns is the order of the numbers in the expected texts: in "0 -1 -1 0 7
    // -1 0" the 7 is cssid. CONCAT_WS skips NULL, so a NULL column would shorten the text instead
    // of showing as a gap.
    static std::string Row(long queryId) {
        return Admin().Scalar("SELECT CONCAT_WS(' ', showtitles, showtotals, showgrandtotals, evenrows, cssid, "
                              "customviewconfigured, qbxviewconfigured) FROM " +
                              Db() + ".formtemplate WHERE featureid = " + N(queryId));
    }
};

TEST_F(FormTemplateEntityTest, TheStatementsTheServerReceives) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Logged");
    const std::string q = N(query);
    auto t = visit->Features()->FormTemplates()->GetFormTemplate(query);
    struct Case {
        std::function<void()> call;
        std::string statement;
    };
    // The cases run in this order on the same template object. The lambdas hold t by reference, so
    // it has to outlive the loop below. The expected texts must match the SQL character for
    // character, spacing included.
    const Case cases[] = {
        {[&] {
             t->ShowTitles(true);
             t->EvenRows(true);
             t->Update();
         },
         "UPDATE formtemplate SET showtitles=-1, showtotals=0, showgrandtotals=0, evenrows=-1 WHERE featureid=" + q},
        {[&] { t->GetViewRs(); },
         "SELECT f.featurename AS viewname, f.featureid AS viewid, FLOOR(f.componentid / 100) AS icon FROM feature f "
         "INNER JOIN formtemplateview ftv ON f.featureid = ftv.formtemplateviewfeatureid WHERE "
         "ftv.formtemplatefeatureid = " +
             q +
             " UNION SELECT 'Grid View', -1, 1 UNION SELECT 'CSV View', -2, 2 UNION SELECT 'Basic View', -3, 3 "
             "UNION SELECT 'Query by Example View', -4, 4 ORDER BY viewname"},
        {[&] { t->GetMasterFieldRs(); },
         "SELECT ftf.formtemplatefieldid, ftf.outputtype, ftf.title, ftf.sort, ftf.total, ftf.groupby, "
         "ftf.grandtotal, ftf.showfield, ftf.sequence, ftf.linktarget, ftf.linkrel, ftf.newwindow, "
         "ftf.linkformtemplatefieldid, ftf.formatstring, ftf.regexid, ftf.addalllinkparams, ftf.linktype, "
         "ftf.urlencode, ftf.hovertype, ftf.hovertarget, ftf.hoverqueryfieldid, ftf.hovernewwin, "
         "ftf.hoverallparams, ftf.prefix, ftf.prefixlen, ftf.suffix, ftf.suffixlen, ftf.charreplacement, "
         "ftf.replacedotandq, ftf.linktitlequeryfieldid, CASE WHEN LENGTH(re.title) > 0 THEN re.title ELSE CASE "
         "WHEN LENGTH(re.pattern) > 0 THEN '(configured)' ELSE '' END END AS regexfriendly FROM formtemplatefield "
         "ftf LEFT JOIN regularexpression re ON ftf.regexid = re.regexid WHERE ftf.featureid = " +
             q + " ORDER BY ftf.sequence"},
        {[&] { t->GetTableRs(); },
         "SELECT qt.querytableid, qt.sequence AS sequence, qt.type, qt.srcid, f.featurename AS name FROM querytable "
         "qt INNER JOIN feature f ON qt.srcid = f.featureid INNER JOIN wq_wendquill.componenttype ct ON "
         "f.componentid = ct.componentid WHERE qt.queryid = " +
             q +
             " AND ct.componenttype = 2 AND qt.type IN(0, 2) UNION SELECT qt.querytableid, qt.sequence, qt.type, "
             "qt.srcid, CONCAT(f.featurename, '.', ff.prompt, '_', tf.featurename) FROM querytable qt INNER JOIN "
             "formfield ff ON qt.srcid = ff.formfieldid INNER JOIN feature f ON ff.featureid = f.featureid INNER "
             "JOIN feature tf ON ff.targetformfeatureid = tf.featureid WHERE qt.queryid = " +
             q + " AND qt.type = 1 AND ff.type IN('multiformlink', 'productfamily') ORDER BY sequence"},
        {[&] { t->GetJoinedDataFeedRs2(); },
         "SELECT DISTINCT f.featureid, f.featurename FROM querytable qt INNER JOIN feature f ON qt.srcid = "
         "f.featureid WHERE qt.queryid = " +
             q + " AND qt.type IN(0, 2)"},
        {[&] { t->DeleteTable(987001); }, "DELETE FROM querytable WHERE queryid = " + q + " AND querytableid = 987001"},
        {[&] { t->DeleteTableGroup(987002); },
         "DELETE FROM querytablegroup WHERE queryid = " + q + " AND groupid = 987002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // A new log for each case keeps a statement sent by an earlier call from satisfying this
        // one.
        StatementLog log(Admin());
        c.call();
        // The first six characters are the verb, which works because SELECT, UPDATE and DELETE all
        // have six letters. Contains is used rather than an exact list because a call may send
        // more of the same kind: DeleteTable sends three deletes.
        EXPECT_THAT(log.Statements(c.statement.substr(0, 6)), Contains(c.statement));
    }
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // A table of this template goes with its joins and field sources, in that order.
    QueryDefinitionRows rows(*visit);
    // The table needs a group to belong to, so the group is inserted first, within the argument
    // list.
    const long table = rows.Table(query, rows.TableGroup(query, 1), QuerySrcTableTypeForm, target);
    // Opened after the rows are inserted, so that the log covers only the removal.
    StatementLog log(Admin());
    t->DeleteTable(table);
    // ElementsAre fails on an extra, missing or reordered delete. A join goes whichever of its two
    // sides names the table, hence the OR in the second statement.
    EXPECT_THAT(
        log.Statements("DELETE"),
        ElementsAre("DELETE FROM querytable WHERE queryid = " + q + " AND querytableid = " + N(table),
                    "DELETE FROM queryjoin WHERE srcquerytableid = " + N(table) + " OR objquerytableid = " + N(table),
                    "DELETE FROM queryfieldsrc WHERE querytableid = " + N(table)));
}

TEST_F(FormTemplateEntityTest, FlagsViewsAndGroups) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Flagged");
    auto templates = visit->Features()->FormTemplates();
    // Set directly in the table, and before the template is fetched: the two values are not among
    // the flags Update writes, so they must come through it unchanged.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplate SET cssid = 7, customviewconfigured = -1 WHERE featureid = " + N(query));
    // A template without views lists the four built-in ones by name.
    auto t = templates->GetFormTemplate(query);
    // The names come sorted because the union ends in ORDER BY viewname.
    EXPECT_THAT(Column(t->GetViewRs().get(), "viewname"),
                ElementsAre("Basic View", "CSV View", "Grid View", "Query by Example View"));
    // The ids follow the order of the names, not their own: Basic is -3, CSV -2, Grid -1 and Query
    // by Example -4. GetViewRs is called again because Column ran the first recordset to its end.
    EXPECT_THAT(Column(t->GetViewRs().get(), "viewid"), ElementsAre("-3", "-2", "-1", "-4"));
    // A flag set without Update changes nothing; Update writes the four flags and nothing else.
    t->ShowTotals(true);
    // The totals flag is so far held in the object alone, so the second number is still 0.
    EXPECT_EQ(Row(query), "0 0 0 0 7 -1 0");
    // True is stored as -1, so the value put in the row above reads as configured, while the
    // untouched qbxviewconfigured of 0 does not.
    EXPECT_TRUE(t->CustomConfigured());
    EXPECT_FALSE(t->QbXConfigured());
    t->ShowGrandTotals(true);
    t->Update();
    // Both flags set since the fetch arrive with one Update, as the second and third numbers; 7
    // and -1 keep their places.
    EXPECT_EQ(Row(query), "0 -1 -1 0 7 -1 0");
    // The union test counts table groups.
    QueryDefinitionRows rows(*visit);
    // The check comes before the insert, so the passes see 0, 1 and 2 groups, and only two or more
    // make a union. The groups are added behind the back of t, so isUnion has to look at the table
    // on each call and not keep an earlier answer.
    for (const bool expected : {false, false, true}) {
        EXPECT_EQ(t->isUnion(), expected);
        rows.TableGroup(query, 1);
    }
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormTemplateEntityTest, TheRemovalDeletesInstancesBeforeTheirCriteria) {
    auto visit = InstanceVisit();
    auto templates = visit->Features()->FormTemplates();
    // With no instances there are no ids to list, and IN() with an empty list is a syntax error in
    // MySQL, so the removal must leave these deletes out altogether.
    const long bare = InsertQuery(*visit, "Removed without instances");
    {
        StatementLog log(Admin());
        templates->DeleteTemplate(bare);
        // The text is matched as a beginning, so it also covers deletes from
        // formtemplateinstancefield.
        EXPECT_THAT(log.Statements("DELETE FROM formtemplateinstance"), IsEmpty());
        // The template row itself is gone even though there was nothing to delete before it.
        EXPECT_EQ(Row(bare), "<no row>");
    }
    const long query = InsertQuery(*visit, "Removed with instances");
    // Two instances on two pages, so that the list in the statements has more than one id and its
    // separator is tested too.
    const long a = AddInstance(*visit, InsertPage(*visit, "Removed instances page"), 2, 1, query);
    const long b = AddInstance(*visit, InsertPage(*visit, "Removed instances page 2"), 2, 1, query);
    StatementLog log(Admin());
    templates->DeleteTemplate(query);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Ids in the order of insertion, joined by a comma without a space, as the statement has them.
    const std::string list = N(a) + "," + N(b);
    // Both deletes name the instances by id, so the ids have to be collected before the first one
    // runs: once the instance rows are gone, they can no longer be found through the template.
    EXPECT_THAT(log.Statements("DELETE FROM formtemplateinstance"),
                ElementsAre("DELETE FROM formtemplateinstance WHERE formtemplateinstanceid IN(" + list + ")",
                            "DELETE FROM formtemplateinstancefield WHERE formtemplateinstanceid IN(" + list + ")"));
}

TEST_F(FormTemplateEntityTest, PurgeDataDeletesTheRegularExpressionsAssignedToTheTemplate) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Purged");
    const long other = InsertQuery(*visit, "Not purged");
    auto expressions = visit->RegularExpressions();
    const long mine = expressions->CreateRegEx()->RegExId();
    const long theirs = expressions->CreateRegEx()->RegExId();
    // Without a real id the count for it further down would be 0 anyway and the test would pass
    // without proving anything.
    ASSERT_GT(mine, 0) << SiteDatabaseFixture::ErrorReports();
    auto features = visit->Features();
    // Only this first assignment has both the right type and the right template. The second has
    // another template and the third another type, so a purge that looked at just one of the two
    // would also delete the expression in theirs.
    features->AddTempAssign(TempAssignType_QueryFieldRegEx, mine, query);
    features->AddTempAssign(TempAssignType_QueryFieldRegEx, theirs, other);
    features->AddTempAssign(EventEmailTempAssignType, theirs, query);
    features->FormTemplates()->GetFormTemplate(query)->PurgeData();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Counted in the table itself, so the answer does not depend on what the visit's objects still
    // hold.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".regularexpression WHERE regexid = " + N(mine)), "0");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".regularexpression WHERE regexid = " + N(theirs)), "1");
    // The assignment goes along with its expression; the two that did not match stay.
    EXPECT_FALSE(features->TempAssignExists(TempAssignType_QueryFieldRegEx, mine, query));
    EXPECT_TRUE(features->TempAssignExists(TempAssignType_QueryFieldRegEx, theirs, other));
    EXPECT_TRUE(features->TempAssignExists(EventEmailTempAssignType, theirs, query));
}

} // namespace
} // namespace wq::test
