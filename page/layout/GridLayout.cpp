/*
 * Keeps the added cells as finished html and lays them out only in GetHtml, which first settles
 * how many rows and columns they need and then writes title, body, dividers and total through the
 * small helpers. The setters must therefore run before GetHtml. Content enters the table
 * unescaped, so callers pass ready markup.
 */
#include "page/layout/GridLayout.h"

#include "core/common/Common.h"

namespace wq::page {

// The inner table is built at once with the present CreateTDs value, while plain cells are wrapped
// later in GetHtml; set CreateTDs before this call.
void GridLayout::AddIconAbstractCell(std::string_view icon, std::string_view iconClass, std::string_view title,
                                     std::string_view titleClass, std::string_view abstract,
                                     std::string_view abstractClass) {
    AddCell("<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr>" + GetCellHtml(icon, iconClass, "") +
            GetCellHtml(title, titleClass, "") + "</tr><tr><td></td>" + GetCellHtml(abstract, abstractClass, "") +
            "</tr></table>");
}

std::string GridLayout::GetCellHtml(std::string_view content, std::string_view cssClass,
                                    std::string_view valign) const {
    if (!createTDs_) {
        return std::string(content);
    }
    std::string html = "<td";
    if (!valign.empty()) {
        html += " style=\"vertical-align: " + std::string(valign) + "\"";
    }
    if (!cssClass.empty()) {
        html += " class=\"" + std::string(cssClass) + "\"";
    }
    return html + ">" + std::string(content) + "</td>";
}

std::string GridLayout::GetEmptyCells(long count) const {
    // A blank must be as wide as a real cell: 2 blanks at 3 tds per cell give 6 tds.
    const long tds = createTDs_ ? count : count * tdsPerCell_;
    std::string html;
    for (long i = 0; i < tds; ++i) {
        html += "<td></td>";
    }
    return html;
}

std::string GridLayout::GetDividerRow(long columns) const {
    if (horDivider_.empty()) {
        return {};
    }
    const long span = createTDs_ ? columns : columns * tdsPerCell_;
    return "<tr><td colspan=\"" + std::to_string(span) + "\">" + horDivider_ + "</td></tr>";
}

std::string GridLayout::GetHtml(std::string_view cssClass) const {
    const long n = static_cast<long>(cells_.size());
    // Rows for the columns asked for (a negative count of columns leaves no rows).
    long rows = cols_ > 0 ? n / cols_ + (n % cols_ != 0 ? 1 : 0) : 0;
    // Without rows (no cells) nothing is divided: the title and total rows take the first column.
    long used = 1;
    if (rows < minRows_) {
        rows = n;
    } else if (rows > 0) {
        // The columns are counted again from the rows: 5 cells in 4 columns take 2 rows, 5 / 2 =
        // 2.5 rounds up to 3 used columns, and the fourth stays blank.
        used = static_cast<long>(wq::Common::RoundUp(static_cast<double>(n) / static_cast<double>(rows)));
    }

    std::string html = "<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\" width=\"100%\" ";
    if (!cssClass.empty()) {
        html += "class=\"" + std::string(cssClass) + "\" ";
    }
    html += "style=\"";
    if (createTDs_) {
        html += "table-layout: fixed; ";
    }
    html += "\">";
    if (createTDs_) {
        // Rounding down keeps the sum within 100: 3 columns get 33% each.
        const long width = static_cast<long>(wq::Common::RoundDown(100.0 / static_cast<double>(cols_)));
        for (long c = 0; c < cols_; ++c) {
            html += "<col style=\"width: " + std::to_string(width) + "%;\" />";
        }
    }
    const std::string divider = GetDividerRow(used);

    if (!titleCell_.empty()) {
        html += "<tr>";
        for (long c = 1; c <= cols_; ++c) {
            html += c <= used ? GetCellHtml(titleCell_, "", "top") : GetEmptyCells(1);
        }
        html += "</tr>";
    }
    for (long i = 1; i <= rows; ++i) {
        html += "<tr>";
        for (long c = 1; c <= cols_; ++c) {
            // The index counts from 1. With 5 cells, 2 rows and 3 used columns, row 2 takes cells
            // 2 and 4 in vertical flow, cells 4 and 5 in horizontal flow; index 6 is past the end
            // and gives a blank.
            const long index = verticalFlow_ ? (c - 1) * rows + i : (i - 1) * used + c;
            if (c > used || index > n) {
                html += GetEmptyCells(1);
            } else {
                html += GetCellHtml(cells_[static_cast<std::size_t>(index - 1)], "", "top");
            }
        }
        html += "</tr>";
        if (i != rows) {
            html += divider;
        }
    }
    if (!totalCell_.empty()) {
        // With 3 of 4 columns used: 2 blanks, the total, 1 blank.
        html += "<tr>" + GetEmptyCells(used - 1) + GetCellHtml(totalCell_, "", "top") + GetEmptyCells(cols_ - used) +
                "</tr>";
    }
    return html + "</table>";
}

} // namespace wq::page
