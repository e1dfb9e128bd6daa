#pragma once
// What runs a `.wq` page: the page library implements it and the program that links both registers it
// (PageRunnerRegistry); the host hands it each page request with the request's scripting context. It lives beside
// ScriptingContext, below both, so the page library needs nothing of the host.

#include "platform/asp/ScriptingContext.h"

#include <memory>
#include <string>

namespace wq::platform::asp {

// Page files of the host's own kinds carry these page types: "PageType=notfound" (the handler of missing pages) and
// "PageType=status <code>" (a page that only answers with that status, 100 to 599).
inline constexpr long kPageKindNotFound = 1000;
inline constexpr long kPageKindStatus = 2000; // + the status code
inline constexpr bool IsStatusKind(long pageType) {
    return pageType >= kPageKindStatus + 100 && pageType < kPageKindStatus + 600;
}

class PageRunner {
public:
    virtual ~PageRunner() = default;

    // Runs the page: `pageType` as its page file names it (the page type of Page.Configure), the site id from the
    // site folder the file lies in (0 outside one), the feature id from the numeric folder it lies in (0 in a site
    // folder's root, its gs folder or outside a site), `scriptPath` the page file's path. The page writes its answer
    // through the context; Response.End and Redirect end it early, any other exception is reported by the host and
    // answered as a server error.
    virtual void run(std::shared_ptr<ScriptingContext> context, long pageType, long siteId, long featureId,
                     const std::string& scriptPath) = 0;

    // Tries to answer the page on the calling thread from what is kept (the page cache, the query cache), called
    // by the host on its I/O thread, with only cached reads allowed, for a web page (page type 0) a GET or HEAD without
    // a body and without a live session asks for. True: the context holds the answer. False: the page could not be
    // answered so (not kept, or the try needed the database server or something else that shows); the host drops
    // the context, with whatever it holds, and runs the page as usual. The default tries nothing.
    virtual bool TryCached(const std::shared_ptr<ScriptingContext>& /*context*/, long /*pageType*/, long /*siteId*/,
                           long /*featureId*/) {
        return false;
    }

    // Whether pages of the type read or write session state: those run one at a time per session, the others
    // (an upload's progress page) alongside.
    virtual bool UsesSessionState(long pageType) const = 0;
};

} // namespace wq::platform::asp
