// Computed property sets: which sets each form of ClearCaches drops (a navigation subtree, one
// feature, the site feature, one component), what dropping a set removes (its rows, the feature
// columns, the CSS files of style sets), and the filling-in of missing sets below a node.
#include "tests/support/FeatureTreeFixture.h"

#include "core/features/Cache.h"
#include "core/styles/Permissions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CacheTest : public FeatureTreeTest {
protected:
    // A set of the type and component linked to the features, with one member row; the first
    // feature keeps it in its column when `own`. Style sets get their CSS files.
    long AddSet(SettingType type, long componentId, std::initializer_list<long> features, bool own) {
        const long typeNumber = static_cast<long>(type);
        Admin().Exec("INSERT INTO " + Db() + ".cache(type, componentid) VALUES(" + std::to_string(typeNumber) + ", " +
                     std::to_string(componentId) + ")");
        const long id = std::stol(Admin().Scalar("SELECT MAX(cacheid) FROM " + Db() + ".cache"));
        for (const long feature : features) {
            Admin().Exec("INSERT INTO " + Db() + ".featurecache(featureid, cacheid) VALUES(" + std::to_string(feature) +
                         ", " + std::to_string(id) + ")");
        }
        const char* member[] = {"cacheattribute(cacheid, attributeid)", "cachesetting(cacheid, settingid)",
                                "cachegrantpermission(cacheid, grantpermissionid)"};
        const char* column[] = {"stylecacheid", "settingcacheid", "permissioncacheid"};
        Admin().Exec("INSERT INTO " + Db() + "." + member[typeNumber] + " VALUES(" + std::to_string(id) + ", 1)");
        if (own) {
            Admin().Exec("UPDATE " + Db() + ".feature SET " + column[typeNumber] + " = " + std::to_string(id) +
                         " WHERE featureid = " + std::to_string(*features.begin()));
        }
        if (type == SettingType::Style) {
            std::filesystem::create_directories(GFolder() / std::to_string(id));
            for (const char* suffix : {"ie.css", "email.css", "-editorie.css", "-editoremail.css"}) {
                std::ofstream(GFolder() / (std::to_string(id) + suffix)) << "x";
            }
        }
        return id;
    }
    std::set<long> Remaining() {
        std::set<long> ids;
        for (const std::string& id : Admin().Rows("SELECT cacheid FROM " + Db() + ".cache")) {
            ids.insert(std::stol(id));
        }
        return ids;
    }
};

TEST_F(CacheTest, EachFormOfClearCachesDropsItsSets) {
    struct Case {
        const char* name;
        long featureId;
        long componentId;
        SettingType type;
        bool byNode;              // the section's navigation id
        std::vector<int> dropped; // indexes into the sets made below
    };
    // The sets: 0 settings/400 shared by A, B and the log-in page outside the section; 1 style/400 of
    // A; 2 settings/500 of the section; 3 permissions/100 of the log-in page; 4 settings/400 of the
    // section; 5 settings/0 of the site feature.
    const Case cases[] = {
        {"the section's subtree, every type", 0, 0, SettingType::AllSettingTypes, true, {0, 1, 2, 4}},
        {"the subtree of A, found by its feature", -1, 0, SettingType::AllSettingTypes, false, {0, 1}},
        {"the subtree, one component and type", 0, 400, SettingType::Style, true, {1}},
        {"the site feature: every feature, filtered", -2, 400, SettingType::Settings, false, {0, 4}},
        {"the site feature, no filter", -2, 0, SettingType::AllSettingTypes, false, {0, 1, 2, 3, 4, 5}},
        {"a feature without navigation row: itself", -3, 0, SettingType::AllSettingTypes, false, {}},
        {"one component across the site", 0, 500, SettingType::AllSettingTypes, false, {2}},
        {"component 0 in the component form", 0, 0, SettingType::AllSettingTypes, false, {5}},
        {"nothing of the component", 0, 900, SettingType::AllSettingTypes, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<long> sets = {
            AddSet(SettingType::Settings, 400, {pageA, pageB, login}, true),
            AddSet(SettingType::Style, 400, {pageA}, true),
            AddSet(SettingType::Settings, 500, {section}, true),
            AddSet(SettingType::Permissions, 100, {login}, true),
            AddSet(SettingType::Settings, 400, {section}, false),
            AddSet(SettingType::Settings, 0, {site}, true),
        };
        const long featureId = c.featureId == -1 ? pageA : c.featureId == -2 ? site : c.featureId == -3 ? layout : 0;
        auto visit = Visit();
        visit->Cache()->ClearCaches(kSite, featureId, c.componentId, c.type, c.byNode ? sectionNav : 0);
        std::set<long> expected(sets.begin(), sets.end());
        for (const int index : c.dropped) {
            expected.erase(sets[static_cast<std::size_t>(index)]);
        }
        EXPECT_EQ(Remaining(), expected);
        // A dropped set loses every link, also that of a feature outside the selection.
        EXPECT_EQ(Count("featurecache fc LEFT JOIN " + Db() +
                        ".cache c ON fc.cacheid = c.cacheid WHERE c.cacheid IS "
                        "NULL"),
                  0);
        EXPECT_FALSE(visit->IsShutDown());
    }
}

TEST_F(CacheTest, ASingleTypeTouchesOnlyItsOwnMembersAndColumnAndAStyleSetItsFiles) {
    const long style = AddSet(SettingType::Style, 400, {pageA}, true);
    const long settings = AddSet(SettingType::Settings, 400, {pageA}, true);
    auto visit = Visit();
    visit->Cache()->ClearCaches(kSite, pageA, 400, SettingType::Style, 0);
    EXPECT_EQ(Remaining(), std::set<long>{settings});
    EXPECT_EQ(FeatureColumn(pageA, "stylecacheid"), "0");
    EXPECT_EQ(FeatureColumn(pageA, "settingcacheid"), std::to_string(settings));
    EXPECT_EQ(Count("cacheattribute"), 0);
    EXPECT_EQ(Count("cachesetting"), 1);
    const std::string id = std::to_string(style);
    for (const std::string& name :
         {id + "ie.css", id + "email.css", id, id + "-editorie.css", id + "-editoremail.css"}) {
        EXPECT_FALSE(std::filesystem::exists(GFolder() / name)) << name;
    }

    // Every type: every member table and column.
    const long permissions = AddSet(SettingType::Permissions, 400, {pageA}, true);
    visit->Cache()->ClearCaches(kSite, pageA, 0, SettingType::AllSettingTypes, 0);
    EXPECT_THAT(Remaining(), IsEmpty());
    EXPECT_EQ(FeatureColumn(pageA, "settingcacheid") + FeatureColumn(pageA, "permissioncacheid"), "00");
    EXPECT_EQ(Count("cachesetting") + Count("cachegrantpermission"), 0);
    (void)permissions;
}

// A permissions model whose set builder records the features and builds only when told to.
struct BuildingPermissions : Permissions {
    std::vector<long>* built;
    bool writesColumn;
    BuildingPermissions(std::vector<long>* b, bool w) : built(b), writesColumn(w) {}
    long CreateCache(long featureId, long, long) override {
        built->push_back(featureId);
        if (writesColumn) {
            SiteDatabaseFixture::Admin().Exec("UPDATE wq_91001.feature SET permissioncacheid = 1 WHERE featureid = " +
                                              std::to_string(featureId));
        }
        return 1;
    }
};

TEST_F(CacheTest, MissingSetsBelowANodeAreBuiltUpToTheCount) {
    struct Case {
        const char* name;
        bool fromSection; // else from the top (node 0)
        long depth;
        long count;
        bool writesColumn;
        std::vector<int> built; // 0 section, 1 A, 2 B, 3 log-in
    };
    const Case cases[] = {
        {"count 0 builds one", true, 1, 0, true, {1}},
        {"count -1: until none is left", true, 1, -1, true, {1, 2}},
        {"the children of the top level", false, 1, -1, true, {0, 3}},
        {"three levels from the top", false, 3, -1, true, {0, 1, 2, 3}},
        {"a depth past the cap reaches every level", false, 100000, -1, true, {0, 1, 2, 3}},
        {"a builder that leaves the column at 0 cannot loop", false, 3, -1, false, {0, 1, 2, 3}},
        {"count 1 builds two", false, 3, 1, false, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<long> built;
        auto visit = Visit();
        visit->SetPermissionsFactory(
            [&built, &c] { return std::make_shared<BuildingPermissions>(&built, c.writesColumn); });
        visit->Cache()->CreateMissingCaches(c.fromSection ? sectionNav : 0, c.depth, c.count, SettingType::Permissions);
        std::vector<long> expected;
        const long features[] = {section, pageA, pageB, login};
        for (const int index : c.built) {
            expected.push_back(features[index]);
        }
        EXPECT_EQ(built, expected);
    }
}

TEST_F(CacheTest, MissingSettingsSetsAreBuiltByTheSettingsModel) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    visit->Cache()->CreateMissingCaches(sectionNav, 1, -1, SettingType::Settings);
    EXPECT_NE(FeatureColumn(pageA, "settingcacheid"), "0");
    EXPECT_NE(FeatureColumn(pageB, "settingcacheid"), "0");
    EXPECT_EQ(FeatureColumn(section, "settingcacheid"), "0");
    // Types other than settings and permissions build nothing.
    visit->Cache()->CreateMissingCaches(0, 1, -1, SettingType::Style);
    EXPECT_EQ(FeatureColumn(section, "stylecacheid"), "0");
}

} // namespace
} // namespace wq::test
