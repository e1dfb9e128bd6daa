// Sites: bringing a freshly installed server into service, with its root site.

#include "core/request/installation/Installation.h"
#include "core/request/visit/Visit.h"
#include "core/sites/IIS.h"
#include "core/sites/QueueRunLock.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace wq {

namespace {

constexpr std::string_view kRootSiteName = "wendquill Root";

// The root site's own binding is on the loopback address.
constexpr std::string_view kRootBindingAddress = "127.0.0.1";

} // namespace

long Sites::InitializeServer() {
    auto iis = IIS();
    if (!iis) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Sites",
                    "Object variable not set: web servers are configured outside web requests only.");
    }
    const QueueRunLock lock;
    auto rs = GetSiteListRs(false, false);
    if (!rs) {
        return 0; // the statement failed and has ended the visit
    }
    const bool noLiveSite = rs->Eof();
    rs->Close();
    long rootSiteId = 0;
    if (noLiveSite) {
        // A fresh store gets the service's settings now, as a rebuild would give them: the next start of the server
        // (which rebuilds) then finds the store as it leaves it.
        iis->UpdateWebServiceSettings();
        rootSiteId =
            CreateNewSite(0, 0, kRootSiteName, 0, false, platform::Date::FromParts(3001, 1, 1), 0, true, false);
        if (rootSiteId > 0 && !Stopped()) {
            StartRootSite(*iis, rootSiteId);
        }
        if (Stopped()) {
            return 0; // a failed statement ended the visit: its services are gone
        }
        iis->CheckSingleWebServerStartedIfRequired(Utility()->Installation()->GetRootSiteId());
    } else {
        RebuildIisMetaBase();
    }
    if (iis->CreateSmtpServer()) {
        iis->CheckSmtpServerStartedIfRequired();
    }
    return rootSiteId;
}

void Sites::StartRootSite(wq::IIS& iis, long rootSiteId) {
    auto installation = Utility()->Installation();
    const std::string defaultDocument = std::to_string(GetSite(rootSiteId)->LogonFeatureId()) + "/logon.wq";
    // The "Update" request of the root site, built as one line with no blanks between the elements.
    auto doc = platform::XmlDocument::Create();
    auto root = doc->createElement("WebServerUpdate");
    root->setAttribute("SiteId", std::to_string(rootSiteId));
    root->setAttribute("Type", "Update");
    doc->appendChild(root);
    auto document = doc->createElement("DefaultDocument");
    document->text(defaultDocument);
    root->appendChild(document);
    auto domains = doc->createElement("Domains");
    root->appendChild(domains);
    auto domain = doc->createElement("Domain");
    domain->setAttribute("IpAddress", kRootBindingAddress);
    domain->setAttribute("TcpPort", std::to_string(installation->RootBindingPort()));
    domain->setAttribute("DefaultDomain", "0");
    domain->setAttribute("RedirectToDefault", "0");
    domain->text(installation->LocalHostName());
    domains->appendChild(domain);
    iis.ProcessRequest(doc, "");
    if (Stopped()) {
        return;
    }
    // The job's status row lives in the requesting site's database: the visit acts as the new site for it.
    Visit* visit = Utility()->GetVisit();
    if (!visit || !visit->SwitchVisitContext(rootSiteId, 0)) {
        return;
    }
    try {
        SetSiteTransOff2(0, rootSiteId, true, false);
    } catch (...) {
        visit->RestoreVisitContext();
        throw;
    }
    visit->RestoreVisitContext();
}

} // namespace wq
