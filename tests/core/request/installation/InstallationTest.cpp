/*
 * Checks the installation object against a live MySQL-style database. A test usually writes rows
 * with plain SQL, changes the installation through a visit, and then looks at the table with SQL
 * or at a new visit's installation. Setters change the object in memory and Update() carries the
 * values into the table, while the lock works on the table directly. The fixture empties the
 * installation table before each test, but the site tables, the site list and the registry outlast
 * a test, so tests that change them prepare or restore them themselves.
 */
#include "tests/core/request/RequestFixture.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/installation/Installation.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/Visit.h"
#include "core/users/Users.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <gtest/gtest.h>

#include <memory>

namespace wq::test {
namespace {

// Goes through the admin connection and not through the visit, so it still answers after a failed
// save has shut the visit down.
std::string QueryText(const std::string& sql) {
    return AdminConnection().Scalar(sql);
}

// A users manager that knows one taken name.
struct UsersDouble : Users {
    // The check inside the override fails the test if a save asks about one site instead of all of
    // them. The site id is ignored, and a name other than "taken" counts as free.
    bool UserNameIsUnique(long, std::string_view userName, bool allSites) override {
        EXPECT_TRUE(allSites);
        return userName != "taken";
    }
};

// Owns one visit per test and gives the sites the account tables that a changed webmaster login is
// written to.
class InstallationTest : public RequestTest {
protected:
    // Runs once for the suite. The base setup goes first because a table can only be created in a
    // database that already exists.
    static void SetUpTestSuite() {
        RequestTest::SetUpTestSuite();
        for (long site : {kRootSite, kChildSite, kStoppedSite}) {
            RunSql("CREATE TABLE wq_" + std::to_string(site) +
                   ".security (userid INT AUTO_INCREMENT PRIMARY KEY, username VARCHAR(50) NOT NULL DEFAULT '', "
                   "password VARCHAR(255) NOT NULL DEFAULT '', removed BOOL NOT NULL DEFAULT 0)");
            RunSql("CREATE TABLE wq_" + std::to_string(site) +
                   ".logintoken (tokenhash VARCHAR(64) NOT NULL PRIMARY KEY, "
                   "userid INT NOT NULL DEFAULT 0)");
        }
        // The site without a database is one whose database has been removed: hard-deleted, so
        // the site list leaves it out.
        RunSql("UPDATE wq_wendquill.site SET harddeleted = -1 WHERE siteid = " + std::to_string(kMissingDbSite));
    }
    // Leaves the installation table without rows, so a test that needs one inserts it before its
    // first use of the installation. The security tables are not emptied here, which is why tests
    // that read them delete their rows first.
    void SetUp() override {
        RunSql("DELETE FROM wq_wendquill.installation");
        visit_ = NewVisit();
    }
    // Some tests end with a visit that a failed save has already shut down, so ShutDown() has to
    // bear a second call.
    void TearDown() override {
        visit_->ShutDown();
        visit_.reset();
    }
    // The installation of a new visit, which reads its row afresh.
    std::shared_ptr<Installation> Fresh() {
        // A pointer taken from the visit before this call belongs to a visit that is now shut
        // down, so callers go on with the returned one.
        visit_->ShutDown();
        visit_ = NewVisit();
        return visit_->Installation();
    }
    static std::unique_ptr<Visit> NewVisit() {
        auto visit = std::make_unique<Visit>();
        // The factory is set before the visit is handed out, so the name check in Update() reaches
        // the double and not the real users manager.
        visit->SetUsersFactory([] { return std::make_shared<UsersDouble>(); });
        return visit;
    }

    std::unique_ptr<Visit> visit_;
};

TEST_F(InstallationTest, WithoutARowEverythingIsEmptyAndUpdateInsertsOne) {
    auto installation = visit_->Installation();
    EXPECT_EQ(installation->MailServer(), "");
    EXPECT_EQ(installation->MailServerPort(), 0);
    EXPECT_FALSE(installation->ReportErrors());
    EXPECT_EQ(installation->Version(), 0.0);
    installation->MailServer("smtp.example");
    installation->Version(1.0265);
    EXPECT_EQ(installation->Update(), 0);
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM wq_wendquill.installation"), "1");
    // A second save of the same values matches the row again and inserts nothing.
    EXPECT_EQ(installation->Update(), 0);
    // MySQL by default reports changed rows, not matched ones, for an UPDATE. A save that took
    // zero changed rows for a missing row would insert here and make the count 2.
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM wq_wendquill.installation"), "1");
    auto reread = Fresh();
    EXPECT_EQ(reread->MailServer(), "smtp.example");
    EXPECT_DOUBLE_EQ(reread->Version(), 1.0265);
    EXPECT_DOUBLE_EQ(reread->GetDbVersion(), 1.0265);
}

TEST_F(InstallationTest, DbVersionOfAnEmptyTableRaises) {
    // Version() gives 0.0 for the same empty table, but GetDbVersion() raises, so a caller cannot
    // take a missing row for version zero.
    EXPECT_THROW(visit_->Installation()->GetDbVersion(), Error);
}

TEST_F(InstallationTest, TwoRowsBecomeOneUnlockedRow) {
    // The first row carries a lock value, so the test shows both that the rows are merged and that
    // the lock does not survive the merge.
    RunSql("INSERT INTO wq_wendquill.installation (mailserver, sprelliclock) VALUES ('a', 'x'), ('b', '')");
    auto installation = visit_->Installation();
    installation->MailServer("c");
    EXPECT_EQ(installation->Update(), 0);
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM wq_wendquill.installation"), "1");
    // The text "c|" is the new mail server, the separator and an empty lock. A lock of NULL would
    // not pass, because CONCAT gives NULL when one of its arguments is NULL.
    EXPECT_EQ(QueryText("SELECT CONCAT(mailserver, '|', sprelliclock) FROM wq_wendquill.installation"), "c|");
}

// The two setters treat bad input differently. WebIps drops the bad entries and stores what
// remains, even if that is nothing, while WebPorts refuses the whole text and keeps its previous
// value.
TEST_F(InstallationTest, WebAddressesAndPortsAreFiltered) {
    auto installation = visit_->Installation();
    struct IpCase {
        const char* given;
        const char* stored;
    };
    const IpCase ips[] = {
        {"10.0.0.1,10.0.0.2", "10.0.0.1,10.0.0.2"},
        {"10.0.0.1, 10.0.0.2", "10.0.0.1,10.0.0.2"}, // blanks after commas are trimmed
        {"10.0.0.1234,10.0.0.3", "10.0.0.3"},        // a longer number is no address, not cut to one
        {"no address here", ""},
    };
    for (const auto& c : ips) {
        installation->WebIps(c.given);
        EXPECT_EQ(installation->WebIps(), c.stored) << c.given;
    }
    installation->WebPorts("80,443");
    // A single blank is enough to be refused: "80, 443" is not trimmed as an address list would
    // be, and an empty text does not clear the ports.
    for (const char* refused : {"80, 443", "", "http"}) {
        installation->WebPorts(refused);
        EXPECT_EQ(installation->WebPorts(), "80,443") << refused;
    }
}

// The lock is a code in the installation row. Taking it returns the code, an empty return means
// someone else holds it, and only the matching code releases it.
TEST_F(InstallationTest, LockIsOneHolderAtATime) {
    RunSql("INSERT INTO wq_wendquill.installation (version) VALUES (1.0265)");
    auto installation = visit_->Installation();
    const std::string code = installation->LockSprellic();
    EXPECT_EQ(code.size(), 13u);
    EXPECT_EQ(installation->LockSprellic(), ""); // taken
    installation->UnlockSprellic(code);
    EXPECT_FALSE(installation->IsSprellicLocked());
    // The value is written past the object, so the next check passes only if IsSprellicLocked()
    // looks at the table and not at a value loaded earlier.
    RunSql("UPDATE wq_wendquill.installation SET sprelliclock = 'held'");
    EXPECT_TRUE(installation->IsSprellicLocked());
    EXPECT_EQ(installation->LockSprellic(), "");
    // A wrong code leaves the lock in place without raising; the caller gets no sign of it here
    // except by asking again.
    installation->UnlockSprellic("other");
    EXPECT_TRUE(installation->IsSprellicLocked());
    installation->UnlockSprellic("held");
    EXPECT_FALSE(installation->IsSprellicLocked());
}

TEST_F(InstallationTest, RootSiteIdAndDigest) {
    auto installation = visit_->Installation();
    EXPECT_EQ(installation->GetRootSiteId(), kRootSite);
    // With a parent set on site 91001, no root is found and the answer is 0, not an error. The
    // second call also shows that the first answer is not remembered.
    RunSql("UPDATE wq_wendquill.site SET parentsiteid = 1 WHERE siteid = 91001");
    EXPECT_EQ(installation->GetRootSiteId(), 0);
    // The site list is shared by the suite, so the parent is put back. A failed EXPECT does not
    // leave the test, so this line still runs.
    RunSql("UPDATE wq_wendquill.site SET parentsiteid = 0 WHERE siteid = 91001");
    EXPECT_EQ(installation->Md5HexString("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The same 16-byte digest as above, this time in Base64, which takes 24 characters including
    // two of padding.
    EXPECT_EQ(installation->Md5Hash("abc", true), "kAFQmDzST7DWlj99KOF/cg==");
}

TEST_F(InstallationTest, MailPasswordIsStoredEncrypted) {
    auto installation = visit_->Installation();
    EXPECT_FALSE(installation->MailServerPasswordExists());
    installation->MailServerPassword("smtp-secret");
    EXPECT_EQ(installation->Update(), 0);
    const std::string stored = QueryText("SELECT mailserverpassword FROM wq_wendquill.installation");
    EXPECT_EQ(stored.find("smtp-secret"), std::string::npos);
    // An empty column would pass the search above as well, so this makes sure that something was
    // stored.
    EXPECT_FALSE(stored.empty());
    auto reread = Fresh();
    EXPECT_TRUE(reread->MailServerPasswordExists());
    // Reading through a new visit shows that the stored form can be turned back, not merely that
    // the setter's text was kept in memory.
    EXPECT_EQ(reread->GetMailServerPassword(), "smtp-secret");
    // A value written in the clear (an old row) is used as it stands.
    RunSql("UPDATE wq_wendquill.installation SET mailserverpassword = 'plain'");
    EXPECT_EQ(Fresh()->GetMailServerPassword(), "plain");
}

TEST_F(InstallationTest, WebmasterLoginFollowsIntoEverySite) {
    RunSql("INSERT INTO wq_wendquill.installation (webmasterusername, webmasterpassword) VALUES ('admin', 'oldhash')");
    for (long site : {kRootSite, kChildSite}) {
        const std::string table = "wq_" + std::to_string(site) + ".security";
        RunSql("DELETE FROM " + table);
        // Three kinds of account: the one with the old webmaster name, one with an empty name and
        // an unrelated one. The first is inserted first and so gets the lowest userid.
        RunSql("INSERT INTO " + table + " (username, password) VALUES ('admin', 'oldhash'), ('', ''), ('other', 'h')");
    }
    auto installation = visit_->Installation();
    installation->WebmasterUsername("taken");
    EXPECT_EQ(installation->Update(), 1); // the name is held by a live user: nothing saved
    EXPECT_EQ(QueryText("SELECT webmasterusername FROM wq_wendquill.installation"), "admin");

    // The refused save leaves the object usable: a free name replaces the taken one and the same
    // installation is saved again.
    installation->WebmasterUsername("root2");
    // Takes a finished hash and stores it as it is, whereas WebmasterPassword() is given the
    // password and hashes it.
    installation->SetWebmasterPasswordHash("newhash");
    EXPECT_EQ(installation->Update(), 0);
    for (long site : {kRootSite, kChildSite}) {
        const std::string table = "wq_" + std::to_string(site) + ".security";
        // The account is found by its lowest userid because its name has changed, and a fixed id
        // would not do: DELETE does not reset AUTO_INCREMENT.
        EXPECT_EQ(QueryText("SELECT CONCAT(username, ':', password) FROM " + table +
                            " WHERE userid = "
                            "(SELECT MIN(userid) FROM " +
                            table + ")"),
                  "root2:newhash");
        EXPECT_EQ(QueryText("SELECT COUNT(*) FROM " + table + " WHERE username = ''"), "1");
    }
}

// Hashes of this kind are salted, so hashing the same password twice normally gives two different
// texts. The setter has to verify against the stored hash and keep it, or an unchanged password
// would look like a change.
TEST_F(InstallationTest, TheSamePasswordAgainLeavesTheSitesAlone) {
    RunSql("INSERT INTO wq_wendquill.installation (webmasterusername) VALUES ('admin')");
    const std::string table = "wq_" + std::to_string(kRootSite) + ".security";
    RunSql("DELETE FROM " + table);
    RunSql("INSERT INTO " + table + " (username, password) VALUES ('admin', '')");
    auto installation = visit_->Installation();
    installation->WebmasterPassword("sesame");
    EXPECT_EQ(installation->Update(), 0);
    const std::string hash = installation->WebmasterPassword();
    EXPECT_TRUE(hash.starts_with("$y$")); // the hash, never the password itself
    EXPECT_TRUE(Common::VerifyPassword("sesame", hash));
    EXPECT_EQ(QueryText("SELECT password FROM " + table), hash);

    // The marker makes a needless write visible. Without it, carrying the same hash into the site
    // again would leave the column looking untouched.
    RunSql("UPDATE " + table + " SET password = 'marker'");
    installation = Fresh();
    installation->WebmasterPassword("sesame"); // the same hash: nothing to carry into the sites
    EXPECT_EQ(installation->Update(), 0);
    EXPECT_EQ(QueryText("SELECT password FROM " + table), "marker");
    installation->WebmasterPassword("another");
    EXPECT_EQ(installation->Update(), 0);
    // The marker is gone although it never matched the old hash, so the account is found by its
    // name and not by its password.
    EXPECT_EQ(QueryText("SELECT password FROM " + table), installation->WebmasterPassword());
    EXPECT_NE(installation->WebmasterPassword(), hash);
}

// A statement that fails during a save has been reported and has ended the request; the save
// goes no further and raises instead of reporting success.
TEST_F(InstallationTest, ASaveWhoseStatementFailsGoesNoFurtherAndRaises) {
    RunSql("INSERT INTO wq_wendquill.installation (mailserver) VALUES ('kept')");
    // The trigger refuses updates but leaves inserts possible. If the save fell back to an INSERT,
    // it would succeed, and GROUP_CONCAT below would show a second value beside "kept".
    RunSql("CREATE TRIGGER wq_wendquill.refuse_update BEFORE UPDATE ON wq_wendquill.installation FOR EACH ROW "
           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    auto installation = visit_->Installation();
    installation->MailServer("changed");
    EXPECT_THROW(installation->Update(), Error);
    // The trigger belongs to the shared table and emptying the table does not remove it, so it is
    // dropped before later tests save.
    RunSql("DROP TRIGGER wq_wendquill.refuse_update");
    EXPECT_TRUE(visit_->IsShutDown());
    // The failed UPDATE is not followed by an INSERT.
    EXPECT_EQ(QueryText("SELECT GROUP_CONCAT(mailserver) FROM wq_wendquill.installation"), "kept");

    // A row that cannot be read: the save does not go on with empty values.
    RunSql("RENAME TABLE wq_wendquill.installation TO wq_wendquill.installation_away");
    // The table is away when the new installation is fetched, yet the error is expected from
    // Update(), not from this line.
    installation = Fresh();
    EXPECT_THROW(installation->Update(), Error);
    EXPECT_TRUE(visit_->IsShutDown());
    // The name must be back before the check below and before the next SetUp(), which deletes from
    // this table.
    RunSql("RENAME TABLE wq_wendquill.installation_away TO wq_wendquill.installation");
    EXPECT_EQ(QueryText("SELECT GROUP_CONCAT(mailserver) FROM wq_wendquill.installation"), "kept");
}

TEST_F(InstallationTest, AWebmasterLoginThatCannotBeRewrittenEndsTheSave) {
    RunSql("INSERT INTO wq_wendquill.installation (webmasterusername) VALUES ('admin')");
    // A listed site whose database is gone comes first and fails.
    RunSql("INSERT INTO wq_wendquill.site (siteid, parentsiteid) VALUES (90999, 91001)");
    for (long site : {kRootSite, kChildSite}) {
        const std::string table = "wq_" + std::to_string(site) + ".security";
        RunSql("DELETE FROM " + table);
        // Both sites hold an account that matches the old name. If the save went on after the
        // failing site, they would become "renamed", so finding "admin" in both proves that it
        // stopped there.
        RunSql("INSERT INTO " + table + " (username, password) VALUES ('admin', 'h')");
    }
    auto installation = visit_->Installation();
    installation->WebmasterUsername("renamed");
    EXPECT_THROW(installation->Update(), Error);
    // Nothing else in the fixture removes this site row, and left in the list it would make later
    // webmaster changes fail too.
    RunSql("DELETE FROM wq_wendquill.site WHERE siteid = 90999");
    EXPECT_TRUE(visit_->IsShutDown());
    for (long site : {kRootSite, kChildSite}) {
        EXPECT_EQ(QueryText("SELECT username FROM wq_" + std::to_string(site) + ".security"), "admin");
    }
}

// Accounts are matched by the old webmaster name. With an empty old name that match would hit the
// nameless account and rename it to "first", giving a count of 0 instead of 1.
TEST_F(InstallationTest, EmptyOldWebmasterNameTouchesNoAccount) {
    RunSql("INSERT INTO wq_wendquill.installation (webmasterusername) VALUES ('')");
    const std::string table = "wq_" + std::to_string(kRootSite) + ".security";
    RunSql("DELETE FROM " + table);
    RunSql("INSERT INTO " + table + " (username, password) VALUES ('', '')");
    auto installation = visit_->Installation();
    installation->WebmasterUsername("first");
    EXPECT_EQ(installation->Update(), 0);
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM " + table + " WHERE username = ''"), "1");
}

TEST_F(InstallationTest, RegistryValuesOfBothHives) {
    Registry registry;
    registry.SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, "TEST_NUMBER", platform::Variant(42L));
    // The value was set as a number and comes back as text.
    EXPECT_EQ(registry.GetStringKeyValue(kInstallationKey, "TEST_NUMBER"), "42");
    EXPECT_EQ(platform::CStr(registry.GetValue(RegistryHive::HKEY_CLASSES_ROOT, ".html", "Content Type")), "text/html");
    // The classes hive is only read: a write there would be lost, so it raises.
    EXPECT_THROW(registry.SetValue(RegistryHive::HKEY_CLASSES_ROOT, ".wqx", "Content Type",
                                   platform::Variant(std::string("text/x-wq"))),
                 Error);
    // The refused write left nothing behind: an extension without an entry gets the fallback type.
    EXPECT_EQ(registry.GetClassesValue(".wqx", "Content Type"), "application/x-unknown");
    // The connection string comes from the environment override.
    EXPECT_EQ(visit_->Installation()->ConnectionString(), BaseConnectionString());
}

TEST_F(InstallationTest, HttpRequestsAllowTheHostsTheRegistryLists) {
    Registry registry;
    registry.SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, "HTTP_CLIENT_ALLOW",
                      platform::Variant(std::string("")));
    // An empty list allows no extra hosts, and the time and size limits stay at the request's own
    // defaults.
    platform::HttpRequest none = Fresh()->NewHttpRequest();
    EXPECT_TRUE(none.AllowedHosts().empty());
    EXPECT_EQ(none.Timeout(), platform::HttpRequest::kTimeout);
    EXPECT_EQ(none.MaxBodyBytes(), platform::HttpRequest::kMaxBodyBytes);

    // Blanks around entries are trimmed and letter case does not matter, so " Feeds.Example.org"
    // covers "feeds.example.ORG". An IPv6 address is listed in its brackets.
    registry.SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, "HTTP_CLIENT_ALLOW",
                      platform::Variant(std::string(" Feeds.Example.org,127.0.0.1 ,[::1]")));
    platform::HttpRequest listed = Fresh()->NewHttpRequest();
    EXPECT_TRUE(listed.HostIsAllowed("feeds.example.ORG"));
    EXPECT_TRUE(listed.HostIsAllowed("127.0.0.1"));
    EXPECT_TRUE(listed.HostIsAllowed("[::1]"));
    EXPECT_FALSE(listed.HostIsAllowed("localhost"));
    // The visit's installation sees what this separate Registry object wrote, so the value is
    // shared and is emptied again for the tests that follow.
    registry.SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, "HTTP_CLIENT_ALLOW",
                      platform::Variant(std::string("")));
}

TEST_F(InstallationTest, RunContextName) {
    EXPECT_EQ(visit_->Installation()->ContextName(), "wendquillScript");
    Visit background;
    // This call alone makes the difference: a visit without it reports the script name, as the
    // line above shows.
    background.Configure4();
    EXPECT_EQ(background.Installation()->ContextName(), "wendquillService");
    // The fixture shuts down only visit_, so this local visit has to be shut down here.
    background.ShutDown();
}

} // namespace
} // namespace wq::test
