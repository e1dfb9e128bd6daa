/*
 * Connects one web request to the page cache. For builds the cache key and the visitor's traits
 * from the configured request, and Answer uses them to find a kept answer, checks the visitor's
 * access and writes it to the response. When nothing is replayed, BeforeRendering notes the state
 * of the response and AfterRendering stores what was added since, so the two must enclose the same
 * rendering on the same object. A memo per thread spares repeated sorting of group lists and
 * parsing of user agents.
 */
#include "page/runner/CachedPage.h"

#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/PageHit.h"
#include "core/request/visit/Visit.h"
#include "core/shop/HeldStockWatch.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "page/BrowserClass.h"
#include "page/consumer/WqWebPage.h"
#include "page/runner/WqPageRunner.h"
#include "page/wqclass/CacheBlock.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Conversions.h"

namespace wq::page {

namespace {

std::string Variable(platform::asp::ScriptingContext& context, std::string_view name) {
    return platform::CStr(context.Request().ServerVariables().Item(name));
}

// Compares the attributes as well as the value, so a cookie set again with only another expiry or
// path counts as changed in AfterRendering.
bool SameCookie(const platform::asp::ResponseCookie& a, const platform::asp::ResponseCookie& b) {
    return a.value == b.value && a.expires == b.expires && a.path == b.path && a.domain == b.domain &&
           a.secure == b.secure && a.httpOnly == b.httpOnly && a.sameSite == b.sameSite;
}

// The last answers of a thread to two questions every request of the cache asks and whose answers depend on
// their text alone: a group list in order, and the browser of a user agent. Visitors send the same few again.
struct RecentVisitorParts {
    std::string groups;
    std::string sortedGroups;
    // Tells a kept empty group list from nothing kept yet; comparing the text alone would take the
    // initial "" for a hit.
    bool groupsKept = false;
    std::string userAgent;
    std::string browserName;
    double browserVersion = 0;
    std::string browserPlatform;
    bool browserKept = false;
};

// One instance per thread, so the two functions below read and replace it without a lock.
RecentVisitorParts& Recent() {
    thread_local RecentVisitorParts recent;
    return recent;
}

// The reference points into the thread's memo and changes with the next call for another list, so
// the caller copies it at once.
const std::string& SortedGroups(Utilities& utilities, const std::string& groups) {
    RecentVisitorParts& recent = Recent();
    if (!recent.groupsKept || recent.groups != groups) {
        // Cleared before the work and set again after it: if sorting or copying throws, the memo
        // counts as empty instead of pairing one list with the result of another.
        recent.groupsKept = false;
        recent.sortedGroups = utilities.SortIntList(groups);
        recent.groups = groups;
        recent.groupsKept = true;
    }
    return recent.sortedGroups;
}

void SetBrowser(PageCache::Visitor& visitor, const std::string& userAgent) {
    RecentVisitorParts& recent = Recent();
    if (!recent.browserKept || recent.userAgent != userAgent) {
        // The same order as in SortedGroups: the memo is invalid until the name, version, platform
        // and user agent all belong together.
        recent.browserKept = false;
        BrowserClass browser;
        browser.Configure(nullptr, userAgent);
        recent.browserName = browser.Name();
        recent.browserVersion = browser.Version();
        recent.browserPlatform = browser.Platform();
        recent.userAgent = userAgent;
        recent.browserKept = true;
    }
    visitor.browserName = recent.browserName;
    visitor.browserVersion = recent.browserVersion;
    visitor.browserPlatform = recent.browserPlatform;
}

} // namespace

std::optional<CachedPage> CachedPage::For(platform::asp::ScriptingContext& context, WqWebPage& webPage, Visit& visit) {
    const std::string method = Variable(context, "REQUEST_METHOD");
    const auto site = visit.Site();
    if ((method != "GET" && method != "HEAD") || !site || visit.IsShutDown()) {
        return std::nullopt;
    }
    CachedPage page;
    page.siteId_ = site->SiteId();
    // The scheme comes from the server's secure-port flag, so the http and https forms of one
    // address get separate answers.
    page.key_ = PageCache::Key(
        page.siteId_, visit.FeatureId(), Variable(context, "SERVER_PORT_SECURE") == "1" ? "https" : "http",
        Variable(context, "HTTP_HOST"), Variable(context, "SERVER_PORT"), Variable(context, "LOCAL_ADDR"),
        webPage.Url(), webPage.FullQueryString(), webPage.DirectUrl(), webPage.DirectUrlQueryString());
    const auto user = visit.CurrentUser();
    const long userId = user ? user->UserId() : 0;
    // Ids below 1 collapse into one value: 0 and -5 both become -1 with loggedIn false, so such
    // visitors share answers as long as their group lists agree.
    page.visitor_.userId = userId < 1 ? -1 : userId;
    page.visitor_.loggedIn = userId >= 1;
    if (const auto utilities = visit.Utilities(); user && utilities) {
        page.visitor_.groups = SortedGroups(*utilities, user->AllUserGroups());
    }
    SetBrowser(page.visitor_, Variable(context, "HTTP_USER_AGENT"));
    // Asked again because the look-ups above ran on the visit; if it was shut down meanwhile, the
    // parts gathered may be incomplete and no page is returned.
    if (visit.IsShutDown()) {
        return std::nullopt;
    }
    return page;
}

bool CachedPage::Answer(PageCache& cache, platform::asp::ScriptingContext& context, WqWebPage& webPage, Visit& visit) {
    // Gives the present value of something the rendering once read, taken from the same source,
    // for PageCache::Find to compare with the kept value.
    const auto current = [&](const RequestValueRead& read) -> std::string {
        switch (read.source) {
        case RequestSource::Key:
            return webPage.wqRequest(read.name);
        case RequestSource::ServerVariable:
            return Variable(context, read.name);
        case RequestSource::Cookie:
            return platform::CStr(context.Request().Cookies().Item(read.name));
        case RequestSource::Session:
            return platform::CStr(context.Session().Value(read.name));
        }
        return {};
    };
    const auto answer = cache.Find(key_, visitor_, current);
    if (!answer) {
        return false;
    }
    // The visitor must be one who may see the page now.
    const auto site = visit.Site();
    // An override page applies to the site as it is now, so it is asked for on each replay and not
    // taken from the kept answer.
    if (!site || !site->CheckForOverrideHtml().empty()) {
        return false;
    }
    const auto feature = visit.CurrentFeature();
    const long featureId = feature ? feature->FeatureId() : 0;
    // Without a current feature the id is 0, which never passes as the log-on page, even if the
    // site's log-on id were 0 too; the permission check then decides.
    if (featureId < 1 || featureId != site->LogonFeatureId()) {
        const auto user = visit.CurrentUser();
        if (!user || !user->HasPermission(featureId, "View Page")) {
            return false;
        }
    }
    // The last point at which false can be returned. Nothing has been written to the response so
    // far, so the caller can still render the page normally.
    if (visit.IsShutDown()) {
        return false;
    }
    auto& response = context.Response();
    response.SetStatus(answer->status);
    response.SetContentType(answer->contentType);
    if (!answer->charset.empty()) {
        response.SetCharset(answer->charset);
    }
    response.SetCodePage(answer->codePage);
    response.SetCacheControl(answer->cacheControl);
    if (answer->expires) {
        response.SetExpires(*answer->expires);
    }
    for (const auto& [name, value] : answer->headers) {
        response.AddHeader(name, value);
    }
    for (const auto& [name, cookie] : answer->cookies) {
        response.Cookies(name) = cookie;
    }
    // The replay skips the rendering that filled these values, so they are copied from the answer
    // into the hit of this visit.
    if (const auto hit = visit.PageHit()) {
        hit->IntegerValue(answer->hitIntegerValue);
        hit->MemoValue(answer->hitMemoValue);
        hit->LinkText(answer->hitLinkText);
        hit->LogReferer(answer->hitLogReferer);
        hit->LinkQueryString(answer->hitLinkQueryString);
    }
    // the kept body goes out as it is, held by the answer it belongs to
    response.WriteShared(std::shared_ptr<const std::string>(answer, &answer->body));
    return true;
}

// Has to run directly before the rendering: whatever the response already holds here is left out
// of the kept answer, since each request adds it again for itself.
void CachedPage::BeforeRendering(platform::asp::ScriptingContext& context, const ReadsWatch& watch) {
    writesBefore_ = watch.Writes();
    headersBefore_ = context.Response().AddedHeaders().size();
    cookiesBefore_ = context.Response().SetCookies();
}

void CachedPage::AfterRendering(PageCache& cache, platform::asp::ScriptingContext& context, Visit& visit,
                                const RenderedPage& rendered, const ReadsWatch& watch, const HeldStockWatch* held) {
    auto& response = context.Response();
    const std::string cacheControl = platform::ascii::Lower(response.CacheControl());
    // A visit that is shut down gives no site and no installation; the time to live then becomes 0
    // and the test below refuses to keep the page.
    const auto site = visit.IsShutDown() ? nullptr : visit.Site();
    const auto installation = visit.IsShutDown() ? nullptr : visit.Installation();
    const long ttl = site ? site->QueryCacheTtl() : 0;
    // The reads are tested first because they are dereferenced further down. An empty stamp is
    // refused, since no table generation could then ever outdate the answer. StampHolds catches a
    // table that changed between being read and this moment, which would otherwise store a page
    // that is already old.
    if (!rendered.reads || rendered.noCaching || rendered.outputSent || !rendered.redirectTarget.empty() ||
        !rendered.transferUrl.empty() || ttl <= 0 || !installation || installation->WebmasterUsername().empty() ||
        cacheControl.find("no-store") != std::string::npos || cacheControl.find("no-cache") != std::string::npos ||
        visit.ReportedErrors() > 0 || visit.IsShutDown() || watch.Writes() != writesBefore_ || watch.InTransaction() ||
        watch.Stamp().empty() || !QueryCache::StampHolds(watch.Stamp()) || (held && held->Unknown())) {
        return;
    }
    PageCache::Entry entry;
    entry.visitor = visitor_;
    entry.reads = rendered.reads->Values();
    // The required flags form a bit mask and the constants are bit positions, hence the shifts. A
    // block that depends on the browser makes the answer vary by it even when the rendering never
    // asked for the browser itself.
    entry.variesByBrowser = rendered.reads->Browser() || (rendered.required & (1 << CacheRequiresIe)) != 0 ||
                            (rendered.required & (1 << CacheRequiresIeBelow9)) != 0;
    // Adds the cookie to the values a later request must match, unless the rendering read it
    // already; names are compared without regard to case. For site 12 the first call below adds
    // "12-query" with the value this request sent.
    const auto addCookieRead = [&](const std::string& name) {
        for (const RequestValueRead& read : entry.reads) {
            if (read.source == RequestSource::Cookie && platform::ascii::EqualsNoCase(read.name, name)) {
                return;
            }
        }
        entry.reads.push_back({RequestSource::Cookie, name, platform::CStr(context.Request().Cookies().Item(name))});
    };
    // what the page's blocks vary by beyond the visitor: the saved query cookie and the associate's referral
    if ((rendered.required & (1 << CacheRequiresQueryCookies)) != 0) {
        addCookieRead(std::to_string(siteId_) + "-query");
    }
    if ((rendered.required & (1 << CacheRequiresAssociate)) != 0) {
        addCookieRead(std::to_string(siteId_) + "-7");
    }
    PageCache::Answer& answer = entry.answer;
    answer.status = response.Status();
    answer.contentType = response.ContentType();
    answer.charset = response.Charset();
    answer.codePage = response.CodePage();
    answer.cacheControl = response.CacheControl();
    answer.expires = response.Expires();
    const auto headers = response.AddedHeaders();
    // With 2 headers before and 5 now, the last 3 are kept. The minimum holds the start within the
    // list: with 2 before and 1 now it is 1, and nothing is copied.
    answer.headers.assign(headers.begin() + static_cast<std::ptrdiff_t>(std::min(headersBefore_, headers.size())),
                          headers.end());
    // Keeps cookies that are new or differ from the snapshot. One that was set before the
    // rendering and left alone is not part of the answer.
    for (const auto& [name, cookie] : response.SetCookies()) {
        const auto before = cookiesBefore_.find(name);
        if (before == cookiesBefore_.end() || !SameCookie(before->second, cookie)) {
            answer.cookies.emplace(name, cookie);
        }
    }
    answer.body = rendered.html;
    if (const auto hit = visit.PageHit()) {
        answer.hitIntegerValue = hit->IntegerValue();
        answer.hitMemoValue = hit->MemoValue();
        answer.hitLinkText = hit->LinkText();
        answer.hitLogReferer = hit->LogReferer();
        answer.hitLinkQueryString = hit->LinkQueryString();
    }
    // The time to live counts in minutes from now, after the rendering, on a steady clock that
    // changes of the system time do not move.
    entry.expires = PageCache::Clock::now() + std::chrono::minutes(ttl);
    entry.stamp = watch.Stamp();
    // Without a watch heldUntil stays empty, which stands for a page that counted no held stock.
    if (held) {
        entry.heldUntil = held->FirstExpiry();
    }
    cache.Store(key_, std::move(entry));
}

} // namespace wq::page
