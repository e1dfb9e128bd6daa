// The statements of a page: the record query of all table groups joined by UNION with the LIMIT of one page, the
// count of the whole result, and the probe that finds the page holding the initial record; with the paging figures.
// Every LIMIT figure is a whole number computed in 64 bits and clamped to 0 .. 2^31-1.
#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/PageData.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace wq {

namespace {

// Turns the SQL pieces of each table group into the statements of a page and works out which rows
// the page holds. Slots 0 to 3 of a group form its ordinary statement, slots 4 to 6 replace them
// when empty categories are returned, and slot 7 holds the initial-record condition. The figures
// are filled on demand: the first caller that needs them triggers CountTotalRecords, which stores
// totalRecords_, may move startPoint_ and sets totalCounted_ so that later calls reuse both.
// Statement, count and probe choose a group's slots by the same test and must keep doing so, or
// the figures no longer fit the rows.
constexpr std::int64_t kMaxFigure = 2147483647;

long Clamp(std::int64_t value) {
    return static_cast<long>(std::clamp<std::int64_t>(value, 0, kMaxFigure));
}

std::string N(std::int64_t value) {
    return std::to_string(value);
}

} // namespace

// A paged statement counts first, because its LIMIT depends on totalRecords_ and startPoint_. The
// result is an empty string when no group has columns, and GetRecordsRs relies on that.
std::string QueryOutputPage::BuildQuerySql(bool paged, bool terminate) {
    EnsureQueryParts();
    if (paged) {
        CountTotalRecords();
    }
    std::string sql;
    bool first = true;
    for (const auto& parts : queryParts_) {
        if (parts[0].empty()) {
            continue; // a group without columns selects nothing
        }
        if (!first) {
            sql += "UNION ";
        }
        first = false;
        if (returnEmptyCats_ && !parts[4].empty()) {
            sql += parts[4] + " " + parts[5] + " " + parts[6] + " ";
        } else {
            sql += parts[0] + " " + parts[1] + " " + parts[2] + " " + parts[3] + " ";
        }
    }
    if (first) {
        return {};
    }
    // The ORDER BY is written once, after the last group, so it sorts the joined result and not
    // one group.
    sql += (returnEmptyCats_ && !emptyCatOrderBy_.empty() ? emptyCatOrderBy_ : orderBy_) + " ";
    if (paged) {
        const std::int64_t offset = firstRecordToReturn_ > 1 ? static_cast<std::int64_t>(firstRecordToReturn_) - 1 : 0;
        const std::int64_t start = startPoint_;
        if (pageSize_ < 1) {
            sql += "LIMIT " + N(Clamp(offset)) + ", " + N(Clamp(totalRecords_));
        } else {
            std::int64_t rows = pageSize_;
            // The last page is cut to the rows that are left. With firstRecordToReturn_ 11, page
            // size 20, start point 40 and 50 records, the offset is 10 and 50 - 40 leaves 10 rows,
            // which gives LIMIT 50, 10.
            if (start + pageSize_ > totalRecords_) {
                rows = static_cast<std::int64_t>(totalRecords_) - start;
                if (rows < 1) {
                    // the single totals row of an ungrouped query
                    rows = (start == 0 && groupBy_.empty() && showTotals_) ? 1 : 0;
                    // The total is stored again so that a later TotalRecords() agrees with the
                    // rows this statement can return.
                    totalRecords_ = static_cast<long>(rows);
                }
            }
            sql += "LIMIT " + N(Clamp(offset + start)) + ", " + N(Clamp(rows));
        }
    }
    if (terminate) {
        sql += ";";
    }
    return sql;
}

std::shared_ptr<platform::Recordset> QueryOutputPage::GetRecordsRs() {
    const std::string sql = BuildQuerySql(true, true);
    if (sql.empty()) {
        // no group selects anything: an empty set of rows
        auto empty = std::make_shared<platform::Recordset>();
        empty->Open();
        return empty;
    }
    return Utility()->SiteDB()->RunQuery(sql);
}

long QueryOutputPage::TotalRecords() {
    if (returnNoRecords_) {
        return 0;
    }
    CountTotalRecords();
    return totalRecords_;
}

long QueryOutputPage::StartPoint() {
    if (returnNoRecords_) {
        return 0;
    }
    CountTotalRecords();
    return startPoint_;
}

void QueryOutputPage::StartPoint(long startPoint) {
    // The sign is dropped, so -20 becomes 20; widening first keeps the lowest 32-bit value from
    // overflowing. Before the count there is no total to compare with, and CountTotalRecords does
    // the clamping then.
    startPoint_ = Clamp(std::llabs(static_cast<long long>(startPoint)));
    if (totalCounted_) {
        ClampStartPoint();
    }
}

std::shared_ptr<PageData> QueryOutputPage::GetPageData() {
    // This call must come before startPoint_ is read, since the count may move the start point to
    // the initial record's page or back to the last page.
    const long total = TotalRecords();
    auto data = std::make_shared<PageData>();
    data->Configure(pageSize_, returnNoRecords_ ? 0 : startPoint_, total);
    return data;
}

void QueryOutputPage::CountTotalRecords() {
    if (totalCounted_) {
        return;
    }
    EnsureQueryParts();
    // GetSrcTableName notes external lookups while it resolves table names, so the parts are built
    // before the lookups run, and both come before the count.
    RunExternalLookups();
    if (queryParts_.empty() || queryParts_[0][0].empty()) {
        totalRecords_ = 0;
        totalCounted_ = true;
        return;
    }
    auto groupStatement = [&](const std::array<std::string, 8>& parts) {
        return returnEmptyCats_ && !parts[4].empty() ? parts[4] + " " + parts[5] + " " + parts[6]
                                                     : parts[0] + " " + parts[1] + " " + parts[2] + " " + parts[3];
    };
    std::string sql;
    if (queryParts_.size() > 1) {
        sql = "SELECT COUNT(*) AS totalresults FROM (";
        bool firstGroup = true;
        for (std::size_t g = 0; g < queryParts_.size(); ++g) {
            const auto& parts = queryParts_[g];
            if (parts[0].empty()) {
                continue; // a group without columns selects nothing
            }
            if (!firstGroup) {
                sql += " UNION ";
            }
            firstGroup = false;
            if ((returnEmptyCats_ && !parts[4].empty()) || !parts[3].empty() || !showTotals_) {
                sql += "(" + groupStatement(parts) + ")";
            } else {
                // Without grouping, a totals statement yields one row. The group's index stands in
                // for it, because UNION drops equal rows: groups 0 and 1 count as 2, while two
                // equal constants would count as 1.
                sql += "(SELECT " + N(static_cast<std::int64_t>(g)) + ")";
            }
        }
        sql += ") AS totaltable;";
    } else {
        const auto& parts = queryParts_[0];
        const bool grouped = returnEmptyCats_ && !parts[4].empty() ? !parts[6].empty() : !parts[3].empty();
        if (grouped) {
            // a grouped count counts the groups of the statement itself
            sql = "SELECT COUNT(*) AS totalresults FROM (" + groupStatement(parts) + ") AS counttable;";
        } else if (!showTotals_) {
            // Ungrouped rows can be counted straight over the FROM and WHERE text, without a
            // derived table.
            sql = "SELECT COUNT(*) AS totalresults " +
                  (returnEmptyCats_ && !parts[4].empty() ? parts[5] : parts[1] + " " + parts[2]) + ";";
        } else {
            // Aggregates without GROUP BY return exactly one row, even over no records, so nothing
            // has to be read.
            sql = "SELECT 1 AS totalresults;";
        }
    }
    auto rs = Utility()->SiteDB()->RunQuery(sql);
    if (!rs) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "QueryOutputPage", "The records could not be counted");
    }
    const std::int64_t result = rs->Eof() ? 0 : Common::ToLong(rs->Fields()["totalresults"].Value(), 0);
    rs->Close();
    const std::int64_t skipped = firstRecordToReturn_ > 1 ? static_cast<std::int64_t>(firstRecordToReturn_) - 1 : 0;
    // Skipped records are taken off before the cap applies. Of 50 counted, starting at record 11
    // leaves 40, and recordsToReturn_ 25 then makes the total 25.
    std::int64_t total = std::max<std::int64_t>(0, result - skipped);
    if (recordsToReturn_ > 0 && recordsToReturn_ < total) {
        total = recordsToReturn_;
    }
    totalRecords_ = Clamp(total);
    // The probe loops up to totalRecords_, so the total is stored first. totalCounted_ is set only
    // afterwards: if the probe throws, the next call counts again.
    if (findInitialPage_ && hasInitialRecordCondition_) {
        startPoint_ = FindInitialRecordPage();
    }
    totalCounted_ = true;
    ClampStartPoint();
}

void QueryOutputPage::ClampStartPoint() {
    // A start point past the records (a request value may say anything) shows the last page.
    if (pageSize_ > 0 && startPoint_ >= totalRecords_ && startPoint_ > 0) {
        const std::int64_t total = totalRecords_;
        // Integer division finds the start of the last page: 45 records in pages of 20 give 44 /
        // 20 * 20 = 40.
        startPoint_ = total > 0 ? Clamp((total - 1) / pageSize_ * pageSize_) : 0;
    }
}

// Runs the page's statement with an extra InitialPage column, in blocks of 100 rows, until a row
// carries 1. Returns the start point of the page holding that row, or 0 when none is found.
long QueryOutputPage::FindInitialRecordPage() {
    std::string inner;
    bool first = true;
    for (const auto& parts : queryParts_) {
        if (parts[0].empty()) {
            continue;
        }
        if (!first) {
            inner += "UNION ";
        }
        first = false;
        const bool emptyCats = returnEmptyCats_ && !parts[4].empty();
        inner += (emptyCats ? parts[4] : parts[0]) + ", ";
        if (!parts[7].empty() && emptyCats) {
            // the categories of the records that meet the initial-record condition
            const std::string category = "Field_" + N(categoryFieldId_) + "_Filter0.replyid";
            inner += "CASE WHEN " + category + " IN (SELECT " + category + " " + parts[1] + " WHERE " + parts[7] +
                     ") THEN 1 ELSE 0 END ";
        } else if (!parts[7].empty()) {
            inner += "CASE WHEN (" + parts[7] + ") THEN 1 ELSE 0 END ";
        } else {
            // Groups without the condition still need the column, since the parts of a UNION must
            // have equally many.
            inner += "0 ";
        }
        inner += "AS InitialPage " +
                 (emptyCats ? parts[5] + " " + parts[6] : parts[1] + " " + parts[2] + " " + parts[3]) + " ";
    }
    if (first) {
        return 0;
    }
    inner += returnEmptyCats_ && !emptyCatOrderBy_.empty() ? emptyCatOrderBy_ : orderBy_;
    const std::int64_t skipped = firstRecordToReturn_ > 1 ? static_cast<std::int64_t>(firstRecordToReturn_) - 1 : 0;
    auto db = Utility()->SiteDB();
    for (std::int64_t position = 0; position < totalRecords_; position += 100) {
        auto rs = db->RunQuery("SELECT temp2.rownum, temp2.InitialPage FROM (SELECT (@rownum:=@rownum+1) AS rownum, "
                               "temp1.InitialPage FROM (" +
                               inner + " LIMIT " + N(Clamp(skipped + position)) +
                               ", 100) AS temp1, (SELECT @rownum:=-1) r ) AS temp2 HAVING temp2.InitialPage = 1 "
                               "LIMIT 1;");
        if (!rs) {
            throw Error(ErrorNumber::ObjectVariableNotSet, "QueryOutputPage", "The initial record could not be found");
        }
        if (!rs->Eof()) {
            // The row number starts at 0 in each block, so the block's position is added. Row 37
            // of the block at 100 is 137, and with pages of 25 the page starts at 137 - 12 = 125.
            const std::int64_t found = position + Common::ToLong(rs->Fields()["rownum"].Value(), 0);
            rs->Close();
            return pageSize_ < 1 ? 0 : Clamp(found - found % pageSize_);
        }
        rs->Close();
    }
    return 0;
}

} // namespace wq
