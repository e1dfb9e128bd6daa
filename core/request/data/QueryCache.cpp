/*
 * Looks up, keeps and evicts cloned record sets in shards, each a list in order of use plus an
 * index from key hash to list node. Find and Store both lower the database name, hash it with the
 * statement text and pick the shard from that hash before they take its lock. The stamp has to
 * come from StampOf before the statement runs and reaches Store with the rows; Find later compares
 * it with the live generations. A shard's list, index and byte count change together under its
 * mutex, while the switch, the shard count and the statistics are atomics.
 */
#include "core/request/data/QueryCache.h"

#include "core/request/data/ReadsMemo.h"
#include "platform/ado/Fields.h"
#include "platform/ado/HeapBytes.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Ascii.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace wq {

std::optional<std::size_t> QueryCache::SizeOf(const platform::Recordset& rows, std::size_t limit) {
    const std::size_t bytes = rows.MemoryBytes(limit);
    if (bytes > limit) {
        return std::nullopt;
    }
    return bytes;
}

// Reads the heap sizes of the entry's own strings and stamp, so these must be filled in before the
// call. The rows are not counted here; Store adds them.
std::size_t QueryCache::BookkeepingBytes(const Entry& entry) {
    using platform::AllocationBytes;
    using IndexValue = std::pair<const std::size_t, std::list<Entry>::iterator>;
    return AllocationBytes(sizeof(Entry) + 2 * sizeof(void*))                    // its node of the list
           + AllocationBytes(sizeof(void*) + sizeof(IndexValue)) + sizeof(void*) // its node and bucket of the index
           + platform::StringHeapBytes(entry.database) + platform::StringHeapBytes(entry.sql) +
           platform::VectorHeapBytes(entry.stamp);
}

QueryCache& QueryCache::Instance() {
    static QueryCache cache;
    return cache;
}

void QueryCache::Configure(std::size_t bytes, std::chrono::seconds life) {
    // One shard per full 4 MiB: 10 MiB gives 2 shards of 5 MiB each, 3 MiB still gives 1, and 100
    // MiB is held at 16.
    const std::size_t count = std::clamp<std::size_t>(bytes / kShardBytes, 1, kShards);
    std::array<std::unique_lock<std::mutex>, kShards> locks;
    for (std::size_t i = 0; i < kShards; ++i) {
        // Holds every shard's lock until the end, so no entry is added while capacities and shard
        // count change. A Store that picked its shard by the old count finds capacity 0 beyond the
        // new count and keeps nothing.
        locks[i] = std::unique_lock(shards_[i].mutex);
    }
    for (std::size_t i = 0; i < kShards; ++i) {
        Shard& shard = shards_[i];
        shard.Empty();
        // the bytes shared out evenly, the rest to the first shard
        shard.capacity = i < count ? bytes / count + (i == 0 ? bytes % count : 0) : 0;
    }
    life_ = std::chrono::duration_cast<Clock::duration>(life).count();
    shardCount_ = count;
    enabled_ = bytes > 0;
    emptied_.fetch_add(1);
}

QueryCache::Stamp QueryCache::StampOf(std::string_view database, const SqlStatementFacts& facts) {
    Stamp stamp;
    Generations& generations = Generations::Instance();
    const std::string name = Lower(database);
    stamp.reserve(facts.reads.size());
    for (const SqlTable& table : facts.reads) {
        if (IsLogOrCounterTable(table)) {
            continue; // never bumped, never kept
        }
        const auto counter = generations.CounterOf(table.database.empty() ? name : table.database, table.table);
        stamp.emplace_back(counter, generations.Of(counter));
    }
    return stamp;
}

std::string QueryCache::Lower(std::string_view database) {
    return platform::ascii::Lower(database);
}

// Equal hashes are allowed: Locate compares the texts themselves, so a collision costs a
// comparison and never returns another statement's rows.
std::size_t QueryCache::Hash(std::string_view lowerDatabase, std::string_view sql) {
    const std::size_t text = std::hash<std::string_view>{}(sql);
    return text ^ (std::hash<std::string_view>{}(lowerDatabase) + 0x9e3779b97f4a7c15ULL + (text << 6) + (text >> 2));
}

std::list<QueryCache::Entry>::iterator QueryCache::Locate(Shard& shard, std::size_t hash,
                                                          std::string_view lowerDatabase, std::string_view sql) {
    for (auto [it, end] = shard.index.equal_range(hash); it != end; ++it) {
        if (it->second->sql == sql && it->second->database == lowerDatabase) {
            return it->second;
        }
    }
    return shard.entries.end();
}

void QueryCache::Drop(Shard& shard, std::list<Entry>::iterator entry) {
    // The index node goes first, since it is found through the entry's hash and iterator, which
    // die with the list node. Other entries of the same hash are passed over.
    for (auto [it, end] = shard.index.equal_range(entry->hash); it != end; ++it) {
        if (it->second == entry) {
            shard.index.erase(it);
            break;
        }
    }
    shard.bytes -= entry->bytes;
    shard.entries.erase(entry);
}

bool QueryCache::Current(const Entry& entry, Clock::time_point now) const {
    if (now - entry.stored > Clock::duration(life_.load(std::memory_order_relaxed))) {
        return false;
    }
    return StampHolds(entry.stamp);
}

// An empty stamp holds at all times, so an entry with one leaves only by age, eviction,
// replacement or emptying.
bool QueryCache::StampHolds(const Stamp& stamp) {
    const Generations& generations = Generations::Instance();
    return std::all_of(stamp.begin(), stamp.end(),
                       [&generations](const auto& mark) { return generations.Of(mark.first) == mark.second; });
}

std::shared_ptr<platform::Recordset> QueryCache::Find(std::string_view database, std::string_view sql) {
    const std::string name = Lower(database);
    const std::size_t hash = Hash(name, sql);
    const auto now = Clock::now();
    std::shared_ptr<const platform::Recordset> rows;
    {
        Shard& shard = ShardOf(hash);
        const std::lock_guard lock(shard.mutex);
        const auto entry = Locate(shard, hash, name, sql);
        if (entry != shard.entries.end()) {
            // the generations are atomic counters: checking them under the lock costs a few loads
            if (Current(*entry, now)) {
                // This shared pointer keeps the rows alive after the lock is released, even when
                // another thread drops the entry before the clone below is made.
                rows = entry->rows;
                ReadsWatch::NoteHit(entry->stamp, entry->stored);
                // Splicing relinks the node without moving the entry, so the iterator kept in the
                // index stays valid.
                shard.entries.splice(shard.entries.begin(), shard.entries, entry);
            } else {
                Drop(shard, entry);
            }
        }
    }
    if (!rows) {
        misses_.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    hits_.fetch_add(1, std::memory_order_relaxed);
    return rows->Clone(); // the kept rows are never changed: cloning them needs no lock
}

void QueryCache::Store(std::string_view database, std::string_view sql, Stamp stamp, const platform::Recordset& rows) {
    if (!Enabled() || rows.State() != platform::adStateOpen) {
        return;
    }
    Entry entry;
    entry.database = Lower(database);
    entry.sql = std::string(sql);
    entry.stamp = std::move(stamp);
    const std::size_t bookkeeping = BookkeepingBytes(entry);
    // the rows measured through the caller's cursor: the entry's clone of it costs the same
    const auto size = SizeOf(rows, kLargestEntry - std::min(kLargestEntry, bookkeeping));
    if (!size || *size + bookkeeping > kLargestEntry) {
        return;
    }
    entry.hash = Hash(entry.database, entry.sql);
    entry.rows = rows.Clone();
    entry.stored = Clock::now();
    entry.bytes = *size + bookkeeping;
    Shard& shard = ShardOf(entry.hash);
    const std::lock_guard lock(shard.mutex);
    // Asked again under the lock, because Configure may have turned the cache off or changed the
    // shard's capacity since the first check.
    if (!Enabled() || entry.bytes > shard.capacity) {
        return;
    }
    // An older entry of the same key goes before room is made, so its bytes are not counted and no
    // other entry is evicted for them.
    if (const auto found = Locate(shard, entry.hash, entry.database, entry.sql); found != shard.entries.end()) {
        Drop(shard, found);
    }
    // Evicts from the back, the least recently used end. The entry is known to fit an empty shard,
    // so the loop ends with enough room.
    while (!shard.entries.empty() && shard.bytes + entry.bytes > shard.capacity) {
        Drop(shard, std::prev(shard.entries.end()));
    }
    shard.bytes += entry.bytes;
    const std::size_t hash = entry.hash;
    shard.entries.push_front(std::move(entry));
    shard.index.emplace(hash, shard.entries.begin());
    stored_.fetch_add(1, std::memory_order_relaxed);
}

void QueryCache::Clear() {
    for (Shard& shard : shards_) {
        const std::lock_guard lock(shard.mutex);
        shard.Empty();
    }
    emptied_.fetch_add(1);
}

// Shards are locked one after the other, so under load the sums are not a snapshot of a single
// moment.
QueryCache::Statistics QueryCache::Counts() const {
    Statistics counts;
    counts.hits = hits_.load();
    counts.misses = misses_.load();
    counts.stored = stored_.load();
    for (const Shard& shard : shards_) {
        const std::lock_guard lock(shard.mutex);
        counts.entries += shard.entries.size();
        counts.bytes += shard.bytes;
    }
    return counts;
}

} // namespace wq
