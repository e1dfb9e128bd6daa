/*
 * Follows a Visit from start to end: how request headers become addresses, how Configure2 binds a
 * site and its database, which code a failed binding leaves, and what goes to the error log and
 * the error mail. A test sets any factories first, calls OnStartPage if it plays a web request,
 * then Configure2, and ends with ShutDown unless the ending itself is under test. The tests share
 * one master database, so a test that changes rows or settings puts them back. The fixed clock
 * gives log files and time stamps known values.
 */
#include "tests/core/request/RequestFixture.h"

#include "core/email/Mailer.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/CachedReadsOnly.h"
#include "core/request/data/DB.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Connection.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Date.h"
#include "platform/crypto/DataProtection.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace wq::test {
namespace {

class VisitTest : public RequestTest {
protected:
    void SetUp() override {
        // Reports are appended to the day's file, so those of an earlier test would upset the
        // comparisons of the whole log and the counts of reports.
        std::filesystem::remove_all(root_->Path() / "errors");
        // 2026-03-04 05:06:07 local time, so the error log has a known name.
        platform::SetClock(platform::FixedClock(LocalTime(4, 5, 6, 7)));
    }
    void TearDown() override { platform::SetClock({}); }

    // HTTPS is left unset; a test that needs it sets it before OnStartPage.
    static std::shared_ptr<platform::asp::FakeScriptingContext> WebContext(std::string_view host) {
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("HTTP_HOST", host);
        context->Request().SetServerVariable("URL", "/sites/91002/7/default.wq");
        context->Request().SetServerVariable("PATH_TRANSLATED", "/srv/site/default.aspx");
        return context;
    }
};

TEST_F(VisitTest, HostHeaderGivesHostPortAndBaseUrl) {
    struct Case {
        const char* host;
        const char* https;
        const char* hostName;
        long port;
        const char* domainName;
    };
    // Without a port the scheme's own is taken: 80 over plain HTTP, 443 over TLS.
    const Case cases[] = {
        {"example.com", "off", "example.com", 80, "http://example.com"},
        {"example.com", "on", "example.com", 443, "https://example.com:443"},
        {"example.com:8080", "off", "example.com", 8080, "http://example.com:8080"},
        {"example.com:8443", "on", "example.com", 8443, "https://example.com:8443"},
        {"example.com:443", "on", "example.com", 443, "https://example.com:443"},
        {"example.com:80", "on", "example.com", 80, "https://example.com"},
        {"example.com:443", "off", "example.com", 443, "http://example.com:443"},
        {"h:abc", "off", "h", 80, "http://h"},
        {"h:abc", "on", "h", 443, "https://h:443"},
        {"[::1]:8080", "off", "[::1]", 8080, "http://[::1]:8080"},
        {"[::1]", "off", "[::1]", 80, "http://[::1]"},
        {"[::1]", "ON", "[::1]", 443, "https://[::1]:443"},
        {"[::1]:8443", "on", "[::1]", 8443, "https://[::1]:8443"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        Visit visit;
        auto context = WebContext(c.host);
        context->Request().SetServerVariable("HTTPS", c.https);
        visit.OnStartPage(context);
        EXPECT_TRUE(visit.IsWebRequest());
        EXPECT_EQ(visit.HostName(), c.hostName);
        EXPECT_EQ(visit.Port(), c.port);
        EXPECT_EQ(visit.DomainName(), c.domainName);
        // The address is the base URL followed by the URL server variable; no query string is set
        // here, so no question mark follows.
        EXPECT_EQ(visit.FullCurrentUrl(), std::string(c.domainName) + "/sites/91002/7/default.wq");
        visit.ShutDown();
    }
}

TEST_F(VisitTest, SiteUrlEndsAfterTheSiteId) {
    struct Case {
        const char* url;
        const char* siteUrl;
    };
    const Case cases[] = {
        {"/sites/12/7/", "http://w.example/sites/12"},
        {"/sites/12", "http://w.example/sites/12"},
        {"/default.wq", "http://w.example"},
    };
    for (const auto& c : cases) {
        Visit visit;
        auto context = WebContext("w.example");
        context->Request().SetServerVariable("URL", c.url);
        visit.OnStartPage(context);
        EXPECT_EQ(visit.SiteUrl(), c.siteUrl) << c.url;
        visit.ShutDown();
    }
}

TEST_F(VisitTest, ConfigureBindsTheSiteDatabase) {
    Visit visit;
    visit.Configure2(kChildSite, 7);
    EXPECT_EQ(visit.ErrorCode(), ShutDownReasonNone);
    auto db = visit.SiteDB();
    ASSERT_TRUE(db);
    // A site's database is named wq_ followed by the site id, here 91002.
    EXPECT_EQ(db->Conn()->DefaultDatabase(), "wq_91002");
    EXPECT_EQ(visit.FeatureId(), 7);
    EXPECT_EQ(visit.Site()->DefaultFeatureId(), 7);
    // The same objects until the site changes; then fresh ones.
    EXPECT_EQ(visit.SiteDB(), db);
    EXPECT_EQ(visit.Features(), visit.Features());
    visit.Configure2(kRootSite, 0);
    // The old object is still held by db, so the new one cannot have taken its address and the
    // comparison is conclusive.
    EXPECT_NE(visit.SiteDB(), db);
    EXPECT_EQ(visit.SiteDB()->Conn()->DefaultDatabase(), "wq_91001");
    EXPECT_EQ(visit.Site()->DefaultFeatureId(), 12); // the log-on feature when no default is set
    visit.ShutDown();
}

TEST_F(VisitTest, DefaultDomainIsTheCurrentSites) {
    {
        Visit visit;
        visit.OnStartPage(WebContext("w.example"));
        visit.Configure2(kChildSite, 0);
        // Comes from the site's row in the domain table, not from the request's Host header.
        EXPECT_EQ(visit.GetDefaultDomainPortAndProtocol(), "http://a.example:8080");
        EXPECT_EQ(visit.DomainName(), "http://w.example"); // the request's own address stays
        // Binding another site must also drop the domain looked up for the first one, or a.example
        // would come back here.
        visit.Configure2(kRootSite, 0);
        EXPECT_EQ(visit.GetDefaultDomainPortAndProtocol(), ""); // the root site has no domain row
        visit.ShutDown();
    }
    RunSql("INSERT INTO wq_wendquill.domain (siteid, domainname, tcpport, defaultdomain) VALUES "
           "(91001, 'root.example', 443, -1)");
    Visit visit;
    visit.Configure2(kRootSite, 0);
    // No request is there to give a scheme, so it follows from the port in the row: 443 gives
    // https, while 8080 above gave http.
    EXPECT_EQ(visit.GetDefaultDomainPortAndProtocol(), "https://root.example:443");
    visit.ShutDown();
    // The first half of this test relies on the root site having no row, so a run that left it
    // behind would break the next.
    RunSql("DELETE FROM wq_wendquill.domain WHERE siteid = 91001");
}

// The user and the feature are looked up on first use and then kept. A change of user drops only
// the user; a change of site drops both.
TEST_F(VisitTest, UserAndFeatureFollowTheContext) {
    struct RecordingUsers : Users {
        std::vector<std::string>* calls;
        explicit RecordingUsers(std::vector<std::string>* c) : calls(c) {}
        std::shared_ptr<User> GetUser(long siteId, long userId, std::string_view, std::string_view ip) override {
            // Site, user id and address as the look-up received them, for example
            // 91002|5|10.1.1.1.
            calls->push_back(std::to_string(siteId) + "|" + std::to_string(userId) + "|" + std::string(ip));
            return std::make_shared<User>();
        }
    };
    struct NewFeatures : Features {
        std::shared_ptr<Feature> GetFeature(long) override { return std::make_shared<Feature>(); }
    };
    // Declared before the visit because the users made by the factory write to it for as long as
    // the visit lives.
    std::vector<std::string> calls;
    Visit visit;
    visit.SetUsersFactory([&] { return std::make_shared<RecordingUsers>(&calls); });
    visit.SetFeaturesFactory([] { return std::make_shared<NewFeatures>(); });
    visit.Configure2(kChildSite, 7);
    visit.SetCurrentUser2(5, "10.1.1.1");
    const auto user = visit.CurrentUser();
    const auto feature = visit.CurrentFeature();
    EXPECT_EQ(visit.CurrentUser(), user);
    EXPECT_EQ(visit.CurrentFeature(), feature);
    visit.SetCurrentUser2(6, ""); // an empty address keeps the one stored before
    const auto second = visit.CurrentUser();
    EXPECT_NE(second, user);
    // The feature belongs to the site, so another user leaves it in place.
    EXPECT_EQ(visit.CurrentFeature(), feature);
    visit.Configure2(kRootSite, 3); // a new site: fresh user and feature
    EXPECT_NE(visit.CurrentUser(), second);
    EXPECT_NE(visit.CurrentFeature(), feature);
    // Four calls of CurrentUser made three look-ups, as the repeated one was answered from the
    // kept object. The last entry shows that user 6 and the address outlast the change of site.
    EXPECT_EQ(calls, (std::vector<std::string>{"91002|5|10.1.1.1", "91002|6|10.1.1.1", "91001|6|10.1.1.1"}));
    visit.ShutDown();
}

// A visit that was never configured connects to the master database if there is one, and otherwise
// to the server alone.
TEST_F(VisitTest, WithoutASiteTheMasterDatabaseOnceItExists) {
    {
        Visit visit;
        auto db = visit.SiteDB();
        ASSERT_TRUE(db);
        EXPECT_EQ(db->Conn()->DefaultDatabase(), "wq_wendquill");
        visit.ShutDown();
    }
    // The other tests need this database too; Create at the end brings it back.
    MasterDatabaseEnvironment::Drop();
    {
        Visit visit; // the installation set-up, before the master database is made
        auto db = visit.SiteDB();
        ASSERT_TRUE(db);
        // The connection is open but has no default database, which lets the set-up create one.
        // The absence must not count as a fatal error, hence the check that the visit is still
        // alive.
        EXPECT_EQ(db->Conn()->DefaultDatabase(), "");
        EXPECT_FALSE(visit.IsShutDown());
        visit.ShutDown();
    }
    MasterDatabaseEnvironment::Create();
}

TEST_F(VisitTest, ASiteWithoutARowIsReadOnce) {
    Visit visit;
    // An id without a row gives an object with zero values, not a null pointer, so the site can be
    // asked without a test first.
    auto site = visit.Sites()->GetSite(90998);
    EXPECT_EQ(site->SiteId(), 0);
    EXPECT_FALSE(site->SiteStarted());
    EXPECT_EQ(site->DefaultFeatureId(), 0);
    RunSql("INSERT INTO wq_wendquill.site (siteid, logonfeatureid) VALUES (90998, 4)");
    EXPECT_EQ(site->DefaultFeatureId(), 0); // a snapshot: the row is not read again
    // This call makes a new Site, which reads the row added in the meantime, while the first
    // object keeps its zeros.
    EXPECT_EQ(visit.Sites()->GetSite(90998)->DefaultFeatureId(), 4);
    RunSql("DELETE FROM wq_wendquill.site WHERE siteid = 90998");
    site->ShutDown();
    visit.ShutDown();
}

TEST_F(VisitTest, MinusOneMeansTheRootSite) {
    Visit visit;
    visit.Configure2(-1, 0);
    // The -1 is replaced before it is stored, so the context holds the root site's own id.
    EXPECT_EQ(visit.ContextSiteId(), kRootSite);
    visit.ShutDown();
}

// Configure2 neither throws nor returns the failure: the caller has to read ErrorCode, which stays
// readable after the visit has shut itself down.
TEST_F(VisitTest, StoppedSiteGivesCodeEightAndAShutDownVisit) {
    Visit visit;
    visit.Configure2(kStoppedSite, 0);
    EXPECT_EQ(visit.ErrorCode(), ShutDownReasonSiteStopped);
    EXPECT_TRUE(visit.IsShutDown());
    // From here on the getters give nothing; they must not build new managers or open a connection
    // for a visit that has ended.
    EXPECT_EQ(visit.Features(), nullptr);
    EXPECT_EQ(visit.SiteDB(), nullptr);
    EXPECT_EQ(visit.Installation(), nullptr);
    EXPECT_EQ(visit.GetMailer(), nullptr);
    visit.ShutDown(); // a second shut-down does nothing
}

TEST_F(VisitTest, MissingSiteDatabaseGivesCodeFourAndOneReportWithoutThePassword) {
    // With an empty password the search of the log would prove nothing, so this test makes an
    // account that has one.
    RunSql("CREATE USER IF NOT EXISTS 'wqvisit'@'localhost' IDENTIFIED BY 'sesame'");
    RunSql("GRANT ALL ON *.* TO 'wqvisit'@'localhost'");
    std::string withPassword = BaseConnectionString();
    // The old account's parts are taken out so that each key occurs only once in the string put
    // together below.
    for (const char* key : {"Uid=root;", "Pwd=;"}) {
        const auto at = withPassword.find(key);
        if (at != std::string::npos) {
            withPassword.erase(at, std::string_view(key).size());
        }
    }
    withPassword += "Uid=wqvisit;Pwd=sesame;";
    {
        // Declared before the visit, so the changed connection string is in force until the visit
        // is gone; both end before the account is dropped.
        const ScopedEnv connection("WQ_CONN_STR", withPassword.c_str());
        Visit visit;
        visit.Configure2(kMissingDbSite, 0);
        EXPECT_EQ(visit.ErrorCode(), ShutDownReasonSiteDbNotFound);
        EXPECT_TRUE(visit.OnError());
        EXPECT_TRUE(visit.IsShutDown());
    }
    RunSql("DROP USER 'wqvisit'@'localhost'");
    const std::string log = ErrorLog();
    EXPECT_EQ(log.find("sesame"), std::string::npos) << log;
    // The report names the place where the connection failed, not the Configure2 call that led
    // there.
    EXPECT_NE(log.find("Location:DB.Conn\r\n"), std::string::npos) << log;
    // One report: the first fatal error of a visit is the only one written.
    EXPECT_EQ(log.find("---- Error Occurred At:"), log.rfind("---- Error Occurred At:"));
}

TEST_F(VisitTest, ReportHasTheFixedFormat) {
    {
        Visit visit; // background work: no site and URL lines
        // The final true keeps the report out of the error mail; the log gets it all the same.
        visit.ReportError("Mod", "Proc", "short text", "src", "what went wrong", true);
        visit.ShutDown();
        visit.ReportError("Mod", "Proc", "after shut-down"); // writes nothing
    }
    // the version is the library's own (the update component's schema version, tested with it)
    const std::string version = [] {
        Visit visit;
        visit.ShutDown();
        // The version can still be read after the shut-down. A blank line follows it: a background
        // report ends there, a web report goes on with SiteId and Url.
        return "Version: " + visit.Version() + "\r\n\r\n";
    }();
    const std::string expected = "---- Error Occurred At: 2026-03-04 05:06:07 ----\r\n"
                                 "Location:Mod.Proc\r\n"
                                 "Message:short text\r\n"
                                 "Source:src\r\n"
                                 "Description:what went wrong\r\n" +
                                 version;
    // The whole file is compared, so the report made after the shut-down would show up here if it
    // had been written.
    EXPECT_EQ(ErrorLog(), expected);
    {
        Visit visit;
        visit.OnStartPage(WebContext("w.example"));
        visit.Configure2(kChildSite, 7);
        visit.ReportError("Mod", "Proc", "web", "", "", true);
        visit.ShutDown();
    }
    const std::string log = ErrorLog();
    ASSERT_GT(log.size(), expected.size());
    EXPECT_EQ(log.substr(0, expected.size()), expected); // the second report is appended
    EXPECT_NE(log.find(version + "SiteId: 91002\r\nUrl:http://w.example/sites/91002/7/default.wq\r\n\r\n"),
              std::string::npos)
        << log;
}

TEST_F(VisitTest, ATryOnCachedReadsOnlyWritesNoReportAndNoLogButIsRefused) {
    {
        Visit visit;
        {
            // While the guard lives, reports and debug lines are held off the disk, and the guard
            // notes that something was refused, so the caller knows the try does not stand.
            CachedReadsOnly guard;
            visit.ReportError("Mod", "Proc", "during the try", "", "", true);
            visit.DebugLog("during the try");
            EXPECT_TRUE(guard.Refused()); // the usual run of the request reports what it meets
        }
        visit.ShutDown();
    }
    // Looked at after the shut-down, so the text must not have been written belatedly at the end
    // of the visit either.
    EXPECT_FALSE(std::filesystem::exists(root_->Path() / "errors" / "2026-03-04-errorlog.txt"));
    EXPECT_FALSE(std::filesystem::exists(root_->Path() / "errors" / "2026-03-04-debuglog.txt"));
}

// The first call ends the visit, and an ended visit writes no more reports, so the log keeps the
// original cause and not the errors that follow from it.
TEST_F(VisitTest, SecondFatalErrorIsDropped) {
    Visit visit;
    visit.ReportErrorAndShutDown("A", "One", "first");
    visit.ReportErrorAndShutDown("B", "Two", "second");
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("Location:A.One"), std::string::npos);
    EXPECT_EQ(log.find("Location:B.Two"), std::string::npos);
    EXPECT_TRUE(visit.IsShutDown());
}

TEST_F(VisitTest, ReportMasksConnectionPasswords) {
    Visit visit;
    // Both texts of a report are masked, the message and the description, and both spellings of
    // the key, also with spaces around the equals sign. The rest of the connection string stays.
    visit.ReportError("DB", "Conn", "msDb=Server=x;Uid=a;Pwd=topsecret;Database=wq_1;", "", "Password = hidden; ok",
                      true);
    visit.ShutDown();
    const std::string log = ErrorLog();
    EXPECT_EQ(log.find("topsecret"), std::string::npos) << log;
    EXPECT_EQ(log.find("hidden"), std::string::npos) << log;
    EXPECT_NE(log.find("Pwd=****;"), std::string::npos) << log;
}

// The destructor does what the caller left out. The message names the page, so the request's
// address must still be at hand when it is written.
TEST_F(VisitTest, ReleaseWithoutShutDownReportsAndShutsDown) {
    {
        Visit visit;
        visit.OnStartPage(WebContext("w.example"));
    }
    EXPECT_NE(
        ErrorLog().find("Message:calling shutdown on destruction, page: http://w.example/sites/91002/7/default.wq"),
        std::string::npos);
}

TEST_F(VisitTest, ContextSwitchFollowsTheOtherSiteAndComesBack) {
    Visit visit;
    visit.Configure2(kRootSite, 0);
    // Site 0 is no site to switch to: the call returns false and the context stays as it was, so
    // the next switch is still the first level.
    EXPECT_FALSE(visit.SwitchVisitContext(0, 3));
    ASSERT_TRUE(visit.SwitchVisitContext(kChildSite, 3));
    EXPECT_EQ(visit.SiteDB()->Conn()->DefaultDatabase(), "wq_91002");
    // The switched context takes the site's default domain.
    EXPECT_EQ(visit.DomainName(), "http://a.example:8080");
    // The refused switch must leave the saved context alone; otherwise the restore below would not
    // lead back to the root site.
    EXPECT_FALSE(visit.SwitchVisitContext(kStoppedSite, 1)); // one level only, reported
    visit.RestoreVisitContext();
    EXPECT_EQ(visit.SiteDB()->Conn()->DefaultDatabase(), "wq_91001");
    EXPECT_NE(ErrorLog().find("Message:Double Context Switch Attempted"), std::string::npos);
    visit.ShutDown();
}

TEST_F(VisitTest, BackgroundOnlyMembersDoNothingElsewhere) {
    Visit visit;
    // Nothing has marked this visit as background work, so the scheduled tasks must not start.
    visit.PerformScheduledTasks(); // neither Configure3 nor Configure4: nothing runs (and nothing raises)
    EXPECT_EQ(visit.GetServerManagerUrl(), "");
    EXPECT_EQ(visit.SendTestEmail(), "");
    visit.ShutDown();

    Visit web;
    web.OnStartPage(WebContext("w.example"));
    long siteId = 1, featureId = 2, token = -5;
    bool flag = true;
    std::shared_ptr<platform::Dictionary> info;
    web.Configure3(siteId, featureId, info, token, flag); // a web request ignores it
    // For background work Configure3 turns a negative token positive, as -9 becomes 9 in
    // VisitFailureTest; the unchanged -5 shows that it did nothing here.
    EXPECT_EQ(token, -5);
    EXPECT_FALSE(web.IsBackgroundTask());
    web.ShutDown();
}

TEST_F(VisitTest, ServerManagerUrlUsesTheRootSite) {
    Visit visit;
    visit.OnStartPage(WebContext("w.example"));
    visit.Configure2(kRootSite, 0);
    // The host comes from the request, the path from the root site: its id 91001 and its log-on
    // feature 12.
    EXPECT_EQ(visit.GetServerManagerUrl(), "http://w.example/sites/91001/12/");
    visit.ShutDown();
}

TEST_F(VisitTest, ErrorMailGoesThroughTheMailerWhenAsked) {
    // Writes each call down in order instead of sending anything, so the test can compare the
    // sequence as one text.
    struct RecordingMailer : Mailer {
        std::string* log;
        explicit RecordingMailer(std::string* l) : log(l) {}
        void SetSender(std::string_view email, std::string_view) override {
            *log += "from:" + std::string(email) + ";";
        }
        void AddRecipient(std::string_view email, std::string_view) override {
            *log += "to:" + std::string(email) + ";";
        }
        void Subject(std::string_view subject) override { *log += "subject:" + std::string(subject) + ";"; }
        void AddBodyText(std::string_view) override { *log += "body;"; }
        // The error mail goes out by this call, and true tells the visit that it was sent.
        bool SendWithoutSite() override {
            *log += "sent;";
            return true;
        }
    };
    // Switches the error mail on in the installation's settings; the addresses in webips reappear
    // in the subject.
    RunSql("UPDATE wq_wendquill.installation SET reporterrors = -1, webips = '10.0.0.1'");
    std::string mails;
    {
        Visit visit;
        visit.SetMailerFactory([&] { return std::make_shared<RecordingMailer>(&mails); });
        visit.Configure2(kChildSite, 0);
        visit.ReportError("M", "P", "mailed");
        visit.ReportError("M", "P", "not mailed", "", "", true);
        visit.ShutDown();
    }
    // The settings are in the shared master database and would otherwise stay in force for the
    // tests that follow.
    RunSql("UPDATE wq_wendquill.installation SET reporterrors = 0, webips = ''");
    // There is just one mail, from the first report; the second was written with the argument that
    // holds the mail back.
    EXPECT_EQ(mails, "to:root@localhost;from:wendquill@localhost;subject:***** WENDQUILL ERROR (IPS=10.0.0.1) *****;"
                     "body;sent;");
}

TEST_F(VisitTest, GuidAndScheduleMarker) {
    Visit visit;
    const std::string guid = visit.GetGUID();
    // 32 hexadecimal digits and 4 hyphens; with braces around it the text would have 38
    // characters.
    EXPECT_EQ(guid.size(), 36u);
    EXPECT_NE(guid, visit.GetGUID());
    const auto folder = root_->Path() / "BackgroundService" / "schedule";
    // With the folder gone, the visit has to create it itself, and the count below starts from
    // nothing.
    std::filesystem::remove_all(folder);
    visit.WriteScheduleMarker();
    visit.WriteScheduleMarker(); // a marker already waiting: no second one
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(ReadFile(entry.path()), "2026-03-04 05:06:07\r\n"); // the ISO form of the utilities
    }
    EXPECT_EQ(files, 1);
    visit.ShutDown();
}

TEST_F(VisitTest, EncryptionIsGuardedAndReversible) {
    Visit visit;
    // Any type other than kEncryptionType is turned down without an exception: Encrypt gives an
    // empty text, GetEncryptedDom a null pointer.
    EXPECT_EQ(visit.Encrypt("secret text", 7), "");
    EXPECT_EQ(visit.GetEncryptedDom("secret text", 7), nullptr);
    const std::string encrypted = visit.Encrypt("secret text", Visit::kEncryptionType);
    EXPECT_EQ(encrypted.find("secret"), std::string::npos);
    // The time of encryption is put before the text, with a T between date and time and one space
    // after it, so whoever decrypts it has to split that part off.
    EXPECT_EQ(platform::DataProtection().Unprotect(encrypted), "2026-03-04T05:06:07 secret text");
    auto document = visit.GetEncryptedDom("secret text", Visit::kEncryptionType);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->documentElement()->nodeName(), "Response");
    visit.ShutDown();
}

} // namespace
} // namespace wq::test
