/*
 * Gives the page's renderers one object for the request, the response, the head items and the
 * nested content blocks. Begin connects it to a consumer; the accessors then answer from that
 * consumer, or with empty values without one, and several note what was read in the page's own
 * block. Rendering pushes listener and cache blocks on a stack: scripts go to the top block,
 * redirects and file links to the nearest cache block, and closing a block hands its results down.
 * After a download rawOutputSent_ holds back the response and further cookies. ShutDown lets go of
 * everything Begin connected.
 */
#include "page/wqclass/WqClass.h"

#include "core/billing/Accounts.h"
#include "core/common/NotBuilt.h"
#include "core/common/Patterns.h"
#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/SignedCookies.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/texts/DirectURLs.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "page/BrowserClass.h"
#include "page/PageCommon.h"
#include "page/PageCookies.h"
#include "page/components/WqEditUtilities.h"
#include "page/consumer/BackgroundScriptingContext.h"
#include "page/consumer/IWqPageConsumer.h"
#include "page/consumer/WebScriptingContext.h"
#include "page/layout/Layout.h"
#include "page/text/Highlighter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/AjaxListener.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/MatchCollection.h"
#include "platform/scripting/Paths.h"
#include "platform/xml/XmlDocument.h"

#include <fstream>

namespace wq::page {

namespace {
constexpr std::string_view kClass = "WqClass";
}

// The page block is held twice, in pageBlock_ and at the bottom of the stack, so it is still there
// after ShutDown has cleared the stack.
WqClass::WqClass() : pageBlock_(std::make_shared<CacheBlock>()), templates_(std::make_shared<TemplateServices>(this)) {
    pageBlock_->SetPage(this);
    blocks_.push_back(pageBlock_);
}

WqClass::~WqClass() {
    ShutDown();
}

// Whether the consumer has a scripting context decides between web and background scripting. A
// null consumer is accepted and leaves a page without visit or request.
void WqClass::Begin(std::shared_ptr<IWqPageConsumer> consumer, std::shared_ptr<platform::Object> pageHelper,
                    WqPageConsumerType consumerType) {
    consumer_ = std::move(consumer);
    pageHelper_ = std::move(pageHelper);
    consumerType_ = consumerType;
    visit_ = consumer_ ? consumer_->Visit() : nullptr;
    if (auto context = consumer_ ? consumer_->ScriptingContext() : nullptr) {
        auto web = std::make_shared<WebScriptingContext>();
        web->Configure(std::move(context));
        // ServerVariable does not record anything itself. It relies on the web context noting its
        // reads in this shared record, so the context has to get it before the first read.
        web->SetReads(pageBlock_->Reads());
        scriptingContext_ = std::move(web);
    } else {
        scriptingContext_ = std::make_shared<BackgroundScriptingContext>();
    }
}

std::string WqClass::Url() const {
    return consumer_ ? consumer_->Url() : std::string();
}
std::string WqClass::FullUrl() const {
    return consumer_ ? consumer_->FullUrl() : std::string();
}
std::string WqClass::DirectUrl() const {
    return consumer_ ? consumer_->DirectUrl() : std::string();
}
std::string WqClass::DirectUrlQueryString() const {
    return consumer_ ? consumer_->DirectUrlQueryString() : std::string();
}
std::string WqClass::FullQueryString() const {
    return consumer_ ? consumer_->FullQueryString() : std::string();
}
std::string WqClass::wqRequest(std::string_view key) const {
    std::string value = consumer_ ? consumer_->wqRequest(key) : std::string();
    // A missing key is recorded with the empty text: a later request that does send the key then
    // differs from this one.
    pageBlock_->Reads()->Record(RequestSource::Key, key, value);
    return value;
}

std::string WqClass::ServerVariable(std::string_view name) const {
    return scriptingContext_ ? scriptingContext_->ServerVariables(name) : std::string();
}

std::string WqClass::RequestCookie(std::string_view name) const {
    auto* context = AspContext();
    std::string value = context ? platform::CStr(context->Request().Cookies().Item(name)) : std::string();
    pageBlock_->Reads()->Record(RequestSource::Cookie, name, value);
    return value;
}

std::string WqClass::SessionValue(std::string_view name) const {
    auto* context = AspContext();
    std::string value = context ? platform::CStr(context->Session().Value(name)) : std::string();
    pageBlock_->Reads()->Record(RequestSource::Session, name, value);
    return value;
}
bool WqClass::RequestFormOk() const {
    return consumer_ && consumer_->RequestFormOk();
}
bool WqClass::WriteOutputOk() const {
    return consumer_ && consumer_->WriteOutputOk();
}

// Gives a reference, so the fallback is a member and not a temporary.
const platform::asp::RequestCollection& WqClass::RequestForm() const {
    return RequestFormOk() && scriptingContext_ ? scriptingContext_->RequestForm() : emptyForm_;
}

// The pointer is not owned. It is null without a consumer or when the consumer has no scripting
// context, which callers have to test.
platform::asp::ScriptingContext* WqClass::AspContext() const {
    if (!consumer_) {
        return nullptr;
    }
    return consumer_->ScriptingContext().get();
}

// Null also once a download was sent, so nothing is written behind its body.
platform::asp::Response* WqClass::Response() const {
    auto* context = AspContext();
    return WriteOutputOk() && !rawOutputSent_ && context ? &context->Response() : nullptr;
}

bool WqClass::IsWebRequest() const {
    return visit_ && visit_->IsWebRequest();
}

// Names stay as they stand in the url, values are decoded, and a pair with an empty value is left
// out. Repeated names are joined with a comma: "a=1&b=&a=2" gives a = "1,2" and no b.
std::shared_ptr<platform::Dictionary> WqClass::GetQueryStringDict() const {
    auto dict = std::make_shared<platform::Dictionary>();
    const auto matches = patterns::MakeRegExp("(?:^|&)([^=]+)=([^&]+)", true).Execute(FullQueryString());
    for (long i = 0; i < matches.Count(); ++i) {
        const auto& match = matches.Item(i);
        const platform::Variant name(platform::CStr(match.SubMatches(0)));
        const std::string value = Common::UrlDecode(platform::CStr(match.SubMatches(1)));
        if (dict->Exists(name)) {
            dict->Item(name) = platform::Variant(platform::CStr(dict->Item(name)) + "," + value);
        } else {
            dict->Add(name, platform::Variant(value));
        }
    }
    return dict;
}

// Collects the lists of parameters such as user.userid and form_3.userid. Lists that ValidIdList
// leaves empty add no comma, and an id that stands under two names appears twice in the result.
std::string WqClass::GetQueryStringUserIds() const {
    const auto dict = GetQueryStringDict();
    platform::RegExp userName = patterns::MakeRegExp("^(user|form_\\d+).userid$", false, true);
    std::string ids;
    for (const platform::Variant& key : dict->Keys()) {
        if (!userName.Test(platform::CStr(key))) {
            continue;
        }
        const std::string list = Common::ValidIdList(platform::CStr(dict->Item(key)));
        if (!list.empty()) {
            ids += (ids.empty() ? "" : ",") + list;
        }
    }
    return ids;
}

std::string WqClass::GetBaseHref() {
    if (!consumer_) {
        return {};
    }
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    const auto site = visit_ ? visit_->Site() : nullptr;
    // The consumer is told whether the current feature is the site's default one; without a visit,
    // feature or site the answer is false.
    return consumer_->GetBaseHref(feature && site && feature->FeatureId() == site->DefaultFeatureId());
}

// Has to run before CurrentCacheKey is used, which puts the value kept here into the key. When the
// request asks for a fresh start, the cookie is not read at all and so is not recorded as a read
// either.
void WqClass::LoadQueryCookie() {
    auto* context = AspContext();
    const auto site = visit_ ? visit_->Site() : nullptr;
    if (!IsWebRequest() || !context || !site) {
        return;
    }
    if (Common::ToLong(platform::Variant(wqRequest("15")), 0) >= 1) {
        queryCookie_.clear();
    } else {
        queryCookie_ = RequestCookie(std::to_string(site->SiteId()) + "-query");
    }
    AddQueryCookie(queryCookie_);
}

// Takes the cookies of the page's own block, so those of a cache block that is still open are not
// among them. Call it after the blocks are closed and before output is flushed.
void WqClass::WriteQueryCookie() {
    const auto site = visit_ ? visit_->Site() : nullptr;
    if (site) {
        SetResponseCookie(std::to_string(site->SiteId()) + "-query", BottomCacheBlock().QueryCookies());
    }
}

long WqClass::GetReferalId() const {
    auto* context = AspContext();
    if (consumerType_ != WqPageConsumerWebPage || !context || !visit_) {
        return 0;
    }
    const auto site = visit_->Site();
    if (!site) {
        return 0;
    }
    const std::string name = std::to_string(site->SiteId()) + "-7";
    // The cookie's name is verified together with its value. A result that is not a number reads
    // as 0, the same as no referral.
    return Common::ToLong(platform::Variant(SignedCookies::Verify(name, RequestCookie(name))), 0);
}

void WqClass::RecordReferal() {
    auto* context = AspContext();
    const auto site = visit_ ? visit_->Site() : nullptr;
    if (consumerType_ != WqPageConsumerWebPage || !context || !site) {
        return;
    }
    const long associateId = Common::ToLong(platform::Variant(wqRequest("6")), 0);
    const std::string cookie = std::to_string(site->SiteId()) + "-7";
    // A visitor who already carries a verified referral keeps it; a later associate does not
    // replace it.
    if (associateId <= 0 ||
        Common::ToLong(platform::Variant(SignedCookies::Verify(cookie, RequestCookie(cookie))), 0) >= 1) {
        return;
    }
    const auto accounts = visit_->Accounts();
    const auto users = visit_->Users();
    if (!accounts || !users) {
        return;
    }
    // the cookie's life is the associate's account's: known before the referral row is written
    RequireBuilt(*accounts, "Accounts", "GetReferalCookieExpiryDate");
    // The row has to exist before the cookie, because its id is the cookie's value.
    const long referalId = users->CreateAssociateReferal(associateId);
    // Checked again after the call: without a live visit, or with a download already sent, the
    // cookie is no longer written.
    if (referalId <= 0 || visit_->IsShutDown() || rawOutputSent_) {
        return;
    }
    const platform::Date expires = accounts->GetReferalCookieExpiryDate(site->SiteId(), associateId);
    SendSignedCookie(*context, cookie, std::to_string(referalId)).expires = expires;
}

// Uses the feature's catch-all address when there is one, else the general 404 page, and keeps the
// visitor below a "/sites/n" prefix: from "/sites/12/a.wq" without a catch-all it gives
// "/sites/12/gs/404.wq".
std::string WqClass::GetPermissionTransferUrl() {
    const auto urls = visit_ ? visit_->DirectURLs() : nullptr;
    const std::string catchAll = urls ? urls->CheckForDirectUrl3("", "*", visit_->FeatureId()) : std::string();
    std::string target = catchAll.empty() ? std::string("/gs/404.wq") : "/" + catchAll;
    const auto matches = patterns::MakeRegExp("^(/sites/\\d+)/.*$").Execute(Url());
    if (matches.Count() > 0) {
        target = platform::CStr(matches.Item(0).SubMatches(0)) + target;
    }
    return target;
}

// Moves 1 to 2 and 3 to 4. A second call changes nothing, and 0 stays 0, so the answer of
// IsQuirksMode is not affected.
void WqClass::SetIFrameAdded() {
    if (dtdType_ == 1 || dtdType_ == 3) {
        ++dtdType_;
    }
}

// The letters keep the parts apart: "1" and "23" give "Q1I23V", while "12" and "3" give "Q12I3V".
// Without them different views could share a key and be taken for one that embeds itself.
std::string WqClass::GetEmbedStackKey(std::string_view a, std::string_view b, std::string_view c) {
    return "Q" + std::string(a) + "I" + std::string(b) + "V" + std::string(c);
}

std::string WqClass::GetTextStackKey(std::string_view n) {
    return "T" + std::string(n);
}

// Does not stop the rendering: in debug mode it collects the encoded message, otherwise it does
// nothing.
void WqClass::Assert(std::string_view message) {
    if (!debug_) {
        return;
    }
    assertHtml_ += "<div style=\"font-family: courier; color: blue; background-color: lightblue; border-bottom: "
                   "blue 3px double;\">" +
                   platform::asp::HTMLEncode(message) + "</div>";
}

void WqClass::SetResponseCookie(std::string_view name, std::string_view value) {
    auto* context = AspContext();
    if (!IsWebRequest() || rawOutputSent_ || !context) {
        return;
    }
    SendCookie(*context, name, value);
}

void WqClass::WriteTextDownload(std::string_view contentType, std::string_view fileName, std::string_view text) {
    auto* response = Response();
    if (!response) {
        return;
    }
    std::string name;
    for (const char c : fileName) {
        // the name stands between quotes of a header value: nothing may end it or start a new line
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 32 && c != 127) {
            name += c;
        }
    }
    // Drops what the page has buffered so far, so that the body holds nothing but the text.
    response->Clear();
    response->SetContentType(contentType);
    // the type names its own character set: the page's one would be sent as a second charset parameter
    if (contentType.find("charset=") != std::string_view::npos) {
        response->SetCharset("");
    }
    response->AddHeader("content-disposition", "attachment; filename=\"" + name + "\"");
    response->Write(text);
    // From here on Response gives null and SetResponseCookie does nothing.
    rawOutputSent_ = true;
}

// ---------------------------------------------------------------- browser

BrowserClass& WqClass::Browser() {
    pageBlock_->Reads()->RecordBrowser();
    return BrowserObject();
}

// The agent is read straight from the request and not through ServerVariable, which would record
// the read.
BrowserClass& WqClass::BrowserObject() {
    if (!browser_) {
        auto* context = AspContext();
        browser_ = std::make_unique<BrowserClass>();
        browser_->Configure(this, context ? platform::CStr(context->Request().ServerVariables().Item("HTTP_USER_AGENT"))
                                          : "");
    }
    return *browser_;
}

// Asking is enough to make the cached output vary by the doctype, so call it only where the answer
// shapes the html.
bool WqClass::IsQuirksMode() {
    AddCacheRequirement(CacheRequiresQuirks);
    return dtdType_ == 0;
}

bool WqClass::IeQuirks() {
    // The order matters: for other browsers the second test is skipped, and the quirks requirement
    // is not added needlessly.
    return Browser().IsIe() && IsQuirksMode();
}

// ---------------------------------------------------------------- content blocks

IContentBlock& WqClass::TopContentBlock() {
    return blocks_.empty() ? *pageBlock_ : *blocks_.back();
}

IContentBlock& WqClass::BottomContentBlock() {
    return blocks_.empty() ? *pageBlock_ : *blocks_.front();
}

// Skips listener blocks, which take scripts but no file links, redirects or other page-wide
// results.
CacheBlock& WqClass::NearestCacheBlock() {
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
        if (auto* cache = dynamic_cast<CacheBlock*>(block->get())) {
            return *cache;
        }
    }
    return *pageBlock_;
}

CacheBlock& WqClass::BottomCacheBlock() {
    return *pageBlock_;
}

std::string WqClass::OpenAjaxListener(std::string channels, std::string paramString) {
    OpenAjaxListenerParam param;
    param.Configure(std::move(channels), std::move(paramString));
    return OpenListenerBlock(param);
}

std::string WqClass::OpenInstanceAjaxListener(FormTemplateInstance& instance, std::string paramString) {
    OpenAjaxListenerParam param;
    param.ConfigureFromInstance(instance, std::move(paramString));
    return OpenListenerBlock(param);
}

// An empty id means that no block was pushed. The caller must then not call CloseAjaxListener,
// which would close some other block.
std::string WqClass::OpenListenerBlock(const OpenAjaxListenerParam& param) {
    if (consumerType_ == WqPageConsumerAjaxPage && !firstListener_) {
        // the instance an Ajax request renders again has its listener on the client already
        firstListener_ = true;
        return {};
    }
    const std::string id = "wqAjax" + GetUniqueId(true);
    auto listener = std::make_shared<AjaxListener>();
    listener->Configure(*this, id, param);
    blocks_.push_back(std::move(listener));
    return id;
}

void WqClass::CloseAjaxListener() {
    if (blocks_.size() < 2) {
        return; // the page's own block is never closed
    }
    // The block is popped first so that TopContentBlock finds the one below it. Whatever is on top
    // gets closed, so blocks opened inside the listener have to be closed before.
    const auto top = std::move(blocks_.back());
    blocks_.pop_back();
    TopContentBlock().AddAjaxListenerJs(top->GetAjaxListenerJs());
}

// The stack owns the block; the reference is good only until CloseCacheBlock.
CacheBlock& WqClass::OpenCacheBlock(std::shared_ptr<FormTemplateInstance> instance, long ttl, std::string parentParams,
                                    long startPoint) {
    auto block = std::make_shared<CacheBlock>();
    block->Configure(this, std::move(instance), ttl, std::move(parentParams), startPoint);
    blocks_.push_back(block);
    return *block;
}

void WqClass::CloseCacheBlock() {
    if (blocks_.size() < 2) {
        return;
    }
    const auto top = std::dynamic_pointer_cast<CacheBlock>(blocks_.back());
    if (!top) {
        return; // not a cache block: the caller's pairing is wrong, and nothing is merged
    }
    blocks_.pop_back();
    // Scripts and page-wide results can go to different blocks. With page, listener and view on
    // the stack, the view's scripts go to the listener, while its links and redirect pass on to
    // the page.
    top->PassSideEffectsTo(TopContentBlock());
    top->MergeInto(NearestCacheBlock());
    // Comes last, after both hand-overs have read the block.
    top->ShutDown();
}

// The sequential number is unique only within this page object. The other form is a GUID without
// hyphens, and is empty without a visit.
std::string WqClass::GetUniqueId(bool sequential) {
    if (sequential) {
        return std::to_string(++uniqueId_);
    }
    std::string guid = visit_ ? visit_->GetGUID() : std::string();
    std::erase(guid, '-');
    return guid;
}

std::string WqClass::GetAjaxListenerArr() {
    return "[" + TopContentBlock().GetAjaxListenerJs() + "]";
}

std::string WqClass::RenderAjaxInstance(long instanceId, std::string_view paramString) {
    // the instance's own listener is on the client already: the next opening is skipped
    firstListener_ = false;
    // The tag is written with encoded angle brackets: instance 7 gives "&lt;#Embed.12.7#&gt;".
    return TextFormatterObject().FormatStandardText2("&lt;#Embed.12." + std::to_string(instanceId) + "#&gt;",
                                                     platform::Variant(std::string(paramString)));
}

bool WqClass::RedirectAllowed(std::string_view url, bool ownRedirect) {
    const std::string lower = platform::LCase(url);
    const auto scheme = lower.find(':');
    const auto slashOrQuery = lower.find_first_of("/?#");
    // A colon behind the first slash, question mark or hash belongs to the path or query. In
    // "/go?t=10:30" the slash is at 0 and the colon at 8, so the url counts as relative.
    if (scheme == std::string::npos || (slashOrQuery != std::string::npos && slashOrQuery < scheme)) {
        return !lower.starts_with("//"); // relative; "//host" would leave the site
    }
    if (!lower.starts_with("http://") && !lower.starts_with("https://")) {
        return false;
    }
    // A redirect of the page's own may go to any host, but still only by http or https.
    if (ownRedirect) {
        return true;
    }
    // Cuts the authority down to the bare host: path and query go first, then the user part, then
    // the port, so "me@shop:8080/a" leaves "shop". The request's host loses its port too, so the
    // ports are not compared.
    std::string host = lower.substr(lower.find("//") + 2);
    host = host.substr(0, host.find_first_of("/?#"));
    host = host.substr(host.find('@') == std::string::npos ? 0 : host.find('@') + 1);
    host = host.substr(0, host.find(':'));
    std::string requestHost = scriptingContext_ ? platform::LCase(scriptingContext_->ServerVariables("HTTP_HOST")) : "";
    requestHost = requestHost.substr(0, requestHost.find(':'));
    if (!host.empty() && host == requestHost) {
        return true;
    }
    const auto site = visit_ ? visit_->Site() : nullptr;
    return site && !host.empty() && site->IsDescendantOfDomain(host);
}

void WqClass::RedirectPage(std::string_view url, long redirectType, bool ownRedirect) {
    if (url.empty()) {
        return;
    }
    // A refusal is reported to the visit and not thrown; the page goes on rendering without a
    // redirect.
    if (!RedirectAllowed(url, ownRedirect)) {
        if (visit_) {
            visit_->ReportError(kClass, "RedirectPage", "A redirect to " + std::string(url) + " was refused");
        }
        return;
    }
    // Held by the nearest cache block, so that a cached view can replay it. A type other than 301
    // becomes 302.
    NearestCacheBlock().SetRedirect(url, redirectType == 301 ? 301 : 302);
}

// Fills the parts that depend on visitor and page; feature, instance, start point and parent
// parameters are left for the caller. It reads dtdType_ and BrowserObject directly, because
// IsQuirksMode and Browser would note a requirement or a read merely for building a key.
CacheKey WqClass::CurrentCacheKey() {
    CacheKey key;
    key.queryCookie = queryCookie_;
    key.quirks = dtdType_ == 0 ? 1 : 2;
    key.ie = BrowserObject().TestIsIe() ? 1 : 2;
    key.ieBelow9 = BrowserObject().TestIsIeBelow9() ? 1 : 2;
    long userId = 0;
    if (visit_) {
        if (const auto user = visit_->CurrentUser()) {
            userId = user->UserId();
            if (const auto utilities = visit_->Utilities()) {
                // Sorted, so that the same groups listed in another order give the same key.
                key.groupList = utilities->SortIntList(user->AllUserGroups());
            }
        }
        if (const auto users = visit_->Users()) {
            key.associateId = users->GetWebVisitAssociateId();
        }
    }
    // In a key 0 means that the output does not vary by this part, so "no user" needs a value of
    // its own: a visitor without login gets userId -1 and loggedIn 2.
    key.userId = userId < 1 ? -1 : userId;
    key.loggedIn = userId >= 1 ? 1 : 2;
    key.associateId = key.associateId == 0 ? -1 : key.associateId;
    return key;
}

// ---------------------------------------------------------------- head items

void WqClass::AddStyleSheet(std::string_view styleSheetId, std::string_view id) {
    // For the id "5" the link is "../g/5ie.css".
    NearestCacheBlock().AddFileLink("../g/" + std::string(styleSheetId) + "ie.css", id);
}

// Kept by the page object and not by a cache block, so a view's cache file does not hold it. The
// comment signs hide the CDATA marks from the script parser.
void WqClass::AddJavaScript(std::string_view script) {
    extraHeadHtml_ += "<script type=\"text/javascript\">/*<![CDATA[*/" + std::string(script) + "/*]]>*/</script>";
}

void WqClass::AddInlineStyleSheet(std::string_view style) {
    extraHeadHtml_ += "<style type=\"text/css\">" + std::string(style) + "</style>";
}

// The text is dropped for an Ajax page.
void WqClass::AddHeadScript(std::string_view js) {
    if (consumerType_ != WqPageConsumerAjaxPage) {
        headScriptBlock_ += js;
    }
}

namespace {
// Lets pieces be joined one after another without running together; an empty text becomes ";".
std::string WithSemicolon(std::string text) {
    if (!text.ends_with(';')) {
        text += ';';
    }
    return text;
}
} // namespace

void WqClass::AddOnloadCall(std::string_view script, std::string_view objectName, std::string_view cleanUp) {
    std::string s(script);
    if (!objectName.empty()) {
        // The script becomes a string argument, so its quotes and backslashes are escaped: f("a")
        // for the object o gives wqOnloadCall("f(&wqOnloadQuot;a&wqOnloadQuot;)", "o").
        std::string escaped;
        for (const char c : s) {
            escaped += c == '"' ? std::string("&wqOnloadQuot;") : c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        s = "wqOnloadCall(\"" + escaped + "\", \"" + std::string(objectName) + "\")";
    }
    // Reached only without an object name, since the wrapped call is never empty. The clean-up is
    // dropped along with the empty script.
    if (s.empty()) {
        return;
    }
    auto& block = TopContentBlock();
    block.AddOnload(WithSemicolon(std::move(s)));
    if (!cleanUp.empty()) {
        block.AddCleanUps(WithSemicolon(std::string(cleanUp)));
    }
}

void WqClass::AddBodyOnUnLoadItem(std::string_view item) {
    unloadItems_ = WithSemicolon(unloadItems_ + std::string(item));
}

std::string WqClass::GetFileLinksHtml() {
    std::string html;
    for (const FileLink& link : NearestCacheBlock().FileLinks()) {
        const std::string& url = link.Url();
        // The type is judged by what follows the last dot, so the url has to end in its extension;
        // "a.js?v=1" matches none and gives no tag. With noScript_ set, only style sheets remain.
        const auto dot = url.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : platform::LCase(url.substr(dot));
        const std::string idAttribute =
            link.Id().empty() ? std::string() : "id=\"" + platform::asp::HTMLEncode(link.Id()) + "\" ";
        const std::string target = platform::asp::HTMLEncode(url);
        if (extension == ".css") {
            html += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + target + "\" " + idAttribute + "/>";
        } else if ((extension == ".js" || extension == ".vbs") && !noScript_) {
            html += "<script type=\"" + std::string(extension == ".js" ? "text/javascript" : "text/vbscript") +
                    "\" src=\"" + target + "\" " + idAttribute + "></script>";
        }
    }
    return html;
}

// Lists the links of the nearest cache block without the filter of GetFileLinksHtml: neither the
// extension nor noScript_ matters here.
void WqClass::AddFileLinksToDom(platform::XmlDocument& document, platform::XmlNode& parentNode) {
    for (const FileLink& link : NearestCacheBlock().FileLinks()) {
        const auto element = document.createElement("File");
        element->setAttribute("src", link.Url());
        parentNode.appendChild(element);
    }
}

// Both link texts are inserted as html, just as given, while the address is encoded here.
std::string WqClass::ShowInLineLogin(std::string_view loginLink, std::string_view registerLink) {
    const auto site = visit_ ? visit_->Site() : nullptr;
    if (!site) {
        return {};
    }
    const std::string target = site->GetLogonLink() + "?rfid=" + std::to_string(visit_->FeatureId());
    std::string html = "<p class=\"inlinelogin\"><a href=\"" + platform::asp::HTMLEncode(target) + "\">" +
                       std::string(loginLink) + "</a>";
    if (!registerLink.empty()) {
        const auto user = visit_->CurrentUser();
        const auto groups = visit_->UserGroups();
        // The register link needs a length of 0 or more; a negative one leaves it out.
        if (user && groups &&
            groups->GetLongestAccessCodeLength(site->SiteId(), user->AllUserGroups(), user->UserGroups()) >= 0) {
            html += "<br /><a href=\"" + platform::asp::HTMLEncode(target + "&action=showregister") + "\">" +
                    std::string(registerLink) + "</a>";
        }
    }
    return html + "</p>";
}

std::string WqClass::GetInlineLogout(std::string_view logoutLink, std::string_view updateLink) {
    const auto site = visit_ ? visit_->Site() : nullptr;
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    if (!site || (logoutLink.empty() && updateLink.empty())) {
        return {};
    }
    const std::string target = site->GetLogonLink() + "?rfid=" + std::to_string(feature ? feature->FeatureId() : 0);
    std::string html;
    if (!logoutLink.empty()) {
        html += "<a href=\"" + platform::asp::HTMLEncode(target + "&action=logout") + "\">" + std::string(logoutLink) +
                "</a>";
        // The line break stands only between two links, not after a single one.
        if (!updateLink.empty()) {
            html += "<br />";
        }
    }
    if (!updateLink.empty()) {
        html += "<a href=\"" + platform::asp::HTMLEncode(target) + "\">" + std::string(updateLink) + "</a>";
    }
    return "<p class=\"inlinelogin\">" + html + "</p>";
}

void WqClass::WriteFileDownload(std::string_view contentType, std::string_view path) {
    auto* response = Response();
    if (!response) {
        return;
    }
    const auto files = visit_ ? visit_->FileManagement() : nullptr;
    const bool inside = visit_ && files &&
                        (platform::Paths::IsInside(visit_->SitePath(), path) ||
                         platform::Paths::IsInside(files->SecureSiteFolder(), path));
    // This test and the opening of the file come before Clear, so a failure leaves the page's
    // buffered output as it was.
    if (!inside) {
        throw Error(75, std::string(kClass), "Path/File access error: " + std::string(path));
    }
    std::ifstream file{std::string(path), std::ios::binary};
    if (!file) {
        throw Error(53, std::string(kClass), "File not found: " + std::string(path));
    }
    response->Clear();
    response->SetContentType(contentType);
    // The host frames the body itself (a length when it is held whole, chunks once it is flushed), so no
    // content-length header of the page's own.
    WriteQueryCookie();
    // The query cookie is set before this loop because the first Flush sends the headers. A file
    // of 1200000 bytes goes out as 500000, 500000 and 200000.
    constexpr std::size_t kChunk = 500000;
    platform::Bytes chunk(kChunk);
    while (file) {
        file.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(kChunk));
        const auto got = static_cast<std::size_t>(file.gcount());
        // An empty file ends here, and so does one of exactly 500000 bytes: its first read fills
        // the buffer without meeting the end, and the second gets nothing.
        if (got == 0) {
            break;
        }
        response->BinaryWrite(platform::Bytes(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got)));
        response->Flush();
    }
    // Set only now, since SetResponseCookie would otherwise have refused the query cookie.
    rawOutputSent_ = true;
}

TextFormatter& WqClass::TextFormatterObject() {
    if (!textFormatter_) {
        auto formatter = textFormatterFactory_ ? textFormatterFactory_() : std::make_shared<TextFormatter>();
        formatter->Configure(*this);
        textFormatter_ = std::move(formatter);
    }
    return *textFormatter_;
}
wq::page::Layout& WqClass::Layout() {
    if (!layout_) {
        auto layout = std::make_unique<wq::page::Layout>();
        layout->Configure(*this);
        layout_ = std::move(layout);
    }
    return *layout_;
}

std::string WqClass::GetLayoutElementContent(long elementId) {
    // A new GUID for each call, so an element placed twice gets two different suffixes.
    const std::string suffix = GetUniqueId(false);
    return Layout().GetElementContent(elementId, suffix);
}
WqEditUtilities& WqClass::EditUtilities() {
    if (!editUtilities_) {
        // Stored before Configure, so a call back into this method finds the object.
        editUtilities_ = std::make_shared<WqEditUtilities>();
        editUtilities_->Configure(*this);
    }
    return *editUtilities_;
}
std::shared_ptr<Highlighter> WqClass::GetHighlighter() {
    return std::make_shared<Highlighter>();
}

// The helpers go first, while the visit, the consumer and the blocks they may still use exist. The
// destructor calls this again after an explicit call, which works because helpers are tested and
// reset. pageBlock_ itself is kept, so the block accessors still have something to return.
void WqClass::ShutDown() {
    if (editUtilities_) {
        editUtilities_->ShutDown();
        editUtilities_.reset();
    }
    if (textFormatter_) {
        textFormatter_->ShutDown();
        textFormatter_.reset();
    }
    if (browser_) {
        browser_->ShutDown();
        browser_.reset();
    }
    if (layout_) {
        layout_->ShutDown();
        layout_.reset();
    }
    blocks_.clear();
    pageBlock_->ShutDown();
    visit_.reset();
    consumer_.reset();
    pageHelper_.reset();
    scriptingContext_.reset();
    embedStack_.Clear();
    textStack_.Clear();
}

} // namespace wq::page
