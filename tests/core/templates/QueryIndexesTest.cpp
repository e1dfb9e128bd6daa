// The query index upkeep on the root site: a search view's target fields get a full-text index (text) or a standard
// one (other kinds), the fields an instance's criteria compare a standard one over 15 characters of text, each with
// its queryindex row; an index goes only when no template's row names it (also when a template page is removed);
// a field's type change re-makes its indexes in the new column's shape; a data feed field's removal re-checks the
// templates that used it, a form field's none.
#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/QueryDefinitionRows.h"

#include "core/features/Feature.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class QueryIndexesTest : public InstanceFixtureTest {
protected:
    // A query over the form whose output fields are fed by the form fields, in order; the output field of each form
    // field by its id.
    struct Query {
        long id = 0;
        long table = 0;
        std::map<long, long> fieldOf;
    };
    static Query MakeQuery(wq::Visit& visit, const std::string& name, long formId, const std::vector<long>& fields) {
        Query q;
        q.id = InsertQuery(visit, name);
        QueryDefinitionRows rows(visit);
        q.table = rows.Table(q.id, rows.TableGroup(q.id, 1), QuerySrcTableTypeForm, formId);
        long sequence = 1;
        for (const long field : fields) {
            q.fieldOf[field] = rows.Field(q.id, "Field " + N(field), sequence++);
            rows.Source(q.table, field, q.fieldOf[field]);
        }
        return q;
    }
    // A search view page showing the query with the output fields as its search targets.
    static long SearchView(wq::Visit& visit, const Query& q, const std::vector<long>& queryFields) {
        const long view = visit.Features()->InsertFeature2(3100, "Search " + N(q.id), 0, 0, false);
        Admin().Exec("UPDATE " + Db() + ".formtemplateview SET formtemplatefeatureid = " + N(q.id) +
                     " WHERE formtemplateviewfeatureid = " + N(view));
        for (const long field : queryFields) {
            Admin().Exec("INSERT INTO " + Db() +
                         ".formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                         "formtemplatefieldid) VALUES(" +
                         N(view) + ", 22, " + N(field) + ")");
        }
        return view;
    }
    // The query indexes of the form's record table as "name:column:sub_part:type" (sub_part "-" for the whole
    // column).
    static std::vector<std::string> Indexes(long formId) {
        return Admin().Rows("SELECT CONCAT(index_name, ':', column_name, ':', IFNULL(sub_part, '-'), ':', index_type) "
                            "FROM information_schema.statistics WHERE table_schema = '" +
                            Db() + "' AND table_name = 'form_" + N(formId) +
                            "' AND (index_name LIKE '%\\_qi_' OR index_name LIKE 'field\\_%\\_idx') ORDER BY "
                            "index_name");
    }
    // The register rows of the template as "form:field:kind".
    static std::vector<std::string> Register(long queryId) {
        return Admin().Rows("SELECT CONCAT(srctableid, ':', srcfieldid, ':', indextype) FROM " + Db() +
                            ".queryindex WHERE queryid = " + N(queryId) +
                            " AND tabletype = 2 ORDER BY srcfieldid, "
                            "indextype");
    }
    static std::string F(long field) { return "field_" + N(field); }
};

TEST_F(QueryIndexesTest, SearchTargetsAreIndexedUntilNoTemplateNeedsThem) {
    auto visit = InstanceVisit();
    const long form = InsertForm(*visit, "Articles");
    const long title = AddField(*visit, form, "text", "Title");
    const long published = AddField(*visit, form, "date", "Published");
    const Query a = MakeQuery(*visit, "Articles by date", form, {title, published});
    const Query b = MakeQuery(*visit, "Articles by title", form, {title});
    const long viewA = SearchView(*visit, a, {a.fieldOf.at(title), a.fieldOf.at(published)});
    SearchView(*visit, b, {b.fieldOf.at(title)});
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    auto templates = visit->Features()->FormTemplates();
    templates->CheckIndexes(N(a.id) + "," + N(b.id));
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Indexes(form), UnorderedElementsAre(F(title) + "_qi1:" + F(title) + ":-:FULLTEXT",
                                                    F(published) + "_qi0:" + F(published) + ":-:BTREE"));
    EXPECT_THAT(Register(a.id), ElementsAre(N(form) + ":" + N(title) + ":1", N(form) + ":" + N(published) + ":0"));
    EXPECT_THAT(Register(b.id), ElementsAre(N(form) + ":" + N(title) + ":1"));
    // A second check changes nothing.
    templates->GetFormTemplate(a.id)->CheckIndexes();
    EXPECT_THAT(Register(a.id), ::testing::SizeIs(2));

    // The first query's search view page is removed: the date index goes, the title's stays for the second query.
    ASSERT_TRUE(visit->Features()->GetFeature(viewA)->DeleteFeature(1)) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Register(a.id), IsEmpty());
    EXPECT_THAT(Indexes(form), UnorderedElementsAre(F(title) + "_qi1:" + F(title) + ":-:FULLTEXT"));

    // Removing the second query's page takes its rows and the index only it needed.
    ASSERT_TRUE(visit->Features()->GetFeature(b.id)->DeleteFeature(1)) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Register(b.id), IsEmpty());
    EXPECT_THAT(Indexes(form), IsEmpty());
}

TEST_F(QueryIndexesTest, AViewDocumentIndexesItsTargetsAndReChecksThePreviousTemplate) {
    auto visit = InstanceVisit();
    const long form = InsertForm(*visit, "Notes");
    const long body = AddField(*visit, form, "memo", "Body");
    const Query a = MakeQuery(*visit, "Notes first", form, {body});
    const Query b = MakeQuery(*visit, "Notes second", form, {body});
    const long view = SearchView(*visit, a, {});
    auto send = [&](long templateId, const std::string& targets) {
        return visit->Features()->FormTemplateViews()->GetView(view)->UpdateWithXmlString(
            "<FormTemplateView FormTemplateFeatureId=\"" + N(templateId) + "\"><Field type=\"22\">" + targets +
            "</Field><Field type=\"23\" queryfieldids=\"0\"/></FormTemplateView>");
    };
    const auto target = [](long field) { return "<QueryField FieldId=\"" + N(field) + "\" FloatValue=\"1\"/>"; };
    ASSERT_TRUE(send(a.id, target(a.fieldOf.at(body)))) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Register(a.id), ElementsAre(N(form) + ":" + N(body) + ":1"));
    EXPECT_THAT(Indexes(form), ElementsAre(F(body) + "_qi1:" + F(body) + ":-:FULLTEXT"));
    // The view shows the second query now: the first one's row goes, the index stays for the second.
    ASSERT_TRUE(send(b.id, target(b.fieldOf.at(body)))) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Register(a.id), IsEmpty());
    EXPECT_THAT(Register(b.id), ElementsAre(N(form) + ":" + N(body) + ":1"));
    EXPECT_THAT(Indexes(form), ElementsAre(F(body) + "_qi1:" + F(body) + ":-:FULLTEXT"));
    // No target left: the index goes.
    ASSERT_TRUE(send(b.id, "")) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Register(b.id), IsEmpty());
    EXPECT_THAT(Indexes(form), IsEmpty());
}

TEST_F(QueryIndexesTest, CriteriaFieldsGetAStandardIndexOverFifteenCharacters) {
    auto visit = InstanceVisit();
    const long form = InsertForm(*visit, "Places");
    const long town = AddField(*visit, form, "text", "Town");
    const long size = AddField(*visit, form, "integer", "Size");
    const Query q = MakeQuery(*visit, "Places by town", form, {town, size});
    const long instance = AddInstance(*visit, InsertPage(*visit, "Places page"), 2, 1, q.id);
    for (const long field : {town, size}) {
        Admin().Exec("INSERT INTO " + Db() +
                     ".formtemplateinstancefield(formtemplateinstanceid, formtemplatefieldid, operator, value) "
                     "VALUES(" +
                     N(instance) + ", " + N(q.fieldOf.at(field)) + ", '=', 'x')");
    }
    visit->Features()->FormTemplates()->GetFormTemplate(q.id)->CheckIndexes();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Indexes(form), UnorderedElementsAre(F(size) + "_qi0:" + F(size) + ":-:BTREE",
                                                    F(town) + "_qi0:" + F(town) + ":15:BTREE"));
    EXPECT_THAT(Register(q.id), ElementsAre(N(form) + ":" + N(town) + ":0", N(form) + ":" + N(size) + ":0"));
}

TEST_F(QueryIndexesTest, ATypeChangeRemakesTheFieldsIndexesInTheNewShape) {
    auto visit = InstanceVisit();
    const long form = InsertForm(*visit, "Stock");
    // Compared by a criterion and indexed by the form editor (15 characters), then changed to a number.
    const long code = AddField(*visit, form, "text", "Code", [](wqFormField& f) { f.SetIndexed(true); });
    // A search target (full text), then changed to a number.
    const long count = AddField(*visit, form, "text", "Count");
    const long record = AddRecord(*visit, form, {{code, "42"}, {count, "7"}});
    const Query q = MakeQuery(*visit, "Stock by code", form, {code, count});
    const long instance = AddInstance(*visit, InsertPage(*visit, "Stock page"), 2, 1, q.id);
    Admin().Exec("INSERT INTO " + Db() +
                 ".formtemplateinstancefield(formtemplateinstanceid, formtemplatefieldid, operator, value) VALUES(" +
                 N(instance) + ", " + N(q.fieldOf.at(code)) + ", '=', 'x')");
    SearchView(*visit, q, {q.fieldOf.at(count)});
    visit->Features()->FormTemplates()->GetFormTemplate(q.id)->CheckIndexes();
    ASSERT_THAT(Indexes(form), UnorderedElementsAre(F(code) + "_idx:" + F(code) + ":15:BTREE",
                                                    F(code) + "_qi0:" + F(code) + ":15:BTREE",
                                                    F(count) + "_qi1:" + F(count) + ":-:FULLTEXT"));

    for (const long field : {code, count}) {
        Forms(*visit)->GetField2(field)->ChangeType("integer");
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    EXPECT_THAT(Indexes(form),
                UnorderedElementsAre(F(code) + "_idx:" + F(code) + ":-:BTREE", F(code) + "_qi0:" + F(code) + ":-:BTREE",
                                     F(count) + "_qi0:" + F(count) + ":-:BTREE"));
    EXPECT_THAT(Register(q.id), ElementsAre(N(form) + ":" + N(code) + ":0", N(form) + ":" + N(count) + ":0"));
    EXPECT_EQ(RecordColumn(form, record, F(code)), "42");
    EXPECT_EQ(Admin().Scalar("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + Db() +
                             "' AND TABLE_NAME = 'form_" + N(form) + "' AND COLUMN_NAME = '" + F(code) + "'"),
              "int");

    // And back to text: the indexes take their prefix again, the search target its full-text index.
    for (const long field : {code, count}) {
        Forms(*visit)->GetField2(field)->ChangeType("text");
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    EXPECT_THAT(Indexes(form), UnorderedElementsAre(F(code) + "_idx:" + F(code) + ":15:BTREE",
                                                    F(code) + "_qi0:" + F(code) + ":15:BTREE",
                                                    F(count) + "_qi1:" + F(count) + ":-:FULLTEXT"));
}

TEST_F(QueryIndexesTest, RemovedDataFeedFieldsReCheckTheirTemplatesAndFormFieldsNone) {
    struct Case {
        long tableType;
        bool rechecked;
    };
    for (const Case c : {Case{0, true}, Case{QuerySrcTableTypeForm, false}}) {
        SCOPED_TRACE(c.tableType);
        auto visit = InstanceVisit();
        const long form = InsertForm(*visit, "Indexed " + N(c.tableType));
        const long name = AddField(*visit, form, "integer", "Name");
        const long gone = 800000 + form; // the removed source field
        std::vector<Query> queries;
        for (const char* title : {"One", "Two"}) {
            Query q = MakeQuery(*visit, std::string(title) + " " + N(c.tableType), form, {});
            QueryDefinitionRows rows(*visit);
            const long table = rows.Table(q.id, rows.TableGroup(q.id, 2), c.tableType, form + 1);
            rows.Source(table, gone, rows.Field(q.id, "Removed", 1));
            // A row the template no longer needs, naming an index made by an earlier check.
            Admin().Exec("INSERT INTO " + Db() +
                         ".queryindex(queryid, tabletype, srctableid, srcfieldid, indextype) VALUES(" + N(q.id) +
                         ", 2, " + N(form) + ", " + N(name) + ", 0)");
            queries.push_back(q);
        }
        Admin().Exec("ALTER TABLE " + Table(form) + " ADD INDEX " + F(name) + "_qi0(" + F(name) + ")");
        auto templates = visit->Features()->FormTemplates();
        if (c.tableType == 0) {
            templates->DeleteDataFeedFieldReferences(N(gone));
        } else {
            templates->DeleteFormFieldReferences(N(gone));
        }
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        for (const Query& q : queries) {
            EXPECT_EQ(
                Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".formtemplatefield WHERE featureid = " + N(q.id)),
                "0");
            EXPECT_EQ(Register(q.id).empty(), c.rechecked);
        }
        EXPECT_EQ(Indexes(form).empty(), c.rechecked);
    }
}

} // namespace
} // namespace wq::test
