// The host's view of the store: every directory value resolved through the directories above it, the server and the
// service; MIME types from the nearest list that has the extension; server values, the compression scheme and the
// service settings as stored; and a document that cannot be read refused as a whole.

#include "tests/platform/iis/MetabaseFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::Optional;
using wq::platform::Variant;
using wq::platform::iis::AdsObjectPtr;
using wq::platform::iis::Metabase;
using wq::platform::iis::WebDirectory;
using wq::platform::iis::WebServer;
using wq::test::ErrorNumberOf;
namespace AdsError = wq::platform::iis::AdsError;

namespace {

// Builds a small store, takes a snapshot of it and checks the values that reach each directory and
// server. SetUp lays out one server with a tree of five directories, and many values are set at
// more than one level so that a wrong lookup order shows in the result. The tests find directories
// by web path through At and IndexOf, then compare them with tables of expected values. Tests that
// change the store first call SetInfo or write a file, then take a new snapshot, because the one
// at hand keeps the old values.
class WebServerSnapshotTest : public wq::test::MetabaseFixture {
protected:
    // A site's server laid out as the system lays it out, with values set at every level.
    void SetUp() override {
        // These two values behave differently below. No other object sets DoStaticCompression, so
        // the directories show the service's. The limit of 204800 is hidden by the root's
        // 256400000 and must not turn up in any directory.
        auto service = MustBind(store_, "IIS://Localhost/W3SVC");
        service->Put("DoStaticCompression", Variant(true));
        service->Put("AspMaxRequestEntityAllowed", Variant(204800));
        service->SetInfo();

        auto server = MakeServer(store_, 1, "wQ12");
        server->Put("ServerBindings", Texts({":8080:a.example", "127.0.0.1:80:localhost", "x:abc:bad", "nocolons",
                                             ":0:zero", "10.0.0.1:443:"}));
        // The root has its own DefaultDoc, so server.wq must not appear in any directory's list.
        server->Put("DefaultDoc", Variant("server.wq"));
        server->Put("DoDynamicCompression", Variant(true));
        server->Put("LogType", Variant(1));
        server->Put("LogOdbcTableName", Variant("wq_12"));
        server->Put("MimeMap", Entries({{".css", "text/x-server"}}));
        server->Put("HttpErrors", Texts({"404,*,FILE,C:\\inetpub\\404.htm"}));
        server->SetInfo();
        server->Start();

        auto root = server->Create("IIsWebVirtualDir", "ROOT");
        // The separators are mixed on purpose: the snapshot gives this path as
        // /srv/wq/wwwroot/sites/12.
        root->Put("Path", Variant("/srv/wq\\wwwroot\\sites\\12"));
        // The blank after the first comma and the empty item between the two commas must both
        // disappear, which leaves three documents.
        root->Put("DefaultDoc", Variant("12/logon.wq, default.wq,,logon.wq"));
        root->Put("AccessRead", Variant(true));
        root->Put("AccessScript", Variant(true));
        // The fields are extension, engine, flags and then any number of verbs. The last entry
        // stops after the engine and is still kept, with no verbs.
        root->Put("ScriptMaps", Texts({".asp,wqpage,5,GET,HEAD,POST", ".wq,wqpage,5,GET,HEAD,POST", ".x,engine"}));
        root->Put("MimeMap", Entries({{".svg", "image/svg+xml"}, {".XML", "application/xml"}}));
        // Two of these four entries survive. The first three commas separate code, sub-code, type
        // and target, so the comma in "x=1,2" belongs to the target; "abc" is no number and
        // "500,100" ends before a target.
        root->Put("HttpErrors", Texts({"403,14,URL,/gs/Custom404ErrorHandler.wq", "404,*,URL,/gs/a.wq?x=1,2",
                                       "abc,1,URL,/bad", "500,100"}));
        root->Put("AspMaxRequestEntityAllowed", Variant(256400000));
        root->SetInfo();
        // The trailing slash is dropped when the path is read: the expected value is
        // /srv/wq/wwwroot/v.
        MakeDirectory(root, "IIsWebVirtualDir", "v", "/srv/wq/wwwroot/v/");
        auto sites = root->Create("IIsWebVirtualDir", "sites");
        sites->Put("Path", Variant("/srv/wq/wwwroot/sites"));
        // A stored false is a value like any other: it hides the root's true for this directory
        // and for those below it.
        sites->Put("AccessScript", Variant(false));
        sites->Put("HttpRedirect", Variant("http://b.example, EXACT_DESTINATION, PERMANENT"));
        sites->SetInfo();
        // This directory gets no Path of its own. Its path is made from the parent's path and its
        // name: /srv/wq/wwwroot/sites plus 40.
        auto site = sites->Create("IIsWebDirectory", "40");
        site->Put("DefaultDoc", Variant("40/logon.wq"));
        site->Put("MimeMap", Entries({{".svg", "image/x-40"}}));
        site->SetInfo();
        MakeDirectory(site, "IIsWebVirtualDir", "v", "/srv/wq/wwwroot/v");
        // Objects of other classes below a server are no directories.
        MakeDirectory(server, "IIsCertMapper", "IIsCertMapper");
    }

    // Returns a reference into the server's own vector, so the snapshot must outlive it. An
    // unknown path throws, which fails the test with the path in the message instead of comparing
    // against a wrong directory.
    static const WebDirectory& At(const WebServer& server, const std::string& webPath) {
        for (const auto& directory : server.directories) {
            if (directory.webPath == webPath) {
                return directory;
            }
        }
        throw std::runtime_error("no directory " + webPath);
    }

    // The subtraction is valid because At returns an element of this same contiguous vector. The
    // result is the kind of index that a directory's parent holds and that ContentType takes.
    static std::size_t IndexOf(const WebServer& server, const std::string& webPath) {
        return static_cast<std::size_t>(&At(server, webPath) - server.directories.data());
    }

    static std::vector<std::string> Extensions(const WebDirectory& directory) {
        std::vector<std::string> extensions;
        for (const auto& entry : directory.scriptMaps) {
            extensions.push_back(entry.extension);
        }
        return extensions;
    }

    // Opened while the fixture is constructed, before SetUp needs it. GoogleTest makes a new
    // fixture object for each test.
    Metabase store_ = Open();
};

} // namespace

TEST_F(WebServerSnapshotTest, DirectoryValuesComeFromTheNearestObjectThatHasThem) {
    const auto snapshot = store_.Snapshot();
    ASSERT_EQ(snapshot.servers.size(), 1u);
    const WebServer& server = snapshot.servers.front();
    std::vector<std::string> webPaths;
    for (const auto& directory : server.directories) {
        webPaths.push_back(directory.webPath);
    }
    // Each directory before those below it, children in the store's order.
    EXPECT_THAT(webPaths, ElementsAre("/", "/sites", "/sites/40", "/sites/40/v", "/v"));

    struct Case {
        const char* webPath;
        const char* name;
        const char* path;
        const char* defaultDocuments; // joined with "|"
        bool accessRead;
        bool accessScript;
        const char* redirect; // destination, "" for none
        long long requestLimit;
    } cases[] = {
        {"/", "ROOT", "/srv/wq/wwwroot/sites/12", "12/logon.wq|default.wq|logon.wq", true, true, "", 256400000},
        {"/v", "v", "/srv/wq/wwwroot/v", "12/logon.wq|default.wq|logon.wq", true, true, "", 256400000},
        {"/sites", "sites", "/srv/wq/wwwroot/sites", "12/logon.wq|default.wq|logon.wq", true, false, "http://b.example",
         256400000},
        {"/sites/40", "40", "/srv/wq/wwwroot/sites/40", "40/logon.wq", true, false, "http://b.example", 256400000},
        {"/sites/40/v", "v", "/srv/wq/wwwroot/v", "40/logon.wq", true, false, "http://b.example", 256400000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.webPath);
        const WebDirectory& directory = At(server, c.webPath);
        EXPECT_EQ(directory.name, c.name);
        EXPECT_EQ(directory.path, c.path);
        // Joining the list into one string checks count, order and text in one comparison: the
        // root gives "12/logon.wq|default.wq|logon.wq".
        std::string documents;
        for (const auto& document : directory.defaultDocuments) {
            documents += (documents.empty() ? "" : "|") + document;
        }
        EXPECT_EQ(documents, c.defaultDocuments);
        EXPECT_EQ(directory.accessRead, c.accessRead);
        EXPECT_EQ(directory.accessScript, c.accessScript);
        // A directory without a redirect counts as "", so one column of the table covers both
        // cases.
        EXPECT_EQ(directory.redirect ? directory.redirect->destination : "", c.redirect);
        EXPECT_THAT(directory.aspMaxRequestEntityAllowed, Optional(c.requestLimit));
        // From the service and from the server.
        EXPECT_TRUE(directory.doStaticCompression);
        EXPECT_TRUE(directory.doDynamicCompression);
        // Only the root stores script maps, so the five directories must show the same three in
        // the same order.
        EXPECT_THAT(Extensions(directory), ElementsAre(".asp", ".wq", ".x"));
    }
    const WebDirectory& root = At(server, "/");
    EXPECT_FALSE(root.parent.has_value());
    // The parent is a position in the directories vector. With the order checked above,
    // /sites/40/v stands at 3 and its parent at 2.
    EXPECT_EQ(At(server, "/sites/40/v").parent, IndexOf(server, "/sites/40"));
    EXPECT_EQ(At(server, "/sites/40").className, "IIsWebDirectory");
    // The flags after the destination are read whatever their place: PERMANENT is the second one
    // here, behind EXACT_DESTINATION.
    EXPECT_TRUE(At(server, "/sites").redirect->permanent);
    EXPECT_EQ(root.scriptMaps[1].engine, "wqpage");
    EXPECT_EQ(root.scriptMaps[1].flags, 5);
    EXPECT_THAT(root.scriptMaps[1].verbs, ElementsAre("GET", "HEAD", "POST"));
    EXPECT_THAT(root.scriptMaps[2].verbs, ElementsAre());

    // The root's own error list, parsed: an entry without a numeric code or a target is left out, and a target keeps
    // its commas.
    ASSERT_EQ(root.httpErrors.size(), 2u);
    EXPECT_EQ(root.httpErrors[0].code, 403);
    EXPECT_EQ(root.httpErrors[0].subCode, "14");
    EXPECT_EQ(root.httpErrors[0].type, "URL");
    EXPECT_EQ(root.httpErrors[0].target, "/gs/Custom404ErrorHandler.wq");
    EXPECT_EQ(root.httpErrors[1].target, "/gs/a.wq?x=1,2");
    // Below the root, the root's list: it replaces the server's.
    EXPECT_EQ(At(server, "/sites/40/v").httpErrors.size(), 2u);
}

TEST_F(WebServerSnapshotTest, MimeTypesComeFromTheNearestListThatHoldsTheExtension) {
    const auto snapshot = store_.Snapshot();
    const WebServer& server = snapshot.servers.front();
    // The cases go from the directory's own list up to the service's. An extension that no list
    // holds, an empty one and a lone dot have no type.
    struct Case {
        const char* webPath;
        const char* extension;
        const char* type; // nullptr: none
    } cases[] = {
        {"/sites/40/v", ".svg", "image/x-40"},    // the parent directory's own list
        {"/sites/40", "SVG", "image/x-40"},       // its own, any case, without the dot
        {"/v", ".svg", "image/svg+xml"},          // the root's
        {"/v", ".xml", "application/xml"},        // stored as ".XML"
        {"/sites/40/v", ".css", "text/x-server"}, // the server's
        {"/", ".htm", "text/html"},               // the service's, from the installation's table
        {"/", ".svgz", "image/svg+xml"},
        {"/", ".wq", nullptr},
        {"/", "", nullptr},
        {"/", ".", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.webPath) + " " + c.extension);
        // The directory is passed by index, which lets the lookup climb through the parents: for
        // /sites/40/v and .css it passes 40, sites and the root before the server's list answers.
        const auto type = snapshot.ContentType(server, IndexOf(server, c.webPath), c.extension);
        if (c.type == nullptr) {
            EXPECT_EQ(type, std::nullopt);
        } else {
            EXPECT_THAT(type, Optional(std::string(c.type)));
        }
    }
}

TEST_F(WebServerSnapshotTest, ServerValuesTheSchemeAndTheServiceAsStored) {
    // Server 3 is made before server 2, yet the snapshot below lists them as 1, 2, 3: the order
    // follows the number, not the creation.
    auto redirect = MakeServer(store_, 3, "wQ12_301");
    redirect->Put("ServerBindings", Texts({":80:old.example"}));
    redirect->SetInfo();
    auto redirectRoot = redirect->Create("IIsWebVirtualDir", "ROOT");
    // The colon before the port is part of the destination; only the comma ends it.
    redirectRoot->Put("HttpRedirect", Variant("https://a.example:8443, PERMANENT"));
    redirectRoot->SetInfo();
    auto bare = MakeServer(store_, 2, "other software");
    bare->Put("ErrorMode", Variant("Custom"));
    bare->SetInfo();
    // The host part is written in lower case here and as "Localhost" elsewhere; both must bind.
    auto gzip = MustBind(store_, "IIS://localhost/W3SVC/Filters/Compression/gzip");
    gzip->Put("HcDoStaticCompression", Variant(true));
    gzip->Put("HcOnDemandCompLevel", Variant(10));
    gzip->Put("HcFileExtensions", Texts({"htm", "css", "js"}));
    gzip->Put("HcScriptFileExtensions", Texts({"wq"}));
    gzip->SetInfo();

    auto snapshot = store_.Snapshot();
    ASSERT_EQ(snapshot.servers.size(), 3u);
    const WebServer& site = snapshot.servers[0];
    EXPECT_EQ(site.number, 1);
    EXPECT_EQ(site.comment, "wQ12");
    // Running and starting automatically are separate values: Start was called in SetUp, and
    // autoStart is still false.
    EXPECT_TRUE(site.Started());
    EXPECT_FALSE(site.autoStart);
    ASSERT_EQ(site.bindings.size(), 3u); // ports "abc" and 0 and a text without colons are left out
    EXPECT_EQ(site.bindings[0].address, "");
    EXPECT_EQ(site.bindings[0].port, 8080);
    EXPECT_EQ(site.bindings[0].host, "a.example");
    EXPECT_EQ(site.bindings[1].address, "127.0.0.1");
    EXPECT_EQ(site.bindings[2].host, "");
    EXPECT_EQ(site.logType, 1);
    EXPECT_EQ(site.logOdbcTableName, "wq_12");

    const WebServer& other = snapshot.servers[1];
    EXPECT_EQ(other.number, 2);
    EXPECT_EQ(other.state, 4);
    EXPECT_EQ(other.logType, 0);
    // This server was given no ROOT, so it has no directories, and it must still be listed.
    EXPECT_THAT(other.directories, ElementsAre());
    // While the service keeps httpErrors locked, its mode applies; unlocked, the server's own.
    EXPECT_EQ(other.errorMode, "DetailedLocalOnly");
    EXPECT_EQ(site.errorMode, "DetailedLocalOnly");

    const WebServer& redirecting = snapshot.servers[2];
    ASSERT_TRUE(redirecting.directories.at(0).redirect.has_value());
    EXPECT_EQ(redirecting.directories[0].redirect->destination, "https://a.example:8443");
    EXPECT_TRUE(redirecting.directories[0].redirect->permanent);
    // Neither this root nor its server was given AccessRead in the test, and the result is false.
    EXPECT_FALSE(redirecting.directories[0].accessRead);

    ASSERT_TRUE(snapshot.service.gzip.has_value());
    EXPECT_TRUE(snapshot.service.gzip->doStaticCompression);
    // The test sets only static compression on the scheme; the dynamic setting must not follow it.
    EXPECT_FALSE(snapshot.service.gzip->doDynamicCompression);
    EXPECT_EQ(snapshot.service.gzip->onDemandCompressionLevel, 10);
    EXPECT_THAT(snapshot.service.gzip->fileExtensions, ElementsAre("htm", "css", "js"));
    EXPECT_THAT(snapshot.service.gzip->scriptFileExtensions, ElementsAre("wq"));
    EXPECT_EQ(snapshot.service.maxAllowedContentLength, 30000000);
    EXPECT_TRUE(snapshot.service.httpErrorsLocked);

    // From here the same servers are read with the lock taken away, to show that the stored Custom
    // mode was held back and not lost.
    auto service = MustBind(store_, "IIS://Localhost/W3SVC");
    service->Put("HttpErrorsLocked", Variant(false));
    service->Put("MaxAllowedContentLength", Variant(256400000));
    service->SetInfo();
    // The assignment replaces the servers that site, other and redirecting refer to. Those
    // references must not be used after this line, which is why the checks below go through
    // snapshot again.
    snapshot = store_.Snapshot();
    EXPECT_EQ(snapshot.servers[1].errorMode, "Custom");
    // Server 1 stores no mode of its own, so it keeps the service's after unlocking.
    EXPECT_EQ(snapshot.servers[0].errorMode, "DetailedLocalOnly");
    EXPECT_EQ(snapshot.service.maxAllowedContentLength, 256400000);
    EXPECT_FALSE(snapshot.service.httpErrorsLocked);
}

TEST_F(WebServerSnapshotTest, TheServersErrorListReachesDirectoriesWithoutOne) {
    auto root = MustBind(store_, "IIS://Localhost/W3SVC/1/ROOT");
    // This call removes the root's list altogether. An empty list left in place would still be the
    // nearest one and would hide the server's.
    root->PutEx(1, "HttpErrors", Variant());
    root->SetInfo();
    const auto snapshot = store_.Snapshot();
    const auto& errors = At(snapshot.servers.front(), "/sites/40/v").httpErrors;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 404);
    EXPECT_EQ(errors[0].subCode, "*");
    EXPECT_EQ(errors[0].type, "FILE");
    // The target was stored with backslashes and is read with forward slashes, like the directory
    // paths.
    EXPECT_EQ(errors[0].target, "C:/inetpub/404.htm");
}

TEST_F(WebServerSnapshotTest, ADocumentThatCannotBeParsedIsRefusedAsAWhole) {
    // The file breaks off inside a tag. Server 1 is still readable, but the snapshot must fail and
    // not return without server 5.
    Put("metabase/W3SVC/5.xml", "<Object Class=\"IIsWebServer\" Name=\"5\"><Property");
    EXPECT_EQ(ErrorNumberOf([&] { store_.Snapshot(); }), AdsError::CorruptDocument);
    EXPECT_EQ(ErrorNumberOf([&] { store_.Bind("IIS://Localhost/W3SVC/5"); }), AdsError::CorruptDocument);
    // Now the XML is well formed and the value is at fault: "12a" begins with digits but is not an
    // integer as a whole.
    Put("metabase/W3SVC/5.xml", "<Object Class=\"IIsWebServer\" Name=\"5\"><Property Name=\"X\" Type=\"Integer\">"
                                "12a</Property></Object>");
    EXPECT_EQ(ErrorNumberOf([&] { store_.Snapshot(); }), AdsError::CorruptDocument);
    // Files that are no server documents are passed over.
    std::filesystem::remove(folder_ + "/W3SVC/5.xml");
    // Neither name is a plain server number; 07 has a leading zero. The content would not parse,
    // so the snapshot can succeed only if these files are not read as servers.
    Put("metabase/W3SVC/notes.xml", "anything");
    Put("metabase/W3SVC/07.xml", "anything");
    EXPECT_EQ(store_.Snapshot().servers.size(), 1u);
}
