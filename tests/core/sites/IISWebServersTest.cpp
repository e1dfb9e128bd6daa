// The sites' web servers in the configuration store: what an "Update" request creates and rebinds, how its domains
// are checked against every other server, the default URL of the redirect server, deleting and starting servers,
// the single-web-server check of the editions with one server, the directories of descendant sites, the removal of
// every site server, the log credentials, and the host's view of a rebuilt store.
#include "WebServerFixture.h"

#include "tests/support/SchemaProbe.h"
#include "tests/support/ScopedEnv.h"

#include "platform/iis/AdsError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Sends update and delete documents, or direct calls, through a visit's IIS object and compares
// the resulting servers, domain rows, started flags and error rows. Servers are seeded and found
// by their comment: "wQ" and the site number for the main one, with "_301" behind it for the one
// that redirects. Results lie on two sides, in the configuration store and in the database, and a
// rule such as "nothing changes" has to hold on both. Log credentials and the edition are set
// before the visit that is to use them.
constexpr const char* kFixedDocuments = "default.wq,logon.wq,formtemplate.wq,forum.wq,orderprocessor.wq,"
                                        "performance.wq,search.wq,section.wq,text.wq,templatesaleview.wq";

class IISWebServersTest : public WebServerTest {
protected:
    void SetUp() override {
        WebServerTest::SetUp();
        AddSite(92001, kRoot);
    }

    // The marker text keeps a missing server apart from one that has no bindings; both would
    // otherwise give an empty list.
    std::vector<std::string> Bindings(std::string_view comment) const {
        auto server = Server(comment);
        return server ? TextsOf(server->Get("ServerBindings")) : std::vector<std::string>{"<no server>"};
    }
    // The server must exist, as the look-up's result is used without a check. State 2 is started
    // and 4 is stopped.
    long State(std::string_view comment) const { return platform::CLng(Server(comment)->Get("ServerState")); }
    // A property of a directory of the server ("ROOT", "ROOT/sites").
    platform::Variant DirectoryValue(std::string_view comment, std::string_view directory,
                                     std::string_view property) const {
        // A property that was not set makes Get throw an Error, which a test below uses to show
        // that a setting was left out.
        return Bind(Server(comment)->AdsPath() + "/" + std::string(directory))->Get(property);
    }
    // "comment state bindings: directories" of every server, by comment: what the host serves, numbers aside.
    std::vector<std::string> Served() const {
        // Builds lines such as "wQ92001_301 2 :80:example.com: /". The colon added after the
        // bindings parts them from the directories, and an empty address leaves the binding
        // starting with its own colon.
        std::vector<std::string> served;
        for (const auto& server : Store().Snapshot().servers) {
            std::string line = server.comment + " " + std::to_string(server.state);
            for (const auto& b : server.bindings) {
                line += " " + b.address + ":" + std::to_string(b.port) + ":" + b.host;
            }
            line += ":";
            for (const auto& dir : server.directories) {
                line += " " + dir.webPath;
            }
            served.push_back(line);
        }
        // The snapshot's order is dropped because a rebuilt store may number its servers
        // differently; with sorted lines two stores compare by content.
        std::sort(served.begin(), served.end());
        return served;
    }
    // The request is processed in a visit of its own, which has ended on return. The document is
    // shared with the caller, who can afterwards read the marks that processing left in it.
    void Perform(const std::shared_ptr<platform::XmlDocument>& doc) {
        auto visit = Visit();
        visit->Sites()->IIS()->ProcessRequest(doc, "");
    }
};

// One request with three kinds of domain is followed through to the end: the default one, a
// redirected one and one on another port. The redirected domain must be missing from the main
// server and be the only binding of the second server.
TEST_F(IISWebServersTest, AnUpdateCreatesAndStartsTheMainServerAndTheRedirectServer) {
    // Set before the visit is made, because the IIS object takes the log source apart when it is
    // configured.
    const ScopedEnv dsn("WQ_LOG_DSN", "wqlogs|loguser|s3cret");
    Perform(UpdateRequest(92001,
                          {Domain("www.example.com", "80", true), Domain("example.com", "80", false, true),
                           Domain("shop.example.com", "8080")},
                          "40/page.wq"));
    EXPECT_EQ(ErrorLog(), "");
    // The main server is created first and takes number 1, the redirect server 2. The password
    // check and the snapshot's first element below rely on these numbers.
    EXPECT_THAT(ServerList(), ElementsAre("1:wQ92001", "2:wQ92001_301"));

    EXPECT_THAT(Bindings("wQ92001"), ElementsAre(":80:www.example.com", ":8080:shop.example.com"));
    EXPECT_EQ(State("wQ92001"), 2);
    // The database keeps yes as -1 and no as 0, here and in the domain rows.
    EXPECT_EQ(ServerStarted(92001), "-1");
    const auto main = Server("wQ92001");
    EXPECT_EQ(platform::CLng(main->Get("ServerSize")), 1);
    EXPECT_TRUE(platform::CBool(main->Get("ServerAutoStart")));
    EXPECT_EQ(platform::CStr(main->Get("AppPoolId")), "wQAppPool");
    EXPECT_TRUE(platform::CBool(main->Get("DoStaticCompression")));
    EXPECT_TRUE(platform::CBool(main->Get("DoDynamicCompression")));
    EXPECT_EQ(platform::CLng(main->Get("LogType")), 1);
    EXPECT_EQ(platform::CStr(main->Get("LogPluginClsid")), "{FF16065B-DE82-11CF-BC0A-00AA006111E0}");
    // The parts of "wqlogs|loguser|s3cret" end up in separate properties, apart from the last one;
    // the table name is made from the site's number.
    EXPECT_EQ(platform::CStr(main->Get("LogOdbcDataSource")), "wqlogs");
    EXPECT_EQ(platform::CStr(main->Get("LogOdbcUserName")), "loguser");
    EXPECT_EQ(platform::CStr(main->Get("LogOdbcTableName")), "wq_92001");
    // The password stays out of the store.
    for (const char* document : {"W3SVC/1.xml", "W3SVC/2.xml"}) {
        EXPECT_THAT(Document(document), AllOf(Not(HasSubstr("s3cret")), Not(HasSubstr("LogOdbcPassword"))));
    }
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = 'wq_logs' AND "
                             "table_name = 'wq_92001'"),
              "14");
    // The hourly statistics reach the rows of an hour through the time index.
    EXPECT_EQ(SchemaProbe().Index("wq_logs", "wq_92001", "LogTime_idx"), "LogTime");
    EXPECT_EQ(SchemaProbe().Index("wq_logs", "wq_92001", "target_idx"), "target(7)");

    EXPECT_EQ(platform::CStr(DirectoryValue("wQ92001", "ROOT", "Path")), root_ + "/wwwroot/sites/92001");
    // The page from the request comes first, before the fixed names, so it is the one tried first.
    EXPECT_EQ(platform::CStr(DirectoryValue("wQ92001", "ROOT", "DefaultDoc")),
              std::string("40/page.wq,") + kFixedDocuments);
    EXPECT_THAT(TextsOf(DirectoryValue("wQ92001", "ROOT", "HttpErrors")),
                ElementsAre("403,14,URL,/gs/Custom404ErrorHandler.wq", "404,*,URL,/gs/Custom404ErrorHandler.wq",
                            "500,100,URL,/gs/500-100.wq"));
    EXPECT_EQ(platform::CStr(DirectoryValue("wQ92001", "ROOT/v", "Path")), root_ + "/wwwroot/v");
    EXPECT_EQ(platform::CStr(DirectoryValue("wQ92001", "ROOT/sites", "Path")), root_ + "/wwwroot/sites");
    // Besides its own root the main server shows the parent site below "/sites", with a "v" of its
    // own there. The redirect server has nothing but its root.
    EXPECT_THAT(Served(), ElementsAre("wQ92001 2 :80:www.example.com :8080:shop.example.com: / /sites /sites/91001 "
                                      "/sites/91001/v /v",
                                      "wQ92001_301 2 :80:example.com: /"));

    // The redirect server answers with the default URL, permanently.
    EXPECT_EQ(platform::CStr(DirectoryValue("wQ92001_301", "ROOT", "HttpRedirect")),
              "http://www.example.com, PERMANENT");
    EXPECT_TRUE(platform::CBool(DirectoryValue("wQ92001_301", "ROOT", "AccessRead")));
    EXPECT_EQ(State("wQ92001_301"), 2);
    EXPECT_EQ(DomainRows(92001), (std::vector<std::string>{"example.com||80|0|-1|0", "shop.example.com||8080|0|0|0",
                                                           "www.example.com||80|-1|0|0"}));
    // The server's own error pages apply: the service's httpErrors are unlocked.
    const auto snapshot = Store().Snapshot();
    EXPECT_FALSE(snapshot.service.httpErrorsLocked);
    EXPECT_EQ(snapshot.servers.at(0).errorMode, "Custom");
}

// Port 443 gives https and is still written out, port 80 gives http and is left off, and 8080
// gives http with the port. Without a default domain, or with one that is redirected itself, there
// is no target to send visitors to, and so no redirect server although old.example asks for one.
TEST_F(IISWebServersTest, TheDefaultDomainGivesTheRedirectURL) {
    struct Case {
        std::string defaultDomain;
        const char* redirect; // nullptr: no redirect server
    } cases[] = {
        {Domain("www.example.com", "443", true), "https://www.example.com:443, PERMANENT"},
        {Domain("www.example.com", "8080", true), "http://www.example.com:8080, PERMANENT"},
        {Domain("www.example.com", "80", true), "http://www.example.com, PERMANENT"},
        {Domain("www.example.com", "80", false), nullptr},
        {Domain("www.example.com", "80", true, true), nullptr}, // the default domain itself redirected
    };
    // The rows share one store. The second and third therefore change the URL of an existing
    // redirect server, and the fourth has to delete it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultDomain);
        // other.example is a plain domain that the main server can bind in every row, also in the
        // last one, where the default domain is redirected.
        Perform(
            UpdateRequest(92001, {c.defaultDomain, Domain("other.example"), Domain("old.example", "80", false, true)}));
        if (c.redirect == nullptr) {
            EXPECT_EQ(Server("wQ92001_301"), nullptr);
        } else {
            EXPECT_EQ(platform::CStr(DirectoryValue("wQ92001_301", "ROOT", "HttpRedirect")), c.redirect);
            EXPECT_THAT(Bindings("wQ92001_301"), ElementsAre(":80:old.example"));
        }
    }
    EXPECT_EQ(ErrorLog(), "");
}

// Every domain is checked: against the other servers' bindings (host without regard to case, address and port as
// texts), and as a binding the host can serve.
TEST_F(IISWebServersTest, DomainsBoundElsewhereOrNotBindableAreNeitherBoundNorStored) {
    // The host is written with capitals to meet "taken.example" in the request. The last binding
    // has no host, and it must not clash with named hosts on the same port.
    MakeServer(7, "wQ92002", {":80:Taken.Example", "10.0.0.1:80:ip.example", ":80:"});
    // A server that belongs to no site counts as well. Its entry without colons cannot be split
    // into parts and is passed over without a report.
    MakeServer(8, "Other", {":80:soft.example", "no colons", ":80:taken.example"});
    // The site's own redirect server is left out of the comparison, so own.example may move to the
    // main server.
    MakeServer(9, "wQ92001_301", {":80:own.example"});
    // 97 letters and ".com" make 101 characters, which is refused as a name.
    const std::string longHost = std::string(97, 'a') + ".com";
    const auto doc = UpdateRequest(
        92001,
        {Domain("www.good.example", "80", true), Domain("taken.example"), Domain("taken.example", "8080"),
         Domain("ip.example", "80", false, false, "10.0.0.1"), Domain("ip.example"), Domain("soft.example"),
         Domain("own.example"), Domain("port.example", "abc"), Domain("port.example", ""),
         "<Domain IpAddress=\"\">noport.example</Domain>", Domain("port.example", "0"), Domain("port.example", "70000"),
         Domain("port.example", " 80"), Domain("bad_host.example"), Domain(longHost),
         Domain("ip1.example", "80", false, false, "300.1.1.1"), Domain("ip2.example", "80", false, false, "1.2.3"),
         Domain("", "81"),
         "<Domain IpAddress=\"\" TcpPort=\"82\" DefaultDomain=\"0\" RedirectToDefault=\"0\">bare.example</Domain>"});
    Perform(doc);
    EXPECT_EQ(ErrorLog(), "");
    EXPECT_THAT(Bindings("wQ92001"), ElementsAre(":80:www.good.example", ":8080:taken.example", ":80:ip.example",
                                                 ":80:own.example", ":81:", ":82:bare.example"));
    // Invalid names and addresses are reported first, then the clashes in the order of the other
    // servers' bindings. taken.example appears twice as servers 7 and 8 both hold it on port 80. A
    // bad port drops the domain without a message.
    EXPECT_THAT(UpdateErrors(92001),
                ElementsAre("Domain name 'bad_host.example' is not valid.",
                            "Domain name '" + longHost + "' is not valid.", "Domain name 'ip1.example' is not valid.",
                            "Domain name 'ip2.example' is not valid.",
                            "Domain name 'taken.example' already exists on server.",
                            "Domain name 'ip.example' already exists on server.",
                            "Domain name 'soft.example' already exists on server.",
                            "Domain name 'taken.example' already exists on server."));
    // The stored rows are the six bound domains. The nameless one on port 81 is among them, so an
    // empty host is accepted as long as the port is valid.
    EXPECT_EQ(DomainRows(92001),
              (std::vector<std::string>{"||81|0|0|0", "bare.example||82|0|0|0", "ip.example||80|0|0|0",
                                        "own.example||80|0|0|0", "taken.example||8080|0|0|0",
                                        "www.good.example||80|-1|0|0"}));
    // The request document as it was performed: unbindable domains gone, the others marked.
    std::vector<std::string> marked;
    // Processing changes the document itself: ten domains were removed, three are marked 1 and six
    // are marked 0.
    for (const auto& domain : doc->selectNodes("WebServerUpdate/Domains/Domain")) {
        marked.push_back(domain->text() + "=" + domain->getAttribute("Duplicate").value_or("-"));
    }
    EXPECT_THAT(marked, ElementsAre("www.good.example=0", "taken.example=1", "taken.example=0", "ip.example=1",
                                    "ip.example=0", "soft.example=1", "own.example=0", "=0", "bare.example=0"));
    // The site's own redirect server was stopped for its new bindings; without redirected domains it goes.
    EXPECT_EQ(Server("wQ92001_301"), nullptr);
}

// The same refusal is tried without and with an existing server, as the outcomes differ: in the
// first case nothing is created, in the second the old bindings stay but the default documents are
// still replaced. The final message differs too, "create" against "update".
TEST_F(IISWebServersTest, WithoutAUniqueServedDomainTheServersAndRowsKeepTheirState) {
    MakeServer(5, "wQ92002", {":80:taken.example"});
    // No server yet: nothing is created.
    Perform(UpdateRequest(92001, {Domain("taken.example", "80", true), Domain("r.example", "80", false, true)}));
    EXPECT_THAT(ServerList(), ElementsAre("5:wQ92002"));
    EXPECT_THAT(UpdateErrors(92001), ElementsAre("Domain name 'taken.example' already exists on server.",
                                                 "Could not create web server - no unique domain names."));

    Perform(UpdateRequest(92001, {Domain("a.example", "80", true), Domain("r.example", "80", false, true)}, "1/a.wq"));
    // Recorded after the request that succeeded, to be compared once the refused one has run.
    const auto rows = DomainRows(92001);
    // Empties the error table, so that the list below holds only what the next request reports.
    Admin().Exec("DELETE FROM wq_wendquill.iisupdateerror");
    // A server: its bindings, its redirect server and the rows stay; the default documents are renewed.
    Perform(UpdateRequest(92001, {Domain("taken.example", "80", true)}, "2/b.wq"));
    EXPECT_THAT(Bindings("wQ92001"), ElementsAre(":80:a.example"));
    EXPECT_THAT(Bindings("wQ92001_301"), ElementsAre(":80:r.example"));
    EXPECT_EQ(State("wQ92001_301"), 2); // stopped for new bindings that did not come, and started again
    EXPECT_EQ(DomainRows(92001), rows);
    EXPECT_EQ(platform::CStr(DirectoryValue("wQ92001", "ROOT", "DefaultDoc")),
              std::string("2/b.wq,") + kFixedDocuments);
    EXPECT_THAT(UpdateErrors(92001), ElementsAre("Domain name 'taken.example' already exists on server.",
                                                 "Could not update domain names - no unique domain name supplied."));
    // An empty default document gives the fixed list alone.
    Perform(UpdateRequest(92001, {Domain("a.example")}, ""));
    EXPECT_EQ(platform::CStr(DirectoryValue("wQ92001", "ROOT", "DefaultDoc")), kFixedDocuments);
}

// The servers are still created here, but what belongs to the newer platform is left out. An
// absent property shows as a throwing Get, an absent pool as a null Bind.
TEST_F(IISWebServersTest, OnAnEditionOfOneServerANewServerIsNotStartedAndGetsNoPoolOrLog) {
    UseSingleServerEdition();
    Perform(UpdateRequest(92001, {Domain("a.example", "80", true), Domain("r.example", "80", false, true)}));
    EXPECT_EQ(ErrorLog(), "");
    for (const char* comment : {"wQ92001", "wQ92001_301"}) {
        SCOPED_TRACE(comment);
        EXPECT_EQ(State(comment), 4);
        EXPECT_THROW(Server(comment)->Get("AppPoolId"), Error);
        // No log source was set for this test and the type stays 0; the update on the default
        // edition above, with a source, gives 1.
        EXPECT_EQ(platform::CLng(Server(comment)->Get("LogType")), 0);
    }
    EXPECT_EQ(ServerStarted(92001), "0");
    EXPECT_EQ(Bind("IIS://localhost/W3SVC/AppPools/wQAppPool"), nullptr);
    EXPECT_THROW(DirectoryValue("wQ92001", "ROOT", "AspMaxRequestEntityAllowed"), Error);
    // Before version 7 the error mode is the service's.
    EXPECT_TRUE(Store().Snapshot().service.httpErrorsLocked);
}

// Two sites are deleted in the same way, but only 92001 has a main server. For 92002 the request
// finds just a redirect server and must leave servers, rows, flag and log table as they are.
TEST_F(IISWebServersTest, DeleteRemovesTheServersRowsAndLogTableOfASiteWithAMainServer) {
    Perform(UpdateRequest(92001, {Domain("a.example", "80", true), Domain("r.example", "80", false, true)}));
    AddSite(92002, kRoot);
    MakeServer(9, "wQ92002_301", {":80:x.example"});
    AddDomain(92002, "x.example");
    // The table and the flag are made by hand, as no update has run for this site; they give the
    // delete something it could wrongly remove.
    Admin().Exec({"CREATE TABLE wq_logs.wq_92002(ClientHost VARCHAR(255))",
                  "UPDATE wq_wendquill.site SET serverstarted = -1 WHERE siteid = 92002"});

    Perform(Xml("<WebServerUpdate Type=\"Delete\" SiteId=\"92001\" />"));
    Perform(Xml("<WebServerUpdate Type=\"Delete\" SiteId=\"92002\" />"));
    EXPECT_EQ(ErrorLog(), "");
    EXPECT_THAT(ServerList(), ElementsAre("9:wQ92002_301"));
    EXPECT_THAT(DomainRows(92001), IsEmpty());
    EXPECT_EQ(ServerStarted(92001), "0");
    // One log table is left, that of 92002; the one the update made for 92001 is gone.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'wq_logs'"), "1");
    // A site with only a redirect server keeps everything.
    EXPECT_THAT(DomainRows(92002), ElementsAre("x.example||80|0|0|0"));
    EXPECT_EQ(ServerStarted(92002), "-1");
}

// Both halves make the start fail and differ in the error number alone. With 462 the site is
// recorded as started and nothing is logged; with 70 the flag stays 0 and the error goes to the
// log.
TEST_F(IISWebServersTest, AnUnreachableServerCountsAsStartedAndOtherStartFailuresAreReported) {
    MakeServer(3, "wQ92001", {":80:a.example"});
    auto visit = Visit();
    auto iis = visit->Sites()->IIS();
    // Arranged before the call: the next Start on exactly this path fails with the given error.
    platform::iis::Metabase::FailNext("IIS://localhost/W3SVC/3", "Start", Error(462, "Metabase", "unreachable"));
    iis->StartSite(92001, 0, false);
    EXPECT_EQ(ServerStarted(92001), "-1");
    EXPECT_EQ(ErrorLog(), "");

    // The first half left the flag at -1; without this reset the second could not show that a
    // failed start leaves it unset.
    Admin().Exec("UPDATE wq_wendquill.site SET serverstarted = 0");
    platform::iis::Metabase::FailNext("IIS://localhost/W3SVC/3", "Start", Error(70, "Metabase", "denied"));
    iis->StartSite(92001, 0, false);
    EXPECT_EQ(ServerStarted(92001), "0");
    EXPECT_THAT(ErrorLog(), AllOf(HasSubstr("Location:IIS.CallWebServerStartMethod"), HasSubstr("70 - denied")));
}

// Two servers carry the root site's comment, and the check treats them differently: the binding
// goes to number 1 and the start to number 5. The servers of other sites, foreign ones and the
// root's own redirect server are stopped.
TEST_F(IISWebServersTest, TheSingleServerCheckRunsOnlyTheSitesServerWithTheRootBinding) {
    MakeServer(1, "wQ91001", {":80:root.example"});
    MakeServer(2, "wQ91001_301", {":80:r.example"})->Start();
    MakeServer(3, "wQ92001", {":80:a.example"})->Start();
    MakeServer(4, "Other", {":80:other.example"})->Start();
    MakeServer(5, "wQ91001", {":80:second.example"});
    // Pretends that the site was recorded as started, so that the check has a flag to take back
    // when it stops the server.
    Admin().Exec("UPDATE wq_wendquill.site SET serverstarted = -1 WHERE siteid = 92001");
    {
        // Several servers allowed: nothing to do.
        auto visit = Visit();
        visit->Sites()->IIS()->CheckSingleWebServerStartedIfRequired(kRoot);
        EXPECT_EQ(State("Other"), 2);
    }
    UseSingleServerEdition();
    auto visit = Visit();
    auto iis = visit->Sites()->IIS();
    iis->StartSite(kRoot, 0, false); // without force nothing starts on such an edition
    // MakeServer does not start what it creates, so state 4 means that the call above did nothing.
    EXPECT_EQ(platform::CLng(Bind("IIS://localhost/W3SVC/5")->Get("ServerState")), 4);
    // The second run meets the result of the first and must change nothing, above all not add
    // ":8080:localhost" again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        iis->CheckSingleWebServerStartedIfRequired(kRoot);
        EXPECT_EQ(ErrorLog(), "");
        for (const char* number : {"2", "3", "4"}) {
            const auto server = Bind(std::string("IIS://localhost/W3SVC/") + number);
            EXPECT_EQ(platform::CLng(server->Get("ServerState")), 4) << number;
            EXPECT_FALSE(platform::CBool(server->Get("ServerAutoStart"))) << number;
        }
        // The first server of the comment gets the root binding, once; the start goes to the server a look-up
        // finds, the later one.
        EXPECT_THAT(TextsOf(Bind("IIS://localhost/W3SVC/1")->Get("ServerBindings")),
                    ElementsAre(":80:root.example", ":8080:localhost"));
        EXPECT_THAT(TextsOf(Bind("IIS://localhost/W3SVC/5")->Get("ServerBindings")), ElementsAre(":80:second.example"));
        EXPECT_EQ(platform::CLng(Bind("IIS://localhost/W3SVC/5")->Get("ServerState")), 2);
        EXPECT_TRUE(platform::CBool(Bind("IIS://localhost/W3SVC/5")->Get("ServerAutoStart")));
        // The flags follow the servers: the stopped site goes to 0 and the root site to -1.
        EXPECT_EQ(ServerStarted(92001), "0");
        EXPECT_EQ(ServerStarted(kRoot), "-1");
    }
}

// With 1, 2 and 4 in use, the first new server fills the gap at 3 and the next one goes behind the
// last, to 5. Neither request has a redirected domain, so each takes just one number.
TEST_F(IISWebServersTest, NewServersTakeTheLowestFreeNumber) {
    MakeServer(1, "a");
    MakeServer(2, "b");
    MakeServer(4, "c");
    auto visit = Visit();
    // Asking does not reserve the number; the update below still gets 3.
    EXPECT_EQ(visit->Sites()->IIS()->GetNextWebServerNumber(), 3);
    Perform(UpdateRequest(92001, {Domain("a.example")}));
    Perform(UpdateRequest(92002, {Domain("b.example")}));
    EXPECT_THAT(ServerList(), ElementsAre("1:a", "2:b", "3:wQ92001", "4:c", "5:wQ92002"));
}

// The sites form a chain from kRoot through 92001 and 93001 to 94001, and only kRoot and 93001
// have servers. Directories for 94001 are expected on both of those.
TEST_F(IISWebServersTest, DescendantsAreReachableBelowTheirAncestorsServersOnce) {
    AddSite(93001, 92001);
    AddSite(94001, 93001);
    Perform(UpdateRequest(kRoot, {Domain("root.example")}));
    Perform(UpdateRequest(93001, {Domain("c.example")}));
    const std::string rootServer = Document("W3SVC/1.xml");
    const std::string childServer = Document("W3SVC/2.xml");
    auto visit = Visit();
    auto iis = visit->Sites()->IIS();
    iis->CreateAncestorVirtuals(kRoot);
    // The root site has no ancestors, so its own server must not be touched.
    EXPECT_EQ(Document("W3SVC/1.xml"), rootServer);
    // Run twice, because directories that exist already must be found and not created again or
    // reported as errors.
    for (int run = 0; run < 2; ++run) {
        iis->CreateAncestorVirtuals(94001);
    }
    iis->CreateAncestorVirtuals(99999); // no such site
    EXPECT_EQ(ErrorLog(), "");
    // 92001 has no server: it is skipped. The second run created nothing more.
    EXPECT_THAT(Served(), ElementsAre("wQ91001 2 :80:root.example: / /sites /sites/91001 /sites/91001/v /sites/94001 "
                                      "/sites/94001/v /v",
                                      "wQ93001 2 :80:c.example: / /sites /sites/91001 /sites/91001/v /sites/94001 "
                                      "/sites/94001/v /v"));
    // Makes sure that the directories came from the calls above and were not on the child's server
    // from the start.
    EXPECT_NE(Document("W3SVC/2.xml"), childServer);
}

// A comment is matched as a whole: "wQ", digits and optionally "_301". That takes away numbers 1,
// 2 and 8, while "_302", letters in place of digits, and text before or after keep a server.
TEST_F(IISWebServersTest, RemovingTheSiteServersSparesLookAlikes) {
    for (const char* comment : {"wQ12", "wQ12_301", "wQ12_302", "wQab", "xwQ12", "wQ12x", "Other", "wQ7"}) {
        // Counts from the servers present, so the eight comments get the numbers 1 to 8 in the
        // order of the list.
        MakeServer(static_cast<int>(Servers().size()) + 1, comment);
    }
    auto visit = Visit();
    auto iis = visit->Sites()->IIS();
    iis->CheckWqAppPoolCreated();
    ASSERT_NE(Bind("IIS://localhost/W3SVC/AppPools/wQAppPool"), nullptr);
    {
        UseSingleServerEdition();
        auto single = Visit();
        // On an edition of one server the site servers are removed but the pool is not.
        single->Sites()->IIS()->RemoveIisSites();
        EXPECT_NE(Bind("IIS://localhost/W3SVC/AppPools/wQAppPool"), nullptr);
    }
    EXPECT_THAT(ServerList(), ElementsAre("3:wQ12_302", "4:wQab", "5:xwQ12", "6:wQ12x", "7:Other"));
    // Gives the second removal a server to find; number 1 is free again after the first.
    MakeServer(1, "wQ1");
    // This object comes from the visit made before the edition was changed, and through it the
    // pool is removed as well.
    iis->RemoveIisSites();
    EXPECT_THAT(ServerList(), ElementsAre("3:wQ12_302", "4:wQab", "5:xwQ12", "6:wQ12x", "7:Other"));
    EXPECT_EQ(Bind("IIS://localhost/W3SVC/AppPools/wQAppPool"), nullptr);
    EXPECT_NE(Bind("IIS://localhost/W3SVC/AppPools/DefaultAppPool"), nullptr);
}

// The source must have exactly three parts. With two or four, nothing is taken over, not even the
// parts that could be read, and the report names the place but does not quote the text.
TEST_F(IISWebServersTest, TheLogDataSourceIsSplitAndAMalformedOneIsReportedWithoutItsText) {
    struct Case {
        const char* dsn;
        const char* source;
        const char* user;
        const char* password;
        bool reported;
    } cases[] = {
        {"wqlogs|loguser|pw", "wqlogs", "loguser", "pw", false},
        {"wqlogs|s3cret", "", "", "", true},
        {"a|b|c|d", "", "", "", true},
        {"", "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        // Clears the reports of the previous row, as the log is checked for being empty.
        std::filesystem::remove_all(root_ + "/errors");
        // The variable has to be in place before the visit, since a new IIS object reads it; it
        // lasts until the end of the round, so the next row starts from its own value.
        const ScopedEnv dsn("WQ_LOG_DSN", c.dsn);
        auto visit = Visit();
        auto iis = visit->Sites()->IIS();
        EXPECT_EQ(iis->OdbcDataSource(), c.source);
        EXPECT_EQ(iis->OdbcUserName(), c.user);
        EXPECT_EQ(iis->OdbcPassword(), c.password);
        EXPECT_EQ(ErrorLog().empty(), !c.reported);
        if (c.reported) {
            EXPECT_THAT(ErrorLog(), AllOf(HasSubstr("Location:IIS.Configure"), Not(HasSubstr(c.dsn))));
        }
    }
}

// The servers are first created from the database rows, then the store is rebuilt and has to serve
// the same. After that the root site's server is read in the form the host uses, with bindings and
// default documents taken apart.
TEST_F(IISWebServersTest, ARebuiltStoreServesTheSameAndTheHostSeesTheRootSite) {
    AddFeature(kRoot, 12, "logon.wq");
    // Makes feature 12 the site's logon page, which is why "12/logon.wq" leads the default
    // documents at the end.
    Admin().Exec("UPDATE wq_wendquill.site SET logonfeatureid = 12 WHERE siteid = " + std::to_string(kRoot));
    AddDomain(kRoot, "localhost", "127.0.0.1", 8080);
    AddDomain(kRoot, "www.root.example", "", 80, true);
    AddSite(93001, 92001);
    AddDomain(92001, "a.example", "", 80, true);
    AddDomain(92001, "old-a.example", "", 80, false, true);
    AddDomain(93001, "c.example", "", 443, true);
    {
        auto visit = Visit();
        visit->Sites()->CreateIisSites("0");
    }
    const auto served = Served();
    // Main servers for the root site, 92001 and 93001, and a redirect server for 92001 because of
    // old-a.example. The check keeps the comparison below from passing on two empty lists.
    ASSERT_EQ(served.size(), 4u);
    {
        auto visit = Visit();
        visit->Sites()->RebuildIisMetaBase();
    }
    EXPECT_EQ(ErrorLog(), "");
    EXPECT_EQ(Served(), served);
    // The rebuild reads these rows and must neither double them nor change them.
    EXPECT_EQ(DomainRows(kRoot),
              (std::vector<std::string>{"localhost|127.0.0.1|8080|0|0|0", "www.root.example||80|-1|0|0"}));

    const auto snapshot = Store().Snapshot();
    // Looked up by comment because the rebuild may have given the server another number.
    const auto root = std::find_if(snapshot.servers.begin(), snapshot.servers.end(),
                                   [](const auto& server) { return server.comment == "wQ91001"; });
    // Ends the test when nothing was found, as the end iterator must not be dereferenced.
    ASSERT_NE(root, snapshot.servers.end());
    EXPECT_TRUE(root->Started());
    ASSERT_FALSE(root->bindings.empty());
    EXPECT_EQ(root->bindings[0].address, "127.0.0.1");
    EXPECT_EQ(root->bindings[0].port, 8080);
    EXPECT_EQ(root->bindings[0].host, "localhost");
    ASSERT_FALSE(root->directories.empty());
    EXPECT_EQ(root->directories[0].path, root_ + "/wwwroot/sites/91001");
    // The stored text with commas arrives as separate names in the same order, the logon page
    // first and the ten fixed ones behind it.
    EXPECT_THAT(root->directories[0].defaultDocuments,
                ElementsAre("12/logon.wq", "default.wq", "logon.wq", "formtemplate.wq", "forum.wq", "orderprocessor.wq",
                            "performance.wq", "search.wq", "section.wq", "text.wq", "templatesaleview.wq"));
    EXPECT_TRUE(root->directories[0].accessScript);
}

} // namespace
} // namespace wq::test
