// The set-up program on an empty server: the webmaster login with its password file, the root site out of its
// transaction and started with its web server, and a second run that adds nothing.
#include "tests/support/AdminConnection.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <crypt.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace fs = std::filesystem;

class SetupRootSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(BaseConnectionString().empty()) << "WQ_TEST_CONN_STR is not set (run through ./wq test)";
        root = fs::path(SiteDatabaseFixture::UseTestInstallation()) / "installation";
        fs::remove_all(root);
        Clean();
    }
    void TearDown() override {
        Clean();
        fs::remove_all(root);
    }
    void Clean() {
        for (const std::string& name : admin.Rows("SELECT schema_name FROM information_schema.schemata WHERE "
                                                  "schema_name REGEXP '^wq_([0-9]+|wendquill|logs)$'")) {
            admin.Exec("DROP DATABASE IF EXISTS " + name);
        }
    }
    int Run() {
        const std::string command = "env -u WQ_CONN_STR -u WQ_REGISTRY WQ_ROOT='" + root.string() + "' '" +
                                    WQSETUP_PROGRAM + "' '" + BaseConnectionString() + "' >'" + root.string() +
                                    ".out' 2>&1";
        return std::system(command.c_str());
    }
    std::string Output() const { return FileContents(root.string() + ".out"); }
    // Every file below the root with its contents.
    // The installation's files; not the generation files, which tell the caches of every write the run sends (its
    // upserts of unchanged rows as well).
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() &&
                !fs::relative(entry.path(), root).string().starts_with("cache/generation/")) {
                files[fs::relative(entry.path(), root).string()] = FileContents(entry.path());
            }
        }
        return files;
    }
    std::vector<std::string> Rows(const std::string& table) { return admin.Rows("SELECT * FROM " + table); }

    AdminConnection admin;
    fs::path root;
};

TEST_F(SetupRootSiteTest, AnEmptyServerEndsWithAStartedRootSiteAndASecondRunChangesNothing) {
    ASSERT_EQ(Run(), 0) << Output();

    // The password file: 16 readable characters, only the owner may read it, its path printed, never its text.
    const fs::path passwordFile = root / "initial-webmaster-password";
    const std::string password = FileContents(passwordFile).substr(0, 16);
    EXPECT_TRUE(std::regex_match(FileContents(passwordFile), std::regex("[a-km-np-zA-HJ-NP-Z2-9]{16}\n")));
    EXPECT_EQ(fs::status(passwordFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_THAT(Output(), HasSubstr(passwordFile.string()));
    EXPECT_THAT(Output(), Not(HasSubstr(password)));
    EXPECT_EQ(admin.Scalar("SELECT webmasterusername FROM wq_wendquill.installation"), "webmaster");
    const std::string hash = admin.Scalar("SELECT webmasterpassword FROM wq_wendquill.installation");
    // A yescrypt hash from the start: the whole 16 characters count.
    EXPECT_THAT(hash, StartsWith("$y$"));
    EXPECT_EQ(hash, crypt(password.c_str(), hash.c_str()));
    EXPECT_NE(hash, crypt((password.substr(0, 8) + "xxxxxxxx").c_str(), hash.c_str()));

    // The root site, out of its transaction and started.
    const std::string id = admin.Scalar("SELECT siteid FROM wq_wendquill.site WHERE parentsiteid = 0");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(admin.Scalar("SELECT CONCAT(sitename, '|', transaction, '|', sitestarted, '|', selfexport, '|', "
                           "ancestors) FROM wq_wendquill.site WHERE siteid = " +
                           id),
              "wendquill Root|0|-1|-1|,0," + id + ",");
    const std::string db = "wq_" + id;
    EXPECT_THAT(
        admin.Rows("SELECT CONCAT(g.groupname, ':', IFNULL(s.username, '')) FROM " + db + ".group_table g LEFT JOIN " +
                   db + ".usergroup ug ON ug.groupid = g.groupid LEFT JOIN " + db +
                   ".security s ON s.userid = ug.userid ORDER BY g.sequence"),
        ElementsAre("webmaster:webmaster", "reseller:webmaster", "owner:webmaster", "registeredvisitor:", "visitor:"));
    EXPECT_EQ(admin.Scalar("SELECT password FROM " + db + ".security WHERE username = 'webmaster'"), hash);
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM " + db + ".feature WHERE componentid = 1450"), "1");
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM " + db + ".directurl WHERE directurl = 'login'"), "1");
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM wq_wendquill.sitebillingdetails WHERE siteid = " + id +
                           " AND TIME(startdate) = '00:00:00'"),
              "1");
    EXPECT_EQ(admin.Scalar("SELECT CONCAT(domainname, '|', ipaddress, '|', tcpport) FROM wq_wendquill.domain WHERE "
                           "siteid = " +
                           id),
              "localhost|127.0.0.1|8080");
    const fs::path web = root / "wwwroot/sites" / id;
    EXPECT_TRUE(fs::is_directory(web / "g"));
    EXPECT_TRUE(fs::is_regular_file(web / "InitConfig.wq"));
    EXPECT_TRUE(fs::is_regular_file(web / "gs/404.wq"));
    // The mail store of the sites' stored messages, at its default place.
    EXPECT_TRUE(fs::is_directory(root / "mailstore"));

    // The store: the root site's server started, with its binding and default documents.
    const std::string logon = admin.Scalar("SELECT logonfeatureid FROM wq_wendquill.site WHERE siteid = " + id);
    std::string server;
    for (const auto& entry : fs::recursive_directory_iterator(root / "metabase")) {
        const std::string text = entry.is_regular_file() ? FileContents(entry.path()) : "";
        if (text.find("127.0.0.1:8080:localhost") != std::string::npos) {
            server += text;
        }
    }
    EXPECT_THAT(server, HasSubstr(logon + "/logon.wq"));
    EXPECT_EQ(admin.Scalar("SELECT serverstarted FROM wq_wendquill.site WHERE siteid = " + id), "-1");
    // No request left behind.
    for (const auto& entry : fs::directory_iterator(root / "BackgroundService")) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }

    // The second run: no site, password or file more, rows and store documents unchanged.
    const auto files = Files();
    const auto sites = Rows("wq_wendquill.site");
    const auto installation = Rows("wq_wendquill.installation");
    const auto domains = Rows("wq_wendquill.domain");
    const auto security = Rows(db + ".security");
    ASSERT_EQ(Run(), 0) << Output();
    EXPECT_THAT(Output(), Not(HasSubstr("initial-webmaster-password")));
    EXPECT_EQ(Rows("wq_wendquill.site"), sites);
    EXPECT_EQ(Rows("wq_wendquill.installation"), installation);
    EXPECT_EQ(Rows("wq_wendquill.domain"), domains);
    EXPECT_EQ(Rows(db + ".security"), security);
    // The same files (an error log of the second run would show up here too) with the same contents.
    const auto after = Files();
    std::vector<std::string> names;
    std::vector<std::string> namesAfter;
    for (const auto& [name, text] : files) {
        names.push_back(name);
        const auto it = after.find(name);
        EXPECT_TRUE(it != after.end() && it->second == text) << name << " changed";
    }
    for (const auto& [name, text] : after) {
        namesAfter.push_back(name);
    }
    EXPECT_EQ(namesAfter, names);
}

} // namespace
} // namespace wq::test
