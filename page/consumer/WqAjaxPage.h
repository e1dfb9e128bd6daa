#pragma once
// The page consumer of an Ajax request: a page script posts a small XML document naming the site, the feature, the
// placed instance to render again, its listener and the parameter string, with the hashes the page issued for them;
// the answer is a "Response" document whose "Html" carries the new content, with the scripts to run, the listeners
// to register and the head files the content needs.
//
// Page.Configure makes it for page type 1 and takes the site and feature from the posted document (both 0 when the
// body is no XML, so no site is found). GetDom answers only a request whose referrer is a page of the same site and
// feature and whose hashes hold; a refused request gives nullptr and ends the visit at once. ShutDown (also run when
// the object is released) shuts the Visit down.
//
// The request document's element text is the parameter string, optionally after a page address and "?"; its
// attributes: siteid, featureid, instanceid, listenerid, srcid (the hash of the element text) and objid (the hash of
// the listener id, ":" and the instance id).

#include "page/consumer/IWqPageConsumer.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string>

namespace wq::page {

class WqClass;
class TemplateServices;

class WqAjaxPage : public IWqPageConsumer, public std::enable_shared_from_this<WqAjaxPage> {
public:
    ~WqAjaxPage() override;

    Service<wq::Visit> Visit() const override { return visit_; }
    std::shared_ptr<platform::asp::ScriptingContext> ScriptingContext() const override { return context_; }
    bool ScriptsOk() const override { return true; }
    bool RequestFormOk() const override { return false; }
    bool WriteOutputOk() const override { return false; }
    // Every value of the key in the parameter string (decoded, joined by ","), else the request cookie.
    std::string wqRequest(std::string_view key) override;
    std::string FullQueryString() const override { return fullQueryString_; }
    // FullUrl up to and with its last "/", whatever the argument.
    std::string GetBaseHref(bool isSiteDefaultPage) const override;
    std::string DirectUrl() const override { return directUrl_; }
    std::string DirectUrlQueryString() const override { return {}; }
    std::string FullUrl() const override { return fullUrl_; }
    std::string Url() const override { return url_; }
    // The named instance rendered again with the parameter string; else, on a query page, the preview of the view
    // that the parameter "16" names; else "".
    std::string CreatePage() override;
    // Keeps both and reads the posted request document: its site and feature ids.
    void Configure(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext,
                   std::shared_ptr<platform::Object> pageHelper) override;
    void SetVisit(std::shared_ptr<wq::Visit> visit) override { visit_ = std::move(visit); }

    long SiteId() const noexcept { return siteId_; }
    long FeatureId() const noexcept { return featureId_; }
    long InstanceId() const noexcept { return instanceId_; }
    const std::string& ListenerId() const noexcept { return listenerId_; }

    // The response document, or nullptr: no Visit, a referrer of another host, site or feature (or a friendly
    // address that is not this page's), or a hash that does not hold.
    platform::XmlDocumentPtr GetDom();
    // Releases the context and the helper and shuts the Visit down. A second call does nothing.
    void ShutDown();

    // Whether the referrer is a page of the visit's site and feature: "/sites/<id>/" must name the visit's site, a
    // numeric folder its feature, no folder the site's default feature (the root address) or a friendly address of
    // this feature. Url, DirectUrl and FullUrl are set from it.
    bool CheckReferer();
    // The hashes are checked through these services (tests hand in a double); none: the visit's.
    void SetTemplateServices(std::shared_ptr<TemplateServices> templates) { templates_ = std::move(templates); }

private:
    bool VerifyRequestHashes(TemplateServices& templates);
    void EndVisit();
    std::string ServerVariable(std::string_view name) const;

    std::shared_ptr<platform::asp::ScriptingContext> context_;
    std::shared_ptr<platform::Object> pageHelper_;
    std::shared_ptr<wq::Visit> visit_;
    platform::XmlDocumentPtr request_;
    platform::XmlNodePtr element_;
    long siteId_ = 0;
    long featureId_ = 0;
    long instanceId_ = 0;
    std::string listenerId_;
    std::string elementText_;
    std::string fullQueryString_;
    std::string url_;
    std::string directUrl_;
    std::string fullUrl_;
    WqClass* page_ = nullptr;
    std::shared_ptr<TemplateServices> templates_;
};

} // namespace wq::page
