#pragma once
// The query cache beside DB: the rows of single SELECTs of web requests, kept by default database and statement
// text, so that the same read of another request is answered without the server. Process-wide and thread-safe;
// off until Configure turns it on (wqhost does, from QUERY_CACHE_MB and QUERY_CACHE_SECONDS).
//
// Each entry carries the generations (Generations) of the tables its statement read (of every table of a database
// where the statement's tables could not be named), taken before it ran: an entry whose generations moved on since,
// or that is older than its life, is a miss and goes; a write to a table it did not read leaves it in place. An
// entry counts what it holds in memory (its rows with their structures, its key and its bookkeeping, as the allocator
// hands the bytes out), so the cache keeps to its size. Entries over 1 MiB are not kept; the least recently used go
// first when the bytes run out. A hit is a clone of the kept rows,
// with a cursor of its own (the rows themselves are shared, never changed). Keys and rows are never logged.
//
// The entries are spread by the hash of their key over shards of their own lock, list and share of the bytes
// (one shard for every 4 MiB, at most 16), so that the many requests of a host seldom wait for each other; the least
// recently used entry of its shard goes first.

#include "core/request/data/Generations.h"
#include "core/request/data/SqlStatement.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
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
    static constexpr std::size_t kShards = 16;
    static constexpr std::size_t kShardBytes = 4 * kLargestEntry;

    static QueryCache& Instance();

    // `bytes` 0 turns the cache off and drops what it holds.
    void Configure(std::size_t bytes, std::chrono::seconds life);
    bool Enabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    // How long a result is kept at most.
    Clock::duration Life() const noexcept { return Clock::duration(life_.load(std::memory_order_relaxed)); }

    // The generations a result read now stands for: of every table the statement reads (an unqualified one in
    // `database`, the default), but the log and counter tables. Taken before the statement is sent.
    using Stamp = std::vector<std::pair<Generations::Counter, std::uint64_t>>;
    static Stamp StampOf(std::string_view database, const SqlStatementFacts& facts);
    // Whether every generation of the stamp is still the database's generation now.
    static bool StampHolds(const Stamp& stamp);
    // What keeping the rows costs in memory: their structures, values and texts and a cursor over them, as the
    // allocator hands the bytes out (Recordset::MemoryBytes); nullopt beyond `limit`.
    static std::optional<std::size_t> SizeOf(const platform::Recordset& rows, std::size_t limit);

    // A clone of the rows kept for the statement in the database, or nullptr. A hit is told to the thread's
    // ReadsWatch, if any.
    std::shared_ptr<platform::Recordset> Find(std::string_view database, std::string_view sql);
    // Keeps the rows (an open record set just read, its cursor at the first row).
    void Store(std::string_view database, std::string_view sql, Stamp stamp, const platform::Recordset& rows);
    void Clear();
    // How many times Configure or Clear dropped everything: what was worked out from rows kept before holds no
    // longer once it moved on.
    std::uint64_t Emptied() const noexcept { return emptied_.load(); }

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
        std::string database; // lower case
        std::string sql;
        std::size_t hash = 0;
        std::shared_ptr<const platform::Recordset> rows;
        Stamp stamp;
        Clock::time_point stored;
        std::size_t bytes = 0;
    };
    struct Shard {
        mutable std::mutex mutex;
        std::size_t capacity = 0;
        std::size_t bytes = 0;
        std::list<Entry> entries;                                               // most recently used first
        std::unordered_multimap<std::size_t, std::list<Entry>::iterator> index; // by the key's hash
        // Drops every entry; called with the mutex held.
        void Empty() {
            entries.clear();
            index.clear();
            bytes = 0;
        }
    };
    // The default database in lower case (database names are short: no allocation) and the key's hash.
    static std::string Lower(std::string_view database);
    static std::size_t Hash(std::string_view lowerDatabase, std::string_view sql);
    Shard& ShardOf(std::size_t hash) { return shards_[hash % shardCount_.load(std::memory_order_relaxed)]; }
    static std::list<Entry>::iterator Locate(Shard& shard, std::size_t hash, std::string_view lowerDatabase,
                                             std::string_view sql);
    static void Drop(Shard& shard, std::list<Entry>::iterator entry);
    bool Current(const Entry& entry, Clock::time_point now) const;
    // What an entry costs beyond its rows: its nodes in the list and the index, its key's texts and its stamp.
    static std::size_t BookkeepingBytes(const Entry& entry);

    std::atomic<bool> enabled_{false};
    std::atomic<std::size_t> shardCount_{1};
    std::atomic<Clock::rep> life_{std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(30)).count()};
    std::array<Shard, kShards> shards_;
    std::atomic<std::uint64_t> hits_{0};
    std::atomic<std::uint64_t> misses_{0};
    std::atomic<std::uint64_t> stored_{0};
    std::atomic<std::uint64_t> emptied_{0};
};

} // namespace wq
