#pragma once
// The entry object of a page request ("WqPage.Page"): it makes the consumer of the request's kind, binds a Visit to
// the site and feature, keeps the visitor's first referrer in a cookie and logs the visitor in from cookies. It
// renders nothing itself.
//
// Calling order: OnStartPage (the request's context), Configure once, then VisitErrorCode: only when it is 0 does
// the caller go on to the consumer (WebPage). ShutDown (also run when the object is released) empties every field;
// the Visit itself is shut down by the consumer's ShutDown, not here.

#include "core/email/IEmailPageSource.h"
#include "core/request/visit/Service.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Variant.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Visit;
}

namespace wq::page {

class IWqPageConsumer;
class WqWebPage;
class WqAjaxPage;

// The e-mail sender of the core sees it as an IEmailPageSource.
class Page : public platform::Object, public IEmailPageSource {
public:
    ~Page() override;

    // The error code Configure left: 0, or 3 (the visit could not go on), 4 (no site or no site database),
    // 8 (the site is stopped).
    long VisitErrorCode() const noexcept { return visitErrorCode_; }
    Service<wq::Visit> Visit() const { return visit_; }
    // The consumer as a web page: nullptr without a consumer, error 13 when it is of another class.
    std::shared_ptr<WqWebPage> WebPage() const;
    // The consumer as an Ajax page: nullptr without a consumer, error 13 when it is of another class.
    std::shared_ptr<WqAjaxPage> AjaxPage() const;
    // The e-mail consumer (a WqEmailPage) bound to the caller's visit, with this page's context and helper and the
    // parameter string as its request values; nullptr when the visit is in error.
    std::shared_ptr<IEmailPage> GetWqEmailPage(std::shared_ptr<wq::Visit> visit,
                                               std::string_view paramQueryString) override;
    // The text drawn into a .bmp picture (WqEmbedImageBuilder): the response's body without a path, else the file,
    // which must lie inside the site's web or secure folder (else 75).
    void WriteWqEmbedImage(std::string_view text, std::string_view filePath = {});

    void OnStartPage(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext) override;
    void ShutDown();

    // Page type 0 makes a web page consumer, 1 an Ajax page (which reads the posted request document), 2 none.
    // Site and feature: as given when siteId is 1 or more, else for an Ajax page those of its request document
    // when it names the request's own site (RequestSiteId; any other leaves error 4 and connects nowhere),
    // else resolved from the request (ResolveSiteAndFeature). Then the Visit: OnStartPage, Configure2, the referrer
    // cookie, the log-in from cookies; when the visit stops on the way, VisitErrorCode tells why and no Visit is kept.
    void Configure(long pageType, long siteId, long featureId, std::string_view refererOverride,
                   std::shared_ptr<platform::Object> pageHelper);

    // The site and feature of a request that did not name them: the session value "redirect" of a request the
    // not-found handler handed on, else the site folder of the running script, else a system page below "/v/wq/"
    // (the site by its number in the address, else by local address, port and host name). 0 where none is found.
    void ResolveSiteAndFeature(long& siteId, long& featureId);
    // The site the request came in for, told without a statement: the number of a numbered site's shared folder in
    // the address ("/sites/<n>/v/", served by an ancestor site's server), else the site whose folder of
    // wwwroot/sites the web server's root is (every site's server is rooted there); 0 when neither tells one.
    long RequestSiteId() const;

private:
    void LogInFromCookies(long siteId);
    void SendRefererCookie(long siteId, std::string_view refererOverride);
    // Ends a visit that stopped: keeps its error code (3 when it gave none) and releases it.
    void DropVisit();
    std::string ServerVariable(std::string_view name) const;

    std::shared_ptr<platform::asp::ScriptingContext> context_;
    std::shared_ptr<IWqPageConsumer> consumer_;
    std::shared_ptr<wq::Visit> visit_;
    std::shared_ptr<platform::Object> pageHelper_;
    long visitErrorCode_ = 0;
};

// Registers "WqPage.Page" with the class factory.
void RegisterClasses();

} // namespace wq::page
