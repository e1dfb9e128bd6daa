#pragma once
// A site with installation files and a small page tree, for the tests of the property layer
// (templates, computed sets, overrides, settings, styles, navigation edits):
//
//   site feature (component 0, mandatory)          layout feature (300, no navigation row)
//   ├── section (500)                              top level, sequence 1
//   │   ├── page A (400)                           sequence 1
//   │   └── page B (400)                           sequence 2
//   └── login page (100)                           top level, sequence 2
//
// Features and navigation rows are written in SQL; the templates of a component come from
// style.CreateTemplate and Settings.CreateTemplate (the installed component files) and are linked
// to the site feature with Templates.SetFeatureTemplate_WithSiteId. Every test starts from an
// empty property store and an empty g folder.

#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TempFolder.h"

#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Templates.h"
#include "core/styles/Settings.h"
#include "core/styles/style.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace wq::test {

class FeatureTreeTest : public SiteDatabaseTest {
protected:
    static constexpr long kSite = SiteId();

    void SetUp() override {
        SiteDatabaseFixture::AddSiteRow(kSite);
        for (const char* table :
             {"feature", "navigation", "template", "featuretemplate", "override", "cache", "featurecache",
              "cacheattribute", "cachesetting", "cachegrantpermission", "tag", "attribute", "setting", "settingcountry",
              "taskstatus", "featurenamevalue", "featuresetting", "plaintext", "removedfeature"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        std::filesystem::remove_all(SiteFolder());
        std::filesystem::remove_all(Root() / "errors");
        site = AddFeature(SiteComponent, "mandatory = -1, featurename = 'Site'");
        layout = AddFeature(LayoutComponent, "featurename = 'Layout'");
        section = AddFeature(SectionComponent, "section = -1, featurename = 'Section'");
        pageA = AddFeature(SecurePageComponent, "featurename = 'Page A'");
        pageB = AddFeature(SecurePageComponent, "featurename = 'Page B'");
        login = AddFeature(LoginComponent, "featurename = 'Log in'");
        sectionNav = AddNavigation(section, 0, 1, 1, ",0,");
        pageANav = AddNavigation(pageA, sectionNav, 2, 1, ",0," + std::to_string(sectionNav) + ",");
        pageBNav = AddNavigation(pageB, sectionNav, 2, 2, ",0," + std::to_string(sectionNav) + ",");
        loginNav = AddNavigation(login, 0, 1, 2, ",0,");
        Admin().Exec("UPDATE wq_wendquill.site SET sitefeatureid = " + std::to_string(site) +
                     ", layoutfeatureid = " + std::to_string(layout) + " WHERE siteid = " + std::to_string(kSite));
    }

    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }
    static std::string Db() { return "wq_" + std::to_string(kSite); }
    static ScopedVisit Visit() { return SiteDatabaseFixture::SiteVisit(kSite); }
    static std::filesystem::path Root() { return SiteDatabaseFixture::UseTestInstallation(); }
    static std::filesystem::path SiteFolder() { return Root() / "wwwroot" / "sites" / std::to_string(kSite); }
    static std::filesystem::path GFolder() { return SiteFolder() / "g"; }

    // Everything the visits of the test reported (the error logs of the installation).
    static std::string ErrorLog() {
        std::string log;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Root() / "errors", ec)) {
            log += FileContents(entry.path());
        }
        return log;
    }

    // A feature row of the component with further "column = value" assignments; its id.
    static long AddFeature(long componentId, const std::string& assignments = {}) {
        Admin().Exec("INSERT INTO " + Db() + ".feature(componentid) VALUES(" + std::to_string(componentId) + ")");
        const long id = std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + Db() + ".feature"));
        if (!assignments.empty()) {
            Admin().Exec("UPDATE " + Db() + ".feature SET " + assignments + " WHERE featureid = " + std::to_string(id));
        }
        return id;
    }
    // A navigation row of the feature whose ancestors are the parent's followed by its own id; its id.
    static long AddNavigation(long featureId, long parentId, long level, long sequence,
                              const std::string& parentAncestors) {
        Admin().Exec("INSERT INTO " + Db() + ".navigation(featureid, parentid, level, sequence) VALUES(" +
                     std::to_string(featureId) + ", " + std::to_string(parentId) + ", " + std::to_string(level) + ", " +
                     std::to_string(sequence) + ")");
        const long id = std::stol(Admin().Scalar("SELECT MAX(navigationid) FROM " + Db() + ".navigation"));
        Admin().Exec("UPDATE " + Db() + ".navigation SET ancestors = '" + parentAncestors + std::to_string(id) +
                     ",' WHERE navigationid = " + std::to_string(id));
        return id;
    }

    // The style and settings templates of the component, made from its installed files and linked
    // to the site feature; {style template, settings template}.
    std::pair<long, long> InstallTemplates(wq::Visit& visit, long componentId) const {
        auto component = visit.Components()->GetComponent(componentId);
        const long styleId = visit.Style()->CreateTemplate(kSite, *component);
        const long settingsId = visit.Settings()->CreateTemplate(kSite, componentId);
        visit.Templates()->SetFeatureTemplate_WithSiteId(kSite, site, componentId, styleId, SettingType::Style);
        visit.Templates()->SetFeatureTemplate_WithSiteId(kSite, site, componentId, settingsId, SettingType::Settings);
        return {styleId, settingsId};
    }
    // The templates of the tree's components 500, 400, 100 and 300.
    void InstallTreeTemplates(wq::Visit& visit) const {
        for (const long componentId : {SectionComponent, SecurePageComponent, LoginComponent, LayoutComponent}) {
            InstallTemplates(visit, componentId);
        }
    }

    // A catalogue component of the test (a row of wq_wendquill.component) whose files are written
    // into the installation's components folder; an empty text writes no file.
    static void AddTestComponent(long componentId, const std::string& folder, const std::string& settingsXml,
                                 const std::string& styleXml = {}) {
        Admin().Exec("REPLACE INTO wq_wendquill.component(componentid, componentname, foldername, componentfile, "
                     "available, published) VALUES(" +
                     std::to_string(componentId) + ", 'Test " + folder + "', '" + folder + "', '" + folder +
                     ".wq', -1, -1)");
        const std::filesystem::path path = Root() / "components" / folder;
        std::filesystem::create_directories(path);
        if (!settingsXml.empty()) {
            std::ofstream(path / "settings.xml", std::ios::binary) << settingsXml;
        }
        if (!styleXml.empty()) {
            std::ofstream(path / "style.xml", std::ios::binary) << styleXml;
        }
    }

    // A column of a feature row, as text.
    static std::string FeatureColumn(long featureId, const std::string& column) {
        return Admin().Scalar("SELECT " + column + " FROM " + Db() +
                              ".feature WHERE featureid = " + std::to_string(featureId));
    }
    static long Count(const std::string& tableAndCondition) {
        return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + tableAndCondition));
    }

    long site = 0, layout = 0, section = 0, pageA = 0, pageB = 0, login = 0;
    long sectionNav = 0, pageANav = 0, pageBNav = 0, loginNav = 0;
};

} // namespace wq::test
