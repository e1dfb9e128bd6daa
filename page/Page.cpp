/*
 * Prepares the objects that serve one page request. Configure makes the consumer, settles a site
 * number from its arguments, the posted document or the request itself, and opens a Visit on it;
 * the two are joined at the end, once the Visit has survived the cookie steps. OnStartPage has to
 * run first, because Configure hands the stored context to the consumer and the Visit, and the
 * site lookups read from it. A Visit that stops is released, so visitErrorCode_ is what remains to
 * explain the failure.
 */
#include "page/Page.h"
#include "page/components/ComponentPages.h"
#include "page/runner/TextBlocksBody.h"

#include "core/common/NotBuilt.h"
#include "core/common/Patterns.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Sites.h"
#include "core/users/Users.h"
#include "page/PageCommon.h"
#include "page/PageCookies.h"
#include "page/PageTypes.h"
#include "page/WqEmbedImageBuilder.h"
#include "page/consumer/WqAjaxPage.h"
#include "page/consumer/WqEmailPage.h"
#include "page/consumer/WqWebPage.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "platform/regexp/MatchCollection.h"

namespace wq::page {

namespace {
constexpr std::string_view kClass = "Page";
// Callers test the result for empty to tell whether an optional group such as the feature number
// took part in the match.
std::string Group(const platform::Match& match, long index) {
    return platform::CStr(match.SubMatches(index));
}
} // namespace

Page::~Page() {
    ShutDown();
}

std::shared_ptr<WqWebPage> Page::WebPage() const {
    if (!consumer_) {
        return nullptr;
    }
    auto webPage = std::dynamic_pointer_cast<WqWebPage>(consumer_);
    // The cast gives null for a consumer of another class. Turning that into an error keeps a null
    // result for one meaning: there is no consumer.
    if (!webPage) {
        throw Error(ErrorNumber::TypeMismatch, std::string(kClass), "Type mismatch");
    }
    return webPage;
}

std::shared_ptr<WqAjaxPage> Page::AjaxPage() const {
    if (!consumer_) {
        return nullptr;
    }
    auto ajaxPage = std::dynamic_pointer_cast<WqAjaxPage>(consumer_);
    if (!ajaxPage) {
        throw Error(ErrorNumber::TypeMismatch, std::string(kClass), "Type mismatch");
    }
    return ajaxPage;
}

// Works on the caller's visit, not on visit_, and does not store the new page in consumer_, so the
// page's own request state stays as it was.
std::shared_ptr<IEmailPage> Page::GetWqEmailPage(std::shared_ptr<wq::Visit> visit, std::string_view paramQueryString) {
    if (!visit || visit->ErrorCode() != ShutDownReasonNone) {
        return nullptr;
    }
    auto emailPage = std::make_shared<WqEmailPage>();
    emailPage->Configure(context_, pageHelper_);
    emailPage->SetVisit(std::move(visit));
    emailPage->SetParamQueryString(paramQueryString);
    return emailPage;
}

void Page::WriteWqEmbedImage(std::string_view text, std::string_view filePath) {
    // a file may go only into the site's own folders: none without a visit bound to a site
    std::vector<std::string> folders;
    if (visit_ && !visit_->IsShutDown() && visit_->ContextSiteId() > 0) {
        folders.push_back(visit_->SitePath());
        // Without a file management object the list holds just the site path.
        if (const auto files = visit_->FileManagement()) {
            folders.push_back(files->SecureSiteFolder());
        }
    }
    WqEmbedImageBuilder().WriteImage(text, filePath, context_.get(), folders);
}

void Page::OnStartPage(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext) {
    context_ = std::move(scriptingContext);
}

// visitErrorCode_ is left as it was. A second call finds empty pointers and does nothing, which
// matters because the destructor calls this again.
void Page::ShutDown() {
    visit_.reset();
    consumer_.reset();
    context_.reset();
    pageHelper_.reset();
}

// Without a context the result is empty text, so the address patterns simply find no match.
std::string Page::ServerVariable(std::string_view name) const {
    return context_ ? platform::CStr(context_->Request().ServerVariables().Item(name)) : std::string();
}

void Page::Configure(long pageType, long siteId, long featureId, std::string_view refererOverride,
                     std::shared_ptr<platform::Object> pageHelper) {
    pageHelper_ = std::move(pageHelper);
    if (pageType == PageTypeWqWebPage) {
        consumer_ = std::make_shared<WqWebPage>();
        consumer_->Configure(context_, pageHelper_);
    } else if (pageType == PageTypeWqAjax) {
        auto ajaxPage = std::make_shared<WqAjaxPage>();
        ajaxPage->Configure(context_, pageHelper_);
        consumer_ = ajaxPage;
        if (siteId < 1) {
            // the site and feature of the posted request document (0 when the body was no document), taken only
            // when the document names the site the request came in for: any other is not found, before anything
            // connects to it or reports it
            siteId = ajaxPage->SiteId();
            featureId = ajaxPage->FeatureId();
            // Example: a document naming site 7 on a request for site 12 ends as site 0, so the
            // code below reports an error and makes no Visit.
            if (siteId != RequestSiteId()) {
                siteId = 0;
                featureId = 0;
            }
        }
    }
    // Ajax is left out so that a site number refused above stays 0 and is not replaced by one
    // resolved from the request. For the other types a feature passed without a site is discarded
    // here.
    if (siteId < 1 && pageType != PageTypeWqAjax) {
        siteId = 0;
        featureId = 0;
        ResolveSiteAndFeature(siteId, featureId);
    }
    visitErrorCode_ = ShutDownReasonNone;
    if (siteId < 1) {
        visitErrorCode_ = ShutDownReasonSiteDbNotFound;
    } else {
        visit_ = std::make_shared<wq::Visit>();
        visit_->OnStartPage(context_);
        visit_->Configure2(siteId, featureId);
        // Both tests are needed: a visit can be shut down while its error code still says none.
        if (visit_->ErrorCode() != ShutDownReasonNone || visit_->IsShutDown()) {
            DropVisit();
        } else {
            SendRefererCookie(siteId, refererOverride);
            LogInFromCookies(siteId);
            // The cookie log-in can itself stop the visit, so the state is checked again before
            // the consumer gets it.
            if (visit_->ErrorCode() != ShutDownReasonNone || visit_->IsShutDown()) {
                DropVisit();
            }
        }
    }
    // Page type 2 has a Visit but no consumer, and a failed visit leaves a consumer without one.
    if (consumer_ && visit_) {
        consumer_->SetVisit(visit_);
    }
}

// Needs a non-null visit_. The error code is copied first, because the visit is released at the
// end.
void Page::DropVisit() {
    visitErrorCode_ = visit_->ErrorCode();
    if (visitErrorCode_ == ShutDownReasonNone) {
        // stopped by a failure that gave no reason: the request cannot be served now
        visitErrorCode_ = ShutDownReasonDbConnFail;
    }
    if (!visit_->IsShutDown()) {
        visit_->ShutDown("");
    }
    visit_.reset();
}

long Page::RequestSiteId() const {
    if (!context_) {
        return 0;
    }
    // The address is tried before the server root: "/sites/12/v/x" gives 12 without looking at any
    // folder.
    const auto system = patterns::MakeRegExp("^/sites/(\\d+)/v/").Execute(ServerVariable("URL"));
    if (system.Count() > 0) {
        return Common::ToLong(system.Item(0).SubMatches(0), 0);
    }
    std::string root;
    try {
        root = context_->Server().MapPath("/");
    } catch (const Error&) {
        return 0; // no folder serves the root: no site's server
    }
    // The pattern is tied to the end of the path, so a root of ".../wwwroot/sites/12" gives 12
    // while a folder below it gives 0.
    const auto folder = patterns::MakeRegExp("/wwwroot/sites/(\\d+)/?$", true).Execute(root);
    return folder.Count() == 1 ? Common::ToLong(folder.Item(0).SubMatches(0), 0) : 0;
}

void Page::ResolveSiteAndFeature(long& siteId, long& featureId) {
    siteId = 0;
    featureId = 0;
    if (!context_) {
        return;
    }
    const std::string redirect = platform::CStr(context_->Session().Value("redirect"));
    if (!redirect.empty()) {
        // "/sites/12/34/a" gives site 12 and feature 34; "/34/a" gives feature 34 and leaves the
        // site open; "/a" matches with both groups empty, so both numbers stay 0.
        const auto matches = patterns::MakeRegExp("^(?:/sites/(\\d+))?/(?:(\\d+)/)?.*$").Execute(redirect);
        if (matches.Count() > 0) {
            const auto& match = matches.Item(0);
            if (!Group(match, 0).empty()) {
                siteId = Common::ToLong(match.SubMatches(0), 0);
            }
            featureId = Group(match, 1).empty() ? 0 : Common::ToLong(match.SubMatches(1), 0);
        }
    }
    // A redirect that named just one of the two goes on, and the folder below fills in the number
    // still at 0.
    if (siteId != 0 && featureId != 0) {
        return;
    }
    const std::string folder = context_->Server().MapPath(".");
    const auto inFolder = patterns::MakeRegExp("/wwwroot/sites/(\\d+)(?:/(\\d+))?", true).Execute(folder);
    if (inFolder.Count() > 0) {
        // Any other number of matches takes nothing from the path, yet the search still ends here.
        if (inFolder.Count() == 1) {
            const auto& match = inFolder.Item(0);
            if (siteId == 0) {
                siteId = Common::ToLong(match.SubMatches(0), 0);
            }
            if (featureId == 0 && !Group(match, 1).empty()) {
                featureId = Common::ToLong(match.SubMatches(1), 0);
            }
        }
        return;
    }
    // "/sites/12/v/wq/a" gives 12 directly; "/v/wq/a" carries no number and needs the lookup by
    // server address below.
    const auto system = patterns::MakeRegExp("^(?:/sites/(\\d+))?/v/wq/").Execute(ServerVariable("URL"));
    if (system.Count() == 0) {
        return;
    }
    if (!Group(system.Item(0), 0).empty()) {
        siteId = Common::ToLong(system.Item(0).SubMatches(0), 0);
        return;
    }
    // This visit exists for the lookup alone. It is given a context but no site, and it never
    // becomes visit_.
    auto lookup = std::make_shared<wq::Visit>();
    lookup->OnStartPage(context_);
    if (const auto sites = lookup->Sites()) {
        siteId = sites->GetSiteId(ServerVariable("LOCAL_ADDR"), Common::ToLong(ServerVariable("SERVER_PORT"), 0),
                                  ServerVariable("SERVER_NAME"));
    }
    // If the lookup visit stopped on the way, its answer is discarded; otherwise it is shut down
    // here, since nothing else holds it.
    if (lookup->IsShutDown()) {
        siteId = 0;
    } else {
        lookup->ShutDown("");
    }
}

void RegisterClasses() {
    platform::ClassFactory::Register(
        "WqPage.Page", [] { return std::static_pointer_cast<platform::Object>(std::make_shared<Page>()); });
    RegisterTextBlocksBodies();
    RegisterComponentPages();
}

} // namespace wq::page
