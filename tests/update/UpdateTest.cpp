// The dispatchers, the update lock, the visit's binding and the set-up program, against the
// private test server.

#include "UpdateTestSupport.h"

#include <gmock/gmock.h>

#include "core/common/NotBuilt.h"
#include "core/request/installation/Installation.h"
#include "core/sites/ISiteFeature.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Error.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace wq::test {
namespace {

using namespace wq::update;
using ::testing::HasSubstr;
using ::testing::Not;

// Fixture for the dispatcher and lock tests: it puts site and installation rows into a fresh
// master database, runs an Update against them, and reads the versions back over the separate
// admin connection. A run is driven by the version passed to it, so a test sets the stored version
// and the argument independently.
class UpdateTest : public MasterTest {
protected:
    void SetUp() override {
        MasterTest::SetUp();
        CreateMaster();
    }
    void TearDown() override {
        // An id can be listed twice when a test reuses its ids, as the batch test does, so the
        // drop has to tolerate a database that is already gone.
        for (const long siteId : siteDatabases) {
            admin->Exec("DROP DATABASE IF EXISTS wq_" + std::to_string(siteId));
        }
        MasterTest::TearDown();
    }
    // A site row; a site below the current version gets a database with a user table, which the latest
    // site-schema step changes.
    void AddSite(long siteId, double version, bool hardDeleted = false, bool transaction = false,
                 long parentSiteId = 1) {
        // A site at the current version gets a row but no database. A test that adds one therefore
        // also shows that the run does not need to open it.
        if (version < kCurrentVersion) {
            const std::string db = "wq_" + std::to_string(siteId);
            admin->Exec(
                {"DROP DATABASE IF EXISTS " + db, "CREATE DATABASE " + db,
                 "CREATE TABLE " + db + ".security(userid INT NOT NULL, password VARCHAR(50) NOT NULL DEFAULT '')"});
            siteDatabases.push_back(siteId);
        }
        std::ostringstream sql;
        // Seventeen significant digits carry a double through text and back unchanged, which lets
        // the tests compare versions with exact equality.
        sql.precision(17);
        // The flags are stored as -1 for true and 0 for false.
        sql << "INSERT INTO wq_wendquill.site(siteid, version, harddeleted, transaction, parentsiteid) VALUES("
            << siteId << ", " << version << ", " << (hardDeleted ? -1 : 0) << ", " << (transaction ? -1 : 0) << ", "
            << parentSiteId << ")";
        admin->Exec(sql.str());
    }
    double SiteVersion(long siteId) {
        return std::stod(
            admin->Scalar("SELECT version FROM wq_wendquill.site WHERE siteid = " + std::to_string(siteId)));
    }
    void SetServerVersion(double version) {
        std::ostringstream sql;
        sql.precision(17);
        sql << "UPDATE wq_wendquill.installation SET version = " << version;
        admin->Exec(sql.str());
    }
    double ServerVersion() { return std::stod(admin->Scalar("SELECT version FROM wq_wendquill.installation")); }
    std::vector<long> siteDatabases;
    // The server frees a closed connection's locks as it sees the connection go: give it a moment.
    bool LockIsFree() {
        // Fifty tries 20 ms apart give the server about one second before the lock counts as still
        // held.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (admin->Scalar("SELECT IS_FREE_LOCK('wq_update')") == "1") {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // A component whose template-user purge is counted instead of run.
    std::shared_ptr<Update> CountingUpdate(int& purges) {
        auto update = NewUpdate();
        // The lambda keeps a reference to the caller's counter, so the counter must outlive the
        // returned component.
        update->SetTemplateUserPurge([&purges] { ++purges; });
        return update;
    }
};

// The stored versions, 1.0264 for the site and 1.0 for the server, are old on purpose: if a
// dispatcher looked at them instead of its argument, it would upgrade something and the checks
// below would fail.
TEST_F(UpdateTest, CurrentOrNewerVersionsDoNothing) {
    AddSite(5, 1.0264);
    SetServerVersion(1.0);
    int purges = 0;
    for (const double version : {kCurrentVersion, 1.03}) {
        auto update = CountingUpdate(purges);
        EXPECT_TRUE(update->UpdateServer(version));
        EXPECT_TRUE(update->UpdateImportMasterData(5, version));
    }
    EXPECT_EQ(SiteVersion(5), 1.0264);
    EXPECT_EQ(ServerVersion(), 1.0);
    EXPECT_EQ(purges, 0);
    // Without a service locator the dispatchers do nothing and answer True.
    Update unconfigured;
    // 1.0 is far below the current version, so the True here comes from the missing service
    // locator and not from the version check.
    EXPECT_TRUE(unconfigured.UpdateServer(1.0));
    EXPECT_TRUE(unconfigured.UpdateSite(5, 1.0));
    EXPECT_EQ(SiteVersion(5), 1.0264);
}

TEST_F(UpdateTest, ServerRunUpgradesTheSitesInBatchesThenWritesTheServerVersion) {
    // The general log shows each batch query with its parameter bound.
    admin->Exec("SET GLOBAL log_output = 'TABLE'");
    struct Case {
        long sites;
        long batches;
    };
    // The expected counts fit batches of 30. 29 sites make one short batch, which ends the run; 30
    // fill a batch, so a second query is needed to find nothing more; 31 leave one site for the
    // second query.
    for (const Case c : {Case{29, 1}, Case{30, 2}, Case{31, 2}}) {
        SCOPED_TRACE(std::to_string(c.sites) + " sites");
        // Ids start again at 10 in each case, so the rows of the previous case must go first.
        // AddSite recreates the databases of the same name itself.
        admin->Exec("DELETE FROM wq_wendquill.site");
        // Sites to upgrade, with sites that the run must skip between them.
        long id = 10;
        for (long i = 0; i < c.sites; ++i) {
            AddSite(id++, 1.0264);
            // This holds for i = 3, 10, 17 and 24, so each of the three cases gets four groups of
            // skipped sites. The checks compute the same number as (sites + 3) / 7, for example
            // (29 + 3) / 7 = 4.
            if (i % 7 == 3) {
                AddSite(id++, 1.0264, true, false);
                AddSite(id++, 1.0264, false, true);
                AddSite(id++, kCurrentVersion);
            }
        }
        // The previous case ended by writing the current version, so the old one has to be put
        // back.
        SetServerVersion(1.0264);
        // Logging is off while the table is emptied and goes on just before the run, so that the
        // inserts above stay out of the count.
        admin->Exec("SET GLOBAL general_log = 0");
        admin->Exec("TRUNCATE TABLE mysql.general_log");
        admin->Exec("SET GLOBAL general_log = 1");
        int purges = 0;
        EXPECT_TRUE(CountingUpdate(purges)->UpdateServer(1.0264));
        // Logging stops before the checks, which keeps their own queries out of the table they
        // read.
        admin->Exec("SET GLOBAL general_log = 0");

        // A prepared statement is also logged once as Prepare, with its placeholder. Counting just
        // Query and Execute rows gives one row for each time the batch query really ran.
        EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM mysql.general_log WHERE command_type IN ('Query', 'Execute') AND "
                                "argument LIKE 'SELECT siteid, version FROM wq_wendquill.site WHERE siteid >%'"),
                  std::to_string(c.batches));
        // Upgraded sites plus the one already current site of each group: 29 + 4 = 33 in the first
        // case.
        EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.site WHERE version = 1.0281 AND harddeleted = 0 AND "
                                "transaction = 0"),
                  std::to_string(c.sites + (c.sites + 3) / 7));
        // The hard-deleted and the transaction site of each group keep their old version: 2 * 4 =
        // 8 rows.
        EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.site WHERE version = 1.0264"),
                  std::to_string(2 * ((c.sites + 3) / 7)));
        EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.site WHERE version = 1.0264 AND harddeleted = 0 AND "
                                "transaction = 0"),
                  "0");
        // 1.0281 round-trips through the DOUBLE columns.
        EXPECT_EQ(SiteVersion(10), kCurrentVersion);
        EXPECT_EQ(ServerVersion(), kCurrentVersion);
        EXPECT_EQ(purges, 0);
    }
    // The log settings are global to the server and outlive this test's databases, so the table is
    // emptied and the output put back by hand.
    admin->Exec("TRUNCATE TABLE mysql.general_log");
    admin->Exec("SET GLOBAL log_output = 'FILE'");
}

// Sites are upgraded in order of id and each version is written as its site finishes, while the
// server version is written last. A stop at site 3 thus leaves 1 and 2 done, 4 untouched and the
// server still marked old, which is what makes a rerun possible.
TEST_F(UpdateTest, AnInterruptedRunKeepsFinishedSitesAndTheOldServerVersion) {
    AddSite(1, 1.0264);
    AddSite(2, 1.0264);
    AddSite(3, 1.0); // a bare database of a version whose steps need the tables it lacks: the run stops here
    AddSite(4, 1.0264);
    SetServerVersion(1.0264);
    EXPECT_THROW(NewUpdate()->UpdateServer(1.0264), Error) << "the run went past a site it could not finish";
    EXPECT_EQ(SiteVersion(1), kCurrentVersion);
    EXPECT_EQ(SiteVersion(2), kCurrentVersion);
    EXPECT_EQ(SiteVersion(3), 1.0);
    EXPECT_EQ(SiteVersion(4), 1.0264);
    EXPECT_EQ(ServerVersion(), 1.0264);
    EXPECT_TRUE(LockIsFree());

    // A rerun, once the site no longer needs them, continues with the sites still below.
    admin->Exec("UPDATE wq_wendquill.site SET version = 1.0264 WHERE siteid = 3");
    // Sites 1 and 2 are already current and are passed over; the run has 3 and 4 left to do.
    EXPECT_TRUE(NewUpdate()->UpdateServer(1.0264));
    for (long site : {1, 2, 3, 4}) {
        EXPECT_EQ(SiteVersion(site), kCurrentVersion) << site;
    }
    EXPECT_EQ(ServerVersion(), kCurrentVersion);
}

// Upgrading one site changes its database but leaves both stored versions alone; recording a
// version belongs to the server run.
TEST_F(UpdateTest, SiteOperationsWriteNoVersion) {
    AddSite(7, 1.0264);
    SetServerVersion(1.0264);
    auto update = NewUpdate();
    // Site ids of zero or below are refused with False, not with an error.
    EXPECT_FALSE(update->UpdateImportMasterData(0, 1.0264));
    EXPECT_FALSE(update->UpdateImportMasterData(-3, 1.0264));
    EXPECT_TRUE(update->UpdateImportMasterData(7, 1.0264));
    EXPECT_TRUE(update->UpdateSite(7, 1.0264));
    EXPECT_EQ(SiteVersion(7), 1.0264);
    EXPECT_EQ(ServerVersion(), 1.0264);
    // a failing site operation writes none either (the bare database lacks the tables its old version's steps read)
    EXPECT_THROW(update->UpdateSite(7, 1.0), Error);
    EXPECT_EQ(SiteVersion(7), 1.0264);
    EXPECT_TRUE(LockIsFree());
}

// The limit is exclusive: 1.0041 itself does not purge, 1.004 does. The second call purges
// whatever the first one stored, because the version passed in is what counts.
TEST_F(UpdateTest, TemplateUsersArePurgedOnlyForServersBelow1_0041) {
    SetServerVersion(1.004);
    int purges = 0;
    EXPECT_TRUE(CountingUpdate(purges)->UpdateServer(1.0041));
    EXPECT_EQ(purges, 0);
    EXPECT_TRUE(CountingUpdate(purges)->UpdateServer(1.004));
    EXPECT_EQ(purges, 1);

    // Through the sites manager: the user-groups manager empties the groups of a live template site
    // (this one has no database, so there is nothing to empty) and the run goes on to the end.
    AddSite(7, kCurrentVersion);
    admin->Exec("UPDATE wq_wendquill.site SET template = -1 WHERE siteid = 7");
    SetServerVersion(1.004);
    EXPECT_TRUE(NewUpdate()->UpdateServer(1.004));
    // The server version is written at the end of a run, so a higher value shows that the purge
    // did not stop it.
    EXPECT_GT(ServerVersion(), 1.004);
}

TEST_F(UpdateTest, ARunWaitsBoundedlyForTheLockAndAlwaysReleasesIt) {
    AddSite(3, 1.0264);
    SetServerVersion(1.0264);
    // A named lock belongs to the connection that took it, so a competing holder needs a
    // connection of its own.
    AdminConnection holder;
    ASSERT_EQ(holder.Scalar("SELECT GET_LOCK('wq_update', 0)"), "1");
    auto update = NewUpdate();
    // A short wait keeps the test quick; the holder does not let go, so the run must give up after
    // about one second.
    update->LockWaitSeconds(1);
    try {
        update->UpdateServer(1.0264);
        ADD_FAILURE() << "the run did not wait for the lock";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), kErrorUpdateLocked);
    }
    // Creating the master database takes the same lock, so it is refused as well while another
    // connection holds it.
    EXPECT_THROW(update->CreateCoreDb(), Error);
    EXPECT_EQ(SiteVersion(3), 1.0264);
    EXPECT_EQ(ServerVersion(), 1.0264);

    holder.Exec("DO RELEASE_LOCK('wq_update')");
    // The same component succeeds now: a refused lock leaves the visit usable, unlike the failed
    // statement in the next test.
    EXPECT_TRUE(update->UpdateServer(1.0264));
    EXPECT_EQ(SiteVersion(3), kCurrentVersion);
    // Released at the end of the run, while the visit's connection is still open.
    EXPECT_TRUE(LockIsFree());
}

TEST_F(UpdateTest, AFailedStatementEndsTheRunAndFreesTheLock) {
    AddSite(3, 1.0264);
    SetServerVersion(1.0264);
    // The batch query then fails on the server.
    admin->Exec("ALTER TABLE wq_wendquill.site DROP COLUMN transaction");
    auto update = NewUpdate();
    EXPECT_THROW(update->UpdateServer(1.0264), Error);
    // The newest entry is the visit behind the component created above; the failed statement has
    // shut it down.
    EXPECT_TRUE(visits.back()->IsShutDown());
    EXPECT_EQ(SiteVersion(3), 1.0264);
    EXPECT_EQ(ServerVersion(), 1.0264);
    // The visit closed its connection, and the server released the lock with it.
    EXPECT_TRUE(LockIsFree());
}

// A site feature answering from a fixed map, so the cart sequence can be tested without a site or
// a database. A name that is not in the map gives an empty Variant, which stands for a setting
// that was never made.
class FakeFeature : public ISiteFeature {
public:
    explicit FakeFeature(std::map<std::string, platform::Variant> settings) : settings_(std::move(settings)) {}
    platform::Variant GetSetting(std::string_view name) override {
        auto it = settings_.find(std::string(name));
        return it == settings_.end() ? platform::Variant() : it->second;
    }
    void ShutDown() override {}

private:
    std::map<std::string, platform::Variant> settings_;
};

// The table shows the rules. 6 is in each result, n adds 0, o adds 1, and a adds 1 to 5 without
// repeating the 1 when o is set too. True, -1 and the text "-1" switch a setting on, whereas 1,
// "yes", False and a missing value do not, so the sixth case gives "0,6,9" with no 10 for t.
TEST(CartFieldSequenceTest, FollowsTheSettingsInTheirOrder) {
    struct Case {
        std::map<std::string, platform::Variant> settings;
        const char* expected;
    };
    const platform::Variant yes(true);
    const Case cases[] = {
        {{}, "6"},
        {{{"n", yes}, {"o", yes}, {"a", yes}, {"c", yes}, {"p", yes}, {"e", yes}, {"t", yes}},
         "0,1,2,3,4,5,6,7,8,9,10"},
        {{{"o", yes}}, "1,6"},
        {{{"a", yes}}, "1,2,3,4,5,6"},
        {{{"c", yes}, {"p", yes}}, "6,7,8"},
        {{{"n", platform::Variant(-1L)}, {"e", platform::Variant("-1")}, {"t", platform::Variant(1L)}}, "0,6,9"},
        {{{"n", platform::Variant(false)}, {"t", platform::Variant("yes")}}, "6"},
    };
    // No service locator is needed, since the sequence depends on nothing but the feature and the
    // setting names passed in.
    Update update;
    for (const Case& c : cases) {
        FakeFeature feature(c.settings);
        EXPECT_EQ(update.CreateCartFieldSequence(feature, "n", "o", "a", "c", "p", "e", "t"), c.expected);
    }
}

// The core library names the schema version it was built with: "<major>.0.<revision>", and for the installer the
// revision in four digits.
TEST(VersionTest, TheCoreLibrarysVersionIsTheCurrentSchemaVersion) {
    const long major = static_cast<long>(kCurrentVersion);
    // The subtraction is inexact in binary and may land just below a whole number, so it is
    // rounded: 1.0281 gives 281, where cutting off could give 280. The expected texts are then
    // "1.0.281" and, for the installer, "1.0.0281".
    const long revision = std::lround((kCurrentVersion - major) * 10000);
    char msi[32];
    std::snprintf(msi, sizeof msi, "%ld.0.%04ld", major, revision);
    Visit visit;
    visit.ShutDown();
    EXPECT_EQ(visit.Version(), std::to_string(major) + ".0." + std::to_string(revision));
    EXPECT_EQ(visit.MsiVersion(), msi);
}

// ---------------------------------------------------------------- the visit's binding

class VisitBindingTest : public MasterTest {};

// Goes through the visit, which creates the update component by its registered class name, instead
// of calling the component directly as the tests above do.
TEST_F(VisitBindingTest, CreatesAndUpgradesThroughTheClassFactory) {
    auto visit = NewVisit();
    visits.push_back(visit);
    EXPECT_TRUE(visit->CreateCoreDb());
    // The second call finds the database in place and answers False, so the result tells whether
    // this call created it.
    EXPECT_FALSE(visit->CreateCoreDb());
    EXPECT_TRUE(visit->DoUpdates());

    admin->Exec("INSERT INTO wq_wendquill.site(siteid, version, parentsiteid) VALUES(4, 1.0264, 1)");
    admin->Exec({"DROP DATABASE IF EXISTS wq_4", "CREATE DATABASE wq_4",
                 "CREATE TABLE wq_4.security(userid INT NOT NULL, password VARCHAR(50) NOT NULL DEFAULT '')"});
    admin->Exec("UPDATE wq_wendquill.installation SET version = 1.0264");
    auto second = NewVisit();
    visits.push_back(second);
    // This read is needed for the check after the update: it makes the visit cache the
    // installation at its old version, so a cache that was not dropped would still show 1.0264.
    EXPECT_EQ(second->Installation()->Version(), 1.0264);
    EXPECT_TRUE(second->DoUpdates());
    // The cached installation was dropped: the next use reads the new version.
    EXPECT_EQ(second->Installation()->Version(), kCurrentVersion);
    EXPECT_EQ(std::stod(admin->Scalar("SELECT version FROM wq_wendquill.site WHERE siteid = 4")), kCurrentVersion);
    // The latest site step widens the column from 50 to 255 characters and must keep its empty
    // default and NOT NULL.
    EXPECT_EQ(probe.Column("wq_4", "security", "password"), "varchar(255)|''|NO");
    // This fixture keeps no list of site databases, so the test drops its own.
    admin->Exec("DROP DATABASE wq_4");
}

TEST_F(VisitBindingTest, AnUnregisteredComponentRaises429) {
    auto visit = NewVisit();
    visits.push_back(visit);
    // The visit already exists at this point; the component is looked up when an operation needs
    // it, so removing the registration still takes effect.
    ASSERT_TRUE(platform::ClassFactory::Unregister("wqUpdate.Update"));
    try {
        visit->CreateCoreDb();
        ADD_FAILURE() << "no error without the registration";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), ErrorNumber::CannotCreateObject);
    }
    // An object of another class under the ProgID is refused the same way.
    platform::ClassFactory::Register("wqUpdate.Update", [] { return std::make_shared<platform::Object>(); });
    try {
        visit->DoUpdates();
        ADD_FAILURE() << "no error for a foreign object";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), ErrorNumber::CannotCreateObject);
    }
    // Registrations are shared by the whole process, so the real class must be put back for the
    // tests that follow. The same visit then works, which shows that the earlier failures were not
    // remembered.
    RegisterClasses();
    EXPECT_TRUE(visit->CreateCoreDb());
}

// ---------------------------------------------------------------- the set-up program

class SetupProgramTest : public MasterTest {
protected:
    void SetUp() override {
        MasterTest::SetUp();
        admin->Exec("DROP DATABASE IF EXISTS wq_logs");
        DropSiteDatabases();
        root = std::filesystem::path(TestRoot()) / "installation";
        std::filesystem::remove_all(root);
    }
    void TearDown() override {
        admin->Exec("DROP DATABASE IF EXISTS wq_logs");
        DropSiteDatabases();
        std::filesystem::remove_all(root);
        MasterTest::TearDown();
    }
    // The site databases the set-up made (its root site's).
    void DropSiteDatabases() {
        // The pattern accepts digits alone after the prefix, so wq_logs and wq_wendquill are not
        // touched here.
        for (const std::string& name : admin->Rows("SELECT schema_name FROM information_schema.schemata WHERE "
                                                   "schema_name REGEXP '^wq_[0-9]+$'")) {
            admin->Exec("DROP DATABASE IF EXISTS " + name);
        }
    }
    // Runs the program with the installation root and, unless empty, a connection string
    // argument; WQ_CONN_STR is not passed on, so the registry file is what it reads.
    int Run(const std::string& argument, const std::string& environment = {}) {
        // The output goes to a file beside the root, not inside it: the root may not exist yet,
        // and the file would otherwise show up in Tree. Each run overwrites it, so it holds the
        // output of the latest run.
        const std::string command = "env -u WQ_CONN_STR -u WQ_REGISTRY " + environment + " WQ_ROOT='" + root.string() +
                                    "' '" + WQSETUP_PROGRAM + "'" + (argument.empty() ? "" : " '" + argument + "'") +
                                    " >'" + (root.string() + ".out") + "' 2>&1";
        // Zero means the program ran and ended with exit code 0. Other values are a raw status, so
        // the tests compare with zero only.
        return std::system(command.c_str());
    }
    std::vector<std::string> Tree() {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            entries.push_back(std::filesystem::relative(entry.path(), root).string());
        }
        // Directory iteration has no fixed order, so two listings can be compared only after
        // sorting.
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    // A missing or empty file gives an empty string, so a check on the text fails instead of the
    // read.
    std::string Registry() {
        std::ifstream in(root / "registry.conf");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path root;
};

TEST_F(SetupProgramTest, SetsUpTheInstallationOnceAndChangesNothingTheSecondTime) {
    ASSERT_EQ(Run(BaseConnectionString()), 0);

    const std::string registry = Registry();
    EXPECT_THAT(registry, HasSubstr("\"CONN_STR\"=\"" + BaseConnectionString() + "\""));
    EXPECT_THAT(registry, HasSubstr("\"CRYPT_SALT\"=\""));
    for (const char* folder :
         {"BackgroundService/unhandled", "BackgroundService/schedule", "wwwroot/sites", "wwwroot/v/images/SitePreview",
          "sites_secure/querycache", "sites_secure/SiteImports", "sites_secure/SiteExports", "templates", "components",
          "scripts", "errors", "MailDrop/BadMail", "metabase"}) {
        EXPECT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
    }
    // The web-server configuration store: the service, the default pool and the compression scheme.
    for (const char* document :
         {"W3SVC.xml", "W3SVC/AppPools/DefaultAppPool.xml", "W3SVC/Filters/Compression/gzip.xml"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(root / "metabase" / document)) << document;
    }
    EXPECT_TRUE(probe.HasDatabase("wq_logs"));
    EXPECT_TRUE(probe.HasDatabase("wq_wendquill"));
    EXPECT_EQ(std::stod(admin->Scalar("SELECT version FROM wq_wendquill.installation")), kCurrentVersion);
    // The repository's installation files.
    for (const char* file : {"components/DefaultProperties/DefaultSettings.xml", "components/logon/settings.xml",
                             "wwwroot/TagStyle.xml"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(root / file)) << file;
    }

    const auto tree = Tree();
    // The time catches a rewrite with identical text, which comparing the contents would miss.
    const auto registryTime = std::filesystem::last_write_time(root / "registry.conf");
    const std::string service = FileContents(root / "metabase" / "W3SVC.xml");
    const auto shape = probe.Shape("wq_wendquill");
    const auto installation = admin->Rows("SELECT * FROM wq_wendquill.installation");
    const auto words = admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.englishword");

    // The second run, without an argument: it reads the registry it wrote.
    ASSERT_EQ(Run(""), 0);
    EXPECT_EQ(Tree(), tree);
    // Equal text also means that the salt was kept and not generated again.
    EXPECT_EQ(Registry(), registry);
    EXPECT_EQ(std::filesystem::last_write_time(root / "registry.conf"), registryTime);
    EXPECT_EQ(FileContents(root / "metabase" / "W3SVC.xml"), service);
    EXPECT_EQ(probe.Shape("wq_wendquill"), shape);
    EXPECT_EQ(admin->Rows("SELECT * FROM wq_wendquill.installation"), installation);
    EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.englishword"), words);
}

TEST_F(SetupProgramTest, EndsWithABackgroundPassThatHandlesTheQueuedRequests) {
    ASSERT_EQ(Run(BaseConnectionString()), 0);
    // A request queued before the next run: a page asked for a site folder to be packed.
    std::filesystem::create_directories(root / "wwwroot/sites/7");
    std::ofstream(root / "wwwroot/sites/7/a.txt") << "alpha";
    // The unnamed stream is destroyed at the end of the statement, so the request is complete on
    // disk before the program starts. Its paths are relative to the installation root.
    std::ofstream(root / "BackgroundService/1.xml")
        << "<Zip src=\"wwwroot/sites/7\" obj=\"sites_secure/SiteExports/7.zip\" />";

    ASSERT_EQ(Run(""), 0);
    // A handled request is removed. Together with the empty unhandled folder below, this tells a
    // finished request from one that was merely set aside.
    EXPECT_FALSE(std::filesystem::exists(root / "BackgroundService/1.xml"));
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "sites_secure/SiteExports/7.zip"));
    EXPECT_TRUE(std::filesystem::is_empty(root / "BackgroundService/unhandled"));
    EXPECT_TRUE(std::filesystem::is_empty(root / "errors")) << "nothing was reported";
}

TEST_F(SetupProgramTest, CopiesTheInstallationFilesThatAreMissingOrDifferAndLeavesTheOthers) {
    // An installation set up from the repository's files, then run with another source.
    ASSERT_EQ(Run(BaseConnectionString()), 0);
    TempFolder source;
    source.Put("components/x/settings.xml", "<settings/>");
    source.Put("wwwroot/new.txt", "new");
    std::filesystem::create_directories(root / "components" / "x");
    // Same path as in the source but other contents, so this file must be replaced; new.txt covers
    // the file that is missing altogether.
    std::ofstream(root / "components" / "x" / "settings.xml") << "<old/>";
    std::ofstream(root / "own.txt") << "mine";
    // The given source has no such file, so this edit must survive even though the repository's
    // copy differs from it.
    std::ofstream(root / "wwwroot" / "TagStyle.xml") << "<changed/>";
    const std::string environment = "WQ_INSTALL_FILES='" + source.Path().string() + "'";
    ASSERT_EQ(Run("", environment), 0);
    const std::string output = FileContents(root.string() + ".out");
    EXPECT_THAT(output, HasSubstr("file copied: " + (root / "components/x/settings.xml").string()));
    EXPECT_THAT(output, HasSubstr("file copied: " + (root / "wwwroot/new.txt").string()));
    EXPECT_EQ(FileContents(root / "components" / "x" / "settings.xml"), "<settings/>");
    EXPECT_EQ(FileContents(root / "own.txt"), "mine");
    EXPECT_EQ(FileContents(root / "wwwroot" / "TagStyle.xml"), "<changed/>") << "only the given source is copied";

    // Source and installation now agree, so a further run has nothing to copy.
    ASSERT_EQ(Run("", environment), 0);
    EXPECT_THAT(FileContents(root.string() + ".out"), Not(HasSubstr("file copied")));
}

TEST_F(SetupProgramTest, WithoutAConnectionStringItStopsBeforeDoingAnything) {
    // SetUp removed the root, so there is no registry file to fall back on and the program has no
    // connection string from any source.
    EXPECT_NE(Run(""), 0);
    EXPECT_FALSE(std::filesystem::exists(root / "registry.conf"));
    EXPECT_FALSE(probe.HasDatabase("wq_wendquill"));
}

} // namespace
} // namespace wq::test
