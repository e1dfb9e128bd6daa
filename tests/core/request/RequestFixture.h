// A small master database (the installation, site and domain tables as the schema component
// creates them) and a few site databases on the private server, for the tests of the request
// context. Shared by the test files of this folder.
#pragma once

#include "platform/registry/Registry.h"
#include "tests/support/AdminConnection.h"
#include "tests/support/LocalTime.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"

#include "platform/automation/Date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string_view>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace wq::test {

// No default database is chosen here, so the statements below name theirs in full, as in
// wq_wendquill.site.
inline void RunSql(const std::string& sql) {
    AdminConnection().Exec(sql);
}

// The file is read in binary mode, so line ends come back as they were written. A file that cannot
// be opened gives an empty text and no error; a test that expects an empty log cannot tell it from
// a missing one.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sites of the fixture: a started root, a started child, a stopped child, and a site whose
// database does not exist.
inline constexpr long kRootSite = 91001;
// The ids are written out again as literals in the INSERT statements of Create, so a changed
// constant has to be changed there too.
inline constexpr long kChildSite = 91002;
inline constexpr long kStoppedSite = 91003;
// This site has a row marked as started, yet Create makes no database for it.
inline constexpr long kMissingDbSite = 91004;

// Holds no state: both steps are static and act on the server, so whoever calls Create has to call
// Drop as well.
class MasterDatabaseEnvironment {
public:
    // Dropping first lets a run start cleanly after one that was broken off; otherwise CREATE
    // DATABASE would fail on what was left behind.
    static void Create() {
        Drop();
        RunSql("CREATE DATABASE wq_wendquill");
        RunSql(
            "CREATE TABLE wq_wendquill.installation(version DOUBLE DEFAULT 0 NOT NULL, webmasterusername VARCHAR(50) "
            "DEFAULT '' NOT NULL, webmasterpassword VARCHAR(255) DEFAULT '' NOT NULL, mailserver VARCHAR(50) DEFAULT '' "
            "NOT NULL, mailserverport INT DEFAULT 25 NOT NULL, mailserverusername VARCHAR(50) DEFAULT '' NOT NULL, "
            "mailserverpassword VARCHAR(255) DEFAULT '' NOT NULL, mailserverencryption BOOL DEFAULT 0 NOT NULL, "
            "sprelliclock VARCHAR(20) DEFAULT '' NOT NULL, reporterrors BOOL DEFAULT 0 NOT NULL, webips VARCHAR(255) "
            "DEFAULT '' NOT NULL, webports VARCHAR(100) DEFAULT '' NOT NULL, base VARCHAR(20) DEFAULT '' NOT NULL);");
        // The INSERT below names few columns, so the defaults here decide the rest: a site is
        // neither deleted nor suspended, and expires in the year 3000. True is stored as -1, which
        // BOOL can hold because MySQL makes it a TINYINT.
        RunSql(
            "CREATE TABLE wq_wendquill.site (rootsiteid BIGINT NOT NULL AUTO_INCREMENT,siteid BIGINT NOT NULL DEFAULT "
            "0,version DOUBLE DEFAULT 0 NOT NULL, sitename VARCHAR(255) DEFAULT NULL,userid INT NOT NULL DEFAULT "
            "0,suspended BOOL NOT NULL DEFAULT 0,template BOOL NOT NULL DEFAULT 0,description longtext, previewimage "
            "VARCHAR(100) NOT NULL DEFAULT '',parentsiteid INT NOT NULL DEFAULT 0, parentsiteuserid INT NOT NULL "
            "DEFAULT 0,ancestors VARCHAR(255) NOT NULL DEFAULT '',deleted BOOL NOT NULL DEFAULT 0,layoutfeatureid INT "
            "NOT NULL DEFAULT 0,creationdate DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00',expirydate DATETIME NOT "
            "NULL DEFAULT '3000-01-01 00:00:00',createdbyfeatureid INT NOT NULL DEFAULT 0,chargingplanid INT NOT NULL "
            "DEFAULT 0,autosuspended BOOL NOT NULL DEFAULT 0,upstreamautosuspended BOOL NOT NULL DEFAULT "
            "0,sitemanagerfeatureid INT NOT NULL DEFAULT 0,harddeleted BOOL NOT NULL DEFAULT 0,logonfeatureid INT NOT "
            "NULL DEFAULT 0, sitefeatureid INT NOT NULL DEFAULT 0, defaultfeatureid INT NOT NULL DEFAULT 0, "
            "transaction BOOL DEFAULT 0 NOT NULL, demo BOOL DEFAULT 0 NOT NULL, serverstarted BOOL DEFAULT 0 NOT NULL, "
            "sitestarted BOOL DEFAULT -1 NOT NULL, querycachettl INT NOT NULL DEFAULT 0, selfexport BOOL DEFAULT 0 NOT "
            "NULL, PRIMARY KEY (rootsiteid), "
            "UNIQUE KEY SiteIdIndex (siteid), INDEX deleted_idx(deleted));");
        RunSql("CREATE TABLE wq_wendquill.domain (siteid INT NOT NULL DEFAULT 0,domainname VARCHAR(100) NOT NULL "
               "DEFAULT '',ipaddress VARCHAR(15) NOT NULL DEFAULT '',tcpport INT NOT NULL DEFAULT 0,defaultdomain BOOL "
               "DEFAULT 0 NOT NULL, redirecttodefault BOOL DEFAULT 0 NOT NULL, placeholder BOOL DEFAULT 0 NOT NULL, "
               "INDEX siteidindex(siteid), INDEX domainname_idx(domainname(15)));");
        RunSql("INSERT INTO wq_wendquill.installation (version) VALUES (1.0265)");
        // The feature ids differ on purpose in where they stand: the root has just a logon feature
        // (12), the child a site manager (5) and a default feature (7) but no logon feature of its
        // own. The stopped child is the one row with sitestarted 0.
        RunSql("INSERT INTO wq_wendquill.site (siteid, parentsiteid, sitestarted, sitemanagerfeatureid, "
               "defaultfeatureid, logonfeatureid) VALUES (91001, 0, -1, 0, 0, 12), (91002, 91001, -1, 5, 7, 0), "
               "(91003, 91001, 0, 0, 0, 0), (91004, 91001, -1, 0, 0, 0)");
        // The child's default domain is the second row, a.example on port 8080, so taking the
        // first row found would give the wrong one. The other sites have no domain.
        RunSql("INSERT INTO wq_wendquill.domain (siteid, domainname, tcpport, defaultdomain) VALUES "
               "(91002, 'b.example', 443, 0), (91002, 'a.example', 8080, -1)");
        // The site databases are made empty; a test creates the tables it needs.
        for (long site : {kRootSite, kChildSite, kStoppedSite}) {
            RunSql("CREATE DATABASE wq_" + std::to_string(site));
        }
    }

    static void Drop() {
        RunSql("DROP DATABASE IF EXISTS wq_wendquill");
        // The site without a database is listed too, so one that was made for it during a run does
        // not survive into the next. IF EXISTS makes the usual absence harmless.
        for (long site : {kRootSite, kChildSite, kStoppedSite, kMissingDbSite}) {
            RunSql("DROP DATABASE IF EXISTS wq_" + std::to_string(site));
        }
    }
};

// A temporary installation root with the registry values of the test server.
class InstallationRoot : public TempFolder {
public:
    InstallationRoot() {
        ::setenv("WQ_ROOT", root_.c_str(), 1);
        ::setenv("WQ_REGISTRY", At("registry.conf").c_str(), 1);
        ::setenv("WQ_CONN_STR", BaseConnectionString().c_str(), 1);
        // The environment is set before this write, because WQ_REGISTRY has to name the file under
        // the temporary root by the time the registry is used.
        platform::Registry().SetStringKeyValue("Software\\Kestrova\\wendquill", "CRYPT_SALT",
                                               "Xy12345678901234567890ab");
    }
};

// A local time of March 2026, for a fixed clock (platform::SetClock(platform::FixedClock(...))).
inline std::chrono::system_clock::time_point LocalTime(int day, int hour, int minute = 0, int second = 0) {
    // Six arguments select the general function of the same name, so this is no recursion.
    // LocalTime(4, 9, 30) is 2026-03-04 09:30:00 local time.
    return LocalTime(2026, 3, day, hour, minute, second);
}

// Missing parent folders are made first, since opening a file in a folder that is not there would
// fail without a sound. An existing file is replaced, not appended to.
inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A suite with the master database, the site databases and a temporary installation root,
// made once for all its tests.
class RequestTest : public ::testing::Test {
protected:
    // The root comes first because it sets the connection string and the registry of the process;
    // TearDownTestSuite goes the other way round and drops the databases while the root still
    // stands.
    static void SetUpTestSuite() {
        root_ = std::make_unique<InstallationRoot>();
        MasterDatabaseEnvironment::Create();
    }
    static void TearDownTestSuite() {
        MasterDatabaseEnvironment::Drop();
        root_.reset();
    }

    // The error log of 2026-03-04, the day the suites' fixed clocks stand at.
    static std::string ErrorLog() { return ReadFile(root_->Path() / "errors" / "2026-03-04-errorlog.txt"); }

    // Null outside the suite's set-up and tear-down, so ErrorLog may be called only between the
    // two.
    static inline std::unique_ptr<InstallationRoot> root_;
};

} // namespace wq::test
