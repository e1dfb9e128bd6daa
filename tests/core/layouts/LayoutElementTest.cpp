// The layout element record: size and position checks, moves within the feature's order, writing
// back with every text escaped, the element's groups, and the zone joins and swaps.
#include "tests/core/layouts/LayoutFixture.h"

#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

// The tests work on an element read through a visit and check the result in the database with SQL.
// Values set through Height, Name, Row2Height and ShowType reach the row with Update, while
// Position, the moves, UpdatePermittedGroups, UpdateJoins and SwapZones write without it. An
// element that is asked for under the wrong feature comes back as an object with id 0, on which
// the operations change nothing.
class LayoutElementTest : public LayoutTest {};

TEST_F(LayoutElementTest, SizesNamesAndPositions) {
    const long element = AddElement(layout, "position = 'Left', height = '10px'");
    auto visit = Visit();
    auto object = LayoutOf(*visit)->GetElement(layout, element);
    struct Case {
        const char* value;
        const char* stored;
    };
    // The values go to one object in turn, so the order counts. A bare number gets px, and a
    // refused value keeps the one before it: 12em leaves auto, and 1 px leaves 7px. The empty text
    // is accepted and clears the height.
    for (const Case& c : {Case{"120", "120px"}, Case{"50%", "50%"}, Case{"auto", "auto"}, Case{"12em", "auto"},
                          Case{"7px", "7px"}, Case{"1 px", "7px"}, Case{"", ""}}) {
        SCOPED_TRACE(c.value);
        object->Height(c.value);
        EXPECT_EQ(object->Height(), c.stored);
    }
    // An empty name is ignored, and the E given by AddElement stays.
    object->Name("");
    EXPECT_EQ(object->Name(), "E");
    // The quote and the backslash must both come back from the database unchanged, which fails if
    // either is not escaped.
    object->Name("It's \\ here");
    object->Row2Height("30");
    object->ShowType(LayoutElementShowTypeIncludeUserGroups);
    object->Update();
    // CONCAT_WS leaves out NULL values, so the two bars in a row show that the cleared height is
    // stored as an empty text.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', name, height, row2height, showtype) FROM " + Db() +
                             ".layoutelement WHERE elementid = " + Id(element)),
              "It's \\ here||30px|1");

    // A position must match exactly: another case, a list and an unknown word are all ignored.
    for (const char* ignored : {"top", "Top,Left", "Middle", ""}) {
        object->Position(ignored);
    }
    EXPECT_EQ(object->Position(), "Left");
    object->Position("Bottom"); // written at once
    EXPECT_EQ(Admin().Scalar("SELECT position FROM " + Db() + ".layoutelement WHERE elementid = " + Id(element)),
              "Bottom");
    // An element of another feature reads as none.
    EXPECT_EQ(LayoutOf(*visit)->GetElement(section, element)->ElementId(), 0);
}

TEST_F(LayoutElementTest, MovesStayWithinTheFeature) {
    const long first = AddElement(layout, "sequence = 1");
    // The foreign element takes the sequence between the two of the layout feature, so a move by
    // one step meets a number that belongs to another feature.
    const long foreign = AddElement(section, "sequence = 2");
    const long last = AddElement(layout, "sequence = 3");
    auto visit = Visit();
    auto layoutManager = LayoutOf(*visit);
    auto sequences = [&] {
        return Admin().Rows("SELECT CONCAT(elementid, ':', sequence) FROM " + Db() +
                            ".layoutelement ORDER BY elementid");
    };
    // The first element has none above it and the last none below, so these two moves must leave
    // every row as it was.
    const auto before = sequences();
    layoutManager->GetElement(layout, first)->MoveUp();
    layoutManager->GetElement(layout, last)->MoveDown();
    EXPECT_EQ(sequences(), before);
    layoutManager->GetElement(layout, first)->MoveDown();
    // The first element goes from 1 to 2. No element of its own feature holds 2, so nothing is
    // exchanged, and the foreign element keeps its 2 as well.
    EXPECT_THAT(sequences(), ::testing::ElementsAre(Id(first) + ":2", Id(foreign) + ":2", Id(last) + ":3"));
    layoutManager->GetElement(layout, last)->MoveUp();
    // The last element goes from 3 to 2 and changes places with the first, which held 2 and now
    // gets 3. The foreign row with the same number is not touched.
    EXPECT_THAT(sequences(), ::testing::ElementsAre(Id(first) + ":3", Id(foreign) + ":2", Id(last) + ":2"));
}

TEST_F(LayoutElementTest, GroupsAndShowTypeZero) {
    Admin().Exec("INSERT INTO " + Db() +
                 ".group_table(groupid, groupname, displayname) VALUES(4, 'b', 'Beta'), "
                 "(6, 'a', 'Alpha')");
    const long element = AddElement(layout, "showtype = 1");
    auto visit = Visit();
    auto object = LayoutOf(*visit)->GetElement(layout, element);
    // The 0 in the list makes no permission row.
    object->UpdatePermittedGroups("4,6,0");
    EXPECT_THAT(Admin().Rows("SELECT groupid FROM " + Db() + ".elementpermission ORDER BY groupid"),
                ::testing::ElementsAre("4", "6"));
    auto rs = object->GetPermittedGroupRs();
    ASSERT_FALSE(rs->Eof());
    // Alpha is group 6 and comes before Beta, although group 4 is first in both the insert and the
    // list.
    EXPECT_EQ(platform::CStr(rs->Fields()["displayname"].Value()), "Alpha");
    // Going from included to excluded groups keeps the permission rows, as both show types use
    // them. Only showing to all makes them needless, and they are gone after that Update.
    object->ShowType(LayoutElementShowTypeExcludeUserGroups);
    object->Update();
    EXPECT_EQ(Count("elementpermission"), 2);
    object->ShowType(LayoutElementShowTypeAll);
    object->Update();
    EXPECT_EQ(Count("elementpermission"), 0);
}

TEST_F(LayoutElementTest, JoinsTakeTheSmallestRectangle) {
    struct Case {
        const char* what;
        std::vector<long> before;
        long zone;
        long joinTo;
        const char* after;
    };
    // The joins of a newly inserted row: every zone shows zone 1.
    const std::vector<long> fresh = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const std::vector<long> alone = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The two zones are corners of a rectangle in the grid, and all its zones take the number of
    // the first one given. For (6, 8) these are columns 2 and 3 of rows 2 and 3, so 5, 6, 8 and 9
    // become 6. An old area that the rectangle cuts into is dissolved: (1, 2) takes 2 from the
    // area 2, 3, 5, 6, and the remaining 3, 5 and 6 each show themselves again.
    const std::vector<Case> cases = {
        {"(1, 5) on a new element", fresh, 1, 5, "1,1,3,1,1,6,7,8,9"},
        {"(5, 1) on a new element", fresh, 5, 1, "5,5,3,5,5,6,7,8,9"},
        {"(3, 4): two whole rows", alone, 3, 4, "3,3,3,3,3,3,7,8,9"},
        {"(5, 5) takes 5 out of its area", {1, 2, 3, 5, 5, 5, 7, 8, 9}, 5, 5, "1,2,3,4,5,6,7,8,9"},
        {"(2, 8) beside a row shown by 1", {1, 1, 1, 4, 5, 6, 7, 8, 9}, 2, 8, "1,2,3,4,2,6,7,2,9"},
        {"(2, 4): two columns, two rows", alone, 2, 4, "2,2,3,2,2,6,7,8,9"},
        {"(6, 8): the lower right square", alone, 6, 8, "1,2,3,4,6,6,7,6,6"},
        {"(4, 6): the middle row splits a column area", {1, 2, 3, 4, 5, 6, 1, 8, 9}, 4, 6, "1,2,3,4,4,4,7,8,9"},
        {"a zone outside 1-9 changes nothing", alone, 0, 5, "1,2,3,4,5,6,7,8,9"},
        {"(1, 2) breaks the area of 5 that held 2", {1, 5, 5, 4, 5, 5, 7, 8, 9}, 1, 2, "1,1,3,4,5,6,7,8,9"},
    };
    auto visit = Visit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long element = AddElement(layout);
        SetJoins(element, c.before);
        LayoutOf(*visit)->GetElement(layout, element)->UpdateJoins(c.zone, c.joinTo);
        EXPECT_EQ(Joins(element), c.after);
    }
    // An element of another feature is not changed.
    const long foreign = AddElement(section);
    // Asked for under the layout feature, the foreign element reads as id 0, so there is no row to
    // write.
    LayoutOf(*visit)->GetElement(layout, foreign)->UpdateJoins(1, 5);
    EXPECT_EQ(Joins(foreign), "1,1,1,1,1,1,1,1,1");
}

TEST_F(LayoutElementTest, SwapsExchangeContentZones) {
    const long element = AddElement(layout, "position = 'Top'");
    auto visit = Visit();
    auto object = LayoutOf(*visit)->GetElement(layout, element);
    object->SwapZones(1, 2); // zone 2 shows zone 1's content
    EXPECT_EQ(Count("layoutzone"), 0);

    // Each zone now shows itself, which a swap needs to have two contents to exchange.
    SetJoins(element, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const long nav = AddZone(element, 1, "zonetype = 'nav', navdepth = 2");
    // The element is read again because the earlier object was loaded before SetJoins changed the
    // row.
    auto fresh = LayoutOf(*visit)->GetElement(layout, element);
    // The same zone twice, and zones outside 1 to 9, are ignored and make no zone row.
    for (const auto& [a, b] : std::vector<std::pair<long, long>>{{1, 1}, {0, 1}, {1, 10}}) {
        fresh->SwapZones(a, b);
    }
    EXPECT_EQ(Count("layoutzone"), 1);
    // A swap exchanges the zone numbers and leaves the row ids with their content: the nav row
    // goes from 1 to 3 and the new empty row from 3 to 1. The last bar in its expected text
    // belongs to the divider itself.
    fresh->SwapZones(1, 3);
    // Zone 3 had no row: it is made empty, with the top position's navigation defaults, then swapped.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', zoneid, zone, zonetype, navdirection, navdivider) FROM " + Db() +
                             ".layoutzone ORDER BY zoneid"),
                ::testing::ElementsAre(Id(nav) + "|3|nav||", Id(nav + 1) + "|1|empty|horizontal|&nbsp;|&nbsp;"));
    EXPECT_EQ(Joins(element), "1,2,3,4,5,6,7,8,9");
}

} // namespace
} // namespace wq::test
