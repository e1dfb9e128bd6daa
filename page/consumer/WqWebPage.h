#pragma once
// The page consumer of an ordinary web request. Page.Configure makes it for page type 0 and gives it its Visit; it
// tells the central page object the page's addresses and request values.
//
// A request comes directly (the running script is the page) or redirected: the not-found handler put the page's
// real address into the session value "redirect" (and the friendly address into "directUrlStack" and
// "directUrlQueryString") and handed the request on. The query strings and the friendly address are kept as a
// browser sends them (Common::EncodeAddressText), so that a client's raw "<" or "#" reaches no page text. After
// Configure the addresses hold; ShutDown clears the session values a later request must not see, and shuts the
// Visit down.

#include "page/consumer/IWqPageConsumer.h"

#include <memory>
#include <string>

namespace wq::page {

class WqClass;
class RequestReads;

class WqWebPage : public IWqPageConsumer, public std::enable_shared_from_this<WqWebPage> {
public:
    ~WqWebPage() override;

    Service<wq::Visit> Visit() const override { return visit_; }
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
    // The body by the current feature's component: the page class of its component (not built yet: raises the
    // not-built error naming it), else the page helper's body.
    std::string CreatePage() override;
    void Configure(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext,
                   std::shared_ptr<platform::Object> pageHelper) override;
    void SetVisit(std::shared_ptr<wq::Visit> visit) override { visit_ = std::move(visit); }

    bool Redirected() const noexcept { return redirected_; }
    std::shared_ptr<platform::Object> PageHelper() const { return pageHelper_; }

    // Records the page in the installation's page log while Main runs.
    void SetCreatePageLog(bool createPageLog) noexcept { createPageLog_ = createPageLog; }
    // The results of Main: the redirect and its type, the character set, the transfer address, and whether a
    // formatter answered with a file of its own (then the html is not written).
    std::string RedirectTarget() const { return redirectTarget_; }
    long RedirectType() const noexcept { return redirectType_; }
    std::string Charset() const { return charset_; }
    std::string TransferUrl() const { return transferUrl_; }
    bool OutputSent() const noexcept { return outputSent_; }
    // What the page cache needs of the rendering, taken from the page's own block: whether the page may not be
    // kept, the key parts it varies by (bits of CacheRequirement) and the request reads (its page-hit values are on
    // the visit's page hit).
    bool NoCaching() const noexcept { return noCaching_; }
    long CacheRequired() const noexcept { return cacheRequired_; }
    std::shared_ptr<const RequestReads> Reads() const { return reads_; }
    // Renders the page through a new central page object and returns its html; the response is sent as UTF-8.
    std::string Main();
    // The central page object of the running Main (nullptr outside it).
    WqClass* Page() const noexcept { return page_; }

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
    bool createPageLog_ = false;
    WqClass* page_ = nullptr;
    std::string redirectTarget_;
    long redirectType_ = 0;
    std::string charset_;
    std::string transferUrl_;
    bool outputSent_ = false;
    bool noCaching_ = false;
    long cacheRequired_ = 0;
    std::shared_ptr<const RequestReads> reads_;
};

} // namespace wq::page
