#pragma once
// Arranges html cells in a table of a given number of columns, filled column by column (vertical flow, the default)
// or row by row, using no more columns than the rows need: 4 cells in 3 columns take 2 rows and 2 columns. With
// fewer rows than MinRows the grid becomes a single column. An optional title row, total row (in the last used
// column) and divider rows between the body rows complete it. Used by the section page and the list view.
//
// With CreateTDs (the default) every cell is wrapped in its own td and the table has fixed column widths; without
// it a cell brings its own TDsPerCell td elements, and empty cells and dividers span as many.

#include <string>
#include <string_view>
#include <vector>

namespace wq::page {

class GridLayout {
public:
    // 0 is taken as 1.
    void Cols(long cols) noexcept { cols_ = cols == 0 ? 1 : cols; }
    void MinRows(long minRows) noexcept { minRows_ = minRows; }
    // "horizontal" fills row by row; any other value column by column.
    void Flow(std::string_view flow) { verticalFlow_ = flow != "horizontal"; }
    void CreateTDs(bool createTDs) noexcept { createTDs_ = createTDs; }
    void TDsPerCell(long tdsPerCell) noexcept { tdsPerCell_ = tdsPerCell; }
    void TitleCell(std::string html) { titleCell_ = std::move(html); }
    void TotalCell(std::string html) { totalCell_ = std::move(html); }
    void HorDivider(std::string html) { horDivider_ = std::move(html); }

    void AddCell(std::string html) { cells_.push_back(std::move(html)); }
    // One cell holding a small table: the icon and the title in the first row, the abstract under the title.
    void AddIconAbstractCell(std::string_view icon, std::string_view iconClass, std::string_view title,
                             std::string_view titleClass, std::string_view abstract, std::string_view abstractClass);

    // The table, with the css class when one is given.
    std::string GetHtml(std::string_view cssClass) const;

private:
    std::string GetCellHtml(std::string_view content, std::string_view cssClass, std::string_view valign) const;
    std::string GetEmptyCells(long count) const;
    std::string GetDividerRow(long columns) const;

    std::vector<std::string> cells_;
    long cols_ = 1;
    long minRows_ = 1;
    bool verticalFlow_ = true;
    bool createTDs_ = true;
    long tdsPerCell_ = 0;
    std::string titleCell_;
    std::string totalCell_;
    std::string horDivider_;
};

} // namespace wq::page
