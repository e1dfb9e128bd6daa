// The data-feed tables made from a visit bound to another site: datafeedfield for any component, and the three
// tables of an external look-up feed only for component 5000, every column and key as defined; run twice, nothing
// changes. The life cycle's feed members are built.

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/SchemaProbe.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TableDefinition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// clang-format off
const TableDefinition kFieldTable = {
    "datafeedfield",
    {"fieldid INT AI", "featureid INT 0", "fieldtype MEDIUMINT 0", "datatype MEDIUMINT 0", "prompt VARCHAR(100) ''",
     "pointer INT 0"},
    {"PRIMARY|fieldid", "featureid|featureid", "pointer_idx|pointer"}};

// Columns are written as name, type and default, with AI for auto-increment; indexes as name, bar,
// columns. Columns are compared in order, so a new one must be listed at its real position. The
// URL table has no primary key, and the two length limits default to -1.
const std::vector<TableDefinition> kLookupTables = {
    {"externallookupfeedfield",
     {"lookupfieldid INT AI", "parentlookupfieldid INT 0", "featureid INT 0", "formfieldid INT 0", "fieldid INT 0",
      "responsexpath VARCHAR(255) ''", "responsesequencexpath VARCHAR(255) ''", "createlinkedrecords BOOL 0",
      "uniqueformfield BOOL 0", "responsevalueprefix VARCHAR(100) ''", "responsevaluesuffix VARCHAR(100) ''",
      "linkonextended BOOL 0", "extendedcachecontrol BOOL 0", "alwaysupdate BOOL 0"},
     {"PRIMARY|lookupfieldid", "parentlookupfieldid_idx|parentlookupfieldid", "featureid_idx|featureid",
      "formfieldid_idx|formfieldid", "fieldid_idx|fieldid"}},
    {"externallookupfeedurl",
     {"featureid INT 0", "url VARCHAR(255) ''", "username VARCHAR(50) ''", "password VARCHAR(255) ''", "sequence INT 0"},
     {"featureid_idx|featureid"}},
    {"externallookupfeedparam",
     {"paramid INT AI", "featureid INT 0", "name VARCHAR(255) ''", "type INT 0", "textvalue VARCHAR(255) ''",
      "longvalue INT 0", "sequence INT 0", "minlength INT -1", "maxlength INT -1"},
     {"PRIMARY|paramid", "featureid_idx|featureid"}},
};
// clang-format on

class DataFeedTablesTest : public TwoSiteDatabaseTest {
protected:
    // Each test starts without the feed tables in the other site, so a table found later was made
    // by that test. IF EXISTS lets the first test pass through as well.
    void SetUp() override {
        for (const std::string table :
             {"datafeedfield", "externallookupfeedfield", "externallookupfeedurl", "externallookupfeedparam"}) {
            Admin().Exec("DROP TABLE IF EXISTS " + Other() + "." + table);
        }
    }
    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }
    // A site's database is named wq_ and its id; the check of the visit's own site below builds
    // its name in the same way.
    static std::string Other() { return "wq_" + std::to_string(OtherSiteId()); }
    // The visit is bound to one site while the call names the other. The tables must follow the
    // argument, not the visit's site.
    static void CreateTables(long componentId) {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteDatabaseTest::SiteId());
        visit->Features()->DataFeeds()->CreateTables(OtherSiteId(), componentId);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
};

TEST_F(DataFeedTablesTest, AnyComponentGetsTheFieldTableOnly) {
    // The last entry is no component id at all and still gets the field table, so the component is
    // not checked for being known.
    const long components[] = {FormComponent, FormTemplateComponent, 2500 /* the users' data feed */, -1};
    for (const long componentId : components) {
        SCOPED_TRACE(componentId);
        // The tables are not dropped between passes. The first pass creates the field table; the
        // later ones show that a call for another component leaves it as it was.
        CreateTables(componentId);
        SchemaProbe probe;
        EXPECT_THAT(probe.Columns(Other(), kFieldTable.name), ElementsAreArray(ExpectedColumns(kFieldTable)));
        EXPECT_THAT(probe.Indexes(Other(), kFieldTable.name), ExpectedIndexes(kFieldTable));
        for (const TableDefinition& table : kLookupTables) {
            EXPECT_FALSE(probe.HasTable(Other(), table.name)) << table.name;
        }
        // Finds a table created in the visit's database by mistake. It holds only while nothing
        // else has made the table there.
        EXPECT_FALSE(probe.HasTable("wq_" + std::to_string(SiteId()), kFieldTable.name)) << "the visit's own site";
    }
}

TEST_F(DataFeedTablesTest, AnExternalLookupFeedGetsItsTablesAndASecondCallChangesNothing) {
    CreateTables(ExternalLookupFeedComponent);
    SchemaProbe probe;
    EXPECT_THAT(probe.Columns(Other(), kFieldTable.name), ElementsAreArray(ExpectedColumns(kFieldTable)));
    for (const TableDefinition& table : kLookupTables) {
        SCOPED_TRACE(table.name);
        EXPECT_THAT(probe.Columns(Other(), table.name), ElementsAreArray(ExpectedColumns(table)));
        EXPECT_THAT(probe.Indexes(Other(), table.name), ExpectedIndexes(table));
    }
    // The row guards against a drop and rebuild, which would leave the same shape but lose the
    // data. The columns left out take their defaults.
    Admin().Exec("INSERT INTO " + Other() + ".datafeedfield(featureid, prompt) VALUES(5, 'kept')");
    // The snapshot is taken after the insert and covers the whole database, so an extra table or
    // index from the second call would show too.
    const auto before = probe.Shape(Other());
    CreateTables(ExternalLookupFeedComponent);
    EXPECT_EQ(probe.Shape(Other()), before);
    // No WHERE is needed: SetUp dropped the table, so this is its only row.
    EXPECT_EQ(Admin().Scalar("SELECT prompt FROM " + Other() + ".datafeedfield"), "kept");
}

// Only asks by name whether the two members count as built. The test neither inserts nor removes a
// feed, so it says nothing about their effect.
TEST_F(DataFeedTablesTest, TheLifeCycleMembersAreBuilt) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_TRUE(visit->Features()->IsBuilt("DataFeeds.InitializeFeature"));
    EXPECT_TRUE(visit->Features()->IsBuilt("DataFeeds.DeleteFeature"));
}

} // namespace
} // namespace wq::test
