// The removal of query fields on the root site: after DeleteQueryFields no row of the eight tables names a removed
// field and the references to them read 0, while rows of the fields kept stay; a failing last statement leaves every
// row; an id list is cleaned before it reaches SQL. The names of query indexes as a table of cases.
#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/QueryDefinitionRows.h"
#include "tests/support/StatementLog.h"

#include "core/features/Feature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class QueryCleanupTest : public InstanceFixtureTest {
protected:
    // A query with two fields to remove (gone, gone2) and one to keep, each with a row in every table that names a
    // query field, and the keeper's rows naming the removed ones.
    struct Query {
        long id = 0;
        long gone = 0;
        long gone2 = 0;
        long kept = 0;
        long instance = 0;
    };
    static Query MakeQuery(wq::Visit& visit, const std::string& name) {
        Query q;
        q.id = InsertQuery(visit, name);
        QueryDefinitionRows rows(visit);
        const long table = rows.Table(q.id, rows.TableGroup(q.id, 1), QuerySrcTableTypeForm, target);
        q.gone = rows.Field(q.id, "Gone", 1);
        q.gone2 = rows.Field(q.id, "Gone too", 2);
        q.kept = rows.Field(q.id, "Kept", 3, "linkformtemplatefieldid = " + N(q.gone));
        for (const long field : {q.gone, q.gone2, q.kept}) {
            rows.Source(table, targetName, field);
        }
        q.instance = AddInstance(visit, InsertPage(visit, name + " page"), 2, 1, q.id);
        const std::string d = Db() + ".";
        for (const long field : {q.gone, q.kept}) {
            const std::string f = N(field);
            Admin().Exec({
                "INSERT INTO " + d + "formtemplatefieldformat(fieldid, formattype, value) VALUES(" + f + ", 0, '10')",
                "INSERT INTO " + d + "formtemplatefieldlinkparam(type, baseid, paramfieldid) VALUES(0, " + f + ", " +
                    N(q.kept) + ")",
                "INSERT INTO " + d + "formtemplatefieldlinkparam(type, baseid, paramfieldid) VALUES(6, " + f + ", " +
                    N(q.kept) + ")",
                "INSERT INTO " + d +
                    "formtemplateinstancefield(formtemplateinstanceid, formtemplatefieldid, operator, " +
                    "value) VALUES(" + N(q.instance) + ", " + f + ", '=', '1')",
                "INSERT INTO " + d + "formtemplateviewfield(formtemplateviewfeatureid, formtemplatefieldid) VALUES(" +
                    N(q.id) + ", " + f + ")",
            });
        }
        // The keeper's rows that name a removed field: a swap image, a passed parameter, a sub-query parameter.
        Admin().Exec({
            "INSERT INTO " + d + "formtemplatefieldformat(fieldid, formattype, value) VALUES(" + N(q.kept) + ", 2, '" +
                N(q.gone) + "')",
            "INSERT INTO " + d + "formtemplatefieldformat(fieldid, formattype, value) VALUES(" + N(q.kept) + ", 5, '" +
                N(q.gone) + "')",
            "INSERT INTO " + d + "formtemplatefieldlinkparam(type, baseid, paramfieldid) VALUES(1, 99, " + N(q.gone2) +
                ")",
            "UPDATE " + d + "formtemplateinstance SET emailfieldid = " + N(q.gone) +
                " WHERE formtemplateinstanceid = " + N(q.instance),
        });
        return q;
    }
    // Every row of the eight tables that names one of the fields, as "table:column=value".
    static std::vector<std::string> RowsNaming(const std::string& ids) {
        const std::string d = Db() + ".";
        const std::pair<std::string, std::string> probes[] = {
            {"formtemplatefield", "formtemplatefieldid"},
            {"formtemplatefield", "linkformtemplatefieldid"},
            {"queryfieldsrc", "queryfieldid"},
            {"formtemplatefieldformat", "fieldid"},
            {"formtemplatefieldlinkparam", "baseid"},
            {"formtemplatefieldlinkparam", "paramfieldid"},
            {"formtemplateinstance", "emailfieldid"},
            {"formtemplateinstancefield", "formtemplatefieldid"},
            {"formtemplateviewfield", "formtemplatefieldid"},
        };
        std::vector<std::string> found;
        for (const auto& [table, column] : probes) {
            for (const std::string& value : Admin().Rows(
                     "SELECT " + column + " FROM " + d + table + " WHERE " + column + " IN(" + ids + ")" +
                     (table == "formtemplatefieldlinkparam" && column == "baseid" ? " AND type IN(0, 6)" : ""))) {
                found.push_back(table + ":" + column + "=" + value);
            }
        }
        for (const std::string& value : Admin().Rows("SELECT value FROM " + d +
                                                     "formtemplatefieldformat WHERE formattype IN(2, 3, 4) AND "
                                                     "value IN(" +
                                                     ids + ")")) {
            found.push_back("formtemplatefieldformat:value=" + value);
        }
        return found;
    }
    static std::string Count(const std::string& table) {
        return Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + table);
    }
    // A query drawing from a form, a data feed and a form link that share one source id, each table feeding one
    // query field from the same source field id (`gone`), and a fourth field fed by another form field (`other`);
    // with instance criteria comparing with each of the two form fields, and one comparing a value equal to `gone`.
    struct Sources {
        long id = 0;
        long gone = 0;  // the source field id removed
        long other = 0; // a form field kept
        long formField = 0, feedField = 0, linkField = 0, otherField = 0;
        long instance = 0;
    };
    static Sources MakeSources(wq::Visit& visit, const std::string& name) {
        Sources s;
        s.id = InsertQuery(visit, name);
        s.gone = 900000 + s.id * 10;
        s.other = s.gone + 1;
        QueryDefinitionRows rows(visit);
        const long group = rows.TableGroup(s.id, 1);
        const long form = rows.Table(s.id, group, QuerySrcTableTypeForm, target);
        const long feed = rows.Table(s.id, group, 0, target, 1);
        const long link = rows.Table(s.id, group, QuerySrcTableTypeFormLink, target, 2);
        s.formField = rows.Field(s.id, "From the form", 1);
        s.feedField = rows.Field(s.id, "From the feed", 2);
        s.linkField = rows.Field(s.id, "From the link", 3);
        s.otherField = rows.Field(s.id, "Another form field", 4);
        rows.Source(form, s.gone, s.formField);
        rows.Source(feed, s.gone, s.feedField);
        rows.Source(link, s.gone, s.linkField);
        rows.Source(form, s.other, s.otherField);
        s.instance = AddInstance(visit, InsertPage(visit, name + " page"), 2, 1, s.id);
        const std::string criteria = Db() +
                                     ".formtemplateinstancefield(formtemplateinstanceid, formtemplatefieldid, "
                                     "operator, value) VALUES(" +
                                     N(s.instance) + ", ";
        Admin().Exec({
            "INSERT INTO " + criteria + N(s.otherField) + ", 'FORMFIELD', '" + N(s.gone) + "')",
            "INSERT INTO " + criteria + N(s.otherField) + ", 'FORMFIELD', '" + N(s.other) + "')",
            "INSERT INTO " + criteria + N(s.otherField) + ", '=', '" + N(s.gone) + "')",
        });
        return s;
    }
    // The query fields of the query and its criteria ("operator:value"), each sorted.
    static std::vector<std::string> FieldsOf(long queryId) {
        return Admin().Rows("SELECT formtemplatefieldid FROM " + Db() +
                            ".formtemplatefield WHERE featureid = " + N(queryId) + " ORDER BY formtemplatefieldid");
    }
    static std::vector<std::string> CriteriaOf(long instanceId) {
        return Admin().Rows("SELECT CONCAT(operator, ':', value) FROM " + Db() +
                            ".formtemplateinstancefield WHERE formtemplateinstanceid = " + N(instanceId) +
                            " ORDER BY operator, value");
    }
    static std::vector<std::string> Ns(std::initializer_list<long> values) {
        std::vector<std::string> out;
        for (const long v : values) {
            out.push_back(N(v));
        }
        return out;
    }
};

TEST_F(QueryCleanupTest, NoRowNamesARemovedQueryField) {
    auto visit = InstanceVisit();
    const Query q = MakeQuery(*visit, "Removal");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    const std::string removed = N(q.gone) + "," + N(q.gone2);
    ASSERT_THAT(RowsNaming(removed), ::testing::Not(IsEmpty()));
    {
        StatementLog log(Admin());
        // A list as a caller might hand it: spaces and a stray item are cleaned away before the IN(...).
        visit->Features()->FormTemplates()->DeleteQueryFields(N(q.gone) + ", " + N(q.gone2) + ",x");
        EXPECT_THAT(log.Statements("DELETE"), ::testing::SizeIs(6));
        for (const std::string& statement : log.Statements()) {
            EXPECT_THAT(statement, ::testing::Not(HasSubstr("x")));
        }
    }
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(RowsNaming(removed), IsEmpty());
    // The keeper keeps its own rows, but the swap image naming a removed field; its title text format stays.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(formattype, ':', value) FROM " + Db() +
                             ".formtemplatefieldformat WHERE fieldid = " + N(q.kept) + " ORDER BY formattype"),
                ElementsAre("0:10", "5:" + N(q.gone)));
    EXPECT_EQ(
        Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".formtemplatefieldlinkparam WHERE baseid = " + N(q.kept)), "2")
        << "the keeper's own parameters pass only the keeper";
    EXPECT_THAT(RowsNaming(N(q.kept)), ::testing::Contains("formtemplatefield:formtemplatefieldid=" + N(q.kept)));
    EXPECT_THAT(RowsNaming(N(q.kept)), ::testing::Contains("queryfieldsrc:queryfieldid=" + N(q.kept)));
}

TEST_F(QueryCleanupTest, AFailingLastStatementLeavesEveryRow) {
    auto visit = InstanceVisit();
    const Query q = MakeQuery(*visit, "Whole");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    const char* tables[] = {"formtemplatefield",         "queryfieldsrc",
                            "formtemplatefieldformat",   "formtemplatefieldlinkparam",
                            "formtemplateinstancefield", "formtemplateviewfield"};
    std::vector<std::string> before;
    for (const char* table : tables) {
        before.push_back(Count(table));
    }
    const std::string naming = RowsNaming(N(q.gone)).empty() ? "" : "rows";
    // The eighth statement is the only UPDATE of formtemplatefield: a trigger makes it fail.
    Admin().Exec("CREATE TRIGGER " + Db() + ".wq_test_fail BEFORE UPDATE ON " + Db() +
                 ".formtemplatefield FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    visit->Features()->FormTemplates()->DeleteQueryFields(N(q.gone));
    Admin().Exec("DROP TRIGGER " + Db() + ".wq_test_fail");
    EXPECT_TRUE(visit->IsShutDown());
    std::vector<std::string> after;
    for (const char* table : tables) {
        after.push_back(Count(table));
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(Admin().Scalar("SELECT emailfieldid FROM " + Db() +
                             ".formtemplateinstance WHERE formtemplateinstanceid = " + N(q.instance)),
              N(q.gone));
    EXPECT_EQ(naming, "rows");
}

TEST_F(QueryCleanupTest, AnEmptyListRemovesNothing) {
    auto visit = InstanceVisit();
    StatementLog log(Admin());
    for (const char* list : {"", ",", "x", " , "}) {
        visit->Features()->FormTemplates()->DeleteQueryFields(list);
    }
    EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
    EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
}

TEST_F(QueryCleanupTest, RemovingFormFieldsTakesTheirCriteriaAndTheQueryFieldsTheyFeedFromForms) {
    auto visit = InstanceVisit();
    const Sources s = MakeSources(*visit, "Form field removal");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    ASSERT_EQ(FieldsOf(s.id), Ns({s.formField, s.feedField, s.linkField, s.otherField}));
    // A list as a caller might hand it: spaces and a stray item are cleaned away.
    visit->Features()->FormTemplates()->DeleteFormFieldReferences(" " + N(s.gone) + ",x");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Only the field fed from the form goes; the feed and the form link with the same source id keep theirs.
    EXPECT_EQ(FieldsOf(s.id), Ns({s.feedField, s.linkField, s.otherField}));
    EXPECT_THAT(Admin().Rows("SELECT queryfieldid FROM " + Db() + ".queryfieldsrc WHERE queryfieldid IN(" +
                             N(s.formField) + "," + N(s.feedField) + "," + N(s.linkField) + "," + N(s.otherField) +
                             ") ORDER BY queryfieldid"),
                ElementsAre(N(s.feedField), N(s.linkField), N(s.otherField)));
    // The FORMFIELD criterion naming the field goes; one naming another field, and a plain value, stay.
    EXPECT_THAT(CriteriaOf(s.instance), ElementsAre("=:" + N(s.gone), "FORMFIELD:" + N(s.other)));
}

TEST_F(QueryCleanupTest, RemovingAFormFieldNoQueryFieldUsesStillTakesItsCriteria) {
    auto visit = InstanceVisit();
    const Sources s = MakeSources(*visit, "Criteria only");
    const long unused = s.gone + 5;
    Admin().Exec("INSERT INTO " + Db() +
                 ".formtemplateinstancefield(formtemplateinstanceid, formtemplatefieldid, operator, value) VALUES(" +
                 N(s.instance) + ", " + N(s.otherField) + ", 'FORMFIELD', '" + N(unused) + "')");
    visit->Features()->FormTemplates()->DeleteFormFieldReferences(N(unused));
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(FieldsOf(s.id), Ns({s.formField, s.feedField, s.linkField, s.otherField}));
    EXPECT_THAT(CriteriaOf(s.instance),
                ElementsAre("=:" + N(s.gone), "FORMFIELD:" + N(s.gone), "FORMFIELD:" + N(s.other)));
}

TEST_F(QueryCleanupTest, AFailingStatementLeavesTheFormFieldsReferences) {
    auto visit = InstanceVisit();
    const Sources s = MakeSources(*visit, "Whole form field");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // A field linking to the removed one, so that the last statement has a row to update.
    Admin().Exec("UPDATE " + Db() + ".formtemplatefield SET linkformtemplatefieldid = " + N(s.formField) +
                 " WHERE formtemplatefieldid = " + N(s.otherField));
    const auto fields = FieldsOf(s.id);
    const auto criteria = CriteriaOf(s.instance);
    const std::string sources = Count("queryfieldsrc");
    // The last statement of the query field removal (the only UPDATE of formtemplatefield) fails.
    Admin().Exec("CREATE TRIGGER " + Db() + ".wq_test_fail BEFORE UPDATE ON " + Db() +
                 ".formtemplatefield FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    visit->Features()->FormTemplates()->DeleteFormFieldReferences(N(s.gone));
    Admin().Exec("DROP TRIGGER " + Db() + ".wq_test_fail");
    EXPECT_TRUE(visit->IsShutDown());
    EXPECT_EQ(FieldsOf(s.id), fields);
    EXPECT_EQ(CriteriaOf(s.instance), criteria);
    EXPECT_EQ(Count("queryfieldsrc"), sources);
}

TEST_F(QueryCleanupTest, SourceFieldReferencesByTableType) {
    struct Case {
        long type;
        bool formGoes, feedGoes, linkGoes; // the query field fed from that table
        long error;                        // 0, or the error raised with nothing changed
    };
    const Case cases[] = {
        {QuerySrcTableTypeForm, true, false, false, 0},
        {QuerySrcTableTypeFormLink, false, false, true, 0},
        // A data feed's templates re-check their query indexes afterwards.
        {0, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto visit = InstanceVisit();
        const Sources s = MakeSources(*visit, "Sources " + N(c.type));
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        const auto criteria = CriteriaOf(s.instance);
        auto call = [&] { visit->Features()->FormTemplates()->DeleteSourceFieldReferences(N(s.gone), c.type); };
        if (c.error) {
            EXPECT_EQ(ErrorNumberOf(call), c.error);
        } else {
            call();
        }
        std::vector<std::string> kept;
        if (!c.formGoes)
            kept.push_back(N(s.formField));
        if (!c.feedGoes)
            kept.push_back(N(s.feedField));
        if (!c.linkGoes)
            kept.push_back(N(s.linkField));
        kept.push_back(N(s.otherField));
        EXPECT_EQ(FieldsOf(s.id), kept);
        EXPECT_EQ(CriteriaOf(s.instance), criteria) << "criteria are the form field removal's";
    }
}

TEST_F(QueryCleanupTest, FieldListsThatCleanToNothingRunNothing) {
    auto visit = InstanceVisit();
    StatementLog log(Admin());
    auto templates = visit->Features()->FormTemplates();
    for (const char* list : {"", ",", "x", " , "}) {
        SCOPED_TRACE(list);
        templates->DeleteFormFieldReferences(list);
        for (const long type : {0L, 1L, 2L}) {
            templates->DeleteSourceFieldReferences(list, type);
        }
        templates->CheckTemplateIndexes(list);
    }
    // Ids that name no template check nothing (and a 30-digit one does not overflow).
    templates->CheckTemplateIndexes("-4,0,123456789012345678901234567890");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
    EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    EXPECT_THAT(log.Statements("SELECT qfs"), IsEmpty());
    EXPECT_THAT(log.Statements("SELECT DISTINCT qt.srcid"), IsEmpty()) << "no template checked its indexes";
}

TEST_F(QueryCleanupTest, RemovingATemplatePageLeavesNoRowOfIt) {
    auto visit = InstanceVisit();
    const Query q = MakeQuery(*visit, "Removed page");
    const Query other = MakeQuery(*visit, "Kept page");
    const long form = InsertForm(*visit, "Pointing at the query");
    const long pointer = AddField(*visit, form, "text", "Query");
    const std::string d = Db() + ".";
    Admin().Exec({
        "UPDATE " + d + "formfield SET targetqueryfeatureid = " + N(q.id) + " WHERE formfieldid = " + N(pointer),
        "UPDATE " + d + "formtemplatefield SET linkformtemplatefieldid = " + N(q.kept) +
            " WHERE formtemplatefieldid = " + N(other.kept),
        "INSERT INTO " + d + "queryjoin(queryid, srcquerytableid, objquerytableid) VALUES(" + N(q.id) + ", 1, 2)",
        "INSERT INTO " + d + "rssfilelookup(queryid, viewid, instanceid, pageurl, params, pass, hash, dir) VALUES(" +
            N(q.id) + ", 0, 0, 'p', '', '', '0123456789abcdef0123456789abcdef', 'x')",
    });
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    ASSERT_TRUE(visit->Features()->GetFeature(q.id)->DeleteFeature(1)) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(RowsNaming(N(q.gone) + "," + N(q.gone2) + "," + N(q.kept)), IsEmpty());
    const std::string id = N(q.id);
    for (const std::string_view table :
         {"formtemplate WHERE featureid", "formtemplatefield WHERE featureid", "querytablegroup WHERE queryid",
          "querytable WHERE queryid", "queryjoin WHERE queryid", "formtemplateinstance WHERE formtemplateid",
          "formtemplateinstancefield WHERE formtemplateinstanceid", "rssfilelookup WHERE queryid",
          "formfield WHERE targetqueryfeatureid"}) {
        const std::string value = table.starts_with("formtemplateinstancefield") ? N(q.instance) : id;
        EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + d + std::string(table) + " = " + value), "0") << table;
    }
    EXPECT_EQ(Admin().Scalar("SELECT linkformtemplatefieldid FROM " + d +
                             "formtemplatefield WHERE formtemplatefieldid = " + N(other.kept)),
              "0");
    EXPECT_EQ(FieldsOf(other.id), Ns({other.gone, other.gone2, other.kept})) << "the other query keeps its fields";
}

TEST_F(QueryCleanupTest, ATemplateRemovalIsWholeOrNothing) {
    auto visit = InstanceVisit();
    // A template without a row: nothing is deleted, not even its indexes checked.
    {
        StatementLog log(Admin());
        visit->Features()->FormTemplates()->DeleteTemplate(987650);
        EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
        EXPECT_THAT(log.Statements("SELECT srctableid"), IsEmpty());
    }
    const Query q = MakeQuery(*visit, "Half removed");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    const char* tables[] = {"formtemplate",         "formtemplatefield",          "queryfieldsrc",
                            "querytable",           "formtemplatefieldlinkparam", "formtemplateinstance",
                            "formtemplateviewfield"};
    std::vector<std::string> before;
    for (const char* table : tables) {
        before.push_back(Count(table));
    }
    // Deleting instance criteria fails half-way through the removal.
    Admin().Exec("CREATE TRIGGER " + Db() + ".wq_test_fail BEFORE DELETE ON " + Db() +
                 ".formtemplateinstancefield FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    visit->Features()->FormTemplates()->DeleteTemplate(q.id);
    Admin().Exec("DROP TRIGGER " + Db() + ".wq_test_fail");
    EXPECT_TRUE(visit->IsShutDown());
    std::vector<std::string> after;
    for (const char* table : tables) {
        after.push_back(Count(table));
    }
    EXPECT_EQ(after, before);
}

TEST_F(QueryCleanupTest, SourceTablesGoByKind) {
    auto visit = InstanceVisit();
    const Sources s = MakeSources(*visit, "Source tables");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    const auto kinds = [&] {
        return Admin().Rows("SELECT type FROM " + Db() + ".querytable WHERE queryid = " + N(s.id) + " ORDER BY type");
    };
    ASSERT_THAT(kinds(), ElementsAre("0", "1", "2"));
    auto templates = visit->Features()->FormTemplates();
    const std::string sources = Count("queryfieldsrc");
    // The form's tables go; the data feed and the form link of the same source id stay, and so do field sources.
    templates->DeleteFormQueryTables(target);
    EXPECT_THAT(kinds(), ElementsAre("0", "1"));
    templates->DeleteDataFeedQueryTables(target);
    EXPECT_THAT(kinds(), ElementsAre("1"));
    EXPECT_EQ(Count("queryfieldsrc"), sources);
}

TEST_F(QueryCleanupTest, QueryIndexNames) {
    struct Case {
        const char* column;
        long kind;
        const char* name; // "" when refused with 5
    };
    const Case cases[] = {
        {"field_12", 1, "field_12_qi1"},
        {"field_12", 0, "field_12_qi0"},
        {"created", 0, "created_qi0"},
        {"", 0, ""},
        {"field_1;DROP", 1, ""},
        {"1field", 1, ""},
        {"field 1", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        if (*c.name) {
            EXPECT_EQ(FormTemplates::GetQueryIndexName(c.column, c.kind), c.name);
        } else {
            EXPECT_EQ(ErrorNumberOf([&] { FormTemplates::GetQueryIndexName(c.column, c.kind); }), 5);
        }
    }
}

} // namespace
} // namespace wq::test
