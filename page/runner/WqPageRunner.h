#pragma once
// The page runner the HTTP host calls for every `.wq` page: it makes the page entry object for the request,
// answers a request the site cannot serve (404 no such site, 503 a stopped site or a visit that could not go on),
// and renders the page through its consumer. After the rendering: output the page sent itself ends it; a redirect
// answers 301 (type 301) or 302; a transfer runs that path of the site in place of the page (Server.Transfer,
// which the host allows 4 deep); else the HTML is the answer.
//
// The not-found handler ("PageType=notfound") takes the address of the missing page from its query string
// ("404;<url>" or "403;<url>") and asks the site's friendly URLs for it: a page found is run in place of the
// handler, with the session values "redirect" (its address), "directUrlStack" (the friendly path, then "?" and
// the stack before it) and "directUrlQueryString" (the friendly query); else the site's gs/404.wq answers 404.
//
// A page whose visit a failed statement ended while it rendered answers 503 in plain text, as a visit that could not
// go on does, in place of what it rendered. A member that is not built yet and is reached by a page answers 501 with
// the member's name (reported once per member and process); any other failure goes to the host, which answers 500.

#include "platform/asp/PageRunner.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace wq::page {

class PageCache;
class PageHelper;
class RequestReads;
class WqWebPage;

// What a rendering of a web page left for the runner.
struct RenderedPage {
    std::string html;
    bool outputSent = false;
    std::string redirectTarget;
    long redirectType = 0;
    std::string transferUrl;
    // For the page cache: what the rendering read of its request (nullptr: it does not say, and the page is not
    // kept), whether it forbade caching, and the cache requirements of its page block.
    std::shared_ptr<const RequestReads> reads;
    bool noCaching = false;
    long required = 0;
};

class WqPageRunner : public platform::asp::PageRunner {
public:
    using Reporter = std::function<void(std::string_view description)>;
    using Renderer = std::function<RenderedPage(WqWebPage& webPage)>;

    // `report` receives what is reported (the first 501 of each member); none: nothing is reported. `render`
    // renders a configured web page (tests give their own); none: WqWebPage.Main and its results.
    explicit WqPageRunner(Reporter report = {}, Renderer render = {});

    void run(std::shared_ptr<platform::asp::ScriptingContext> context, long pageType, long siteId, long featureId,
             const std::string& scriptPath) override;
    // A web page the page cache holds for the request, answered on cached reads only (CachedReadsOnly): false as
    // soon as anything else would be needed (a visit error, a miss, a statement for the server, a refused effect).
    bool TryCached(const std::shared_ptr<platform::asp::ScriptingContext>& context, long pageType, long siteId,
                   long featureId) override;
    // Web pages, helper pages and the not-found handler read and write session state; Ajax and status pages do not.
    bool UsesSessionState(long pageType) const override;

    // The page cache web pages are kept in and answered from (nullptr: none). Set before pages run.
    void SetPageCache(std::shared_ptr<PageCache> cache) { pageCache_ = std::move(cache); }

private:
    // `cachedOnly`: answers only from the page cache (true), else leaves the context as it is (false).
    bool RunWebPage(platform::asp::ScriptingContext& context,
                    const std::shared_ptr<platform::asp::ScriptingContext>& shared, long pageType, long siteId,
                    long featureId, bool cachedOnly = false);
    // The status with a minimal page titled with the site's name.
    void RunStatusPage(const std::shared_ptr<platform::asp::ScriptingContext>& context, long code, long siteId);
    void RunNotFound(const std::shared_ptr<platform::asp::ScriptingContext>& context, long siteId);
    void AnswerNotBuilt(platform::asp::ScriptingContext& context, const std::string& description);

    Reporter report_;
    Renderer render_;
    std::shared_ptr<PageCache> pageCache_;
    std::shared_ptr<PageHelper> helper_;
    std::mutex reportedMutex_;
    std::set<std::string> reported_;
};

} // namespace wq::page
