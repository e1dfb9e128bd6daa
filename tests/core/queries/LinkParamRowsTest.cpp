// The link and hover parameter rows of a template: only the output fields that do not pass every parameter,
// each with its rows of the link (hover) kinds only, a field without rows as one row with a Null paramfieldid,
// in field order; a template of another query contributes nothing.

#include "tests/support/QueryFixture.h"

#include "core/common/Common.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LinkParamRowsTest : public QueryFixtureTest {
protected:
    // "field param type restrict" per row, "-" for Null.
    static std::vector<std::string> Rows(const std::shared_ptr<platform::Recordset>& rs) {
        std::vector<std::string> rows;
        if (!rs)
            return rows;
        for (; !rs->Eof(); rs->MoveNext()) {
            std::string row;
            for (const char* name : {"formtemplatefieldid", "paramfieldid", "type", "restrictbypage"}) {
                const auto& value = rs->Fields()[name].Value();
                row += (row.empty() ? "" : " ") +
                       (value.IsNull() ? std::string("-") : Common::GetFieldStr(rs->Fields()[name]));
            }
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(LinkParamRowsTest, FieldsThatDoNotPassEveryParameterWithTheirRowsOfOneKindFamily) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Parameter rows", products, &group, &table);
    ASSERT_GT(q, 0);
    const long all = AddQueryField(*visit, q, group, table, productName, "All", 1);
    const long bare = AddQueryField(*visit, q, group, table, productStock, "Bare", 2,
                                    [](QueryMasterField& f) { f.AddAllLinkParams(false); });
    const long chosen = AddQueryField(*visit, q, group, table, productPrice, "Chosen", 3, [](QueryMasterField& f) {
        f.AddAllLinkParams(false);
        f.HoverAllParams(false);
    });
    auto editor = Templates(*visit).GetFormTemplate(q)->GetMasterField(chosen);
    editor->AddLinkParam(QueryLinkParamTypeQueryField, all, false);
    editor->AddLinkParam(QueryLinkParamImplicitRecordId, table, true);
    editor->AddHoverParam(QueryLinkParamHoverQueryField, bare, false);
    Templates(*visit).GetFormTemplate(q)->GetMasterField(all)->AddLinkParam(QueryLinkParamTypeQueryField, bare, false);

    const std::string b = N(bare), c = N(chosen);
    EXPECT_THAT(Rows(Templates(*visit).GetTemplateLinkParamRs(q)),
                ElementsAre(b + " - - -", c + " " + N(all) + " 0 0", c + " " + N(table) + " 2 -1"));
    EXPECT_THAT(Rows(Templates(*visit).GetTemplateHoverParamRs(q)), ElementsAre(c + " " + b + " 6 0"));
    // The fixture's query passes every parameter everywhere.
    EXPECT_THAT(Rows(Templates(*visit).GetTemplateLinkParamRs(query)), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
