// The arithmetic and the blocks of the current layout rendering, and the grid: lengths of one unit add up and a
// second unit makes the total unknown; border values give their width; a side block is a table as wide as its
// cells when they are all lengths, a stacked block as wide as its widest content; the debugging outline comes only
// with the request value "borders"; the grid balances columns against rows and fills its empty places.

#include "page/layout/LayoutBlock.h"
#include "page/consumer/WqWebPage.h"
#include "page/layout/GridLayout.h"
#include "page/layout/Layout.h"
#include "page/layout/LayoutThickness.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/FakeScriptingContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Add and the two totals are checked together: Add returns whether it took the length, while Sum
// and Max are empty both when nothing was taken and when the units clash.
TEST(LayoutThicknessTest, LengthsOfOneUnitAddUpAndMixedUnitsLeaveNothing) {
    struct Case {
        std::vector<std::string> lengths;
        // Holds the expected result of Add for the length at the same index, so both lists of a
        // case need the same number of entries. In the second case "50%" is still taken (true)
        // although it spoils the total; only the "20px" after it is refused.
        std::vector<bool> added;
        std::string sum, max;
    } cases[] = {
        {{"177px", "20px", "3px"}, {true, true, true}, "200px", "177px"},
        {{"177px", "50%", "20px"}, {true, true, false}, "", ""}, // invalid for good
        {{"auto", "", "0px", "50"}, {false, false, false, false}, "", ""},
        {{"0px", "2em"}, {false, true}, "2em", "2em"}, // "0px" does not even set the unit
        {{"99999999999px"}, {false}, "", ""},          // past the whole numbers: no length
        {{"10px"}, {true}, "10px", "10px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.lengths));
        // A thickness accumulates and stays invalid after a clash of units, so each case needs a
        // new one.
        LayoutThickness thickness;
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            EXPECT_EQ(thickness.Add(c.lengths[i]), c.added[i]) << c.lengths[i];
        }
        EXPECT_EQ(thickness.Sum(), c.sum);
        EXPECT_EQ(thickness.Max(), c.max);
    }
}

TEST(LayoutThicknessTest, ABorderValueGivesItsWidth) {
    // The keywords thin, medium and thick count as 1px, 3px and 5px, and the width may stand
    // anywhere among the words. It has to be a word of its own, so "10pxsolid" gives nothing. A
    // style without a width, as in "solid red", gives an empty text and not the medium width CSS
    // would assume.
    const std::pair<const char*, const char*> cases[] = {
        {"1px solid #ccc", "1px"}, {"solid thick red", "5px"}, {"solid red", ""}, {"medium", "3px"},
        {"thin dotted", "1px"},    {"dashed 2em blue", "2em"}, {"10pxsolid", ""}, {"", ""},
    };
    for (const auto& [value, width] : cases) {
        EXPECT_EQ(Layout::GetBorderWidth(value), width) << value;
    }
}

// The blocks are configured with the address of `page`, so each test declares its Request before
// its blocks; it is then destroyed after them.
struct Request {
    std::shared_ptr<platform::asp::FakeScriptingContext> context =
        std::make_shared<platform::asp::FakeScriptingContext>();
    std::shared_ptr<WqWebPage> consumer = std::make_shared<WqWebPage>();
    WqClass page;

    // The script name and the query are set before Configure and Begin, so the page starts on a
    // complete request.
    explicit Request(const std::string& query) {
        context->Request().SetServerVariable("SCRIPT_NAME", "/sites/3/41/default.wq");
        context->Request().SetQueryString(query);
        consumer->Configure(context, nullptr);
        page.Begin(consumer, nullptr, WqPageConsumerWebPage);
    }
};

LayoutContent Content(const std::string& width, const std::string& html) {
    LayoutContent content;
    content.Configure(width, "", html);
    return content;
}

TEST(LayoutBlockTest, ASideBlockIsATableAsWideAsItsCellsWhenAllAreLengths) {
    Request request("");
    // The total is 177 + 600 + 150 = 927px. An inner width of "90%" or none leaves the total
    // empty, and the table then falls back to 100%.
    const struct Case {
        const char* innerWidth;
        const char* total;
        const char* tableWidth;
    } cases[] = {{"600px", "927px", "927px"}, {"90%", "", "100%"}, {"", "", "100%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.innerWidth);
        LayoutBlock block;
        // With true the contents become cells of one table row, left and right of the centre; with
        // false, as in the next test, they become divs above and below it.
        block.Configure(&request.page, true);
        block.AddBefore(Content("177px", "L"));
        block.AddAfter(Content("150px", "R"));
        // BuildHtml gets the width of the centre but not its html. OpenHtml and CloseHtml are read
        // after it and give the markup on either side, between which the centre goes.
        EXPECT_EQ(block.BuildHtml(c.innerWidth, ""), c.total);
        // Built with a leading blank that substr(1) below takes off again: "600px" ends up as
        // "width: 600px; vertical-align: top;", while an empty inner width leaves only the
        // vertical-align.
        const std::string centre = *c.innerWidth ? std::string(" width: ") + c.innerWidth + ";" : std::string();
        EXPECT_EQ(block.OpenHtml(), std::string("<table cellpadding=\"0\" cellspacing=\"0\" style=\"border: none; "
                                                "width: ") +
                                        c.tableWidth +
                                        ";\"><tr><td style=\"width: 177px; vertical-align: top;\">L</td><td "
                                        "style=\"" +
                                        (centre.empty() ? "" : centre.substr(1) + " ") + "vertical-align: top;\">");
        EXPECT_EQ(block.CloseHtml(), "</td><td style=\"width: 150px; vertical-align: top;\">R</td></tr></table>");
    }
}

TEST(LayoutBlockTest, AStackedBlockIsAsWideAsItsWidestContentAndOutlinedOnlyOnRequest) {
    for (const bool borders : {false, true}) {
        SCOPED_TRACE(borders);
        // The value matters, not just the presence of the name: "borders=2" must give plain divs.
        Request request(borders ? "borders=1" : "borders=2");
        LayoutBlock block;
        block.Configure(&request.page, false);
        block.AddBefore(Content("800px", "T"));
        block.AddAfter(Content("780px", "B1"));
        block.AddAfter(Content("100%", "B2")); // added last: next to the centre; not a length, so no total
        EXPECT_EQ(block.BuildHtml("760px", ""), "");
        const std::string div = borders ? "<div style=\"border: dashed 1px red;\">" : "<div>";
        // The last div opened here is the one around the centre; CloseHtml begins by closing it.
        EXPECT_EQ(block.OpenHtml(), div + "T</div>" + div);
        EXPECT_EQ(block.CloseHtml(), "</div>" + div + "B2</div>" + div + "B1</div>");

        // The same stack without the percentage has a total: the largest of 800px, 780px and the
        // centre's 760px.
        LayoutBlock widths;
        widths.Configure(&request.page, false);
        widths.AddBefore(Content("800px", "T"));
        widths.AddAfter(Content("780px", "B"));
        EXPECT_EQ(widths.BuildHtml("760px", ""), "800px");
    }
}

TEST(LayoutBlockTest, AnInnerBlockGivesTheOuterOneItsWidth) {
    Request request("");
    LayoutBlock outer;
    outer.Configure(&request.page, false);
    outer.AddBefore(Content("700px", "T"));
    // The outer block takes ownership, so `inner` is null after the move and must be configured
    // and filled before it.
    auto inner = std::make_unique<LayoutBlock>();
    inner->Configure(&request.page, true);
    inner->AddBefore(Content("177px", "L"));
    outer.Inner(std::move(inner));
    // the side block: 177px + 600px; the stacked block around it: the larger of 777px and 700px
    EXPECT_EQ(outer.BuildHtml("600px", ""), "777px");
    // The inner table opens inside the outer block's centre div. The 600px given to the outer
    // block arrives at the inner centre cell, and the table gets the inner total of 777px.
    EXPECT_EQ(outer.OpenHtml(), "<div>T</div><div><table cellpadding=\"0\" cellspacing=\"0\" style=\"border: none; "
                                "width: 777px;\"><tr><td style=\"width: 177px; vertical-align: top;\">L</td><td "
                                "style=\"width: 600px; vertical-align: top;\">");
    EXPECT_EQ(outer.CloseHtml(), "</td></tr></table></div>");
}

struct GridCase {
    const char* what;
    int cells;
    long cols, minRows;
    const char* flow;
    std::string rows; // the body rows, cells as their numbers and "-" for an empty cell
};

// The body rows of a grid of cells "1".."n" written as "1 2 -|3 4 -".
std::string BodyRows(const std::string& html) {
    // Reads the html by plain text search, so it suits only cells without tables of their own; a
    // nested row would be cut at the first "</tr>".
    std::string rows;
    std::size_t at = 0;
    while ((at = html.find("<tr>", at)) != std::string::npos) {
        const std::size_t end = html.find("</tr>", at);
        const std::string row = html.substr(at, end - at);
        std::string cells;
        // Searching for "<td" without the bracket finds cells with a style as well as the bare
        // ones that fill empty places.
        for (std::size_t td = row.find("<td"); td != std::string::npos; td = row.find("<td", td + 1)) {
            const std::size_t open = row.find('>', td) + 1;
            const std::string content = row.substr(open, row.find("</td>", open) - open);
            cells += (cells.empty() ? "" : " ") + (content.empty() ? std::string("-") : content);
        }
        rows += (rows.empty() ? "" : "|") + cells;
        // Continues from the end of this row. Were "</tr>" missing, `end` would be npos and the
        // next search would end the loop.
        at = end;
    }
    return rows;
}

TEST(GridLayoutTest, ColumnsAreBalancedAgainstRowsAndEmptyPlacesFilled) {
    // Four cells in 3 columns need 2 rows, and 2 rows hold them in 2 columns, so the third stays
    // empty in both flows. Five cells would also make 2 rows, fewer than the MinRows of 3, so they
    // go into one column and the other two are filled.
    const GridCase cases[] = {
        {"7 cells, 3 columns, vertical", 7, 3, 1, "vertical", "1 4 7|2 5 -|3 6 -"},
        {"4 cells in 3 columns use 2", 4, 3, 1, "vertical", "1 3 -|2 4 -"},
        {"4 cells, horizontal", 4, 3, 1, "horizontal", "1 2 -|3 4 -"},
        {"fewer rows than MinRows: one column", 5, 3, 3, "vertical", "1 - -|2 - -|3 - -|4 - -|5 - -"},
        {"no cells: no body rows", 0, 3, 1, "vertical", ""},
        {"MinRows 0 without cells", 0, 2, 0, "vertical", ""},
        {"0 columns are 1", 2, 0, 1, "x", "1|2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridLayout grid;
        grid.Cols(c.cols);
        grid.MinRows(c.minRows);
        grid.Flow(c.flow);
        for (int i = 1; i <= c.cells; ++i) {
            grid.AddCell(std::to_string(i));
        }
        // No title, total or divider is set here, so every row found is a body row.
        EXPECT_EQ(BodyRows(grid.GetHtml("")), c.rows);
    }
}

TEST(GridLayoutTest, ColumnWidthsTitleTotalAndDividers) {
    GridLayout grid;
    grid.Cols(3);
    grid.TitleCell("T");
    grid.TotalCell("S");
    grid.HorDivider("<hr />");
    for (int i = 1; i <= 4; ++i) {
        grid.AddCell(std::to_string(i));
    }
    const std::string html = grid.GetHtml("list");
    EXPECT_THAT(html, HasSubstr("<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\" width=\"100%\" "
                                "class=\"list\" style=\"table-layout: fixed; \"><col style=\"width: 33%;\" />"));
    // title in the used columns, a divider between the body rows only, the total in the last used column
    EXPECT_THAT(html, HasSubstr("<tr><td style=\"vertical-align: top\">T</td><td style=\"vertical-align: top\">T</td>"
                                "<td></td></tr><tr><td style=\"vertical-align: top\">1</td>"));
    // The second row starts with 2 and not 3: without a call of Flow the cells run down the
    // columns. The divider spans the 2 used columns, not all 3.
    EXPECT_THAT(html, HasSubstr("<td></td></tr><tr><td colspan=\"2\"><hr /></td></tr><tr><td style=\"vertical-align: "
                                "top\">2</td>"));
    EXPECT_THAT(html, HasSubstr("<tr><td></td><td style=\"vertical-align: top\">S</td><td></td></tr></table>"));

    // The column widths come from Cols even without a cell. They are whole percentages, 14 for 100
    // / 7 and 33 for 100 / 3, so they add up to slightly less than 100.
    GridLayout seven;
    seven.Cols(7);
    EXPECT_THAT(seven.GetHtml(""), HasSubstr("<col style=\"width: 14%;\" />"));
}

TEST(GridLayoutTest, CellsThatBringTheirOwnTds) {
    GridLayout grid;
    grid.Cols(3);
    grid.CreateTDs(false);
    // Each cell brings two tds, so places are counted double: the unused third column is filled
    // with two empty tds, and the divider spans 2 used columns times 2, which is 4.
    grid.TDsPerCell(2);
    grid.HorDivider("-");
    for (int i = 1; i <= 4; ++i) {
        grid.AddCell("<td>" + std::to_string(i) + "</td><td>x</td>");
    }
    const std::string html = grid.GetHtml("");
    EXPECT_THAT(html, Not(HasSubstr("<col")));
    EXPECT_THAT(html, Not(HasSubstr("table-layout")));
    EXPECT_THAT(html, HasSubstr("<tr><td>1</td><td>x</td><td>3</td><td>x</td><td></td><td></td></tr>"
                                "<tr><td colspan=\"4\">-</td></tr>"));

    GridLayout icon;
    // Each text is followed by its class, and the empty class of "T" leaves its td without the
    // attribute. The abstract goes into a second row under the title, with an empty td below the
    // icon.
    icon.AddIconAbstractCell("I", "ic", "T", "", "A", "ac");
    EXPECT_THAT(icon.GetHtml(""), HasSubstr("<td style=\"vertical-align: top\"><table border=\"0\" cellpadding=\"0\" "
                                            "cellspacing=\"0\"><tr><td class=\"ic\">I</td><td>T</td></tr><tr><td></td>"
                                            "<td class=\"ac\">A</td></tr></table></td>"));
}

} // namespace
} // namespace wq::page
