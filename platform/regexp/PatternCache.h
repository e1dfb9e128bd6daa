#pragma once
// Compiled patterns by (pattern, flags), shared by every RegExp object of the process: the system creates
// many short-lived RegExp objects with the same few patterns on every request, and compiles each once.

#include "platform/regexp/CompiledPattern.h"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace wq::platform {

// Bounded and thread-safe: the least recently used pattern is dropped when the cache is full. A dropped
// pattern stays valid for every RegExp that still holds it.
class PatternCache {
public:
    static constexpr std::size_t DefaultCapacity = 256;

    explicit PatternCache(std::size_t capacity = DefaultCapacity);
    PatternCache(const PatternCache&) = delete;
    PatternCache& operator=(const PatternCache&) = delete;

    // The cache every RegExp object uses.
    static PatternCache& Shared();

    // The compiled pattern, compiled now when it is not cached. Raises 5017 for a bad pattern (not cached).
    std::shared_ptr<const CompiledPattern> Get(std::string_view pattern, unsigned flags);

    std::size_t Size() const;
    std::size_t Capacity() const noexcept { return capacity_; }

private:
    // The key's text views the pattern held by the cached entry itself.
    struct Key {
        std::string_view pattern;
        unsigned flags;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<std::string_view>{}(k.pattern) ^ (static_cast<std::size_t>(k.flags) * 0x9E3779B97F4A7C15u);
        }
    };
    using Entries = std::list<std::shared_ptr<const CompiledPattern>>; // most recently used first

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    Entries entries_;
    std::unordered_map<Key, Entries::iterator, KeyHash> index_;
};

} // namespace wq::platform
