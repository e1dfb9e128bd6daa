// The removal of query fields on the root site: after DeleteQueryFields no row of the eight tables names a removed
// field and the references to them read 0, while rows of the fields kept stay; a failing last statement leaves every
// row; an id list is cleaned before it reaches SQL. The names of query indexes as a table of cases.
#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/QueryDefinitionRows.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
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
