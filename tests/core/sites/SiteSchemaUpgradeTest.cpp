// A new site database against an old one brought forward by the site-schema steps of the update
// component: on every table and column both define they must agree, apart from the differences
// listed here, which the upgrade steps themselves cause.
#include "tests/support/SchemaProbe.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "update/Schema.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace wq::test {
namespace {

// Two sites are created the same way; MakeOld strips one of them back, the upgrade steps run on
// it, and both schemas are then read through SchemaProbe into nested maps of text. The test
// compares the maps in both directions and collects every mismatch as a line of text instead of
// stopping at the first. That collection must equal a fixed list, so a new difference fails the
// test and so does a listed one that disappears. The order matters: MakeOld has to run before the
// steps, and the schemas are read only after them.
constexpr long kNew = 91005;
constexpr long kOld = 91006;

std::string Db(long id) {
    // For 91005 this gives wq_91005.
    return "wq_" + std::to_string(id);
}

// table -> column -> the column's text
std::map<std::string, std::map<std::string, std::string>> Columns(long id) {
    std::map<std::string, std::map<std::string, std::string>> columns;
    for (const ColumnShape& column : SchemaProbe().ColumnShapes(Db(id))) {
        // The outer operator[] creates the table's entry on its first column, so a table is
        // present here only if the probe returned a column for it.
        columns[column.table][column.name] = column.Text();
    }
    return columns;
}

// table -> index -> the index's text
std::map<std::string, std::map<std::string, std::string>> Indexes(long id) {
    std::map<std::string, std::map<std::string, std::string>> indexes;
    for (const IndexShape& index : SchemaProbe().IndexShapes(Db(id))) {
        // A table without indexes gets no entry at all, which is why the index comparison has to
        // allow for a table that is not found.
        indexes[index.table][index.name] = index.Text();
    }
    return indexes;
}

// Takes out of a new site database what the site-schema steps add, so that it stands for a
// database made before them: their tables, their columns and their indexes; and gives the float
// columns the FLOAT type they had.
void MakeOld(long id) {
    // The trailing dot makes each name below fully qualified, such as wq_91006.textcache, so no
    // statement depends on a selected database.
    const std::string d = Db(id) + ".";
    for (const char* table :
         {"textcache", "searchlog", "performanceblock", "featureperformanceday", "userperformanceday", "taskstatus",
          "plaintext", "accountproportion", "settingcountry", "eventdelay", "eventwakeup", "eventpartproperty",
          "eventpartpropertyvalue", "featuresetting", "featurenamevalue", "textembed", "textembedproperty",
          "regularexpression", "htmlcache"}) {
        // There is no IF EXISTS, so the server rejects the statement for a table that a new site
        // does not have; the list has to match the tables of a new site.
        SiteDatabaseFixture::Admin().Exec("DROP TABLE " + d + table);
    }
    const std::map<std::string, std::vector<std::string>> addedColumns = {
        {"layoutzone",
         {"navroot", "navoffset", "navdepth", "startshowdelay", "startfadein", "starthidedelay", "startfadeout",
          "inlinechildnav"}},
        {"security",
         {"validationstate", "validated", "address1", "address2", "town", "county", "receiveemails", "referalid"}},
        {"layoutelement", {"showtype"}},
        {"setting", {"float_value", "textlen"}},
        {"feature",
         {"hidden", "redirecttype", "blankcontent", "inlinechildnav", "permissioncacheid", "stylecacheid",
          "redirectlinktype"}},
        {"userlock", {"subfeatureid"}},
        {"navigation", {"xmlmappriority", "xmlmaplastmod", "xmlmapchangefreq", "xmlmaplastmodspec", "xmlmapignore"}},
        {"usergroup", {"validfrom", "validuntil"}},
        {"tag", {"media", "subownerid", "cssorder"}},
        {"email", {"personalized", "adddefaultparentparams"}},
        {"eventpart", {"copiedeventpartid"}},
        {"text", {"publishfuturepermission"}},
        {"image", {"title"}},
    };
    // Dropping a column also takes it out of its indexes, and an index left without columns goes
    // with it. That is how referalid_idx disappears from the old database without being named
    // here.
    for (const auto& [table, columns] : addedColumns) {
        std::string alter;
        for (const auto& column : columns) {
            // For setting this builds " DROP COLUMN float_value, DROP COLUMN textlen". The
            // parentheses are needed because + binds tighter than ?:, and without them the first
            // column's name would be lost. A table with an empty column list would yield an ALTER
            // TABLE with no action.
            alter += (alter.empty() ? " DROP COLUMN " : ", DROP COLUMN ") + column;
        }
        SiteDatabaseFixture::Admin().Exec("ALTER TABLE " + d + table + alter);
    }
    // These indexes are dropped by name because their columns stay in the tables.
    SiteDatabaseFixture::Admin().Exec(
        {"ALTER TABLE " + d + "cachegrantpermission DROP INDEX cacheid_idx",
         "ALTER TABLE " + d + "cachesetting DROP INDEX cacheid_idx, DROP INDEX settingid_idx",
         "ALTER TABLE " + d + "featurecache DROP INDEX featureid_idx, DROP INDEX cacheid_idx",
         "ALTER TABLE " + d +
             "accesscodeaccount MODIFY COLUMN associatepercentage FLOAT "
             "DEFAULT 0 NOT NULL",
         "ALTER TABLE " + d + "attribute MODIFY COLUMN value VARCHAR(100) DEFAULT '' NOT NULL"});
}

class SiteSchemaUpgradeTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so a second test added here would find kOld as the first one
    // left it.
    static void SetUpTestSuite() {
        SiteDatabaseFixture::CreateMasterDatabase();
        SiteDatabaseFixture::CreateSite(kNew);
        SiteDatabaseFixture::CreateSite(kOld);
    }
    static void TearDownTestSuite() {
        SiteDatabaseFixture::DropSite(kNew);
        SiteDatabaseFixture::DropSite(kOld);
        SiteDatabaseFixture::DropMasterDatabase();
    }
};

TEST_F(SiteSchemaUpgradeTest, AnUpgradedDatabaseAgreesWithANewOneButForTheKnownDifferences) {
    MakeOld(kOld);
    {
        // The block ends the visit before the schemas are read. The schema holds the visit's raw
        // pointer, so it is declared second and destroyed first.
        auto visit = SiteDatabaseFixture::MasterVisit();
        update::Schema schema(visit.get());
        update::RunSiteSchemaSteps(schema, kOld, update::StepSelection{0.0});
        // A failed ASSERT leaves the test here, so a visit that shut down is not followed by a
        // long list of differences.
        ASSERT_FALSE(visit->IsShutDown());
    }

    std::vector<std::string> differences;
    const auto fresh = Columns(kNew);
    const auto upgraded = Columns(kOld);
    // The loop below walks only the new database's tables. With equal counts, an extra table in
    // the upgraded one implies a missing one, which the loop reports.
    EXPECT_EQ(upgraded.size(), fresh.size());
    for (const auto& [table, columns] : fresh) {
        auto other = upgraded.find(table);
        if (other == upgraded.end()) {
            differences.push_back(table + ": missing after the upgrade");
            // One line stands for the whole missing table, and other must not be dereferenced
            // below.
            continue;
        }
        for (const auto& [column, definition] : columns) {
            auto it = other->second.find(column);
            if (it == other->second.end()) {
                differences.push_back(table + "." + column + ": missing after the upgrade");
            } else if (it->second != definition) {
                differences.push_back(table + "." + column + ": new " + definition + ", upgraded " + it->second);
            }
        }
        for (const auto& [column, definition] : other->second) {
            if (!columns.count(column)) {
                differences.push_back(table + "." + column + ": only after the upgrade");
            }
        }
    }
    const auto freshIndexes = Indexes(kNew);
    const auto upgradedIndexes = Indexes(kOld);
    // This pass reports extra and differing indexes; the next reports only missing ones, so a
    // differing index is not listed twice.
    for (const auto& [table, indexes] : upgradedIndexes) {
        auto other = freshIndexes.find(table);
        for (const auto& [name, definition] : indexes) {
            if (other == freshIndexes.end() || !other->second.count(name)) {
                differences.push_back(table + " index " + name + "(" + definition + "): only after the upgrade");
            } else if (other->second.at(name) != definition) {
                differences.push_back(table + " index " + name + ": new " + other->second.at(name) + ", upgraded " +
                                      definition);
            }
        }
    }
    for (const auto& [table, indexes] : freshIndexes) {
        for (const auto& [name, definition] : indexes) {
            auto other = upgradedIndexes.find(table);
            if (other == upgradedIndexes.end() || !other->second.count(name)) {
                differences.push_back(table + " index " + name + "(" + definition + "): missing after the upgrade");
            }
        }
    }

    // The upgrade steps define these four differently from the new database's tables: the upgrade
    // indexes feature.hidden, adds layoutzone.navdepth with the default 1, turns the FLOAT
    // xmlmappriority into a DOUBLE with the default 0, and adds security.referalid without its
    // index.
    const std::vector<std::string> known = {
        "layoutzone.navdepth: new int(11)|0|NO, upgraded int(11)|1|NO",
        "navigation.xmlmappriority: new double|0.5|NO, upgraded double|0|NO",
        "feature index hidden_idx(hidden): only after the upgrade",
        "security index referalid_idx(referalid): missing after the upgrade",
    };
    // Comparing as sets makes the order in which differences were found irrelevant, and a failure
    // prints both complete lists.
    EXPECT_EQ(std::set<std::string>(differences.begin(), differences.end()),
              std::set<std::string>(known.begin(), known.end()));
}

} // namespace
} // namespace wq::test
