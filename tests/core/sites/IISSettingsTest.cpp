// The installation's settings in the configuration store (the service's request limit and compression scheme, the
// sites' pool, custom error pages and root directories, re-applied by a refresh) and the local mail relay.
#include "WebServerFixture.h"

#include "platform/iis/IPSecurity.h"
#include "platform/iis/MimeMap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Drives the IIS object of a visit against a prepared configuration store and reads the outcome
// back by path, from a store snapshot or from a document's text. Values set with Put and PutEx are
// written with SetInfo before the call under test, so that the call meets them. Where nothing may
// change, the document's text is taken first and compared as a whole afterwards. The edition is
// chosen before the visit that works under it, because the request limit, the pool's 32-bit flag
// and the start of the mail relay depend on it.
class IISSettingsTest : public WebServerTest {
protected:
    // The base set-up comes first; site 92001 is then added as a child of kRoot, which is why
    // directories of 91001 turn up below its server.
    void SetUp() override {
        WebServerTest::SetUp();
        AddSite(92001, kRoot);
    }
    std::shared_ptr<IIS> Iis(ScopedVisit& visit) { return visit->Sites()->IIS(); }
    // The main server of site 92001 as an "Update" request makes it.
    void MakeSiteServer() {
        // The visit is local to this method, so it has ended before the caller looks at the store.
        auto visit = Visit();
        Iis(visit)->ProcessRequest(UpdateRequest(92001, {Domain("a.example")}), "");
    }
    // Gives "extension type" texts in stored order, such as ".svg image/svg+xml", so a comparison
    // notices a repeated or moved entry as well as a missing one.
    static std::vector<std::string> MimeEntries(const platform::iis::AdsObjectPtr& dir) {
        std::vector<std::string> entries;
        // The value is held in a local while its array is walked: before C++23 a range-for does
        // not keep a temporary in the middle of its range expression alive.
        const platform::Variant maps = dir->GetEx("MimeMap");
        for (const auto& item : maps.AsArray()) {
            const auto entry = item.ObjectAs<platform::iis::MimeMap>();
            entries.push_back(entry->Extension + " " + entry->MimeType);
        }
        return entries;
    }
    // Lists direct children only, as "class:name". What lies below "sites" has to be asked for
    // with a second call on that directory.
    static std::vector<std::string> ChildNames(const platform::iis::AdsObjectPtr& object) {
        std::vector<std::string> names;
        for (const auto& child : object->Children()) {
            names.push_back(child->Class() + ":" + child->Name());
        }
        return names;
    }
    platform::iis::AdsObjectPtr SmtpService() const {
        auto service = Bind("IIS://localhost")->Create("IIsSmtpService", "SMTPSVC");
        service->SetInfo();
        return service;
    }
    static platform::iis::AdsObjectPtr SmtpServer(const platform::iis::AdsObjectPtr& service, long number,
                                                  const std::string& comment) {
        auto server = service->Create("IIsSmtpServer", std::to_string(number));
        server->Put("ServerComment", platform::Variant(comment));
        server->SetInfo();
        return server;
    }
};

// Types that are missing are appended behind the present ones in the order htm, css, js, and wq
// for scripts. In the second row "htm" is there, so only css and js are added, and "HTM" stays
// beside it. The third row has the full set in another order and comes out unchanged.
TEST_F(IISSettingsTest, TheServiceGetsTheRequestLimitAndTheCompressionSchemeItsFileTypes) {
    struct Case {
        std::initializer_list<const char*> files, scripts;
        std::vector<std::string> expectedFiles, expectedScripts;
    } cases[] = {
        {{}, {}, {"htm", "css", "js"}, {"wq"}},
        {{"htm", "HTM"}, {"asp"}, {"htm", "HTM", "css", "js"}, {"asp", "wq"}},
        {{"js", "htm", "css"}, {"wq"}, {"js", "htm", "css"}, {"wq"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedFiles.size());
        auto gzip = Bind("IIS://localhost/W3SVC/Filters/Compression/gzip");
        gzip->Put("HcFileExtensions", Texts(c.files));
        gzip->Put("HcScriptFileExtensions", Texts(c.scripts));
        // The row's lists must be in the store before the update reads them; they also overwrite
        // what the previous row left.
        gzip->SetInfo();
        auto visit = Visit();
        Iis(visit)->UpdateWebServiceSettings();
        const auto scheme = Store().Snapshot().service.gzip;
        // Stops the test when the scheme is absent, since the lines below dereference the
        // optional.
        ASSERT_TRUE(scheme.has_value());
        EXPECT_EQ(scheme->fileExtensions, c.expectedFiles);
        EXPECT_EQ(scheme->scriptFileExtensions, c.expectedScripts);
        EXPECT_TRUE(scheme->doStaticCompression && scheme->doDynamicCompression && scheme->doOnDemandCompression);
        EXPECT_EQ(scheme->dynamicCompressionLevel, 0);
        EXPECT_EQ(scheme->onDemandCompressionLevel, 10);
        // The request limit is set by the same call as the scheme. On the older platform of the
        // next test it stays at 30000000.
        EXPECT_EQ(Store().Snapshot().service.maxAllowedContentLength, 256400000);
    }
    EXPECT_EQ(ErrorLog(), "");
}

// The first half shows which parts depend on the platform: the limit and the lock on the error
// pages stay, while the script types still read "wq". The second half takes the scheme away and
// expects the call neither to create it again nor to report anything.
TEST_F(IISSettingsTest, BeforeVersion7TheServiceKeepsItsLimitsAndWithoutTheSchemeNothingChanges) {
    UseEdition(platform::OsCode::Windows2003, platform::OsEdition::Server);
    {
        auto visit = Visit();
        Iis(visit)->UpdateWebServiceSettings();
        Iis(visit)->SetHttpErrorsMode("wQ92001");
    }
    auto snapshot = Store().Snapshot();
    EXPECT_EQ(snapshot.service.maxAllowedContentLength, 30000000);
    EXPECT_TRUE(snapshot.service.httpErrorsLocked);
    EXPECT_EQ(snapshot.service.gzip->scriptFileExtensions, std::vector<std::string>{"wq"});

    platform::OSVersion::ConfigureFacts(std::nullopt);
    Bind("IIS://localhost/W3SVC/Filters/Compression")->Delete("IIsCompressionScheme", "gzip");
    // Taken after the deletion, so the comparison below sees only what the update itself would
    // write.
    const std::string service = Document("W3SVC.xml");
    {
        auto visit = Visit();
        Iis(visit)->UpdateWebServiceCompressionFileTypes();
    }
    EXPECT_EQ(Document("W3SVC.xml"), service);
    EXPECT_FALSE(Store().Snapshot().service.gzip.has_value());
    EXPECT_EQ(ErrorLog(), "");
}

// An entry is matched by its code and subcode together. "404,2" is therefore no match for "404,*",
// and the new entry goes to the end; a bare "404" is no match either, but the short "404,*" is,
// although it has no type or target. A match is replaced at its own position, so the order of the
// others is kept.
TEST_F(IISSettingsTest, ACustomErrorEntryIsReplacedInPlaceOrAppended) {
    struct Case {
        std::initializer_list<const char*> before;
        std::vector<std::string> after;
    } cases[] = {
        {{"401,*,FILE,/e/401.htm", "404,*,FILE,/e/404.htm", "500,100,URL,/old.wq"},
         {"401,*,FILE,/e/401.htm", "404,*,URL,/gs/Custom404ErrorHandler.wq", "500,100,URL,/old.wq"}},
        {{"404,2,FILE,/e/404-2.htm", "401,*,FILE,/e/401.htm"},
         {"404,2,FILE,/e/404-2.htm", "401,*,FILE,/e/401.htm", "404,*,URL,/gs/Custom404ErrorHandler.wq"}},
        {{"404", "404,*"}, {"404", "404,*,URL,/gs/Custom404ErrorHandler.wq"}},
        {{}, {"404,*,URL,/gs/Custom404ErrorHandler.wq"}},
    };
    auto server = MakeServer(1, "wQ92001");
    // The handler is given the server, but the entry is written to the server's ROOT directory,
    // which therefore has to exist.
    auto root = server->Create("IIsWebVirtualDir", "ROOT");
    root->SetInfo();
    // One visit serves the whole table although the root's list is rewritten between the calls, so
    // the method has to work from the list stored at that moment.
    auto visit = Visit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after.front());
        root->Put("HttpErrors", Texts(c.before));
        root->SetInfo();
        Iis(visit)->SetCustomErrorHandler(server, "404", "*", "URL", "/gs/Custom404ErrorHandler.wq");
        // Bound anew by path, so that the stored list is compared and not the values put into the
        // object in hand.
        EXPECT_EQ(TextsOf(Bind("IIS://localhost/W3SVC/1/ROOT")->Get("HttpErrors")), c.after);
    }
    EXPECT_EQ(ErrorLog(), "");
}

// The update request has already applied these properties once; the direct call is the second
// time. Lists and child directories are recorded in between and must come out the same, apart from
// the script maps, which are spoiled on purpose.
TEST_F(IISSettingsTest, RootDirectoryPropertiesAppliedAgainAddNothingTwice) {
    MakeSiteServer();
    auto server = Server("wQ92001");
    const auto rootPath = server->AdsPath() + "/ROOT";
    // An older run left the ".wq" entry twice.
    auto root = Bind(rootPath);
    // Two ".wq" entries go in and one comes out, with the text of the ".asp" entry behind the
    // extension; ".wq,old,1" is gone.
    root->Put("ScriptMaps", Texts({".asp,wqpage,5,GET,HEAD,POST", ".wq,wqpage,5,GET,HEAD,POST", ".wq,old,1"}));
    root->SetInfo();
    const auto mimeBefore = MimeEntries(Bind(rootPath));
    const auto folders = ChildNames(Bind(rootPath));
    const auto sites = ChildNames(Bind(rootPath + "/sites"));
    auto visit = Visit();
    Iis(visit)->SetGenericRootDirectoryProperties(server, Bind(rootPath));
    EXPECT_EQ(ErrorLog(), "");
    // Bound again after the call, because the object in hand was read before it.
    root = Bind(rootPath);
    EXPECT_THAT(TextsOf(root->Get("ScriptMaps")),
                ElementsAre(".asp,wqpage,5,GET,HEAD,POST", ".wq,wqpage,5,GET,HEAD,POST"));
    EXPECT_EQ(MimeEntries(root), mimeBefore);
    // Equality with the earlier list would also hold if both were empty, so the entries are
    // spelled out as well. The same goes for the two directory lists below.
    EXPECT_THAT(mimeBefore, ElementsAre(".svg image/svg+xml", ".flv video/x-flv", ".wqx application/x-unknown",
                                        ".docx application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                                        ".xml application/xml"));
    EXPECT_EQ(ChildNames(root), folders);
    EXPECT_THAT(folders, ElementsAre("IIsWebVirtualDir:sites", "IIsWebVirtualDir:v"));
    EXPECT_EQ(ChildNames(Bind(rootPath + "/sites")), sites);
    // 91001 is kRoot, the parent of site 92001.
    EXPECT_THAT(sites, ElementsAre("IIsWebDirectory:91001"));
    EXPECT_TRUE(platform::CBool(root->Get("AspEnableParentPaths")));
    EXPECT_EQ(platform::CLng(root->Get("AspMaxRequestEntityAllowed")), 256400000);
    EXPECT_EQ(platform::CLng(root->Get("AppIsolated")), 2);

    // Without an ".asp" entry there is nothing to make the ".wq" one from.
    root->Put("ScriptMaps", Texts({".php,php-cgi,1"}));
    root->SetInfo();
    Iis(visit)->SetGenericRootDirectoryProperties(server, Bind(rootPath));
    EXPECT_THAT(TextsOf(Bind(rootPath)->Get("ScriptMaps")), ElementsAre(".php,php-cgi,1"));
}

// Each round starts without the pool, as an existing one is left alone. The tail of the test then
// shows that rule on a pool that was stopped and altered by hand.
TEST_F(IISSettingsTest, TheSitesPoolIsACopyOfTheDefaultPoolMadeOnceAndStarted) {
    {
        auto pool = Bind("IIS://localhost/W3SVC/AppPools/DefaultAppPool");
        // A value to recognise the copy by: the new pool must show the same 20 although nothing
        // sets it there directly.
        pool->Put("IdleTimeout", platform::Variant(20));
        pool->SetInfo();
    }
    struct Case {
        bool is64Bit;
        bool enable32Bit;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.is64Bit);
        auto pools = Bind("IIS://localhost/W3SVC/AppPools");
        // Bind gives null for a path that does not exist, which is the case in the first round;
        // the second round has to remove the pool of the first.
        if (Bind("IIS://localhost/W3SVC/AppPools/wQAppPool")) {
            pools->Delete("IIsApplicationPool", "wQAppPool");
        }
        UseEdition(platform::OsCode::Windows2008R2, platform::OsEdition::Server, c.is64Bit);
        auto visit = Visit();
        Iis(visit)->CheckWqAppPoolCreated();
        const auto pool = Bind("IIS://localhost/W3SVC/AppPools/wQAppPool");
        ASSERT_NE(pool, nullptr);
        EXPECT_TRUE(platform::CBool(pool->Get("AppPoolAutoStart")));
        EXPECT_EQ(platform::CLng(pool->Get("IdleTimeout")), 20);
        EXPECT_EQ(platform::CLng(pool->Get("AppPoolState")), 2);
        if (c.enable32Bit) {
            EXPECT_TRUE(platform::CBool(pool->Get("Enable32BitAppOnWin64")));
        } else {
            // On a 32-bit platform the property is not written at all. Reading it throws, which is
            // different from finding it false.
            EXPECT_THROW(pool->Get("Enable32BitAppOnWin64"), Error);
        }
    }
    // An existing pool is not changed nor started.
    auto pool = Bind("IIS://localhost/W3SVC/AppPools/wQAppPool");
    // Stopped and with the 32-bit flag off, the pool differs in two points from what a newly made
    // one would have on the 64-bit edition chosen below. Either being put back would alter the
    // document's text.
    pool->Stop();
    pool->Put("Enable32BitAppOnWin64", platform::Variant(false));
    pool->SetInfo();
    const std::string before = Document("W3SVC/AppPools/wQAppPool.xml");
    UseEdition(platform::OsCode::Windows2008R2, platform::OsEdition::Server, true);
    MakeSiteServer();
    EXPECT_EQ(Document("W3SVC/AppPools/wQAppPool.xml"), before);
    // The site's server is assigned to the pool even though that pool was left stopped.
    EXPECT_EQ(platform::CStr(Server("wQ92001")->Get("AppPoolId")), "wQAppPool");
    EXPECT_EQ(ErrorLog(), "");
}

// Three servers are present, and only the one whose comment is the bare site name may change. The
// other two are compared by their whole text, so even one added property would show.
TEST_F(IISSettingsTest, ARefreshReappliesTheSettingsToTheSitesMainServersOnly) {
    MakeSiteServer();
    auto other = MakeServer(7, "Other", {":80:other.example"});
    // Both bystanders get a ROOT directory, so a refresh that wrongly took them in would have
    // somewhere to write.
    other->Create("IIsWebVirtualDir", "ROOT")->SetInfo();
    auto redirect = MakeServer(8, "wQ92001_301", {":80:r.example"});
    redirect->Create("IIsWebVirtualDir", "ROOT")->SetInfo();
    // The main server loses its settings.
    auto main = Server("wQ92001");
    // Clear takes the property away instead of giving it an empty value, so the checks after the
    // refresh can only pass if it was written again.
    main->PutEx(platform::iis::AdsPropertyOperation::Clear, "DoStaticCompression", platform::Variant());
    main->PutEx(platform::iis::AdsPropertyOperation::Clear, "AppPoolId", platform::Variant());
    main->PutEx(platform::iis::AdsPropertyOperation::Clear, "ErrorMode", platform::Variant());
    main->SetInfo();
    auto root = Bind(main->AdsPath() + "/ROOT");
    for (const char* property : {"HttpErrors", "ScriptMaps", "MimeMap", "AccessScript"}) {
        root->PutEx(platform::iis::AdsPropertyOperation::Clear, property, platform::Variant());
    }
    root->SetInfo();
    const std::string otherBefore = Document("W3SVC/7.xml");
    const std::string redirectBefore = Document("W3SVC/8.xml");
    {
        auto visit = Visit();
        visit->Sites()->RefreshWebServers();
    }
    EXPECT_EQ(ErrorLog(), "");
    EXPECT_EQ(Document("W3SVC/7.xml"), otherBefore);
    EXPECT_EQ(Document("W3SVC/8.xml"), redirectBefore);
    main = Server("wQ92001");
    EXPECT_TRUE(platform::CBool(main->Get("DoStaticCompression")));
    EXPECT_EQ(platform::CStr(main->Get("AppPoolId")), "wQAppPool");
    EXPECT_EQ(platform::CStr(main->Get("ErrorMode")), "Custom");
    root = Bind(main->AdsPath() + "/ROOT");
    // The three entries are those an update request sets: 403,14 and 404,* and 500,100.
    EXPECT_EQ(TextsOf(root->Get("HttpErrors")).size(), 3u);
    // The cleared list is back with its ".asp" entry too, without which no ".wq" entry could be
    // made.
    EXPECT_THAT(TextsOf(root->Get("ScriptMaps")),
                ElementsAre(".asp,wqpage,5,GET,HEAD,POST", ".wq,wqpage,5,GET,HEAD,POST"));
    EXPECT_EQ(MimeEntries(root).size(), 5u);
    EXPECT_TRUE(platform::CBool(root->Get("AccessScript")));
}

// The relay starts as a copy, after which certain values are replaced. The source is therefore
// given both kinds: "Custom" has to survive, while MaxMessageSize goes from 1 to 2097152.
TEST_F(IISSettingsTest, TheMailRelayIsMadeOnceAsACopyOfTheFirstSmtpServer) {
    {
        // A fresh store has no SMTP service; a service without a server has nothing to copy.
        auto visit = Visit();
        EXPECT_FALSE(Iis(visit)->CreateSmtpServer());
        // The refused call must not create the service on the way either.
        EXPECT_FALSE(std::filesystem::exists(StoreFolder() + "/SMTPSVC.xml"));
        const auto service = SmtpService();
        EXPECT_FALSE(Iis(visit)->CreateSmtpServer());
        EXPECT_THAT(ChildNames(service), IsEmpty());
    }
    const auto service = Bind("IIS://localhost/SMTPSVC");
    auto first = SmtpServer(service, 1, "Default SMTP Virtual Server");
    first->Put("MaxMessageSize", platform::Variant(1));
    first->Put("Custom", platform::Variant("kept"));
    first->SetInfo();
    // A child object of the source, to show that the copy goes below the server itself.
    auto source = first->Create("IIsSmtpRoutingSource", "RoutingSources");
    source->Put("SmtpDsUseCat", platform::Variant(1));
    source->SetInfo();
    first->Start();
    // Numbers 1 and 3 are now taken, so the relay is expected in the gap, at 2.
    SmtpServer(service, 3, "Third");
    {
        auto visit = Visit();
        EXPECT_TRUE(Iis(visit)->CreateSmtpServer());
    }
    EXPECT_EQ(ErrorLog(), "");
    const auto relay = Bind("IIS://localhost/SMTPSVC/2");
    ASSERT_NE(relay, nullptr);
    EXPECT_EQ(platform::CStr(relay->Get("ServerComment")), "wQSMTPServer");
    EXPECT_EQ(platform::CStr(relay->Get("Custom")), "kept");
    EXPECT_EQ(platform::CLng(relay->Get("MaxMessageSize")), 2097152);
    // The relay listens on the loopback address only, whatever bindings the source had.
    EXPECT_THAT(TextsOf(relay->Get("ServerBindings")), ElementsAre("127.0.0.1:25:"));
    EXPECT_EQ(platform::CStr(relay->Get("PickupDirectory")), root_ + "/smtp/Pickup");
    EXPECT_EQ(platform::CStr(relay->Get("SmtpRemoteProgressiveRetry")), "15,30,60,240");
    EXPECT_EQ(platform::CStr(relay->Get("DefaultDomain")), IIS::GetComputerName());
    // Both lists refuse by default and grant a single address, so connecting and relaying are
    // limited to the machine itself.
    for (const char* property : {"IPSecurity", "RelayIpList"}) {
        const auto rights = relay->Get(property).ObjectAs<platform::iis::IPSecurity>();
        ASSERT_NE(rights, nullptr) << property;
        EXPECT_FALSE(rights->GrantByDefault) << property;
        EXPECT_THAT(rights->IPGrant, ElementsAre("127.0.0.1")) << property;
    }
    // The child was copied with the server and then changed in the copy alone: 0 at the relay,
    // still 1 at the source.
    EXPECT_EQ(platform::CLng(Bind("IIS://localhost/SMTPSVC/2/RoutingSources")->Get("SmtpDsUseCat")), 0);
    EXPECT_EQ(platform::CLng(Bind("IIS://localhost/SMTPSVC/1/RoutingSources")->Get("SmtpDsUseCat")), 1);
    EXPECT_EQ(platform::CLng(relay->Get("ServerState")), 2);
    EXPECT_TRUE(platform::CBool(relay->Get("ServerAutoStart")));

    // Once there, it is left as an administrator made it.
    relay->Put("MaxMessageSize", platform::Variant(5));
    relay->SetInfo();
    const std::string before = Document("SMTPSVC/2.xml");
    auto visit = Visit();
    // False means that no server was made, here because the relay exists already; the text
    // comparison below shows that 5 was not put back to 2097152.
    EXPECT_FALSE(Iis(visit)->CreateSmtpServer());
    Iis(visit)->CheckSmtpServerStartedIfRequired(); // several servers allowed: nothing to do
    EXPECT_EQ(Document("SMTPSVC/2.xml"), before);
    EXPECT_EQ(platform::CLng(Bind("IIS://localhost/SMTPSVC/1")->Get("ServerState")), 2);
}

// Creating and starting are separate steps here. The new relay stays stopped (state 4) until the
// check runs, which stops the other servers, turns off their automatic start and then has the
// relay running (state 2).
TEST_F(IISSettingsTest, OnAnEditionOfOneServerTheRelayIsTheOneThatRuns) {
    const auto service = SmtpService();
    SmtpServer(service, 1, "Default SMTP Virtual Server")->Start();
    SmtpServer(service, 2, "Other")->Start();
    // Set after both servers were started and before the visit, so the visit's IIS object works
    // under the edition while two servers are still running.
    UseSingleServerEdition();
    auto visit = Visit();
    // Without a relay the Bind below would give null and the next line would dereference it.
    ASSERT_TRUE(Iis(visit)->CreateSmtpServer());
    const auto relay = Bind("IIS://localhost/SMTPSVC/3");
    EXPECT_EQ(platform::CLng(relay->Get("ServerState")), 4);
    Iis(visit)->CheckSmtpServerStartedIfRequired();
    EXPECT_EQ(ErrorLog(), "");
    for (const char* number : {"1", "2"}) {
        const auto server = Bind(std::string("IIS://localhost/SMTPSVC/") + number);
        EXPECT_EQ(platform::CLng(server->Get("ServerState")), 4) << number;
        EXPECT_FALSE(platform::CBool(server->Get("ServerAutoStart"))) << number;
    }
    EXPECT_EQ(platform::CLng(Bind("IIS://localhost/SMTPSVC/3")->Get("ServerState")), 2);
    EXPECT_TRUE(platform::CBool(Bind("IIS://localhost/SMTPSVC/3")->Get("ServerAutoStart")));
}

} // namespace
} // namespace wq::test
