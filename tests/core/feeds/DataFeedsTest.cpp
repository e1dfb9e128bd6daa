// The data feeds on the root site as the set-up makes it: every catalogue row's expression runs in a SELECT over its
// feed's real table (the shop's tables made as the shop makes them); the field SQL, criteria and literal types of the
// edge rows and the negated amounts; the data-type words and primitives; a feed page inserted (its standard fields in
// catalogue order) and removed through the life cycle, an external lookup feed taking its lookup rows but not its URL
// rows, and the shop's feed pages refused before any write; the fields of a feed (type setter, catalogue marks,
// writes, deletes); a pointer field going with its form field; a scheduled lookup that cannot run.

#include "core/feeds/DataFeeds.h"
#include "core/features/Component.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeed.h"
#include "core/feeds/DataFeedCatalogue.h"
#include "core/forms/wqForm.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The shop's tables that the order, order item, cart item, charge, payment and cart feeds read, as the shop makes
// them (its CREATE TABLE statements).
const char* const kShopTables[] = {
    "basket(basketid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, orderid INT DEFAULT 0 NOT NULL, userid INT "
    "DEFAULT 0 NOT NULL, created DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, currencyid INT DEFAULT 0 NOT NULL, "
    "expires DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, lastreferer VARCHAR(255), PRIMARY KEY(basketid), INDEX "
    "expires_idx(expires), INDEX featureid_idx(featureid), INDEX orderid_idx(orderid) );",
    "customerorder(orderid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, userid INT DEFAULT 0 NOT NULL, "
    "customerpurchasenumber VARCHAR(100) DEFAULT '' NOT NULL, customervatnumber VARCHAR(100) DEFAULT '' NOT NULL, "
    "billingname VARCHAR(255) DEFAULT '' NOT NULL, billingorganization VARCHAR(100) DEFAULT '' NOT NULL, "
    "billingaddress1 VARCHAR(100) DEFAULT '' NOT NULL, billingaddress2 VARCHAR(100) DEFAULT '' NOT NULL, billingtown "
    "VARCHAR(100) DEFAULT '' NOT NULL, billingcounty VARCHAR(100) DEFAULT '' NOT NULL, billingpostcode VARCHAR(20) "
    "DEFAULT '' NOT NULL, billingcountryid INT DEFAULT 0 NOT NULL, billingemail VARCHAR(100) DEFAULT '' NOT NULL, "
    "billingtelephone VARCHAR(50) DEFAULT '' NOT NULL, billingfax VARCHAR(50) DEFAULT '' NOT NULL, shippingname "
    "VARCHAR(255) DEFAULT '' NOT NULL, shippingorganization VARCHAR(100) DEFAULT '' NOT NULL, shippingaddress1 "
    "VARCHAR(100) DEFAULT '' NOT NULL, shippingaddress2 VARCHAR(100) DEFAULT '' NOT NULL, shippingtown VARCHAR(100) "
    "DEFAULT '' NOT NULL, shippingcounty VARCHAR(100) DEFAULT '' NOT NULL, shippingpostcode VARCHAR(20) DEFAULT '' NOT "
    "NULL, shippingcountryid INT DEFAULT 0 NOT NULL, shippingemail VARCHAR(100) DEFAULT '' NOT NULL, shippingtelephone "
    "VARCHAR(50) DEFAULT '' NOT NULL, shippingfax VARCHAR(50) DEFAULT '' NOT NULL, shippingnotes LONGTEXT, "
    "accountamount DECIMAL(17,2) NOT NULL DEFAULT '0.00', accountamountsetmax BOOL DEFAULT 0 NOT NULL, created "
    "DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, locked BOOL DEFAULT 0 NOT NULL, currencyid INT DEFAULT 0 NOT "
    "NULL, completed DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, fullypaid BOOL DEFAULT 0 NOT NULL, "
    "chargecalculationtime DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, grossamount DECIMAL(17,2) NOT NULL "
    "DEFAULT '0.00', chargetotal DECIMAL(17,2) NOT NULL DEFAULT '0.00', referalid INT DEFAULT 0 NOT NULL, live BOOL "
    "DEFAULT -1 NOT NULL, legacyvalidate BOOL DEFAULT 0 NOT NULL, grossamountcalculated BOOL DEFAULT 0 NOT NULL, "
    "chargetotalcalculated BOOL DEFAULT 0 NOT NULL, accountamountverified BOOL DEFAULT 0 NOT NULL, PRIMARY "
    "KEY(orderid), INDEX userid_idx(userid), INDEX referalid_idx(referalid), INDEX featureid_idx(featureid), INDEX "
    "completed_idx(completed), INDEX live_idx(live), INDEX locked_idx(locked) );",
    "orderitem(orderitemid INT AUTO_INCREMENT, basketid INT DEFAULT 0 NOT NULL, orderid INT DEFAULT 0 NOT NULL, "
    "salefeatureid INT DEFAULT 0 NOT NULL, quantity INT DEFAULT 0 NOT NULL, orderitemtype MEDIUMINT DEFAULT 0 NOT "
    "NULL, itemquantity INT DEFAULT 0 NOT NULL, itemtypeid INT DEFAULT 0 NOT NULL, itemid VARCHAR(255) DEFAULT '' NOT "
    "NULL, title VARCHAR(255) DEFAULT '' NOT NULL, description LONGTEXT, descriptionstylesheetids VARCHAR(50) DEFAULT "
    "'' NOT NULL, detailsxml LONGTEXT, selectionpage VARCHAR(255) DEFAULT '' NOT NULL, price DECIMAL(17,2) DEFAULT "
    "0.00 NOT NULL, deliveryfeatureid INT DEFAULT 0 NOT NULL, deliverycomment LONGTEXT, deliveryactioned BOOL DEFAULT "
    "0 NOT NULL, deliveryfailed BOOL DEFAULT 0 NOT NULL, formrecordid INT DEFAULT 0 NOT NULL, quantityformfieldid INT "
    "DEFAULT 0 NOT NULL, lifespan VARCHAR(35) DEFAULT '' NOT NULL, expirydate DATETIME DEFAULT '1000-01-01 00:00:00' "
    "NOT NULL, usergroupid INT DEFAULT 0 NOT NULL, availabilitydelay VARCHAR(35) DEFAULT '' NOT NULL,availablefrom "
    "DATETIME DEFAULT '1000-01-01 00:00' NOT NULL, expirystacktype INT DEFAULT 0 NOT NULL, PRIMARY KEY(orderitemid), "
    "INDEX itemid_ix(itemid(10)), INDEX basketid_idx(basketid), INDEX orderid_idx(orderid));",
    "orderpayment(orderpaymentid INT AUTO_INCREMENT, orderid INT DEFAULT 0 NOT NULL, amount DECIMAL(17,2) DEFAULT 0.00 "
    "NOT NULL, transactionid VARCHAR(20) DEFAULT '' NOT NULL, created DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, "
    "currency VARCHAR(5) DEFAULT '' NOT NULL, live BOOL DEFAULT 0 NOT NULL, paymenttype MEDIUMINT DEFAULT 0 NOT NULL, "
    "PRIMARY KEY(orderpaymentid), INDEX orderid_idx(orderid), INDEX UniqueTransaction(transactionid, paymenttype));",
    "ordercharge(orderid INT DEFAULT 0 NOT NULL, chargeid INT DEFAULT 0 NOT NULL, chargeoptionid INT DEFAULT 0 NOT "
    "NULL, chargeamount DECIMAL(17,2) DEFAULT 0.00 NOT NULL, chargetype INT DEFAULT 0 NOT NULL, chargecat INT DEFAULT "
    "0 NOT NULL, name VARCHAR(255) DEFAULT '' NOT NULL, PRIMARY KEY(orderid, chargeid) );",
};

// The features of the site with feature settings the test gives (feature id and name to value).
struct SettingFeatures : FormPageFeatures {
    // The key joins id and name, so feature 41 and NegateCurrentBalanceField are found under
    // 41/NegateCurrentBalanceField. A setting that was not given comes back as an empty variant,
    // which differs from a stored False.
    platform::Variant GetSetting(long featureId, std::string_view name) override {
        const auto found = settings.find(std::to_string(featureId) + "/" + std::string(name));
        return found == settings.end() ? platform::Variant() : platform::Variant(found->second);
    }
    // The values are text, so the code that reads them has to decide what counts as true.
    std::map<std::string, std::string> settings;
};

// Tests of the feeds on a site with forms. They create feeds through the normal insertion of
// features, work on them through the visit's objects and then compare with rows read over the
// admin connection. Rows are not cleared between the steps of a test, so later counts build on
// earlier ones.
class DataFeedsTest : public FormFixtureTest {
protected:
    // The argument is appended straight after the database name, so it may be a table alone or a
    // table with its WHERE clause.
    static long Count(const std::string& tableAndCondition) {
        return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + tableAndCondition));
    }
    // Returns the id of the new feature; the tests take a value above 0 as success and stop
    // otherwise.
    static long InsertFeed(wq::Visit& visit, long componentId, const std::string& name) {
        return visit.Features()->InsertFeature2(componentId, name, 0, 0, false);
    }
    // A missing response becomes an empty string, so the caller's text match fails with a message
    // and no null pointer is followed.
    static std::string Removed(wq::Visit& visit, long featureId) {
        auto response = visit.Features()->RemoveFeature(featureId, false);
        return response ? response->xml() : std::string();
    }
};

// Runs each catalogue expression on the database server, which finds a misspelt column that a
// comparison of strings would miss.
TEST_F(DataFeedsTest, EveryCatalogueExpressionRunsOverItsTable) {
    // Each entry begins with the table name, so the database is put in front. A table that already
    // exists is kept as it is.
    for (const char* table : kShopTables) {
        Admin().Exec("CREATE TABLE IF NOT EXISTS " + Db() + "." + table);
    }
    auto visit = FormVisit();
    auto feeds = visit->Features()->DataFeeds();
    // Component id to the number of fields with a display name. Nameless rows are left out of the
    // number, so a feed may hold more rows than stated here.
    const std::map<long, std::size_t> catalogueSizes = {{2500, 18}, {4400, 5}, {3400, 32}, {3300, 8}, {3500, 4},
                                                        {4000, 3},  {4700, 6}, {4800, 7},  {4900, 4}, {5100, 3},
                                                        {5200, 7},  {5300, 6}, {4200, 11}};
    // Equal sizes here and the lookup with at() below work together: a feed missing from the map
    // throws, and a feed missing from the catalogue changes the size.
    EXPECT_EQ(DataFeedCatalogue::Feeds().size(), catalogueSizes.size());
    for (const DataFeedCatalogueFeed& feed : DataFeedCatalogue::Feeds()) {
        SCOPED_TRACE(feed.componentId);
        std::size_t named = 0;
        // A table name that already carries its database is used as it stands; the others belong
        // to the site's own database.
        const std::string table =
            std::string(feed.table).starts_with("wq_wendquill.") ? feed.table : Db() + "." + feed.table;
        // The group name of a membership is read through the alias tgt, as in tgt.displayname.
        // Without this join the server would reject the expression.
        const std::string join = feed.componentId == MembershipDataFeedComponent
                                     ? " INNER JOIN " + Db() + ".group_table tgt ON t.groupid = tgt.groupid"
                                     : "";
        for (const DataFeedCatalogueField& field : feed.fields) {
            SCOPED_TRACE(field.fieldType);
            named += field.displayName != nullptr ? 1 : 0;
            // Feature id 0 is used so that no feed's negation setting comes into play, and the
            // result has to equal the plain catalogue expression.
            const std::string sql = feeds->GetStandardFieldSql("t", feed.componentId, 0, field.fieldType);
            EXPECT_EQ(sql, DataFeedCatalogue::Sql(field, "t"));
            // Fields without a column, such as cart types 6 and 7, give an empty expression;
            // selecting nothing would be a syntax error.
            if (sql.empty()) {
                continue;
            }
            // The tables may be empty: the server resolves the column names before it looks for
            // rows, so a wrong name still raises.
            EXPECT_NO_THROW(Admin().Exec("SELECT " + sql + " FROM " + table + " t" + join + " LIMIT 1")) << sql;
        }
        EXPECT_EQ(named, catalogueSizes.at(feed.componentId));
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(DataFeedsTest, FieldSqlCriteriaAndLiteralTypesOfTheEdgeRows) {
    auto visit = FormVisit();
    auto feeds = visit->Features()->DataFeeds();
    // Component and field type with the exact SQL expected for the alias t. Feature id 0 is passed
    // for each case.
    struct SqlCase {
        long component, fieldType;
        const char* sql;
    };
    const SqlCase sqlCases[] = {
        {UserDataFeedComponent, 4, "t.username"}, // the user's e-mail is the user name
        {UserDataFeedComponent, 99, ""},          // no such type: "" (never a bare "t.")
        {CartDataFeedComponent, 6, ""},           // item total and count have no column
        {CartDataFeedComponent, 7, ""},
        {OrderItemDataFeedComponent, 0, "t.orderitemid"}, // a type the catalogue leaves out keeps its column
        {MembershipDataFeedComponent, 2, "tgt.displayname"},
        {OrderDataFeedComponent, 5, "t.grossamount + t.chargetotal"},
        {CartItemDataFeedComponent, 8, "(t.quantity * t.price)"},
        {FormComponent, 0, ""},
        {ExternalLookupFeedComponent, 0, ""},
    };
    for (const auto& c : sqlCases) {
        SCOPED_TRACE(std::to_string(c.component) + "/" + std::to_string(c.fieldType));
        EXPECT_EQ(feeds->GetStandardFieldSql("t", c.component, 0, c.fieldType), c.sql);
    }
    // The lists are compared in order, so 5, 1, 6 is not the same as 1, 5, 6. An unknown component
    // gives an empty list rather than an error, and so does a known field without criteria types.
    EXPECT_THAT(feeds->GetFieldCriteriaValueTypes(CartItemDataFeedComponent, 7), ElementsAre(5, 1, 6));
    EXPECT_THAT(feeds->GetFieldCriteriaValueTypes(UserDataFeedComponent, 17), ElementsAre(1, 6));
    EXPECT_THAT(feeds->GetFieldCriteriaValueTypes(UserDataFeedComponent, 2), IsEmpty());
    EXPECT_THAT(feeds->GetFieldCriteriaValueTypes(OrderChargeDataFeedComponent, 4), ElementsAre(0));
    EXPECT_THAT(feeds->GetFieldCriteriaValueTypes(9999, 0), IsEmpty());
    // The literal type is looked up apart from the criteria types: field 4 of the charge feed has
    // 0 as its only criteria type but 6 as its literal type.
    EXPECT_EQ(feeds->GetFieldLiteralValueType(OrderChargeDataFeedComponent, 4), 6);
    EXPECT_EQ(feeds->GetFieldLiteralValueType(AccountPaymentDataFeedComponent, 5), 2);
    EXPECT_EQ(feeds->GetFieldLiteralValueType(AccountInvoiceDataFeedComponent, 4), 3);
    EXPECT_EQ(feeds->GetFieldLiteralValueType(UserDataFeedComponent, 0), 0);
}

TEST_F(DataFeedsTest, AmountsAreNegatedOnlyWhenTheirSettingIsTrue) {
    auto visit = SiteDatabaseFixture::SiteVisit(site);
    // The factory hands out this same object, so the feeds read the settings filled in here. It is
    // set before the first use of Features, from which the feeds are taken.
    auto features = std::make_shared<SettingFeatures>();
    // Besides True and False there are two harder texts: -1 counts as true, while text that is no
    // truth value counts as false and raises nothing.
    features->settings = {{"41/NegateCurrentBalanceField", "True"},
                          {"42/NegateCurrentBalanceField", "False"},
                          {"43/NegateCurrentBalanceField", "yes please"},
                          {"44/NegateAmountField", "True"},
                          {"45/NegateAmountField", "-1"}};
    visit->SetFeaturesFactory([features] { return features; });
    auto feeds = visit->Features()->DataFeeds();
    struct Case {
        long component, featureId, fieldType;
        const char* sql;
    };
    // Feature 41 appears three times: its balance is negated, its account id is not, and as an
    // invoice feed its amount is not, since that needs the other setting. Feature 46 has no entry
    // at all and behaves like False.
    const Case cases[] = {
        {AccountDataFeedComponent, 41, 1, "-t.currentbalance"},
        {AccountDataFeedComponent, 42, 1, "t.currentbalance"},
        {AccountDataFeedComponent, 43, 1, "t.currentbalance"},
        {AccountDataFeedComponent, 46, 1, "t.currentbalance"}, // never set
        {AccountDataFeedComponent, 41, 3, "t.accountid"},      // only the balance is negated
        {AccountPaymentDataFeedComponent, 44, 4, "-t.amount"},
        {AccountInvoiceDataFeedComponent, 45, 3, "-t.amount"},
        {AccountInvoiceDataFeedComponent, 41, 3, "t.amount"}, // the balance's setting is not the amount's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.component) + "/" + std::to_string(c.featureId));
        EXPECT_EQ(feeds->GetStandardFieldSql("t", c.component, c.featureId, c.fieldType), c.sql);
    }
}

TEST_F(DataFeedsTest, DataTypeWordsAndPrimitives) {
    auto visit = FormVisit();
    auto feeds = visit->Features()->DataFeeds();
    const std::vector<std::string> words = {"",        "text",      "memo",        "integer",  "userid",
                                            "integer", "email",     "date",        "currency", "boolean",
                                            "integer", "featureid", "usergroupid", ""};
    const std::vector<long> primitives = {0, 2, 2, 1, 1, 1, 2, 3, 4, 5, 1, 2, 2, 0};
    // Starts at -1, so the tables are indexed with type + 1. Type 5 reads entry 6: the word email
    // and the primitive 2. Both ends, -1 and 12, give an empty word and the primitive 0.
    for (long type = -1; type <= 12; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(feeds->ConvertDataFeedDataType(type), words[static_cast<std::size_t>(type + 1)]);
        EXPECT_EQ(feeds->GetPrimitiveType(type), primitives[static_cast<std::size_t>(type + 1)]);
    }
    // The word list has no entry for 13, so this value past the end of the loop is asked for by
    // itself.
    EXPECT_EQ(feeds->ConvertDataFeedDataType(13), "");
}

TEST_F(DataFeedsTest, AFeedPageIsInsertedWithItsStandardFieldsAndRemovedWithThem) {
    auto visit = FormVisit();
    const long feed = InsertFeed(*visit, UserDataFeedComponent, "Users");
    ASSERT_GT(feed, 0) << SiteDatabaseFixture::ErrorReports();
    // The component type is tested both ways, and a feature id that does not exist answers false
    // instead of failing.
    EXPECT_TRUE(visit->Features()->FeatureHasComponentType(feed, DataFeedComponentType));
    EXPECT_FALSE(visit->Features()->FeatureHasComponentType(feed, AnyViewComponentType));
    EXPECT_FALSE(visit->Features()->FeatureHasComponentType(999999, DataFeedComponentType));
    // Builds the expected rows from the catalogue itself, so a new field needs no change here. The
    // final 0 is the pointer, unused by standard fields. A display name is required on each row of
    // this feed, because a null one cannot be joined to a string.
    std::vector<std::string> expected;
    for (const auto& field : DataFeedCatalogue::Feed(UserDataFeedComponent)->fields) {
        expected.push_back(std::to_string(field.fieldType) + " " + std::to_string(field.dataType) + " " +
                           field.displayName + " 0");
    }
    // Ordering by fieldid gives the order of insertion, which has to match the order of the
    // catalogue. It is a lambda because the same query runs again after the removal.
    const auto rows = [&](long featureId) {
        return Admin().Rows("SELECT CONCAT(fieldtype, ' ', datatype, ' ', prompt, ' ', pointer) FROM " + Db() +
                            ".datafeedfield WHERE featureid = " + N(featureId) + " ORDER BY fieldid");
    };
    EXPECT_THAT(rows(feed), ElementsAreArray(expected));
    auto dataFeed = visit->Features()->DataFeeds()->GetDataFeedByFeatureId(feed);
    ASSERT_NE(dataFeed, nullptr);
    const auto catalogue = dataFeed->GetFieldArr();
    ASSERT_EQ(catalogue.size(), 18u);
    // Right after the insertion each catalogue entry has its stored field, so all are marked
    // present.
    EXPECT_TRUE(std::all_of(catalogue.begin(), catalogue.end(), [](const auto& e) { return e.present; }));

    // The removal reports success in its response, but the field rows and the feature row are
    // checked separately, as the response alone does not prove that they are gone.
    EXPECT_THAT(Removed(*visit, feed), HasSubstr("ok=\"1\""));
    EXPECT_THAT(rows(feed), IsEmpty());
    EXPECT_EQ(Count("feature WHERE featureid = " + N(feed)), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(DataFeedsTest, ALookupFeedPageTakesItsLookupRowsButLeavesItsUrls) {
    auto visit = FormVisit();
    const long feed = InsertFeed(*visit, ExternalLookupFeedComponent, "Lookup");
    ASSERT_GT(feed, 0) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Count("datafeedfield WHERE featureid = " + N(feed)), 0); // no catalogue
    const std::string id = N(feed);
    // One row for each of the four tables, all under this feed, so the removal below can be judged
    // table by table. The inserts also show that the tables exist once the feed has been inserted.
    Admin().Exec(
        {"INSERT INTO " + Db() + ".datafeedfield(featureid, datatype, pointer) VALUES(" + id + ", 12, " +
             N(targetName) + ")",
         "INSERT INTO " + Db() + ".externallookupfeedfield(featureid, fieldid) VALUES(" + id + ", 1)",
         "INSERT INTO " + Db() + ".externallookupfeedparam(featureid, name) VALUES(" + id + ", 'q')",
         "INSERT INTO " + Db() + ".externallookupfeedurl(featureid, url) VALUES(" + id + ", 'https://a.example/')"});
    auto dataFeed = visit->Features()->DataFeeds()->GetDataFeedByFeatureId(feed);
    ASSERT_NE(dataFeed, nullptr);
    // This feed's fields point at form fields, so it has no standard fields to offer and its
    // catalogue array is empty.
    EXPECT_TRUE(dataFeed->IsFormPointerFeed());
    EXPECT_THAT(dataFeed->GetFieldArr(), IsEmpty());
    EXPECT_NE(visit->Features()->DataFeeds()->GetExternalLookupFeed(feed), nullptr);
    // Asking for a lookup feed by the id of some other feature gives null, so callers have to test
    // the result.
    EXPECT_EQ(visit->Features()->DataFeeds()->GetExternalLookupFeed(target), nullptr);
    // Reads the column type from the server's own schema tables, which shows the width the site
    // really has.
    EXPECT_EQ(Admin().Scalar("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + Db() +
                             "' AND TABLE_NAME = 'externallookupfeedurl' AND COLUMN_NAME = 'password'"),
              "varchar(255)");

    EXPECT_THAT(Removed(*visit, feed), HasSubstr("ok=\"1\""));
    for (const char* table : {"datafeedfield", "externallookupfeedfield", "externallookupfeedparam"}) {
        EXPECT_EQ(Count(std::string(table) + " WHERE featureid = " + id), 0) << table;
    }
    // The URL row outlives its feed. The test deletes it by hand in the next statement, so it does
    // not remain for later tests.
    EXPECT_EQ(Count("externallookupfeedurl WHERE featureid = " + id), 1);
    Admin().Exec("DELETE FROM " + Db() + ".externallookupfeedurl WHERE featureid = " + id);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(DataFeedsTest, TheShopsFeedPagesGetTheShopTables) {
    auto visit = FormVisit();
    // Each of these feeds reads tables that belong to the shop, so inserting one has to work on a
    // site where no shop page has been inserted by the test.
    for (const long component : {OrderItemDataFeedComponent, OrderDataFeedComponent, CartDataFeedComponent,
                                 CartItemDataFeedComponent, ReferalDataFeedComponent}) {
        SCOPED_TRACE(component);
        const long feed = InsertFeed(*visit, component, "Shop feed");
        ASSERT_GT(feed, 0) << SiteDatabaseFixture::ErrorReports();
        EXPECT_EQ(Count("feature WHERE featureid = " + N(feed)), 1);
        auto dataFeed = visit->Features()->DataFeeds()->GetDataFeedByFeatureId(feed);
        ASSERT_NE(dataFeed, nullptr);
        EXPECT_THAT(dataFeed->GetFieldArr(), Not(IsEmpty())); // the feed's own fields
        // Counting a table that does not exist fails in the query, so the 0 proves two things at
        // once. It also relies on no other test leaving rows in these tables.
        for (const char* table : {"basket", "customerorder", "orderitem", "commission"}) {
            EXPECT_EQ(Count(table), 0) << table; // the feed's tables are there, and empty
        }
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(DataFeedsTest, FieldsOfAFeed) {
    auto visit = FormVisit();
    // Three kinds of feed that treat a field's type differently: one with a fixed list of types,
    // one that accepts others as well, and one whose fields are pointers.
    const long users = InsertFeed(*visit, UserDataFeedComponent, "Users for fields");
    const long members = InsertFeed(*visit, MembershipDataFeedComponent, "Members for fields");
    const long lookup = InsertFeed(*visit, ExternalLookupFeedComponent, "Lookup for fields");
    // Checked together, because the steps below use all three ids and would follow null pointers
    // if one were missing.
    ASSERT_TRUE(users > 0 && members > 0 && lookup > 0) << SiteDatabaseFixture::ErrorReports();
    auto feeds = visit->Features()->DataFeeds();
    auto userFeed = feeds->GetDataFeedByFeatureId(users);
    ASSERT_NE(userFeed, nullptr);
    EXPECT_EQ(feeds->GetDataFeedByFeatureId(site), nullptr); // the site feature is no feed

    // A new field written: its row, and the id it got.
    Admin().Exec("DELETE FROM " + Db() + ".datafeedfield WHERE featureid = " + N(users));
    auto email = userFeed->CreateField();
    // The setter takes the data type from the catalogue too: type 4 brings data type 5, and the
    // stored row therefore reads 4 5 Email 0 after the feed's id.
    email->FieldType(4);
    email->Prompt("Email");
    // Update answers 0 for success. The new id is read from the field afterwards, not from this
    // return value.
    EXPECT_EQ(email->Update(), 0);
    ASSERT_GT(email->FieldId(), 0);
    EXPECT_EQ(
        Admin().Scalar("SELECT CONCAT(featureid, ' ', fieldtype, ' ', datatype, ' ', prompt, ' ', pointer) FROM " +
                       Db() + ".datafeedfield WHERE fieldid = " + N(email->FieldId())),
        N(users) + " 4 5 Email 0");
    // A type outside the user feed's table changes nothing; the membership feed stores it and keeps the data type.
    auto again = userFeed->GetField(email->FieldId());
    // 25 is refused without an error, so both the type and its data type keep their values of 4
    // and 5.
    again->FieldType(25);
    EXPECT_EQ(again->FieldType(), 4);
    EXPECT_EQ(again->DataType(), 5);
    auto member = feeds->GetDataFeedByFeatureId(members)->CreateField();
    // The known type 1 goes first to set the data type. The unknown 9 then replaces only the type,
    // so the user group data type left from type 1 is still there.
    member->FieldType(1);
    member->FieldType(9);
    EXPECT_EQ(member->FieldType(), 9);
    EXPECT_EQ(member->DataType(), DataFeedUserGroupIdDataType);
    // An external lookup feed's field is a pointer field whatever type it is given.
    auto pointer = feeds->GetDataFeedByFeatureId(lookup)->CreateField();
    // The given 7 is dropped in favour of 0, and the data type becomes the pointer type in the
    // same call.
    pointer->FieldType(7);
    EXPECT_EQ(pointer->FieldType(), 0);
    EXPECT_EQ(pointer->DataType(), DataFeedFormFieldPointerDataType);

    // Two fields of one type mark the catalogue once; the others stay unmarked.
    auto second = userFeed->CreateField();
    second->FieldType(4);
    second->Prompt("Email again");
    second->Update();
    // Read after the second Update, since the marks reflect stored rows. The standard fields were
    // deleted above, so type 4 is the only one that can be marked.
    const auto catalogue = userFeed->GetFieldArr();
    ASSERT_EQ(catalogue.size(), 18u);
    for (const auto& entry : catalogue) {
        EXPECT_EQ(entry.present, entry.fieldType == 4) << entry.displayName;
    }
    // The answer depends on the feed as well as the type: 0 is a parameter of the user feed but
    // not of the membership feed.
    EXPECT_TRUE(userFeed->FieldIsParam(0));
    EXPECT_TRUE(userFeed->FieldIsParam(17));
    EXPECT_FALSE(userFeed->FieldIsParam(4));
    EXPECT_FALSE(feeds->GetDataFeedByFeatureId(members)->FieldIsParam(0));

    // A field of another feed is neither read nor deleted through this one; a missing row is never written.
    auto foreign = feeds->GetDataFeedByFeatureId(members)->GetField(email->FieldId());
    // A field that cannot be found in this feed still comes back as an object, blank and with id
    // -1, so there is no null to test for.
    EXPECT_EQ(foreign->Prompt(), "");
    EXPECT_EQ(foreign->FieldId(), -1);
    // Updating the blank field neither inserts a row nor touches the one that was asked for.
    foreign->Prompt("changed");
    foreign->Update();
    // The deletion is limited to the feed it is called on, so an id from another feed has no
    // effect; the same id goes when the user feed deletes it.
    feeds->GetDataFeedByFeatureId(members)->DeleteField(email->FieldId());
    EXPECT_EQ(Admin().Scalar("SELECT prompt FROM " + Db() + ".datafeedfield WHERE fieldid = " + N(email->FieldId())),
              "Email");
    userFeed->DeleteField(email->FieldId());
    EXPECT_EQ(Count("datafeedfield WHERE fieldid = " + N(email->FieldId())), 0);

    // Keeping listed fields: the listed one stays; an empty list, or one that is no id list, keeps none.
    for (int i = 0; i < 2; ++i) {
        auto field = userFeed->CreateField();
        field->FieldType(i);
        field->Update();
    }
    // The lowest id is the oldest row, the one with the prompt Email again: the first e-mail field
    // has just been deleted and the two fields from the loop came later.
    const std::string kept =
        Admin().Scalar("SELECT MIN(fieldid) FROM " + Db() + ".datafeedfield WHERE featureid = " + N(users));
    // Three rows go in and one stays: the two fields from the loop are deleted because their ids
    // are not listed.
    feeds->DeleteFieldsExceptIds2(users, UserDataFeedComponent, kept);
    EXPECT_EQ(Admin().Rows("SELECT fieldid FROM " + Db() + ".datafeedfield WHERE featureid = " + N(users)),
              std::vector<std::string>{kept});
    // One bad entry spoils the entire list. The valid id after the comma does not save its row, so
    // callers must pass numbers only.
    feeds->DeleteFieldsExceptIds2(users, UserDataFeedComponent, "x," + kept);
    EXPECT_EQ(Count("datafeedfield WHERE featureid = " + N(users)), 0);
    // A new row is needed first; the table is already empty for this feed, and the check of the
    // empty list would otherwise pass without proving a thing.
    userFeed->CreateField()->Update();
    feeds->DeleteFieldsExceptIds2(users, UserDataFeedComponent, "");
    EXPECT_EQ(Count("datafeedfield WHERE featureid = " + N(users)), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Follows a pointer from the form field it names, through the SQL column it stands for, to its end
// when that form field is removed.
TEST_F(DataFeedsTest, APointerFieldReadsItsFormFieldsColumnAndGoesWithIt) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Looked-up books");
    const long title = AddField(*visit, form, "text", "Title");
    const long lookup = InsertFeed(*visit, ExternalLookupFeedComponent, "Books lookup");
    ASSERT_TRUE(title > 0 && lookup > 0) << SiteDatabaseFixture::ErrorReports();
    auto feeds = visit->Features()->DataFeeds();
    auto field = feeds->GetDataFeedByFeatureId(lookup)->CreateField();
    field->FieldType(0);
    // Holds the id of the form field. The feed has no data column of its own for this field and
    // reads the form's column instead.
    field->Pointer(title);
    field->Update();
    // A form keeps the answers to a field in a column named after the field's id, so title id 12
    // would give t.field_12.
    EXPECT_EQ(feeds->GetFieldSqlColumn("t", ExternalLookupFeedComponent, lookup, field->FieldId()),
              "t.field_" + N(title));
    // The pointer field was given no prompt, so the Title read here comes from the form field it
    // points to. Eof is tested first because an empty recordset has no current row to read.
    auto rs = feeds->GetDataFeedByFeatureId(lookup)->GetFormPointerFieldRs();
    ASSERT_TRUE(rs && !rs->Eof());
    EXPECT_EQ(platform::CStr(rs->Fields()["prompt"].Value()), "Title");

    // The removal starts from the form, and the feed's row has to go with it: a pointer left
    // behind would name a column that no longer belongs to a field.
    Forms(*visit)->GetForm(form)->RemoveField(title);
    EXPECT_EQ(Count("datafeedfield WHERE fieldid = " + N(field->FieldId())), 0);
    EXPECT_EQ(Count("formfield WHERE formfieldid = " + N(title)), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(DataFeedsTest, AScheduledLookupRunsInTheContextOfItsSite) {
    auto visit = FormVisit();
    const long lookup = InsertFeed(*visit, ExternalLookupFeedComponent, "Scheduled lookup");
    ASSERT_GT(lookup, 0) << SiteDatabaseFixture::ErrorReports();
    auto feeds = visit->Features()->DataFeeds();
    // Kept as a starting value, so that the checks below test for new errors and do not depend on
    // what was reported earlier.
    const long reported = visit->ReportedErrors();
    // A site that cannot be switched to: false, nothing else.
    EXPECT_FALSE(feeds->PerformScheduledLookUp(0, lookup));
    EXPECT_EQ(visit->ReportedErrors(), reported);
    // A feed without URLs runs, sends nothing and puts the context back.
    EXPECT_TRUE(feeds->PerformScheduledLookUp(site, lookup));
    // A run without URLs is a success and not an error, so the count is still the one taken at the
    // start.
    EXPECT_EQ(visit->ReportedErrors(), reported);
    // The lookup switches the visit to the site and has to switch it back. A further switch
    // succeeding is the proof; RestoreVisitContext then undoes this one, as each switch needs its
    // own restore.
    EXPECT_TRUE(visit->SwitchVisitContext(site, lookup)); // not left switched
    visit->RestoreVisitContext();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
