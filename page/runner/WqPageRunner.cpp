#include "page/runner/WqPageRunner.h"

#include "core/common/NotBuilt.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/CachedReadsOnly.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/visit/PageHit.h"
#include "core/request/visit/ShutdownErrorCode.h"
#include "core/request/visit/Visit.h"
#include "core/shop/HeldStockWatch.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateViews.h"
#include "core/texts/DirectURLs.h"
#include "page/Page.h"
#include "page/PageTypes.h"
#include "page/consumer/WqAjaxPage.h"
#include "page/consumer/WqWebPage.h"
#include "page/runner/CachedPage.h"
#include "page/runner/PageHelper.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"

#include <optional>
#include <utility>
#include <vector>

namespace wq::page {

namespace {

// A plain-text answer in place of whatever the page held; cookies already set stay.
void AnswerPlain(platform::asp::ScriptingContext& context, std::string_view status, std::string_view text,
                 const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    auto& response = context.Response();
    response.Clear();
    response.SetStatus(status);
    response.SetContentType("text/plain");
    for (const auto& [name, value] : headers) {
        response.AddHeader(name, value);
    }
    response.Write(text);
}

// Shuts the consumer and the page down however the page ends, keeping the page's visit in `visit` for the caller to
// ask afterwards why it ended.
class PageGuard {
public:
    PageGuard(std::shared_ptr<Page> page, std::shared_ptr<wq::Visit>& visit) : page_(std::move(page)), visit_(visit) {}
    PageGuard(const PageGuard&) = delete;
    PageGuard& operator=(const PageGuard&) = delete;
    ~PageGuard() {
        visit_ = page_->Visit().shared();
        try {
            if (auto web = webPage_) {
                web->ShutDown();
            }
            if (auto ajax = ajaxPage_) {
                ajax->ShutDown();
            }
        } catch (...) {
            // the page's answer is made; a failing shut-down must not replace it
        }
        if (CachedReadsOnly::Active()) {
            try {
                page_->ShutDown();
            } catch (...) {
                CachedReadsOnly::Refuse(); // the usual run meets the failure again
            }
            return;
        }
        page_->ShutDown();
    }
    void Watch(std::shared_ptr<WqWebPage> webPage) { webPage_ = std::move(webPage); }
    void Watch(std::shared_ptr<WqAjaxPage> ajaxPage) { ajaxPage_ = std::move(ajaxPage); }

private:
    std::shared_ptr<Page> page_;
    std::shared_ptr<wq::Visit>& visit_;
    std::shared_ptr<WqWebPage> webPage_;
    std::shared_ptr<WqAjaxPage> ajaxPage_;
};

// The answer to a visit that cannot go on (false for 0: it can).
bool AnswerVisitError(platform::asp::ScriptingContext& context, long errorCode) {
    switch (errorCode) {
    case ShutDownReasonNone:
        return false;
    case ShutDownReasonSiteStopped:
        AnswerPlain(context, "503 Service Unavailable", "This site is stopped.");
        return true;
    case ShutDownReasonDbConnFail:
        AnswerPlain(context, "503 Service Unavailable", "The site cannot be served just now; please try again.",
                    {{"Retry-After", "30"}});
        return true;
    default:
        AnswerPlain(context, "404 Not Found", "The page cannot be found.");
        return true;
    }
}

RenderedPage RenderWithMain(WqWebPage& webPage) {
    RenderedPage page;
    page.html = webPage.Main();
    page.outputSent = webPage.OutputSent();
    page.redirectTarget = webPage.RedirectTarget();
    page.redirectType = webPage.RedirectType();
    page.transferUrl = webPage.TransferUrl();
    page.reads = webPage.Reads();
    page.noCaching = webPage.NoCaching();
    page.required = webPage.CacheRequired();
    return page;
}

// The answer a rendering asks for.
void Answer(platform::asp::ScriptingContext& context, const RenderedPage& page) {
    if (page.outputSent) {
        return; // a download or stream is the answer already
    }
    auto& response = context.Response();
    if (!page.redirectTarget.empty()) {
        if (page.redirectType != 301) {
            response.Redirect(page.redirectTarget);
        }
        response.Clear();
        response.SetStatus("301 Moved Permanently");
        response.AddHeader("Location", page.redirectTarget);
        response.Write("<head><title>Object moved</title></head>\r\n<body><h1>Object Moved</h1>This object may be "
                       "found <a HREF=\"" +
                       platform::asp::HTMLEncode(page.redirectTarget) + "\">here</a>.</body>\r\n");
        return;
    }
    if (!page.transferUrl.empty()) {
        context.Server().Transfer(page.transferUrl);
        return;
    }
    response.Write(page.html);
}

// The answer of an Ajax request: the response document as XML, or 403 with an empty body when the request was
// refused (another page's referrer, a hash that does not hold).
void AnswerAjax(platform::asp::ScriptingContext& context, WqAjaxPage& ajaxPage) {
    const auto document = ajaxPage.GetDom();
    auto& response = context.Response();
    response.Clear();
    if (!document) {
        response.SetStatus("403 Forbidden");
        response.SetContentType("text/plain");
        return;
    }
    response.SetContentType("text/xml; charset=utf-8");
    const auto element = document->documentElement();
    response.Write(element ? element->xml() : std::string());
}

} // namespace

WqPageRunner::WqPageRunner(Reporter report, Renderer render)
    : report_(std::move(report)), render_(render ? std::move(render) : Renderer(RenderWithMain)),
      helper_(std::make_shared<PageHelper>()) {}

bool WqPageRunner::UsesSessionState(long pageType) const {
    return pageType != PageTypeWqAjax && !platform::asp::IsStatusKind(pageType);
}

namespace {

// The site's name for the title of a status page ("" when the site cannot be read).
std::string SiteName(const std::shared_ptr<platform::asp::ScriptingContext>& context, long siteId) {
    if (siteId < 1) {
        return {};
    }
    auto visit = std::make_shared<Visit>();
    visit->OnStartPage(context);
    visit->Configure2(siteId, 0);
    std::string name;
    if (!visit->IsShutDown()) {
        if (const auto site = visit->Site()) {
            name = site->SiteName();
        }
    }
    if (!visit->IsShutDown()) {
        visit->ShutDown("");
    }
    return name;
}

} // namespace

void WqPageRunner::RunStatusPage(const std::shared_ptr<platform::asp::ScriptingContext>& context, long code,
                                 long siteId) {
    const std::string name = SiteName(context, siteId);
    // the bare code: the host adds the reason phrase of the status line
    const std::string status = std::to_string(code);
    auto& response = context->Response();
    response.Clear();
    response.SetStatus(status);
    response.SetContentType("text/html");
    response.Write("<!DOCTYPE html>\n<html><head><title>" + platform::asp::HTMLEncode(name) +
                   "</title></head><body><p>" + status + "</p></body></html>");
}

void WqPageRunner::run(std::shared_ptr<platform::asp::ScriptingContext> context, long pageType, long siteId,
                       long featureId, const std::string& /*scriptPath*/) {
    try {
        if (platform::asp::IsStatusKind(pageType)) {
            RunStatusPage(context, pageType - platform::asp::kPageKindStatus, siteId);
            return;
        }
        if (pageType == platform::asp::kPageKindNotFound) {
            RunNotFound(context, siteId);
            return;
        }
        RunWebPage(*context, context, pageType, siteId, featureId);
    } catch (const Error& e) {
        if (e.Number() != ErrorNotSupported) {
            throw;
        }
        AnswerNotBuilt(*context, e.Description());
    }
}

bool WqPageRunner::TryCached(const std::shared_ptr<platform::asp::ScriptingContext>& context, long pageType,
                             long siteId, long featureId) {
    if (pageType != PageTypeWqWebPage || !pageCache_ || !CachedReadsOnly::Active() || !pageCache_->MayHold(siteId)) {
        return false;
    }
    try {
        return RunWebPage(*context, context, pageType, siteId, featureId, true) && !CachedReadsOnly::RefusedNow();
    } catch (...) {
        return false; // whatever it was, the usual run meets it and answers it
    }
}

bool WqPageRunner::RunWebPage(platform::asp::ScriptingContext& context,
                              const std::shared_ptr<platform::asp::ScriptingContext>& shared, long pageType,
                              long siteId, long featureId, bool cachedOnly) {
    if (pageType != PageTypeWqWebPage && pageType != PageTypeWqAjax && pageType != PageTypeWqHelper) {
        throw Error(ErrorNumber::InvalidProcedureCall, "WqPageRunner",
                    "The page type " + std::to_string(pageType) + " is not a page type of this system");
    }
    RenderedPage rendered;
    bool failed = false;
    std::shared_ptr<wq::Visit> pageVisit; // the page's visit, kept by the guard as the page ends
    try {
        // what the page's visit reads, from its configuration on, for the page cache to keep the page by
        std::optional<ReadsWatch> watch;
        // and the baskets its held-stock reads count, which stop holding at their expiry without a write
        std::optional<HeldStockWatch> held;
        if (pageCache_ && !cachedOnly) {
            watch.emplace();
            held.emplace();
        }
        auto page = std::make_shared<Page>();
        PageGuard guard(page, pageVisit);
        page->OnStartPage(shared);
        page->Configure(pageType, siteId, featureId, "", helper_);
        if (pageType == PageTypeWqAjax) {
            guard.Watch(page->AjaxPage());
        } else {
            guard.Watch(page->WebPage());
        }
        if (cachedOnly && page->VisitErrorCode() != ShutDownReasonNone) {
            return false;
        }
        if (AnswerVisitError(context, page->VisitErrorCode())) {
            return true;
        }
        if (pageType == PageTypeWqAjax) {
            const auto visit = page->Visit();
            try {
                AnswerAjax(context, *page->AjaxPage());
            } catch (const Error&) {
                if (!visit || !visit->OnError()) {
                    throw;
                }
            }
            if (visit && visit->OnError()) {
                // a failed statement ended the visit: what was rendered is not the answer
                AnswerVisitError(context, ShutDownReasonDbConnFail);
            }
            return true;
        }
        const auto webPage = page->WebPage();
        if (!webPage) {
            return !cachedOnly; // a helper page only wanted a configured visit
        }
        const auto visit = page->Visit();
        std::optional<CachedPage> cached;
        if (pageCache_ && visit) {
            cached = CachedPage::For(context, *webPage, *visit);
        }
        if (cached && cached->Answer(*pageCache_, context, *webPage, *visit)) {
            return true;
        }
        if (cachedOnly) {
            return false;
        }
        if (cached && watch) {
            cached->BeforeRendering(context, *watch);
        }
        // A statement that failed while the page rendered ended the visit: what was rendered is not the page, and
        // what the rendering raised after it (a call through a released service, a member it could then not tell
        // apart from one not built) is that failure's.
        try {
            rendered = render_(*webPage);
        } catch (const Error&) {
            if (!visit || !visit->OnError()) {
                throw;
            }
        }
        failed = visit && visit->OnError() && !rendered.outputSent;
        if (cached && watch && !failed) {
            cached->AfterRendering(*pageCache_, context, *visit, rendered, *watch, held ? &*held : nullptr);
        }
    } catch (const Error&) {
        // raised by what a failed statement left (while the page was configured, or shut down): that failure's
        if (cachedOnly || !pageVisit || !pageVisit->OnError()) {
            throw;
        }
        failed = true;
    }
    if (failed) {
        AnswerVisitError(context, ShutDownReasonDbConnFail);
        return true;
    }
    // The page is shut down (its visit ended, its session values of a friendly address cleared) before a
    // transfer runs another page in its place.
    Answer(context, rendered);
    return true;
}

namespace {

// The missing page's address in the not-found handler's query string ("404;http://host:port/path?query"): its
// path and query ("" when the query string is not a handler's).
void MissingAddress(std::string_view handlerQuery, std::string& path, std::string& query) {
    path.clear();
    query.clear();
    if (!handlerQuery.starts_with("404;") && !handlerQuery.starts_with("403;")) {
        return;
    }
    std::string_view url = handlerQuery.substr(4);
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        url = url.substr(scheme + 3);
        const auto slash = url.find('/');
        url = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
    }
    const auto question = url.find('?');
    path = std::string(url.substr(0, question));
    if (question != std::string_view::npos) {
        query = std::string(url.substr(question + 1));
    }
}

// The page ("<feature id>/<page file>") that places the instance of a query-file path; "" when the path is no
// registered query file or its instance is placed on no page of the site.
std::string QueryFilePage(wq::Visit& visit, const std::string& path) {
    const auto features = visit.Features();
    const auto views = features ? features->FormTemplateViews() : nullptr;
    long queryId = 0, viewId = 0, instanceId = 0;
    std::string pageUrl, params;
    if (!views || !views->IsQueryFilePath(path) ||
        !views->CheckQueryFilePath(path, queryId, viewId, instanceId, pageUrl, params) || visit.IsShutDown()) {
        return {};
    }
    const auto instances = features->FormTemplateInstances();
    const auto instance = instances ? instances->GetInstance(instanceId) : nullptr;
    const long featureId = instance ? instance->FeatureId() : 0;
    if (featureId < 1 || visit.IsShutDown()) {
        return {};
    }
    const auto feature = features->GetFeature(featureId);
    if (!feature || feature->FeatureId() != featureId || visit.IsShutDown()) {
        return {};
    }
    return feature->GetDefaultDocument(true);
}

} // namespace

void WqPageRunner::RunNotFound(const std::shared_ptr<platform::asp::ScriptingContext>& context, long siteId) {
    std::string path;
    std::string query;
    MissingAddress(context->Request().RawQueryString(), path, query);
    // The site's pages are below "/sites/<id>/" on the root site's server, at "/" on the site's own.
    std::string prefix = "/";
    std::string friendly = path.starts_with('/') ? path.substr(1) : path;
    if (const std::string sites = "/sites/" + std::to_string(siteId) + "/"; path.starts_with(sites)) {
        prefix = sites;
        friendly = path.substr(sites.size());
    }
    std::string address;
    if (siteId >= 1) {
        auto visit = std::make_shared<Visit>();
        visit->OnStartPage(context);
        // the page run in the handler's place counts the hit
        if (const auto hit = visit->PageHit()) {
            hit->SetEnabled(false);
        }
        visit->Configure2(siteId, 0);
        const long errorCode = visit->IsShutDown() && visit->ErrorCode() == ShutDownReasonNone
                                   ? static_cast<long>(ShutDownReasonDbConnFail)
                                   : static_cast<long>(visit->ErrorCode());
        long errorAfter = errorCode;
        if (errorCode == ShutDownReasonNone) {
            if (const auto urls = visit->DirectURLs()) {
                address = urls->CheckForDirectURL2(friendly, query);
            }
            // A placed view's feed or export has no friendly URL: the page that places the instance answers its
            // registered path, after that page's own rights check (the page looks for a query file by its direct
            // URL once the visitor may see it). A path whose instance is placed on no page of the site stays missing.
            if (address.empty() && !visit->IsShutDown()) {
                address = QueryFilePage(*visit, friendly);
            }
            // a look-up that failed found nothing: that is no missing page
            if (visit->OnError()) {
                errorAfter = ShutDownReasonDbConnFail;
            }
        }
        if (!visit->IsShutDown()) {
            visit->ShutDown("");
        }
        if (AnswerVisitError(*context, errorAfter)) {
            return;
        }
    }
    auto& session = context->Session();
    if (address.empty()) {
        context->Response().SetStatus("404");
        context->Server().Transfer(prefix + "gs/404.wq");
        return;
    }
    const std::string stack = platform::CStr(session.Value("directUrlStack"));
    session.SetValue("redirect", platform::Variant(prefix + address));
    session.SetValue("directUrlStack", platform::Variant(friendly + (stack.empty() ? "" : "?" + stack)));
    session.SetValue("directUrlQueryString", platform::Variant(query));
    context->Server().Transfer(prefix + address);
}

void WqPageRunner::AnswerNotBuilt(platform::asp::ScriptingContext& context, const std::string& description) {
    AnswerPlain(context, "501 Not Implemented", description);
    bool first = false;
    {
        const std::lock_guard lock(reportedMutex_);
        first = reported_.insert(description).second;
    }
    if (first && report_) {
        report_(description);
    }
}

} // namespace wq::page
