#pragma once
// The central page object of one rendering: every formatter, widget and component page reads the request through
// it (the consumer decides where the values come from) and writes only through it.
//
// Begin binds it to its consumer (the opening steps of the page's main routine): afterwards the request members
// answer. ShutDown releases everything it holds. The rendering itself, the text formatter, the layout, the edit
// utilities and the highlighter come with page rendering and raise the not-built error until then.

#include "page/PageTypes.h"
#include "page/wqclass/CacheBlock.h"
#include "page/wqclass/CallStack.h"
#include "page/wqclass/TemplateServices.h"
#include "platform/asp/RequestCollection.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Dictionary.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {
class Visit;
class FormTemplateInstance;
} // namespace wq

namespace wq::platform {
class XmlDocument;
class XmlNode;
} // namespace wq::platform

namespace wq::page {

class IWqPageConsumer;
class IWqScriptingContext;
class BrowserClass;
struct OpenAjaxListenerParam;

class WqClass {
public:
    // The page's own cache block is at the bottom of the block stack from the start.
    WqClass();
    WqClass(const WqClass&) = delete;
    WqClass& operator=(const WqClass&) = delete;
    ~WqClass();

    // Keeps the consumer, its Visit and the page helper, and makes the scripting context: over the consumer's
    // context when it has one, else the one without a web server.
    void Begin(std::shared_ptr<IWqPageConsumer> consumer, std::shared_ptr<platform::Object> pageHelper,
               WqPageConsumerType consumerType);

    // ---- the request, as the consumer gives it
    std::string Url() const;
    std::string FullUrl() const;
    std::string DirectUrl() const;
    std::string DirectUrlQueryString() const;
    std::string FullQueryString() const;
    std::string wqRequest(std::string_view key) const;
    bool RequestFormOk() const;
    bool WriteOutputOk() const;
    // The posted form when the consumer allows it, else an empty collection.
    const platform::asp::RequestCollection& RequestForm() const;
    // The response when the consumer allows output and no raw answer was sent, else nullptr.
    platform::asp::Response* Response() const;
    bool IsWebRequest() const;
    // Every "name=value" of the full query string with a non-empty value, decoded; a repeated name joins its
    // values with ",".
    std::shared_ptr<platform::Dictionary> GetQueryStringDict() const;
    // The id lists of the names "user.userid" and "form_<n>.userid" (any case), joined with ",".
    std::string GetQueryStringUserIds() const;
    // The consumer's base address, telling it whether the page is the site's default page.
    std::string GetBaseHref();
    // Web requests: the saved query cookie "<site id>-query" (none when the request value "15" is 1 or more),
    // handed to the nearest cache block; and at the end the page block's query cookies written back.
    void LoadQueryCookie();
    void WriteQueryCookie();
    // The web visitor's referral cookie "<site id>-7" as a whole number (0 otherwise).
    long GetReferalId() const;
    // Web requests: an associate named by the request value "6" gets a referral, kept in the cookie "<site id>-7"
    // until the associate's cookie life ends, unless the cookie holds one already.
    void RecordReferal();
    // Where a page the visitor may not see sends him: "/" and the site's catch-all friendly URL, else "/gs/404.wq",
    // below the page's "/sites/<id>" folder when its address has one.
    std::string GetPermissionTransferUrl();
    // A server variable, a request cookie and a session value of the web request ("" without one). These, wqRequest,
    // the scripting context's ServerVariables and Browser are the request reads a rendering makes: each is
    // recorded on the page's own block (RequestReads), so that a stored copy of the page varies by it. Read the
    // request only through them.
    std::string ServerVariable(std::string_view name) const;
    std::string RequestCookie(std::string_view name) const;
    std::string SessionValue(std::string_view name) const;
    const RequestReads& Reads() const { return *pageBlock_->Reads(); }

    std::shared_ptr<wq::Visit> Visit() const { return visit_; }
    IWqScriptingContext* ScriptingContext() const { return scriptingContext_.get(); }
    WqPageConsumerType ConsumerType() const noexcept { return consumerType_; }

    // ---- page state
    long DtdType() const noexcept { return dtdType_; }
    void SetDtdType(long dtdType) noexcept { dtdType_ = dtdType; }
    // A page with an inline frame needs a transitional doctype: 1 becomes 2, 3 becomes 4.
    void SetIFrameAdded();
    const std::string& Heading() const noexcept { return heading_; }
    void SetHeading(std::string heading) { heading_ = std::move(heading); }
    bool NoScript() const noexcept { return noScript_; }
    bool Debug() const noexcept { return debug_; }
    void SetDebug(bool debug) noexcept { debug_ = debug; }
    bool RawOutputSent() const noexcept { return rawOutputSent_; }
    const std::string& TransferUrl() const noexcept { return transferUrl_; }
    const std::string& Charset() const noexcept { return charset_; }

    CallStack& EmbedStack() noexcept { return embedStack_; }
    CallStack& TextStack() noexcept { return textStack_; }
    static std::string GetEmbedStackKey(std::string_view a, std::string_view b, std::string_view c);
    static std::string GetTextStackKey(std::string_view n);

    // In debug mode, a message shown at the end of the body (HTML-encoded).
    void Assert(std::string_view message);
    const std::string& AssertHtml() const noexcept { return assertHtml_; }

    // A cookie of the web request (path "/", HttpOnly, SameSite=Lax, Secure over TLS), while no raw answer was sent.
    void SetResponseCookie(std::string_view name, std::string_view value);
    // The text as a download in place of the page, when output is allowed and nothing raw was sent yet.
    void WriteTextDownload(std::string_view contentType, std::string_view fileName, std::string_view text);

    // ---- the browser (made on first use from the request's user agent; recorded as read)
    BrowserClass& Browser();
    // No doctype; the output varies by it (requirement 4 on the nearest cache block).
    bool IsQuirksMode();
    bool IeQuirks();

    // ---- content blocks
    IContentBlock& TopContentBlock();
    IContentBlock& BottomContentBlock();
    CacheBlock& NearestCacheBlock();
    CacheBlock& BottomCacheBlock();
    std::size_t ContentBlockCount() const noexcept { return blocks_.size(); }
    // A listener block for the channels (or the instance's settings): its element id, or "" when none was opened
    // (the first one after RenderAjaxInstance in an Ajax request).
    std::string OpenAjaxListener(std::string channels, std::string paramString);
    std::string OpenInstanceAjaxListener(FormTemplateInstance& instance, std::string paramString);
    std::string OpenListenerBlock(const OpenAjaxListenerParam& param);
    void CloseAjaxListener();
    CacheBlock& OpenCacheBlock(std::shared_ptr<FormTemplateInstance> instance, long ttl, std::string parentParams,
                               long startPoint);
    void CloseCacheBlock();
    // Sequential: 101, 102, ... for the page; else a GUID without dashes.
    std::string GetUniqueId(bool sequential);
    // "[" and the listener scripts of the top block "]".
    std::string GetAjaxListenerArr();
    // Clears the first-listener flag so that the next listener opening is skipped once.
    void SuppressNextListener() noexcept { firstListener_ = false; }
    std::string RenderAjaxInstance(long instanceId, std::string_view paramString);

    // What the nearest cache block records, so that a cached view replays it (the texts: first writer wins).
    void SetTitlePageWildcard(std::string_view value) { NearestCacheBlock().SetTitlePageWildcard(value); }
    void SetTitleQueryWildcard(std::string_view value) { NearestCacheBlock().SetTitleQueryWildcard(value); }
    void SetMetaKeywords(std::string_view value) { NearestCacheBlock().SetMetaKeywords(value); }
    void SetMetaDescription(std::string_view value) { NearestCacheBlock().SetMetaDescription(value); }
    void SetCanonicalUrl(std::string_view value) { NearestCacheBlock().SetCanonicalUrl(value); }
    void SetPageHitLongValue(long value) { NearestCacheBlock().SetPageHitLongValue(value); }
    void SetPageHitMemoValue(std::string_view value) { NearestCacheBlock().SetPageHitMemoValue(value); }
    void SetPageHitLogReferer() { NearestCacheBlock().SetPageHitLogReferer(); }
    void SetPageHitLinkText(std::string_view value) { NearestCacheBlock().SetPageHitLinkText(value); }
    void SetPageHitLogLinkQueryString() { NearestCacheBlock().SetPageHitLogLinkQueryString(); }
    void AddCacheRequirement(long bit) { NearestCacheBlock().AddRequirement(bit); }
    void PreventContentCaching() { NearestCacheBlock().PreventCaching(); }
    void AddQueryCookie(std::string_view text) { NearestCacheBlock().AddQueryCookies(text); }
    const std::string& TitlePageWildcard() { return BottomCacheBlock().TitlePageWildcard(); }
    const std::string& TitleQueryWildcard() { return BottomCacheBlock().TitleQueryWildcard(); }
    const std::string& MetaKeywords() { return BottomCacheBlock().MetaKeywords(); }
    const std::string& MetaDescription() { return BottomCacheBlock().MetaDescription(); }
    const std::string& CanonicalUrl() { return BottomCacheBlock().CanonicalUrl(); }
    // A redirect of the page: relative, http and https targets only, an absolute one naming the request's host or
    // a domain of the site unless `ownRedirect` (the feature's configured redirect); other types than 301 are 302.
    // A refused target is ignored and reported.
    void RedirectPage(std::string_view url, long redirectType = 302, bool ownRedirect = false);
    const std::string& RedirectTarget() { return NearestCacheBlock().RedirectUrl(); }
    long RedirectType() { return NearestCacheBlock().RedirectType(); }
    const std::string& QueryCookie() const noexcept { return queryCookie_; }

    // ---- head items
    void AddStyleSheet(std::string_view styleSheetId, std::string_view id = {});
    void AddFileLink1(std::string_view url) { NearestCacheBlock().AddFileLink(url, ""); }
    void AddFileLinkWithId(std::string_view url, std::string_view id) { NearestCacheBlock().AddFileLink(url, id); }
    void AddJavaScript(std::string_view script);
    void AddInlineStyleSheet(std::string_view style);
    void PrependHeadHtml(std::string_view html) { headScripts_ += html; }
    // Ignored in an Ajax request.
    void AddHeadScript(std::string_view js);
    void AddBodyOnLoadItem(std::string_view script) { AddOnloadCall(script, "", ""); }
    // The script (and its clean-up) for the top content block, each ending in a semicolon; with an object name,
    // wrapped as wqOnloadCall("script", "objectName").
    void AddOnloadCall(std::string_view script, std::string_view objectName, std::string_view cleanUp);
    void AddBodyOnUnLoadItem(std::string_view item);
    // The head elements of the nearest cache block's css, js and vbs links (no scripts in no-script mode).
    std::string GetFileLinksHtml();
    // The nearest cache block's file links as elements "File" with their "src", appended to the node.
    void AddFileLinksToDom(platform::XmlDocument& document, platform::XmlNode& parentNode);
    const std::string& GetPageOnload() { return BottomCacheBlock().Onload(); }
    const std::string& GetPageCleanUps() { return BottomCacheBlock().CleanUps(); }
    const std::string& ExtraHeadHtml() const noexcept { return extraHeadHtml_; }
    const std::string& HeadScripts() const noexcept { return headScripts_; }
    const std::string& HeadScriptBlock() const noexcept { return headScriptBlock_; }
    const std::string& UnloadItems() const noexcept { return unloadItems_; }
    std::string ShowInLineLogin(std::string_view loginLink, std::string_view registerLink);
    std::string GetInlineLogout(std::string_view logoutLink, std::string_view updateLink);

    // ---- the placed queries' services (the core's until a test hands in its own)
    TemplateServices& Templates() { return *templates_; }
    void SetTemplateServices(std::shared_ptr<TemplateServices> templates) { templates_ = std::move(templates); }
    // Every key part of a cached block for the current request (user, groups, doctype, browser, log-in, associate).
    CacheKey CurrentCacheKey();

    // A file of the site's web or secure folder as a download in place of the page (error 75 for any other path, 53
    // for a missing file), sent in pieces of 500000 bytes with the saved query cookie, when output is allowed and
    // nothing raw was sent yet.
    void WriteFileDownload(std::string_view contentType, std::string_view path);

    // ---- not built yet
    std::string WQMain();
    void TextFormatterObject();
    void Layout();
    void EditUtilities();
    void GetHighlighter();

    void ShutDown();

private:
    platform::asp::ScriptingContext* AspContext() const;
    // The browser without recording it as read (the key parts of a cached block).
    BrowserClass& BrowserObject();
    bool RedirectAllowed(std::string_view url, bool ownRedirect);

    std::shared_ptr<IWqPageConsumer> consumer_;
    std::shared_ptr<platform::Object> pageHelper_;
    std::shared_ptr<wq::Visit> visit_;
    std::shared_ptr<IWqScriptingContext> scriptingContext_;
    WqPageConsumerType consumerType_ = WqPageConsumerWebPage;
    platform::asp::RequestCollection emptyForm_;
    CallStack embedStack_;
    CallStack textStack_;
    std::string heading_;
    std::string assertHtml_;
    std::string transferUrl_;
    std::string charset_;
    long dtdType_ = 0;
    bool noScript_ = false;
    bool debug_ = false;
    bool rawOutputSent_ = false;
    std::vector<std::shared_ptr<IContentBlock>> blocks_;
    std::shared_ptr<CacheBlock> pageBlock_;
    std::unique_ptr<BrowserClass> browser_;
    std::shared_ptr<TemplateServices> templates_;
    bool firstListener_ = true;
    long uniqueId_ = 100;
    std::string queryCookie_;
    std::string extraHeadHtml_;
    std::string headScripts_;
    std::string headScriptBlock_;
    std::string unloadItems_;
};

} // namespace wq::page
