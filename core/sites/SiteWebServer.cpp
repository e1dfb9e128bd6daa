// Site: the web-server update requests a site queues for itself.

#include "core/sites/Site.h"

#include "core/features/Features.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/search/Performance.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/Sites.h"
#include "core/sites/WebServerRights.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <array>

namespace wq {

namespace {

// The attributes a writer may give a Domain element; the others (Duplicate among them) are the reader's own.
constexpr std::array<std::string_view, 5> kDomainAttributes = {"IpAddress", "TcpPort", "DefaultDomain",
                                                               "RedirectToDefault", "placeholder"};
constexpr std::string_view kLoopback = "127.0.0.1";

} // namespace

// Takes the wanted bindings as a WebServerUpdate document, replaces what the caller may not
// decide, and queues the outcome: an "Update" with the domains left in it, or a "Delete" for a
// child site with none. Text that does not parse, another root element, a site without an id or a
// missing right ends the call silently.
void Site::UpdateServerBindings(std::string_view serverXml) {
    auto doc = platform::XmlDocument::Create();
    if (!doc->loadXML(serverXml)) {
        return;
    }
    const auto root = doc->selectSingleNode("WebServerUpdate");
    if (!root || SiteId() == 0 || Stopped() || !MayChangeWebServerOf(Utility(), *this)) {
        return;
    }
    // Removes these elements at any depth, so that the one appended below, with the site's own
    // value, is the only one in the request.
    for (const auto& element : doc->selectNodes("//DefaultDocument")) {
        element->parentNode()->removeChild(element);
    }
    for (const auto& domain : root->selectNodes("Domains/Domain")) {
        for (const auto& attribute : domain->attributes()) {
            const std::string name = attribute->nodeName();
            // Names are compared exactly, so "TcpPort" stays while "tcpport" is dropped like any
            // unknown attribute.
            if (std::find(kDomainAttributes.begin(), kDomainAttributes.end(), name) == kDomainAttributes.end()) {
                domain->removeAttribute(name);
            }
        }
    }
    const long siteId = SiteId();
    // Overwrites any id the caller's text carries, so the request concerns the site whose rights
    // were checked above.
    root->setAttribute("SiteId", siteId);
    root->appendChild(doc->createElement("DefaultDocument"))->text(DefaultDocument());
    root->setAttribute("Type", "Update");
    if (Stopped()) {
        return; // a look-up of the default document failed and has ended the visit
    }

    // A site without a parent must keep its loopback binding on the installation's root port and
    // host name; the block finds it among the given domains or adds it.
    if (ParentSiteId() == 0) {
        auto installation = Utility()->Installation();
        const std::string host = installation->LocalHostName();
        const std::string port = std::to_string(installation->RootBindingPort());
        bool present = false;
        for (const auto& domain : root->selectNodes("Domains/Domain")) {
            domain->setAttribute("placeholder", 0);
            // Address, port and host name must all match; a domain with the right name on another
            // port does not count, and the binding is added beside it.
            if (domain->getAttribute("IpAddress") == kLoopback && domain->getAttribute("TcpPort") == port &&
                domain->text() == host) {
                domain->setAttribute("RedirectToDefault", 0);
                present = true;
            }
        }
        if (!present) {
            const auto domains = root->selectSingleNode("Domains");
            // Raised before anything is queued, so the bindings in place stay as they are.
            if (!domains) {
                throw Error(ErrorNumber::ObjectVariableNotSet, "Site",
                            "The root site's bindings have no Domains element for its own binding.");
            }
            auto domain = domains->appendChild(doc->createElement("Domain"));
            domain->setAttribute("IpAddress", kLoopback);
            domain->setAttribute("TcpPort", port);
            domain->setAttribute("DefaultDomain", 0);
            domain->setAttribute("RedirectToDefault", 0);
            domain->setAttribute("placeholder", 0);
            domain->text(host);
        }
    }

    auto sites = Utility()->Sites();
    // Counted only after the root site's own binding has been added, so that binding counts too.
    if (root->selectNodes("Domains/Domain").length() == 0) {
        if (ParentSiteId() == 0) {
            return;
        }
        // The traffic counted so far belongs to the site's present servers.
        Utility()->Features()->Performance()->PrepareInterimSiteStats(Ancestors(), "", platform::Now());
        // Must follow the interim statistics, which are to be taken while the present servers
        // still exist.
        sites->QueueWebServerUpdate(siteId, "Delete");
        return;
    }
    sites->QueueWebServerUpdateXml(siteId, root->xml());
}

// Queues the update from the site's stored domain rows, where UpdateServerBindings works from a
// document handed in.
void Site::UpdateWebServer() {
    if (SiteId() == 0 || Stopped() || !MayChangeWebServerOf(Utility(), *this)) {
        return;
    }
    const auto doc = Utility()->Sites()->GetWebServerUpdateDom(SiteId());
    // Building the document reads the database and may end the visit, hence the second test.
    // Without domains nothing is queued, not even a "Delete".
    if (Stopped() || doc->selectNodes("WebServerUpdate/Domains/Domain").length() == 0) {
        return;
    }
    if (auto queue = Utility()->BackgroundService()) {
        queue->QueueRequest(doc->xml());
    }
}

bool Site::GetOutstandingIisUpdateStatus() {
    // Execute gives the number of rows matched, or -1 when the statement did not run, so a failed
    // look-up reads as no outstanding update.
    return Execute("SELECT siteid FROM wq_wendquill.outstandingiisupdate WHERE siteid=" + std::to_string(SiteId()) +
                   ";") > 0;
}

} // namespace wq
