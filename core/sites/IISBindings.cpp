// IIS: applying a site's domain bindings ("Update" requests) to its web servers and its domain rows.

#include "core/sites/IIS.h"

#include "core/common/Common.h"
#include "core/sites/IISInternal.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <utility>

namespace wq {

using namespace iisdetail;

namespace {

constexpr std::string_view kDomains = "WebServerUpdate/Domains/Domain";
// This path and the ones below depend on the Duplicate attribute that ValidateServerBindings sets,
// so they are to be evaluated after it.
constexpr std::string_view kDefaultDomain =
    "WebServerUpdate/Domains/Domain[@Duplicate='0' and @RedirectToDefault='0' and @DefaultDomain='1']";
constexpr std::string_view kServedDomains = "WebServerUpdate/Domains/Domain[@Duplicate='0' and @RedirectToDefault='0']";
constexpr std::string_view kRedirectedDomains =
    "WebServerUpdate/Domains/Domain[@Duplicate='0' and @RedirectToDefault='1']";
constexpr std::string_view kUniqueDomains = "WebServerUpdate/Domains/Domain[@Duplicate='0']";
constexpr std::string_view kFixedDocuments = "default.wq,logon.wq,formtemplate.wq,forum.wq,orderprocessor.wq,"
                                             "performance.wq,search.wq,section.wq,text.wq,templatesaleview.wq";
constexpr std::size_t kMaxHostName = 100; // the domainname column

std::string Attribute(const platform::XmlNodePtr& node, std::string_view name) {
    return node->getAttribute(name).value_or("");
}

bool AllDigits(std::string_view text) {
    // Refusing empty text, signs and spaces here means the callers' stol and stoi are given at
    // least one digit and nothing else.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A port the web server can bind: a whole number from 1 to 65535.
bool IsPort(std::string_view text) {
    // The length test precedes the conversion, so a long run of digits cannot make stol throw.
    // "443" and "65535" pass; "0", "65536" and "100000" do not.
    return AllDigits(text) && text.size() <= 5 && std::stol(std::string(text)) >= 1 &&
           std::stol(std::string(text)) <= 65535;
}

// Empty (every address) or a dotted IPv4 address.
bool IsBindingAddress(std::string_view text) {
    if (text.empty()) {
        return true;
    }
    int parts = 0;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (!AllDigits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            return parts == 4;
        }
        text.remove_prefix(dot + 1);
    }
}

// Empty (every host name), or at most 100 ASCII letters, digits, "-" and ".".
bool IsHostName(std::string_view text) {
    // A colon cannot pass, so the host stays a single field at the end of the "address:port:host"
    // text built from it.
    return text.size() <= kMaxHostName && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.';
           });
}

long Flag(const platform::XmlNodePtr& node, std::string_view name) {
    // Truth is stored as -1 in the domain row: "1" gives -1 and "0" gives 0.
    return Common::ToLong(platform::Variant(Attribute(node, name)), 0) != 0 ? -1 : 0;
}

} // namespace

void IIS::ValidateServerBindings(long siteId, const XmlDocumentPtr& doc) {
    // Works in two passes: the first drops unusable domains from the document, the second compares
    // the rest with the bindings of other sites' servers. The outcome stays in the document as
    // removed elements and Duplicate marks, which UpdateSite then selects by.
    Trap("ValidateServerBindings", [&] {
        std::vector<platform::XmlNodePtr> domains;
        for (const auto& domain : doc->selectNodes(kDomains)) {
            const auto port = domain->getAttribute("TcpPort");
            const bool bindable = port && IsPort(*port);
            const bool named = IsBindingAddress(Attribute(domain, "IpAddress")) && IsHostName(domain->text());
            if (!bindable || !named) {
                domain->parentNode()->removeChild(domain);
                if (bindable) {
                    WriteIssUpdateError(siteId, "Domain name '" + domain->text() + "' is not valid.");
                }
                continue;
            }
            // Replaces whatever value the request carried; only the comparison below can turn it
            // into "1".
            domain->setAttribute("Duplicate", "0");
            domains.push_back(domain);
        }
        platform::RegExp binding;
        binding.Pattern("([^:]*):([^:]*):(.*)");
        platform::RegExp own;
        // Anchored at both ends: for site 12 it accepts "wQ12" and "wQ12_301" but not "wQ123".
        own.Pattern("^wQ" + std::to_string(siteId) + "(?:_301)?$");
        const std::string redirect = GetServerComment(siteId) + "_301";
        for (const auto& server : WebServers()) {
            const std::string comment = platform::CStr(server->Get("ServerComment"));
            // The site's own servers are left out of the comparison; otherwise an update that
            // keeps a domain would find it on the site's own server and mark it a duplicate.
            if (own.Test(comment)) {
                // Its bindings are rebuilt now; UpdateSite301Server starts it again.
                if (comment == redirect) {
                    // Read before Stop, which changes the state.
                    const bool running = platform::CLng(server->Get("ServerState")) == 2;
                    server->Stop();
                    if (running) {
                        stoppedRedirect_ = server;
                    }
                }
                continue;
            }
            for (const auto& text : TextsOf(server->Get("ServerBindings"))) {
                const auto matches = binding.Execute(text);
                if (matches.Count() == 0) {
                    continue;
                }
                const auto& match = matches.Item(0);
                const std::string& host = match.SubMatchText(2);
                // A binding without a host name, such as ":80:", conflicts with nothing here, so a
                // domain with an empty host name is not marked either.
                if (host.empty()) {
                    continue;
                }
                for (const auto& domain : domains) {
                    if (platform::ascii::EqualsNoCase(domain->text(), host) &&
                        Attribute(domain, "IpAddress") == match.SubMatchText(0) &&
                        Attribute(domain, "TcpPort") == match.SubMatchText(1)) {
                        // The scan goes on after a match, so a domain found on two other servers
                        // gets two rows.
                        domain->setAttribute("Duplicate", "1");
                        WriteIssUpdateError(siteId, "Domain name '" + domain->text() + "' already exists on server.");
                    }
                }
            }
        }
    });
}

void IIS::UpdateSite(long siteId, const XmlDocumentPtr& doc) {
    Trap("UpdateSite", [&] {
        // Drops a server remembered by an earlier request, so this one cannot start it.
        stoppedRedirect_.reset();
        // Has to run before the selections below, which rely on its Duplicate marks.
        ValidateServerBindings(siteId, doc);
        AdsObjectPtr server = GetWebServer(siteId, 0);
        const auto defaultDocument = doc->selectSingleNode("WebServerUpdate/DefaultDocument");
        if (!defaultDocument) {
            throw Error(ErrorNumber::ObjectVariableNotSet, "IIS", "The request has no DefaultDocument element.");
        }
        const std::string docs = GetDefaultDocumentList(defaultDocument->text());
        std::string url;
        if (const auto domain = doc->selectSingleNode(kDefaultDomain)) {
            const long port = platform::CLng(platform::Variant(Attribute(domain, "TcpPort")));
            url = std::string(port == 443 ? "https" : "http") + "://" + domain->text() +
                  (port == 80 ? std::string() : ":" + std::to_string(port));
        }
        const auto served = doc->selectNodes(kServedDomains);
        // Becomes true only where the main server already exists, since a new one receives the
        // documents through CreateWebServer. The renewal at the end can therefore count on a
        // server.
        bool renewDocuments = false;
        // With nothing to serve, the existing bindings and domain rows stay untouched; only the
        // default documents are renewed.
        if (served.length() == 0) {
            if (!server) {
                WriteIssUpdateError(siteId, "Could not create web server - no unique domain names.");
            } else {
                WriteIssUpdateError(siteId, "Could not update domain names - no unique domain name supplied.");
                renewDocuments = true;
            }
            // The redirect server keeps its bindings: it runs again as it did.
            if (stoppedRedirect_) {
                // Forced, because it was running before validation stopped it. The exchange
                // empties the member as the server is handed over.
                StartWebServer(siteId, 1, std::exchange(stoppedRedirect_, nullptr), true);
            }
        } else {
            const Texts bindings = GetServerBindingsArray(served);
            if (!server) {
                server = CreateWebServer(siteId, bindings, docs, 0);
                StartWebServer(siteId, 0, server, false);
            } else {
                server->Put("ServerBindings", TextList(bindings));
                // Put changes only the object in hand; SetInfo writes the change to the store.
                server->SetInfo();
                renewDocuments = true;
            }
            UpdateSite301Server(siteId, url, doc->selectNodes(kRedirectedDomains));
            // The members called above trap their own errors, so an ended visit shows only through
            // this test.
            if (Stopped()) {
                return;
            }

            const std::string id = std::to_string(siteId);
            // Built before the DELETE, so a port that fails to convert raises while the old rows
            // still exist. A default domain of site 7 becomes "(7, 'shop.test', '', 80, -1, 0,
            // 0)". At least one domain is served in this branch, so the list is not empty.
            std::string rows;
            for (const auto& domain : doc->selectNodes(kUniqueDomains)) {
                rows += std::string(rows.empty() ? "" : ",") + "(" + id + ", '" +
                        Common::SqlEscape(platform::Variant(domain->text())) + "', '" +
                        Common::SqlEscape(platform::Variant(Attribute(domain, "IpAddress"))) + "', " +
                        std::to_string(platform::CLng(platform::Variant(Attribute(domain, "TcpPort")))) + ", " +
                        std::to_string(Flag(domain, "DefaultDomain")) + ", " +
                        std::to_string(Flag(domain, "RedirectToDefault")) + ", " +
                        std::to_string(Flag(domain, "placeholder")) + ")";
            }
            Execute("DELETE FROM wq_wendquill.domain WHERE siteid=" + id + ";");
            // The INSERT must not follow a DELETE that failed, as the old rows would still be
            // there.
            if (Stopped()) {
                return;
            }
            Execute("INSERT INTO wq_wendquill.domain(siteid, domainname, ipaddress, tcpport, "
                    "defaultdomain, redirecttodefault, placeholder) VALUES " +
                    rows + ";");
        }
        if (renewDocuments) {
            const auto root = Needed(GetRootDirectory(server), "root directory");
            root->Put("DefaultDoc", platform::Variant(docs));
            root->SetInfo();
        }
        // Also reached when no domain could be bound; a raised error or an ended visit skips it.
        // The comment passed is the main server's, so the redirect server is not addressed.
        SetHttpErrorsMode(GetServerComment(siteId));
    });
}

IIS::Texts IIS::GetServerBindingsArray(const platform::XmlNodeList& domains) {
    return Trap("GetServerBindingsArray", [&] {
        Texts bindings;
        for (const auto& domain : domains) {
            // Both colons are written even for an empty address, as in ":80:shop.test", the form
            // ValidateServerBindings takes apart.
            bindings.push_back(Attribute(domain, "IpAddress") + ":" + Attribute(domain, "TcpPort") + ":" +
                               domain->text());
        }
        return bindings;
    });
}

std::string IIS::GetDefaultDocumentList(std::string_view defaultDocument) {
    // The site's own document comes first and so takes precedence: "home.wq" gives
    // "home.wq,default.wq,logon.wq" and so on. The empty case is separate to avoid a leading
    // comma.
    return defaultDocument.empty() ? std::string(kFixedDocuments)
                                   : std::string(defaultDocument) + "," + std::string(kFixedDocuments);
}

void IIS::UpdateSite301Server(long siteId, std::string_view url, const platform::XmlNodeList& redirected) {
    Trap("UpdateSite301Server", [&] {
        if (redirected.length() == 0 || url.empty()) {
            // The number is 0 when the site has no redirect server, and then there is nothing to
            // delete.
            if (const long number = GetWebServerNumber(siteId, 1); number > 0) {
                WebService()->Delete(kWebServerClass, std::to_string(number));
            }
            return;
        }
        const Texts bindings = GetServerBindingsArray(redirected);
        AdsObjectPtr server = GetWebServer(siteId, 1);
        if (!server) {
            server = CreateWebServer(siteId, bindings, url, 1);
        } else {
            server->Put("ServerBindings", TextList(bindings));
            server->SetInfo();
            const auto root = Needed(GetRootDirectory(server), "root directory");
            root->Put("HttpRedirect", platform::Variant(std::string(url) + ", PERMANENT"));
            root->SetInfo();
        }
        // Started only after the new bindings are stored, since validation stopped an existing
        // server. It is not forced, so on an edition with one web server at a time it stays
        // stopped.
        StartWebServer(siteId, 1, server, false);
    });
}

} // namespace wq
