// One fresh site database and a temporary installation for the tests of the features folder,
// with feature and navigation rows written in SQL.
#pragma once

#include "tests/support/SiteDatabaseFixture.h"

#include <filesystem>
#include <string>

namespace wq::test {

inline AdminConnection& Admin() {
    return SiteDatabaseFixture::Admin();
}

class FeaturesTestBase : public SiteDatabaseTest {
protected:
    void SetUp() override {
        SiteDatabaseFixture::AddSiteRow(SiteId());
        Admin().Exec({"DELETE FROM wq_91001.feature", "DELETE FROM wq_91001.navigation",
                      "DELETE FROM wq_91001.featuresetting", "DELETE FROM wq_91001.plaintext",
                      "DELETE FROM wq_91001.taskstatus", "DELETE FROM wq_91001.image",
                      "DELETE FROM wq_91001.searchlog"});
        std::filesystem::remove_all(SiteFolder());
    }

    static std::filesystem::path SiteFolder() {
        return std::filesystem::path(SiteDatabaseFixture::UseTestInstallation()) / "wwwroot" / "sites" /
               std::to_string(SiteId());
    }
    // A feature row of the component, with further "column = value" assignments; its id.
    static long AddFeature(long componentId, const std::string& assignments = {}) {
        Admin().Exec("INSERT INTO wq_91001.feature(componentid) VALUES(" + std::to_string(componentId) + ")");
        const long id = std::stol(Admin().Scalar("SELECT MAX(featureid) FROM wq_91001.feature"));
        if (!assignments.empty()) {
            Admin().Exec("UPDATE wq_91001.feature SET " + assignments + " WHERE featureid = " + std::to_string(id));
        }
        return id;
    }
    // A navigation row of the feature; its id.
    static long AddNavigation(long featureId, long parentId, long level, long sequence, const std::string& ancestors) {
        Admin().Exec("INSERT INTO wq_91001.navigation(featureid, parentid, level, sequence, ancestors) VALUES(" +
                     std::to_string(featureId) + ", " + std::to_string(parentId) + ", " + std::to_string(level) + ", " +
                     std::to_string(sequence) + ", '" + ancestors + "')");
        return std::stol(Admin().Scalar("SELECT MAX(navigationid) FROM wq_91001.navigation"));
    }
};

} // namespace wq::test
