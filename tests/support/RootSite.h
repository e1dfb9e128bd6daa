// The root site as the installation set-up makes it: Sites.InitializeServer on a server without sites, with a fresh
// master and log database, the installation's salt and the webmaster's login, and the site taken out of its
// transaction (its queued start would do that; the tests do not run the queue). For the suites that work on it.
#pragma once

#include "tests/support/SiteDatabaseFixture.h"

#include "core/sites/Sites.h"
#include "platform/registry/Registry.h"

#include <filesystem>
#include <string>

namespace wq::test {

struct RootSite {
    // Makes the root site; its id, 0 or less when it was not made (the error reports say why). Every site database
    // of the server is dropped first: one left by an earlier run that ended early would stop the root site.
    static long Make() {
        const std::filesystem::path root = SiteDatabaseFixture::UseTestInstallation();
        for (const char* folder : {"BackgroundService", "wwwroot/sites", "sites_secure"}) {
            std::filesystem::create_directories(root / folder);
        }
        auto& admin = SiteDatabaseFixture::Admin();
        for (const std::string& name : admin.Rows("SELECT schema_name FROM information_schema.schemata WHERE "
                                                  "schema_name REGEXP '^wq_[0-9]+$'")) {
            admin.Exec("DROP DATABASE IF EXISTS " + name);
        }
        SiteDatabaseFixture::CreateMasterDatabase();
        admin.Exec("CREATE DATABASE IF NOT EXISTS wq_logs");
        // The root site's webmaster login, as the set-up gives it, hashed with the installation's salt.
        platform::Registry().SetStringKeyValue("Software\\Kestrova\\wendquill", "CRYPT_SALT",
                                               "Xy12345678901234567890ab");
        admin.Exec("UPDATE wq_wendquill.installation SET webmasterusername = 'webmaster', webmasterpassword = "
                   "'hash-wm'");
        long site = 0;
        {
            auto visit = SiteDatabaseFixture::MasterVisit();
            site = visit->Sites()->InitializeServer();
        }
        if (site > 0) {
            admin.Exec("UPDATE wq_wendquill.site SET transaction = 0, sitestarted = -1 WHERE siteid = " +
                       std::to_string(site));
        }
        return site;
    }
    // Drops the root site's database and row, the log database and the master database.
    static void Drop(long site) {
        if (site > 0) {
            SiteDatabaseFixture::DropSite(site);
        }
        SiteDatabaseFixture::DropDatabase("wq_logs");
        SiteDatabaseFixture::DropMasterDatabase();
    }
};

} // namespace wq::test
