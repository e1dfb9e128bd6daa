// The page's HTML document: the feature's own redirect, the body from the consumer, the page header, the
// pseudo-body, the layout around it, the doctype, the head (title, meta tags, canonical link, base address, page
// variables, no-script detection, file links, inline scripts, the onload wiring), the body element and, last, the
// page-wide embed tags.

#include "core/common/Patterns.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/PageHit.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqPageConsumer.h"
#include "page/layout/Layout.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/FeatureSettings.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/MatchCollection.h"

namespace wq::page {

namespace {

// The doctype and html tag of a doctype kind.
std::string DocumentStart(long dtdType) {
    constexpr std::string_view kXhtmlTag = "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">";
    switch (dtdType) {
    case 1:
        return "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\"><html>";
    case 2:
        return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
               "\"http://www.w3.org/TR/html4/loose.dtd\"><html>";
    case 3:
        return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
               "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">" +
               std::string(kXhtmlTag);
    case 4:
        return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
               "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">" +
               std::string(kXhtmlTag);
    // Zero and every unlisted kind get a bare html tag with no doctype, which browsers render in
    // quirks mode.
    default:
        return "<html>";
    }
}

// The head script that waits for the preloaded images (at most 20 checks of 250 ms) before the onload code runs.
std::string ImagePreloadScript(std::string_view onload) {
    // wqImageInit takes the image URLs as its arguments and runs wqInit at once when there are
    // none. Otherwise p grows by one with each wait, and once it reaches 20 an unfinished image no
    // longer holds wqInit back, so a broken image cannot block the onload code. The onload text is
    // inserted verbatim and must be complete JavaScript statements.
    return "<script type=\"text/javascript\">/*<![CDATA[*/var wqpi;"
           "function wqImageInit(){wqpi = new Array();"
           "for(var i = 0; i < arguments.length; i++){wqpi[i] = new Image(); wqpi[i].src = arguments[i];}"
           "if(wqpi.length > 0){window.status = 'Loading Images'; setTimeout('wqImageInitCheck(0)', 250);}"
           "else{wqInit();}}"
           "function wqImageInitCheck(p){for(var i = 0; i < wqpi.length; i++){"
           "if(!wqpi[i].complete && p < 20){setTimeout('wqImageInitCheck(' + (p + 1) + ')', 250); return;}}"
           "window.status = ''; wqInit();}"
           "function wqInit(){" +
           std::string(onload) + "}/*]]>*/</script>";
}

} // namespace

std::string WqClass::RelativePageUrl() const {
    const std::string direct = DirectUrl();
    // The direct URL is joined with a slash while Url() has to bring its own: a direct URL of
    // "news/" gives "../news/".
    return direct.empty() ? ".." + Url() : "../" + direct;
}

// Returns an empty string when there is no feature or site, or when the feature's redirect
// replaces the page. The steps depend on their order: the consumer runs before the header, title
// and head are put together, and everything that adds file links has to run before
// GetFileLinksHtml is called near the end.
std::string WqClass::BuildDocument() {
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    const auto site = visit_ ? visit_->Site() : nullptr;
    if (!feature || !site) {
        return {};
    }
    std::string title;
    if (visit_->FeatureId() > 0) {
        selectedNavText_ = feature->FeatureName();
        title = settings::Text(*feature, "TitleBarOverride");
        // Tested before the consumer runs, so that no page is produced for a request that is being
        // sent elsewhere.
        if (ApplyFeatureRedirect()) {
            return {};
        }
    }
    if (title.empty()) {
        // The default title is the site name followed by the page name: site "Harbour Club" and
        // page "News" give "Harbour Club - News". The placeholders are filled in further down,
        // after the consumer has run.
        title = "%S - %P";
    }
    const bool web = consumerType_ == WqPageConsumerWebPage;
    if (web) {
        const auto layoutFeature = Layout().LayoutFeature();
        // Only a layout setting of 1 selects utf-8; any other value, or no layout feature, means
        // iso-8859-1. GetMetaTagsHtml later writes this value into the Content-Type tag.
        charset_ = layoutFeature && settings::Long(*layoutFeature, "Charset", 0) == 1 ? "utf-8" : "iso-8859-1";
    }
    if (consumerType_ == WqPageConsumerEmailPage) {
        AddFileLink1("../g/" + std::to_string(feature->StyleSheetId()) + "email.css");
    }
    std::string body = consumer_ ? consumer_->CreatePage() : std::string();
    // The redirect can only be tested after CreatePage, which may have set it. Consumers other
    // than the web page get their body back as it is, without header, layout or head.
    if (!web || !NearestCacheBlock().RedirectUrl().empty()) {
        return body;
    }
    ApplyPageHitValues();
    body = GetPageHeaderHtml() + body;

    // the pseudo-body
    std::string className = "pseudobody";
    if (feature->ComponentId() == LoginComponent) {
        // Login pages get a class of their own for each style sheet: style sheet 12 gives
        // "pseudobody12".
        className += std::to_string(feature->StyleSheetId());
    }
    // The closing semicolon matters, because the table form below appends this text to a style
    // attribute that already has content. Hidden visibility keeps the space of the body reserved
    // in the layout.
    const std::string style = bodyHidden_ ? "visibility: hidden;" : "";
    // Pages with a doctype kind use a div, the others a table cell. Both carry the same id, so
    // scripts and style sheets can address the pseudo-body in either form.
    if (dtdType_ > 0) {
        body = "<div id=\"pseudobody\" class=\"" + className + "\" " +
               (style.empty() ? std::string() : "style=\"" + style + "\"") + ">" + body + "</div>";
    } else {
        body = "<table style=\"border: 0; width: 100%;\" cellspacing=\"0\"><tr><td style=\"vertical-align: top;" +
               style + "\" id=\"pseudobody\" class=\"" + className + "\">" + body + "</td></tr></table>";
    }

    // the layout around it
    const long layoutType = Common::ToLong(platform::Variant(wqRequest("layouttype")), 0);
    auto& layout = Layout();
    // The request's layouttype picks the layout: 1 is legacy, 2 is both, anything else is the
    // current one. The first two array elements are the HTML before and after the body in the
    // legacy layout; the current layout supplies its own through OpenHtml and CloseHtml.
    const auto parts = layout.GetLayout(layoutType == 1   ? LayoutTypeLegacy
                                        : layoutType == 2 ? LayoutTypeBoth
                                                          : LayoutTypeCurrent);
    const std::string trailer = BuildToolBox();
    if (layoutType == 1) {
        body = parts[0] + body + parts[1] + trailer;
    } else if (layoutType == 2) {
        // The body is written twice here, once in each layout with the tool box between them, so
        // ids inside it occur twice in this mode.
        body = parts[0] + body + parts[1] + trailer + layout.OpenHtml() + body + layout.CloseHtml();
    } else {
        body = layout.OpenHtml() + body + layout.CloseHtml() + trailer;
    }

    // the head
    std::string head = DocumentStart(dtdType_);
    // The replacements run one after another on the result so far, so a %P or %Q within an
    // inserted site name is expanded too. The title is encoded once, after all of them.
    title = platform::Replace(title, "%S", site->SiteName());
    // This has to come before GetMetaTagsHtml, which puts the same wildcard into the description.
    SetTitlePageWildcard(selectedNavText_);
    title = platform::Replace(title, "%P", TitlePageWildcard());
    title = platform::Replace(title, "%Q", TitleQueryWildcard());
    head += "<head>" + headScripts_ + "<title>" + HtmlEncode(title) + "</title>" + GetMetaTagsHtml() +
            GetCanonicalLinkHtml();
    const std::string baseHref = GetBaseHref();
    if (!baseHref.empty()) {
        head += "<base href=\"" + HtmlEncode(baseHref) + "\" />";
    }
    std::string noScriptUrl;
    // Browsers that run scripts write the opening of an HTML comment here, which swallows the
    // refresh tag up to the closing script. Browsers without scripts see the refresh and move to
    // the no-script address after two seconds. The noScript_ test stops that page from refreshing
    // to itself again and again.
    if (checkForNoScript_ && !noScript_) {
        noScriptUrl = HtmlEncode(GetNoScriptUrl());
        head += "<script type=\"text/javascript\">/*<![CDATA[*/var s = document.write('<!' + '--'); /*]]>*/</script>"
                "<meta http-equiv=\"refresh\" content=\"2; URL=" +
                noScriptUrl + "\" /><script type=\"text/javascript\">//--></script>";
    }
    // With no base address, the script derives one when the browser's address lacks the feature id
    // as a path segment. It cuts the address at the question mark, or failing that at the hash,
    // and appends the id: for feature 12, an address ending in "/site/?x=1" gives one ending in
    // "/site/12/".
    head += "<script type=\"text/javascript\">/*<![CDATA[*/var wqSiteId = " + std::to_string(site->SiteId()) +
            ", wqFeatureId = " + std::to_string(visit_->FeatureId()) + ", wqBaseHref = '" +
            Common::JsQuoteEscape(baseHref) +
            "';if(wqBaseHref == '' && wqFeatureId > 0 && location.href.indexOf('/' + wqFeatureId + '/') == -1){"
            "wqBaseHref = (location.href.indexOf('?') == -1 ?  (location.href.indexOf('#') == -1 ? location.href : "
            "location.href.substr(0, location.href.indexOf('#')) ) : location.href.substr(0, "
            "location.href.indexOf('?'))) + wqFeatureId + '/';}/*]]>*/</script>";
    if (editText_) {
        AddFileLink1("../v/js/TextEditing.js");
        AddFileLink1("../v/js/wqBwHlpr.js");
    }
    // In no-script mode the head links no script file, so the onload calls, the listeners and the head scripts,
    // which call into those files, are left out too: a browser that runs scripts would otherwise stop at the
    // first call of a function no file defined.
    std::string onload = noScript_ ? std::string() : NearestCacheBlock().Onload();
    if (const std::string listeners = noScript_ ? std::string() : NearestCacheBlock().GetAjaxListenerJs();
        !listeners.empty()) {
        // The listeners are the elements of a JavaScript array literal. They are initialised after
        // the cache block's own onload code, and assigning through window makes the array global
        // although this runs inside a function.
        onload += "window.g_oAjaxListenerArr = [" + listeners +
                  "]; for(var i = 0; i < g_oAjaxListenerArr.length; i++){g_oAjaxListenerArr[i].Init();}";
    }
    // The real onload code moves into wqInit and is replaced by the call that starts the wait.
    // Each entry must be added with a leading comma, which substr(1) drops from the first:
    // ",'a.gif','b.gif'" becomes "wqImageInit('a.gif','b.gif');".
    if (!preloadImages_.empty()) {
        head += ImagePreloadScript(onload);
        onload = "wqImageInit(" + preloadImages_.substr(1) + ");";
    }
    // The tall blank image pushes the page content out of view while the refresh is pending. The
    // URL was already encoded when it was assigned and must not be encoded again.
    if (!noScriptUrl.empty()) {
        body = "<noscript><p style=\"font-family: verdana; font-size: 9pt;\">You are being automatically redirected, "
               "if you are not redirected within five seconds, please <a href=\"" +
               noScriptUrl +
               "\">click here</a>.</p><p><img src=\"../v/images/blank.gif\" style=\"height: 1000px; width: 1px\" "
               "alt=\"\" /></p></noscript>" +
               body;
    }
    // The items go into a double-quoted attribute unencoded, so their script has to use single
    // quotes.
    const std::string unload = unloadItems_.empty() ? std::string() : " onunload=\"" + unloadItems_ + "\" ";
    body = "<body" + unload + " style=\"margin: 0px; padding: 0px;\">" + bodyStartHtml_ + body + assertHtml_ +
           bodyEndHtml_ + "</body>";
    if (layoutStyleSheetId_ > 0) {
        // The common layout sheet is linked first, so that the numbered sheet wins where rules of
        // equal weight conflict.
        head += "<link rel=\"stylesheet\" type=\"text/css\" href=\"../v/css/wqLayout.css\" /><link rel=\"stylesheet\" "
                "type=\"text/css\" href=\"../g/" +
                std::to_string(layoutStyleSheetId_) + "ie.css\" />";
    }
    // These statements stay outside wqOnload so that they run last, after any onload handler that
    // was already installed.
    std::string extra;
    if (settings::True(*feature, "ReloadInTop")) {
        extra += "if(window != top){top.location.href = window.location.href;}";
    }
    if (settings::True(*feature, "PrintOnload")) {
        extra += "window.print();";
    }
    std::string onloadElement;
    if (!onload.empty() || !extra.empty()) {
        // A handler that exists when this script runs is kept: wqOnload goes first, then the
        // earlier handler, then the extra statements.
        onloadElement = "<script type=\"text/javascript\">/*<![CDATA[*/function wqOnload(){" + onload +
                        (noScript_ ? std::string() : headScriptBlock_) +
                        "}if(typeof(window.onload) == 'function'){var extraOnload = window.onload;"
                        "window.onload = function(){wqOnload(); extraOnload(); " +
                        extra + "};}else{window.onload = function(){wqOnload();" + extra + "};}/*]]>*/</script>";
    }
    // The onload script closes the head so that it finds handlers set by the scripts before it.
    head += GetFileLinksHtml() + extraHeadHtml_ + genericsHeadHtml_ + onloadElement + "</head>";
    // Only the two markers are removed and the text between them stays, so content that was held
    // in an HTML comment becomes live markup. This happens before tag expansion, so expanded
    // values are not searched for markers.
    const std::string html =
        patterns::MakeRegExp("(?:<!\\-\\-wqLiteral|wqLiteral\\-\\->)", true, true).Replace(head + body, "");
    return ExpandPageTags(html);
}

// Returns true only when the redirect takes the place of the page. On false, BuildDocument carries
// on building.
bool WqClass::ApplyFeatureRedirect() {
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    if (!feature) {
        return false;
    }
    std::string url = feature->RedirectUrl();
    if (url.empty()) {
        return false;
    }
    if (feature->RedirectLinkType() == 8) {
        // A request whose domain name already contains the configured text is left alone, which
        // keeps the redirect from repeating on the target domain.
        if (visit_->DomainName().find(url) == std::string::npos) {
            // The minimum is needed because substr throws when its start lies beyond the end of
            // the string.
            RedirectPage(RelativePageUrl() + url.substr(std::min<std::size_t>(2, url.size())), feature->RedirectType(),
                         true);
        }
        return false;
    }
    std::string fileName = ServerVariable("URL");
    fileName = fileName.substr(fileName.rfind('/') == std::string::npos ? 0 : fileName.rfind('/') + 1);
    // For feature 12 and file "default.asp" this matches "../12/", "../12/default.asp" and either
    // of them with a query string. The file name is escaped because its dot would otherwise match
    // any character.
    const std::string self = "^\\.\\./" + Common::RegExpEscape(std::to_string(feature->FeatureId())) + "/(" +
                             Common::RegExpEscape(fileName) + ")?(\\?.*)?$";
    if (patterns::MakeRegExp(self).Test(url)) {
        return false; // it points at the page itself
    }
    // Only a bare feature link such as "../34/" is exchanged for the target's direct URL; one with
    // a file name or query string is kept as configured.
    if (const auto target = patterns::MakeRegExp("^\\.\\./(\\d+)/$").Execute(url); target.Count() > 0) {
        const auto features = visit_->Features();
        if (const auto targetFeature =
                features ? features->GetFeature(Common::ToLong(target.Item(0).SubMatches(0), 0)) : nullptr) {
            const std::string direct = targetFeature->DirectURL();
            // The stack separates its entries with question marks. Adding one in front and
            // searching with one on both sides matches whole entries only, so "news/" is not found
            // within "oldnews/". A direct URL already on the stack is not used, and the numeric
            // link stays.
            if (!direct.empty() &&
                ("?" + SessionValue("directUrlStack")).find("?" + direct + "?") == std::string::npos) {
                url = "../" + direct;
            }
            targetFeature->ShutDown();
        }
    }
    // Relative targets get the base address in front; an address without "../" is passed on
    // unchanged.
    if (url.find("../") != std::string::npos) {
        url = GetBaseHref() + url;
    }
    // the feature's own configured redirect may leave the site
    RedirectPage(url, feature->RedirectType(), true);
    return true;
}

// Copies what the bottom cache block holds for the log into the visit's page hit. BuildDocument
// calls this after the consumer, and it does nothing when the visit has no hit.
void WqClass::ApplyPageHitValues() {
    const auto hit = visit_ ? visit_->PageHit() : nullptr;
    if (!hit) {
        return;
    }
    auto& block = BottomCacheBlock();
    hit->IntegerValue(block.PageHitLongValue());
    hit->MemoValue(block.PageHitMemoValue());
    hit->LinkText(block.PageHitLinkText());
    hit->LogReferer(block.PageHitLogReferer());
    if (block.PageHitLogLinkQueryString()) {
        hit->LinkQueryString(FullQueryString());
    }
}

std::string WqClass::GetPageHeaderHtml() {
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    if (!feature) {
        return {};
    }
    std::string html;
    if (settings::True(*feature, "ShowNavRoute")) {
        // The route is already HTML and goes in as it is, unlike the heading, which is encoded. An
        // empty route leaves no empty paragraph behind.
        const std::string route = GetNavRoute2(feature->Ancestors(), settings::Text(*feature, "NavRouteDivider"),
                                               selectedNavText_, selectedNavUrl_);
        if (!route.empty()) {
            html += "<p class=\"navroute\">" + route + "</p>";
        }
    }
    if (settings::True(*feature, "ShowTitle")) {
        html += feature->ComponentId() == LoginComponent ? "<h1 class=\"ss" + std::to_string(feature->StyleSheetId()) +
                                                               "\">" + HtmlEncode(heading_) + "</h1>"
                                                         : "<h1>" + HtmlEncode(heading_) + "</h1>";
    }
    return html;
}

std::string WqClass::GetMetaTagsHtml() {
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    std::string author, robots;
    // Author and robots come from the feature's settings alone, so without this step their tags
    // are left out. Description and keywords still use whatever was set before.
    if (genericsDone_ && feature) {
        SetMetaDescription(settings::Text(*feature, "MetaDescription"));
        SetMetaKeywords(settings::Text(*feature, "MetaKeywords"));
        author = settings::Text(*feature, "MetaAuthor");
        robots = settings::Text(*feature, "MetaRobots");
    }
    const std::pair<const char*, std::string> metas[] = {
        {"description", platform::Replace(MetaDescription(), "%P", TitlePageWildcard())},
        {"keywords", MetaKeywords()},
        {"author", author},
        {"robots", robots},
    };
    std::string html;
    for (const auto& [name, value] : metas) {
        if (!value.empty()) {
            html += "<meta name=\"" + std::string(name) + "\" content=\"" + HtmlEncode(value) + "\" />";
        }
    }
    return html +
           "<meta http-equiv=\"imagetoolbar\" content=\"no\" />"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
           charset_ + "\" />";
}

std::string WqClass::GetCanonicalLinkHtml() {
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    const auto site = visit_ ? visit_->Site() : nullptr;
    if (genericsDone_ && feature && site) {
        // The default feature is always given as the site root, even if it also has a direct URL.
        // A feature with neither keeps the canonical address set earlier, and an empty address
        // yields no link.
        if (feature->FeatureId() == site->DefaultFeatureId()) {
            SetCanonicalUrl("/");
        } else if (const std::string direct = feature->DirectURL(); !direct.empty()) {
            SetCanonicalUrl("/" + direct);
        }
    }
    const std::string& url = CanonicalUrl();
    return url.empty() ? std::string() : "<link rel=\"canonical\" href=\"" + HtmlEncode(url) + "\" />";
}

std::string WqClass::GetNoScriptUrl() {
    // The remaining parameters follow the switch: "a=1" gives "?NoScript=1&a=1", and none leaves
    // no trailing ampersand. The result is not encoded, so BuildDocument encodes it before writing
    // it into HTML.
    const std::string rest = GetFilteredQueryString(patterns::MakeRegExp("^NoScript$"), true);
    return Url() + "?NoScript=1" + (rest.empty() ? std::string() : "&" + rest);
}

// Rewrites the text between CDATA sections and copies the sections unchanged, since a "/>" inside
// a script may be part of its code.
std::string WqClass::ConvertSelfClosingTags(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t at = 0;
    while (at < html.size()) {
        const auto cdata = html.find("<![CDATA[", at);
        const std::string_view plain = html.substr(at, cdata == std::string_view::npos ? html.size() - at : cdata - at);
        // The form with the space goes first, so "<br />" becomes "<br>"; in the opposite order it
        // would end as "<br >".
        out += platform::Replace(platform::Replace(std::string(plain), " />", ">"), "/>", ">");
        if (cdata == std::string_view::npos) {
            break;
        }
        const auto end = html.find("]]>", cdata);
        // A section that is never closed runs to the end of the input; otherwise the three
        // characters of its end mark are copied with it.
        const std::size_t stop = end == std::string_view::npos ? html.size() : end + 3;
        out += html.substr(cdata, stop - cdata);
        at = stop;
    }
    return out;
}

// Walks the tags in order with a cursor that only moves forward, so inserted values are never
// scanned for tags themselves.
std::string WqClass::ExpandPageTags(std::string_view html) {
    const platform::MatchCollection tags = TextFormatterObject().GetEmbedTags(html);
    if (tags.Count() == 0) {
        return std::string(html);
    }
    const auto user = visit_ ? visit_->CurrentUser() : nullptr;
    const long userId = user ? user->UserId() : 0;
    // output that shows who is looking varies by the user; an anonymous visitor's copy is never kept
    const auto variesByUser = [this, userId] {
        if (userId < 1) {
            PreventContentCaching();
        } else {
            AddCacheRequirement(CacheRequiresUser);
        }
    };
    std::string out;
    std::size_t at = 0;
    for (long i = 0; i < tags.Count(); ++i) {
        const auto& tag = tags.Item(i);
        const std::string value = tag.Value();
        const auto found = html.find(value, at);
        // A match that does not occur after the cursor is skipped, and its text stays in the
        // output.
        if (found == std::string_view::npos) {
            continue;
        }
        out += html.substr(at, found - at);
        // The cursor passes the tag before its kind is known, so a tag that no branch below
        // handles disappears from the page.
        at = found + value.size();
        // The fallback of -1 matches none of the branches.
        const long major = Common::ToLong(tag.SubMatches(0), -1);
        const long minor = Common::ToLong(tag.SubMatches(1), -1);
        if (major == 25 && user) {
            variesByUser();
            out += HtmlEncode(minor == 0   ? user->Title()
                              : minor == 1 ? user->FirstName()
                              : minor == 2 ? user->LastName()
                                           : "");
        } else if (major == 29 && minor == 2) {
            variesByUser();
            const std::string direct = DirectUrl();
            std::string link = (direct.empty() ? FullUrl() : "../" + direct) + "?6=" + std::to_string(userId);
            // An existing parameter 6 is removed so that it occurs once, with the current id: for
            // user 5, the query "a=1&6=9" becomes "?6=5&a=1". Anonymous visitors get 0.
            if (const std::string rest = Common::RemoveQueryParam(FullQueryString(), "6"); !rest.empty()) {
                link += "&" + rest;
            }
            out += HtmlEncode(link);
        } else if (major == 33 && minor == 0) {
            variesByUser();
            out += std::to_string(userId);
        } else if (major == 34 && minor == 0) {
            out += HtmlEncode(ServerVariable("REMOTE_ADDR"));
        } else if (major == 40) {
            out += HtmlEncode(queryCookie_);
        }
    }
    // Copies the text after the last tag that was found.
    out += html.substr(at);
    return out;
}

} // namespace wq::page
