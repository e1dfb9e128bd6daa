#include "platform/regexp/PatternCache.h"

namespace wq::platform {

PatternCache::PatternCache(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {
    index_.reserve(capacity_ + 1);
}

PatternCache& PatternCache::Shared() {
    static PatternCache cache;
    return cache;
}

std::shared_ptr<const CompiledPattern> PatternCache::Get(std::string_view pattern, unsigned flags) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = index_.find(Key{pattern, flags}); it != index_.end()) {
            entries_.splice(entries_.begin(), entries_, it->second);
            return *it->second;
        }
    }
    // Compile outside the lock: a JIT compile takes long enough to hold up every other request.
    auto compiled = std::make_shared<const CompiledPattern>(pattern, flags);

    std::lock_guard lock(mutex_);
    // Another thread may have compiled the same pattern meanwhile; keep the one already cached.
    if (auto it = index_.find(Key{pattern, flags}); it != index_.end()) {
        entries_.splice(entries_.begin(), entries_, it->second);
        return *it->second;
    }
    entries_.push_front(compiled);
    index_.emplace(Key{compiled->Pattern(), flags}, entries_.begin());
    if (entries_.size() > capacity_) {
        const auto& oldest = entries_.back();
        index_.erase(Key{oldest->Pattern(), oldest->Flags()});
        entries_.pop_back();
    }
    return compiled;
}

std::size_t PatternCache::Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace wq::platform
