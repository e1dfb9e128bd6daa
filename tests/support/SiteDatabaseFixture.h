#pragma once
// Master and site databases on the private test server, made through the system's own routines,
// for every test that needs a site. The connection comes from WQ_TEST_CONN_STR (set by the test
// scripts); visits read it as their CONN_STR setting through WQ_CONN_STR, and WQ_ROOT points at
// a temporary installation folder removed when the process ends, which holds the repository's
// installation files (install/, copied as the set-up copies them).
//
// The database names are fixed, so the master database is made afresh and dropped again: never
// point WQ_TEST_CONN_STR at a server whose data matters.
//
// Typical use: SiteDatabaseTest as the base of a suite, which makes the master database and one
// fresh site database (SiteId()) for the suite, SiteVisit(SiteId()) for a visit on it, or the
// static helpers for more sites, and Admin() for statements and questions of the test's own.
// Making a site database takes a fraction of a second.

#include "core/request/visit/Visit.h"
#include "tests/support/AdminConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace wq::test {

// A visit that is shut down when it goes out of scope.
class ScopedVisit {
public:
    explicit ScopedVisit(std::shared_ptr<Visit> visit) : visit_(std::move(visit)) {}
    ScopedVisit(ScopedVisit&&) = default;
    ScopedVisit& operator=(ScopedVisit&&) = default;
    ~ScopedVisit() {
        if (visit_ && !visit_->IsShutDown()) {
            visit_->ShutDown();
        }
    }
    Visit* operator->() const { return visit_.get(); }
    Visit& operator*() const { return *visit_; }
    Visit* get() const { return visit_.get(); }

private:
    std::shared_ptr<Visit> visit_;
};

class SiteDatabaseFixture {
public:
    // Sets WQ_CONN_STR and WQ_ROOT for the visits of this process, copies the installation files
    // into the folder, registers the update component with the class factory and opens the
    // web-server configuration store in the installation's "metabase" folder (once). Returns the
    // installation folder.
    static std::string UseTestInstallation();

    // Makes the master database wq_wendquill afresh (any earlier one is dropped) through the
    // update component's CreateCoreDb, as an installation is set up.
    static void CreateMasterDatabase();
    static void DropMasterDatabase();

    // A background visit bound to no site: its database is the master database.
    static ScopedVisit MasterVisit();
    // A visit configured for the site (Configure2): its database is wq_<siteId>.
    static ScopedVisit SiteVisit(long siteId);
    // A visit of the background service's job run (Configure3 without the dispatcher, so the due
    // scheduled tasks have run), bound to no site.
    static ScopedVisit BackgroundVisit();
    // Every error report the visits of the process have written to the installation's errors
    // folder ("" when none).
    static std::string ErrorReports();

    // The site's master row and, through Sites.CreateSiteDatabase on a master visit, its
    // database; any earlier database of the id is dropped first. Returns the seconds it took.
    static double CreateSite(long siteId);
    // Adds the master row of a site whose database is made some other way.
    static void AddSiteRow(long siteId);
    // Drops wq_<siteId> and the site's master row.
    static void DropSite(long siteId);
    static void DropDatabase(std::string_view name);

    // The process's own connection to the server, outside any visit, opened on first use.
    static AdminConnection& Admin();
};

// Base of a suite that works on one fresh site database: the master database and wq_<SiteId()>
// are made once for the suite and dropped after it.
class SiteDatabaseTest : public ::testing::Test {
protected:
    static constexpr long SiteId() { return 91001; }
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Seconds the suite's site database took to make.
    static double CreationSeconds();
};

// Base of a suite whose tests also work on a second site: wq_<OtherSiteId()> is made and dropped with the suite's.
class TwoSiteDatabaseTest : public SiteDatabaseTest {
protected:
    static constexpr long OtherSiteId() { return 91002; }
    static void SetUpTestSuite() {
        SiteDatabaseTest::SetUpTestSuite();
        SiteDatabaseFixture::CreateSite(OtherSiteId());
    }
    static void TearDownTestSuite() {
        SiteDatabaseFixture::DropSite(OtherSiteId());
        SiteDatabaseTest::TearDownTestSuite();
    }
};

} // namespace wq::test
