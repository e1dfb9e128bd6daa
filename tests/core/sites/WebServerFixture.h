/*
 * Puts the web-server code into a known state before each test and reads back what that code
 * leaves behind. Tests add rows by SQL through the admin connection, run the code under test in a
 * visit, and then look at database rows, at files below root_ or at the servers in the metabase
 * folder. SetUp fills root_, which the file and store helpers build their paths on, so it has to
 * run first. The list of added sites is static and outlives a test: the next SetUp, or the end of
 * the suite, drops their databases. Edition facts, injected failures and the lock wait are
 * process-wide, and TearDown puts them back.
 */
#pragma once
// The site tree, the configuration store and the request folder that the web-server tests share.
//
// The suite's site 91001 (full database) is the root site. AddSite adds further rows, each with a small database of
// its own holding the two tables that the web-server code reads through a site's features (feature, navigation). Every
// test starts with a fresh store, an empty request folder and error log, no domain, outstanding or error rows, and the
// Linux edition facts.

#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TempFolder.h"

#include "core/features/Features.h"
#include "core/search/Performance.h"
#include "core/sites/IIS.h"
#include "core/sites/QueueRunLock.h"
#include "core/sites/Sites.h"
#include "platform/automation/Conversions.h"
#include "platform/iis/Metabase.h"
#include "platform/os/OSVersion.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace wq::test {

// Performance with the statistics call recorded ("<first list>|<second list>").
struct RecordingPerformance : Performance {
    // Not owned: the vector belongs to the caller and must outlive this object.
    std::vector<std::string>* calls;
    explicit RecordingPerformance(std::vector<std::string>* record) : calls(record) {}
    // Prepares nothing and drops the date, so tests can check only the two lists. With an empty
    // second list the entry ends in the bar, as in ",0,91001,92001,|".
    void PrepareInterimSiteStats(std::string_view first, std::string_view second, platform::Date) override {
        calls->push_back(std::string(first) + "|" + std::string(second));
    }
};

// Replaces the performance service alone; the other features stay those of the base class.
struct FeaturesWithRecordedStats : Features {
    // The type needs its wq:: prefix here because the member function Performance() hides the
    // plain name inside this struct.
    std::shared_ptr<wq::Performance> performance;
    explicit FeaturesWithRecordedStats(std::vector<std::string>* calls)
        : performance(std::make_shared<RecordingPerformance>(calls)) {}
    Service<wq::Performance> Performance() override { return performance; }
};

class WebServerTest : public SiteDatabaseTest {
protected:
    // Several expected texts in the tests spell this id out as 91001, so a change of SiteId() has
    // to be carried into them.
    static constexpr long kRoot = SiteId();

    // IF NOT EXISTS lets a suite start when an interrupted run has left the log database behind.
    static void SetUpTestSuite() {
        SiteDatabaseTest::SetUpTestSuite();
        SiteDatabaseFixture::Admin().Exec("CREATE DATABASE IF NOT EXISTS wq_logs");
    }
    // The sites of the last test are still there at this point, as TearDown does not drop them.
    // They go before wq_logs does, because DropAddedSites also drops tables inside it.
    static void TearDownTestSuite() {
        DropAddedSites();
        SiteDatabaseFixture::DropDatabase("wq_logs");
        SiteDatabaseTest::TearDownTestSuite();
    }

    // Clearing up happens before a test rather than after it, so leftovers of a test that stopped
    // halfway do not reach the next one.
    void SetUp() override {
        root_ = SiteDatabaseFixture::UseTestInstallation();
        namespace fs = std::filesystem;
        // remove_all accepts a folder that does not exist. The errors folder is not made again
        // here; ErrorLog copes with its absence.
        for (const char* folder : {"metabase", "BackgroundService", "errors"}) {
            fs::remove_all(fs::path(root_) / folder);
        }
        // Queuing a request fails without this folder, so it has to exist again before a test
        // opens a visit.
        fs::create_directories(fs::path(root_) / "BackgroundService");
        const platform::iis::Metabase store(StoreFolder());
        DropAddedSites();
        // The root row itself stays, but with both feature ids at 0, so a test that expects a
        // default document for it has to add a feature and set one of the ids. Feature rows of
        // added sites need no DELETE, since their databases have just been dropped.
        Admin().Exec({"DELETE FROM wq_wendquill.site WHERE siteid <> " + std::to_string(kRoot),
                      "UPDATE wq_wendquill.site SET serverstarted = 0, defaultfeatureid = 0, logonfeatureid = 0",
                      "DELETE FROM wq_wendquill.domain", "DELETE FROM wq_wendquill.outstandingiisupdate",
                      "DELETE FROM wq_wendquill.iisupdateerror",
                      "DELETE FROM wq_" + std::to_string(kRoot) + ".feature"});
    }
    // Without these resets a single-server edition, an armed failure that was not used up, or a
    // wait of 200 milliseconds would carry over into the next test.
    void TearDown() override {
        platform::OSVersion::ConfigureFacts(std::nullopt);
        platform::iis::Metabase::ClearFailures();
        QueueRunLock::MaxWait(std::chrono::seconds(60));
    }

    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }

    // ---- sites and rows
    // A site row below `parent` (0: a top site) with its small database; ancestors from the parent's row.
    static void AddSite(long siteId, long parent, bool inTransaction = false) {
        const std::string id = std::to_string(siteId);
        // The parent's value already ends in a comma, so only the id and a closing comma are
        // added: 91001 at the top has ",0,91001," and 92001 below it gets ",0,91001,92001,". The
        // parent's row must exist first, so trees are added from the top down.
        const std::string ancestors =
            parent == 0
                ? ",0," + id + ","
                : Admin().Scalar("SELECT ancestors FROM wq_wendquill.site WHERE siteid = " + std::to_string(parent)) +
                      id + ",";
        // The DROP clears a database left by an aborted run, whose id the list of added sites no
        // longer knows. LIKE copies the table definitions without their rows, so a new site starts
        // with no features. A set flag is stored as -1.
        Admin().Exec({"INSERT INTO wq_wendquill.site(siteid, sitename, parentsiteid, ancestors, transaction) VALUES(" +
                          id + ", 'Site " + id + "', " + std::to_string(parent) + ", '" + ancestors + "', " +
                          (inTransaction ? "-1" : "0") + ")",
                      "DROP DATABASE IF EXISTS wq_" + id, "CREATE DATABASE wq_" + id,
                      "CREATE TABLE wq_" + id + ".feature LIKE wq_" + std::to_string(kRoot) + ".feature",
                      "CREATE TABLE wq_" + id + ".navigation LIKE wq_" + std::to_string(kRoot) + ".navigation"});
        AddedSites().push_back(siteId);
    }
    // The site needs its database already, so it is the root site or one that AddSite made.
    // Feature 40 with file "page.wq" becomes the default document "40/page.wq".
    static void AddFeature(long siteId, long featureId, const std::string& file) {
        Admin().Exec("INSERT INTO wq_" + std::to_string(siteId) + ".feature(featureid, componentfile) VALUES(" +
                     std::to_string(featureId) + ", '" + file + "')");
    }
    // Flags are stored as -1 and 0, while the update documents write them as 1 and 0; tests rely
    // on that conversion.
    static void AddDomain(long siteId, const std::string& name, const std::string& ip = "", long port = 80,
                          bool isDefault = false, bool redirect = false, bool placeholder = false) {
        Admin().Exec("INSERT INTO wq_wendquill.domain(siteid, domainname, ipaddress, tcpport, defaultdomain, "
                     "redirecttodefault, placeholder) VALUES(" +
                     std::to_string(siteId) + ", '" + name + "', '" + ip + "', " + std::to_string(port) + ", " +
                     (isDefault ? "-1" : "0") + ", " + (redirect ? "-1" : "0") + ", " + (placeholder ? "-1" : "0") +
                     ")");
    }
    // Ordering by name and then port keeps the result comparable when a host is bound to more than
    // one port.
    static std::vector<std::string> DomainRows(long siteId) {
        return Admin().Rows("SELECT domainname, ipaddress, tcpport, defaultdomain, redirecttodefault, placeholder "
                            "FROM wq_wendquill.domain WHERE siteid = " +
                            std::to_string(siteId) + " ORDER BY domainname, tcpport");
    }
    static std::vector<std::string> UpdateErrors(long siteId) {
        return Admin().Rows("SELECT description FROM wq_wendquill.iisupdateerror WHERE siteid = " +
                            std::to_string(siteId) + " ORDER BY iisupdateerrorid");
    }
    // Gives the stored flag as text: "0" after SetUp, "-1" once the server has been recorded as
    // started.
    static std::string ServerStarted(long siteId) {
        return Admin().Scalar("SELECT serverstarted FROM wq_wendquill.site WHERE siteid = " + std::to_string(siteId));
    }

    // ---- the installation's files
    std::string StoreFolder() const { return root_ + "/metabase"; }
    platform::iis::Metabase Store() const { return platform::iis::Metabase(StoreFolder()); }
    // The temporary store is gone as soon as this returns, so the bound object has to work without
    // the Metabase it came from.
    platform::iis::AdsObjectPtr Bind(std::string_view path) const { return Store().Bind(path); }
    // The bytes of a store document ("W3SVC/1.xml").
    std::string Document(std::string_view relative) const {
        return FileContents(StoreFolder() + "/" + std::string(relative));
    }
    // The request files of the queue, by name.
    std::vector<std::string> RequestFiles() const {
        std::vector<std::string> names;
        // A missing folder makes this iterator throw, so a test that removes the folder cannot
        // call RequestFiles until it has made it again.
        for (const auto& entry : std::filesystem::directory_iterator(root_ + "/BackgroundService")) {
            if (entry.is_regular_file()) {
                names.push_back(entry.path().filename().string());
            }
        }
        // Directory order is unspecified, hence the sort. It compares text, so "10.xml" would come
        // before "2.xml".
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string RequestFile(std::string_view name) const {
        return FileContents(root_ + "/BackgroundService/" + std::string(name));
    }
    // Every error report written so far.
    std::string ErrorLog() const {
        std::string text;
        // With the error code a missing errors folder gives an empty range instead of an
        // exception. An empty result therefore means that nothing was reported.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(root_ + "/errors", ec)) {
            if (entry.path().string().ends_with("-errorlog.txt")) {
                text += FileContents(entry.path());
            }
        }
        return text;
    }

    // ---- the store's servers
    static std::string Comment(const platform::iis::AdsObjectPtr& server) {
        return platform::CStr(server->Get("ServerComment"));
    }
    // The service can list children of other classes, so the class decides what counts as a
    // server. The store's order is kept, and ServerList exposes it.
    std::vector<platform::iis::AdsObjectPtr> Servers() const {
        std::vector<platform::iis::AdsObjectPtr> servers;
        for (auto& child : Bind("IIS://localhost/W3SVC")->Children()) {
            if (child->Class() == "IIsWebServer") {
                servers.push_back(child);
            }
        }
        return servers;
    }
    // The server with that comment; nullptr when there is none.
    platform::iis::AdsObjectPtr Server(std::string_view comment) const {
        // The first match wins if two servers share a comment. Each call lists the service again,
        // so tests call this after a request instead of keeping an earlier pointer.
        for (auto& server : Servers()) {
            if (Comment(server) == comment) {
                return server;
            }
        }
        return nullptr;
    }
    // "number:comment" of every server, in the store's order.
    std::vector<std::string> ServerList() const {
        std::vector<std::string> list;
        for (auto& server : Servers()) {
            list.push_back(server->Name() + ":" + Comment(server));
        }
        return list;
    }
    // A stored server with comment and bindings, as other software or an earlier run leaves one.
    platform::iis::AdsObjectPtr MakeServer(long number, const std::string& comment,
                                           std::initializer_list<const char*> bindings = {}) const {
        auto server = Bind("IIS://localhost/W3SVC")->Create("IIsWebServer", std::to_string(number));
        server->Put("ServerComment", platform::Variant(comment));
        server->Put("ServerBindings", Texts(bindings));
        // In ADSI a created object and the values put on it reach the store only with SetInfo, so
        // the server returned is already stored.
        server->SetInfo();
        return server;
    }
    // The reverse of Texts: the value must hold an array, as list properties such as
    // ServerBindings do.
    static std::vector<std::string> TextsOf(const platform::Variant& value) {
        std::vector<std::string> texts;
        for (const auto& item : value.AsArray()) {
            texts.push_back(platform::CStr(item));
        }
        return texts;
    }
    static platform::Variant Texts(std::initializer_list<const char*> texts) {
        platform::VariantArray items;
        for (const char* text : texts) {
            items.emplace_back(text);
        }
        return platform::Variant(std::move(items));
    }

    // ---- documents
    static std::shared_ptr<platform::XmlDocument> Xml(std::string_view text) {
        auto doc = platform::XmlDocument::Create();
        // loadXML reports bad text by its result alone. Throwing stops a test with a mistyped
        // document before it goes on with an empty one.
        if (!doc->loadXML(text)) {
            throw std::runtime_error("not XML: " + std::string(text));
        }
        return doc;
    }
    // An "Update" request of the site with its default document and domains
    // ("<Domain IpAddress=... >host</Domain>" texts).
    static std::shared_ptr<platform::XmlDocument> UpdateRequest(long siteId, std::initializer_list<std::string> domains,
                                                                std::string_view defaultDocument = "12/logon.wq") {
        // The parts are joined without escaping, so each domain must be a complete, well-formed
        // element; otherwise Xml throws.
        std::string text = "<WebServerUpdate SiteId=\"" + std::to_string(siteId) +
                           "\" Type=\"Update\"><DefaultDocument>" + std::string(defaultDocument) +
                           "</DefaultDocument><Domains>";
        for (const auto& domain : domains) {
            text += domain;
        }
        return Xml(text + "</Domains></WebServerUpdate>");
    }
    // A Domain element: host, port, default domain and redirect flags as the writers give them.
    static std::string Domain(std::string_view host, std::string_view port = "80", bool isDefault = false,
                              bool redirect = false, std::string_view ip = "") {
        return "<Domain IpAddress=\"" + std::string(ip) + "\" TcpPort=\"" + std::string(port) + "\" DefaultDomain=\"" +
               (isDefault ? "1" : "0") + "\" RedirectToDefault=\"" + (redirect ? "1" : "0") + "\" placeholder=\"0\">" +
               std::string(host) + "</Domain>";
    }

    // A background visit of no site, with the statistics calls recorded.
    ScopedVisit Visit() {
        auto visit = SiteDatabaseFixture::MasterVisit();
        // Each call of the factory makes a new features object, yet all of them record into
        // statsCalls_, so the calls of several visits in one test add up. The lambda holds the
        // fixture's pointer, so the visit has to end before the fixture does.
        visit->SetFeaturesFactory([this] { return std::make_shared<FeaturesWithRecordedStats>(&statsCalls_); });
        return visit;
    }
    // Holds for the whole process until TearDown. The tests set the edition before they open the
    // visit that should see it.
    static void UseEdition(long osCode, long edition, bool is64Bit = true) {
        platform::OSVersion::ConfigureFacts(platform::OSVersion::ForWindows(osCode, edition, is64Bit));
    }
    // Windows XP Professional: one web server and one SMTP server at a time, before version 7.
    static void UseSingleServerEdition() { UseEdition(platform::OsCode::WindowsXp, platform::OsEdition::Professional); }

    std::string root_;
    // Starts empty for each test because GoogleTest makes a new fixture object every time.
    std::vector<std::string> statsCalls_;

private:
    // A static inside the function, so the list is shared by all fixture objects and survives from
    // the test that adds a site to the SetUp that drops it.
    static std::vector<long>& AddedSites() {
        static std::vector<long> sites;
        return sites;
    }
    // With an empty list only the root site's log table goes; the root database itself is kept.
    // The list is cleared last, after its ids have served to name the databases and tables.
    static void DropAddedSites() {
        for (const long siteId : AddedSites()) {
            SiteDatabaseFixture::DropDatabase("wq_" + std::to_string(siteId));
            SiteDatabaseFixture::Admin().Exec("DROP TABLE IF EXISTS wq_logs.wq_" + std::to_string(siteId));
        }
        SiteDatabaseFixture::Admin().Exec("DROP TABLE IF EXISTS wq_logs.wq_" + std::to_string(kRoot));
        AddedSites().clear();
    }
};

} // namespace wq::test
