#include "page/components/SiteTreeMemo.h"

#include "core/request/data/CachedReadsOnly.h"
#include "core/request/data/ReadsMemo.h"
#include "page/PageCommon.h"

#include <algorithm>
#include <utility>

namespace wq::page {

SiteTreeMemo& SiteTreeMemo::Instance() {
    static SiteTreeMemo memo;
    return memo;
}

void SiteTreeMemo::Drop(std::list<Entry>::iterator entry) {
    bytes_ -= entry->bytes;
    index_.erase(entry->key);
    entries_.erase(entry);
}

SiteTreeMemo::Answer SiteTreeMemo::Get(const std::string& key,
                                       const std::shared_ptr<const platform::CompiledStylesheet>& stylesheet,
                                       const std::function<Built()>& build) {
    Answer answer;
    auto& cache = QueryCache::Instance();
    if (!cache.Enabled()) {
        answer.built = build();
        return answer;
    }
    const auto now = QueryCache::Clock::now();
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = index_.find(key); found != index_.end()) {
            Entry& entry = *found->second;
            if (entry.stylesheet == stylesheet && now < entry.until && entry.emptied == cache.Emptied() &&
                entry.generations.Holds()) {
                entries_.splice(entries_.begin(), entries_, found->second);
                ++hits_;
                // an outer watch (the page cache's) learns what the kept tree was read from
                ReadsWatch::NoteKept(entry.stamp, entry.until);
                answer.kept = entry.tree;
                answer.fromMemo = true;
                return answer;
            }
            Drop(found->second);
        }
        ++builds_;
    }
    const std::uint64_t emptied = cache.Emptied();
    QueryCache::Stamp stamp;
    QueryCache::Clock::time_point until;
    bool sound = false;
    {
        const ReadsWatch watch;
        answer.built = build();
        stamp = watch.Stamp();
        // a read from the server counts from the start of the build, as long as the query cache keeps one
        until = std::min(watch.Until(), now + cache.Life());
        sound = watch.Writes() == 0 && !watch.InTransaction() && !watch.UnkeptReads();
    }
    if (!answer.built.dom || !answer.built.keep || !sound || stamp.empty() || CachedReadsOnly::RefusedNow() ||
        until <= now) {
        return answer;
    }
    auto tree = std::make_shared<Tree>();
    tree->xml = answer.built.dom->xml();
    tree->scriptXml = Common::JsEscape(tree->xml);
    tree->hideRoot = answer.built.hideRoot;
    const std::size_t bytes = tree->xml.size() + tree->scriptXml.size() + 2 * key.size() + sizeof(Entry) +
                              stamp.size() * 2 * sizeof(QueryCache::Stamp::value_type);
    answer.kept = tree;
    if (bytes > kLargestBytes / 8) {
        return answer; // a very large tree: built again when asked again
    }
    GenerationStamp generations(stamp);
    const std::lock_guard lock(mutex_);
    if (const auto found = index_.find(key); found != index_.end()) {
        Drop(found->second);
    }
    while (!entries_.empty() && (entries_.size() >= kLargest || bytes_ + bytes > kLargestBytes)) {
        Drop(std::prev(entries_.end()));
    }
    entries_.push_front(
        Entry{key, std::move(tree), stylesheet, std::move(stamp), std::move(generations), until, emptied, bytes});
    index_.emplace(key, entries_.begin());
    bytes_ += bytes;
    return answer;
}

void SiteTreeMemo::Clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    bytes_ = 0;
}

SiteTreeMemo::Counts SiteTreeMemo::Statistics() const {
    const std::lock_guard lock(mutex_);
    return Counts{entries_.size(), bytes_, hits_, builds_};
}

} // namespace wq::page
