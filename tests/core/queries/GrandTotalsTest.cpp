// Grand totals over every record the query selects: Count, Sum, Min and Max (exact case) of the first group's
// columns in one statement, a lower-case function adding nothing, no statement without a counting column, and a
// union of two table groups totalled over both.

#include "tests/support/QueryFixture.h"
#include "tests/support/StatementLog.h"

#include "core/common/Common.h"
#include "core/forms/wqForms.h"
#include "core/queries/QueryOutputPage.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds queries on the fixture's product records, gives their columns total functions and
// compares what GetGrandTotalsRs returns with worked-out figures. Each test first stores the query
// and its fields, then fetches a fresh output page from the template and asks that page for the
// totals. One test covers a single table group down to the exact SQL text, along with a query that
// has nothing to total. The other adds a second table group over another form, so that each total
// must span both groups.
class GrandTotalsTest : public QueryFixtureTest {
protected:
    // Total columns are named after the query field, not the form field behind it, so two totals
    // over one source, such as Sum and Min of the stock, stay apart. Values come back as text.
    static std::string Value(const std::shared_ptr<platform::Recordset>& rs, long queryFieldId) {
        return Common::GetFieldStr(rs->Fields()["field_" + N(queryFieldId)]);
    }
};

TEST_F(GrandTotalsTest, OneGroupTotalsEveryRecordInOneStatement) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Totals", products, &group, &table);
    const long stock = AddQueryField(*visit, q, group, table, productStock, "Stock", 1,
                                     [](QueryMasterField& f) { f.GrandTotal("Sum"); });
    const long price = AddQueryField(*visit, q, group, table, productPrice, "Price", 2,
                                     [](QueryMasterField& f) { f.GrandTotal("Max"); });
    const long name = AddQueryField(*visit, q, group, table, productName, "Name", 3,
                                    [](QueryMasterField& f) { f.GrandTotal("Count"); });
    const long added = AddQueryField(*visit, q, group, table, productAdded, "Added", 4);
    // The lower-case value is written straight to the table, past the setter the other columns
    // use, and before the page is fetched.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplatefield SET grandtotal = 'sum' WHERE formtemplatefieldid = " + N(added));

    auto page = Templates(*visit).GetFormTemplate(q)->GetOutputPage2();
    // The page holds two records, yet the totals below count five: paging must not narrow them.
    page->PageSize(2);
    StatementLog log(Admin());
    auto rs = page->GetGrandTotalsRs();
    ASSERT_TRUE(rs);
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(Value(rs, stock), "64");
    // Only the leading digits are compared, so the decimals of the currency text don't matter.
    EXPECT_THAT(Value(rs, price), StartsWith("32"));
    EXPECT_EQ(Value(rs, name), "5");
    EXPECT_EQ(rs->Fields().Count(), 3); // the lower-case "sum" is no total function
    const std::string alias = "t" + N(table);
    const auto statements = log.Containing("AS field_" + N(stock));
    ASSERT_EQ(statements.size(), 1u);
    // The functions as the definition names them, each over the column's qualified source.
    auto source = [&](long field, const char* type) {
        return alias + "." + wqForms::GetFieldColumnName(field, type, 0);
    };
    // The whole text is compared, so column order follows the field sequence and no WHERE, ORDER
    // BY or page limit may slip in.
    EXPECT_EQ(statements[0], "SELECT Sum(" + source(productStock, "integer") + ") AS field_" + N(stock) + ",Max(" +
                                 source(productPrice, "currency") + ") AS field_" + N(price) + ",Count(" +
                                 source(productName, "text") + ") AS field_" + N(name) + " FROM form_" + N(products) +
                                 " " + alias);

    // A query without a counting column runs nothing.
    auto none = Templates(*visit).GetFormTemplate(query)->GetOutputPage2();
    // A separate log, opened after the first totals ran, because their statement contains "AS
    // field_" too.
    StatementLog quiet(Admin());
    // The result is a null pointer, not an empty recordset, so callers have to test it before
    // reading.
    EXPECT_EQ(none->GetGrandTotalsRs(), nullptr);
    EXPECT_THAT(quiet.Containing("AS field_"), ::testing::IsEmpty());
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(GrandTotalsTest, AUnionOfTwoGroupsIsTotalledOverBoth) {
    auto visit = QueryVisit();
    const long extra = InsertForm(*visit, "More stock");
    const long extraStock = AddField(*visit, extra, "integer", "Stock");
    const long extraName = AddField(*visit, extra, "text", "Name");
    ASSERT_GT(AddRecord(*visit, extra, {{extraStock, "100"}, {extraName, "Hose"}}), 0);
    ASSERT_GT(AddRecord(*visit, extra, {{extraStock, "1"}, {extraName, "Bucket"}}), 0);

    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Union totals", products, &group, &table);
    const long stock = AddQueryField(*visit, q, group, table, productStock, "Stock", 1,
                                     [](QueryMasterField& f) { f.GrandTotal("Sum"); });
    const long least = AddQueryField(*visit, q, group, table, productStock, "Least", 2,
                                     [](QueryMasterField& f) { f.GrandTotal("Min"); });
    const long count = AddQueryField(*visit, q, group, table, productName, "Name", 3,
                                     [](QueryMasterField& f) { f.GrandTotal("Count"); });
    auto second = Templates(*visit).GetFormTemplate(q)->CreateTableGroup();
    second->Sequence(2);
    second->Update();
    const long secondTable = second->CreateTable(QuerySrcTableTypeForm, extra, 1);
    // The second group supplies sources for the existing query fields instead of fields of its
    // own, which is how one total column draws on both forms.
    second->CreateFieldSrc2(stock, secondTable, extraStock, QuerySrcFieldSubType_Default);
    second->CreateFieldSrc2(least, secondTable, extraStock, QuerySrcFieldSubType_Default);
    second->CreateFieldSrc2(count, secondTable, extraName, QuerySrcFieldSubType_Default);
    ASSERT_FALSE(visit->IsShutDown());

    auto page = Templates(*visit).GetFormTemplate(q)->GetOutputPage2();
    ASSERT_EQ(page->TableGroupCount(), 2);
    auto rs = page->GetGrandTotalsRs();
    ASSERT_TRUE(rs);
    // 64 from the products plus 100 and 1 from the second form.
    EXPECT_EQ(Value(rs, stock), "165");
    // The 0 comes from the products, as the second form's least is 1; a total over that form alone
    // would show 1.
    EXPECT_EQ(Value(rs, least), "0");
    // Five products and two added records.
    EXPECT_EQ(Value(rs, count), "7");
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
