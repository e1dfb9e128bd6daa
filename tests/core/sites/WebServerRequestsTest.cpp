// Web-server update requests: the request files and outstanding rows the site and the registry queue, the documents
// they build from the domain rows, who may queue them, how IIS.ProcessRequest runs and records them, the tree rebuilt
// level by level, and the run lock the rebuilds hold.
#include "WebServerFixture.h"

#include "tests/support/ErrorNumberOf.h"

#include "core/request/installation/Registry.h"
#include "core/sites/Site.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/iis/AdsError.h"
#include "platform/registry/Registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class WebServerRequestsTest : public WebServerTest {
protected:
    // A row reads "92001|1.xml". The file names sort as text, which matches the queue order as
    // long as a test has fewer than ten requests.
    static std::vector<std::string> Outstanding() {
        return Admin().Rows("SELECT siteid, filename FROM wq_wendquill.outstandingiisupdate ORDER BY filename");
    }
};

TEST_F(WebServerRequestsTest, TheShortFormIsQueuedWithItsOutstandingRowUntilItIsPerformed) {
    AddSite(92001, kRoot);
    auto visit = Visit();
    auto sites = visit->Sites();
    // Each call writes one request file and adds one row that carries the file's name. Numbers
    // start at 1 because SetUp has emptied the folder.
    sites->QueueWebServerUpdate(92001, "Delete");
    sites->QueueWebServerUpdate(92001, "CreateAncestorVirtuals");
    ASSERT_THAT(RequestFiles(), ElementsAre("1.xml", "2.xml"));
    EXPECT_EQ(RequestFile("1.xml"), "<WebServerUpdate Type=\"Delete\" SiteId=\"92001\" />");
    EXPECT_EQ(Outstanding(), (std::vector<std::string>{"92001|1.xml", "92001|2.xml"}));
    // The status belongs to one site: the root has no row of its own, so its child's rows do not
    // count for it.
    EXPECT_TRUE(sites->GetSite(92001)->GetOutstandingIisUpdateStatus());
    EXPECT_FALSE(sites->GetSite(kRoot)->GetOutstandingIisUpdateStatus());

    // Without a file name nothing is deleted; with one its row goes, even when the request fails (no DefaultDocument).
    auto iis = sites->IIS();
    // The result follows the file name in these three calls: false without one, true with one,
    // even for the last request, whose update fails.
    EXPECT_FALSE(iis->ProcessRequest(Xml(RequestFile("1.xml")), ""));
    EXPECT_EQ(Outstanding().size(), 2u);
    EXPECT_TRUE(iis->ProcessRequest(Xml(RequestFile("1.xml")), "1.xml"));
    EXPECT_TRUE(iis->ProcessRequest(
        Xml("<WebServerUpdate SiteId=\"92001\" Type=\"Update\"><Domains/></WebServerUpdate>"), "2.xml"));
    EXPECT_THAT(Outstanding(), IsEmpty());
    EXPECT_FALSE(sites->GetSite(92001)->GetOutstandingIisUpdateStatus());
    // The failed update shows in the error log only, since the result was true and the row is
    // gone.
    EXPECT_THAT(ErrorLog(), HasSubstr("Location:IIS.UpdateSite"));
}

TEST_F(WebServerRequestsTest, WithoutARequestFolderNothingIsQueuedAndNoRowStaysBehind) {
    std::filesystem::remove_all(root_ + "/BackgroundService");
    auto visit = Visit();
    visit->Sites()->QueueWebServerUpdate(kRoot, "StartSingleWebServer");
    // A row left here would mark the site as having an update outstanding, with no request file to
    // be performed and clear it.
    EXPECT_THAT(Outstanding(), IsEmpty());
    EXPECT_THAT(ErrorLog(), HasSubstr("Location:BackgroundService.QueueRequest"));
}

TEST_F(WebServerRequestsTest, TheRootSiteKeepsOrGetsItsOwnBindingAndNoPlaceholder) {
    // SetUp has set the default feature to 0, so the logon feature supplies the "12/logon.wq" that
    // every case expects.
    AddFeature(kRoot, 12, "logon.wq");
    Admin().Exec("UPDATE wq_wendquill.site SET logonfeatureid = 12 WHERE siteid = " + std::to_string(kRoot));
    // Carries placeholder="1" and two further attributes, Duplicate and Owner. The expected text
    // has placeholder="0" and only the five known attributes, so the domain is written afresh
    // rather than copied.
    const std::string other = "<Domain IpAddress=\"\" TcpPort=\"80\" DefaultDomain=\"1\" RedirectToDefault=\"0\" "
                              "placeholder=\"1\" Duplicate=\"1\" Owner=\"x\">example.com</Domain>";
    struct Case {
        const char* name;
        std::string domains;
        const char* hostSetting; // LOCAL_HOSTNAME, nullptr: not set
        // 99999 lies above 65535, the highest TCP port, so it falls back to 8080 just as an unset
        // value does, while 8443 is taken as given.
        const char* portSetting; // ROOT_BINDING_PORT
        std::string expectedDomains;
    } cases[] = {
        {"missing: appended last", other, nullptr, nullptr,
         "<Domain IpAddress=\"\" TcpPort=\"80\" DefaultDomain=\"1\" RedirectToDefault=\"0\" "
         "placeholder=\"0\">example.com</Domain><Domain IpAddress=\"127.0.0.1\" TcpPort=\"8080\" DefaultDomain=\"0\" "
         "RedirectToDefault=\"0\" placeholder=\"0\">localhost</Domain>"},
        {"present: kept, not redirected",
         "<Domain IpAddress=\"127.0.0.1\" TcpPort=\"8080\" DefaultDomain=\"0\" RedirectToDefault=\"1\" "
         "placeholder=\"1\">localhost</Domain>",
         nullptr, nullptr,
         "<Domain IpAddress=\"127.0.0.1\" TcpPort=\"8080\" DefaultDomain=\"0\" RedirectToDefault=\"0\" "
         "placeholder=\"0\">localhost</Domain>"},
        {"port 80 is not the root binding",
         "<Domain IpAddress=\"127.0.0.1\" TcpPort=\"80\" DefaultDomain=\"0\" RedirectToDefault=\"0\" "
         "placeholder=\"0\">localhost</Domain>",
         nullptr, nullptr,
         "<Domain IpAddress=\"127.0.0.1\" TcpPort=\"80\" DefaultDomain=\"0\" RedirectToDefault=\"0\" "
         "placeholder=\"0\">localhost</Domain><Domain IpAddress=\"127.0.0.1\" TcpPort=\"8080\" DefaultDomain=\"0\" "
         "RedirectToDefault=\"0\" placeholder=\"0\">localhost</Domain>"},
        {"configured host and port; a bad port setting gives 8080", "", "wq.test", "99999",
         "<Domain IpAddress=\"127.0.0.1\" TcpPort=\"8080\" DefaultDomain=\"0\" RedirectToDefault=\"0\" "
         "placeholder=\"0\">wq.test</Domain>"},
        {"configured port", "", "wq.test", "8443",
         "<Domain IpAddress=\"127.0.0.1\" TcpPort=\"8443\" DefaultDomain=\"0\" RedirectToDefault=\"0\" "
         "placeholder=\"0\">wq.test</Domain>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Registry registry;
        // An unset value is written as an empty string, because the registry keeps what the
        // previous case stored.
        registry.SetStringKeyValue(kInstallationKey, "LOCAL_HOSTNAME", c.hostSetting ? c.hostSetting : "");
        registry.SetStringKeyValue(kInstallationKey, "ROOT_BINDING_PORT", c.portSetting ? c.portSetting : "");
        // Emptying the queue restarts the numbering, so each case finds its request in "1.xml".
        std::filesystem::remove_all(root_ + "/BackgroundService");
        std::filesystem::create_directories(root_ + "/BackgroundService");
        {
            auto visit = Visit();
            // The type and the default document passed in are deliberately wrong. The queued text
            // must have Type="Update", the root's id and "12/logon.wq" in their place, with the
            // default document now behind the domains.
            visit->Sites()->GetSite(kRoot)->UpdateServerBindings(
                "<WebServerUpdate Type=\"Delete\"><DefaultDocument>99/other.wq</DefaultDocument><Domains>" + c.domains +
                "</Domains></WebServerUpdate>");
        }
        ASSERT_THAT(RequestFiles(), ElementsAre("1.xml"));
        EXPECT_EQ(RequestFile("1.xml"), "<WebServerUpdate Type=\"Update\" SiteId=\"91001\"><Domains>" +
                                            c.expectedDomains +
                                            "</Domains><DefaultDocument>12/logon.wq</DefaultDocument></"
                                            "WebServerUpdate>");
        // The root always ends up with at least its own binding here, so the branch for a site
        // without domains, which calls the statistics, is not reached.
        EXPECT_THAT(statsCalls_, IsEmpty());
    }
    const platform::Registry registry;
    // TearDown does not touch the registry, so the settings of the last case would otherwise stay
    // for later tests.
    registry.SetStringKeyValue(kInstallationKey, "LOCAL_HOSTNAME", "");
    registry.SetStringKeyValue(kInstallationKey, "ROOT_BINDING_PORT", "");
}

TEST_F(WebServerRequestsTest, ASiteWithoutDomainsHasItsStatisticsBroughtUpToDateAndItsServersDeleted) {
    AddSite(92001, kRoot);
    {
        auto visit = Visit();
        // An empty Domains element means that the site has no bindings left, which turns the
        // update into a deletion.
        visit->Sites()->GetSite(92001)->UpdateServerBindings("<WebServerUpdate><Domains/></WebServerUpdate>");
    }
    // The part before the bar is the ancestors value that AddSite built for 92001; the second list
    // is empty.
    EXPECT_THAT(statsCalls_, ElementsAre(",0,91001,92001,|"));
    ASSERT_THAT(RequestFiles(), ElementsAre("1.xml"));
    EXPECT_EQ(RequestFile("1.xml"), "<WebServerUpdate Type=\"Delete\" SiteId=\"92001\" />");
    EXPECT_EQ(Outstanding(), (std::vector<std::string>{"92001|1.xml"}));

    // The root site without domains would get its own binding; a document without Domains cannot take it.
    auto visit = Visit();
    // The error reaches the caller here, unlike the failures that are trapped and written to the
    // error log.
    EXPECT_EQ(ErrorNumberOf([&] { visit->Sites()->GetSite(kRoot)->UpdateServerBindings("<WebServerUpdate/>"); }),
              ErrorNumber::ObjectVariableNotSet);
    // Texts that are not such documents, and an id without a row, do nothing.
    for (const char* text : {"not xml", "<Other><Domains/></Other>"}) {
        // The first text does not parse and the second has the wrong root element; both have to be
        // ignored without an error.
        visit->Sites()->GetSite(92001)->UpdateServerBindings(text);
    }
    visit->Sites()->GetSite(99999)->UpdateServerBindings("<WebServerUpdate><Domains/></WebServerUpdate>");
    // Still one file and one statistics call, both from the first update, which shows that the
    // three calls above did nothing.
    EXPECT_THAT(RequestFiles(), ElementsAre("1.xml"));
    EXPECT_EQ(statsCalls_.size(), 1u);
}

TEST_F(WebServerRequestsTest, TheUpdateDocumentOfTheDomainRowsReadsStoredFlagsAsOne) {
    AddSite(92001, kRoot);
    AddFeature(92001, 40, "page.wq");
    AddFeature(92001, 41, "logon.wq");
    // The two rows set opposite flags, so a column written to the wrong attribute would show: the
    // first is the default domain, the second redirects and is a placeholder.
    AddDomain(92001, "a.example", "10.0.0.1", 8080, true, false, false);
    AddDomain(92001, "b.example", "", 80, false, true, true);
    auto visit = Visit();
    auto sites = visit->Sites();
    struct Case {
        // Feature 40 wins when its row exists. 77 has no row and 0 means none is set, so both fall
        // back to logon feature 41; with 77 and 78 neither exists and the document is empty.
        long defaultFeature, logonFeature;
        const char* document;
    } cases[] = {{40, 41, "40/page.wq"}, {77, 41, "41/logon.wq"}, {77, 78, ""}, {0, 41, "41/logon.wq"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.defaultFeature) + "/" + std::to_string(c.logonFeature));
        Admin().Exec("UPDATE wq_wendquill.site SET defaultfeatureid = " + std::to_string(c.defaultFeature) +
                     ", logonfeatureid = " + std::to_string(c.logonFeature) + " WHERE siteid = 92001");
        // The row changes while the same sites object stays open, so the ids have to be read again
        // on each call.
        EXPECT_EQ(sites->GetDefaultDocument(92001), c.document);
    }
    // The last case left the logon feature at 41, so this also shows the default feature taking
    // precedence.
    Admin().Exec("UPDATE wq_wendquill.site SET defaultfeatureid = 40 WHERE siteid = 92001");
    // Compares exact text, so attribute order counts: SiteId comes before Type here, but after it
    // in the CreateAncestorVirtuals document below.
    EXPECT_EQ(sites->GetWebServerUpdateDom(92001)->documentElement()->xml(),
              "<WebServerUpdate SiteId=\"92001\" Type=\"Update\"><DefaultDocument>40/page.wq</DefaultDocument>"
              "<Domains><Domain IpAddress=\"10.0.0.1\" TcpPort=\"8080\" DefaultDomain=\"1\" RedirectToDefault=\"0\" "
              "placeholder=\"0\">a.example</Domain><Domain IpAddress=\"\" TcpPort=\"80\" DefaultDomain=\"0\" "
              "RedirectToDefault=\"1\" placeholder=\"1\">b.example</Domain></Domains></WebServerUpdate>");
    EXPECT_EQ(sites->GetCreateAncestorVirtualsDom(92001)->documentElement()->xml(),
              "<WebServerUpdate Type=\"CreateAncestorVirtuals\" SiteId=\"92001\"/>");

    // The site queues that document without an outstanding row; a site without rows queues nothing.
    AddSite(92002, kRoot);
    // 92002 has no domain rows, so there is nothing to build a request from.
    sites->GetSite(92002)->UpdateWebServer();
    EXPECT_THAT(RequestFiles(), IsEmpty());
    sites->GetSite(92001)->UpdateWebServer();
    ASSERT_THAT(RequestFiles(), ElementsAre("1.xml"));
    EXPECT_THAT(RequestFile("1.xml"), HasSubstr("TcpPort=\"8080\" DefaultDomain=\"1\""));
    // Unlike QueueWebServerUpdate, this way of queuing leaves the site's outstanding status
    // unchanged.
    EXPECT_THAT(Outstanding(), IsEmpty());
}

// A visit bound to a site queues web-server requests for its own branch only.
TEST_F(WebServerRequestsTest, AVisitOfASiteQueuesForItsOwnBranchOnly) {
    // 93001 lies below 92001 and so belongs to its branch. The root is above that branch and 92002
    // beside it, so both are outside.
    AddSite(92001, kRoot);
    AddSite(93001, 92001);
    AddSite(92002, kRoot);
    // The sites outside need domains too: UpdateWebServer queues nothing for a site without rows,
    // and the empty folder would then prove nothing about the branch check.
    AddDomain(kRoot, "root.example");
    AddDomain(92002, "other.example");
    AddDomain(93001, "child.example");
    const std::string bindings = "<WebServerUpdate><Domains>" + Domain("x.example") + "</Domains></WebServerUpdate>";
    {
        auto visit = SiteDatabaseFixture::SiteVisit(92001);
        // A visit that had shut down might queue nothing for any site, so it has to be open for
        // the checks that follow to mean something.
        ASSERT_FALSE(visit->IsShutDown());
        auto sites = visit->Sites();
        // The suffix gives both ids the type long, which the braced list needs to deduce one
        // element type.
        for (const long outside : {kRoot, 92002L}) {
            sites->GetSite(outside)->UpdateServerBindings(bindings);
            sites->GetSite(outside)->UpdateWebServer();
            sites->StartSingleWebServer(outside);
        }
        EXPECT_THAT(RequestFiles(), IsEmpty());
        sites->GetSite(93001)->UpdateServerBindings(bindings);
        sites->GetSite(93001)->UpdateWebServer();
        sites->StartSingleWebServer(92001);
    }
    // One file for each call, in call order: the bindings passed in, the document built from the
    // domain row, and the start request.
    ASSERT_THAT(RequestFiles(), ElementsAre("1.xml", "2.xml", "3.xml"));
    EXPECT_THAT(RequestFile("1.xml"), HasSubstr("SiteId=\"93001\""));
    EXPECT_THAT(RequestFile("2.xml"), HasSubstr("child.example"));
    EXPECT_EQ(RequestFile("3.xml"), "<WebServerUpdate Type=\"StartSingleWebServer\" SiteId=\"92001\" />");

    // With the facts of an edition of one web server, the check is queued instead.
    UseSingleServerEdition();
    auto visit = Visit();
    // This visit is not bound to a site, so 92002 is allowed now. The number goes on from the
    // three files already queued.
    visit->Sites()->StartSingleWebServer(92002);
    EXPECT_EQ(RequestFile("4.xml"), "<WebServerUpdate Type=\"CheckSingleWebServerStarted\" SiteId=\"92002\" />");
}

TEST_F(WebServerRequestsTest, RequestTypesAreComparedExactly) {
    AddSite(92001, kRoot);
    auto visit = Visit();
    auto iis = visit->Sites()->IIS();
    // One plain and one redirecting domain give the site two servers, the second with a comment
    // ending in _301.
    iis->ProcessRequest(UpdateRequest(92001, {Domain("a.example", "80", true), Domain("r.example", "80", false, true)}),
                        "");
    // The loop below dereferences both servers, so the test stops here if the second was not made.
    ASSERT_NE(Server("wQ92001_301"), nullptr);
    for (const char* comment : {"wQ92001", "wQ92001_301"}) {
        // Both start out stopped, so any server that a request starts shows up as a change of
        // state.
        Server(comment)->Stop();
    }
    struct Case {
        const char* request;
        // ServerState is 2 for a started server and 4 for a stopped one. States carry over between
        // cases: Start1 starts the redirect server alone, Start0 then starts the main one, and the
        // last two cases find both running.
        long mainState, redirectState;
        // An unknown type or root element is passed over silently, whereas a missing or
        // non-numeric SiteId on a known type is reported.
        bool reported;
    } cases[] = {
        {"<WebServerUpdate Type=\"update\" SiteId=\"92001\"><Domains/></WebServerUpdate>", 4, 4, false},
        {"<WebServerUpdate Type=\"Start2\" SiteId=\"92001\"/>", 4, 4, false},
        {"<WebServerUpdate Type=\"start0\" SiteId=\"92001\"/>", 4, 4, false},
        {"<Other Type=\"Start0\" SiteId=\"92001\"/>", 4, 4, false},
        {"<WebServerUpdate Type=\"Start1\" SiteId=\"92001\"/>", 4, 2, false},
        {"<WebServerUpdate Type=\"Start0\" SiteId=\"92001\"/>", 2, 2, false},
        {"<WebServerUpdate Type=\"Start0\"/>", 2, 2, true},
        {"<WebServerUpdate Type=\"Start0\" SiteId=\"twelve\"/>", 2, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Removes earlier reports, so the log holds only what this case wrote.
        std::filesystem::remove_all(root_ + "/errors");
        iis->ProcessRequest(Xml(c.request), "");
        EXPECT_EQ(platform::CLng(Server("wQ92001")->Get("ServerState")), c.mainState);
        EXPECT_EQ(platform::CLng(Server("wQ92001_301")->Get("ServerState")), c.redirectState);
        if (c.reported) {
            EXPECT_THAT(ErrorLog(), HasSubstr("Location:IIS.PerformUpdate"));
        } else {
            EXPECT_EQ(ErrorLog(), "");
        }
    }
    // "Delete" and "StartSingleWebServer" (forced even on an edition of one server).
    UseSingleServerEdition();
    // Opened after the edition has changed, so that the single-server facts apply to it.
    auto single = Visit();
    Server("wQ92001")->Stop();
    single->Sites()->IIS()->ProcessRequest(Xml("<WebServerUpdate Type=\"StartSingleWebServer\" SiteId=\"92001\"/>"),
                                           "");
    EXPECT_EQ(platform::CLng(Server("wQ92001")->Get("ServerState")), 2);
    // One request removes both the main server and its redirect server.
    single->Sites()->IIS()->ProcessRequest(Xml("<WebServerUpdate Type=\"Delete\" SiteId=\"92001\"/>"), "");
    EXPECT_EQ(Server("wQ92001"), nullptr);
    EXPECT_EQ(Server("wQ92001_301"), nullptr);
}

// The first failure that a trap reports while a request runs becomes the site's error row, cut to the column.
TEST_F(WebServerRequestsTest, AFailureWhilePerformingARequestIsRecordedForTheSiteOnce) {
    AddSite(92001, kRoot);
    auto visit = Visit();
    auto iis = visit->Sites()->IIS();
    // The prefix up to the message takes 57 characters, so with 300 more the full text has 357.
    // The error row keeps 255 of them, which leaves 198 of the x's.
    platform::iis::Metabase::FailNext("IIS://localhost/W3SVC", "Create",
                                      Error(-2147024713, "Metabase", std::string(300, 'x')));
    // A second failure is armed for the same run. It must neither replace the first text nor add
    // another row.
    platform::iis::Metabase::FailNext("", "Start", Error(5, "Metabase", "second"));
    // The result is true although creating the server fails, because the request has been dealt
    // with under its file name.
    EXPECT_TRUE(iis->ProcessRequest(UpdateRequest(92001, {Domain("a.example")}), "9.xml"));
    const auto errors = UpdateErrors(92001);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].size(), 255u);
    EXPECT_THAT(errors[0], testing::StartsWith("Web server update failed: CreateWebServer: -2147024713 - xxx"));
    EXPECT_THAT(ErrorLog(), HasSubstr("Location:IIS.CreateWebServer"));

    // Outside a request a trapped failure is reported only.
    platform::iis::Metabase::ClearFailures();
    platform::iis::Metabase::FailNext("", "Children", Error(5, "Metabase", "no listing"));
    // The caller sees a failed listing as no server. The count of rows stays at one because no
    // request is running to record it for.
    EXPECT_EQ(iis->GetWebServer(92001, 0), nullptr);
    EXPECT_EQ(UpdateErrors(92001).size(), 1u);
}

TEST_F(WebServerRequestsTest, TheTreeIsBuiltLevelByLevelWithoutSitesInATransaction) {
    AddSite(92001, kRoot);
    // Only this site is in a transaction. Its child 93002 is not, yet it is left out as well,
    // since the walk down the tree does not get past its parent.
    AddSite(92002, kRoot, true);
    AddSite(92003, kRoot);
    AddSite(93001, 92001);
    AddSite(93002, 92002);
    for (const long site : {kRoot, 92001L, 92002L, 92003L, 93001L, 93002L}) {
        // The sites to be skipped get a domain too, so their absence is due to the transaction and
        // not to missing bindings.
        AddDomain(site, "s" + std::to_string(site) + ".example");
    }
    {
        auto visit = Visit();
        // Starts with the sites below parent 0 and finishes a level before the next one. That is
        // why 93001 gets number 4, after 92003, although its parent has number 2.
        visit->Sites()->CreateIisSites("0");
    }
    // Numbers are handed out in creation order: the root, then its children, then theirs.
    EXPECT_THAT(ServerList(), ElementsAre("1:wQ91001", "2:wQ92001", "3:wQ92003", "4:wQ93001"));
    // Below the top each site is reachable under every ancestor's server.
    const auto snapshot = Store().Snapshot();
    std::vector<std::string> reached;
    for (const auto& server : snapshot.servers) {
        for (const auto& dir : server.directories) {
            // Keeps only the directories of the form /sites/<id>/v for ids that start with 9,
            // which covers every site in this test.
            if (dir.webPath.starts_with("/sites/9") && dir.webPath.ends_with("/v")) {
                reached.push_back(server.comment + dir.webPath);
            }
        }
    }
    // The root's server reaches all four sites. The server of 92001 reaches the root and its child
    // 93001, and the two servers without children reach only the root.
    EXPECT_THAT(reached, ElementsAre("wQ91001/sites/91001/v", "wQ91001/sites/92001/v", "wQ91001/sites/92003/v",
                                     "wQ91001/sites/93001/v", "wQ92001/sites/91001/v", "wQ92001/sites/93001/v",
                                     "wQ92003/sites/91001/v", "wQ93001/sites/91001/v"));
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(WebServerRequestsTest, TheRebuildsNeedTheQueuesRunLockAndNoWebRequest) {
    AddDomain(kRoot, "root.example");
    // Each refused rebuild waits this long for the lock, so the four below take about 0.8 seconds
    // instead of up to a minute each.
    QueueRunLock::MaxWait(std::chrono::milliseconds(200));
    // The bytes before any attempt, compared later to show that a refused rebuild has not written
    // to the service document.
    const std::string service = Document("W3SVC.xml");
    const int fd = ::open((root_ + "/BackgroundService").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // The lock is on the folder itself. flock belongs to the open file description, so it also
    // shuts out a second open within this same process, and the test can play the other holder.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    {
        auto visit = Visit();
        auto sites = visit->Sites();
        // Without the lock each operation raises an error before it changes anything, as the empty
        // server list and the unchanged document confirm.
        EXPECT_EQ(ErrorNumberOf([&] { sites->RebuildIisMetaBase(); }), ErrorNumber::InvalidProcedureCall);
        EXPECT_EQ(ErrorNumberOf([&] { sites->RefreshWebServers(); }), ErrorNumber::InvalidProcedureCall);
        EXPECT_EQ(ErrorNumberOf([&] { sites->RemoveIisSites(); }), ErrorNumber::InvalidProcedureCall);
        EXPECT_EQ(ErrorNumberOf([&] { sites->InitializeServer(); }), ErrorNumber::InvalidProcedureCall);
        EXPECT_THAT(ServerList(), IsEmpty());
        EXPECT_EQ(Document("W3SVC.xml"), service);
    }
    // A lock let go while a rebuild waits is taken; the rebuild's nested removal shares it.
    QueueRunLock::MaxWait(std::chrono::seconds(10));
    // Closing the only descriptor releases the lock after 300 milliseconds, well within the ten
    // seconds the rebuild may now wait.
    std::thread release([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(fd);
    });
    {
        auto visit = Visit();
        // Removing the old servers is part of the rebuild. If that step opened the folder and
        // locked it again, it would wait for the rebuild's own lock.
        visit->Sites()->RebuildIisMetaBase();
    }
    // A std::thread that is still joinable when destroyed ends the program, so it is joined before
    // the checks.
    release.join();
    EXPECT_THAT(ServerList(), ElementsAre("1:wQ91001"));
    EXPECT_EQ(ServerStarted(kRoot), "-1");

    // A web request has no IIS object and rebuilds nothing.
    auto visit = Visit();
    auto context = std::make_shared<platform::asp::FakeScriptingContext>();
    // Matches the domain row added at the start, so the web request belongs to the root site.
    context->Request().SetServerVariable("HTTP_HOST", "root.example");
    // Needs the wq:: prefix because the fixture's function Visit() hides the type's name.
    wq::Visit web;
    web.OnStartPage(context);
    EXPECT_EQ(web.Sites()->IIS(), nullptr);
    // Does nothing without the IIS object; the server found below shows that nothing was removed.
    web.Sites()->RemoveIisSites();
    web.Sites()->RebuildIisMetaBase();
    web.ShutDown();
    EXPECT_THAT(ServerList(), ElementsAre("1:wQ91001"));
    // Both calls have to return the same object, so a visit makes its IIS object once and keeps
    // it.
    EXPECT_EQ(visit->Sites()->IIS(), visit->Sites()->IIS());
}

TEST_F(WebServerRequestsTest, InitializingAServerWithSitesRebuildsTheirServersAndMakesNoSite) {
    AddDomain(kRoot, "root.example");
    // Taken before the call and compared afterwards, so the test does not depend on how many sites
    // the database holds.
    const std::string rows = Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.site");
    {
        auto visit = Visit();
        // The result is 0 when sites already exist: their servers are rebuilt and no new site is
        // made.
        EXPECT_EQ(visit->Sites()->InitializeServer(), 0);
    }
    EXPECT_THAT(ServerList(), ElementsAre("1:wQ91001"));
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.site"), rows);
}

} // namespace
} // namespace wq::test
