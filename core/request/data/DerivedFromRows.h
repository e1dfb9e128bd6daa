#pragma once
// A process-wide table of values built from loaded rows (a settings dictionary from its setting rows, …), kept while
// those very rows live. With the query cache on, every read of the same statement hands out a cursor over the same
// rows (Recordset::LoadedRows), so a value built from them once serves every later read until the query cache drops
// or replaces them; then the rows die, the weak reference no longer locks, and the next read builds the value anew.
// Without the query cache every read loads rows of its own and nothing is kept. Values are shared read-only between
// threads: a caller that wants to change one changes a copy of its own.
//
// Thread-safe. At most kLargest entries: when the table is full, those whose rows have died go; while it stays full
// of live ones, a new value serves its own read only.

#include "core/request/data/QueryCache.h"
#include "platform/ado/Recordset.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace wq {

template <class Key, class Value> class DerivedFromRows {
public:
    static constexpr std::size_t kLargest = 1024;

    // The value built from the rows of `rows` (by `build`, which may read and close the record set): the one kept
    // for `key` when it was built from these very rows, else a new one, kept for the next read of them.
    std::shared_ptr<const Value> Get(const Key& key, platform::Recordset& rows,
                                     const std::function<std::shared_ptr<const Value>(platform::Recordset&)>& build) {
        const std::shared_ptr<const void> loaded = QueryCache::Instance().Enabled() ? rows.LoadedRows() : nullptr;
        if (loaded) {
            const std::lock_guard lock(mutex_);
            if (const auto found = entries_.find(key); found != entries_.end() && found->second.rows.lock() == loaded) {
                return found->second.value;
            }
        }
        std::shared_ptr<const Value> value = build(rows);
        if (loaded && value) {
            const std::lock_guard lock(mutex_);
            if (entries_.size() >= kLargest) {
                DropDead();
            }
            if (entries_.size() < kLargest) {
                entries_[key] = Entry{loaded, value};
            }
        }
        return value;
    }

    void Clear() {
        const std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    struct Entry {
        std::weak_ptr<const void> rows;
        std::shared_ptr<const Value> value;
    };

    // Called with the mutex held.
    void DropDead() {
        std::erase_if(entries_, [](const auto& entry) { return entry.second.rows.expired(); });
    }

    std::mutex mutex_;
    std::map<Key, Entry> entries_;
};

} // namespace wq
