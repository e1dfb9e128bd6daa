// A site tree for the navigation reads, with groups, users and computed permission sets written
// in SQL (each feature has its settings and permission set, so nothing is built while reading):
//
//   Site (0, site feature; set "all")
//   ├── S1 section                          sequence 1
//   │   ├── A                               1
//   │   ├── B   hidden                      2
//   │   └── C                               3
//   ├── S2 section                          2
//   │   ├── D   dead link                   1
//   │   ├── E   only staff may view         2
//   │   └── F   members denied, staff granted  3
//   └── T                                   3
//
// Permission sets of "View Page" (and "Edit Page" for members on every page of set "all"):
// "all" grants members and staff; "staff" grants staff only; "denied" holds a deny row for
// members and a grant for staff. Users: `member` (members), `both` (members and staff), the
// webmaster (webmaster group).
#pragma once

#include "tests/support/FeatureTreeFixture.h"
#include "tests/support/RecordsetRows.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wq::test {

// SetUp writes the tree through Admin() and keeps the generated ids in the public members. A test
// then opens a visit, gets users and features from it through UserOf and FeatureOf, and compares
// what the navigation reads return with these ids. Outline turns a returned document into indented
// names, so a whole tree can be compared in one matcher.
class NavigationTest : public FeatureTreeTest {
protected:
    void SetUp() override {
        FeatureTreeTest::SetUp();
        for (const char* table : {"security", "usergroup", "group_table", "grantpermission", "permission", "text"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        // The fixture's own tree replaces the base tree's rows.
        Admin().Exec("DELETE FROM " + Db() + ".navigation");
        // Site and layout come from the base fixture and stay. Their rows are given new caches
        // below.
        Admin().Exec("DELETE FROM " + Db() + ".feature WHERE featureid NOT IN(" + Id(site) + ", " + Id(layout) + ")");

        // Groups and permissions come before the sets, since each grant row stores the ids of
        // both.
        webmasterGroup = AddGroup("webmaster", true);
        members = AddGroup("members");
        staff = AddGroup("staff");
        viewPage = AddPermission("View Page");
        editPage = AddPermission("Edit Page");
        allSet = AddPermissionSet({{viewPage, members, false}, {viewPage, staff, false}, {editPage, members, false}});
        staffSet = AddPermissionSet({{viewPage, staff, false}});
        deniedSet = AddPermissionSet({{viewPage, members, true}, {viewPage, staff, false}});
        // Must run while site and layout are the remaining feature rows: after the pages are added
        // it would overwrite the sets of E and F with allSet.
        Admin().Exec("UPDATE " + Db() + ".feature SET settingcacheid = 1, permissioncacheid = " + Id(allSet));

        s1 = Page("S1", SectionComponent, "section = -1");
        a = Page("A");
        b = Page("B", SecurePageComponent, "hidden = -1");
        c = Page("C");
        s2 = Page("S2", SectionComponent, "section = -1");
        d = Page("D", SecurePageComponent, "deadlink = -1");
        // Page has already written permissioncacheid = allSet, so this later assignment in the
        // same list is the one that has to hold for E, and likewise for F.
        e = Page("E", SecurePageComponent, "permissioncacheid = " + Id(staffSet));
        f = Page("F", SecurePageComponent, "permissioncacheid = " + Id(deniedSet));
        t = Page("T");
        // Arguments are feature id, parent navigation id (0 at the top), level, sequence among
        // siblings, and the comma-enclosed path above the row. The path leaves out the row's own
        // id: with S1 at navigation id 7, A gets ",0,7,". Parents are added first because their
        // children need the generated id.
        s1Nav = AddNavigation(s1, 0, 1, 1, ",0,");
        aNav = AddNavigation(a, s1Nav, 2, 1, ",0," + Id(s1Nav) + ",");
        bNav = AddNavigation(b, s1Nav, 2, 2, ",0," + Id(s1Nav) + ",");
        cNav = AddNavigation(c, s1Nav, 2, 3, ",0," + Id(s1Nav) + ",");
        s2Nav = AddNavigation(s2, 0, 1, 2, ",0,");
        dNav = AddNavigation(d, s2Nav, 2, 1, ",0," + Id(s2Nav) + ",");
        eNav = AddNavigation(e, s2Nav, 2, 2, ",0," + Id(s2Nav) + ",");
        fNav = AddNavigation(f, s2Nav, 2, 3, ",0," + Id(s2Nav) + ",");
        tNav = AddNavigation(t, 0, 1, 3, ",0,");
        Admin().Exec("UPDATE wq_wendquill.site SET defaultfeatureid = " + Id(t) + " WHERE siteid = " + Id(kSite));

        memberId = AddUser("member", {members});
        bothId = AddUser("both", {members, staff});
        webmasterId = AddUser("webmaster", {webmasterGroup});
    }

    static std::string Id(long id) { return std::to_string(id); }

    // Adds the feature row alone; the page enters the tree with AddNavigation. `more` continues
    // the same assignment list, so it starts without a comma. The name is put between quotes as it
    // is and must hold no quote.
    long Page(const std::string& name, long componentId = SecurePageComponent, const std::string& more = {}) {
        return AddFeature(componentId, "featurename = '" + name + "', settingcacheid = 1, permissioncacheid = " +
                                           Id(allSet) + (more.empty() ? "" : ", " + more));
    }
    long AddGroup(const std::string& name, bool top = false) {
        Admin().Exec("INSERT INTO " + Db() + ".group_table(groupname, displayname, sequence, fixedtopgroup) VALUES('" +
                     name + "', '" + name + "', 1, " + (top ? "-1" : "0") + ")");
        // Reading the highest id back gives the new row only while ids ascend and nothing else
        // inserts in between. The other Add helpers here rely on the same.
        return std::stol(Admin().Scalar("SELECT MAX(groupid) FROM " + Db() + ".group_table"));
    }
    long AddPermission(const std::string& name) {
        Admin().Exec("INSERT INTO " + Db() + ".permission(permissionname) VALUES('" + name + "')");
        return std::stol(Admin().Scalar("SELECT MAX(permissionid) FROM " + Db() + ".permission"));
    }
    // A deny row is stored with deny = -1. The visible-page filter keeps rows with deny = 0, so a
    // deny row gives no access itself but leaves another group's grant intact; this is how `both`
    // reaches F.
    struct Grant {
        long permissionId;
        long groupId;
        bool deny;
    };
    // A permission cache of the grants; its id.
    long AddPermissionSet(const std::vector<Grant>& grants) {
        // The cache row comes first because the link rows below need its id. An empty list still
        // returns a valid id, of a set that grants nothing.
        Admin().Exec("INSERT INTO " + Db() + ".cache(type, componentid) VALUES(2, 400)");
        const long cacheId = std::stol(Admin().Scalar("SELECT MAX(cacheid) FROM " + Db() + ".cache"));
        for (const Grant& grant : grants) {
            Admin().Exec("INSERT INTO " + Db() + ".grantpermission(permissionid, groupid, deny) VALUES(" +
                         Id(grant.permissionId) + ", " + Id(grant.groupId) + ", " + (grant.deny ? "-1" : "0") + ")");
            // Links the grant inserted just above, found as the highest id. Inserting all grants
            // first and linking afterwards would link the last one repeatedly.
            Admin().Exec("INSERT INTO " + Db() + ".cachegrantpermission(cacheid, grantpermissionid) SELECT " +
                         Id(cacheId) + ", MAX(grantpermissionid) FROM " + Db() + ".grantpermission");
        }
        return cacheId;
    }
    long AddUser(const std::string& name, const std::vector<long>& groups) {
        Admin().Exec("INSERT INTO " + Db() + ".security(username, password, created) VALUES('" + name +
                     "', 'x', NOW())");
        const long id = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
        for (const long group : groups) {
            // The wide validity range keeps the membership in force whatever the date of the test
            // run.
            Admin().Exec("INSERT INTO " + Db() + ".usergroup(userid, groupid, validfrom, validuntil) VALUES(" + Id(id) +
                         ", " + Id(group) + ", '1000-01-01', '3000-01-01')");
        }
        return id;
    }

    static std::shared_ptr<User> UserOf(wq::Visit& visit, long userId) { return visit.Users()->GetUser(kSite, userId); }
    static std::shared_ptr<Feature> FeatureOf(wq::Visit& visit, long featureId) {
        return visit.Features()->GetFeature(featureId);
    }

    // The names of the features of a document's `Link` elements in document order, each indented
    // by its depth ("S1", " A").
    std::vector<std::string> Outline(const platform::XmlDocumentPtr& document) {
        std::vector<std::string> lines;
        if (!document) {
            // A marker line instead of an empty list, so a missing document can't pass for a tree
            // without links.
            return {"(no document)"};
        }
        // The root element itself gives no line; its `Link` children stand at depth 0.
        Walk(*document->documentElement(), 0, lines);
        return lines;
    }
    // Writes a link before its children and descends through `Link` elements only, so a link
    // nested in some other element would not be listed.
    void Walk(const platform::XmlNode& node, int depth, std::vector<std::string>& lines) {
        for (auto child = node.firstChild(); child; child = child->nextSibling()) {
            if (child->nodeType() == platform::NODE_ELEMENT && child->nodeName() == "Link") {
                lines.push_back(std::string(depth, ' ') + NameOf(*child));
                Walk(*child, depth + 1, lines);
            }
        }
    }
    std::string NameOf(const platform::XmlNode& link) {
        const long featureId = std::stol(link.getAttribute("FeatureId").value_or("0"));
        const std::string name =
            Admin().Scalar("SELECT featurename FROM " + Db() + ".feature WHERE featureid = " + Id(featureId));
        // Record links carry the feature id of the page they belong to, so the name alone can't
        // tell them apart. With S1 at navigation id 7, its first record link reads "S1#_7o0_7o1".
        return link.getAttribute("encoded") ? name + "#" + link.getAttribute("LinkId").value_or("") : name;
    }

public:
    // Public because tests form pointers to these members through the fixture class
    // (`&T::memberId`). From the class TEST_F derives, C++ refuses that for protected members.
    long webmasterGroup = 0, members = 0, staff = 0, viewPage = 0, editPage = 0;
    long allSet = 0, staffSet = 0, deniedSet = 0;
    long s1 = 0, a = 0, b = 0, c = 0, s2 = 0, d = 0, e = 0, f = 0, t = 0;
    // Navigation ids, not to be mixed up with the feature ids above: the calls take one or the
    // other, as GetAncestorsFromId does by its flag.
    long s1Nav = 0, aNav = 0, bNav = 0, cNav = 0, s2Nav = 0, dNav = 0, eNav = 0, fNav = 0, tNav = 0;
    long memberId = 0, bothId = 0, webmasterId = 0;
};

} // namespace wq::test
