// Site export and import through the background queue on the test tree (91001 at the top, its reseller 91002 with
// users 3 "boss" (owner) and 8 "cust", their customer 91003): a customer site with users, a table of awkward values,
// a token table, domains, schedule rows and an account is exported by its reseller and imported again below it as a
// new site; the export's refusals and its cancel and removal by token; every return code of the import, the
// refused dumps among them making nothing, and a failed import's row marked.
#include "tests/core/sites/TreeFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/update/OldSiteFixture.h"
#include "update/SiteData.h"
#include "update/Steps.h"
#include "update/Update.h"

#include "core/sites/BackgroundService.h"
#include "core/sites/IIS.h"
#include "platform/automation/Error.h"
#include "platform/crypto/DataProtection.h"
#include "platform/iis/Metabase.h"
#include "platform/xml/XmlDocument.h"
#include "platform/zip/ZipArchive.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace wq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The feature id that the tests pass with each request and each read of a token. The hand-written
// task row and request for the forged token repeat it as a literal 5, so a change here must be
// made there too.
constexpr long kFeature = 5;
constexpr const char* kAwkwardColumns = "id,label,body,raw,stamp,amount";

// Plays both ends of the queue: a visit bound to the requesting site makes the request, TakeQueued
// lifts the request file out of the queue folder, Run hands it to the background handler, and a
// new visit reads the return code by the token. No background service takes part, so a request
// that a test does not take simply stays in the folder.
class SiteArchiveTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // The webmaster's name and hash set here are what user 1 of an imported site must end up
        // with. The emptied tables let the tests count rows and expect exact lists without
        // leftovers of an earlier test.
        Admin().Exec({"UPDATE wq_wendquill.installation SET webmasterusername = 'wm', webmasterpassword = 'hash-wm'",
                      "DELETE FROM wq_wendquill.outstandingiisupdate", "DELETE FROM wq_wendquill.iisupdateerror",
                      "DELETE FROM wq_wendquill.schedule", "DELETE FROM wq_wendquill.accountinvoice",
                      "DELETE FROM wq_wendquill.accountpayment", "DELETE FROM wq_91002.taskstatus",
                      "CREATE DATABASE IF NOT EXISTS wq_logs"});
        // Gives the customer the installation's own version, so an import of its archive is not
        // refused as newer (-5). The migration test overrides this with an old version.
        Set(kCustomer, "version = (SELECT version FROM wq_wendquill.installation)");
        // A request left in the folder would be picked up by TakeQueued and break the checks that
        // expect exactly one.
        ClearQueue();
        fs::remove_all(Root() / "sites_secure/SiteExports");
        fs::remove_all(Root() / "sites_secure/SiteImports");
        // The uploads are written straight into this folder, so it must exist before a test
        // starts. The export folder is only removed, not made again: an export has to cope with
        // its absence.
        fs::create_directories(Root() / "sites_secure/SiteImports");
        // The two users end up in different groups of an imported site: boss, an owner here, in
        // its "reseller" group, and cust, passed as the parent's user, in its "owner" group.
        AddUser(kReseller, 3, "boss", "owner");
        AddUser(kReseller, 8, "cust");
        // Taken last, after wq_logs is created, so that database belongs to the baseline and a
        // later difference means that an export or import left one behind.
        databasesBefore_ = Databases();
    }
    void TearDown() override {
        // The site table gives the ids of the sites the tests made, so it must be read before the
        // base class tears the tree down. Rows of failed imports come along too, although their
        // database and folders are already gone.
        for (const std::string& id :
             Admin().Rows("SELECT siteid FROM wq_wendquill.site WHERE siteid NOT IN (91001, 91002, 91003)")) {
            SiteDatabaseFixture::DropDatabase("wq_" + id);
            fs::remove_all(Root() / "wwwroot/sites" / id);
            fs::remove_all(Root() / "sites_secure" / id);
        }
        // Several tests write pages for the customer site, which the loop above leaves out because
        // 91003 is part of the tree.
        fs::remove_all(Root() / "wwwroot/sites/91003");
        // A fresh store for the suite's later tests.
        fs::remove_all(Root() / "metabase");
        const platform::iis::Metabase store((Root() / "metabase").string());
        // Only the first test creates these tables, hence IF EXISTS. The tests with other tables
        // of their own drop them at their end.
        Admin().Exec({"DROP TABLE IF EXISTS wq_91003.awkward", "DROP TABLE IF EXISTS wq_91003.logintoken"});
        ClearQueue();
        SiteDatabaseFixture::DropDatabase("wq_logs");
        TreeTest::TearDown();
    }

    // A set, so that comparing it with the snapshot does not depend on the order in which the
    // server lists the schemas.
    static std::set<std::string> Databases() {
        const auto rows = Admin().Rows("SELECT schema_name FROM information_schema.schemata");
        return {rows.begin(), rows.end()};
    }
    // The queued requests whose text holds the tag, removed from the queue.
    static std::vector<std::string> TakeQueued(const std::string& tag) {
        std::vector<std::string> texts;
        // The order of the folder's entries is unspecified, so a caller may count the texts it
        // gets but not rely on their sequence.
        for (const auto& entry : fs::directory_iterator(Root() / "BackgroundService")) {
            // A subfolder yields an empty text, which cannot match the tag below.
            const std::string text = entry.is_regular_file() ? FileContents(entry.path()) : "";
            // The tag must open the text, and the space after it keeps out longer names:
            // "ExportSite" matches "<ExportSite SiteId=..." but neither "<ExportSites " nor
            // "<DeleteSiteExport ". Requests of other kinds stay in the queue for the test to look
            // at.
            if (text.find("<" + tag + " ") == 0) {
                texts.push_back(text);
                fs::remove(entry.path());
            }
        }
        return texts;
    }
    // Reads the queue without emptying it, for requests that an import queues as a by-product and
    // that have no tag of their own to take them by.
    static std::vector<std::string> QueuedTexts() {
        std::vector<std::string> texts;
        for (const auto& entry : fs::directory_iterator(Root() / "BackgroundService")) {
            if (entry.is_regular_file()) {
                texts.push_back(FileContents(entry.path()));
            }
        }
        return texts;
    }
    // Runs the request as the background queue does.
    void Run(const std::string& request, void (Sites::*handler)(platform::XmlDocument&)) {
        // A visit of its own, as the request must carry all that the handler needs. Nothing from
        // the requesting page's visit reaches it but the XML text and what is stored in the
        // database and on disk.
        auto visit = WithDoubles(SiteDatabaseFixture::BackgroundVisit());
        auto doc = platform::XmlDocument::Create();
        // ASSERT leaves only this function, not the test that called it. That is why Run returns
        // void and its results are checked afterwards through the return code.
        ASSERT_TRUE(doc->loadXML(request)) << request;
        ((*visit->Sites()).*handler)(*doc);
        // A handler that fails inside shuts its visit down instead of throwing at the test. The
        // collected error reports then tell why.
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // Requests the export as the reseller's page does and runs it; the token.
    std::string Export(long exportSiteId, long requestingSiteId = kReseller) {
        // The token is returned at once, while the export itself has not begun: until Run has
        // handled the queued request there is no archive.
        const std::string token = SiteBoundVisit(requestingSiteId)->Sites()->ExportSite(kFeature, exportSiteId);
        const auto requests = TakeQueued("ExportSite");
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
        // The loop below then copes with no request as well as with several.
        EXPECT_EQ(requests.size(), 1u);
        for (const std::string& request : requests) {
            Run(request, &Sites::Bg_ExportSite);
        }
        return token;
    }
    // In these tests 0 stands for a complete export and -2 for a refused one. The row is looked up
    // for the requesting site, not for the exported one, so both ids must match those given to
    // Export.
    long ExportCode(const std::string& token, long requestingSiteId = kReseller) {
        return SiteBoundVisit(requestingSiteId)->Sites()->GetCompletedExportReturnCode(kFeature, token);
    }
    // The token alone names the archive. The folder of the same name without ".zip" is the
    // export's work folder, which must be gone after a run.
    static fs::path ExportArchive(const std::string& token) {
        return Root() / "sites_secure/SiteExports" / (token + ".zip");
    }
    // Requests the import of the uploaded file as the reseller's page does and runs it; the return code.
    long Import(const std::string& fileName, long parentSiteId = kReseller, long parentSiteUserId = 8,
                long requestingSiteId = kReseller) {
        // The defaults ask, as the reseller, for a new site directly below the reseller that
        // belongs to its user 8. A test changes the parent or the user to provoke a refusal.
        const std::string token =
            SiteBoundVisit(requestingSiteId)->Sites()->ImportSite(kFeature, parentSiteId, parentSiteUserId, fileName);
        // Unlike Export, this does not check the number of requests. If none was queued, the code
        // read below has to come from the requesting call itself.
        for (const std::string& request : TakeQueued("ImportSite")) {
            Run(request, &Sites::Bg_ImportSite);
        }
        // One number carries both outcomes: above zero it is the id of the new site, below zero
        // the reason for the failure.
        return SiteBoundVisit(requestingSiteId)->Sites()->GetCompletedImportReturnCode(kFeature, token);
    }
    // An uploaded archive of the files (path below the archive's root: content).
    void Upload(const std::string& fileName, const std::map<std::string, std::string>& files) {
        // The content is laid out in a temporary folder first, because the archive is made from a
        // folder. The folder disappears on return, leaving just the zip in the import folder.
        TempFolder folder;
        const fs::path content = folder.Path() / "content";
        fs::create_directories(content);
        for (const auto& [path, text] : files) {
            // A key such as "data/wq_site.sql" needs its "data" folder before the file can be
            // opened, as a stream does not create folders.
            fs::create_directories((content / path).parent_path());
            // The unnamed stream is closed at the end of the statement, so the text is on disk
            // before the folder is packed. Binary mode keeps tabs and line ends as given.
            std::ofstream(content / path, std::ios::binary) << text;
        }
        platform::ZipArchive::ZipFolder(content, Root() / "sites_secure/SiteImports" / fileName);
    }
    // A small archive of the form the export writes, its site row's version and rows as given.
    void UploadSmall(const std::string& fileName, const std::string& siteStatement, const std::string& siteRows) {
        // Holds both a web and a data part, so the import gets past the checks for these (-4 and
        // -3) and reaches the site row. The caller gives only the lines below the header:
        // "91003\t99\n" makes a site of version 99, and an empty text leaves a table without rows.
        Upload(fileName, {{"web/default.wq", "PageType=0\n"},
                          {"data/wq_site.sql", siteStatement},
                          {"data/wq_site.tsv", "siteid\tversion\n" + siteRows}});
    }
    // An acceptable statement whose two columns match the header that UploadSmall writes. The
    // refusal cases append something to it, so that the addition alone is at fault.
    static std::string SmallSiteStatement() {
        return "CREATE TABLE `wq_site` (`siteid` bigint(20) NOT NULL, `version` double NOT NULL DEFAULT 0)";
    }
    // Counts deleted rows as well, which is what tells a refused import (no row at all) from a
    // failed one (one row, marked deleted).
    static long SiteRows() { return std::stol(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.site")); }
    // A failed import returns a code instead of an id, so the row it made has to be found this
    // way, directly after the import and before another site is created.
    static std::string LastSiteId() {
        return Admin().Scalar("SELECT siteid FROM wq_wendquill.site ORDER BY rootsiteid DESC LIMIT 1");
    }
    // Hex makes tabs, line ends, backslashes and NUL characters comparable byte for byte. IFNULL
    // keeps NULL and empty apart: an empty body gives "" and a NULL body gives "NULL", which
    // cannot be mistaken for hex digits. The label has no such guard, since no test row leaves it
    // NULL.
    static std::vector<std::string> HexRows(const std::string& table) {
        return Admin().Rows("SELECT id, HEX(label), IFNULL(HEX(body), 'NULL'), IFNULL(HEX(raw), 'NULL'), "
                            "IFNULL(stamp, 'NULL'), IFNULL(amount, 'NULL') FROM " +
                            table + " ORDER BY id");
    }

    std::set<std::string> databasesBefore_;
};

TEST_F(SiteArchiveTest, ASiteComesBackFromItsArchiveAsANewSiteBelowTheParent) {
    // The image's path contains the site's own id, so a plain copy would point at the original's
    // picture. The import has to replace 91003 by the new id.
    Set(kCustomer, "previewimage = '/v/images/SitePreview/91003/front.png', description = 'the shop'");
    AddUser(kCustomer, 1, "wm", "webmaster");
    AddUser(kCustomer, 2, "alice", "registeredvisitor");
    // Both groups start empty. Whoever is in them after the import was put there by it.
    AddGroup(kCustomer, "reseller");
    AddGroup(kCustomer, "owner");
    // Row 1 holds empty and zero values and row 2 NULLs, which must not be confused. In row 3 the
    // text contains a backslash followed by N, which must not come back as NULL, beside a tab,
    // line ends and a NUL. Its amount has 18 digits, more than a double keeps reliably. The rows
    // of 91002 in the shared tables are decoys that must stay out of the archive.
    Admin().Exec({"CREATE TABLE wq_91003.awkward (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, label VARCHAR(50), "
                  "body LONGTEXT, raw BLOB, stamp DATETIME, amount DECIMAL(20,4))",
                  "INSERT INTO wq_91003.awkward VALUES (1, 'zero', '', X'', '0000-00-00 00:00:00', 0), "
                  "(2, 'nulls', NULL, NULL, NULL, NULL), "
                  "(3, 'tab\\tnl\\ncr\\r', 'back\\\\slash \\\\N and nul\\0', X'00FF5C0A09', '2024-02-29 12:00:00', "
                  "-12345678901234.5678)",
                  "CREATE TABLE IF NOT EXISTS wq_91003.logintoken (tokenhash CHAR(64), userid INT)",
                  "INSERT INTO wq_91003.logintoken (tokenhash, userid) VALUES (SHA2('secret', 256), 2)",
                  "INSERT INTO wq_91003.htmlcache(featureid) VALUES (1)",
                  "INSERT INTO wq_wendquill.domain(siteid, domainname, ipaddress, tcpport, defaultdomain) VALUES "
                  "(91003, 'shop.example', '127.0.0.1', 8081, -1), (91002, 'reseller.example', '127.0.0.1', 8081, 0)",
                  "INSERT INTO wq_wendquill.schedule(siteid, featureid, tasktype, text, nextruntime) VALUES "
                  "(91003, 4, 0, '', '2999-01-01'), (91003, 0, 5, 'wwwroot/sites/91001/default.wq', '2999-01-01'), "
                  "(91003, 0, 13, 'wq_wendquill.site', '2999-01-01'), (91002, 4, 0, '', '2999-01-01')",
                  "INSERT INTO wq_wendquill.account(accountid, siteid, userid, creditlimit) VALUES (501, 91003, 2, "
                  "10.50), (502, 91002, 8, 0)",
                  "INSERT INTO wq_wendquill.accountinvoice(accountid, comment, amount) VALUES (501, 'mine', 3.25), "
                  "(502, 'not mine', 1)",
                  "INSERT INTO wq_wendquill.accountpayment(accountid, comment, amount) VALUES (501, 'paid', 3.25)"});
    fs::create_directories(Root() / "wwwroot/sites/91003/gs");
    // A page in a subfolder shows later that the web part is packed and unpacked with its folders.
    std::ofstream(Root() / "wwwroot/sites/91003/gs/404.wq") << "PageType=status 404\n";

    // The export: only "web" and "data", the master copies with the customer's rows only, no token table.
    const std::string token = Export(kCustomer);
    // Everything below needs the archive, so the test stops here if the export failed.
    ASSERT_EQ(ExportCode(token), 0) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(ExportCode(token), 0) << "the row stays for the download";
    ASSERT_TRUE(fs::is_regular_file(ExportArchive(token)));
    EXPECT_FALSE(fs::exists(Root() / "sites_secure/SiteExports" / token)) << "the work folder goes";
    EXPECT_EQ(Databases(), databasesBefore_) << "no temporary database stays";
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.schedule WHERE tasktype = 5 AND text LIKE "
                             "'%SiteExports/" +
                             token + ".zip'"),
              "1")
        << "the archive's deletion is scheduled";
    {
        // The archive is unpacked by the test itself, to see what leaves the installation
        // independently of what the import makes of it.
        TempFolder unpacked;
        platform::ZipArchive::Unzip(ExportArchive(token), unpacked.Path() / "a");
        // A set sorts the names, so the exact list below holds whatever order the folder is read
        // in.
        std::set<std::string> top;
        for (const auto& entry : fs::directory_iterator(unpacked.Path() / "a")) {
            top.insert(entry.path().filename().string());
        }
        EXPECT_THAT(top, ElementsAre("data", "web"));
        const fs::path data = unpacked.Path() / "a/data";
        // Not even an empty file may be there for this token table.
        EXPECT_FALSE(fs::exists(data / "remembermetoken.tsv"));
        EXPECT_THAT(FileContents(data / "wq_domain.tsv"), HasSubstr("shop.example"));
        EXPECT_THAT(FileContents(data / "wq_domain.tsv"), Not(HasSubstr("reseller.example")));
        EXPECT_THAT(FileContents(data / "wq_accountinvoice.tsv"), Not(HasSubstr("not mine")));
        // User 1's hash must not travel with the archive. After the import the same text is
        // expected again, but then it comes from the installation row set in SetUp.
        EXPECT_THAT(FileContents(data / "security.tsv"), Not(HasSubstr("hash-wm"))) << "the webmaster is blanked";
    }

    // The import below the reseller for its user 8.
    fs::copy_file(ExportArchive(token), Root() / "sites_secure/SiteImports/upload.zip");
    const long newId = Import("upload.zip");
    ASSERT_GT(newId, 0) << SiteDatabaseFixture::ErrorReports();
    const std::string id = std::to_string(newId);
    const std::string db = "wq_" + id;

    EXPECT_EQ(HexRows(db + ".awkward"), HexRows("wq_91003.awkward"));
    // Every other table holds what it held, but the users (the webmaster's log-in and the parent's users copied in),
    // the page cache and the token table.
    const std::set<std::string> changed = {"security", "usergroup", "htmlcache", "logintoken"};
    // The list comes from the original, so a table that the import lost makes the checksums
    // differ, while a table it added is not noticed here. The check for left-over "wq_" tables
    // covers those.
    for (const std::string& table : Admin().Rows("SHOW TABLES FROM wq_91003")) {
        if (changed.contains(table)) {
            continue;
        }
        SCOPED_TRACE(table);
        // The server answers with the table's qualified name and its checksum, joined here as in
        // "wq_91003.awkward|123". The names differ between the two databases, so only the part
        // after the bar is compared: "123".
        const auto checksum = [&](const std::string& database) {
            const std::string row = Admin().Rows("CHECKSUM TABLE " + database + "." + table).front();
            return row.substr(row.find('|') + 1);
        };
        EXPECT_EQ(checksum(db), checksum("wq_91003"));
    }
    // The statement names the table without its database, so the two rows can be compared whole.
    // That covers the column types, the key and the next auto-increment value, none of which a row
    // comparison would show.
    EXPECT_EQ(Admin().Rows("SHOW CREATE TABLE " + db + ".awkward"), Admin().Rows("SHOW CREATE TABLE wq_91003.awkward"));
    // User 1 has the installation's webmaster log-in again, although the archive held it blank. An
    // ordinary user such as alice keeps her own hash.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(userid, ':', username, ':', password) FROM " + db +
                             ".security WHERE userid IN (1, 2) ORDER BY userid"),
                ElementsAre("1:wm:hash-wm", "2:alice:hash-alice"));
    EXPECT_THAT(Members(newId, "reseller"), ElementsAre("boss"));
    EXPECT_THAT(Members(newId, "owner"), ElementsAre("cust"));
    // The archive carries the site's master rows as tables such as wq_site and wq_domain. They
    // serve the import only and must not stay in the new site's database. The escaped underscore
    // stands for itself; without the backslash it would match any character.
    EXPECT_THAT(Admin().Rows("SHOW TABLES FROM " + db + " LIKE 'wq\\_%'"), IsEmpty());
    // The table itself must exist and be empty: a missing one would make the query fail.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".logintoken"), "0");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".htmlcache"), "0");

    // One string checks eight columns at once, and a NULL in any of them would make the whole
    // CONCAT NULL. Name and description come from the archive; parent 91002 and user 8 come from
    // the request. At the end, transaction 0, started -1 (true) and deleted 0 describe a finished,
    // running site.
    EXPECT_EQ(Column(newId, "CONCAT(sitename, '|', description, '|', previewimage, '|', parentsiteid, '|', "
                            "parentsiteuserid, '|', transaction, '|', sitestarted, '|', deleted)"),
              "Site 91003|the shop|/v/images/SitePreview/" + id + "/front.png|91002|8|0|-1|0");
    // Of the customer's three rows, type 5 names a file and type 13 a table, here even one of
    // another site and one of the master database. Only the row of feature 4 with type 0 may come
    // along.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(featureid, ':', tasktype) FROM wq_wendquill.schedule WHERE siteid = " + id),
                ElementsAre("4:0"))
        << "only the schedule rows that name no path or table";
    // The join goes over whatever account id the import assigned, not over 501. It yields a row
    // only if the invoice and the payment point to the same new account, and the decoy account of
    // 91002 would show up as a further comment.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(a.userid, ':', a.creditlimit, ':', i.comment, ':', p.comment) FROM "
                             "wq_wendquill.account a JOIN wq_wendquill.accountinvoice i ON i.accountid = a.accountid "
                             "JOIN wq_wendquill.accountpayment p ON p.accountid = a.accountid WHERE a.siteid = " +
                             id),
                ElementsAre("2:10.50:mine:paid"));

    // The domains are no master rows yet: they are the site's update request, whose check decides what is stored.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.domain WHERE siteid = " + id), "0");
    std::vector<std::string> updates;
    // The queue may hold other requests too, so those of the new site are picked by id and type.
    // The texts are read and not removed.
    for (const std::string& text : QueuedTexts()) {
        if (text.find("SiteId=\"" + id + "\"") != std::string::npos &&
            text.find("Type=\"Update\"") != std::string::npos) {
            updates.push_back(text);
        }
    }
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_THAT(updates.front(), HasSubstr(">shop.example</Domain>"));
    EXPECT_THAT(updates.front(), HasSubstr("TcpPort=\"8081\""));

    // Performed, the request stores no binding that the original's web server holds, and says why.
    {
        auto visit = WithDoubles(SiteDatabaseFixture::BackgroundVisit());
        auto iis = visit->Sites()->IIS();
        ASSERT_TRUE(iis);
        iis->ProcessRequest(visit->Sites()->GetWebServerUpdateDom(kCustomer), "");
        auto doc = platform::XmlDocument::Create();
        ASSERT_TRUE(doc->loadXML(updates.front()));
        iis->ProcessRequest(doc, "");
    }
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.domain WHERE siteid = " + id), "0");
    EXPECT_THAT(Admin().Rows("SELECT description FROM wq_wendquill.iisupdateerror WHERE siteid = " + id),
                Contains(HasSubstr("'shop.example' already exists on server")));

    EXPECT_TRUE(fs::is_regular_file(Root() / "wwwroot/sites" / id / "gs/404.wq"));
    // Success also clears the upload and the folder it was unpacked into, so the same file name
    // can be used again.
    EXPECT_FALSE(fs::exists(Root() / "sites_secure/SiteImports/upload.zip"));
    EXPECT_FALSE(fs::exists(Root() / "sites_secure/SiteImports/upload"));
}

TEST_F(SiteArchiveTest, AnExportPacksNothingForASiteOutsideTheRequestingBranch) {
    struct Case {
        const char* what;
        long exportSiteId;
        const char* selfExport;
    };
    // The reseller may export sites below it. A site above is out of reach, and its own site
    // depends on the selfexport column, which is -1 for yes and 0 for no.
    const Case cases[] = {
        {"the site above", kTop, "0"},
        {"the requesting site without self-export", kReseller, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(kReseller, std::string("selfexport = ") + c.selfExport);
        // Export still expects one queued request for these cases, so the refusal is seen in the
        // return code and in the missing files, not in a failing call.
        const std::string token = Export(c.exportSiteId);
        EXPECT_EQ(ExportCode(token), -2);
        EXPECT_FALSE(fs::exists(ExportArchive(token)));
        EXPECT_FALSE(fs::exists(Root() / "sites_secure/SiteExports" / token));
    }
    Set(kReseller, "selfexport = -1");
    EXPECT_EQ(ExportCode(Export(kReseller)), 0) << "with self-export";
}

TEST_F(SiteArchiveTest, AnExportCancelledWhileRunningLeavesNoArchiveAndNoRow) {
    // The page's cancel lands the moment the runner marks the export running.
    Admin().Exec("CREATE TRIGGER wq_91002.cancel_at_start BEFORE UPDATE ON wq_91002.taskstatus FOR EACH ROW "
                 "SET NEW.status = IF(NEW.status = 1, 4, NEW.status)");
    const std::string token = Export(kCustomer);
    // The trigger acts on each update of the reseller's task rows, so it has to go before anything
    // else runs on that table.
    Admin().Exec("DROP TRIGGER wq_91002.cancel_at_start");
    EXPECT_FALSE(fs::exists(ExportArchive(token)));
    EXPECT_FALSE(fs::exists(Root() / "sites_secure/SiteExports" / token));
    // The row is deleted, not kept with a cancelled status, so a later question about this token
    // finds nothing.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_91002.taskstatus"), "0");
}

TEST_F(SiteArchiveTest, ExportsAreCancelledAndRemovedByTheirTokenOnly) {
    // Cancelled while queued: the row goes and the request does nothing.
    {
        auto visit = SiteBoundVisit(kReseller);
        const std::string token = visit->Sites()->ExportSite(kFeature, kCustomer);
        // Cancelling drops the task row but leaves the request in the queue, which is why it is
        // taken and run below: the handler must notice that its row is gone.
        visit->Sites()->CancelExport(kFeature, token);
        // 0 is the progress of a token without a row.
        EXPECT_EQ(visit->Sites()->CheckExportSiteProgress(kFeature, token), 0);
        for (const std::string& request : TakeQueued("ExportSite")) {
            Run(request, &Sites::Bg_ExportSite);
        }
        EXPECT_FALSE(fs::exists(Root() / "sites_secure/SiteExports" / token));
    }
    // Cancelled once complete: the removal is queued, and its run takes the archive and the row.
    {
        const std::string token = Export(kCustomer);
        ASSERT_TRUE(fs::exists(ExportArchive(token)));
        // The page does not delete a finished archive itself but queues the removal. Until that
        // request has run, the file is still there.
        SiteBoundVisit(kReseller)->Sites()->CancelExport(kFeature, token);
        const auto removals = TakeQueued("DeleteSiteExport");
        // Must stop the test when the list is empty, as front() below needs an element.
        ASSERT_EQ(removals.size(), 1u);
        Run(removals.front(), &Sites::Bg_DeleteSiteExport);
        EXPECT_FALSE(fs::exists(ExportArchive(token)));
        EXPECT_EQ(SiteBoundVisit(kReseller)->Sites()->CheckExportSiteProgress(kFeature, token), 0);
    }
    // A token that is no GUID names nothing, even with a row of its own.
    const std::string forged = "../../../wwwroot/sites/91001";
    // The row gives the forged token all that a lookup in the table could ask for, so a refusal
    // can only rest on the form of the token.
    Admin().Exec("INSERT INTO wq_91002.taskstatus(featureid, type, status, statustime, token, returncode) VALUES (5, "
                 "3, 3, NOW(), '" +
                 forged + "', 0)");
    // The request is written by hand because ExportSite makes its own tokens and would not produce
    // this one.
    Run("<ExportSite SiteId=\"91002\" FeatureId=\"5\" ExportSiteId=\"91003\" Token=\"" + forged + "\" />",
        &Sites::Bg_ExportSite);
    // Status 3 is the inserted value. Had the handler accepted the token, it would have marked the
    // row as running.
    EXPECT_EQ(Admin().Scalar("SELECT status FROM wq_91002.taskstatus WHERE token = '" + forged + "'"), "3");
    EXPECT_FALSE(fs::exists(Root() / "wwwroot/sites/91001.zip"));
    auto visit = SiteBoundVisit(kReseller);
    // Neither call may queue a removal or touch the row. Both return quietly, unlike the download
    // notice below, which throws.
    visit->Sites()->DeleteExport(kFeature, forged);
    visit->Sites()->CancelExport(kFeature, forged);
    EXPECT_THAT(TakeQueued("DeleteSiteExport"), IsEmpty());
    EXPECT_EQ(Admin().Scalar("SELECT status FROM wq_91002.taskstatus WHERE token = '" + forged + "'"), "3");
    // Written as try and catch because EXPECT_THROW checks only the type, while here the error
    // number matters as well. The failure line is reached only if nothing was thrown.
    try {
        visit->Sites()->NotifyOfExportDownload(kFeature, forged);
        ADD_FAILURE() << "a download notice for a forged token";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 75);
    }
    // A real token before its export is complete.
    const std::string queued = visit->Sites()->ExportSite(kFeature, kCustomer);
    // The export was only requested and never run, so a well-formed token with a row of its own is
    // not enough for a download notice.
    EXPECT_THROW(visit->Sites()->NotifyOfExportDownload(kFeature, queued), Error);
}

TEST_F(SiteArchiveTest, RefusedArchivesGiveTheirCodeAndMakeNothing) {
    const std::string small = SmallSiteStatement();
    struct Case {
        const char* what;
        const char* fileName;
        std::map<std::string, std::string> files; // none: no upload
        long parent, parentUser, code;
        bool archiveStays;
    };
    // A good row, so that in the cases with a dump only the statement can be the reason for the
    // refusal.
    const std::string rows = "91003\t1\n";
    // The codes: -2 no such file or a name with a folder, -7 not a zip name, -3 no data, -4 no
    // web, -10 a parent or user that may not be used, -11 a refused dump. Some cases also fix the
    // order of the checks: "above.zip" and "user.zip" have no data part, yet give -10 and not -3,
    // and "upload.txt" is a real archive refused for its name.
    const Case cases[] = {
        {"a missing file", "missing.zip", {}, kReseller, 8, -2, false},
        {"a name with a folder", "../SiteImports/x.zip", {}, kReseller, 8, -2, false},
        {"not a zip name", "upload.txt", {{"web/a", "x"}}, kReseller, 8, -7, false},
        {"no data", "noData.zip", {{"web/a", "x"}}, kReseller, 8, -3, false},
        {"no web", "noWeb.zip", {{"data/wq_site.sql", small}, {"data/wq_site.tsv", rows}}, kReseller, 8, -4, false},
        {"a parent above the requesting site", "above.zip", {{"web/a", "x"}}, kTop, 0, -10, false},
        {"a parent user of another site", "user.zip", {{"web/a", "x"}}, kReseller, 99, -10, false},
        {"a second statement",
         "second.zip",
         {{"web/a", "x"}, {"data/wq_site.sql", small + "; DROP DATABASE wq_91001"}, {"data/wq_site.tsv", rows}},
         kReseller,
         8,
         -11,
         false},
        {"a qualified name",
         "qualified.zip",
         {{"web/a", "x"},
          {"data/wq_site.sql", "CREATE TABLE `wq_91001`.`wq_site` (`siteid` bigint(20), `version` double)"},
          {"data/wq_site.tsv", rows}},
         kReseller,
         8,
         -11,
         false},
        {"a SELECT",
         "select.zip",
         {{"web/a", "x"},
          {"data/wq_site.sql", "CREATE TABLE `wq_site` SELECT siteid, version FROM wq_wendquill.site"},
          {"data/wq_site.tsv", rows}},
         kReseller,
         8,
         -11,
         false},
        {"a comment",
         "comment.zip",
         {{"web/a", "x"}, {"data/wq_site.sql", small + " /*!ENGINE=CONNECT*/"}, {"data/wq_site.tsv", rows}},
         kReseller,
         8,
         -11,
         false},
        {"a forbidden option",
         "option.zip",
         {{"web/a", "x"}, {"data/wq_site.sql", small + " DATA DIRECTORY='/tmp'"}, {"data/wq_site.tsv", rows}},
         kReseller,
         8,
         -11,
         false},
        {"a bad identifier",
         "identifier.zip",
         {{"web/a", "x"},
          {"data/wq_site.sql", "CREATE TABLE `wq_site` (`site id` bigint(20), `version` double)"},
          {"data/wq_site.tsv", rows}},
         kReseller,
         8,
         -11,
         false},
    };
    const long rowsBefore = SiteRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case without files uploads nothing, so the import meets a file that is not there.
        if (!c.files.empty()) {
            Upload(c.fileName, c.files);
        }
        EXPECT_EQ(Import(c.fileName, c.parent, c.parentUser), c.code) << SiteDatabaseFixture::ErrorReports();
        // A refusal comes before the site row is created, so the count stays the same. A failure
        // after that point leaves a marked row, which the next test covers.
        EXPECT_EQ(SiteRows(), rowsBefore);
        EXPECT_EQ(Databases(), databasesBefore_);
        EXPECT_FALSE(fs::exists(Root() / "sites_secure/SiteImports" / c.fileName));
        if (c.code == -11) {
            // Cuts the four characters of ".zip", so "second.zip" gives the folder "second". A
            // refused dump was unpacked in order to be read, so this folder has to be cleared
            // again.
            EXPECT_FALSE(fs::exists(Root() / "sites_secure/SiteImports" /
                                    std::string(c.fileName).substr(0, std::string(c.fileName).size() - 4)));
        }
    }
    // An archive that is not one: nothing unpacked.
    std::ofstream(Root() / "sites_secure/SiteImports/broken.zip") << "PK\x03\x04 not really";
    // The name is fine and the file begins as a zip does, but it cannot be unpacked, which has a
    // code of its own, -8.
    EXPECT_EQ(Import("broken.zip"), -8);
    EXPECT_FALSE(fs::exists(Root() / "sites_secure/SiteImports/broken"));
    EXPECT_EQ(SiteRows(), rowsBefore);
}

TEST_F(SiteArchiveTest, AFailedImportLeavesItsRowDeletedAndNothingElse) {
    struct Case {
        const char* what;
        std::string rows;
        long code;
    };
    // Version 99 lies above the installation's, giving -5. An empty text leaves only the header
    // and so no site, giving -6. The last line has one field for two columns, giving -11, the code
    // of a refused dump, but this time found while loading rows, when the site row already exists.
    const Case cases[] = {
        {"a newer version", "91003\t99\n", -5},
        {"no site row", "", -6},
        {"a bad row line", "91003\n", -11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UploadSmall("failing.zip", SmallSiteStatement(), c.rows);
        const long before = SiteRows();
        EXPECT_EQ(Import("failing.zip"), c.code) << SiteDatabaseFixture::ErrorReports();
        // Must hold before LastSiteId is asked, which would otherwise return a site of the tree.
        ASSERT_EQ(SiteRows(), before + 1);
        const std::string id = LastSiteId();
        // The four columns run together: "[import]", deleted -1, harddeleted -1 and transaction 0
        // give "[import]-1-10". The provisional name is still there because the archive's name was
        // never taken over.
        EXPECT_EQ(Column(std::stol(id), "CONCAT(sitename, deleted, harddeleted, transaction)"), "[import]-1-10");
        EXPECT_EQ(Databases(), databasesBefore_);
        EXPECT_FALSE(fs::exists(Root() / "wwwroot/sites" / id));
        EXPECT_FALSE(fs::exists(Root() / "sites_secure/SiteImports/failing"));
        EXPECT_FALSE(fs::exists(Root() / "sites_secure/SiteImports/failing.zip"));
    }
}

TEST_F(SiteArchiveTest, TheImportedWebmasterIsTheOnlyUserWithTheWebmastersLogIn) {
    AddGroup(kCustomer, "reseller");
    AddGroup(kCustomer, "owner");
    AddUser(kCustomer, 1, "admin", "webmaster");
    AddUser(kCustomer, 4, "wm", "registeredvisitor"); // a second log-in of the webmaster's name, the archive's hash
    // Calls the import's user step directly on the customer site, without an archive. The
    // arguments are the parent site, the parent's user and the site whose users are reset.
    Visit()->Sites()->ResetImportedSiteUsers(kReseller, 8, kCustomer);
    // User 1 was "admin" and takes over the installation's log-in. User 4 held the same name and
    // hash and loses both, so its line is "4::". The row itself stays, so whatever refers to user
    // 4 still finds it.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(userid, ':', username, ':', password) FROM wq_91003.security "
                             "WHERE userid IN (1, 4) ORDER BY userid"),
                ElementsAre("1:wm:hash-wm", "4::"));
    EXPECT_THAT(Members(kCustomer, "reseller"), ElementsAre("boss"));
    EXPECT_THAT(Members(kCustomer, "owner"), ElementsAre("cust"));
}

TEST_F(SiteArchiveTest, SecretsProtectedUnderAnotherKeyAreEmptiedAndTheirFeaturesNamedOnce) {
    // Without a path this uses the installation's own key, the one the import can open texts with.
    // The second object makes a different key in a folder of its own, standing for another
    // installation.
    const platform::DataProtection ours;
    TempFolder elsewhere;
    const platform::DataProtection theirs(elsewhere.Path() / "protect.key");
    const std::string openable = ours.Protect("our pass");
    const std::string foreign = theirs.Protect("their pass");
    const std::string foreignKey = theirs.Protect("their key");
    // Feature 11 has a password that can be opened. Feature 12 has one of the other key and an
    // unprotected older one, feature 13 one of the other key. Among the parameters only type 3
    // holds a secret: 14 must be emptied, 15 has the same text as type 0 and must keep it, and 16
    // opens with our key.
    Admin().Exec(
        {"CREATE TABLE IF NOT EXISTS wq_91003.externallookupfeedurl (featureid INT DEFAULT 0 NOT NULL, url "
         "VARCHAR(255) DEFAULT '' NOT NULL, username VARCHAR(50) DEFAULT '' NOT NULL, password VARCHAR(255) "
         "DEFAULT '' NOT NULL, sequence INT DEFAULT 0 NOT NULL)",
         "CREATE TABLE IF NOT EXISTS wq_91003.externallookupfeedparam (paramid INT AUTO_INCREMENT, featureid "
         "INT DEFAULT 0 NOT NULL, name VARCHAR(255) DEFAULT '' NOT NULL, type INT DEFAULT 0 NOT NULL, "
         "textvalue VARCHAR(255) DEFAULT '' NOT NULL, longvalue INT DEFAULT 0 NOT NULL, sequence INT DEFAULT 0 "
         "NOT NULL, minlength INT DEFAULT -1 NOT NULL, maxlength INT DEFAULT -1 NOT NULL, PRIMARY "
         "KEY(paramid))",
         "INSERT INTO wq_91003.externallookupfeedurl(featureid, url, username, password, sequence) VALUES "
         "(11, 'https://a.example/', 'ann', '" +
             openable +
             "', 1), "
             "(12, 'https://b.example/', 'bob', '" +
             foreign +
             "', 1), "
             "(12, 'https://b.example/2', 'bob', 'plain older', 2), "
             "(13, 'https://c.example/', 'cy', '" +
             foreign + "', 1)",
         "INSERT INTO wq_91003.externallookupfeedparam(featureid, name, type, textvalue) VALUES "
         "(14, 'sig', 3, '" +
             foreignKey + "'), (15, 'fixed', 0, '" + foreignKey +
             "'), "
             "(16, 'sig', 3, '" +
             ours.Protect("our key") + "')"});
    fs::create_directories(Root() / "wwwroot/sites/91003");
    // Gives the customer a web folder to pack, as an archive without a web part is refused with
    // -4.
    std::ofstream(Root() / "wwwroot/sites/91003/default.wq") << "PageType=0\n";
    const std::string token = Export(kCustomer);
    ASSERT_EQ(ExportCode(token), 0) << SiteDatabaseFixture::ErrorReports();
    {
        // The archive carries the protected texts, never a secret in clear.
        TempFolder unpacked;
        platform::ZipArchive::Unzip(ExportArchive(token), unpacked.Path() / "a");
        const std::string urls = FileContents(unpacked.Path() / "a/data/externallookupfeedurl.tsv");
        EXPECT_THAT(urls, HasSubstr(foreign));
        EXPECT_THAT(urls, Not(HasSubstr("their pass")));
        EXPECT_THAT(urls, Not(HasSubstr("our pass")));
    }
    fs::copy_file(ExportArchive(token), Root() / "sites_secure/SiteImports/secrets.zip");
    const long newId = Import("secrets.zip");
    ASSERT_GT(newId, 0) << SiteDatabaseFixture::ErrorReports();
    const std::string db = "wq_" + std::to_string(newId);
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', featureid, url, username, password) FROM " + db +
                             ".externallookupfeedurl ORDER BY featureid, sequence"),
                ElementsAre("11|https://a.example/|ann|" + openable, "12|https://b.example/|bob|",
                            "12|https://b.example/2|bob|plain older", "13|https://c.example/|cy|"));
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', featureid, textvalue) FROM " + db +
                             ".externallookupfeedparam WHERE featureid IN (14, 15) ORDER BY featureid"),
                ElementsAre("14|", "15|" + foreignKey));
    const std::string reports = SiteDatabaseFixture::ErrorReports();
    const std::string entry = "Location:Sites.Bg_ImportSite\r\nMessage:site " + std::to_string(newId) +
                              ": enter the secrets of features 12, 13, 14 again";
    EXPECT_THAT(reports, HasSubstr(entry));
    // The first and the last occurrence are the same only if there is just one. The check before
    // it is needed, as a missing entry would make both searches return the same "not found".
    EXPECT_EQ(reports.find(entry), reports.rfind(entry)) << "one report";
    // These tables live in the customer's database, which outlasts the test, and TearDown does not
    // know them.
    Admin().Exec({"DROP TABLE wq_91003.externallookupfeedurl", "DROP TABLE wq_91003.externallookupfeedparam"});
}

// The OAuth secrets: a consumer secret made under another key is emptied, a token whose value or secret was made
// under another key is deleted (it cannot sign any more); the features named are the consumers' pages.
TEST_F(SiteArchiveTest, OAuthSecretsOfAnotherKeyAreEmptiedAndTheirTokensDeleted) {
    const platform::DataProtection ours;
    TempFolder elsewhere;
    const platform::DataProtection theirs(elsewhere.Path() / "protect.key");
    const std::string openable = ours.Protect("our secret");
    const std::string foreign = theirs.Protect("their secret");
    // Consumer 1 has a secret of the other key, 2 one of ours, 3 an unprotected one. Token 1 has a
    // good value but a foreign secret, token 2 is good in both, token 3 has a foreign value and a
    // plain secret. One foreign part is enough to lose a token, so only token 2 may remain.
    Admin().Exec(
        {"CREATE TABLE IF NOT EXISTS wq_91003.oauthconsumer (consumerid INT AUTO_INCREMENT, featureid INT "
         "DEFAULT 0 NOT NULL, consumerkey VARCHAR(255) DEFAULT '' NOT NULL, secret VARCHAR(400) DEFAULT '' "
         "NOT NULL, PRIMARY KEY (consumerid))",
         "CREATE TABLE IF NOT EXISTS wq_91003.oauthtoken (tokenid INT AUTO_INCREMENT, consumerid INT DEFAULT "
         "0 NOT NULL, userid INT DEFAULT 0 NOT NULL, token VARCHAR(400) DEFAULT '' NOT NULL, secret "
         "VARCHAR(400) DEFAULT '' NOT NULL, PRIMARY KEY (tokenid))",
         "INSERT INTO wq_91003.oauthconsumer(consumerid, featureid, consumerkey, secret) VALUES (1, 21, 'k1', '" +
             foreign + "'), (2, 22, 'k2', '" + openable + "'), (3, 23, 'k3', 'plain older')",
         "INSERT INTO wq_91003.oauthtoken(tokenid, consumerid, userid, token, secret) VALUES (1, 2, 5, '" + openable +
             "', '" + foreign + "'), (2, 2, 5, '" + openable + "', '" + openable + "'), (3, 3, 6, '" + foreign +
             "', 'plain')"});
    fs::create_directories(Root() / "wwwroot/sites/91003");
    std::ofstream(Root() / "wwwroot/sites/91003/default.wq") << "PageType=0\n";
    const std::string token = Export(kCustomer);
    ASSERT_EQ(ExportCode(token), 0) << SiteDatabaseFixture::ErrorReports();
    fs::copy_file(ExportArchive(token), Root() / "sites_secure/SiteImports/oauth.zip");
    const long newId = Import("oauth.zip");
    ASSERT_GT(newId, 0) << SiteDatabaseFixture::ErrorReports();
    const std::string db = "wq_" + std::to_string(newId);
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', consumerid, featureid, secret) FROM " + db +
                             ".oauthconsumer ORDER BY consumerid"),
                ElementsAre("1|21|", "2|22|" + openable, "3|23|plain older"));
    EXPECT_THAT(Admin().Rows("SELECT tokenid FROM " + db + ".oauthtoken ORDER BY tokenid"), ElementsAre("2"));
    const std::string reports = SiteDatabaseFixture::ErrorReports();
    // Feature 21 is named for its consumer's own secret. Features 22 and 23 kept theirs and are
    // named only because a token of their consumer was deleted.
    EXPECT_THAT(reports, HasSubstr("Message:site " + std::to_string(newId) +
                                   ": enter the secrets of features 21, 22, 23 again"));
    Admin().Exec({"DROP TABLE wq_91003.oauthconsumer", "DROP TABLE wq_91003.oauthtoken"});
}

// The events' secrets: a lookup action's stored password made under another key is emptied; a pending log-in
// wake-up whose password was protected under another key is deleted (it could only send a mail without it), the
// others kept; the features named are the events' forms.
TEST_F(SiteArchiveTest, EventSecretsOfAnotherKeyAreEmptiedAndTheirWakeUpsDeleted) {
    const platform::DataProtection ours;
    TempFolder elsewhere;
    const platform::DataProtection theirs(elsewhere.Path() / "protect.key");
    const std::string openable = ours.Protect("our pass");
    const std::string foreign = theirs.Protect("their pass");
    // Property 1 is the foreign password to be emptied and property 2 opens with our key. Property
    // 3 is of another type and keeps its foreign text, so it is the property's type that decides.
    // Of the wake-ups only the first has a foreign password; the others have ours, none, an empty
    // one, or a text that is not XML although it contains the foreign one.
    Admin().Exec(
        {"CREATE TABLE IF NOT EXISTS wq_91003.event (eventid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL "
         "DEFAULT 0, eventtype MEDIUMINT NOT NULL DEFAULT 0, name VARCHAR(255) NOT NULL DEFAULT '', PRIMARY "
         "KEY(eventid))",
         "CREATE TABLE IF NOT EXISTS wq_91003.eventpart (eventpartid INT NOT NULL AUTO_INCREMENT, parentid INT NOT "
         "NULL DEFAULT 0, eventid INT NOT NULL DEFAULT 0, eventparttype MEDIUMINT NOT NULL DEFAULT 0, subtype "
         "MEDIUMINT NOT NULL DEFAULT 0, PRIMARY KEY(eventpartid))",
         "CREATE TABLE IF NOT EXISTS wq_91003.eventpartproperty (propertyid INT NOT NULL AUTO_INCREMENT, "
         "eventpartid INT NOT NULL DEFAULT 0, propertytype INT NOT NULL DEFAULT 0, PRIMARY KEY(propertyid))",
         "CREATE TABLE IF NOT EXISTS wq_91003.eventpartpropertyvalue (propertyid INT NOT NULL DEFAULT 0, valuetype "
         "INT NOT NULL DEFAULT 0, text VARCHAR(255) NOT NULL DEFAULT '', integer_value INT NOT NULL DEFAULT 0, "
         "PRIMARY KEY(propertyid, valuetype))",
         "CREATE TABLE IF NOT EXISTS wq_91003.eventwakeup (guid VARCHAR(32), eventid INT NOT NULL DEFAULT 0, "
         "eventpartid INT NOT NULL DEFAULT 0, dataxml LONGTEXT NOT NULL DEFAULT '')",
         "INSERT INTO wq_91003.event(eventid, featureid, eventtype) VALUES (1, 31, 0), (2, 32, 1), (3, 33, 1)",
         "INSERT INTO wq_91003.eventpart(eventpartid, eventid, eventparttype, subtype) VALUES (1, 1, 2, 5), "
         "(2, 1, 2, 5)",
         "INSERT INTO wq_91003.eventpartproperty(propertyid, eventpartid, propertytype) VALUES (1, 1, 2), (2, 2, 2), "
         "(3, 2, 0)",
         "INSERT INTO wq_91003.eventpartpropertyvalue(propertyid, valuetype, text, integer_value) VALUES (1, 0, '" +
             foreign + "', 0), (2, 0, '" + openable + "', 0), (3, 0, 'https://lookup.example/', 0), (3, 2, '" +
             foreign + "', 7)",
         "INSERT INTO wq_91003.eventwakeup(guid, eventid, eventpartid, dataxml) VALUES "
         "('0123456789abcdef0123456789abcdef', 2, 0, '<data resetuserid=\"5\" password=\"" + foreign + "\"/>'), "
         "('11111111111111111111111111111111', 3, 0, '<data resetuserid=\"6\" password=\"" + openable + "\"/>'), "
         "('22222222222222222222222222222222', 1, 0, '<data formid=\"31\" recordid=\"4\" newrecord=\"1\"/>'), "
         "('33333333333333333333333333333333', 3, 0, '<data resetuserid=\"7\" password=\"\"/>'), "
         "('44444444444444444444444444444444', 3, 0, 'not xml " + foreign + "')"});
    fs::create_directories(Root() / "wwwroot/sites/91003");
    std::ofstream(Root() / "wwwroot/sites/91003/default.wq") << "PageType=0\n";
    const std::string token = Export(kCustomer);
    ASSERT_EQ(ExportCode(token), 0) << SiteDatabaseFixture::ErrorReports();
    fs::copy_file(ExportArchive(token), Root() / "sites_secure/SiteImports/events.zip");
    const long newId = Import("events.zip");
    ASSERT_GT(newId, 0) << SiteDatabaseFixture::ErrorReports();
    const std::string db = "wq_" + std::to_string(newId);
    // The line "3|2|" with the foreign text still in it shows that the import does not empty
    // whatever it cannot open, only what is stored as a password.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', propertyid, valuetype, text) FROM " + db +
                             ".eventpartpropertyvalue ORDER BY propertyid, valuetype"),
                ElementsAre("1|0|", "2|0|" + openable, "3|0|https://lookup.example/", "3|2|" + foreign));
    // The guids differ in their first character, which is enough to name them: "0" is missing, the
    // other four are kept.
    EXPECT_THAT(Admin().Rows("SELECT LEFT(guid, 1) FROM " + db + ".eventwakeup ORDER BY guid"),
                ElementsAre("1", "2", "3", "4"));
    // Feature 31 is named for the emptied password of event 1 and 32 for the deleted wake-up of
    // event 2. Feature 33 is not, as all wake-ups of event 3 were kept.
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(),
                HasSubstr("Message:site " + std::to_string(newId) + ": enter the secrets of features 31, 32 again"));
    Admin().Exec({"DROP TABLE wq_91003.event", "DROP TABLE wq_91003.eventpart", "DROP TABLE wq_91003.eventpartproperty",
                  "DROP TABLE wq_91003.eventpartpropertyvalue", "DROP TABLE wq_91003.eventwakeup"});
}

} // namespace
} // namespace wq::test

namespace wq::test {
namespace {

// An archive of a site of an old version: the import brings its schema and its content to the
// current version (the data migrations among them, each recorded) and writes the current version.
TEST_F(SiteArchiveTest, AnOldSitesArchiveIsMigratedOnImport) {
    const std::string old = "wq_" + std::to_string(kCustomer);
    // Puts the old form of the columns and the optional tables in place first, since the schema
    // steps below build on them.
    for (const std::string& sql : OldSiteFixture::OldColumns(old)) {
        Admin().Exec(sql);
    }
    for (const std::string& sql : OldSiteFixture::OptionalTables(old)) {
        Admin().Exec(sql);
    }
    {
        // The schema a site of 1.0044 had.
        ScopedVisit visit = SiteDatabaseFixture::MasterVisit();
        update::Schema schema(visit.get());
        // Runs only the steps up to 1.0044, so that the later ones are left for the import to do.
        update::RunSiteSchemaSteps(schema, kCustomer, update::StepSelection{1.0, 1.0044});
    }
    // One sample for each kind of change checked at the end: the embed mark in the subject, the
    // event's old name and the colour given as a word. The message with its entities is the
    // counter-check and must stay as it is.
    Admin().Exec({"INSERT INTO " + old + ".email(emailid, subject, message) VALUES(8301, '#Embed.1.2#', 'a &lt;b&gt;')",
                  "INSERT INTO " + old + ".event(eventid, name) VALUES(2001, 'Form Record Change')",
                  "INSERT INTO " + old + ".attribute(tagid, name, value) VALUES(1, 'color', 'Red')"});
    // Replaces the current version set in SetUp. The import reads this number from the archive's
    // site row to choose the steps, so it has to agree with the schema built above.
    Set(kCustomer, "version = 1.0044");
    fs::create_directories(Root() / "wwwroot/sites/91003");
    std::ofstream(Root() / "wwwroot/sites/91003/default.wq") << "PageType=0\n";

    const std::string token = Export(kCustomer);
    ASSERT_EQ(ExportCode(token), 0) << SiteDatabaseFixture::ErrorReports();
    fs::copy_file(ExportArchive(token), Root() / "sites_secure/SiteImports/old.zip");
    const long newId = Import("old.zip");
    ASSERT_GT(newId, 0) << SiteDatabaseFixture::ErrorReports();
    const std::string db = "wq_" + std::to_string(newId);

    EXPECT_EQ(std::stod(Column(newId, "version")), update::kCurrentVersion);
    std::string expected;
    for (const update::SiteDataStep& step : update::SiteDataSteps()) {
        // Strictly greater: a step whose threshold is 1.0044 itself counts as already done for
        // this site.
        if (step.threshold > 1.0044) {
            expected += (expected.empty() ? "" : ",") + update::ThresholdText(step.threshold);
        }
    }
    std::string finished;
    // The rows are sorted by threshold while the expected text follows the order of the step list,
    // so the two agree only as long as that list is ascending.
    for (const std::string& row : Admin().Rows("SELECT threshold FROM " + db + ".datamigration ORDER BY threshold")) {
        finished += (finished.empty() ? "" : ",") + row;
    }
    // Compares the whole list, so a step that was left out fails the test just as one that was
    // recorded without need.
    EXPECT_EQ(finished, expected);
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(subject, '|', message) FROM " + db + ".email WHERE emailid = 8301"),
              "#E-Embed.1.2#|a &lt;b&gt;")
        << "1.0043 lies below the archive's version; 1.005 and 1.0053 do not";
    EXPECT_EQ(Admin().Scalar("SELECT name FROM " + db + ".event WHERE eventid = 2001"), "Record Change");
    EXPECT_EQ(Admin().Scalar("SELECT value FROM " + db + ".attribute WHERE tagid = 1 AND name = 'color'"), "#f00");
    // The original keeps its content and version.
    EXPECT_EQ(Admin().Scalar("SELECT name FROM " + old + ".event WHERE eventid = 2001"), "Form Record Change");
}

} // namespace
} // namespace wq::test
