// wqsetup [connection string]
//
// Creates or upgrades the installation in one idempotent step: writes the registry file when it
// is missing (the connection string from the argument or $WQ_CONN_STR, and the default crypt salt),
// creates the folders of the installation tree under $WQ_ROOT that are missing, copies in the
// installation files that are missing or differ (from $WQ_INSTALL_FILES, else the checkout's
// install/), opens the web-server configuration store (creating it when it is missing), creates the log
// database wq_logs when it is missing, then creates the master database when it is missing and
// brings it and every site to the current schema version. An installation without a webmaster login gets
// "webmaster" with a new random password, written to <root>/initial-webmaster-password (mode 0600) and
// never printed. A server without live sites gets its root site. It ends with one background pass (the
// queued background requests and the due scheduled tasks run) and fails unless the root site is then out
// of its transaction and started. A second run changes nothing.

#include "core/request/data/DB.h"
#include "core/request/installation/Installation.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/iis/Metabase.h"
#include "platform/os/SecureRandom.h"
#include "platform/registry/Registry.h"
#include "platform/scripting/Paths.h"
#include "setup/InstallFiles.h"
#include "update/Update.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The crypt salt a new installation starts with; an installation may set its own in the registry
// (stored hashes then verify only under the salt they were made with).
constexpr std::string_view kDefaultCryptSalt = "Wq7Kx2Lm9Pn4Rs6Tv8Yb3Hd5";

constexpr std::string_view kInstallationFolders[] = {
    "BackgroundService/unhandled",
    "BackgroundService/schedule",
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

void WriteRegistryWhenMissing(const std::string& connectionString) {
    const wq::platform::Registry registry;
    if (std::filesystem::exists(registry.SettingsFile())) {
        return;
    }
    if (connectionString.empty()) {
        throw wq::Error(wq::ErrorNumber::InvalidProcedureCall, "wqsetup",
                        "No connection string: pass one or set WQ_CONN_STR.");
    }
    const std::filesystem::path folder = std::filesystem::path(registry.SettingsFile()).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
    registry.SetStringKeyValue(wq::kInstallationKey, "CONN_STR", connectionString);
    registry.SetStringKeyValue(wq::kInstallationKey, "CRYPT_SALT", kDefaultCryptSalt);
    std::cout << "registry written: " << registry.SettingsFile() << "\n";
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

void CopyInstallationFiles() {
    const std::filesystem::path root = wq::platform::Paths::WQPath();
    for (const std::string& copied : wq::setup::CopyInstallFiles(wq::setup::InstallFilesSource(), root)) {
        std::cout << "file copied: " << (root / copied).string() << "\n";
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
void RunBackgroundPass() {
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
    if (argc > 2 || (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help"))) {
        std::cerr << "usage: wqsetup [connection string]   (default: $WQ_CONN_STR; installation root: $WQ_ROOT)\n";
        return 2;
    }
    std::string connectionString;
    if (argc == 2) {
        connectionString = argv[1];
    } else if (const char* fromEnvironment = std::getenv("WQ_CONN_STR")) {
        connectionString = fromEnvironment;
    }
    try {
        WriteRegistryWhenMissing(connectionString);
        CreateInstallationTree();
        CopyInstallationFiles();
        OpenConfigurationStore();
        SetUpDatabases();
        SetUpWebmasterLogin();
        InitializeServer();
        RunBackgroundPass();
        CheckRootSite();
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
