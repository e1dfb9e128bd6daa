// The table HTML of a layout element: the worked example, spans of joined zones and of covered
// columns and rows, the row-height flag, cell dimensions, table sizes and sizes of another form
// kept out; the cache row that the first read makes and the writes that rewrite it.
#include "tests/core/layouts/LayoutFixture.h"

#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include "core/texts/TextCache.h"
#include "platform/automation/Dictionary.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace wq::test {
namespace {

using ::testing::ElementsAre;

// Expected markup is put together from Cell, Row and Table and compared, character for character,
// with what an element builds from its database rows. Most tests insert rows through the admin
// connection, then read the element through a visit. Two builders matter: BuildLayoutHtml makes
// the markup from the element's rows, while GetLayoutHtml answers from the textcache row and makes
// that row when there is none. The cache tests therefore plant a text such as 'stale' in the row
// and see whether a write replaces it.
class LayoutElementHtmlTest : public LayoutTest {
protected:
    // One cell as the builder writes it.
    static std::string Cell(long zoneId, long zone, const std::string& spans = {}, const std::string& style = {},
                            int flag = 0) {
        // A zone id of 0 stands for a zone without a layoutzone row. A non-empty spans must end
        // with a space; when it is empty, two spaces remain between the class and the style, as
        // the builder writes them.
        return "<td id=\"LOZone" + Id(zoneId) + "\" class=\"LOzone" + Id(zoneId) + "\" " + spans +
               " style=\"vertical-align: top; " + style + "\"><#Embed.LZ." + Id(zone) + "." + std::to_string(flag) +
               "#></td>";
    }
    static std::string Table(long elementId, const std::string& attributes, const std::string& body) {
        // The attributes run straight into border, so a non-empty value must end with a space.
        return "<table id=\"LOEl" + Id(elementId) + "\" class=\"LOEl\" " + attributes +
               "border=\"0\" cellpadding=\"0\" cellspacing=\"0\">" + body + "</table>";
    }
    static std::string Row(const std::string& cells) { return "<tr>" + cells + "</tr>"; }
    std::string Html(long elementId) {
        // BuildLayoutHtml is used so that a cached text cannot answer in place of the element's
        // current rows.
        auto visit = Visit();
        return LayoutOf(*visit)->GetElement(layout, elementId)->BuildLayoutHtml();
    }
};

TEST_F(LayoutElementHtmlTest, TheWorkedExample) {
    // The join columns are left at their defaults, which make all nine zones show zone 1.
    Admin().Exec("INSERT INTO " + Db() + ".layoutelement(elementid, featureid, width) VALUES(12, " + Id(layout) +
                 ", '100%')");
    Admin().Exec("INSERT INTO " + Db() + ".layoutzone(zoneid, elementid, zone) VALUES(7, 12, 1)");
    // One cell stands for the whole grid here, and it carries neither a colspan nor a rowspan,
    // since no other column or row is left to span.
    EXPECT_EQ(Html(12), "<table id=\"LOEl12\" class=\"LOEl\" style=\"width: 100%;\" border=\"0\" cellpadding=\"0\" "
                        "cellspacing=\"0\"><tr><td id=\"LOZone7\" class=\"LOzone7\"  style=\"vertical-align: top; \">"
                        "<#Embed.LZ.1.0#></td></tr></table>");
    auto visit = Visit();
    // The zones are numbered row by row, 1 to 3 at the top and 7 to 9 at the bottom. The twelve
    // keys name each pair that shares an edge: six side by side, such as 12 and 89, and six one
    // above the other, such as 14 and 69.
    auto rules = LayoutOf(*visit)->GetElement(layout, 12)->GetJoinDisplayRuleDict();
    std::vector<std::string> keys;
    for (const auto& key : rules->Keys()) {
        keys.push_back(platform::CStr(key));
    }
    // Sorting makes the check independent of the order in which the dictionary gives its keys.
    std::sort(keys.begin(), keys.end());
    EXPECT_THAT(keys, ElementsAre("join12", "join14", "join23", "join25", "join36", "join45", "join47", "join56",
                                  "join58", "join69", "join78", "join89"));
}

TEST_F(LayoutElementHtmlTest, SpansSizesAndFlags) {
    // Rows 2 and 3 when each of their zones shows itself and has no size, shared by the cases that
    // vary just the first row.
    const std::string alone = Row(Cell(0, 4) + Cell(0, 5) + Cell(0, 6)) + Row(Cell(0, 7) + Cell(0, 8) + Cell(0, 9));
    // joins holds, for zones 1 to 9 in order, the zone whose content each one shows; a zone with
    // its own number there has its own cell. assignments is SQL for the element row. expected is
    // written with element id 0, as the real id is not known before the insert.
    struct Case {
        const char* what;
        std::vector<long> joins;
        std::string assignments;
        std::string expected;
    };
    // Covered columns are the subtle part. With joins 1,1,1,4,5,5,7,8,8 no zone of the third
    // column shows itself, so zones 5 and 8 are written without a colspan, yet zone 1 keeps
    // colspan 3. With 1,2,3,4,5,6,4,5,6 the third row goes the same way: no third tr and no
    // rowspan. For dimensions, zone 1 spanning two columns loses the 10px of column 1 but keeps
    // the row's 20px, while zone 4 below it has both.
    const std::vector<Case> cases = {
        {"zones 1 and 2 show zone 1",
         {1, 1, 3, 4, 5, 6, 7, 8, 9},
         "",
         Table(0, "", Row(Cell(0, 1, "colspan=\"2\" ") + Cell(0, 3)) + alone)},
        {"zones 1, 4 and 7 show zone 1: rows 2 and 3 stay",
         {1, 2, 3, 1, 5, 6, 1, 8, 9},
         "",
         Table(0, "",
               Row(Cell(0, 1, "rowspan=\"3\" ") + Cell(0, 2) + Cell(0, 3)) + Row(Cell(0, 5) + Cell(0, 6)) +
                   Row(Cell(0, 8) + Cell(0, 9)))},
        {"a row height starting with 0 flags that row's markers",
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         "row1height = '0px', row2height = '10px', usecelldims = 0",
         Table(0, "", Row(Cell(0, 1, "", "", 1) + Cell(0, 2, "", "", 1) + Cell(0, 3, "", "", 1)) + alone)},
        {"cell dimensions, but never on a spanned side",
         {1, 1, 3, 4, 5, 6, 7, 8, 9},
         "width = '300px', height = '50%', column1width = '10px', column3width = '30px', row1height = '20px', "
         "row2height = 'auto'",
         Table(0, "style=\"width: 300px; height: 50%;\" ",
               Row(Cell(0, 1, "colspan=\"2\" ", " height:20px;") + Cell(0, 3, "", " width:30px; height:20px;")) +
                   Row(Cell(0, 4, "", " width:10px; height:auto;") + Cell(0, 5, "", " height:auto;") +
                       Cell(0, 6, "", " width:30px; height:auto;")) +
                   Row(Cell(0, 7, "", " width:10px;") + Cell(0, 8) + Cell(0, 9, "", " width:30px;")))},
        {"no cell dimensions: the table still has its sizes",
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         "height = '25px', column1width = '10px', row1height = '20px', usecelldims = 0",
         Table(0, "style=\"height: 25px;\" ", Row(Cell(0, 1) + Cell(0, 2) + Cell(0, 3)) + alone)},
        {"third column covered everywhere, second not",
         {1, 1, 1, 4, 5, 5, 7, 8, 8},
         "",
         Table(0, "", Row(Cell(0, 1, "colspan=\"3\" ")) + Row(Cell(0, 4) + Cell(0, 5)) + Row(Cell(0, 7) + Cell(0, 8)))},
        {"third row covered everywhere, second not",
         {1, 2, 3, 4, 5, 6, 4, 5, 6},
         "",
         Table(0, "", Row(Cell(0, 1) + Cell(0, 2) + Cell(0, 3)) + Row(Cell(0, 4) + Cell(0, 5) + Cell(0, 6)))},
        {"sizes of another form (an archive's row) are written as empty",
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         "width = '1px\"><script>', row1height = '12em'",
         Table(0, "", Row(Cell(0, 1) + Cell(0, 2) + Cell(0, 3)) + alone)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has an element of its own, so no joins or sizes carry over from the case
        // before.
        const long element = AddElement(layout, c.assignments);
        SetJoins(element, c.joins);
        std::string expected = c.expected;
        // The closing quote ties the match to the table's id attribute. The cells keep their
        // LOZone0, because no zone rows are made here, and the text must be present, as replace
        // throws when find returns npos.
        const std::string placeholder = "LOEl0\"";
        expected.replace(expected.find(placeholder), placeholder.size(), "LOEl" + Id(element) + "\"");
        EXPECT_EQ(Html(element), expected);
    }
}

TEST_F(LayoutElementHtmlTest, CellIdsAreTheContentZonesRows) {
    const long element = AddElement(layout);
    SetJoins(element, {1, 1, 3, 4, 5, 6, 7, 8, 9});
    const long zone1 = AddZone(element, 1);
    const long zone2 = AddZone(element, 2); // covered: never a cell of its own
    // The cell's id takes the zoneid of this row, but its embed marker still carries the zone
    // number 9. Zones without a row stay at LOZone0.
    const long zone9 = AddZone(element, 9);
    (void)zone2;
    const std::string html = Html(element);
    EXPECT_EQ(html,
              Table(element, "",
                    Row(Cell(zone1, 1, "colspan=\"2\" ") + Cell(0, 3)) + Row(Cell(0, 4) + Cell(0, 5) + Cell(0, 6)) +
                        Row(Cell(0, 7) + Cell(0, 8) + Cell(zone9, 9))));
}

TEST_F(LayoutElementHtmlTest, TheCacheRowComesWithTheFirstReadAndFollowsTheWrites) {
    const long element = AddElement(layout, "position = 'Left', sequence = 1");
    const long other = AddElement(layout, "position = 'Left', sequence = 2");
    auto visit = Visit();
    auto cache = visit->TextCache();
    // A missing row reads as an empty text, not as an error.
    EXPECT_EQ(cache->GetCachedText(kSite, 0, element), "");
    // Without a row a refresh writes nothing.
    cache->SetCachedText(kSite, 0, element, "x", false);
    EXPECT_EQ(Count("textcache"), 0);

    auto layoutManager = LayoutOf(*visit);
    auto object = layoutManager->GetElement(layout, element);
    // Update rewrites a cache row that exists but does not make one, so the table is still empty
    // after it.
    object->Update();
    EXPECT_EQ(Count("textcache"), 0);
    // This read finds no row, builds the markup and stores it.
    const std::string first = object->GetLayoutHtml();
    EXPECT_EQ(CachedHtml(element), first);
    EXPECT_EQ(first, Table(element, "", Row(Cell(0, 1))));

    // Reads come from the row as it stands.
    Admin().Exec("UPDATE " + Db() + ".textcache SET text = 'stale' WHERE ref1 = " + Id(element));
    // The planted text coming back shows that GetLayoutHtml trusts the row and does not compare it
    // with the element.
    EXPECT_EQ(layoutManager->GetElement(layout, element)->GetLayoutHtml(), "stale");
    // Moves and group changes leave it alone.
    object->MoveDown();
    // Position, order and groups are not part of the markup, so the stored text need not change
    // with them.
    object->Position("Right");
    object->UpdatePermittedGroups("3");
    EXPECT_EQ(CachedHtml(element), "stale");

    struct Step {
        const char* what;
        std::function<void(LayoutElement&)> write;
    };
    // The steps run in this order on one element. UpdateJoins(2, 2) first takes zone 2 out of the
    // area of zone 1, after which zones 2 and 3 show themselves; on a new element SwapZones would
    // exchange nothing.
    const std::vector<Step> steps = {
        {"Update",
         [](LayoutElement& e) {
             e.Width("50%");
             e.Update();
         }},
        {"UpdateJoins", [](LayoutElement& e) { e.UpdateJoins(2, 2); }},
        {"SwapZones", [](LayoutElement& e) { e.SwapZones(2, 3); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The planted text tells a row that was rewritten from one that was left alone.
        Admin().Exec("UPDATE " + Db() + ".textcache SET text = 'stale' WHERE ref1 = " + Id(element));
        // A newly read element holds the joins and sizes that the step before has written.
        auto fresh = layoutManager->GetElement(layout, element);
        step.write(*fresh);
        EXPECT_EQ(CachedHtml(element), layoutManager->GetElement(layout, element)->BuildLayoutHtml());
        EXPECT_NE(CachedHtml(element), "stale");
    }
    // A zone row written by the manager rewrites it too.
    Admin().Exec("UPDATE " + Db() + ".textcache SET text = 'stale' WHERE ref1 = " + Id(element));
    layoutManager->CreateZone(element, 1, "empty", "vertical", "");
    // The id is read back from the row, since the cell can only be checked by it.
    const long zoneId = std::stol(Admin().Scalar("SELECT zoneid FROM " + Db() +
                                                 ".layoutzone WHERE elementid = " + Id(element) + " AND zone = 1"));
    // The quote at the end keeps an id such as 1 from matching the start of 12.
    EXPECT_THAT(CachedHtml(element), ::testing::HasSubstr("LOZone" + Id(zoneId) + "\""));
    // The other element never got a row.
    EXPECT_EQ(Count("textcache WHERE ref1 = " + Id(other)), 0);
    EXPECT_EQ(Count("textcache"), 1);
}

TEST_F(LayoutElementHtmlTest, VerifyingTheTextCacheRewritesStaleRowsAndDropsThoseOfGoneElements) {
    const long stale = AddElement(layout, "position = 'Left', sequence = 1");
    const long current = AddElement(layout, "position = 'Left', sequence = 2");
    const long uncached = AddElement(layout, "position = 'Left', sequence = 3");
    // Stands for an element that is no longer there; no layoutelement row is inserted for it.
    const long gone = 990001;
    auto visit = Visit();
    // This read stores the element's current markup, which gives the check one row that already
    // matches.
    const std::string currentHtml = LayoutOf(*visit)->GetElement(layout, current)->GetLayoutHtml();
    // Type 0 rows hold element markup with the element id in ref1. The type 3 rows use the same
    // two ref1 values, so a check that went by ref1 alone would change or delete them.
    Admin().Exec("INSERT INTO " + Db() + ".textcache(type, ref1, text) VALUES(0, " + Id(stale) + ", 'stale'), (0, " +
                 Id(gone) + ", 'orphan'), (3, " + Id(gone) + ", 'another kind'), (3, " + Id(stale) + ", 'kept')");
    {
        // The log covers the check alone, so the statements that set up the rows are not counted.
        StatementLog log(Admin());
        visit->VerifyTextCache();
        ASSERT_FALSE(visit->IsShutDown());
        // the row that matches its element is not written again
        EXPECT_THAT(log.Containing("textcache SET"), ElementsAre(::testing::HasSubstr("ref1 = " + Id(stale))));
    }
    EXPECT_EQ(CachedHtml(stale), Html(stale));
    EXPECT_EQ(CachedHtml(current), currentHtml);
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', type, ref1, text) FROM " + Db() + ".textcache WHERE ref1 IN(" +
                             Id(gone) + ", " + Id(stale) +
                             ") AND type <> 0 ORDER BY "
                             "ref1"),
                ElementsAre("3|" + Id(stale) + "|kept", "3|" + Id(gone) + "|another kind"));
    EXPECT_EQ(Count("textcache WHERE type = 0 AND ref1 = " + Id(gone)), 0);
    // An element without a row gets none from the check.
    EXPECT_EQ(Count("textcache WHERE ref1 = " + Id(uncached)), 0);
    // The rows of the stale and the current element remain; the orphan is gone and the uncached
    // element added none.
    EXPECT_EQ(Count("textcache WHERE type = 0"), 2);
}

} // namespace
} // namespace wq::test
