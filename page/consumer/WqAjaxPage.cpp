/*
 * Answers a posted XML request by rendering one part of a page again and wrapping the result in a
 * "Response" document. Configure reads the ids from the body, SetVisit supplies the visit, and
 * GetDom then does the work: it checks the referrer, takes the parameters from the document,
 * checks the hashes and only then renders. Rendering comes back to this object through CreatePage,
 * which reaches the running page through page_. A refused request ends the visit at once, while an
 * answered one leaves it to ShutDown.
 */
#include "page/consumer/WqAjaxPage.h"

#include "core/common/Patterns.h"
#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/texts/DirectURLs.h"
#include "page/PageCommon.h"
#include "page/wqclass/AjaxListener.h"
#include "page/wqclass/TemplateServices.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/MatchCollection.h"

namespace wq::page {

namespace {
constexpr long kDirectURLViewComponent = 3600;
constexpr long kRedirectViewComponent = 4300;

std::string Attribute(const platform::XmlNode& element, std::string_view name) {
    return element.getAttribute(name).value_or(std::string());
}
} // namespace

WqAjaxPage::~WqAjaxPage() {
    try {
        ShutDown();
    } catch (...) {
        // a destructor lets nothing out; ShutDown reports through the visit itself
    }
}

std::string WqAjaxPage::ServerVariable(std::string_view name) const {
    return context_ ? platform::CStr(context_->Request().ServerVariables().Item(name)) : std::string();
}

void WqAjaxPage::Configure(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext,
                           std::shared_ptr<platform::Object> pageHelper) {
    context_ = std::move(scriptingContext);
    pageHelper_ = std::move(pageHelper);
    // Cleared before anything can return early, so a missing context or an unreadable body leaves
    // both ids at 0 and not at those of an earlier call.
    siteId_ = 0;
    featureId_ = 0;
    if (!context_) {
        return;
    }
    auto& request = context_->Request();
    const platform::Bytes body = request.BinaryRead(request.TotalBytes());
    request_ = platform::XmlDocument::Create();
    if (!request_->loadXML(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()))) {
        return; // no document: no site, so the page finds none and renders nothing
    }
    element_ = request_->documentElement();
    if (!element_) {
        return;
    }
    siteId_ = Common::ToLong(platform::Variant(Attribute(*element_, "siteid")), 0);
    featureId_ = Common::ToLong(platform::Variant(Attribute(*element_, "featureid")), 0);
}

std::string WqAjaxPage::wqRequest(std::string_view key) {
    // The cookie is asked only when the parameter string yields no result for the key.
    if (auto values = Common::QueryStringValues(fullQueryString_, key)) {
        return std::move(*values);
    }
    return context_ ? platform::CStr(context_->Request().Cookies().Item(key)) : std::string();
}

std::string WqAjaxPage::GetBaseHref(bool /*isSiteDefaultPage*/) const {
    const auto slash = fullUrl_.rfind('/');
    return slash == std::string::npos ? std::string() : fullUrl_.substr(0, slash + 1);
}

bool WqAjaxPage::CheckReferer() {
    if (!visit_) {
        return false;
    }
    const auto site = visit_->Site();
    const auto feature = visit_->CurrentFeature();
    if (!site || !feature) {
        return false;
    }
    // The root ends in "/" so that the prefix test below compares the whole host name: a referrer
    // on "host.other" does not pass for "host".
    const std::string siteRoot = std::string(ServerVariable("SERVER_PORT_SECURE") == "1" ? "https://" : "http://") +
                                 ServerVariable("HTTP_HOST") + "/";
    const std::string referer = ServerVariable("HTTP_REFERER");
    if (!referer.starts_with(siteRoot)) {
        return false;
    }
    // The host is escaped so that its dots match only dots. After the root,
    // "sites/7/12/view.asp?a=1" splits into "7", "12", "view.asp" and "a=1"; "news" fills only the
    // third group, which makes it a friendly address.
    const auto matches = patterns::MakeRegExp("^" + Common::RegExpEscape(siteRoot) +
                                              "(?:sites/(\\d+)/)?(?:(\\d+)/)?([^\\?]*)(?:\\?(.*))?$")
                             .Execute(referer);
    if (matches.Count() == 0) {
        return false;
    }
    const auto& match = matches.Item(0);
    const std::string siteGroup = platform::CStr(match.SubMatches(0));
    const std::string featureGroup = platform::CStr(match.SubMatches(1));
    const std::string rest = platform::CStr(match.SubMatches(2));
    const std::string query = platform::CStr(match.SubMatches(3));
    const std::string featureId = std::to_string(feature->FeatureId());
    std::string url;
    bool holds = true;
    // The site folder may be absent, but when it is there it has to carry the id of the visit's
    // site; otherwise holds stays false and the two branches below are skipped.
    if (!siteGroup.empty()) {
        url = "sites/" + std::to_string(site->SiteId()) + "/";
        holds = siteGroup == std::to_string(site->SiteId());
    }
    if (holds && !featureGroup.empty()) {
        // For feature 12 both "12/view.asp" and "12/" hold; the second has no file name, so the
        // component's own file completes the address.
        holds = featureGroup == featureId;
        url += featureId + "/" + (rest.empty() ? feature->ComponentFile() : rest);
    } else if (holds) {
        directUrl_ = Common::EncodeAddressText(rest);
        if (rest.empty()) {
            // The bare root names no feature, so it counts only for the site's default feature.
            holds = feature->FeatureId() == site->DefaultFeatureId();
            url += featureId + "/" + feature->ComponentFile();
        } else {
            const auto urls = visit_->DirectURLs();
            const std::string resolved = urls ? urls->CheckForDirectURL2(rest, query) : std::string();
            // The resolved address starts with its feature's folder: "12/view.asp" is cut at the
            // first "/" and "12" is compared with the current feature. An unknown friendly address
            // resolves to "" and is refused.
            holds = !resolved.empty() && resolved.substr(0, resolved.find('/')) == featureId;
            url += resolved;
        }
    }
    url_ = url;
    // The root already ends in "/", so the full address is joined before url_ gets its own leading
    // slash. All three address fields are set here even when the result is false.
    fullUrl_ = siteRoot + url_;
    url_ = "/" + url_;
    return holds;
}

// Needs elementText_, listenerId_ and instanceId_ already taken from the request, as GetDom does.
// Both hashes have to hold: one ties down the parameter text, the other the pair of listener and
// instance.
bool WqAjaxPage::VerifyRequestHashes(TemplateServices& templates) {
    return element_ && templates.VerifyAjaxParamHash(elementText_, Attribute(*element_, "srcid")) &&
           templates.VerifyAjaxListenerHash(ListenerHashText(listenerId_, instanceId_), Attribute(*element_, "objid"));
}

void WqAjaxPage::EndVisit() {
    element_.reset();
    request_.reset();
    if (visit_) {
        // The visit leaves the member before it is shut down, so a second call, or one made during
        // the shutdown, finds nothing to do. A visit that somebody else has already shut down is
        // only released.
        auto visit = std::move(visit_);
        visit_.reset();
        if (!visit->IsShutDown()) {
            visit->ShutDown("");
        }
    }
}

platform::XmlDocumentPtr WqAjaxPage::GetDom() {
    if (!visit_ || !element_) {
        EndVisit();
        return nullptr;
    }
    if (!CheckReferer()) {
        EndVisit();
        return nullptr;
    }
    // The whole text is kept for the hash check, while the part after "?" becomes the query
    // string: "view.asp?16=5&a=1" gives "16=5&a=1". Text without "?" is taken as parameters
    // throughout.
    elementText_ = element_->text();
    const auto question = elementText_.find('?');
    // the parameters as a browser sends them, whatever a client put into them
    fullQueryString_ =
        Common::EncodeAddressText(question == std::string::npos ? elementText_ : elementText_.substr(question + 1));
    instanceId_ = Common::ToLong(platform::Variant(Attribute(*element_, "instanceid")), 0);
    listenerId_ = Attribute(*element_, "listenerid");
    std::shared_ptr<IWqPageConsumer> self = weak_from_this().lock();
    if (!self) {
        // When no shared pointer owns this object, a pointer without ownership stands in. It does
        // not keep the object alive, so it must not be used after the object is gone.
        self = std::shared_ptr<IWqPageConsumer>(std::shared_ptr<IWqPageConsumer>(), this);
    }
    WqClass page;
    if (templates_) {
        page.SetTemplateServices(templates_);
    }
    // Begin comes before WQMain so that the hashes can be checked through the page's template
    // services before anything is rendered.
    page.Begin(self, pageHelper_, WqPageConsumerAjaxPage);
    if (!VerifyRequestHashes(page.Templates())) {
        page.ShutDown();
        EndVisit();
        return nullptr;
    }
    page_ = &page;
    // The page is a local object, so page_ must not outlive this call. The guard clears it on
    // return and on an exception alike, and a later CreatePage then raises its error instead of
    // using a dead pointer.
    struct Release {
        WqClass*& page;
        ~Release() { page = nullptr; }
    } release{page_};
    const std::string html = page.WQMain(self, pageHelper_, WqPageConsumerAjaxPage);

    auto document = platform::XmlDocument::Create();
    const auto response = document->createElement("Response");
    document->appendChild(response);
    response->setAttribute("listenerid", listenerId_);
    response->setAttribute("params", fullQueryString_);
    response->setAttribute("ok", "1");
    // A redirect replaces the content: the response then has only its attributes, and the rendered
    // HTML is dropped.
    if (const std::string redirect = page.RedirectTarget(); !redirect.empty()) {
        response->setAttribute("redirect", redirect);
    } else {
        const auto add = [&](std::string_view name, const std::string& text) {
            const auto node = document->createElement(name);
            node->text(text);
            response->appendChild(node);
        };
        add("Onload", page.GetPageOnload());
        add("CleanUps", page.GetPageCleanUps());
        add("Listeners", page.GetAjaxListenerArr());
        add("Html", html);
        page.AddFileLinksToDom(*document, *response);
    }
    // The request document is used up here, so another GetDom needs a new Configure. The visit
    // stays for ShutDown.
    element_.reset();
    request_.reset();
    page.ShutDown();
    return document;
}

std::string WqAjaxPage::CreatePage() {
    if (!page_) {
        throw Error(91, "WqAjaxPage", "CreatePage runs only inside GetDom");
    }
    // An instance id from 1 up selects a placed instance; 0, the value of a missing attribute,
    // leads on to the view preview.
    if (instanceId_ >= 1) {
        return page_->RenderAjaxInstance(instanceId_, fullQueryString_);
    }
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    if (!feature || feature->ComponentId() != FormTemplateComponent) {
        return {};
    }
    // A missing or unreadable "16" becomes 0 and gives an empty body.
    const long viewFeatureId = Common::ToLong(platform::Variant(wqRequest("16")), 0);
    if (viewFeatureId == 0) {
        return {};
    }
    // The id -4 goes straight to the search preview, with no feature looked up for it.
    bool searchView = viewFeatureId == -4;
    if (!searchView) {
        const auto features = visit_->Features();
        const auto view = features ? features->GetFeature(viewFeatureId) : nullptr;
        // The component id is read before the view is shut down, as only the number is needed
        // afterwards. An unknown view gives 0, which is never a search view and so ends in the
        // query preview.
        const long componentId = view ? view->ComponentId() : 0;
        if (view) {
            view->ShutDown();
        }
        if (componentId == kDirectURLViewComponent || componentId == kRedirectViewComponent) {
            return "<p>No preview is available for this view type.</p>";
        }
        const auto components = visit_->Components();
        searchView =
            components && componentId > 0 && components->ComponentIdIsType(componentId, SearchViewComponentType);
    }
    if (searchView) {
        return page_->GetTemplateSearchPreviewOutput(feature->FeatureId(), viewFeatureId);
    }
    return page_->RenderQueryPreview(feature->FeatureId(), viewFeatureId, fullQueryString_, "");
}

void WqAjaxPage::ShutDown() {
    context_.reset();
    pageHelper_.reset();
    element_.reset();
    request_.reset();
    EndVisit();
}

} // namespace wq::page
