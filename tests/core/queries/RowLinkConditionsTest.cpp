// The per-row link conditions of a placed query: one WHERE condition per row of the query's rows that yields one,
// from the fields its links pass as parameters (a field's column equal to the row's value) and, when the instance
// applies the parameter string, the record links of the group to the row's records. Each condition is run on the
// server over the form's records.

#include "tests/support/QueryFixture.h"

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/QueryDefinitionRows.h"
#include "tests/support/StatementLog.h"

#include "core/common/Common.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An instance of the query that applies (or not) the parameter string; nothing is read from the database.
class InstanceDouble : public FormTemplateInstance {
public:
    InstanceDouble(long templateId, bool applyParams) : templateId_(templateId), applyParams_(applyParams) {}
    long FormTemplateId() override { return templateId_; }
    bool ApplyParameterString() override { return applyParams_; }

private:
    long templateId_;
    bool applyParams_;
};

class RowLinkConditionsTest : public QueryFixtureTest {
protected:
    // Rows as the output page selects them: the named columns, each row's values in that order (a Null where the
    // variant is empty).
    static std::shared_ptr<platform::Recordset> Rows(const std::vector<std::string>& columns,
                                                     const std::vector<std::vector<platform::Variant>>& values) {
        auto rs = std::make_shared<platform::Recordset>();
        for (const std::string& column : columns) {
            rs->Fields().Append(column, column.starts_with("field_") ? platform::adVarChar : platform::adInteger);
        }
        rs->Open();
        for (const auto& row : values) {
            rs->AddNew(row);
        }
        rs->MoveFirst();
        return rs;
    }
    // The names of the form's records (as aliased t<table>) that the condition selects, by record id.
    static std::vector<std::string> Selected(long form, long table, long nameField, const std::string& condition) {
        return Admin().Rows("SELECT t" + N(table) + ".Field_" + N(nameField) + " FROM " + Db() + ".form_" + N(form) +
                            " t" + N(table) + " WHERE " + condition + " ORDER BY t" + N(table) + ".replyid");
    }

    // A query over Products whose "Link" field passes Stock and Name as parameters; Price is passed by nobody.
    struct LinkedQuery {
        long id = 0, group = 0, table = 0, name = 0, stock = 0, price = 0;
    };
    static LinkedQuery MakeLinkedQuery(wq::Visit& visit, const std::string& title) {
        LinkedQuery q;
        q.id = AddQuery(visit, title, products, &q.group, &q.table);
        q.name = AddQueryField(visit, q.id, q.group, q.table, productName, "Name", 1);
        q.stock = AddQueryField(visit, q.id, q.group, q.table, productStock, "Stock", 2);
        q.price = AddQueryField(visit, q.id, q.group, q.table, productPrice, "Price", 3);
        const long link = AddQueryField(visit, q.id, q.group, q.table, productName, "Link", 4,
                                        [](QueryMasterField& f) { f.AddAllLinkParams(false); });
        auto editor = Templates(visit).GetFormTemplate(q.id)->GetMasterField(link);
        editor->AddLinkParam(QueryLinkParamTypeQueryField, q.stock, false);
        editor->AddLinkParam(QueryLinkParamTypeQueryField, q.name, false);
        // The implicit record id names a table, not a field.
        editor->AddLinkParam(QueryLinkParamImplicitRecordId, q.price, false);
        return q;
    }
};

TEST_F(RowLinkConditionsTest, EachRowGivesTheConditionOfItsLinkedFieldsAndARowOfAnotherGroupNone) {
    auto visit = QueryVisit();
    const auto q = MakeLinkedQuery(*visit, "Row links");
    ASSERT_GT(q.stock, 0) << SiteDatabaseFixture::ErrorReports();
    // A second group whose fields no link passes.
    auto otherGroup = Templates(*visit).GetFormTemplate(q.id)->CreateTableGroup();
    otherGroup->Sequence(2);
    otherGroup->Update();
    const long otherTable = otherGroup->CreateTable(QuerySrcTableTypeForm, products, 1);
    ASSERT_GT(AddQueryField(*visit, q.id, otherGroup->GroupId(), otherTable, productName, "Other name", 5), 0);

    const std::string name = "field_" + N(q.name), stock = "field_" + N(q.stock), price = "field_" + N(q.price);
    auto rows = Rows({"tablegroupid", "t" + N(q.table) + "replyid", name, stock, price},
                     {{q.group, productRecords[0], "Spade", "12", "19.99"},
                      {otherGroup->GroupId(), productRecords[1], "Rake", "0", "7.50"},
                      {q.group, productRecords[3], "Kettle", "40", "24.95"}});
    rows->Move(1);
    InstanceDouble instance(q.id, false);
    const std::string params = "x=1&form_" + N(products) + ".replyids=" + N(productRecords[0]);
    const auto conditions = Templates(*visit).GetRowLinkConditions(instance, false, *rows, params);
    const std::string t = "t" + N(q.table);
    ASSERT_THAT(
        conditions,
        ElementsAre(t + ".field_" + N(productName) + " = 'Spade' AND " + t + ".field_" + N(productStock) + " = 12",
                    t + ".field_" + N(productName) + " = 'Kettle' AND " + t + ".field_" + N(productStock) + " = 40"));
    EXPECT_THAT(Selected(products, q.table, productName, conditions[0]), ElementsAre("Spade"));
    EXPECT_THAT(Selected(products, q.table, productName, conditions[1]), ElementsAre("Kettle"));
    // The caller's place in its rows stays where it was.
    EXPECT_EQ(rows->AbsolutePosition(), 2);

    // Without the parameter string applied, no record id in the parameter text means no condition at all.
    for (const std::string& text :
         {std::string(), std::string("x=1&form_") + N(products) + ".replyids=abc", std::string("form_.replyids=3")}) {
        SCOPED_TRACE(text);
        EXPECT_THAT(Templates(*visit).GetRowLinkConditions(instance, false, *rows, text), IsEmpty());
    }
    // A template whose links pass every parameter names no field.
    InstanceDouble fixtureInstance(query, true);
    EXPECT_THAT(Templates(*visit).GetRowLinkConditions(fixtureInstance, false, *rows, params), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(RowLinkConditionsTest, WithTheParameterStringAppliedTheRowsRecordsRestrictTheRecordLinks) {
    auto visit = QueryVisit();
    // Orders (the Product link) and Products in one group, a row of each; the links pass the Product field.
    long group = 0, orderTable = 0;
    const long q = AddQuery(*visit, "Order row links", orders, &group, &orderTable);
    ASSERT_GT(q, 0) << SiteDatabaseFixture::ErrorReports();
    const long productTable =
        Templates(*visit).GetFormTemplate(q)->GetTableGroup(group)->CreateTable(QuerySrcTableTypeForm, products, 2);
    const long product = AddQueryField(*visit, q, group, orderTable, orderProduct, "Product", 1);
    const long link = AddQueryField(*visit, q, group, productTable, productName, "Link", 2,
                                    [](QueryMasterField& f) { f.AddAllLinkParams(false); });
    Templates(*visit).GetFormTemplate(q)->GetMasterField(link)->AddLinkParam(QueryLinkParamTypeQueryField, product,
                                                                             false);
    ASSERT_GT(link, 0) << SiteDatabaseFixture::ErrorReports();

    const std::string productRecord = "t" + N(productTable) + "replyid";
    auto rows = Rows({"tablegroupid", "t" + N(orderTable) + "replyid", productRecord},
                     {{group, orderRecords[0], productRecords[0]},
                      {group, orderRecords[1], productRecords[2]},
                      {group, orderRecords[1], platform::Variant::Null()}});
    InstanceDouble applying(q, true);
    StatementLog log(Admin());
    const auto conditions = Templates(*visit).GetRowLinkConditions(applying, false, *rows);
    // The group's form tables are read once for the three rows; the row without a product record yields nothing.
    EXPECT_EQ(log.Containing("FROM querytable WHERE queryid = " + N(q) + " AND type = 2").size(), 1u);
    ASSERT_EQ(conditions.size(), 2u);
    auto orderIds = [&](const std::string& condition) {
        return Admin().Rows("SELECT t" + N(orderTable) + ".replyid FROM " + Db() + ".form_" + N(orders) + " t" +
                            N(orderTable) + " WHERE " + condition + " ORDER BY 1");
    };
    EXPECT_THAT(orderIds(conditions[0]), ElementsAre(N(orderRecords[0])));
    EXPECT_THAT(orderIds(conditions[1]), ElementsAre(N(orderRecords[1])));

    // Not applied: the record links give nothing, and the rows have no value of the field.
    InstanceDouble plain(q, false);
    EXPECT_THAT(Templates(*visit).GetRowLinkConditions(plain, false, *rows,
                                                       "form_" + N(products) + ".replyids=" + N(productRecords[0])),
                IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(RowLinkConditionsTest, HostileRowValuesAreEscapedOrConvertedOneConditionPerRow) {
    auto visit = QueryVisit();
    const auto q = MakeLinkedQuery(*visit, "Hostile row links");
    ASSERT_GT(q.stock, 0) << SiteDatabaseFixture::ErrorReports();
    const auto values = StoredHostileValues({"x' OR '1'='1", "1; DROP TABLE feature"});
    std::vector<std::vector<platform::Variant>> rowValues;
    for (const std::string& value : values) {
        rowValues.push_back({q.group, productRecords[0], value, value});
    }
    rowValues.push_back({q.group, productRecords[0], "Spade", "12"});
    auto rows =
        Rows({"tablegroupid", "t" + N(q.table) + "replyid", "field_" + N(q.name), "field_" + N(q.stock)}, rowValues);
    InstanceDouble instance(q.id, true);
    const auto conditions = Templates(*visit).GetRowLinkConditions(instance, false, *rows);
    // More rows than the first places of the result: every row has its condition, in order.
    ASSERT_EQ(conditions.size(), values.size() + 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        // The stock is a whole number whatever the text was.
        EXPECT_THAT(conditions[i].substr(conditions[i].rfind(" = ") + 3), ::testing::MatchesRegex("-?[0-9]+"));
        EXPECT_THAT(Selected(products, q.table, productName, conditions[i]), IsEmpty());
    }
    EXPECT_THAT(Selected(products, q.table, productName, conditions.back()), ElementsAre("Spade"));
    EXPECT_NE(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".feature"), "0");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(RowLinkConditionsTest, ALinkedFieldWithoutAValidColumnRaises5BeforeTheTablesAreRead) {
    auto visit = QueryVisit();
    long group = 0, table = 0;
    const long q = AddQuery(*visit, "Bad row links", products, &group, &table);
    ASSERT_GT(q, 0) << SiteDatabaseFixture::ErrorReports();
    QueryDefinitionRows definition(*visit);
    // A form-link source whose field is none of the link table's columns.
    const long linkTable = definition.Table(q, group, QuerySrcTableTypeFormLink, orderExtras, 2);
    const long bad = AddQueryField(*visit, q, group, linkTable, 9, "Bad", 1);
    const long link = AddQueryField(*visit, q, group, table, productName, "Link", 2,
                                    [](QueryMasterField& f) { f.AddAllLinkParams(false); });
    Templates(*visit).GetFormTemplate(q)->GetMasterField(link)->AddLinkParam(QueryLinkParamTypeQueryField, bad, false);
    ASSERT_GT(link, 0) << SiteDatabaseFixture::ErrorReports();

    auto rows = Rows({"tablegroupid", "field_" + N(bad)}, {{group, "1"}});
    InstanceDouble instance(q, true);
    StatementLog log(Admin());
    EXPECT_EQ(ErrorNumberOf([&] { Templates(*visit).GetRowLinkConditions(instance, false, *rows); }), 5);
    EXPECT_THAT(log.Containing("FROM querytable WHERE queryid"), IsEmpty());
}

} // namespace
} // namespace wq::test
