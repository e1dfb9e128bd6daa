/*
 * Renders an ordinary web page and keeps what the caller needs to send it. Configure works out the
 * page's address, either from the request itself or, after an internal redirect, from values left
 * in the session. Main, which needs a visit, runs WQMain on a local page object; the body is made
 * in CreatePage, reached while page_ is set. Main then copies the redirect, transfer and caching
 * results into members before that page is gone. ShutDown clears the session values and ends the
 * visit.
 */
#include "page/consumer/WqWebPage.h"

#include "core/common/NotBuilt.h"
#include "core/common/Patterns.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/request/visit/Visit.h"
#include "page/PageCommon.h"
#include "page/components/IComponentPage.h"
#include "page/runner/PageHelper.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"

namespace wq::page {

namespace {
constexpr std::string_view kClass = "WqWebPage";

std::string ServerVariable(platform::asp::ScriptingContext& context, std::string_view name) {
    return platform::CStr(context.Request().ServerVariables().Item(name));
}
} // namespace

WqWebPage::~WqWebPage() {
    try {
        ShutDown();
    } catch (...) {
        // a destructor lets nothing out; ShutDown reports through the visit itself
    }
}

void WqWebPage::Configure(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext,
                          std::shared_ptr<platform::Object> pageHelper) {
    context_ = std::move(scriptingContext);
    pageHelper_ = std::move(pageHelper);
    if (!context_) {
        return;
    }
    auto& context = *context_;
    const std::string scriptName = ServerVariable(context, "SCRIPT_NAME");
    // A "redirect" value in the session means that the script being run is not the address of the
    // page; the stored address then takes the place of the request's own.
    const std::string redirect = platform::CStr(context.Session().Value("redirect"));
    if (redirect.empty()) {
        redirected_ = false;
        url_ = scriptName;
        fullQueryString_ = context.Request().RawQueryString();
    } else {
        redirected_ = true;
        url_ = redirect;
        // "/12/view.asp?a=1" is split into the address "/12/view.asp" and the query string "a=1".
        if (const auto question = url_.find('?'); question != std::string::npos) {
            fullQueryString_ = url_.substr(question + 1);
            url_.erase(question);
        }
        const std::string stack = platform::CStr(context.Session().Value("directUrlStack"));
        // Without a "?" the find gives npos, and substr then keeps the whole text.
        directUrl_ = stack.substr(0, stack.find('?'));
        directUrlQueryString_ = platform::CStr(context.Session().Value("directUrlQueryString"));
        // With nothing on the stack the friendly address is taken from the script name, less the
        // slash and any site folder: "/sites/7/news" gives "news". When the script is the redirect
        // target itself, there is no friendly address to take.
        if (stack.empty() && url_ != scriptName) {
            directUrl_ = patterns::MakeRegExp("/(?:sites/\\d+/)?(.*)").Replace(scriptName, "$1");
        }
    }
    // The address as a browser sends it, whatever a client put into it: the pages write it into links and texts
    // whose tags are still to be expanded.
    fullQueryString_ = Common::EncodeAddressText(fullQueryString_);
    directUrl_ = Common::EncodeAddressText(directUrl_);
    directUrlQueryString_ = Common::EncodeAddressText(directUrlQueryString_);
    // Joined last, once url_ has its final value and has lost its query string. GetBaseHref cuts
    // its result from this.
    fullUrl_ = std::string(ServerVariable(context, "SERVER_PORT_SECURE") == "1" ? "https://" : "http://") +
               ServerVariable(context, "HTTP_HOST") + url_;
}

std::string WqWebPage::wqRequest(std::string_view key) {
    if (!context_) {
        return {};
    }
    auto& request = context_->Request();
    // Without a redirect the request object finds the value by itself. After one, the page's
    // parameters are those of the stored address, so they come first, then the posted form, then
    // the cookies.
    if (!redirected_) {
        return platform::CStr(request(key));
    }
    if (auto values = Common::QueryStringValues(fullQueryString_, key)) {
        return std::move(*values);
    }
    std::string value = platform::CStr(request.Form().Item(key));
    if (value.empty()) {
        value = platform::CStr(request.Cookies().Item(key));
    }
    return value;
}

std::string WqWebPage::GetBaseHref(bool isSiteDefaultPage) const {
    if (!isSiteDefaultPage && !redirected_) {
        return {};
    }
    const auto slash = fullUrl_.rfind('/');
    return slash == std::string::npos ? std::string() : fullUrl_.substr(0, slash + 1);
}

namespace {

constexpr long kLoggedInOutComponent = 3000;
constexpr long kQueryCookieClearComponent = 5400;

// The components whose pages have a page class of their own (they come with the component pages).
std::string_view PageClassOf(long componentId) {
    switch (componentId) {
    case SectionComponent:
        return "ComponentPage_Section";
    case SiteManager2Component:
        return "SiteManagerComponentPage";
    case kLoggedInOutComponent:
        return "LoggedInOutComponentPage";
    case UploadComponent:
        return "ComponentPage_Upload";
    case kQueryCookieClearComponent:
        return "CookieClearComponentPage";
    case PagerComponent:
        return "ComponentPage_Surround";
    case OAuthConsumerComponent:
        return "OAuthConsumerComponentPage";
    case PanelComponent:
        return "ComponentPage_Panel";
    default:
        return {};
    }
}

} // namespace

std::string WqWebPage::CreatePage() {
    if (!page_) {
        throw Error(91, std::string(kClass), "CreatePage runs only inside Main");
    }
    const auto visit = page_->Visit();
    // No visit or no current feature gives component id 0, and the choice below still runs with
    // it.
    const auto feature = visit ? visit->CurrentFeature() : nullptr;
    const long componentId = feature ? feature->ComponentId() : 0;
    // A component page of its own comes first; the table of class names is looked at only when
    // there is none, and the page helper only when that has no entry either.
    if (const auto componentPage = NewComponentPage(componentId)) {
        return componentPage->Main(*page_);
    }
    if (const std::string_view pageClass = PageClassOf(componentId); !pageClass.empty()) {
        RaiseNotBuilt(pageClass, "Main");
    }
    // The helper is held as a plain platform object, so the cast gives null both for no helper and
    // for an object of another type.
    const auto helper = std::dynamic_pointer_cast<wq::page::PageHelper>(pageHelper_);
    if (!helper) {
        RaiseNotBuilt("PageHelper", "GetMainBody of component " + std::to_string(componentId));
    }
    return helper->GetMainBody(*page_);
}

std::string WqWebPage::Main() {
    if (!visit_) {
        throw Error(91, std::string(kClass), "Main needs the page's visit");
    }
    if (createPageLog_) {
        visit_->CreatePageLog();
    }
    WqClass page;
    page_ = &page;
    // the host sends every page as UTF-8 (the document's own meta names the layout's character set)
    if (context_) {
        // Set before rendering, because output may already have been sent by the time WQMain
        // returns, as RawOutputSent tells.
        context_->Response().SetCodePage(65001);
        context_->Response().SetCharset("utf-8");
    }
    // Clears page_ when Main is left, by return or by an exception from the rendering, so that
    // CreatePage cannot reach the finished page.
    struct Release {
        WqClass*& page;
        ~Release() { page = nullptr; }
    } release{page_};
    // the page object holds its consumer only while it renders
    std::shared_ptr<IWqPageConsumer> self = weak_from_this().lock();
    if (!self) {
        // An object that no shared pointer owns is passed without ownership; the pointer is good
        // only as long as the object itself.
        self = std::shared_ptr<IWqPageConsumer>(std::shared_ptr<IWqPageConsumer>(), this);
    }
    const std::string html = page.WQMain(self, pageHelper_, WqPageConsumerWebPage);
    // The results are copied while the page is still running: it is shut down below and ends with
    // this method, and block is a reference obtained from it.
    redirectTarget_ = page.RedirectTarget();
    redirectType_ = page.RedirectType();
    outputSent_ = page.RawOutputSent();
    transferUrl_ = page.TransferUrl();
    charset_ = page.Charset();
    auto& block = page.BottomCacheBlock();
    noCaching_ = block.NoCaching();
    cacheRequired_ = block.Required();
    reads_ = block.Reads();
    page.ShutDown();
    if (createPageLog_) {
        visit_->DeletePageLog();
    }
    return html;
}

void WqWebPage::ShutDown() {
    if (context_) {
        // The session has to be cleaned before the context is released, as it is reached through
        // it. A redirected page uses up "redirect", so that the session's next request is not
        // taken for a redirected one, and leaves the direct address values. A page without a
        // redirect removes those values instead.
        auto& session = context_->Session();
        if (redirected_) {
            session.Remove("redirect");
        } else {
            session.Remove("directUrlStack");
            session.Remove("directUrlQueryString");
        }
        context_.reset();
    }
    pageHelper_.reset();
    if (visit_) {
        // Taken out of the member first, so that a repeated ShutDown, such as the destructor's
        // after an explicit call, does not shut the visit down twice.
        auto visit = std::move(visit_);
        visit_.reset();
        if (!visit->IsShutDown()) {
            visit->ShutDown("");
        }
    }
}

} // namespace wq::page
