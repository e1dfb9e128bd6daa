// Link fields whose targets are the rows of a query, on the real server with the query engine of QueryFixtureTest:
// a record's readable values resolve them through the query's record link (a single link through its column, a
// multiple link through its link rows in their order), and link values from feed texts and back come from the
// query's record document.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/QueryFixture.h"

#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace wq::test {
namespace {

class QueryTargetLinksTest : public QueryFixtureTest {
protected:
    // A form "Baskets" with a single link "Main" and a multiple link "Items" into the rows of the products query,
    // valued by a record-id field of the products and shown by their names.
    void MakeBaskets(wq::Visit& visit) {
        const long productId = AddField(visit, products, "recordid", "Id");
        ASSERT_GT(productId, 0) << SiteDatabaseFixture::ErrorReports();
        idField = AddQueryField(visit, query, queryGroup, queryTable, productId, "Id", 20);
        ASSERT_GT(idField, 0) << SiteDatabaseFixture::ErrorReports();
        baskets = InsertForm(visit, "Baskets");
        main = AddField(visit, baskets, "formlink", "Main");
        items = AddField(visit, baskets, "multiformlink", "Items");
        ASSERT_GT(items, 0) << SiteDatabaseFixture::ErrorReports();
        Admin().Exec("UPDATE " + Db() + ".formfield SET targetqueryfeatureid = " + N(query) +
                     ", targetqueryvaluefieldid = " + N(idField) + ", targetquerytextfieldid = " +
                     N(queryFields.at("Name")) + " WHERE formfieldid IN (" + N(main) + ", " + N(items) + ")");
        basket = AddRecord(visit, baskets);
        ASSERT_GT(basket, 0) << SiteDatabaseFixture::ErrorReports();
        // Rake as the main product; Wok then Spade as the items, in their link order.
        Admin().Exec("UPDATE " + Table(baskets) + " SET field_" + N(main) + " = " + N(productRecords[1]) + ", field_" +
                     N(main) + "_targetformid = " + N(products) + " WHERE replyid = " + N(basket));
        Admin().Exec("INSERT INTO " + Db() +
                     ".formlink(formfieldid, srcrecordid, objrecordid, objformid, sequence) "
                     "VALUES(" +
                     N(items) + ", " + N(basket) + ", " + N(productRecords[2]) + ", " + N(products) + ", 1), (" +
                     N(items) + ", " + N(basket) + ", " + N(productRecords[0]) + ", " + N(products) + ", 2)");
    }
    long idField = 0, baskets = 0, main = 0, items = 0, basket = 0;
};

TEST_F(QueryTargetLinksTest, ARecordsQueryLinksReadAsTheQueryRowsTexts) {
    auto visit = QueryVisit();
    MakeBaskets(*visit);
    if (HasFatalFailure()) {
        return;
    }
    auto values = Forms(*visit)->GetForm(baskets)->GetRecordLinkValueDict(basket);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    std::map<std::string, std::string> read;
    for (const auto& entry : values) {
        read[platform::CStr(entry.key)] = platform::CStr(entry.item);
    }
    const std::string product = N(products) + "_";
    EXPECT_EQ(read["field_" + N(main)], "Rake");
    EXPECT_EQ(read["field_" + N(main) + "_src"], product + N(productRecords[1]));
    EXPECT_EQ(read["field_" + N(items)], "Wok, Spade");
    EXPECT_EQ(read["field_" + N(items) + "_src"],
              product + N(productRecords[2]) + "," + product + N(productRecords[0]));

    // A record without links reads empty texts for both.
    const long empty = AddRecord(*visit, baskets);
    auto none = Forms(*visit)->GetForm(baskets)->GetRecordLinkValueDict(empty);
    EXPECT_EQ(platform::CStr(none.Item(platform::Variant("field_" + N(items)))), "");
    EXPECT_EQ(platform::CStr(none.Item(platform::Variant("field_" + N(items) + "_src"))), "");
    EXPECT_EQ(platform::CStr(none.Item(platform::Variant("field_" + N(main)))), "");
}

TEST_F(QueryTargetLinksTest, LinkValuesFromTextsComeFromTheQuerysRecordDocument) {
    auto visit = QueryVisit();
    MakeBaskets(*visit);
    if (HasFatalFailure()) {
        return;
    }
    auto forms = Forms(*visit);
    auto field = forms->GetField2(items);
    const std::string product = N(products) + "_";
    // The query's rows whose name is one of the texts, in the query's order (by name); a single link takes the first.
    EXPECT_EQ(forms->GetLinkRecordIdsForValues(*field, {"Wok", "Spade", "Nothing"}, false),
              product + N(productRecords[0]) + "," + product + N(productRecords[2]));
    EXPECT_EQ(forms->GetLinkRecordIdsForValue(*forms->GetField2(main), "Wok", false), product + N(productRecords[2]));
    EXPECT_EQ(forms->GetLinkRecordIdsForValues(*field, {"Nothing"}, false), "");
    // The rows of stored record-id criteria read back as their names.
    EXPECT_EQ(forms->GetLinkRecordText(*field, "p q",
                                       {N(products) + ":" + N(productRecords[2]) + "," + N(productRecords[1])}),
              "&p%20q=Rake&p%20q=Wok");
    EXPECT_EQ(forms->GetLinkRecordText(*field, "p", {}), "");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(forms->GetLinkRecordIdsForValues(*field, {}, false), "");
}

} // namespace
} // namespace wq::test
