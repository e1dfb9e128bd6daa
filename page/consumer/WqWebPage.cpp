#include "page/consumer/WqWebPage.h"

#include "core/common/NotBuilt.h"
#include "core/common/Patterns.h"
#include "core/request/visit/Visit.h"
#include "page/PageCommon.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/MatchCollection.h"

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
    const std::string redirect = platform::CStr(context.Session().Value("redirect"));
    if (redirect.empty()) {
        redirected_ = false;
        url_ = scriptName;
        fullQueryString_ = context.Request().RawQueryString();
    } else {
        redirected_ = true;
        url_ = redirect;
        if (const auto question = url_.find('?'); question != std::string::npos) {
            fullQueryString_ = url_.substr(question + 1);
            url_.erase(question);
        }
        const std::string stack = platform::CStr(context.Session().Value("directUrlStack"));
        directUrl_ = stack.substr(0, stack.find('?'));
        directUrlQueryString_ = platform::CStr(context.Session().Value("directUrlQueryString"));
        if (stack.empty() && url_ != scriptName) {
            directUrl_ = patterns::MakeRegExp("/(?:sites/\\d+/)?(.*)").Replace(scriptName, "$1");
        }
    }
    fullUrl_ = std::string(ServerVariable(context, "SERVER_PORT_SECURE") == "1" ? "https://" : "http://") +
               ServerVariable(context, "HTTP_HOST") + url_;
}

std::string WqWebPage::wqRequest(std::string_view key) {
    if (!context_) {
        return {};
    }
    auto& request = context_->Request();
    if (!redirected_) {
        return platform::CStr(request(key));
    }
    const platform::RegExp regExp =
        patterns::MakeRegExp("(?:^|&)" + Common::RegExpEscape(key) + "=([^&]+)(?=&|$)", true);
    const platform::MatchCollection matches = regExp.Execute(fullQueryString_);
    if (matches.Count() > 0) {
        std::string joined;
        for (long i = 0; i < matches.Count(); ++i) {
            joined += (i > 0 ? "," : "") + Common::UrlDecode(platform::CStr(matches.Item(i).SubMatches(0)));
        }
        return joined;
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

std::string WqWebPage::CreatePage() {
    RaiseNotBuilt(kClass, "CreatePage");
}
void WqWebPage::SetCreatePageLog(bool /*createPageLog*/) {
    RaiseNotBuilt(kClass, "CreatePageLog");
}
std::string WqWebPage::RedirectTarget() const {
    RaiseNotBuilt(kClass, "RedirectTarget");
}
long WqWebPage::RedirectType() const {
    RaiseNotBuilt(kClass, "RedirectType");
}
std::string WqWebPage::Charset() const {
    RaiseNotBuilt(kClass, "Charset");
}
std::string WqWebPage::TransferUrl() const {
    RaiseNotBuilt(kClass, "TransferUrl");
}
bool WqWebPage::OutputSent() const {
    RaiseNotBuilt(kClass, "OutputSent");
}
std::string WqWebPage::Main() {
    RaiseNotBuilt(kClass, "Main");
}

void WqWebPage::ShutDown() {
    if (context_) {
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
        auto visit = std::move(visit_);
        visit_.reset();
        if (!visit->IsShutDown()) {
            visit->ShutDown("");
        }
    }
}

} // namespace wq::page
