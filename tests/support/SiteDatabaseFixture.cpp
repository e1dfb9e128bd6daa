/*
 * Builds and removes the test databases by running the system's own visits against a temporary
 * installation. The helpers that make visits go through UseTestInstallation first, so the
 * environment is in place before a visit is configured. Site rows live in the master database,
 * which therefore has to exist before a site is created. Raw SQL goes through one shared admin
 * connection, while database creation goes through a master visit whose state tells whether it
 * worked.
 */
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/SchemaProbe.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"

#include "core/sites/Sites.h"
#include "platform/automation/Dictionary.h"
#include "platform/iis/Metabase.h"
#include "setup/InstallFiles.h"
#include "update/Update.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace wq::test {

namespace {

// The installation folder of the process, removed when it ends.
std::optional<TempFolder>& InstallationRoot() {
    // The empty optional doubles as the "not set up yet" mark that UseTestInstallation tests.
    static std::optional<TempFolder> root;
    return root;
}

} // namespace

std::string SiteDatabaseFixture::UseTestInstallation() {
    if (!InstallationRoot()) {
        ::setenv("WQ_ROOT", InstallationRoot().emplace().Path().c_str(), 1);
        setup::CopyInstallFiles(setup::InstallFilesSource(), InstallationRoot()->Path());
        setup::LinkScriptPrograms(InstallationRoot()->Path());
        ::setenv("WQ_CONN_STR", BaseConnectionString().c_str(), 1);
        ::unsetenv("WQ_REGISTRY");
        update::RegisterClasses();
        // The web-server configuration store, as the set-up makes it.
        platform::iis::Metabase(InstallationRoot()->At("metabase"));
    }
    return InstallationRoot()->Path().string();
}

void SiteDatabaseFixture::CreateMasterDatabase() {
    UseTestInstallation();
    DropMasterDatabase();
    auto visit = MasterVisit();
    // CreateCoreDb runs first, so IsShutDown also catches a visit that was shut down during the
    // creation.
    if (!visit->CreateCoreDb() || visit->IsShutDown()) {
        throw std::runtime_error("creating the master database failed");
    }
}

void SiteDatabaseFixture::DropMasterDatabase() {
    DropDatabase("wq_wendquill");
}

ScopedVisit SiteDatabaseFixture::MasterVisit() {
    UseTestInstallation();
    auto visit = std::make_shared<Visit>();
    visit->Configure4();
    return ScopedVisit(std::move(visit));
}

ScopedVisit SiteDatabaseFixture::SiteVisit(long siteId) {
    UseTestInstallation();
    auto visit = std::make_shared<Visit>();
    visit->Configure2(siteId);
    return ScopedVisit(std::move(visit));
}

ScopedVisit SiteDatabaseFixture::BackgroundVisit() {
    UseTestInstallation();
    auto visit = std::make_shared<Visit>();
    long siteId = 0;
    long featureId = 0;
    long token = 0;
    bool runRequests = false;
    std::shared_ptr<platform::Dictionary> info;
    visit->Configure3(siteId, featureId, info, token, runRequests);
    return ScopedVisit(std::move(visit));
}

std::string SiteDatabaseFixture::ErrorReports() {
    const std::filesystem::path folder = std::filesystem::path(UseTestInstallation()) / "errors";
    std::string text;
    // The directory iterator throws on a folder that does not exist, so no folder gives "". Its
    // order is unspecified: the reports do not come by time.
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            text += FileContents(entry.path());
        }
    }
    return text;
}

void SiteDatabaseFixture::AddSiteRow(long siteId) {
    const std::string id = std::to_string(siteId);
    // Deleting first lets the same id be added again. For 91001 the row gets the name 'Test site
    // 91001' and the ancestors ',0,91001,'.
    Admin().Exec({"DELETE FROM wq_wendquill.site WHERE siteid = " + id,
                  "INSERT INTO wq_wendquill.site(siteid, sitename, ancestors) VALUES(" + id + ", 'Test site " + id +
                      "', ',0," + id + ",')"});
}

double SiteDatabaseFixture::CreateSite(long siteId) {
    DropDatabase("wq_" + std::to_string(siteId));
    AddSiteRow(siteId);
    auto visit = MasterVisit();
    // The clock starts after the drop, the row and the visit, so only CreateSiteDatabase is timed.
    const auto start = std::chrono::steady_clock::now();
    visit->Sites()->CreateSiteDatabase(siteId);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Failure is read from the visit's state, as a shutdown or an error code.
    if (visit->IsShutDown() || visit->ErrorCode() != ShutDownReasonNone) {
        throw std::runtime_error("creating the database of site " + std::to_string(siteId) + " failed");
    }
    return took.count();
}

void SiteDatabaseFixture::DropSite(long siteId) {
    DropDatabase("wq_" + std::to_string(siteId));
    // Without the master database the DELETE would fail, so a site can be dropped after it too.
    if (SchemaProbe().HasDatabase("wq_wendquill")) {
        Admin().Exec("DELETE FROM wq_wendquill.site WHERE siteid = " + std::to_string(siteId));
    }
}

void SiteDatabaseFixture::DropDatabase(std::string_view name) {
    // The name goes into the statement unquoted, so it must be a plain identifier such as
    // wq_91001.
    Admin().Exec("DROP DATABASE IF EXISTS " + std::string(name));
}

AdminConnection& SiteDatabaseFixture::Admin() {
    // One session serves all callers, which LAST_INSERT_ID() in a later statement depends on.
    static AdminConnection admin;
    return admin;
}

// ---------------------------------------------------------------- SiteDatabaseTest

namespace {
// Holds the time of the latest suite set up, 0 before the first.
double gCreationSeconds = 0;
}

void SiteDatabaseTest::SetUpTestSuite() {
    SiteDatabaseFixture::CreateMasterDatabase();
    gCreationSeconds = SiteDatabaseFixture::CreateSite(SiteId());
}

void SiteDatabaseTest::TearDownTestSuite() {
    // The site goes first, while the master database still holds its row.
    SiteDatabaseFixture::DropSite(SiteId());
    SiteDatabaseFixture::DropMasterDatabase();
}

double SiteDatabaseTest::CreationSeconds() {
    return gCreationSeconds;
}

} // namespace wq::test
