#include "page/runner/WqPageRunner.h"

#include "core/common/NotBuilt.h"
#include "core/request/visit/ShutdownErrorCode.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "page/Page.h"
#include "page/PageTypes.h"
#include "page/consumer/WqWebPage.h"
#include "page/runner/PageHelper.h"
#include "platform/asp/HttpEncoding.h"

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

// Shuts the consumer and the page down however the page ends.
class PageGuard {
public:
    explicit PageGuard(std::shared_ptr<Page> page) : page_(std::move(page)) {}
    PageGuard(const PageGuard&) = delete;
    PageGuard& operator=(const PageGuard&) = delete;
    ~PageGuard() {
        try {
            if (auto web = webPage_) {
                web->ShutDown();
            }
        } catch (...) {
            // the page's answer is made; a failing shut-down must not replace it
        }
        page_->ShutDown();
    }
    void Watch(std::shared_ptr<WqWebPage> webPage) { webPage_ = std::move(webPage); }

private:
    std::shared_ptr<Page> page_;
    std::shared_ptr<WqWebPage> webPage_;
};

} // namespace

WqPageRunner::WqPageRunner(Reporter report) : report_(std::move(report)), helper_(std::make_shared<PageHelper>()) {}

bool WqPageRunner::UsesSessionState(long pageType) const {
    return pageType != PageTypeWqAjax && !host::IsStatusKind(pageType);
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
        if (host::IsStatusKind(pageType)) {
            RunStatusPage(context, pageType - host::kPageKindStatus, siteId);
            return;
        }
        if (pageType == host::kPageKindNotFound) {
            // the friendly address of the missing page is resolved by the site's direct URLs
            RaiseNotBuilt("DirectURLs", "CheckForDirectURL2");
        }
        RunWebPage(*context, context, pageType, siteId, featureId);
    } catch (const Error& e) {
        if (e.Number() != ErrorNotSupported) {
            throw;
        }
        AnswerNotBuilt(*context, e.Description());
    }
}

void WqPageRunner::RunWebPage(platform::asp::ScriptingContext& context,
                              const std::shared_ptr<platform::asp::ScriptingContext>& shared, long pageType,
                              long siteId, long featureId) {
    if (pageType != PageTypeWqWebPage && pageType != PageTypeWqAjax && pageType != PageTypeWqHelper) {
        throw Error(ErrorNumber::InvalidProcedureCall, "WqPageRunner",
                    "The page type " + std::to_string(pageType) + " is not a page type of this system");
    }
    auto page = std::make_shared<Page>();
    PageGuard guard(page);
    page->OnStartPage(shared);
    page->Configure(pageType, siteId, featureId, "", helper_);
    guard.Watch(page->WebPage());
    switch (page->VisitErrorCode()) {
    case ShutDownReasonNone:
        break;
    case ShutDownReasonSiteStopped:
        AnswerPlain(context, "503 Service Unavailable", "This site is stopped.");
        return;
    case ShutDownReasonDbConnFail:
        AnswerPlain(context, "503 Service Unavailable", "The site cannot be served just now; please try again.",
                    {{"Retry-After", "30"}});
        return;
    default:
        AnswerPlain(context, "404 Not Found", "The page cannot be found.");
        return;
    }
    const auto webPage = page->WebPage();
    if (!webPage) {
        return; // a helper page only wanted a configured visit
    }
    const std::string html = webPage->Main();
    context.Response().Write(html);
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
