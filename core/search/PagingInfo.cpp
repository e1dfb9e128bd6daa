/*
 * Works out one page of a result list lazily. The two configure methods store the queries and
 * limits and clear the loaded flag; the first getter called afterwards goes through LoadPage,
 * which runs the total query, sets the figures and rewrites the stored results query in place.
 * LoadPage picks the id-list or the count way by the mode flag, then derives page numbers from the
 * positions found. Later getters reuse that state until the object is configured again.
 */
#include "core/search/PagingInfo.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace wq {
namespace {

constexpr long kDefaultPageSize = 10;

// Keeps figures within 32 bits even on platforms where long is wider.
long Clamp32(std::int64_t value) {
    return static_cast<long>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

// The value as a whole number in decimal digits, "" when it is not one.
std::string WholeNumberText(const platform::Variant& value) {
    if (value.IsNull()) {
        return {};
    }
    std::string text = platform::CStr(value);
    // A leading minus is skipped by the digit check, so a lone "-" has no digits left and is
    // refused. Twenty characters hold a sign and 19 digits, the longest negative 64-bit number.
    const std::size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text.size() > 20 ||
        !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return {};
    }
    return text;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again. The pattern must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// (a - a mod b) / b, plus 1 when the remainder is above 0: the count of pages of b that reach a.
long PagesUpTo(long a, long b) {
    // The divisor must not be 0; both configure methods keep the page size at 1 or more. With
    // pages of 10, position 21 gives 2 + 1 = 3 and position 20 gives exactly 2.
    return a / b + (a % b > 0 ? 1 : 0);
}

} // namespace

void PagingInfo::Configure(IUtility* utility, std::string_view totalQuery, std::string_view resultsQuery,
                           std::string_view inField, long pageSize, long startPoint, long recordId) {
    utility_ = utility;
    totalQuery_ = totalQuery;
    resultsQuery_ = resultsQuery;
    inField_ = inField;
    pageSize_ = pageSize > 100 || pageSize < 1 ? kDefaultPageSize : pageSize;
    // The start point is the number of records before the page, so 0 opens the first page.
    startPoint_ = std::max(startPoint, 0L);
    recordId_ = recordId;
    idListMode_ = true;
    loaded_ = false;
}

void PagingInfo::ConfigureLimit(IUtility* utility, std::string_view totalQuery, std::string_view resultsQuery,
                                long pageSize, long startPoint) {
    utility_ = utility;
    totalQuery_ = totalQuery;
    resultsQuery_ = resultsQuery;
    inField_.clear();
    pageSize_ = pageSize < 1 ? kDefaultPageSize : pageSize;
    startPoint_ = std::max(startPoint, 0L);
    recordId_ = 0;
    idListMode_ = false;
    loaded_ = false;
}

long PagingInfo::TotalResults() {
    LoadPage();
    return totalResults_;
}

long PagingInfo::FirstResult() {
    LoadPage();
    return firstResult_;
}

long PagingInfo::LastResult() {
    LoadPage();
    return lastResult_;
}

long PagingInfo::PageSize() {
    LoadPage();
    return pageSize_;
}

long PagingInfo::TotalPages() {
    LoadPage();
    return totalPages_;
}

long PagingInfo::PageNumber() {
    LoadPage();
    return pageNumber_;
}

const std::string& PagingInfo::ResultsQuery() {
    LoadPage();
    return resultsQuery_;
}

std::shared_ptr<platform::Recordset> PagingInfo::GetResultsRs() {
    LoadPage();
    // Taken after the load, because only then does the results query carry the ids or the LIMIT
    // clause.
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    return db ? db->RunQuery(resultsQuery_) : nullptr;
}

void PagingInfo::LoadPage() {
    if (loaded_) {
        return;
    }
    // Set before the queries run, so a load that finds no database or no rows is not repeated by
    // the next getter. A second pass in count mode would also append a second LIMIT clause.
    loaded_ = true;
    totalResults_ = firstResult_ = lastResult_ = totalPages_ = pageNumber_ = 0;
    if (idListMode_) {
        LoadIdList();
    } else {
        LoadCount();
    }
    // Both counts need the positions from the load above; without results they stay 0.
    pageNumber_ = PagesUpTo(firstResult_, pageSize_);
    totalPages_ = PagesUpTo(totalResults_, pageSize_);
}

void PagingInfo::LoadIdList() {
    std::vector<platform::Variant> ids;
    if (auto db = utility_ ? utility_->SiteDB() : nullptr) {
        if (auto rs = db->RunQuery(totalQuery_, 1, true)) {
            for (; !rs->Eof(); rs->MoveNext()) {
                ids.push_back(rs->Fields()[std::string_view(inField_)].Value());
            }
            rs->Close();
        }
    }
    totalResults_ = Clamp32(static_cast<std::int64_t>(ids.size()));
    std::int64_t start = startPoint_;
    // A record id takes precedence over the start point when it is found; otherwise the start
    // point stands. With pages of 10, a record at index 23 gives 23 - 3 = 20, the start of the
    // third page.
    if (recordId_ > 0) {
        const std::string wanted = std::to_string(recordId_);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (WholeNumberText(ids[i]) == wanted) {
                const auto before = static_cast<std::int64_t>(i); // the position p minus 1
                start = before - before % pageSize_;
                break;
            }
        }
    }
    // A start behind the last record falls back to the first page.
    if (start >= totalResults_) {
        start = 0;
    }
    std::string idList;
    if (totalResults_ > 0) {
        // Positions are one-based: start 20 with pages of 10 and 23 records gives 21 to 23.
        const std::int64_t first = start + 1;
        const std::int64_t last = std::min<std::int64_t>(first + pageSize_ - 1, totalResults_);
        firstResult_ = Clamp32(first);
        lastResult_ = Clamp32(last);
        for (std::int64_t position = first; position <= last; ++position) {
            const std::string id = WholeNumberText(ids[static_cast<std::size_t>(position - 1)]);
            // An id that is not a whole number is left out of the list but still counts in the
            // total and the positions. Only digits, minus signs and commas can thus enter the
            // statement.
            if (!id.empty()) {
                idList += (idList.empty() ? "" : ",") + id;
            }
        }
    }
    startPoint_ = Clamp32(start);
    // An empty list becomes "0", so that an IN clause around the placeholder stays valid SQL.
    ReplaceAll(resultsQuery_, "@INLIST", idList.empty() ? "0" : idList);
}

void PagingInfo::LoadCount() {
    auto databases = utility_ ? utility_->DataBases() : nullptr;
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (databases && db) {
        totalResults_ = std::max(databases->GetLongFromQuery(totalQuery_, "totalrecords", db.get(), 0), 0L);
    }
    if (totalResults_ > 0) {
        // Computed in 64 bits, so adding 1 to the largest 32-bit start point does not overflow.
        std::int64_t first = static_cast<std::int64_t>(startPoint_) + 1;
        if (first > totalResults_) {
            first = 1;
        }
        firstResult_ = Clamp32(first);
        lastResult_ = Clamp32(std::min<std::int64_t>(first + pageSize_ - 1, totalResults_));
    }
    // LIMIT counts from 0 while the figures count from 1. Start 40, page size 20 and 45 records
    // give positions 41 to 45 and "LIMIT 40, 20". Without results the offset is 0.
    const long offset = firstResult_ > 0 ? firstResult_ - 1 : 0;
    // The results query may end with ";": the clause goes before it.
    std::string query = resultsQuery_;
    while (!query.empty() && (query.back() == ';' || query.back() == ' ')) {
        query.pop_back();
    }
    resultsQuery_ = query + " LIMIT " + std::to_string(offset) + ", " + std::to_string(pageSize_) + ";";
}

} // namespace wq
