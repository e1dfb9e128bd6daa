#pragma once
// The page cache's part in running a web page: after Page.Configure, the answer kept for the request is replayed
// when the visitor may see the page (the site shows no override page and, but on its log-on page, the visitor has
// "View Page"); otherwise the page renders and its answer is kept when it may be: a GET or HEAD of a site whose
// query cache time to live is above 0, in an installation that has its webmaster, without a redirect, a transfer,
// output of its own, a no-caching flag, a Cache-Control of no-store or no-cache or a reported error, and while
// neither the site's database nor the master database changed.

#include "page/runner/PageCache.h"
#include "platform/asp/ScriptingContext.h"

#include <map>
#include <optional>
#include <string>

namespace wq {
class Visit;
}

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
    // What the response holds before the rendering, and the generations it starts from.
    void BeforeRendering(platform::asp::ScriptingContext& context);
    // Keeps what the rendering added to the response, when the page may be kept.
    void AfterRendering(PageCache& cache, platform::asp::ScriptingContext& context, Visit& visit,
                        const RenderedPage& rendered);

private:
    std::string key_;
    PageCache::Visitor visitor_;
    long siteId_ = 0;
    std::uint64_t siteGeneration_ = 0;
    std::uint64_t masterGeneration_ = 0;
    std::size_t headersBefore_ = 0;
    std::map<std::string, platform::asp::ResponseCookie> cookiesBefore_;
};

} // namespace wq::page
