#pragma once
// The page cache's part in running a web page: after Page.Configure, the answer kept for the request is replayed
// when the visitor may see the page (the site shows no override page and, but on its log-on page, the visitor has
// "View Page"); otherwise the page renders and its answer is kept when it may be: a GET or HEAD of a site whose
// query cache time to live is above 0, in an installation that has its webmaster, without a redirect, a transfer,
// output of its own, a no-caching flag, a Cache-Control of no-store or no-cache or a reported error, without a
// write sent while it rendered or a statement inside a transaction, and while no table its visit read (the
// runner's ReadsWatch, from before the page's configuration) changed since it was read.

#include "page/runner/PageCache.h"
#include "platform/asp/ScriptingContext.h"

#include <map>
#include <optional>
#include <string>

namespace wq {
class HeldStockWatch;
class ReadsWatch;
class Visit;
} // namespace wq

namespace wq::page {

class WqWebPage;
struct RenderedPage;

class CachedPage {
public:
    // The page of a configured web request as the cache knows it; nullopt for other methods than GET and HEAD.
    static std::optional<CachedPage> For(platform::asp::ScriptingContext& context, WqWebPage& webPage, Visit& visit);

    // Replays the kept answer into the response and the visit's page hit when there is one the visitor may see;
    // true when it did.
    bool Answer(PageCache& cache, platform::asp::ScriptingContext& context, WqWebPage& webPage, Visit& visit);
    // What the response holds before the rendering, and the writes the visit's watch saw so far.
    void BeforeRendering(platform::asp::ScriptingContext& context, const ReadsWatch& watch);
    // Keeps what the rendering added to the response, when the page may be kept, with the generations of the
    // tables the watch saw read.
    // held: the baskets the rendering's held-stock reads counted (nullptr: none watched).
    void AfterRendering(PageCache& cache, platform::asp::ScriptingContext& context, Visit& visit,
                        const RenderedPage& rendered, const ReadsWatch& watch, const HeldStockWatch* held);

private:
    std::string key_;
    PageCache::Visitor visitor_;
    long siteId_ = 0;
    std::uint64_t writesBefore_ = 0;
    std::size_t headersBefore_ = 0;
    std::map<std::string, platform::asp::ResponseCookie> cookiesBefore_;
};

} // namespace wq::page
