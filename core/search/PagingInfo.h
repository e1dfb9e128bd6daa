#pragma once
// One page of a long result list. The caller hands over a total query that finds every match and a results query
// that reads the rows to show; the object runs the total query once, works out which records fall on the requested
// page, narrows the results query to them and reports the figures of a pager. Two modes:
// - id list (Configure): the total query returns the ids of all matches in result order; the ids of the page replace
//   "@INLIST" in the results query; a record id opens the page that holds that record;
// - count (ConfigureLimit): the total query returns one row with the column totalrecords; the results query gets a
//   LIMIT clause.
// A page size below 1 is taken as 10. The figures are virtual so that tests can hand out doubles.

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class IUtility;
class SearchString;

class PagingInfo {
public:
    virtual ~PagingInfo() = default;

    // Id-list mode; a page size above 100 becomes 10.
    virtual void Configure(IUtility* utility, std::string_view totalQuery, std::string_view resultsQuery,
                           std::string_view inField, long pageSize, long startPoint = 0, long recordId = 0);
    // Count mode; the page size is used without the cap of 100.
    virtual void ConfigureLimit(IUtility* utility, std::string_view totalQuery, std::string_view resultsQuery,
                                long pageSize, long startPoint);

    // The parser of the site search that made this object, else nullptr.
    virtual std::shared_ptr<wq::SearchString> SearchString() { return searchString_; }
    void SetSearchString(std::shared_ptr<wq::SearchString> parser) { searchString_ = std::move(parser); }

    // The figures of the page (loaded first): first and last are one-based positions; all 0 without results.
    virtual long TotalResults();
    virtual long FirstResult();
    virtual long LastResult();
    virtual long PageSize();
    virtual long TotalPages();
    virtual long PageNumber();
    // The rows of the page: the narrowed results query on the site database (the same statement on each call).
    virtual std::shared_ptr<platform::Recordset> GetResultsRs();

    // The results query as narrowed by the load (loaded first).
    const std::string& ResultsQuery();

private:
    void LoadPage();
    void LoadIdList();
    void LoadCount();

    IUtility* utility_ = nullptr; // not owned: the visit outlives what it hands out
    std::string totalQuery_;
    std::string resultsQuery_;
    std::string inField_;
    long pageSize_ = 10;
    long startPoint_ = 0;
    long recordId_ = 0;
    long totalResults_ = 0;
    long firstResult_ = 0;
    long lastResult_ = 0;
    long totalPages_ = 0;
    long pageNumber_ = 0;
    bool idListMode_ = true;
    bool loaded_ = false;
    std::shared_ptr<wq::SearchString> searchString_;
};

} // namespace wq
