// Navigation tree edits: inserting, moving and removing rows keeps the sequences of every parent
// 1..n, rebuilds the ancestors and levels of a moved subtree, drops the property sets of the moved
// rows only, and refuses moves that would make a cycle; the parent look-ups of the property models.
#include "tests/support/FeatureTreeFixture.h"
#include "tests/support/StatementLog.h"

#include "core/common/FieldValues.h"
#include "core/features/Navigation.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Runs inserts, moves and removals through the navigation manager and reads the rows back with
// separate SQL, so the checks do not depend on the code that made the change. Children and InOrder
// give the actual and the expected order in the same "id:sequence" form, which makes a gap, a
// duplicate or a wrong position visible in one comparison. AncestorsAndLevel does the same for a
// row's place in the tree. The last test covers the read-only look-ups, among them the answers for
// features without a navigation row.
class NavigationEditsTest : public FeatureTreeTest {
protected:
    // The children of a parent in menu order, as "<navigation id>:<sequence>".
    std::vector<std::string> Children(long parentId) {
        // The sequence is part of the text on purpose: sorting alone would hide a gap such as 1,
        // 3, 4.
        return Admin().Rows("SELECT CONCAT(navigationid, ':', sequence) FROM " + Db() +
                            ".navigation WHERE parentid = " + std::to_string(parentId) + " ORDER BY sequence");
    }
    // The same in the order expected, sequences 1..n.
    static std::vector<std::string> InOrder(const std::vector<long>& ids) {
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Sequences count from 1 and the index from 0, so the ids {8, 5} give "8:1" and "5:2".
            rows.push_back(std::to_string(ids[i]) + ":" + std::to_string(i + 1));
        }
        return rows;
    }
    // The stored ancestors end with a comma, so a result reads like ",0,4,9, 2": the path from the
    // root down to the row itself, a space, then the level.
    std::string AncestorsAndLevel(long navigationId) {
        return Admin().Scalar("SELECT CONCAT(ancestors, ' ', level) FROM " + Db() +
                              ".navigation WHERE navigationid = " + std::to_string(navigationId));
    }
    // Five pages inserted under the parent through the manager; their navigation ids.
    std::vector<long> FivePagesUnder(wq::Visit& visit, long parentId) {
        std::vector<long> ids;
        for (int i = 0; i < 5; ++i) {
            // A last argument of 0 names no row to stand above, so every page goes to the end and
            // the ids come back in menu order.
            ids.push_back(visit.Navigation()->InsertNavigationRow(kSite, AddFeature(SecurePageComponent), parentId, 0));
        }
        return ids;
    }
};

// Covers moves up, moves down and a move that changes nothing, since the rows between the old and
// the new place shift in opposite directions.
TEST_F(NavigationEditsTest, MovesAmongSiblingsKeepTheSequencesWhole) {
    // Pages are named by their index among the five inserted ones, because their real ids are
    // known only at run time.
    struct Case {
        const char* name;
        int moved;
        int above; // -1: to the end
        std::vector<int> order;
    };
    // Each order lists the old indexes as they stand after the move. For the second above the
    // fourth, index 1 leaves 0, 2, 3, 4 and goes in before 3, which gives 0, 2, 1, 3, 4.
    const Case cases[] = {
        {"the third above the first", 2, 0, {2, 0, 1, 3, 4}},  {"the first to the end", 0, -1, {1, 2, 3, 4, 0}},
        {"the fifth above the second", 4, 1, {0, 4, 1, 2, 3}}, {"the second above the fourth", 1, 3, {0, 2, 1, 3, 4}},
        {"the last to the end", 4, -1, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the fixture up again for each case, so that no pages or sequences are left from the
        // one before.
        SetUp();
        auto visit = Visit();
        const std::vector<long> pages = FivePagesUnder(*visit, sectionNav);
        // An index of -1 becomes the id 0, which means the end of the parent's list.
        visit->Navigation()->MoveNavigationRow(kSite, pages[c.moved], sectionNav, c.above < 0 ? 0 : pages[c.above],
                                               false);
        std::vector<long> expected;
        for (const int index : c.order) {
            expected.push_back(pages[index]);
        }
        // The section's two pages of the fixture come first.
        expected.insert(expected.begin(), {pageANav, pageBNav});
        EXPECT_THAT(Children(sectionNav), ElementsAreArray(InOrder(expected)));
    }
}

// Works on one tree in three steps, each starting from the result of the one before, so the order
// of the steps matters.
TEST_F(NavigationEditsTest, MovingToAnotherParentRenumbersBothAndRebuildsTheSubtree) {
    auto visit = Visit();
    const long other = AddFeature(SectionComponent, "section = -1");
    const long otherNav = visit->Navigation()->InsertNavigationRow(kSite, other, 0, 0);
    EXPECT_THAT(Children(0), ElementsAreArray(InOrder({sectionNav, loginNav, otherNav})));

    // The top-level section with its pages moves into the other section, above nothing: at the end.
    visit->Navigation()->MoveNavigationRow(kSite, sectionNav, otherNav, 0, false);
    // The old parent closes its gap: the login page goes from 2 to 1 and the other section from 3
    // to 2.
    EXPECT_THAT(Children(0), ElementsAreArray(InOrder({loginNav, otherNav})));
    EXPECT_THAT(Children(otherNav), ElementsAreArray(InOrder({sectionNav})));
    // The path now has two ids after the 0, which is why the section is at level 2 and its pages
    // at level 3.
    const std::string prefix = ",0," + std::to_string(otherNav) + "," + std::to_string(sectionNav) + ",";
    EXPECT_EQ(AncestorsAndLevel(sectionNav), prefix + " 2");
    // The pages were not named in the move, yet their paths and levels must follow the section's,
    // or look-ups through the ancestors would still find them under the old place.
    EXPECT_EQ(AncestorsAndLevel(pageANav), prefix + std::to_string(pageANav) + ", 3");
    EXPECT_EQ(AncestorsAndLevel(pageBNav), prefix + std::to_string(pageBNav) + ", 3");

    // A top-level page into a section, above its first page.
    visit->Navigation()->MoveNavigationRow(kSite, loginNav, sectionNav, pageANav, false);
    EXPECT_THAT(Children(0), ElementsAreArray(InOrder({otherNav})));
    EXPECT_THAT(Children(sectionNav), ElementsAreArray(InOrder({loginNav, pageANav, pageBNav})));
    EXPECT_EQ(AncestorsAndLevel(loginNav), prefix + std::to_string(loginNav) + ", 3");

    // And back to the top level, between nothing: at the end.
    visit->Navigation()->MoveNavigationRow(kSite, loginNav, 0, 0, false);
    EXPECT_THAT(Children(0), ElementsAreArray(InOrder({otherNav, loginNav})));
    EXPECT_THAT(Children(sectionNav), ElementsAreArray(InOrder({pageANav, pageBNav})));
    // The whole path is rebuilt and not just extended, so nothing of the two sections remains in
    // it.
    EXPECT_EQ(AncestorsAndLevel(loginNav), ",0," + std::to_string(loginNav) + ", 1");
}

TEST_F(NavigationEditsTest, AMoveDropsThePropertySetsOfTheMovedRowsOnly) {
    // Each feature gets a property set of its own, so the rows that remain later show exactly
    // whose set was dropped.
    for (const long feature : {section, pageA, pageB, login}) {
        Admin().Exec("INSERT INTO " + Db() + ".cache(type, componentid) VALUES(1, 400)");
        Admin().Exec("INSERT INTO " + Db() + ".featurecache(featureid, cacheid) SELECT " + std::to_string(feature) +
                     ", MAX(cacheid) FROM " + Db() + ".cache");
    }
    auto visit = Visit();
    // Among siblings nothing inherits differently: nothing is dropped.
    visit->Navigation()->MoveNavigationRow(kSite, pageBNav, sectionNav, pageANav, false);
    EXPECT_EQ(Count("featurecache"), 4);
    // Page A changes its parent from the section to the site, so what it inherits can change. Its
    // old parent and its sibling stay where they are and keep their sets.
    visit->Navigation()->MoveNavigationRow(kSite, pageANav, 0, 0, false);
    EXPECT_THAT(Admin().Rows("SELECT featureid FROM " + Db() + ".featurecache ORDER BY featureid"),
                ElementsAre(std::to_string(section), std::to_string(pageB), std::to_string(login)));
}

TEST_F(NavigationEditsTest, MovesThatWouldMakeACycleChangeNothing) {
    auto visit = Visit();
    const long inner = AddFeature(SectionComponent, "section = -1");
    const long innerNav = visit->Navigation()->InsertNavigationRow(kSite, inner, sectionNav, 0);
    // Takes all columns of all rows, so that even a half-done move, such as a changed sequence
    // with the old parent, would show.
    const auto before = Admin().Rows("SELECT * FROM " + Db() + ".navigation ORDER BY navigationid");
    // The three targets are a child of the moved section, the section itself and an id without a
    // row.
    for (const long parent : {innerNav, sectionNav, 99999L}) {
        SCOPED_TRACE(parent);
        visit->Navigation()->MoveNavigationRow(kSite, sectionNav, parent, 0, false);
        EXPECT_EQ(Admin().Rows("SELECT * FROM " + Db() + ".navigation ORDER BY navigationid"), before);
    }
}

TEST_F(NavigationEditsTest, ANewRowAndARemovalKeepTheSequencesWhole) {
    auto visit = Visit();
    // The new section becomes the third top-level row and starts without children, which makes the
    // next insert the first row under its parent.
    const long empty = visit->Navigation()->InsertNavigationRow(kSite, AddFeature(500, "section = -1"), 0, 0);
    const long child = AddFeature(SecurePageComponent);
    // Started after the section's insert, so the count below concerns the child's insert alone.
    StatementLog log(Admin());
    const long childNav = visit->Navigation()->InsertNavigationRow(kSite, child, empty, 0);
    EXPECT_THAT(Children(empty), ElementsAreArray(InOrder({childNav})));
    EXPECT_EQ(AncestorsAndLevel(childNav), ",0," + std::to_string(empty) + "," + std::to_string(childNav) + ", 2");
    EXPECT_EQ(log.Count("SELECT featurecache"), 0); // a new row has no sets to drop

    visit->Navigation()->RemoveNavigationRow(kSite, sectionNav);
    // The section was first, so both remaining rows move up by one.
    EXPECT_THAT(Children(0), ElementsAreArray(InOrder({loginNav, empty})));
    const auto before = Admin().Rows("SELECT * FROM " + Db() + ".navigation ORDER BY navigationid");
    // Removing an id without a row must not renumber anything either.
    visit->Navigation()->RemoveNavigationRow(kSite, 99999);
    EXPECT_EQ(Admin().Rows("SELECT * FROM " + Db() + ".navigation ORDER BY navigationid"), before);
}

// Asks for parents at each kind of place: below a section, at the top level and outside the tree.
TEST_F(NavigationEditsTest, ParentLookUps) {
    auto visit = Visit();
    auto navigation = visit->Navigation();
    EXPECT_EQ(navigation->GetParentFeatureId(pageA), section);
    EXPECT_EQ(navigation->GetParentFeatureId(section), site); // top level: the site feature
    // Code that climbs from parent to parent must stop when the answer equals the question, as the
    // site feature is its own parent.
    EXPECT_EQ(navigation->GetParentFeatureId(site), site);    // without a row: itself
    const ParentFeature parent = navigation->GetParentFeature_WithSiteId(kSite, pageB);
    EXPECT_EQ(parent.featureId, section);
    EXPECT_EQ(parent.componentId, SectionComponent);
    const ParentFeature top = navigation->GetParentFeature_WithSiteId(kSite, login);
    EXPECT_EQ(top.featureId, site);
    EXPECT_EQ(top.componentId, SiteComponent);
    EXPECT_EQ(navigation->GetNavigationId(pageA), pageANav);
    // The layout feature has no navigation row, and 0 is the answer for that.
    EXPECT_EQ(navigation->GetNavigationId_WithSiteId(kSite, layout), 0);
    auto row = navigation->GetFeatureNavigationRs(0, pageB);
    ASSERT_FALSE(row->Eof());
    EXPECT_EQ(FieldLong(row->Fields()["navigationid"]), pageBNav);
    // Page B comes second in its section, after page A.
    EXPECT_EQ(FieldLong(row->Fields()["sequence"]), 2);
}

} // namespace
} // namespace wq::test
