// wqsetup [--port N] [--check-port] [connection string]
//
// Creates or upgrades the installation in one idempotent step. First it checks the registry file when there is one
// (each wrong value an error naming the file, the value and its line) and, with --port or --check-port, that the
// root site's port (N, else the file's ROOT_BINDING_PORT, else 8080) can be listened on (else an error naming the
// port and the program holding it): either failure ends it before anything is written. Then it writes the registry
// file when it is missing, or the values it lacks (the connection string from the argument or $WQ_CONN_STR, the
// default crypt salt; ROOT_BINDING_PORT from --port, which also changes it in an existing file), creates the
// folders of the installation tree under $WQ_ROOT that are missing, copies in the installation files that are
// missing or differ (from $WQ_INSTALL_FILES, else the checkout's install/), opens the web-server configuration
// store (creating it when it is missing), creates the log database wq_logs when it is missing, then creates the
// master database when it is missing and brings it and every site to the current schema version. An installation
// without a webmaster login gets "webmaster" with a new random password, written to
// <root>/initial-webmaster-password (mode 0600) and never printed. A server without live sites gets its root site;
// on one with sites the web servers are rebuilt, the root site's own binding on the port and host name that
// ROOT_BINDING_PORT and LOCAL_HOSTNAME now give (saying so when it moved). It ends with one background pass (the queued
// background requests and the due scheduled tasks run; when the background service runs on the installation, it
// waits up to 60 seconds for the service to empty the request folder instead) and fails unless the root site is then
// out of its transaction and started. A second run changes nothing.

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/installation/Installation.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/iis/Metabase.h"
#include "platform/iis/MetabaseFiles.h"
#include "platform/iis/SnapshotReader.h"
#include "platform/os/FolderLock.h"
#include "platform/os/SecureRandom.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"
#include "platform/scripting/Paths.h"
#include "setup/InstallFiles.h"
#include "setup/PortCheck.h"
#include "setup/SettingsCheck.h"
#include "update/Update.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The crypt salt a new installation starts with; an installation may set its own in the registry
// (stored hashes then verify only under the salt they were made with).
constexpr std::string_view kDefaultCryptSalt = "Wq7Kx2Lm9Pn4Rs6Tv8Yb3Hd5";

constexpr std::string_view kInstallationFolders[] = {
    "BackgroundService/unhandled",
    "BackgroundService/schedule",
    "BackgroundService/service",
    "BackgroundService/state",
    "wwwroot/sites",
    "wwwroot/v/images/SitePreview",
    "sites_secure/querycache",
    "sites_secure/SiteImports",
    "sites_secure/SiteExports",
    "templates",
    "components",
    "scripts",
    "errors",
    "MailDrop/BadMail",
    "metabase",
    "cache/generation",
};

// The root site's own binding is on the loopback address, on the port ROOT_BINDING_PORT names (8080 by default).
constexpr std::string_view kRootBindingAddress = "127.0.0.1";
constexpr unsigned kDefaultRootPort = 8080;

struct Arguments {
    std::string connectionString;
    std::optional<unsigned> port; // --port
    bool checkPort = false;       // --check-port (or --port)
};

// The registry file's text of a value, as the registry reads it ("" when missing).
std::string RegistryText(std::string_view name) {
    return wq::platform::Registry().GetStringKeyValue(wq::kInstallationKey, name);
}

// The port the root site is to be served on: --port, else the registry file's (checked before), else 8080.
unsigned RootPort(const Arguments& arguments) {
    if (arguments.port) {
        return *arguments.port;
    }
    return wq::setup::PortNumber(RegistryText("ROOT_BINDING_PORT")).value_or(kDefaultRootPort);
}

// A registry file with wrong values stops the set-up before it writes anything.
void CheckSettings() {
    const std::string file = wq::platform::Registry().SettingsFile();
    const std::vector<std::string> problems = wq::setup::CheckSettingsFile(file);
    if (problems.empty()) {
        return;
    }
    std::string text;
    for (const std::string& problem : problems) {
        text += (text.empty() ? "" : "\n") + problem;
    }
    text += "\nThe file holds a section line [" + std::string(wq::kInstallationKey) +
            "] and, below it, one NAME=value per line. Nothing was changed.";
    throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup", text);
}

// A port another program listens on stops the set-up before it writes anything.
void CheckPortIsFree(unsigned port) {
    if (wq::setup::CanListen(std::string(kRootBindingAddress), port)) {
        return;
    }
    std::string holders;
    for (const std::string& process : wq::setup::ListeningProcesses(port)) {
        holders += (holders.empty() ? "" : ", ") + process;
    }
    throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup",
                    "The port " + std::to_string(port) + " is taken" +
                        (holders.empty() ? std::string(" by a program this user cannot see") : " by " + holders) +
                        ": stop it, or choose another port (--port N). Nothing was changed.");
}

// Whether the settings file itself holds a text for the value (the file was checked before: it parses).
bool FileHoldsText(const std::string& file, std::string_view name) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto value = wq::platform::RegistryFile::Parse(text, file).Find(wq::kInstallationKey, name);
    return value && !(value->IsString() && value->AsString().empty());
}

// Writes the registry file when it is missing, or the values it lacks: the connection string from the argument,
// the default crypt salt, and the root site's port from --port (which also replaces the file's).
void CompleteRegistry(const Arguments& arguments) {
    const wq::platform::Registry registry;
    const bool existed = std::filesystem::exists(registry.SettingsFile());
    // The file's own value: $WQ_CONN_STR stands in for it when read, but a host started without it would lack it.
    const bool hasConnection = FileHoldsText(registry.SettingsFile(), "CONN_STR");
    if (!hasConnection && arguments.connectionString.empty()) {
        throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup",
                        existed ? "No connection string: " + registry.SettingsFile() +
                                      " has no CONN_STR; pass one or set WQ_CONN_STR."
                                : std::string("No connection string: pass one or set WQ_CONN_STR."));
    }
    if (!hasConnection) {
        const wq::platform::ConnectionString given(arguments.connectionString); // raises for a malformed one
        if (given.Server().empty() && given.Socket().empty()) {
            throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup",
                            "The connection string \"" + given.Masked() +
                                "\" names no database server (Server=... or Socket=...).");
        }
    }
    if (!existed) {
        const std::filesystem::path folder = std::filesystem::path(registry.SettingsFile()).parent_path();
        if (!folder.empty()) {
            std::filesystem::create_directories(folder);
        }
    }
    std::vector<std::string> written;
    if (!hasConnection) {
        registry.SetStringKeyValue(wq::kInstallationKey, "CONN_STR", arguments.connectionString);
        written.push_back("CONN_STR");
    }
    if (registry.GetStringKeyValue(wq::kInstallationKey, "CRYPT_SALT").empty()) {
        registry.SetStringKeyValue(wq::kInstallationKey, "CRYPT_SALT", kDefaultCryptSalt);
        written.push_back("CRYPT_SALT");
    }
    if (arguments.port && wq::setup::PortNumber(registry.GetStringKeyValue(wq::kInstallationKey,
                                                                           "ROOT_BINDING_PORT")) != arguments.port) {
        registry.SetValue(wq::kInstallationKey, "ROOT_BINDING_PORT",
                          wq::platform::Variant(static_cast<int>(*arguments.port)));
        written.push_back("ROOT_BINDING_PORT");
    }
    if (!existed) {
        std::cout << "registry written: " << registry.SettingsFile() << "\n";
    } else if (!written.empty()) {
        std::string names;
        for (const std::string& name : written) {
            names += (names.empty() ? "" : ", ") + name;
        }
        std::cout << "registry completed: " << registry.SettingsFile() << " (" << names << ")\n";
    }
}

void CreateInstallationTree() {
    const std::filesystem::path root = wq::platform::Paths::WQPath();
    for (const std::string_view folder : kInstallationFolders) {
        const std::filesystem::path path = root / folder;
        if (std::filesystem::create_directories(path)) {
            std::cout << "folder created: " << path.string() << "\n";
        }
    }
    // The stored e-mail messages of the sites, wherever the registry puts them.
    if (const std::filesystem::path mail = wq::Installation::MailStoreRoot();
        std::filesystem::create_directories(mail)) {
        std::cout << "folder created: " << mail.string() << "\n";
    }
}

// Opening the web-server configuration store creates it when it is missing (the service, the default
// application pool and the compression scheme) and changes nothing otherwise.
void OpenConfigurationStore() {
    const std::string folder = wq::platform::iis::Metabase::DefaultFolder();
    const bool existed = std::filesystem::exists(folder + "/W3SVC.xml");
    wq::platform::iis::Metabase store(folder);
    if (!existed) {
        std::cout << "configuration store created: " << store.Folder() << "\n";
    }
}

// Each copied file on a line of its own, then their count (which ./wq serve shows in their place).
void CopyInstallationFiles() {
    const std::filesystem::path root = wq::platform::Paths::WQPath();
    const auto copied = wq::setup::CopyInstallFiles(wq::setup::InstallFilesSource(), root);
    for (const std::string& file : copied) {
        std::cout << "file copied: " << (root / file).string() << "\n";
    }
    if (copied.empty()) {
        std::cout << "installation files: up to date\n";
    } else {
        std::cout << "installation files: " << copied.size() << " copied\n";
    }
    wq::setup::LinkScriptPrograms(root);
}

void SetUpDatabases() {
    wq::update::RegisterClasses();
    wq::Visit visit;
    visit.Configure4();
    auto db = visit.SiteDB();
    if (!db) {
        throw wq::Error(wq::ErrorNumber::ObjectVariableNotSet, "wqsetup", "No database connection.");
    }
    if (db->ExecuteQuery2("SHOW DATABASES LIKE 'wq_logs';", false) == 0) {
        if (db->ExecuteQuery2("CREATE DATABASE IF NOT EXISTS wq_logs;", true) < 0) {
            throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup",
                            "The log database could not be created; see the errors folder.");
        }
        std::cout << "database created: wq_logs\n";
    }
    if (visit.CreateCoreDb()) {
        std::cout << "database created: wq_wendquill\n";
    }
    visit.DoUpdates();
    visit.ShutDown();
}

// One pass of the background service: the request queue (with the due scheduled tasks), then the
// scheduled tasks once more, as the service's job and schedule runs do.
// True once no request file lies directly in the request folder, waiting up to `limit` for it.
bool RequestFolderEmpties(const std::filesystem::path& folder, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool empty = true;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (!entry.is_directory(error)) {
                empty = false;
                break;
            }
        }
        if (empty) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void RunBackgroundPass() {
    // A background service running on the installation holds its lock and handles the queue itself: the set-up
    // waits for it to empty the request folder instead of running a pass beside it.
    const std::filesystem::path requests = std::filesystem::path(wq::platform::Paths::WQPath()) / "BackgroundService";
    if (const std::string lock = (requests / "service").string();
        std::filesystem::is_directory(lock) && !wq::platform::FolderLock(lock).Held()) {
        if (!RequestFolderEmpties(requests, std::chrono::seconds(60))) {
            throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup",
                            "The background service has not handled the queued requests within 60 seconds.");
        }
        return;
    }
    bool failed = false;
    {
        wq::Visit visit;
        long siteId = 0;
        long featureId = 0;
        long token = 0;
        bool runRequests = true;
        std::shared_ptr<wq::platform::Dictionary> info;
        visit.Configure3(siteId, featureId, info, token, runRequests);
        failed = visit.OnError();
        visit.ShutDown();
    }
    if (!failed) {
        wq::Visit visit;
        visit.Configure4();
        visit.PerformScheduledTasks();
        failed = visit.OnError();
        visit.ShutDown();
    }
    if (failed) {
        throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup",
                        "The background pass failed; see the errors folder.");
    }
}

// The webmaster login of a new installation: letters and digits that cannot be read as one another.
constexpr std::string_view kPasswordCharacters = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::size_t kPasswordLength = 16;
constexpr std::string_view kWebmasterName = "webmaster";
constexpr std::string_view kPasswordFile = "initial-webmaster-password";

std::string NewPassword() {
    std::string password;
    for (std::size_t i = 0; i < kPasswordLength; ++i) {
        password += kPasswordCharacters[wq::platform::SecureRandom::Below(
            static_cast<std::uint32_t>(kPasswordCharacters.size()))];
    }
    return password;
}

// Writes the text to a temporary file of mode 0600 beside the path and renames it over the path.
void WritePrivateFile(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path temporary = path.string() + ".tmp";
    std::filesystem::remove(temporary);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        std::filesystem::permissions(temporary,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
        out << text << "\n";
        out.flush();
        if (!out) {
            throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup", "Cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, path);
}

// The installation's webmaster login when its row has none: the password file comes first, so a stored login
// always has its file.
void SetUpWebmasterLogin() {
    wq::Visit visit;
    visit.Configure4();
    auto installation = visit.Installation();
    if (!installation->WebmasterUsername().empty()) {
        visit.ShutDown();
        return;
    }
    const std::string password = NewPassword();
    const std::filesystem::path file = std::filesystem::path(wq::platform::Paths::WQPath()) / kPasswordFile;
    WritePrivateFile(file, password);
    installation->WebmasterUsername(kWebmasterName);
    installation->WebmasterPassword(password);
    const long result = installation->Update();
    const bool failed = result != 0 || visit.OnError();
    visit.ShutDown();
    if (failed) {
        throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup",
                        "The webmaster login could not be stored; see the errors folder.");
    }
    std::cout << "webmaster login \"" << kWebmasterName << "\" created; its password is in " << file.string() << "\n";
}

// The root site's own binding as the web-server configuration store holds it: the binding of its web server on the
// loopback address, the one named LOCAL_HOSTNAME when there are several; nullopt before there is a root site or a
// store.
struct RootBinding {
    std::string host;
    int port = 0;
};
std::optional<RootBinding> RootBindingInStore() {
    long rootSiteId = 0;
    std::string hostName;
    {
        wq::Visit visit;
        visit.Configure4();
        rootSiteId = visit.Installation()->GetRootSiteId();
        hostName = visit.Installation()->LocalHostName();
        visit.ShutDown();
    }
    const std::string folder = wq::platform::iis::Metabase::DefaultFolder();
    if (rootSiteId < 1 || !std::filesystem::exists(folder + "/W3SVC.xml")) {
        return std::nullopt;
    }
    std::optional<RootBinding> found;
    const auto snapshot = wq::platform::iis::SnapshotReader::Read(wq::platform::iis::MetabaseFiles(folder));
    for (const auto& server : snapshot.servers) {
        if (server.comment != "wQ" + std::to_string(rootSiteId)) {
            continue;
        }
        for (const auto& binding : server.bindings) {
            if (binding.address != kRootBindingAddress) {
                continue;
            }
            if (wq::platform::ascii::EqualsNoCase(binding.host, hostName)) {
                return RootBinding{binding.host, binding.port};
            }
            if (!found) {
                found = RootBinding{binding.host, binding.port};
            }
        }
    }
    return found;
}

// The root site's own domain row follows ROOT_BINDING_PORT and LOCAL_HOSTNAME, so that the rebuild of the web servers
// that follows gives its web server that binding: the row on the loopback address with that host name takes the
// port; without one, the only row on the loopback address takes both (with several, none is guessed at).
void FollowRootBinding() {
    wq::Visit visit;
    visit.Configure4();
    const long rootSiteId = visit.Installation()->GetRootSiteId();
    if (rootSiteId > 0) {
        const auto installation = visit.Installation();
        const std::string port = std::to_string(installation->RootBindingPort());
        const std::string host = wq::Common::SqlEscape(wq::platform::Variant(installation->LocalHostName()));
        const std::string site = std::to_string(rootSiteId);
        const std::string loopback = "siteid = " + site + " AND ipaddress = '" + std::string(kRootBindingAddress) + "'";
        auto db = visit.SiteDB();
        const long named = db->ExecuteQuery2(
            "SELECT siteid FROM wq_wendquill.domain WHERE " + loopback + " AND domainname = '" + host + "';", false);
        const long onLoopback =
            named > 0 ? 0 : db->ExecuteQuery2("SELECT siteid FROM wq_wendquill.domain WHERE " + loopback + ";", false);
        long changed = 0;
        if (named > 0) {
            changed = db->ExecuteQuery("UPDATE wq_wendquill.domain SET tcpport = " + port + " WHERE " + loopback +
                                       " AND domainname = '" + host + "' AND tcpport <> " + port + ";");
        } else if (onLoopback == 1) {
            changed = db->ExecuteQuery("UPDATE wq_wendquill.domain SET tcpport = " + port + ", domainname = '" + host +
                                       "' WHERE " + loopback + ";");
        }
        if (named < 0 || onLoopback < 0 || changed < 0 || visit.OnError()) {
            visit.ShutDown();
            throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup",
                            "The root site's binding could not be moved; see the errors folder.");
        }
    }
    visit.ShutDown();
}

// The root site on a server without live sites (else the web servers are rebuilt).
void InitializeServer() {
    wq::Visit visit;
    visit.Configure4();
    const long rootSiteId = visit.Sites()->InitializeServer();
    const bool failed = visit.OnError();
    visit.ShutDown();
    if (failed) {
        throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup",
                        "The server could not be initialised; see the errors folder.");
    }
    if (rootSiteId > 0) {
        std::cout << "root site created: " << rootSiteId << "\n";
    }
}

// The installation serves only with its root site out of its transaction and started.
void CheckRootSite() {
    wq::Visit visit;
    visit.Configure4();
    const long rootSiteId = visit.Installation()->GetRootSiteId();
    std::string missing;
    if (rootSiteId < 1) {
        missing = "there is no root site";
    } else {
        auto rs = visit.SiteDB()->RunQuery(
            "SELECT transaction, sitestarted FROM wq_wendquill.site WHERE siteid=" + std::to_string(rootSiteId) + ";");
        if (!rs || rs->Eof()) {
            missing = "the root site's row cannot be read";
        } else if (wq::platform::CLng(rs->Fields()["transaction"].Value()) != 0) {
            missing = "the root site " + std::to_string(rootSiteId) + " is still in its transaction";
        } else if (wq::platform::CLng(rs->Fields()["sitestarted"].Value()) != -1) {
            missing = "the root site " + std::to_string(rootSiteId) + " is not started";
        }
    }
    visit.ShutDown();
    if (!missing.empty()) {
        throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup", "Not ready: " + missing + ".");
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string usage = "usage: wqsetup [--port N] [--check-port] [connection string]   (default: "
                              "$WQ_CONN_STR; installation root: $WQ_ROOT)\n";
    Arguments arguments;
    bool haveConnection = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::cout << usage;
            return 0;
        }
        if (argument == "--check-port") {
            arguments.checkPort = true;
        } else if (argument == "--port" && i + 1 < argc) {
            arguments.port = wq::setup::PortNumber(argv[++i]);
            if (!arguments.port) {
                std::cerr << "wqsetup: --port " << argv[i] << ": a port is a whole number from 1 to 65535.\n";
                return 2;
            }
            arguments.checkPort = true;
        } else if (!argument.starts_with("--") && !haveConnection) {
            arguments.connectionString = std::string(argument);
            haveConnection = true;
        } else {
            std::cerr << usage;
            return 2;
        }
    }
    if (!haveConnection) {
        if (const char* fromEnvironment = std::getenv("WQ_CONN_STR")) {
            arguments.connectionString = fromEnvironment;
        }
    }
    try {
        // Nothing is written before these two checks.
        CheckSettings();
        if (arguments.checkPort) {
            CheckPortIsFree(RootPort(arguments));
        }
        CompleteRegistry(arguments);
        CreateInstallationTree();
        CopyInstallationFiles();
        OpenConfigurationStore();
        SetUpDatabases();
        SetUpWebmasterLogin();
        const std::optional<RootBinding> before = RootBindingInStore();
        FollowRootBinding();
        InitializeServer();
        RunBackgroundPass();
        CheckRootSite();
        if (const std::optional<RootBinding> now = RootBindingInStore(); before && now) {
            if (now->port != before->port) {
                std::cout << "root site now on port " << now->port << ", was " << before->port << "\n";
            }
            if (!wq::platform::ascii::EqualsNoCase(now->host, before->host)) {
                std::cout << "root site now named " << now->host << ", was " << before->host << "\n";
            }
        }
    } catch (const wq::Error& e) {
        std::cerr << "wqsetup: " << e.Description() << " (" << e.Source() << ", " << e.Number() << ")\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "wqsetup: " << e.what() << "\n";
        return 1;
    }
    std::cout << "installation ready: " << wq::platform::Paths::WQPath() << "\n";
    return 0;
}
