/*
 * Answers a rendering from the process-wide store or, on a miss, by running the caller's builder.
 * Get notes the time and the cache's emptied count, builds under a watch, and only then decides
 * whether to keep the result. A refusal to keep still returns the built document.
 */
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
    // Stylesheets are compared by pointer, so a newly compiled one misses even under the same key.
    if (auto found = store_.Find(key, [&stylesheet](const auto& keptWith) { return keptWith == stylesheet; })) {
        answer.kept = std::move(found->value);
        answer.fromMemo = true;
        return answer;
    }
    // Taken before the build, so that the store can be told of the state the reads began in.
    const std::uint64_t emptied = cache.Emptied();
    QueryCache::Stamp stamp;
    QueryCache::Clock::time_point until;
    bool sound = false;
    {
        // The block limits the watch to the build; its findings are copied out before it ends.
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
    const std::size_t bytes = tree->xml.size() + tree->scriptXml.size() + 2 * key.size();
    // Shared before the move below empties `tree`.
    answer.kept = tree;
    store_.Store(key, std::move(tree), std::move(stamp), until, emptied, bytes, stylesheet);
    return answer;
}

} // namespace wq::page
