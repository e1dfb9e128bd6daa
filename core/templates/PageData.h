#pragma once
// The figures a pager shows, from a page size, a zero-based start point and a total record count: the number of
// pages, the current (one-based) page and the first and last record shown. All 0 until Configure, which may be
// called again (each call recomputes everything). The figures are computed in 64 bits, so that no start point or page
// size overflows them.

namespace wq {

class PageData {
public:
    void Configure(long pageSize, long startPoint, long totalRecords);

    long PageSize() const noexcept { return pageSize_; }
    long StartPoint() const noexcept { return startPoint_; }
    long TotalRecords() const noexcept { return totalRecords_; }
    long TotalPages() const noexcept { return totalPages_; }
    long PageNumber() const noexcept { return pageNumber_; }
    long FirstRecord() const noexcept { return firstRecord_; }
    long LastRecord() const noexcept { return lastRecord_; }

private:
    long pageSize_ = 0;
    long startPoint_ = 0;
    long totalRecords_ = 0;
    long totalPages_ = 0;
    long pageNumber_ = 0;
    long firstRecord_ = 0;
    long lastRecord_ = 0;
};

} // namespace wq
