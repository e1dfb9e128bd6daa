#pragma once
// The central page object of one rendering: every formatter, widget and component page reads the request through
// it (the consumer decides where the values come from) and writes only through it.
//
// Begin binds it to its consumer (the opening steps of the page's main routine): afterwards the request members
// answer. ShutDown releases everything it holds. The rendering itself, the layout, the edit
// utilities and the highlighter come with page rendering and raise the not-built error until then.

#include "core/request/visit/Service.h"
#include "page/PageTypes.h"
#include "page/wqclass/CacheBlock.h"
#include "page/wqclass/CallStack.h"
#include "page/wqclass/TemplateServices.h"
#include "platform/asp/RequestCollection.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Dictionary.h"
#include "platform/regexp/MatchCollection.h"
#include "platform/regexp/RegExp.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {
namespace platform {
class XmlNode;
}
class Visit;
class Text;
class FormTemplateInstance;
class Feature;
class Order;
} // namespace wq

namespace wq::platform {
class XmlDocument;
class XmlNode;
} // namespace wq::platform

namespace wq::page {

class IWqPageConsumer;
class IWqScriptingContext;
class BrowserClass;
class Layout;
class TextFormatter;
class WqEditUtilities;
class Highlighter;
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

    Service<wq::Visit> Visit() const { return visit_; }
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
    // A builder that wrote the whole answer itself into the response says so: the page adds nothing after it.
    void SetRawOutputSent() noexcept { rawOutputSent_ = true; }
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

    // ---- the layout
    // The page's layout renderer, made and configured on first use (bound to this page until ShutDown).
    wq::page::Layout& Layout();
    // One element of the site's layout with its zones, its ids made distinct by a fresh GUID suffix.
    std::string GetLayoutElementContent(long elementId);

    // ---- the page's main routine
    // Renders the request for the consumer: binds the page to it (Begin), settles no-script and debug mode, the
    // query cookie and the doctype, answers a foreign host, the first configuration, an override page, a query
    // file or a refused visitor, else builds the document, and post-processes the html. Redirects are recorded on
    // the page's block (RedirectTarget), a transfer in TransferUrl; the consumer carries them out afterwards. The
    // consumer, the visit and the page helper are let go at the end.
    std::string WQMain(std::shared_ptr<IWqPageConsumer> consumer, std::shared_ptr<platform::Object> pageHelper,
                       WqPageConsumerType consumerType);
    std::shared_ptr<platform::Object> PageHelper() const { return pageHelper_; }
    IWqPageConsumer* Consumer() const { return consumer_.get(); }

    // ---- the document
    std::string BuildDocument();
    bool ApplyFeatureRedirect();
    void ApplyPageHitValues();
    std::string GetPageHeaderHtml();
    std::string GetMetaTagsHtml();
    std::string GetCanonicalLinkHtml();
    std::string GetNoScriptUrl();
    // The page-wide embed tags replaced (user title and names, the referral link, user id, address, query cookie);
    // any other tag is removed.
    std::string ExpandPageTags(std::string_view html);
    // Every "/>" outside CDATA sections as ">".
    static std::string ConvertSelfClosingTags(std::string_view html);
    std::string RelativePageUrl() const;
    const std::string& SelectedNavText() const noexcept { return selectedNavText_; }
    void SetSelectedNavText(std::string text) { selectedNavText_ = std::move(text); }
    const std::string& SelectedNavUrl() const noexcept { return selectedNavUrl_; }
    void SetSelectedNavUrl(std::string url) { selectedNavUrl_ = std::move(url); }
    bool EditText() const noexcept { return editText_; }
    void SetEditText(bool editText) noexcept { editText_ = editText; }
    bool CheckForNoScript() const noexcept { return checkForNoScript_; }
    void SetCheckForNoScript(bool check) noexcept { checkForNoScript_ = check; }
    // The layout feature's style sheet (0 until the layout is configured): the head links the layout styles.
    long LayoutStyleSheetId() const noexcept { return layoutStyleSheetId_; }
    void SetLayoutStyleSheetId(long styleSheetId) noexcept { layoutStyleSheetId_ = styleSheetId; }
    const std::string& PreloadImages() const noexcept { return preloadImages_; }
    const std::string& BodyStartHtml() const noexcept { return bodyStartHtml_; }
    const std::string& BodyEndHtml() const noexcept { return bodyEndHtml_; }
    const std::string& GenericsHeadHtml() const noexcept { return genericsHeadHtml_; }
    bool BodyHidden() const noexcept { return bodyHidden_; }
    bool GenericsDone() const noexcept { return genericsDone_; }

    // ---- generic page items
    // Once per page: the feature's style sheet, caching headers and status (web consumer only), heading, sibling
    // form data, tracking scripts, free scripts, the body's timed showing and hiding and a delayed redirect.
    void DoGenerics();
    // The analytics script, and after a paid order named by the request value "11" (an order of the site) its
    // transaction lines and the advertising and search-marketing conversion scripts of the order's shop.
    // How many order summary tables the page is building now, one inside another's delivery text (a summary asked
    // for there expands to nothing).
    long& OrderSummaryDepth() noexcept { return orderSummaryDepth_; }
    void AddTrackingScripts();
    // With an order (and its shop feature) the account is the shop's and the transaction is tracked.
    void AddAnalyticsScript(Order* order = nullptr, Feature* orderFeature = nullptr);
    void AddAdConversionScript(Order& order, Feature& orderFeature);
    void AddMarketingConversionScript(Order& order, Feature& orderFeature);
    void CollectSiblingFormData();
    static std::string MergeSiblingFormData(std::string_view current, std::string_view previous);
    // Show and hide scripts of an element (delays in seconds); true when it starts hidden.
    bool AddZoneTiming(std::string_view elementId, double showDelay, double fadeIn, double hideDelay, double fadeOut,
                       std::string_view extra);
    static std::string FormatInvariantDouble(double value);
    const std::string& FormDataForSiblings() const noexcept { return formDataForSiblings_; }
    void SetFormDataForSiblings(std::string formData) { formDataForSiblings_ = std::move(formData); }
    // The editors' tool box ("" for a visitor without editing rights).
    std::string BuildToolBox();

    // ---- edit controls
    // "wqEl" and the page's next element number.
    std::string NextElementId();
    // A link of the menu (the page's main menu "wqEl0" for an empty parent); its element id. The target is a script
    // expression written bare; type 1 is a dead link, 2 the default one.
    std::string AddEditControlLink(std::string_view parentId, std::string_view text, std::string_view target, long type,
                                   bool selected);
    void OpenEditControlSection(std::string_view parentId);
    void CloseEditControlSection(std::string_view parentId);
    void AddContextMenuFiles();
    const std::string& EditControlScript() const noexcept { return editControlScript_; }
    // The links of a text, its approval, the abstracts and the keywords (WqClassTextLinks.cpp): each is added only
    // for a user with the permission it needs and then makes the page show the editing controls. The edit link of a
    // text (its "PublishPermission") runs wqEditText2 and refreshes the page unless told not to; its id, "" when
    // none was added.
    std::string AddEditTextLink(wq::Text& text, std::string_view linkText, std::string_view options = {});
    std::string AddEditTextLink2(std::string_view parentId, wq::Text& text, std::string_view linkText,
                                 std::string_view options, bool suppressRefresh);
    std::string AddEditTextLink3(std::string_view parentId, long featureId, long subFeatureId,
                                 std::string_view linkText, bool refreshPage);
    // With approval: the current and future sections with their view, edit, request, approve and refuse entries
    // (for "EditPermission" or "PublishFuturePermission"); else the plain edit link.
    void AddContentApprovalLinks(wq::Text& text, bool approvalEnabled, std::string_view editLinkText,
                                 std::string_view currentSectionText, std::string_view futureSectionText);
    void AddEditAbstractLink(long featureId);
    void AddEditKeywordsLink(long featureId);

    // ---- rendering operations
    // A stored image (empty when it has no file), in a link when it has one.
    std::string RenderImage(long imageId, std::string_view className);
    // The match collection of the embed tags of the text (a major type, or every type for -1).
    static platform::MatchCollection GetTextEmbedMatches(std::string_view text, long embedType);
    std::string GetQueryPreviewOutput(long queryId, long viewFeatureId, std::string_view ajaxChannels = {});
    std::string RenderQueryPreview(long queryId, long viewFeatureId, std::string_view paramString,
                                   std::string_view ajaxChannels);
    std::string GetTemplateSearchPreviewOutput(long templateId, long viewFeatureId, long searchType = 0);
    // The text formatted by the page's text formatter.
    std::string RenderText(std::string_view text);
    // The html of a query field element of a view's embed XML, as the page's text formatter renders it.
    std::string GetQueryFieldElHtml(const platform::XmlNode& element);

    // ---- navigation route and request helpers
    // The route through the listed ancestors (an `ancestors` text of the navigation), entries joined by the divider
    // (html, as it stands); hidden entries are left out, a dead link is its name alone. A non-empty last text
    // replaces the last shown entry's name, and with it a non-empty target its address. Names stand as stored;
    // addresses are attribute-encoded.
    std::string GetNavRoute(std::string_view ancestors, std::string_view divider);
    std::string GetNavRoute2(std::string_view ancestors, std::string_view divider, std::string_view lastLinkText,
                             std::string_view lastLinkTarget);
    // The request's parameters whose names `ignore` does not match, as "name=value&..." with names and values
    // URL-encoded: posted values first (when asked for, allowed by the consumer and not on a forum page), then the
    // query string's, a query value taking the place of a posted one of the same name.
    std::string GetFilteredQueryString(const platform::RegExp& ignore, bool includeForm);
    std::string GetLinkQueryString2(const platform::RegExp& ignore, bool includeForm = false);
    // The start and end "yyyy-mm-dd hh:nn:ss" of the range posted by two date inputs (fields name + "_Year_ID",
    // "_Month_ID", "_Day_ID", "_Hour_ID", "_Minute_ID"); a start later than the end swaps them. Each is "" when its
    // input posted nothing, and both are "" for any consumer but the web page.
    std::array<std::string, 2> GetRequestDateTime(std::string_view startName, std::string_view endName);
    // One posted date input completed as the start or the end of a range: a missing month or day becomes the
    // first or last, a day past the month's end the month's last day; "" when nothing was posted.
    std::string GetRequestDateBound(std::string_view name, bool isEnd);
    // The address (0) and link text (1) of a stored link: the page links "_#Embed.29.<n>#_", a feature link
    // "../<id>/..." (the feature's name), both with the base address in front; any other link as it is, twice.
    std::array<std::string, 2> ExpandLink(std::string_view link);
    // A new identifier for a tree of the page; the first registers the tree images for preloading.
    std::string GetTreeNum();
    void AppendQuotedItems(const std::vector<std::string>& items);
    // The scripting context's encodings (the platform's before Begin).
    std::string UrlEncode(std::string_view text) const;
    std::string HtmlEncode(std::string_view text) const;

    // ---- text formatting
    // The page's text formatting facade, made and bound to this page on first use; the same object until
    // ShutDown, which shuts it down.
    TextFormatter& TextFormatterObject();
    // Tests: what makes the facade on first use (a double), in place of the page library's own.
    void SetTextFormatterFactory(std::function<std::shared_ptr<TextFormatter>()> factory) {
        textFormatterFactory_ = std::move(factory);
    }

    // The page's edit chrome, made and bound to this page on first use (until ShutDown).
    WqEditUtilities& EditUtilities();
    // A new search-term highlighter (nothing set), for the caller alone.
    std::shared_ptr<Highlighter> GetHighlighter();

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
    std::unique_ptr<wq::page::Layout> layout_;
    long layoutStyleSheetId_ = 0;
    std::string selectedNavText_;
    std::string selectedNavUrl_;
    std::string formDataForSiblings_;
    std::shared_ptr<TemplateServices> templates_;
    std::function<std::shared_ptr<TextFormatter>()> textFormatterFactory_;
    std::shared_ptr<TextFormatter> textFormatter_;
    std::shared_ptr<WqEditUtilities> editUtilities_;
    bool firstListener_ = true;
    long uniqueId_ = 100;
    std::string queryCookie_;
    std::string extraHeadHtml_;
    std::string headScripts_;
    std::string headScriptBlock_;
    std::string unloadItems_;
    bool editText_ = false;
    bool checkForNoScript_ = false;
    std::string preloadImages_;
    bool treeImages_ = false;
    std::string bodyStartHtml_;
    long orderSummaryDepth_ = 0;
    std::string bodyEndHtml_;
    std::string genericsHeadHtml_;
    bool bodyHidden_ = false;
    bool genericsDone_ = false;
    std::string editControlScript_;
    struct EditSection {
        std::string menuId;
        bool pendingDivider = false;
    };
    std::vector<EditSection> editSections_;
};

} // namespace wq::page
