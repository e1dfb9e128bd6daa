#pragma once
// The outputs of sale views built for earlier renderings, kept process-wide as the query cache keeps reads, so that
// the same offers are neither read, transformed nor formatted again on every rendering of a page.
//
// An output is kept under a key the view makes of everything it reads that is not read from the database while it
// is watched (the site, the instance, the view's document and texts, the request's address and query string, the
// query cookie and parameters handed down, the visitor and groups, the basket item being edited), beside the stamps
// of the stylesheet files it was transformed with. The reads are watched from the start of the placement of the
// query (a Placement, opened before the instance and its template are read), so that the generations of every table
// the placement read stand behind the output: it is given again only while every one of them stands, the query cache
// has not been emptied since, the oldest of its reads has not outlived the query cache's life, the stylesheet files
// are unchanged, and no basket its stock reads counted has lapsed since (HeldStockWatch: a basket stops holding at
// its expiry's second with no write). A placement that wrote, ran inside a transaction, made a read the query cache
// would not keep, or whose build the view marks (output with page effects of its own) keeps nothing. With the query
// cache off nothing is kept.
//
// At most kLargest outputs and kLargestBytes of them (their texts and keys); the least recently used go first. Safe
// to use from several threads at once; what it hands out is shared and never changed.

#include "core/request/data/QueryCache.h"
#include "core/request/data/ReadsMemo.h"
#include "page/KeptOutputs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wq::page {

class SaleViewMemo {
public:
    static SaleViewMemo& Instance();

    // The reads of one placement of a query, watched while it lives on the thread (only with the query cache on).
    class Placement {
    public:
        explicit Placement(long instanceId);
        Placement(const Placement&) = delete;
        Placement& operator=(const Placement&) = delete;
        ~Placement();
        // The innermost placement of this thread, or nullptr.
        static Placement* Current() noexcept;
        long InstanceId() const noexcept { return instanceId_; }
        const ReadsWatch& Reads() const noexcept { return reads_; }
        QueryCache::Clock::time_point Started() const noexcept { return started_; }
        std::uint64_t Emptied() const noexcept { return emptied_; }

    private:
        long instanceId_;
        Placement* outer_;
        QueryCache::Clock::time_point started_;
        std::uint64_t emptied_;
        ReadsWatch reads_;
    };

    // What a view gives: its html and the start-up call it adds to the page.
    struct Output {
        std::string html;
        std::string onload;
    };

    // What tells a changed file: a replaced file has another inode, an edited one another size or time.
    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };

private:
    // kept with an output besides its reads: its stylesheet files and the earliest expiry of the baskets its stock
    // reads counted ("" none)
    struct KeptWith {
        std::vector<std::pair<std::string, FileStamp>> files;
        std::string firstExpiry;
    };
    using Store = KeptOutputs<Output, KeptWith>;

public:
    static constexpr std::size_t kLargest = Store::kLargest;
    static constexpr std::size_t kLargestBytes = Store::kLargestBytes;
    // What the builder made, and whether it may be kept.
    struct Built {
        Output output;
        bool keep = true;
    };

    // The output kept under the key while it stands, else `build()`'s, kept when it may be. `files` are the
    // stylesheet files the build transforms with. `fromMemo` tells which.
    std::shared_ptr<const Output> Get(const Placement& placement, const std::string& key,
                                      const std::vector<std::string>& files, const std::function<Built()>& build,
                                      bool& fromMemo);

    // Forgets every output (tests).
    void Clear() { store_.Clear(); }

    using Counts = Store::Counts;
    Counts Statistics() const { return store_.Statistics(); }

private:
    Store store_;
};

} // namespace wq::page
