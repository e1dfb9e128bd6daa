#pragma once
// The store behind the outputs the page keeps between renderings as the query cache keeps reads (the site trees,
// the sale views): values under a key, each with the generations of the tables its build read, the moment its
// oldest read would leave the query cache and the query cache's emptied count at its build, plus what the owner
// checks besides (Extra). A value is given again only while it is young, the query cache has not been emptied since
// and every generation stands, and the owner's check of its Extra holds; one that does not goes at that look-up.
//
// At most kLargest values and kLargestBytes of them (as the owner counts them); the least recently used go first,
// and a value of more than an eighth of the bytes is not kept. Safe to use from several threads at once; the
// values handed out are shared and never changed.

#include "core/request/data/Generations.h"
#include "core/request/data/QueryCache.h"
#include "core/request/data/ReadsMemo.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace wq::page {

template <class Value, class Extra> class KeptOutputs {
public:
    static constexpr std::size_t kLargest = 256;
    static constexpr std::size_t kLargestBytes = 16u << 20;

    // What a look-up found: the value and the owner's Extra kept with it.
    struct Found {
        std::shared_ptr<const Value> value;
        Extra extra;
    };

    // The value kept under the key while it stands and `holds(extra)` says so; an outer ReadsWatch (the page cache's)
    // learns what it was read from. A value that no longer stands goes; nullopt then, counted as a build.
    template <class Holds> std::optional<Found> Find(const std::string& key, const Holds& holds) {
        const auto now = QueryCache::Clock::now();
        const std::lock_guard lock(mutex_);
        if (const auto found = index_.find(key); found != index_.end()) {
            Entry& entry = *found->second;
            if (now < entry.until && entry.emptied == QueryCache::Instance().Emptied() && holds(entry.extra) &&
                entry.generations.Holds()) {
                entries_.splice(entries_.begin(), entries_, found->second);
                ++hits_;
                ReadsWatch::NoteKept(entry.stamp, entry.until);
                return Found{entry.value, entry.extra};
            }
            Drop(found->second);
        }
        ++builds_;
        return std::nullopt;
    }

    // Keeps the value under the key in place of what stood there, with the stamp of its reads, the moment it grows
    // old, the query cache's emptied count its build began with and its size (the owner's count of its texts and key).
    void Store(const std::string& key, std::shared_ptr<const Value> value, QueryCache::Stamp stamp,
               QueryCache::Clock::time_point until, std::uint64_t emptied, std::size_t bytes, Extra extra) {
        bytes += sizeof(Entry) + stamp.size() * 2 * sizeof(typename QueryCache::Stamp::value_type);
        if (bytes > kLargestBytes / 8) {
            return; // a very large value: built again when asked again
        }
        GenerationStamp generations(stamp);
        const std::lock_guard lock(mutex_);
        if (const auto found = index_.find(key); found != index_.end()) {
            Drop(found->second);
        }
        while (!entries_.empty() && (entries_.size() >= kLargest || bytes_ + bytes > kLargestBytes)) {
            Drop(std::prev(entries_.end()));
        }
        entries_.push_front(Entry{key, std::move(value), std::move(stamp), std::move(generations), until, emptied,
                                  bytes, std::move(extra)});
        index_.emplace(key, entries_.begin());
        bytes_ += bytes;
    }

    // Forgets every value (tests).
    void Clear() {
        const std::lock_guard lock(mutex_);
        entries_.clear();
        index_.clear();
        bytes_ = 0;
    }

    struct Counts {
        std::size_t entries = 0;
        std::size_t bytes = 0;
        std::uint64_t hits = 0;
        std::uint64_t builds = 0;
    };
    Counts Statistics() const {
        const std::lock_guard lock(mutex_);
        return Counts{entries_.size(), bytes_, hits_, builds_};
    }

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const Value> value;
        QueryCache::Stamp stamp;
        GenerationStamp generations; // the stamp's, checked under the lock
        QueryCache::Clock::time_point until;
        std::uint64_t emptied = 0;
        std::size_t bytes = 0;
        Extra extra;
    };
    void Drop(typename std::list<Entry>::iterator entry) {
        bytes_ -= entry->bytes;
        index_.erase(entry->key);
        entries_.erase(entry);
    }

    mutable std::mutex mutex_;
    std::list<Entry> entries_; // most recently used first
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
    std::size_t bytes_ = 0;
    std::uint64_t hits_ = 0;
    std::uint64_t builds_ = 0;
};

} // namespace wq::page
