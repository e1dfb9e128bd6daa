#pragma once
// The feature tree of the property-layer tests with empty layout tables: elements, zones and
// cache rows are made in SQL or through the layout manager of a visit.

#include "tests/support/FeatureTreeFixture.h"

#include "core/features/Features.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/layouts/LayoutZone.h"

#include <string>
#include <vector>

namespace wq::test {

class LayoutTest : public FeatureTreeTest {
protected:
    void SetUp() override {
        FeatureTreeTest::SetUp();
        for (const char* table :
             {"layoutelement", "layoutzone", "elementpermission", "layoutzonenavlevel", "textcache", "image", "text",
              "css", "cssdependancy", "tagdependancy", "security", "usergroup", "group_table"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
    }

    static std::string Id(long id) { return std::to_string(id); }
    static std::shared_ptr<wq::Layout> LayoutOf(wq::Visit& visit) { return visit.Features()->Layout(); }

    // An element row of the feature with further "column = value" assignments; its id.
    static long AddElement(long featureId, const std::string& assignments = {}) {
        Admin().Exec("INSERT INTO " + Db() + ".layoutelement(featureid, name) VALUES(" + Id(featureId) + ", 'E')");
        const long id = std::stol(Admin().Scalar("SELECT MAX(elementid) FROM " + Db() + ".layoutelement"));
        if (!assignments.empty()) {
            Admin().Exec("UPDATE " + Db() + ".layoutelement SET " + assignments + " WHERE elementid = " + Id(id));
        }
        return id;
    }
    // Sets the nine join columns of the element.
    static void SetJoins(long elementId, const std::vector<long>& joins) {
        std::string sets;
        for (std::size_t z = 0; z < joins.size(); ++z) {
            sets += (sets.empty() ? "" : ", ") + std::string("zone") + std::to_string(z + 1) + "join = " + Id(joins[z]);
        }
        Admin().Exec("UPDATE " + Db() + ".layoutelement SET " + sets + " WHERE elementid = " + Id(elementId));
    }
    static std::string Joins(long elementId) {
        return Admin().Scalar("SELECT CONCAT_WS(',', zone1join, zone2join, zone3join, zone4join, zone5join, "
                              "zone6join, zone7join, zone8join, zone9join) FROM " +
                              Db() + ".layoutelement WHERE elementid = " + Id(elementId));
    }
    // A zone row of the element; its id.
    static long AddZone(long elementId, long zone, const std::string& assignments = {}) {
        Admin().Exec("INSERT INTO " + Db() + ".layoutzone(elementid, zone) VALUES(" + Id(elementId) + ", " + Id(zone) +
                     ")");
        const long id = std::stol(Admin().Scalar("SELECT MAX(zoneid) FROM " + Db() + ".layoutzone"));
        if (!assignments.empty()) {
            Admin().Exec("UPDATE " + Db() + ".layoutzone SET " + assignments + " WHERE zoneid = " + Id(id));
        }
        return id;
    }
    static std::string CachedHtml(long elementId) {
        return Admin().Scalar("SELECT GROUP_CONCAT(text) FROM " + Db() +
                              ".textcache WHERE type = 0 AND ref1 = " + Id(elementId));
    }
};

} // namespace wq::test
