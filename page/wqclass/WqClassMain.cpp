// The page's main routine: the one call with which a consumer has the page object render a request. Redirects are
// recorded on the page's block and a transfer in TransferUrl; the consumer carries them out afterwards.

#include "core/common/Patterns.h"
#include "core/features/Features.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateViews.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqPageConsumer.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/FeatureSettings.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"

namespace wq::page {

namespace {

// The redirect a request gets before anything is rendered ("" for none): a site reached through a host it does
// not accept goes to its own domain, and the root site of an installation without a webmaster, asked for from
// the machine itself, to its first configuration.
std::string EarlyRedirect(WqClass& page, Visit& visit, Site& site) {
    const auto installation = visit.Installation();
    if (!installation) {
        return {};
    }
    if (page.ServerVariable("SCRIPT_NAME").starts_with("/sites/") &&
        !site.IsDescendantOfDomain(page.ServerVariable("SERVER_NAME")) &&
        site.SiteId() != installation->GetRootSiteId()) {
        return visit.DomainName();
    }
    if (site.ParentSiteId() == 0 && installation->WebmasterUsername().empty() &&
        page.ServerVariable("REMOTE_ADDR") == "127.0.0.1" &&
        page.ServerVariable("SERVER_NAME") == installation->LocalHostName()) {
        return "../InitConfig.wq";
    }
    return {};
}

} // namespace

std::string WqClass::WQMain(std::shared_ptr<IWqPageConsumer> consumer, std::shared_ptr<platform::Object> pageHelper,
                            WqPageConsumerType consumerType) {
    Begin(std::move(consumer), std::move(pageHelper), consumerType);
    const auto visit = visit_;
    const auto site = visit ? visit->Site() : nullptr;
    const auto feature = visit ? visit->CurrentFeature() : nullptr;
    if (!consumer_ || !visit || !site || !feature) {
        throw Error(91, "WqClass", "WQMain needs a consumer with a visit of a site");
    }
    noScript_ = wqRequest("NoScript") == "1" || !consumer_->ScriptsOk();
    // debug output only where the installation asks for it: ".dev" alone is a public top-level domain
    const std::string serverName = ServerVariable("SERVER_NAME");
    const auto installation = visit->Installation();
    debug_ = serverName.ends_with(".dev") && installation && installation->PageDebug();
    LoadQueryCookie();
    dtdType_ = settings::Long(*feature, "DtdType", 0);
    if (dtdType_ > 4 || dtdType_ < 0) {
        dtdType_ = 0;
    }
    AddFileLink1("../v/js/wqBwHlpr.js");

    std::string html;
    bool finish = true; // the "Created" comment and the html's post-processing
    const std::string redirect = EarlyRedirect(*this, *visit, *site);
    if (redirect.empty()) {
        if (consumerType_ == WqPageConsumerEmailPage) {
            html = BuildDocument();
        } else if (const std::string override = site->CheckForOverrideHtml(); !override.empty()) {
            html =
                "<html><head><title>" + HtmlEncode(site->SiteName()) + "</title></head><body>" + override + "</body>";
            finish = false;
        } else {
            if (consumerType_ == WqPageConsumerWebPage) {
                RecordReferal();
            }
            // a site without a log-on page has no page that is shown unchecked
            const bool logOnPage = site->LogonFeatureId() > 0 && visit->FeatureId() == site->LogonFeatureId();
            const auto user = visit->CurrentUser();
            const bool allowed =
                logOnPage || (feature->FeatureId() > 0 && user &&
                              user->HasComponentPermission(visit->FeatureId(), "View Page", feature->ComponentId()));
            if (allowed) {
                // A placed view's feed or export is this page's too: answered only to a visitor who may see the
                // page, and otherwise refused as the page itself is.
                bool answered = false;
                if (consumerType_ == WqPageConsumerWebPage) {
                    const auto features = visit->Features();
                    const auto views = features ? features->FormTemplateViews() : nullptr;
                    answered = views && views->IsQueryFilePath(DirectUrl()) &&
                               TextFormatterObject().HandleQueryFileRequest(DirectUrl());
                }
                if (!answered) {
                    html = BuildDocument();
                }
            } else if (settings::Long(*feature, "PermissionRedirectType", 0) == 1) {
                transferUrl_ = GetPermissionTransferUrl();
            } else {
                const std::string success = settings::Text(*feature, "SuccessRedirectFeatureId");
                RedirectPage(GetBaseHref() + "../" + std::to_string(site->LogonFeatureId()) + "/?rfid=" +
                                 (success.empty()
                                      ? std::to_string(visit->FeatureId()) + "&rqs=" + UrlEncode(FullQueryString())
                                      : success),
                             302);
            }
        }
    }
    if (!redirect.empty()) {
        RedirectPage(redirect, 302, true);
    } else if (transferUrl_.empty() && finish) {
        if (consumerType_ == WqPageConsumerWebPage) {
            html += "\r\n<!-- Created: " + Common::FormatDate(platform::Now(), "d lm yyyy hh:mm:ss") +
                    "; version: " + visit->MsiVersion() + "; ref: " + std::to_string(site->SiteId()) + "; -->\r\n";
        }
        if (dtdType_ == 1 || dtdType_ == 2) {
            html = ConvertSelfClosingTags(html);
        }
        html = patterns::MakeRegExp("(<a[^>]*href=\"[^\"\\?]*\\?[^\"\\?]*)\\?", true).Replace(html, "$1&");
    }
    if (!rawOutputSent_) {
        WriteQueryCookie();
    }
    pageHelper_.reset();
    visit_.reset();
    consumer_.reset();
    return html;
}

} // namespace wq::page
