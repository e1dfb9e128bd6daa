// IIS: the sites' web servers, their log tables, starting and stopping them, and the directories below them.

#include "core/sites/IIS.h"

#include "core/request/data/Databases.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/IISInternal.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "platform/regexp/RegExp.h"

#include <algorithm>

namespace wq {

using namespace iisdetail;

namespace {

constexpr long kStopped = 4;
// Start raised this when the server could not be reached; the server counts as started.
constexpr long kServerUnreachable = 462;
// The ODBC logging module of the web server.
constexpr std::string_view kOdbcLogPlugin = "{FF16065B-DE82-11CF-BC0A-00AA006111E0}";

// Kind 1 is the server that redirects: site 12 has "wQ12" for its main server and "wQ12_301" for
// the redirecting one.
std::string ServerComment(long siteId, long kind) {
    return IIS::GetServerComment(siteId) + (kind == 1 ? "_301" : "");
}

// The number of a server: the text after the last "/" of its path.
long NumberOf(const IIS::AdsObjectPtr& server) {
    // A path ending in "/W3SVC/3" gives 3. Without any slash, rfind returns npos, adding 1 wraps
    // to 0, and the whole path is converted.
    const std::string path = server->AdsPath();
    return platform::CLng(platform::Variant(path.substr(path.rfind('/') + 1)));
}

std::string CommentOf(const IIS::AdsObjectPtr& server) {
    return platform::CStr(server->Get("ServerComment"));
}

} // namespace

// The link between a site and its server in the store. The patterns in
// RefreshGenericWebServerProperties, RemoveIisSites and CreateAncestorVirtuals rely on this form,
// "wQ" followed by the digits, and have to follow any change to it.
std::string IIS::GetServerComment(long siteId) {
    return "wQ" + std::to_string(siteId);
}

// Finds the server by its comment, since its number in the store has no relation to the site id.
// If several carry the same comment the last one counts; if none does, the result is empty.
IIS::AdsObjectPtr IIS::GetWebServer(long siteId, long kind) {
    return Trap("GetWebServer", [&] {
        const std::string name = ServerComment(siteId, kind);
        AdsObjectPtr found;
        for (auto& server : WebServers()) {
            if (CommentOf(server) == name) {
                found = server;
            }
        }
        return found;
    });
}

// 0 stands for no server. Server numbers start at 1, so it cannot be mistaken for a real one, and
// DeleteSite depends on that.
long IIS::GetWebServerNumber(long siteId, long kind) {
    return Trap("GetWebServerNumber", [&] {
        const auto server = GetWebServer(siteId, kind);
        return server ? NumberOf(server) : 0L;
    });
}

long IIS::GetNextWebServerNumber() {
    return GetNextServerNumber(WebService(), kWebServerClass);
}

// Tries the numbers from 1 upward and takes the first whose look-up gives nothing, so gaps are
// filled: with 1, 2 and 4 in use the answer is 3. A look-up that raises an Error counts as a free
// number. Nothing is reserved; the caller has to create the object itself.
long IIS::GetNextServerNumber(const AdsObjectPtr& container, std::string_view className) {
    for (long n = 1;; ++n) {
        if (!OrNothing([&] { return container->GetObject(className, std::to_string(n)); })) {
            return n;
        }
    }
}

// Makes the server for a site, its log table and its root directory. The meaning of text depends
// on kind: for 1 it is the target of the redirect, otherwise the list of default documents. An
// empty result means that a step failed.
IIS::AdsObjectPtr IIS::CreateWebServer(long siteId, const Texts& bindings, std::string_view text, long kind) {
    return Trap("CreateWebServer", [&]() -> AdsObjectPtr {
        const long number = GetNextWebServerNumber();
        const std::string name = std::to_string(number);
        auto service = WebService();
        auto server = service->Create(kWebServerClass, name);
        server->Put("ServerComment", platform::Variant(ServerComment(siteId, kind)));
        server->Put("ServerSize", platform::Variant(1));
        server->Put("ServerBindings", TextList(bindings));
        // The server has to be in the store before the root directory is created below it.
        server->SetInfo();
        CreateLogTable(siteId);
        if (Stopped()) {
            return nullptr; // the statement failed and has been reported
        }
        SetServerAppPool(server);
        if (kind == 1) {
            auto root = server->Create(kVirtualDirClass, kRoot);
            root->Put("Path", platform::Variant(WQPath() + "/wwwroot/sites/" + std::to_string(siteId)));
            root->Put("AccessRead", platform::Variant(true));
            // "PERMANENT" makes the web server answer with status 301, which the "_301" in the
            // server's comment refers to.
            root->Put("HttpRedirect", platform::Variant(std::string(text) + ", PERMANENT"));
            root->AppCreate2(2);
            root->SetInfo();
        } else {
            CreateRootDirectory(server, siteId, text);
            // Runs after the root directory exists, because SetCustomErrorHandler writes to the
            // last directory below the server and would otherwise write to the server itself.
            SetServerErrorHandlers(server);
        }
        // Fetched again by its name, since the steps above have written to the server and below
        // it.
        server = service->GetObject(kWebServerClass, name);
        SetServerCompression(server);
        if (osVersion_.SupportsOdbcLogging()) {
            // The host logs through the installation's own connection: no password goes into the store.
            server->Put("LogType", platform::Variant(1));
            server->Put("LogPluginClsid", platform::Variant(kOdbcLogPlugin));
            server->Put("LogOdbcDataSource", platform::Variant(odbcDataSource_));
            server->Put("LogOdbcUserName", platform::Variant(odbcUserName_));
            // Has to be the table name that CreateLogTable uses, without the "wq_logs." in front.
            server->Put("LogOdbcTableName", platform::Variant("wq_" + std::to_string(siteId)));
        } else {
            server->Put("LogType", platform::Variant(0));
        }
        server->SetInfo();
        return server;
    });
}

IIS::AdsObjectPtr IIS::CreateRootDirectory(const AdsObjectPtr& server, long siteId, std::string_view defaultDocs) {
    return Trap("CreateRootDirectory", [&] {
        auto root = server->Create(kVirtualDirClass, kRoot);
        root->Put("DefaultDoc", platform::Variant(defaultDocs));
        root->Put("Path", platform::Variant(WQPath() + "/wwwroot/sites/" + std::to_string(siteId)));
        // Besides the general settings, this call writes the root directory to the store,
        // including the two values put above; there is no SetInfo here.
        SetGenericRootDirectoryProperties(server, root);
        return root;
    });
}

// Can be called again for the same site: an existing table keeps its rows, and only absent indexes
// are added.
void IIS::CreateLogTable(long siteId) {
    // The columns carry the names that the web server's ODBC logging module fills, so renaming one
    // would break logging.
    Execute("CREATE TABLE IF NOT EXISTS wq_logs.wq_" + std::to_string(siteId) +
            "(ClientHost VARCHAR(255), username VARCHAR(255), "
            "LogTime DATETIME, service VARCHAR(255), machine VARCHAR(255), "
            "serverip VARCHAR(50), processingtime INT, bytesrecvd INT, "
            "bytessent INT, servicestatus INT, win32status INT, "
            "operation VARCHAR(255), target VARCHAR(255), parameters VARCHAR(255) "
            ");");
    // The hourly statistics lock and delete the rows up to an hour's start: with these indexes they reach only those
    // rows, and the web server's logging of new requests does not wait for the whole table.
    auto databases = Utility() && !Stopped() ? Utility()->DataBases() : nullptr;
    const std::string table = "wq_logs.wq_" + std::to_string(siteId);
    if (databases) {
        databases->AddIndexIfMissing(table, "LogTime_idx", "LogTime", false);
    }
    // Asked again because adding the first index may have failed. "target(7)" indexes just the
    // first seven characters of the column.
    if (databases && !Stopped()) {
        databases->AddIndexIfMissing(table, "target_idx", "target(7)", false);
    }
}

// A site without a server of this kind is passed over without an error.
void IIS::StartSite(long siteId, long kind, bool force) {
    Trap("StartSite", [&] {
        if (const auto server = GetWebServer(siteId, kind)) {
            StartWebServer(siteId, kind, server, force);
        }
    });
}

// Puts the server on automatic start and starts it now. On an edition with a single server it acts
// only with force, which CheckSingleWebServerStartedIfRequired passes through StartSite.
void IIS::StartWebServer(long siteId, long kind, const AdsObjectPtr& server, bool force) {
    Trap(
        "StartWebServer",
        [&] {
            if (!osVersion_.SupportsMultipleServers() && !force) {
                return; // the single-web-server check starts servers on such an edition
            }
            if (!server) {
                throw Error(ErrorNumber::ObjectVariableNotSet, "IIS", "There is no web server to start.");
            }
            server->Put("ServerAutoStart", platform::Variant(true));
            // Written before Start, so the automatic start is kept even if starting fails.
            server->SetInfo();
            CallWebServerStartMethod(siteId, kind, server);
        },
        true);
}

// Starts the server and, for the main one, records it in the site's row. An error is held in
// pending and reported at the end, so the database is updated only after a start that worked or
// that counts as one.
void IIS::CallWebServerStartMethod(long siteId, long kind, const AdsObjectPtr& server) {
    std::optional<Error> pending;
    try {
        server->Start();
    } catch (const Error& error) {
        // Error 462 leaves pending empty, so the site is marked as started all the same.
        if (error.Number() != kServerUnreachable) {
            pending = error;
        }
    }
    // The flag describes the main server; starting a redirecting one leaves it alone.
    if (!pending && kind == 0) {
        Execute("UPDATE wq_wendquill.site SET serverstarted = -1 WHERE siteid = " + std::to_string(siteId) + ";");
    }
    if (pending) {
        Report("CallWebServerStartMethod", *pending, true);
    }
}

// For editions that run one web server at a time: stops the others, makes sure the site's server
// has the local binding and starts it. It does nothing where several can run.
void IIS::CheckSingleWebServerStartedIfRequired(long siteId) {
    Trap("CheckSingleWebServerStartedIfRequired", [&] {
        if (osVersion_.SupportsMultipleServers()) {
            return;
        }
        const std::string name = GetServerComment(siteId);
        const auto servers = WebServers();
        for (const auto& server : servers) {
            // Compared with the full comment, so for site 12 the server "wQ12_301" is among those
            // to stop, as are servers that belong to no site.
            if (CommentOf(server) == name) {
                continue;
            }
            server->Put("ServerAutoStart", platform::Variant(false));
            server->SetInfo();
            // Stop is called only on a server in another state, as an idle one needs no stopping.
            if (platform::CLng(server->Get("ServerState")) != kStopped) {
                server->Stop();
            }
        }
        // Brings the flags of the other sites in line with the servers just stopped; StartSite
        // sets the flag of this one.
        Execute("UPDATE wq_wendquill.site SET serverstarted = 0 WHERE siteid <> " + std::to_string(siteId) + ";");
        if (Stopped()) {
            return;
        }
        for (const auto& server : servers) {
            if (CommentOf(server) != name) {
                continue;
            }
            auto installation = Utility()->Installation();
            // The form is address, port and host name, with the address left empty for any: port
            // 80 and the host "localhost" give ":80:localhost".
            const std::string binding =
                ":" + std::to_string(installation->RootBindingPort()) + ":" + installation->LocalHostName();
            Texts bindings = TextsOf(server->Get("ServerBindings"));
            // Bindings that the server already has are kept, and running the check again does not
            // add a second copy.
            if (std::find(bindings.begin(), bindings.end(), binding) == bindings.end()) {
                bindings.push_back(binding);
                server->Put("ServerBindings", TextList(bindings));
                server->SetInfo();
            }
            break;
        }
        // Force is needed, because StartWebServer would otherwise return at once on this kind of
        // edition.
        StartSite(siteId, 0, true);
    });
}

// Removes what belongs to a site: both servers, its domain rows and its log table, while the
// site's own row stays and is marked as not started. If the main server is not found, nothing at
// all is removed.
void IIS::DeleteSite(long siteId) {
    Trap("DeleteSite", [&] {
        const long number = GetWebServerNumber(siteId, 0);
        if (number == 0) {
            return;
        }
        auto service = WebService();
        service->Delete(kWebServerClass, std::to_string(number));
        // A redirecting server is optional; 0 means the site has none.
        if (const long redirect = GetWebServerNumber(siteId, 1); redirect > 0) {
            service->Delete(kWebServerClass, std::to_string(redirect));
        }
        const std::string id = std::to_string(siteId);
        Execute("DELETE FROM wq_wendquill.domain WHERE siteid = " + id + ";");
        Execute("UPDATE wq_wendquill.site SET serverstarted = 0 WHERE siteid = " + id + ";");
        if (Stopped()) {
            return;
        }
        if (!osVersion_.SupportsMultipleServers()) {
            // The deleted site may have been the one that was running, so the root site's server
            // is started in its place.
            CheckSingleWebServerStartedIfRequired(Utility()->Installation()->GetRootSiteId());
        }
        // Comes last, when the server that logged into the table is gone.
        Execute("DROP TABLE IF EXISTS wq_logs.wq_" + id + ";");
    });
}

void IIS::RemoveIisSites() {
    Trap("RemoveIisSites", [&] {
        // Within a web request nothing is removed.
        if (IsWebRequest()) {
            return;
        }
        platform::RegExp siteServer;
        // Covers main and redirecting servers, "wQ12" and "wQ12_301". The end anchor leaves out
        // comments that go on differently, such as "wQ12 old".
        siteServer.Pattern("^wQ\\d+(?:_301)?$");
        // Collected first, deleted after: the container is not changed while it is walked.
        std::vector<long> numbers;
        for (const auto& server : WebServers()) {
            if (siteServer.Test(CommentOf(server))) {
                numbers.push_back(NumberOf(server));
            }
        }
        auto service = WebService();
        for (const long number : numbers) {
            service->Delete(kWebServerClass, std::to_string(number));
        }
        // The pool goes after the servers that were assigned to it, as the web server does not
        // give up a pool still in use.
        if (osVersion_.SupportsMultipleServers() && GetSitesAppPool()) {
            MustBind("IIS://Localhost/W3SVC/AppPools")->Delete("IIsApplicationPool", "wQAppPool");
        }
    });
}

// Makes sure that each ancestor's main server has a directory for this site below "sites", with
// the shared "v" directory in it. It has its own catch blocks because Report gets a fourth
// argument here, which Trap does not pass.
void IIS::CreateAncestorVirtuals(long siteId) {
    try {
        auto sites = Utility() ? Utility()->Sites() : nullptr;
        auto site = sites ? sites->GetSite(siteId) : nullptr;
        if (!site || site->SiteId() <= 0) {
            return;
        }
        const std::string id = std::to_string(siteId);
        // ",0,1,12,40," for site 40 becomes "(?:0)|(?:1)|(?:12)": its ancestors' main server comments.
        platform::RegExp own;
        own.Global(true);
        // Anchored at the end, so only the site's own id, the last in the list, is cut off:
        // ",0,1,12,40," becomes ",0,1,12".
        own.Pattern("," + id + ",$");
        std::string alternatives = own.Replace(site->Ancestors(), "");
        platform::RegExp numbers;
        numbers.Global(true);
        numbers.Pattern(",(\\d+)");
        // Each ",number" turns into "|(?:number)", giving "|(?:0)|(?:1)|(?:12)"; the leading bar
        // is erased below. If it stayed, it would add an empty alternative.
        alternatives = numbers.Replace(alternatives, "|(?:$1)");
        if (!alternatives.empty()) {
            alternatives.erase(0, 1);
        }
        platform::RegExp ancestor;
        // The anchors keep ancestor 1 from matching "wQ12" and shut out the "_301" servers. With
        // no ancestors the group is empty and just the bare comment "wQ" would match.
        ancestor.Pattern("^wQ(?:" + alternatives + ")$");
        const std::string shared = WQPath() + "/wwwroot/v";
        for (const auto& server : WebServers()) {
            if (!ancestor.Test(CommentOf(server))) {
                continue;
            }
            // A missing root or "sites" directory needs no test: GetDirectory and
            // GetOrCreateWebDirectory hand an empty parent on as an empty result, and the server
            // is skipped.
            const auto sitesDir = GetDirectory(GetRootDirectory(server), "sites");
            if (const auto dir = GetOrCreateWebDirectory(sitesDir, id)) {
                GetOrCreateVirtualDirectory(dir, "v", shared);
            }
        }
    } catch (const Error& error) {
        Report("CreateAncestorVirtuals", error, false, true);
    } catch (const std::exception& error) {
        Report("CreateAncestorVirtuals", Error(ErrorNumber::InternalError, "IIS", error.what()), false, true);
    }
}

// ---------------------------------------------------------------- directories

IIS::AdsObjectPtr IIS::GetRootDirectory(const AdsObjectPtr& server) {
    return GetDirectory(server, kRoot);
}

// Looks for a plain web directory first and then for a virtual one of the same name, so callers
// need not know which kind it is. An empty parent or two failed look-ups give nothing.
IIS::AdsObjectPtr IIS::GetDirectory(const AdsObjectPtr& parent, std::string_view name) {
    if (!parent) {
        return nullptr;
    }
    if (auto dir = OrNothing([&] { return parent->GetObject(kWebDirClass, name); })) {
        return dir;
    }
    return OrNothing([&] { return parent->GetObject(kVirtualDirClass, name); });
}

IIS::AdsObjectPtr IIS::CreateVirtualDirectory(const AdsObjectPtr& parent, std::string_view name,
                                              std::string_view path) {
    // Nothing when it exists already or cannot be made here.
    auto dir = parent ? OrNothing([&] { return parent->Create(kVirtualDirClass, name); }) : nullptr;
    if (dir) {
        // Errors from setting the path and from writing are dropped separately, so a returned
        // directory says that Create worked, not that the path was stored.
        OrNothing([&] { dir->Put("Path", platform::Variant(path)); });
        OrNothing([&] { dir->SetInfo(); });
    }
    return dir;
}

// A directory that exists is returned as it is, whichever kind it is, and its path is not compared
// with the one asked for.
IIS::AdsObjectPtr IIS::GetOrCreateVirtualDirectory(const AdsObjectPtr& parent, std::string_view name,
                                                   std::string_view path) {
    if (auto dir = GetDirectory(parent, name)) {
        return dir;
    }
    return CreateVirtualDirectory(parent, name, path);
}

// Unlike GetDirectory it looks for the web directory class alone. When the name is not found and
// cannot be created either, the result is empty, which callers test.
IIS::AdsObjectPtr IIS::GetOrCreateWebDirectory(const AdsObjectPtr& parent, std::string_view name) {
    if (!parent) {
        return nullptr;
    }
    if (auto dir = OrNothing([&] { return parent->GetObject(kWebDirClass, name); })) {
        return dir;
    }
    return OrNothing([&] { return parent->Create(kWebDirClass, name); });
}

} // namespace wq
