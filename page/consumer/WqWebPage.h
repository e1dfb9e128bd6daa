#pragma once
// The page consumer of an ordinary web request. Page.Configure makes it for page type 0 and gives it its Visit; it
// tells the central page object the page's addresses and request values.
//
// A request comes directly (the running script is the page) or redirected: the not-found handler put the page's
// real address into the session value "redirect" (and the friendly address into "directUrlStack" and
// "directUrlQueryString") and handed the request on. After Configure the addresses hold; ShutDown clears the
// session values a later request must not see, and shuts the Visit down.

#include "page/consumer/IWqPageConsumer.h"

#include <memory>
#include <string>

namespace wq::page {

class WqWebPage : public IWqPageConsumer {
public:
    ~WqWebPage() override;

    std::shared_ptr<wq::Visit> Visit() const override { return visit_; }
    std::shared_ptr<platform::asp::ScriptingContext> ScriptingContext() const override { return context_; }
    bool ScriptsOk() const override { return true; }
    bool RequestFormOk() const override { return true; }
    bool WriteOutputOk() const override { return true; }
    // Redirected: every non-empty value of the key in FullQueryString (decoded, joined by ","), else the posted
    // form value, else the cookie. Direct: the request's general lookup (query string, form, cookies, server
    // variables).
    std::string wqRequest(std::string_view key) override;
    std::string FullQueryString() const override { return fullQueryString_; }
    // FullUrl up to and with its last "/" for the site's default page or a redirected request, else "".
    std::string GetBaseHref(bool isSiteDefaultPage) const override;
    std::string DirectUrl() const override { return directUrl_; }
    std::string DirectUrlQueryString() const override { return directUrlQueryString_; }
    std::string FullUrl() const override { return fullUrl_; }
    std::string Url() const override { return url_; }
    // The body comes with page rendering: raises the not-built error until then.
    std::string CreatePage() override;
    void Configure(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext,
                   std::shared_ptr<platform::Object> pageHelper) override;
    void SetVisit(std::shared_ptr<wq::Visit> visit) override { visit_ = std::move(visit); }

    bool Redirected() const noexcept { return redirected_; }
    std::shared_ptr<platform::Object> PageHelper() const { return pageHelper_; }

    // The rendering and its results come with page rendering: they raise the not-built error until then.
    void SetCreatePageLog(bool createPageLog);
    std::string RedirectTarget() const;
    long RedirectType() const;
    std::string Charset() const;
    std::string TransferUrl() const;
    bool OutputSent() const;
    std::string Main();

    // Removes the session values of the friendly address ("redirect" after a redirected request,
    // "directUrlStack" and "directUrlQueryString" after a direct one), releases the context and the helper and
    // shuts the Visit down. A second call does nothing.
    void ShutDown();

private:
    std::shared_ptr<platform::asp::ScriptingContext> context_;
    std::shared_ptr<platform::Object> pageHelper_;
    std::shared_ptr<wq::Visit> visit_;
    bool redirected_ = false;
    std::string url_;
    std::string fullQueryString_;
    std::string directUrl_;
    std::string directUrlQueryString_;
    std::string fullUrl_;
};

} // namespace wq::page
