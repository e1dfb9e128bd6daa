#pragma once
// The query cache beside DB: the rows of single SELECTs of web requests, kept by default database and statement
// text, so that the same read of another request is answered without the server. Process-wide and thread-safe;
// off until Configure turns it on (wqhost does, from QUERY_CACHE_MB and QUERY_CACHE_SECONDS).
//
// Each entry carries the generations (Generations) of the databases its statement read, taken before it ran: an
// entry whose generations moved on since, or that is older than its life, is a miss and goes. Entries over 1 MiB
// are not kept; the least recently used go first when the bytes run out. A hit is a clone of the kept rows, with a
// cursor of its own. Keys and rows are never logged.

#include "core/request/data/SqlStatement.h"

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wq::platform {
class Recordset;
}

namespace wq {

class QueryCache {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kLargestEntry = 1 << 20;

    static QueryCache& Instance();

    // `bytes` 0 turns the cache off and drops what it holds.
    void Configure(std::size_t bytes, std::chrono::seconds life);
    bool Enabled() const noexcept { return enabled_; }

    // The generations a result read now stands for: of the default database and of every database the statement
    // names. Taken before the statement is sent.
    using Stamp = std::vector<std::pair<std::string, std::uint64_t>>;
    static Stamp StampOf(std::string_view database, const SqlStatementFacts& facts);

    // A clone of the rows kept for the statement in the database, or nullptr.
    std::shared_ptr<platform::Recordset> Find(std::string_view database, std::string_view sql);
    // Keeps a clone of the rows (an open record set just read, its cursor at the first row).
    void Store(std::string_view database, std::string_view sql, Stamp stamp, const platform::Recordset& rows);
    void Clear();

    struct Statistics {
        std::uint64_t hits = 0;
        std::uint64_t misses = 0;
        std::uint64_t stored = 0;
        std::size_t entries = 0;
        std::size_t bytes = 0;
    };
    Statistics Counts() const;

private:
    struct Entry {
        std::string key;
        std::shared_ptr<platform::Recordset> rows;
        Stamp stamp;
        Clock::time_point stored;
        std::size_t bytes = 0;
    };
    static std::string Key(std::string_view database, std::string_view sql);
    void Drop(std::list<Entry>::iterator entry);

    mutable std::mutex mutex_;
    bool enabled_ = false;
    std::size_t capacity_ = 0;
    std::chrono::seconds life_{30};
    std::list<Entry> entries_; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    Statistics counts_;
};

} // namespace wq
