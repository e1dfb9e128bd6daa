// Creating sites on the test tree (91001 at the top, its reseller 91002 with user 7, their customer 91003 with user
// 8): the check-digit siteids, the names of copies, the refusals that make nothing, a fresh customer site with its
// groups and first members, a copy of a granted template site, a new template site's grant, and two creations at
// once. The server's root site is made by InitializeServer on a master table without live sites.
#include "tests/core/sites/TreeFixture.h"
#include "tests/support/TempFolder.h"

#include "core/sites/IIS.h"
#include "platform/automation/Conversions.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

// Searches the whole file for one plain substring, so a match may also run across line ends.
bool FileHas(const fs::path& path, const std::string& text) {
    return FileContents(path).find(text) != std::string::npos;
}

// The request files of the queue that hold the text.
long QueuedWith(const std::string& text) {
    // WQ_ROOT has to be set in the test's environment: getenv gives a null pointer for a missing
    // variable, and no path can be built from that.
    const fs::path queue = fs::path(std::getenv("WQ_ROOT")) / "BackgroundService";
    long n = 0;
    // Looks at the folder's direct entries only. A file counts once however often it holds the
    // text, and a queue folder that does not exist makes the iterator throw.
    for (const auto& entry : fs::directory_iterator(queue)) {
        if (entry.is_regular_file() && FileHas(entry.path(), text)) {
            ++n;
        }
    }
    return n;
}

// Each test starts with an empty request queue, no outstanding web-server updates and two known
// users on the reseller. The sites a test makes are found again at the end through their rows in
// the site table.
class SiteCreationTest : public TreeTest {
protected:
    // TearDown leaves this id out of its sweep, so a test that gives the template a database and
    // folders has to remove them itself.
    static constexpr long kTemplate = 91004;

    void SetUp() override {
        TreeTest::SetUp();
        // The tests look for these credentials in new sites: the member wm with the password
        // hash-wm.
        Admin().Exec({"UPDATE wq_wendquill.installation SET webmasterusername = 'wm', webmasterpassword = 'hash-wm'",
                      "DELETE FROM wq_wendquill.outstandingiisupdate"});
        ClearQueue();
        // The two users play different parts in a customer site: boss, in the reseller's owner
        // group, is expected in the new site's reseller group, while cust, passed as parent site
        // user 8, is expected in its owner group.
        AddUser(kReseller, 3, "boss", "owner");
        AddUser(kReseller, 8, "cust");
    }
    void TearDown() override {
        // Every site the test made, with its database and folders.
        for (const std::string& id : Admin().Rows("SELECT siteid FROM wq_wendquill.site WHERE siteid NOT IN (91001, "
                                                  "91002, 91003, 91004) AND siteid > 0")) {
            // The ids come from the site table, so this sweep has to run before the base class
            // cleans up. A database whose site has no row is not found here.
            SiteDatabaseFixture::DropDatabase("wq_" + id);
            fs::remove_all(Root() / "wwwroot/sites" / id);
            fs::remove_all(Root() / "sites_secure" / id);
        }
        ClearQueue();
        TreeTest::TearDown();
    }
    // Counts every row whatever its flags, so a half-made site left by a refused creation would
    // show too.
    static long SiteRows() { return std::stol(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.site")); }
    static std::string Site(long siteId, const std::string& column) { return Column(siteId, column); }
    // A sibling under the reseller's user 8 with the name.
    static void Sibling(long siteId, const std::string& name, const std::string& more = "") {
        // The optional third argument is the value for the template column; when it is empty, the
        // column is left to its default. The name goes into the SQL literal as it is, so the
        // caller doubles single quotes. For id 95000 the ancestors become ',0,91001,91002,95000,'.
        Admin().Exec("INSERT INTO wq_wendquill.site(siteid, sitename, parentsiteid, parentsiteuserid, ancestors" +
                     std::string(more.empty() ? "" : ", template") + ") VALUES(" + std::to_string(siteId) + ", '" +
                     name + "', 91002, 8, ',0,91001,91002," + std::to_string(siteId) + ",'" +
                     (more.empty() ? "" : ", " + more) + ")");
    }
};

TEST_F(SiteCreationTest, SiteIdsCarryTwoCheckDigits) {
    // Each expected id is the root id with two digits put behind it: 123 becomes 123 and 45, 1
    // becomes 1 and 07. The leading zero has to stay, since 1 and 11 share the digits 07 and
    // differ only in the part before them.
    const std::pair<long, long> cases[] = {{1, 107}, {2, 226}, {10, 1082}, {11, 1107}, {123, 12345}, {8, 840}};
    for (const auto& [root, site] : cases) {
        EXPECT_EQ(Sites::MakeSiteId(root), site) << root;
    }
}

TEST_F(SiteCreationTest, ACopyGetsTheFirstNameNoSiblingCarries) {
    struct Case {
        std::vector<std::string> siblings;
        std::string base;
        std::string expected;
    };
    // Takes the plain name, the unnumbered copy and the numbers 1 to 10, so the next free number
    // has two digits. A search that compared numbers as text would put 10 before 9 and go wrong
    // here.
    std::vector<std::string> upToTen = {"Shop", "Copy of Shop"};
    for (int n = 1; n <= 10; ++n) {
        upToTen.push_back("Copy (" + std::to_string(n) + ") of Shop");
    }
    // The unnumbered copy name comes before the numbered ones, and a gap is used: with only "Copy
    // (2) of Shop" taken, the answer is still "Copy of Shop". A base name nobody carries is
    // returned unchanged. "shop " blocks "Shop", so letter case and a trailing blank do not make a
    // name different. The brackets and plus sign of "Shop (new)+" have to count as plain
    // characters, and the quote of O'Brien must survive the lookup.
    const Case cases[] = {
        {{"Shop", "Copy of Shop"}, "Shop", "Copy (1) of Shop"},
        {upToTen, "Shop", "Copy (11) of Shop"},
        {{"Shop", "Copy (2) of Shop"}, "Shop", "Copy of Shop"},
        {{"Other"}, "Shop", "Shop"},
        {{"shop ", "Copy of Shop"}, "Shop", "Copy (1) of Shop"},
        {{"Shop (new)+", "Copy (1) of Shop (new)+", "Copy (1) of Shop (new)"}, "Shop (new)+", "Copy of Shop (new)+"},
        {{"O'Brien", "Copy of O'Brien"}, "O'Brien", "Copy (1) of O'Brien"},
    };
    auto visit = Visit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Clears the siblings of the previous case, which would otherwise take names in this one;
        // the ids from 95000 up can then be used again.
        Admin().Exec("DELETE FROM wq_wendquill.site WHERE siteid >= 95000");
        long id = 95000;
        for (const std::string& name : c.siblings) {
            std::string escaped;
            for (const char ch : name) {
                // A quote is doubled for the SQL literal, so O'Brien is sent as O''Brien and
                // stored with one quote.
                escaped += ch == '\'' ? std::string("''") : std::string(1, ch);
            }
            Sibling(id++, escaped);
        }
        // A template sibling of the same name does not count for a user site.
        Sibling(id++, "Copy (1) of Shop", "-1");
        // In the first case the expected name is the very one the template sibling carries, so
        // counting templates would give "Copy (2) of Shop" instead. The two false arguments ask
        // for a name among user sites.
        EXPECT_EQ(visit->Sites()->GetCopySiteName(kReseller, 8, false, false, c.base), c.expected);
    }
    // These rows have no databases or folders, so they go before TearDown sweeps the site table.
    Admin().Exec("DELETE FROM wq_wendquill.site WHERE siteid >= 95000");
}

TEST_F(SiteCreationTest, RefusedCreationsReturnZeroAndMakeNothing) {
    // A template site under the reseller, granted to nobody.
    Row(kTemplate, kReseller, 0, ", template", ", -1");
    struct Case {
        // The label goes into the failure trace, siteBound chooses the kind of visit, and create
        // makes the one call that has to be refused.
        const char* what;
        bool siteBound;
        std::function<long(Sites&)> create;
    };
    // User 99 is not on the reseller, 77777 has no site row, and 91004 exists but nobody holds a
    // grant for it. The site-bound cases run as the customer 91003, so both the reseller above it
    // and the top level lie out of its reach, though user 8 would do for an unbound visit.
    const Case cases[] = {
        {"no parent site user", false, [](Sites& s) { return s.CreateSite(kReseller, 0, "A"); }},
        {"a user site without a user", false,
         [](Sites& s) { return s.CreateSite2(kReseller, 0, 0, "A", false, false); }},
        {"a foreign parent site user", false, [](Sites& s) { return s.CreateSite(kReseller, 99, "A"); }},
        {"an ungranted template", false, [](Sites& s) { return s.CreateSite(kReseller, 8, "", kTemplate); }},
        {"a template that is no site", false, [](Sites& s) { return s.CreateSite(kReseller, 8, "", 77777); }},
        {"a parent above the requesting site", true, [](Sites& s) { return s.CreateSite(kReseller, 8, "A"); }},
        {"the top level from a site", true, [](Sites& s) { return s.CreateSite2(0, 0, 0, "A", true, false); }},
    };
    // Counted after the template row went in, so that row is part of the baseline.
    const long rows = SiteRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new visit for each case keeps the state one refusal leaves in its visit away from the
        // next.
        auto visit = c.siteBound ? SiteBoundVisit(kCustomer) : Visit();
        EXPECT_EQ(c.create(*visit->Sites()), 0);
        EXPECT_EQ(SiteRows(), rows);
    }
    // Checked once after the loop: SetUp emptied the queue, so a request from one of the cases
    // would still lie there.
    EXPECT_EQ(QueuedWith("WebServerUpdate"), 0);
}

TEST_F(SiteCreationTest, AFreshCustomerSiteGetsItsRowFoldersDatabaseGroupsLoginUrlAndFirstPeriod) {
    long id = 0;
    {
        // The visit ends with this block, so the checks below read what it left in the database
        // and on disk, through the admin connection.
        auto visit = Visit();
        id = visit->Sites()->CreateSite(kReseller, 8, "New shop");
        ASSERT_GT(id, 0) << SiteDatabaseFixture::ErrorReports();
        // A positive id alone is not enough: the visit must also have come through the creation
        // without being shut down.
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // The stored rootsiteid must lead back to the returned id through the same check-digit rule.
    EXPECT_EQ(id, Sites::MakeSiteId(std::stol(Site(id, "rootsiteid"))));
    EXPECT_EQ(Site(id, "sitename"), "New shop");
    // Flags are stored as -1 for set and 0 for clear. The new site is still in its transaction
    // when CreateSite returns.
    EXPECT_EQ(Site(id, "transaction"), "-1");
    EXPECT_EQ(Site(id, "sitestarted"), "0");
    EXPECT_EQ(Site(id, "selfexport"), "0");
    EXPECT_EQ(Site(id, "parentsiteuserid"), "8");
    // The path runs from 0 down to the site itself. With a comma on both sides of each id, a
    // search for ',91002,' cannot hit a longer number that contains it.
    EXPECT_EQ(Site(id, "ancestors"), ",0,91001,91002," + std::to_string(id) + ",");

    const fs::path web = Root() / "wwwroot/sites" / std::to_string(id);
    EXPECT_TRUE(fs::is_directory(web / "g"));
    EXPECT_TRUE(fs::is_regular_file(web / "gs/Custom404ErrorHandler.wq"));
    EXPECT_TRUE(fs::is_regular_file(web / "default.wq"));
    // This file is expected for the server's root site only; the root site test checks that it is
    // there.
    EXPECT_FALSE(fs::exists(web / "InitConfig.wq"));

    // The webmaster with the installation's hash; copies of the reseller's owner and of the owning user.
    EXPECT_THAT(Members(id, "webmaster"), ElementsAre("wm"));
    EXPECT_THAT(Members(id, "reseller"), ElementsAre("boss"));
    EXPECT_THAT(Members(id, "owner"), ElementsAre("cust"));
    EXPECT_THAT(Members(id, "visitor"), IsEmpty());
    const std::string db = "wq_" + std::to_string(id);
    // The passwords must arrive as the stored hashes, unchanged, for the webmaster as well as for
    // the two copied users.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(username, ':', password) FROM " + db + ".security ORDER BY username"),
                ElementsAre("boss:hash-boss", "cust:hash-cust", "wm:hash-wm"));
    // Ordered by sequence, so the rank of the groups is checked too: the first three are fixed top
    // groups, the two visitor groups are not, and all five are mandatory.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(groupname, ':', displayname, ':', mandatory, ':', fixedtopgroup) FROM " +
                             db + ".group_table ORDER BY sequence"),
                ElementsAre("webmaster:Webmaster:-1:-1", "reseller:Reseller:-1:-1", "owner:Site Owner:-1:-1",
                            "registeredvisitor:Registered Visitor:-1:0", "visitor:Visitor:-1:0"));

    // The mandatory features, no site manager, the "login" URL of the log-on feature.
    const std::string logon = Site(id, "logonfeatureid");
    // The id is used in the URL check below, where 0 would mean that no log-on feature was
    // recorded.
    EXPECT_NE(logon, "0");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".feature WHERE componentid = 1450"), "0");
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(type, ':', intval1, ':', directurl) FROM " + db + ".directurl"),
                ElementsAre("0:" + logon + ":login"));
    // Counts only a period that starts at midnight, so a start date that kept the time of creation
    // would give 0 here.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.sitebillingdetails WHERE siteid = " +
                             std::to_string(id) + " AND TIME(startdate) = '00:00:00'"),
              "1");
    EXPECT_EQ(QueuedWith("CreateAncestorVirtuals"), 1);
}

TEST_F(SiteCreationTest, ACopyOfAGrantedTemplateTakesItsFilesDatabaseFeaturesAndFlags) {
    // The fixture call supplies the template's database. The site row under that id is then
    // deleted, because Row inserts its own with the parent, the flags and the feature ids this
    // test needs.
    SiteDatabaseFixture::CreateSite(kTemplate);
    Admin().Exec("DELETE FROM wq_wendquill.site WHERE siteid = " + std::to_string(kTemplate));
    Row(kTemplate, kReseller, 0, ", template, demo, selfexport, layoutfeatureid, sitefeatureid, logonfeatureid",
        ", -1, -1, -1, 11, 12, 13");
    Set(kTemplate, "sitename = 'Shop'");
    AddUser(kTemplate, 40, "shopkeeper");
    // The groups must exist in the template's database, as the copy is expected to have boss and
    // cust in them.
    AddGroup(kTemplate, "reseller");
    AddGroup(kTemplate, "owner");
    // The cache row is there to show that it does not travel. The grant gives user 8 of the
    // reseller the use of 91004; without it the same call is refused with 0, as the test of
    // refusals shows.
    Admin().Exec({"INSERT INTO wq_91004.htmlcache(featureid) VALUES(5)",
                  "INSERT INTO wq_wendquill.sitegrant(siteid, userid, granttype, grantlinkint, grantuse) VALUES(91002, "
                  "8, 0, 91004, -1)"});
    const fs::path root = Root();
    fs::create_directories(root / "wwwroot/sites/91004/g");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the copy starts.
    std::ofstream(root / "wwwroot/sites/91004/page.wq") << "PageType=0\n";
    fs::create_directories(root / "sites_secure/91004");
    std::ofstream(root / "sites_secure/91004/secret.txt") << "x\n";
    Sibling(95001, "Shop");

    long id = 0;
    {
        auto visit = Visit();
        // An empty name means that the template's name is taken. "Shop" is already carried by
        // sibling 95001, so the copy becomes "Copy of Shop".
        id = visit->Sites()->CreateSite(kReseller, 8, "", kTemplate);
        ASSERT_GT(id, 0) << SiteDatabaseFixture::ErrorReports();
    }
    const std::string db = "wq_" + std::to_string(id);
    EXPECT_EQ(Site(id, "sitename"), "Copy of Shop");
    // The copy of a template is an ordinary site, so this flag is not taken over, while demo and
    // selfexport are.
    EXPECT_EQ(Site(id, "template"), "0");
    EXPECT_EQ(Site(id, "demo"), "-1");
    EXPECT_EQ(Site(id, "selfexport"), "-1");
    // The three ids 11, 12 and 13 joined as text: they must stay the same, since they refer to
    // features in the copied database.
    EXPECT_EQ(Site(id, "layoutfeatureid") + Site(id, "sitefeatureid") + Site(id, "logonfeatureid"), "111213");
    EXPECT_TRUE(fs::is_regular_file(root / "wwwroot/sites" / std::to_string(id) / "page.wq"));
    // The test put no top.asp into the template's folder; the copy's file must point at the layout
    // feature, number 11.
    EXPECT_TRUE(FileHas(root / "wwwroot/sites" / std::to_string(id) / "g/top.asp", "../11/layout.wq"));
    EXPECT_TRUE(fs::is_regular_file(root / "sites_secure" / std::to_string(id) / "secret.txt"));
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".htmlcache"), "0");
    // Unlike a fresh site, this copy gets no "login" URL of its own.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".directurl"), "0");
    EXPECT_THAT(Members(id, "reseller"), ElementsAre("boss"));
    EXPECT_THAT(Members(id, "owner"), ElementsAre("cust"));
    // The template's own user comes along with the database and keeps the id 40.
    EXPECT_EQ(Admin().Scalar("SELECT username FROM " + db + ".security WHERE userid = 40"), "shopkeeper");

    SiteDatabaseFixture::DropSite(kTemplate);
    fs::remove_all(root / "wwwroot/sites/91004");
    fs::remove_all(root / "sites_secure/91004");
}

TEST_F(SiteCreationTest, ANewTemplateSiteHasEmptyOwnerGroupsAndItsParentsGrantForUseOnly) {
    auto visit = Visit();
    // User 0 is accepted because the fifth argument asks for a template; the same call for a user
    // site is refused.
    const long id = visit->Sites()->CreateSite2(kReseller, 0, 0, "Tpl", true, false);
    ASSERT_GT(id, 0) << SiteDatabaseFixture::ErrorReports();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Site(id, "template"), "-1");
    EXPECT_EQ(Site(id, "parentsiteuserid"), "0");
    EXPECT_THAT(Members(id, "webmaster"), ElementsAre("wm"));
    // The reseller's owner boss is not copied here, though a customer site would get him.
    EXPECT_THAT(Members(id, "reseller"), IsEmpty());
    EXPECT_THAT(Members(id, "owner"), IsEmpty());
    // One grant, held by the reseller as a site (user 0), with use set and recursive use clear.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(siteid, ':', userid, ':', grantuse, ':', grantrecursiveuse) FROM "
                             "wq_wendquill.sitegrant WHERE grantlinkint = " +
                             std::to_string(id)),
                ElementsAre("91002:0:-1:0"));
}

TEST_F(SiteCreationTest, ASiteCreatedDeletedGetsNoBillingPeriod) {
    auto visit = Visit();
    // The last argument creates the site already deleted. It has no parent site user either, which
    // is refused for a live user site.
    const long id = visit->Sites()->CreateSite2(kReseller, 0, 0, "Binned", false, true);
    ASSERT_GT(id, 0) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Site(id, "deleted"), "-1");
    EXPECT_EQ(
        Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.sitebillingdetails WHERE siteid = " + std::to_string(id)),
        "0");
}

TEST_F(SiteCreationTest, TwoCreationsAtOnceBothSucceed) {
    // Each thread writes only its own element, and the array is read after both joins, so no lock
    // is needed.
    long ids[2] = {0, 0};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value because the loop changes it while the thread may still be
        // starting. Each thread opens its own visit.
        threads[i] = std::thread([this, i, &ids] {
            auto visit = Visit();
            ids[i] = visit->Sites()->CreateSite2(kReseller, 0, 0, "Parallel " + std::to_string(i), true, false);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_GT(ids[0], 0) << SiteDatabaseFixture::ErrorReports();
    EXPECT_GT(ids[1], 0);
    EXPECT_NE(ids[0], ids[1]);
    // A row left at siteid 0 would be a creation that did not get as far as its real id.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.site WHERE siteid = 0"), "0");
}

TEST_F(SiteCreationTest, AServerWithoutLiveSitesGetsItsRootSiteWithItsWebServerAndStartRequest) {
    // Only binned, hard-deleted and in-transaction rows: the server counts as empty.
    Set(kTop, "deleted = -1");
    Set(kReseller, "harddeleted = -1");
    Set(kCustomer, "transaction = -1");
    // Moves the old top site away from parent 0, so that the new root site is the only one at the
    // top level.
    Admin().Exec({"UPDATE wq_wendquill.site SET parentsiteid = 90000 WHERE parentsiteid = 0",
                  "CREATE DATABASE IF NOT EXISTS wq_logs"});
    long id = 0;
    {
        auto visit = Visit();
        id = visit->Sites()->InitializeServer();
        ASSERT_GT(id, 0) << SiteDatabaseFixture::ErrorReports();
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    const std::string db = "wq_" + std::to_string(id);
    EXPECT_EQ(Site(id, "sitename"), "wendquill Root");
    EXPECT_EQ(Site(id, "selfexport"), "-1");
    EXPECT_EQ(Site(id, "parentsiteid"), "0");
    // Nothing but 0 stands above the root site, so the path holds just that and its own id.
    EXPECT_EQ(Site(id, "ancestors"), ",0," + std::to_string(id) + ",");
    EXPECT_EQ(Site(id, "transaction"), "-1"); // the queued request takes it out
    EXPECT_TRUE(fs::is_regular_file(Root() / "wwwroot/sites" / std::to_string(id) / "InitConfig.wq"));
    // There is no parent whose users could be copied, so the webmaster fills all three groups.
    EXPECT_THAT(Members(id, "webmaster"), ElementsAre("wm"));
    EXPECT_THAT(Members(id, "reseller"), ElementsAre("wm"));
    EXPECT_THAT(Members(id, "owner"), ElementsAre("wm"));
    // The root site gets this component once; an ordinary customer site is expected to have none.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".feature WHERE componentid = 1450"), "1");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".directurl WHERE directurl = 'login'"), "1");
    // The binding of the root site, written at once, and its start requested as the root site.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(domainname, '|', ipaddress, '|', tcpport) FROM wq_wendquill.domain WHERE "
                             "siteid = " +
                             std::to_string(id)),
                ElementsAre("localhost|127.0.0.1|8080"));
    EXPECT_EQ(QueuedWith("SetSiteTransOff"), 1);
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".taskstatus"), "1");
    long documents = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Root() / "metabase")) {
        // The condition adds 1 for each file that names the root site's log-on page, and exactly
        // one such file must exist in the whole metabase tree.
        documents += entry.is_regular_file() && FileHas(entry.path(), Site(id, "logonfeatureid") + "/logon.wq");
    }
    EXPECT_EQ(documents, 1);

    // With a live site nothing is added.
    Admin().Exec("UPDATE wq_wendquill.site SET transaction = 0 WHERE siteid = " + std::to_string(id));
    // The update above makes the site live. While it was still in its transaction, the server
    // would have counted as empty and a second root site could have been made.
    const long rows = SiteRows();
    auto visit = Visit();
    EXPECT_EQ(visit->Sites()->InitializeServer(), 0);
    EXPECT_EQ(SiteRows(), rows);
    SiteDatabaseFixture::DropDatabase("wq_logs");
}

TEST_F(SiteCreationTest, AFailedRootCreationEndsTheVisitWithoutMore) {
    // A database left over under the id the root site would get makes its creation fail and end the visit.
    Set(kTop, "deleted = -1");
    Set(kReseller, "harddeleted = -1");
    Set(kCustomer, "transaction = -1");
    Admin().Exec({"UPDATE wq_wendquill.site SET parentsiteid = 90000 WHERE parentsiteid = 0",
                  "CREATE DATABASE IF NOT EXISTS wq_logs"});
    // Two ways to foresee the next root id, which may disagree: deleting rows does not turn the
    // AUTO_INCREMENT counter back, so after the highest rows are gone it can lie above MAX + 1.
    // Both databases are made, and the set drops the second id when they agree.
    std::set<long> ids;
    ids.insert(Sites::MakeSiteId(std::stol(
        Admin().Scalar("SELECT AUTO_INCREMENT FROM information_schema.tables WHERE table_schema = 'wq_wendquill' AND "
                       "table_name = 'site'"))));
    ids.insert(Sites::MakeSiteId(std::stol(Admin().Scalar("SELECT MAX(rootsiteid) + 1 FROM wq_wendquill.site"))));
    for (const long id : ids) {
        Admin().Exec("CREATE DATABASE IF NOT EXISTS wq_" + std::to_string(id));
    }
    {
        auto visit = Visit();
        EXPECT_EQ(visit->Sites()->InitializeServer(), 0);
        // The return value 0 also stands for a server that already has a live site; the shut-down
        // visit is what marks the failure.
        EXPECT_TRUE(visit->IsShutDown());
    }
    for (const long id : ids) {
        // The sweep in TearDown goes by site rows and would miss these databases, so they are
        // dropped here.
        SiteDatabaseFixture::DropDatabase("wq_" + std::to_string(id));
    }
    SiteDatabaseFixture::DropDatabase("wq_logs");
}

} // namespace
} // namespace wq::test
