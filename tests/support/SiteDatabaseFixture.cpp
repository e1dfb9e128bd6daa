#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"

#include "core/request/data/DB.h"
#include "core/sites/Sites.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "update/Update.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace wq::testing {

namespace {

// The installation folder of the process, removed when it ends.
std::optional<test::TempFolder>& InstallationRoot() {
    static std::optional<test::TempFolder> root;
    return root;
}

std::unique_ptr<platform::Connection> Server() {
    const std::string base = test::BaseConnectionString();
    if (base.empty()) {
        throw std::runtime_error("WQ_TEST_CONN_STR is not set (run the tests through ./wq test)");
    }
    auto connection = std::make_unique<platform::Connection>();
    connection->Open(base);
    return connection;
}

} // namespace

void SiteDatabaseFixture::UseTestInstallation() {
    if (InstallationRoot()) {
        return;
    }
    ::setenv("WQ_ROOT", InstallationRoot().emplace().Path().c_str(), 1);
    ::setenv("WQ_CONN_STR", test::BaseConnectionString().c_str(), 1);
    ::unsetenv("WQ_REGISTRY");
    update::RegisterClasses();
}

void SiteDatabaseFixture::CreateMasterDatabase() {
    UseTestInstallation();
    DropMasterDatabase();
    auto visit = MasterVisit();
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

void SiteDatabaseFixture::AddSiteRow(long siteId) {
    Execute("DELETE FROM wq_wendquill.site WHERE siteid = " + std::to_string(siteId));
    Execute("INSERT INTO wq_wendquill.site(siteid, sitename, ancestors) VALUES(" + std::to_string(siteId) +
            ", 'Test site " + std::to_string(siteId) + "', ',0," + std::to_string(siteId) + ",')");
}

double SiteDatabaseFixture::CreateSite(long siteId) {
    DropDatabase("wq_" + std::to_string(siteId));
    AddSiteRow(siteId);
    auto visit = MasterVisit();
    const auto start = std::chrono::steady_clock::now();
    visit->Sites()->CreateSiteDatabase(siteId);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (visit->IsShutDown() || visit->ErrorCode() != ShutDownReasonNone) {
        throw std::runtime_error("creating the database of site " + std::to_string(siteId) + " failed");
    }
    return took.count();
}

void SiteDatabaseFixture::DropSite(long siteId) {
    DropDatabase("wq_" + std::to_string(siteId));
    if (Scalar("SHOW DATABASES LIKE 'wq_wendquill'") == "wq_wendquill") {
        Execute("DELETE FROM wq_wendquill.site WHERE siteid = " + std::to_string(siteId));
    }
}

void SiteDatabaseFixture::DropDatabase(std::string_view name) {
    Execute("DROP DATABASE IF EXISTS " + std::string(name));
}

void SiteDatabaseFixture::Execute(std::string_view sql) {
    Server()->Execute(sql);
}

std::shared_ptr<platform::Recordset> SiteDatabaseFixture::Query(std::string_view sql) {
    return Server()->Execute(sql);
}

std::string SiteDatabaseFixture::Scalar(std::string_view sql) {
    auto rs = Query(sql);
    if (!rs || rs->State() != platform::adStateOpen || rs->Eof()) {
        return {};
    }
    const auto& value = rs->Fields()[std::size_t{0}].Value();
    return value.IsNull() ? std::string() : platform::CStr(value);
}

// ---------------------------------------------------------------- SiteDatabaseTest

namespace {
double gCreationSeconds = 0;
}

void SiteDatabaseTest::SetUpTestSuite() {
    SiteDatabaseFixture::CreateMasterDatabase();
    gCreationSeconds = SiteDatabaseFixture::CreateSite(SiteId());
}

void SiteDatabaseTest::TearDownTestSuite() {
    SiteDatabaseFixture::DropSite(SiteId());
    SiteDatabaseFixture::DropMasterDatabase();
}

double SiteDatabaseTest::CreationSeconds() {
    return gCreationSeconds;
}

} // namespace wq::testing
