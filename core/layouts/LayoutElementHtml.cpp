// The layout element's table HTML: join display rules, cell spans, the markup, and its cache row.
#include "core/layouts/LayoutElement.h"

#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/texts/TextCache.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dictionary.h"

#include <vector>

namespace wq {

namespace {

// Turns the nine zone joins of an element into an HTML table and keeps that text in the visit's
// text cache. The joins become a set of removed borders, the borders become column and row spans,
// and BuildLayoutHtml writes one cell for each area that is left, with a marker for its content.
// Reading builds the text on a miss, storing and refreshing build it each time, and
// VerifyLayoutHtmlCache compares the stored texts of a whole site with fresh builds.
constexpr long kLayoutHtmlCacheType = 0;

std::string Id(long value) {
    return std::to_string(value);
}

// The remainder 0 of zones 3, 6 and 9 stands for the third column.
long ColumnOf(long zone) {
    const long c = zone % 3;
    return c == 0 ? 3 : c;
}

} // namespace

std::shared_ptr<platform::Dictionary> LayoutElement::GetJoinDisplayRuleDict() {
    auto rules = std::make_shared<platform::Dictionary>();
    auto add = [&](long a, long b) { rules->Set(platform::Variant("join" + Id(a) + Id(b)), platform::Variant(true)); };
    for (long z = 1; z <= 9; ++z) {
        const long j = GetZoneJoin(z);
        // A zone that shows itself adds no border; the borders inside its area come from the other
        // zones, each of which removes the ones on its side towards the zone shown.
        if (j == z) {
            continue;
        }
        const long cz = ColumnOf(z);
        const long cj = ColumnOf(j);
        // True when the zone shown lies in an earlier row. The second part catches one that is
        // less than three numbers back but further right: zone 4 showing 3 removes the border
        // between 1 and 4.
        if (z > 3 && (j <= z - 3 || (j < z && cj > cz))) {
            add(z - 3, z);
        }
        if (z < 7 && (j >= z + 3 || (j > z && cj < cz))) {
            add(z, z + 3);
        }
        // Columns are compared without regard to rows: in the area 1, 2, 4, 5 showing 1, zone 5
        // removes 4-5 here and 2-5 above.
        if (cz > 1 && cj < cz) {
            add(z - 1, z);
        }
        if (cz < 3 && cj > cz) {
            add(z, z + 1);
        }
    }
    return rules;
}

LayoutElement::Spans LayoutElement::GetZoneSpans() {
    Spans spans{};
    const auto rules = GetJoinDisplayRuleDict();
    auto has = [&](long a, long b) {
        const platform::Variant* value = rules->Lookup(platform::Variant("join" + Id(a) + Id(b)));
        return value && value->Type() == platform::VarType::Boolean && value->AsBoolean();
    };
    // A covered cell has no spans of its own; the 0 values keep it out of the reductions further
    // down.
    auto cover = [&](long r, long c) { spans[r - 1][c - 1] = Cell{1, 0, 0}; };
    for (long r = 1; r <= 3; ++r) {
        for (long c = 1; c <= 3; ++c) {
            // The walk goes row by row from the top left, so the first uncovered cell of an area
            // is its top left corner, and it has already marked the others by the time they are
            // reached.
            if (spans[r - 1][c - 1].covered) {
                continue;
            }
            const long z = (r - 1) * 3 + c;
            long s = 1;
            // The third column is looked at only when the second is joined, so the span grows over
            // neighbours without a gap.
            if (c < 3 && has(z, z + 1)) {
                s = 2;
                cover(r, c + 1);
                if (c < 2 && has(z + 1, z + 2)) {
                    s = 3;
                    cover(r, c + 2);
                }
            }
            long t = 1;
            if (r < 3 && has(z, z + 3)) {
                t = 2;
                cover(r + 1, c);
                if (r < 2 && has(z + 3, z + 6)) {
                    t = 3;
                    cover(r + 2, c);
                }
            }
            // The steps above cover only the first row and first column of the area. For 1, 2, 4,
            // 5 they mark 2 and 4, and this loop marks 5.
            if (s >= 2 && t >= 2) {
                for (long i = 1; i < t; ++i) {
                    for (long k = 1; k < s; ++k) {
                        cover(r + i, c + k);
                    }
                }
            }
            spans[r - 1][c - 1] = Cell{0, s, t};
        }
    }
    // Whole columns and rows that are covered everywhere take no place in the spans.
    auto columnGone = [&](int c) { return spans[0][c].covered && spans[1][c].covered && spans[2][c].covered; };
    auto rowGone = [&](int r) { return spans[r][0].covered && spans[r][1].covered && spans[r][2].covered; };
    const bool col2Gone = columnGone(1);
    const bool col3Gone = columnGone(2);
    for (auto& row : spans) {
        // If each row joins its first two columns, no cell starts in column 2 and a span of 2
        // becomes 1. With column 3 gone as well, 3 becomes 1.
        if (col2Gone && row[0].colSpan > 0) {
            row[0].colSpan -= col3Gone ? 2 : 1;
        } else if (col3Gone && !col2Gone && row[1].colSpan > 0) {
            row[1].colSpan -= 1;
        }
    }
    const bool row2Gone = rowGone(1);
    const bool row3Gone = rowGone(2);
    for (int c = 0; c < 3; ++c) {
        if (row2Gone) {
            // The same for rows: when no cell starts in the second row it is not written, and the
            // cells above must not count it.
            if (spans[0][c].rowSpan > 0) {
                spans[0][c].rowSpan -= row3Gone ? 2 : 1;
            }
        } else if (row3Gone) {
            // With only the third row gone, the cell that reaches into it starts in the second row
            // or, if that one is covered, in the first. For 1, 4, 7 joined beside 5, 8 and 6, 9,
            // the span of 1 goes from 3 to 2 and that of 5 from 2 to 1.
            if (spans[1][c].rowSpan < 1) {
                if (spans[0][c].rowSpan > 0) {
                    spans[0][c].rowSpan -= 1;
                }
            } else {
                spans[1][c].rowSpan -= 1;
            }
        }
    }
    return spans;
}

std::string LayoutElement::GetRowHeight(long row) {
    // Slots 2 to 4 of sizes_ hold the row heights; another row number gives an empty text.
    return row >= 1 && row <= 3 ? Size(static_cast<int>(1 + row)) : std::string();
}

std::string LayoutElement::GetColumnWidth(long column) {
    // Slots 5 to 7 of sizes_ hold the column widths.
    return column >= 1 && column <= 3 ? Size(static_cast<int>(4 + column)) : std::string();
}

// Unlike GetZoneId this creates nothing: a zone without a row gives 0. It uses elementId_ as it
// stands, so the row must be loaded before.
long LayoutElement::LookupZoneId(long zone) {
    auto db = Db();
    auto rs = db ? db->RunQuery("SELECT zoneid FROM wq_" + Id(siteId_) +
                                ".layoutzone WHERE elementid = " + Id(elementId_) + " AND zone = " + Id(zone) + ";")
                 : nullptr;
    if (!rs || rs->Eof()) {
        return 0;
    }
    return FieldLong(rs->Fields()["zoneid"]);
}

std::string LayoutElement::BuildLayoutHtml() {
    Load();
    // Rows may come from an archive: a stored size of another form is written as empty.
    auto size = [](const std::string& value) { return IsLayoutSize(value) ? value : std::string(); };
    const Spans spans = GetZoneSpans();
    std::string body;
    for (long r = 1; r <= 3; ++r) {
        const std::string height = size(GetRowHeight(r));
        std::string row;
        for (long c = 1; c <= 3; ++c) {
            const Cell& cell = spans[r - 1][c - 1];
            if (cell.covered) {
                continue;
            }
            // The cell stands at the area's top left corner but shows the zone its join names,
            // which may be another one: in an area of 1 and 2 showing 2, id and marker are those
            // of zone 2.
            const long j = GetZoneJoin((r - 1) * 3 + c);
            const long id = LookupZoneId(j);
            // The flag is "1" when the height of the cell's first row starts with 0, as in "0px",
            // whether or not cell dimensions are used.
            const std::string flag = !height.empty() && height[0] == '0' ? "1" : "0";
            std::string style = " vertical-align: top; ";
            std::string text = "<td id=\"LOZone" + Id(id) + "\" class=\"LOzone" + Id(id) + "\" ";
            const std::string width = size(GetColumnWidth(c));
            // A cell over several columns gets no width, since the stored width is that of a
            // single column; the height below is treated alike.
            if (cell.colSpan > 1) {
                text += "colspan=\"" + Id(cell.colSpan) + "\" ";
            } else if (!width.empty() && useCellDims_) {
                style += " width:" + width + ";";
            }
            if (cell.rowSpan > 1) {
                text += "rowspan=\"" + Id(cell.rowSpan) + "\" ";
            } else if (!height.empty() && useCellDims_) {
                style += " height:" + height + ";";
            }
            // The style text starts with a space, which substr drops.
            text += " style=\"" + style.substr(1) + "\"><#Embed.LZ." + Id(j) + "." + flag + "#></td>";
            row += text;
        }
        // A row whose cells are all covered is left out; GetZoneSpans has already taken it off the
        // row spans.
        if (!row.empty()) {
            body += "<tr>" + row + "</tr>";
        }
    }
    std::string tableStyle;
    // Slots 0 and 1 are the table's own width and height, written even when cell dimensions are
    // off.
    if (const std::string width = size(sizes_[0]); !width.empty()) {
        tableStyle += " width: " + width + ";";
    }
    if (const std::string height = size(sizes_[1]); !height.empty()) {
        tableStyle += " height: " + height + ";";
    }
    const std::string attributes = tableStyle.empty() ? "" : "style=\"" + tableStyle.substr(1) + "\" ";
    return "<table id=\"LOEl" + Id(elementId_) + "\" class=\"LOEl\" " + attributes +
           "border=\"0\" cellpadding=\"0\" cellspacing=\"0\">" + body + "</table>";
}

namespace {

Service<TextCache> CacheOf(IUtility* utility) {
    Visit* visit = utility ? utility->GetVisit() : nullptr;
    return visit ? visit->TextCache() : nullptr;
}

} // namespace

std::string LayoutElement::GetLayoutHtml() {
    // ElementId() loads the row, so an element without one is looked up under id 0.
    const long elementId = ElementId();
    auto cache = CacheOf(Utility());
    if (!cache) {
        return {};
    }
    std::string text = cache->GetCachedText(siteId_, kLayoutHtmlCacheType, elementId);
    // An empty cached text counts as a miss and is built again.
    if (text.empty()) {
        text = BuildLayoutHtml();
        cache->SetCachedText(siteId_, kLayoutHtmlCacheType, elementId, text, true);
    }
    return text;
}

void LayoutElement::StoreLayoutHtml() {
    // Building comes before the cache call because it loads the row, which settles the elementId_
    // used as key.
    const std::string html = BuildLayoutHtml();
    if (auto cache = CacheOf(Utility())) {
        cache->SetCachedText(siteId_, kLayoutHtmlCacheType, elementId_, html, true);
    }
}

void LayoutElement::RefreshLayoutHtml() {
    // Builds from the values in memory unless loaded_ was cleared, so a caller that has written to
    // the row clears it first.
    const std::string html = BuildLayoutHtml();
    if (auto cache = CacheOf(Utility())) {
        cache->SetCachedText(siteId_, kLayoutHtmlCacheType, elementId_, html, false);
    }
}

void LayoutElement::CreateInitialTextCache() {
    StoreLayoutHtml();
}

void VerifyLayoutHtmlCache(IUtility* utility, long siteId) {
    auto cache = CacheOf(utility);
    // The site id becomes part of the schema name in the query, so ids below 1 end here.
    auto db = utility && siteId >= 1 ? utility->SiteDB() : nullptr;
    if (!cache || !db) {
        return;
    }
    const std::string site = "wq_" + Id(siteId);
    auto rs = db->RunQuery("SELECT tc.ref1, tc.text, le.elementid, le.featureid FROM " + site +
                           ".textcache tc LEFT JOIN " + site + ".layoutelement le ON le.elementid = tc.ref1 " +
                           "WHERE tc.type = " + Id(kLayoutHtmlCacheType) + " ORDER BY tc.ref1;");
    struct Row {
        long elementId = 0;
        long featureId = 0;
        bool exists = false;
        std::string text;
    };
    // Read whole before anything is written.
    std::vector<Row> rows;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto& fields = rs->Fields();
        Row row;
        row.elementId = FieldLong(fields["ref1"]);
        // The left join keeps cache rows without an element and gives null for elementid, which
        // marks them for deletion.
        row.exists = !fields["elementid"].Value().IsNull();
        row.featureId = row.exists ? FieldLong(fields["featureid"]) : 0;
        row.text = FieldText(fields["text"]);
        rows.push_back(std::move(row));
    }
    for (const Row& row : rows) {
        if (utility->IsShutDown()) {
            return;
        }
        if (!row.exists) {
            cache->DeleteCachedText(siteId, kLayoutHtmlCacheType, row.elementId);
            continue;
        }
        auto element = std::make_shared<LayoutElement>();
        // The feature id is needed because Load searches only among the elements of that feature.
        element->Configure(utility, siteId, row.featureId, row.elementId);
        const std::string html = element->BuildLayoutHtml();
        // Shutdown is asked again because the build runs queries and the state may have changed
        // since the start of the pass.
        if (html != row.text && !utility->IsShutDown()) {
            // what RefreshLayoutHtml writes, without building it twice
            cache->SetCachedText(siteId, kLayoutHtmlCacheType, row.elementId, html, false);
        }
    }
}

} // namespace wq
