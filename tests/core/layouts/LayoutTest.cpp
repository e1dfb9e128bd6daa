// The layout manager: element creation and its one sequence over all features, the first-time
// configuration of a layout feature, removal with everything that hangs on an element (and of
// another feature's element, which changes nothing), and which elements a user sees.
#include "tests/core/layouts/LayoutFixture.h"

#include "core/features/Features.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// These tests drive the layout manager of a visit and check the rows it leaves in the element,
// zone, cache, tag, text and permission tables. Creation and first configuration write several
// tables together, and removal has to clear the same ones again, so most tests count rows
// afterwards. The listing tests compare element names in the order of the recordset, with users
// and their groups made directly in SQL.
class LayoutManagerTest : public LayoutTest {
protected:
    // Reads from the current record to the end, so the recordset is used up afterwards. A null
    // recordset gives an empty list, the same as one without records.
    static std::vector<std::string> Names(const std::shared_ptr<platform::Recordset>& rs) {
        std::vector<std::string> names;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            names.push_back(platform::CStr(rs->Fields()["name"].Value()));
        }
        return names;
    }
    // The groups are plain usergroup rows; an empty list makes a user who belongs to none.
    long AddUser(const std::string& name, const std::vector<long>& groups) {
        Admin().Exec("INSERT INTO " + Db() + ".security(username, password, created) VALUES('" + name +
                     "', 'x', NOW())");
        const long id = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
        for (const long group : groups) {
            Admin().Exec("INSERT INTO " + Db() + ".usergroup(userid, groupid) VALUES(" + Id(id) + ", " + Id(group) +
                         ")");
        }
        return id;
    }
};

TEST_F(LayoutManagerTest, CreatedElementsShareOneSequence) {
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    // An unknown position, or a known one in another case, gives a null pointer and writes no row.
    EXPECT_EQ(manager->CreateElement(layout, "Middle"), nullptr);
    EXPECT_EQ(manager->CreateElement(layout, "left"), nullptr);
    EXPECT_EQ(Count("layoutelement"), 0);
    // The three are made in turn over two features and get 1, 2 and 3, so the sequence is not
    // counted for each feature. Left and Right start as 177px by 100%, Top as 100% by 25px, and
    // the first column and row repeat these sizes.
    auto left = manager->CreateElement(layout, "Left");
    auto top = manager->CreateElement(section, "Top");
    auto right = manager->CreateElement(layout, "Right");
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', name, featureid, position, sequence, width, height, column1width, "
                             "row1height) FROM " +
                             Db() + ".layoutelement ORDER BY elementid"),
                ElementsAre("New Element|" + Id(layout) + "|Left|1|177px|100%|177px|100%",
                            "New Element|" + Id(section) + "|Top|2|100%|25px|100%|25px",
                            "New Element|" + Id(layout) + "|Right|3|177px|100%|177px|100%"));
    // Each comes with its cache row.
    EXPECT_EQ(CachedHtml(top->ElementId()), top->BuildLayoutHtml());
    // CreateElement stores the markup at once, unlike an element inserted in SQL, which has no
    // cache row until it is first read.
    EXPECT_EQ(Count("textcache"), 3);

    // Removing another feature's element id changes nothing.
    manager->RemoveElement(layout, top->ElementId());
    EXPECT_EQ(Count("layoutelement"), 3);
    EXPECT_EQ(Count("textcache"), 3);
    // Removing one moves every later element of any feature up.
    manager->RemoveElement(layout, left->ElementId());
    // With sequence 1 gone, Top goes from 2 to 1 and Right from 3 to 2, although Top is in another
    // feature than the removed element.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(elementid, ':', sequence) FROM " + Db() +
                             ".layoutelement ORDER BY "
                             "elementid"),
                ElementsAre(Id(top->ElementId()) + ":1", Id(right->ElementId()) + ":2"));
    // The new element follows the highest sequence of all features, 2, even though its own feature
    // has just one element.
    EXPECT_EQ(manager->CreateElement(section, "Bottom")->Sequence(), 3);
}

TEST_F(LayoutManagerTest, ViewChecksConfigureANewLayoutFeatureOnce) {
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    manager->PerformViewChecks(layout);
    // The second call finds the feature configured and must add nothing; the counts of one below
    // depend on it.
    manager->PerformViewChecks(layout);
    EXPECT_EQ(Admin().Scalar("SELECT configured FROM " + Db() + ".feature WHERE featureid = " + Id(layout)), "-1");
    // An assertion that ends the test, because the single-value reads below need exactly one
    // element.
    ASSERT_EQ(Count("layoutelement"), 1);
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', name, position, width, height) FROM " + Db() + ".layoutelement"),
              "New Element|Left|177px|100%");
    // The first element gets one zone, a vertical navigation. Its divider is empty, which is why
    // two bars follow the direction.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', zone, zonetype, navdirection, navdivider, navoffset, navdepth, "
                             "navroot) FROM " +
                             Db() + ".layoutzone"),
              "1|nav|vertical||1|1|0");
    const std::string zoneId = Admin().Scalar("SELECT zoneid FROM " + Db() + ".layoutzone");
    // The zone's style is imported with the zone id after each tag's first token and the element as sub-owner.
    EXPECT_THAT(Admin().Rows("SELECT DISTINCT subownerid FROM " + Db() + ".tag t INNER JOIN " + Db() +
                             ".override o ON t.overrideid = o.overrideid WHERE o.featureid = " + Id(layout)),
                ElementsAre(Admin().Scalar("SELECT elementid FROM " + Db() + ".layoutelement")));
    // For a zone with id 7 the selector is '.LOnavlink7 A:hover': the id joins the first token, so
    // the style applies to this zone alone.
    EXPECT_GT(Count("tag WHERE name = '.LOnavlink" + zoneId + " A:hover'"), 0);
    EXPECT_EQ(Count("textcache"), 1);
    // The cached text already names the new zone, so it was stored after the zone row was made and
    // not before.
    EXPECT_THAT(CachedHtml(std::stol(Admin().Scalar("SELECT elementid FROM " + Db() + ".layoutelement"))),
                HasSubstr("LOZone" + zoneId + "\""));
}

TEST_F(LayoutManagerTest, FirstVisitsAtOnceConfigureALayoutOnce) {
    // the first requests of a busy site each check the layout before any of them has configured it
    std::vector<std::thread> visits;
    // Counts the threads that have a visit and a manager. It is atomic because all six threads
    // write and read it without a lock.
    std::atomic<int> ready{0};
    for (int i = 0; i < 6; ++i) {
        visits.emplace_back([&] {
            // Each thread has a visit of its own, as separate requests would.
            auto visit = Visit();
            auto manager = LayoutOf(*visit);
            ++ready;
            // Holds each thread until all six are prepared, so that the checks start close
            // together. Without it the first could finish before the last begins, and the test
            // would pass without any overlap.
            while (ready < 6) {
                std::this_thread::yield();
            }
            manager->PerformViewChecks(layout);
        });
    }
    // All threads must end before the rows are counted, and before the counter they hold by
    // reference goes out of scope.
    for (auto& visit : visits) {
        visit.join();
    }
    // One row in each table shows that a single thread did the configuration and the other five
    // added nothing.
    EXPECT_EQ(Count("layoutelement"), 1);
    EXPECT_EQ(Count("layoutzone"), 1);
    EXPECT_EQ(Count("textcache"), 1);
}

TEST_F(LayoutManagerTest, ALayoutFeatureOfTheLifeCycleGetsItsFirstElementOnce) {
    auto visit = Visit();
    // The feature row comes from the feature code here, not from the fixture's tree, so the view
    // check must also work on what that code writes.
    const long feature = visit->Features()->InsertFeatureRow(kSite, LayoutComponent, "", 0, 0, 0);
    ASSERT_GT(feature, 0);
    auto manager = LayoutOf(*visit);
    manager->PerformViewChecks(feature);
    manager->PerformViewChecks(feature);
    EXPECT_EQ(Count("layoutelement WHERE featureid = " + Id(feature) + " AND position = 'Left'"), 1);
    EXPECT_EQ(Count("layoutzone WHERE zone = 1 AND zonetype = 'nav' AND navdirection = 'vertical'"), 1);
    // Tags with a sub-owner show that the style was imported for the new element too.
    EXPECT_GT(Count("tag WHERE subownerid > 0"), 0);
}

TEST_F(LayoutManagerTest, ARemovalLeavesNothingBehind) {
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    manager->PerformViewChecks(layout);
    // Read before the second element is made, while the table holds one row and the value can only
    // be this id.
    const long element = std::stol(Admin().Scalar("SELECT elementid FROM " + Db() + ".layoutelement"));
    const long zone = std::stol(Admin().Scalar("SELECT zoneid FROM " + Db() + ".layoutzone"));
    // The element that must survive. It is second in the sequence, so it also shows that the later
    // elements move up.
    auto keep = manager->CreateElement(layout, "Top");
    Admin().Exec("INSERT INTO " + Db() + ".image(featureid) VALUES(" + Id(layout) + ")");
    const std::string image = Admin().Scalar("SELECT MAX(imageid) FROM " + Db() + ".image");
    // Ties the image to the element through a second zone; the image row itself names just the
    // feature.
    AddZone(element, 2, "zonetype = 'image', imageid = " + image);
    Admin().Exec("INSERT INTO " + Db() + ".layoutzonenavlevel(zoneid, level, direction) VALUES(" + Id(zone) +
                 ", 1, 1)");
    Admin().Exec("INSERT INTO " + Db() + ".elementpermission(elementid, groupid) VALUES(" + Id(element) + ", 3)");
    manager->RemoveElement(layout, element);
    // The tables without a condition must be empty altogether, since the remaining element has no
    // zones, levels, groups or images. The others are narrowed to the removed element, because
    // rows of the remaining one may stay.
    for (const std::string& table : std::vector<std::string>{
             "layoutelement WHERE elementid = " + Id(element), "layoutzone", "layoutzonenavlevel", "elementpermission",
             "image", "textcache WHERE ref1 = " + Id(element), "tag WHERE subownerid = " + Id(element)}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(Count(table), 0);
    }
    EXPECT_EQ(Count("textcache"), 1);
    // The remaining element had sequence 2 and now has 1.
    EXPECT_EQ(manager->GetElement(layout, keep->ElementId())->Sequence(), 1);
}

TEST_F(LayoutManagerTest, ARemovalTakesItsTextZonesTextsWithIt) {
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    auto element = manager->CreateElement(layout, "Left");
    auto keep = manager->CreateElement(layout, "Top");
    // Both texts have the same feature and title and differ in their body and the zone that names
    // them. A removal that went by feature or title would delete the second one too.
    const long removed = visit->Features()->Texts()->InsertText(kSite, layout, 0, "Edit Layout", "Edit Layout", "",
                                                                "<p>gone</p>", "", 13);
    const long kept = visit->Features()->Texts()->InsertText(kSite, layout, 0, "Edit Layout", "Edit Layout", "",
                                                             "<p>kept</p>", "", 13);
    ASSERT_GT(removed, 0);
    ASSERT_GT(kept, 0);
    // The textid of the zone is the only link from an element to its text.
    AddZone(element->ElementId(), 1, "zonetype = 'text', textid = " + Id(removed));
    AddZone(keep->ElementId(), 1, "zonetype = 'text', textid = " + Id(kept));
    manager->RemoveElement(layout, element->ElementId());
    EXPECT_FALSE(visit->IsShutDown());
    EXPECT_EQ(Count("text WHERE textid = " + Id(removed)), 0);
    EXPECT_EQ(Count("text WHERE textid = " + Id(kept)), 1);
    EXPECT_EQ(Count("layoutzone WHERE elementid = " + Id(element->ElementId())), 0);
    EXPECT_EQ(Count("layoutzone WHERE elementid = " + Id(keep->ElementId())), 1);
}

TEST_F(LayoutManagerTest, ExplicitListsAndIdLists) {
    std::vector<long> ids;
    for (long sequence = 1; sequence <= 8; ++sequence) {
        // The names follow the sequences, so ids[0] is the element s1 and ids[3] is s4.
        ids.push_back(AddElement(layout, "sequence = " + Id(sequence) + ", name = 's" + Id(sequence) + "'"));
    }
    // Continues the sequence in another feature, so an open range such as 7- would list it if the
    // feature were not checked.
    AddElement(section, "sequence = 9, name = 'foreign'");
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    struct Case {
        std::string list;
        std::vector<std::string> names;
    };
    // These lists hold sequence numbers. An open range runs from the start or to the end: -2 gives
    // 1 and 2, and 7- gives 7 and 8. The result follows the sequence and not the list, so s1 comes
    // before s3 in the first case. A part that is neither a number nor a range is dropped by
    // itself, which leaves 4 in the last case, and an empty list means no limit.
    const std::vector<Case> explicitCases = {
        {"3,5-7,-2", {"s1", "s2", "s3", "s5", "s6", "s7"}},
        {"7-", {"s7", "s8"}},
        {"", {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}},
        {"4,x,2-3-4,1 OR 1=1,a-2,-", {"s4"}},
    };
    for (const Case& c : explicitCases) {
        SCOPED_TRACE("explicit " + c.list);
        EXPECT_EQ(Names(manager->GetVisibleElementRs(layout, c.list, nullptr)), c.names);
        // GetElementRs takes the same form of list and must give the same elements when no user
        // narrows them.
        EXPECT_EQ(Names(manager->GetElementRs(layout, 0, 0, c.list)), c.names);
    }
    // These lists hold element ids, and an empty one gives no elements, the opposite of an empty
    // sequence list. Parts that are not plain numbers are dropped: in the second case only the
    // first id remains, and the id with an x behind it does not count as that id.
    const std::vector<Case> idCases = {
        {Id(ids[1]) + "," + Id(ids[3]), {"s2", "s4"}},
        {Id(ids[1]) + ",1) OR (1=1," + Id(ids[4]) + "x", {"s2"}},
        {"0", {}},
        {"", {}},
    };
    for (const Case& c : idCases) {
        SCOPED_TRACE("ids " + c.list);
        EXPECT_EQ(Names(manager->GetVisibleElementRsById(layout, nullptr, c.list)), c.names);
    }
}

TEST_F(LayoutManagerTest, ShowTypesForUsersInOneBothOrNoGroups) {
    Admin().Exec("INSERT INTO " + Db() + ".group_table(groupid, groupname) VALUES(4, 'four'), (6, 'six')");
    const long all = AddElement(layout, "sequence = 1, name = 'all', showtype = 0");
    const long only4 = AddElement(layout, "sequence = 2, name = 'only4', showtype = 1");
    const long only46 = AddElement(layout, "sequence = 3, name = 'only46', showtype = 1");
    const long not46 = AddElement(layout, "sequence = 4, name = 'not46', showtype = 2");
    const long not6 = AddElement(layout, "sequence = 5, name = 'not6', showtype = 2");
    (void)all;
    // Show type 1 limits an element to the listed groups and 2 hides it from them. The names say
    // which groups these are: only46 and not46 have two rows each, only4 and not6 one.
    for (const auto& [element, group] :
         std::vector<std::pair<long, long>>{{only4, 4}, {only46, 4}, {only46, 6}, {not46, 4}, {not46, 6}, {not6, 6}}) {
        Admin().Exec("INSERT INTO " + Db() + ".elementpermission(elementid, groupid) VALUES(" + Id(element) + ", " +
                     Id(group) + ")");
    }
    struct Case {
        const char* user;
        std::vector<long> groups;
        std::vector<std::string> names;
    };
    // One matching group is enough either way. A user in group 4 sees only46 but not not46, and
    // still sees not6, which hides from group 6 alone. A user in both groups matches two rows of
    // only46 and must still get it once. Without a group, the limited elements disappear and the
    // hiding ones are shown.
    const std::vector<Case> cases = {
        {"in 4", {4}, {"all", "only4", "only46", "not6"}},
        {"in 4 and 6", {4, 6}, {"all", "only4", "only46"}},
        {"in none", {}, {"all", "not46", "not6"}},
    };
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        auto user = visit->Users()->GetUser(kSite, AddUser(c.user, c.groups));
        EXPECT_EQ(Names(manager->GetVisibleElementRs(layout, "", user.get())), c.names);
        // The check for a single element must agree with the list: not6 is visible to the first
        // and third user and hidden from the second.
        EXPECT_EQ(manager->ElementIsVisible(layout, not6, user.get()),
                  std::find(c.names.begin(), c.names.end(), "not6") != c.names.end());
    }
    // Without a user every element of the feature is listed.
    EXPECT_EQ(Names(manager->GetVisibleElementRs(layout, "", nullptr)).size(), 5U);
}

TEST_F(LayoutManagerTest, ZonesByTextId) {
    const long element = AddElement(layout);
    // No text with id 77 is made; the search goes by the zone's textid column and does not need
    // one.
    AddZone(element, 4, "zonetype = 'text', textid = 77");
    auto visit = Visit();
    auto manager = LayoutOf(*visit);
    auto zone = manager->GetZoneByTextId(77);
    EXPECT_EQ(zone->ElementId(), element);
    EXPECT_EQ(zone->zone(), 4);
    // An unknown text id gives an object with zero ids, not a null pointer, so callers have to
    // test the id.
    auto none = manager->GetZoneByTextId(78);
    EXPECT_EQ(none->ElementId(), 0);
    EXPECT_EQ(none->ZoneId(), 0);
    auto user = visit->Users()->GetUser(kSite, AddUser("u", {}));
    // The user has no groups and still sees the element, so its text counts as visible. Text 78 is
    // in no zone and therefore in no visible element.
    EXPECT_TRUE(manager->TextIsInVisibleElement(layout, 77, user.get()));
    EXPECT_FALSE(manager->TextIsInVisibleElement(layout, 78, user.get()));
}

} // namespace
} // namespace wq::test
