#pragma once
// The page consumer that turns an e-mail text, with its embed tags, into a whole HTML document rendered like a page
// of its site. Page.GetWqEmailPage makes it for the e-mail sender with the sender's Visit (which stays the sender's)
// and a parameter string, the only source of its request values. It works inside a web request and in background
// work alike; scripts, posted forms and direct writes to the response are all refused.
//
// The document: the HTML 4.01 Transitional doctype, a head with the utf-8 content type, the base address (the
// site's domain, the feature's folder) and the head files the rendering gathered, then a body holding either a link
// to the redirect the rendering recorded, or the rendered text in a "basefont" block (the style sheet's id appended
// on a log-on page) with a hidden blank image. Texts from outside reach the document attribute- or HTML-encoded.

#include "core/email/IEmailPageSource.h"
#include "page/consumer/IWqPageConsumer.h"

#include <memory>
#include <string>

namespace wq::page {

class WqClass;

class WqEmailPage : public IWqPageConsumer, public IEmailPage, public std::enable_shared_from_this<WqEmailPage> {
public:
    ~WqEmailPage() override;

    Service<wq::Visit> Visit() const override { return visit_; }
    std::shared_ptr<platform::asp::ScriptingContext> ScriptingContext() const override { return context_; }
    bool ScriptsOk() const override { return false; }
    bool RequestFormOk() const override { return false; }
    bool WriteOutputOk() const override { return false; }
    // Every raw value of the key in the parameter string, joined by ","; "" when there is none.
    std::string wqRequest(std::string_view key) override;
    std::string FullQueryString() const override { return fullQueryString_; }
    std::string GetBaseHref(bool /*isSiteDefaultPage*/) const override { return url_; }
    std::string FullUrl() const override { return url_; }
    std::string Url() const override { return url_; }
    // The e-mail text with its embed tags expanded by the page's text formatter.
    std::string CreatePage() override;
    void Configure(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext,
                   std::shared_ptr<platform::Object> pageHelper) override;
    // Keeps the visit and takes its domain and feature for the page's address.
    void SetVisit(std::shared_ptr<wq::Visit> visit) override;
    void SetParamQueryString(std::string_view paramQueryString) { fullQueryString_ = paramQueryString; }

    std::string ExpandHtml(std::string_view html) override;
    // Releases the context, the helper and the Visit without shutting the Visit down.
    void ShutDown() override;

private:
    std::shared_ptr<platform::asp::ScriptingContext> context_;
    std::shared_ptr<platform::Object> pageHelper_;
    std::shared_ptr<wq::Visit> visit_;
    std::string url_;
    std::string fullQueryString_;
    std::string emailText_;
    WqClass* page_ = nullptr;
};

} // namespace wq::page
