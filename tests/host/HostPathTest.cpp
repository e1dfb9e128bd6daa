// No request path reaches a file outside the folder that serves it: encoded and plain "..", backslashes and NUL
// are refused (400) and over-long names too (414) before anything is read, and symbolic links that lead out of the
// folder (into sites_secure, the error logs, the registry file) are not followed. Names are found without regard to
// case.

#include "tests/host/HostFixture.h"

#include <filesystem>

namespace wq::host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class HostPathTest : public HostTest {};

TEST_F(HostPathTest, PathsThatCouldLeaveTheRootAreRefused) {
    root.Put("registry.conf", "CONN_STR=secret");
    StartHost();
    const std::string longName(300, 'a');
    struct Case {
        std::string target;
        const char* status;
    };
    const Case cases[] = {
        {"/%2e%2e%2f%2e%2e%2fsites_secure/4711/secret.txt", "400"},
        {"/%2E%2E/%2E%2E/registry.conf", "400"},
        {"/../../registry.conf", "400"},
        {"/..\\..\\sites_secure\\4711\\secret.txt", "400"},
        {"/v/..%5c..%5cregistry.conf", "400"},
        {"/index.html%00.txt", "400"},
        {"/" + longName + ".html", "414"}, // a name no folder holds: longer than the host takes
        {"/sites/../../errors/20240101-errorlog.txt", "400"},
        {"/sites/4711/../../../sites_secure/4711/secret.txt", "400"},
        {"/v/../index.html", "200"}, // stays inside: normalised to /index.html
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.substr(0, 60));
        RawConnection connection(port);
        ASSERT_TRUE(connection.Send("GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        const std::string answer = connection.Receive();
        EXPECT_THAT(answer, StartsWith(std::string("HTTP/1.1 ") + c.status));
        EXPECT_THAT(answer, ::testing::Not(HasSubstr("secret")));
    }
}

TEST_F(HostPathTest, LinksOutOfTheServingFolderAreNotFollowed) {
    root.Put("registry.conf", "CONN_STR=secret");
    namespace fs = std::filesystem;
    const fs::path site = SiteFolder();
    fs::create_directory_symlink(root.At("sites_secure/4711"), site / "secure");
    fs::create_symlink(root.At("registry.conf"), site / "registry.txt");
    fs::create_directory_symlink(root.At("errors"), site / "logs");
    fs::create_directory_symlink(root.At("wwwroot/v"), site / "shared"); // in the web root, but not this folder
    fs::create_symlink(site / "index.html", site / "alias.html");        // inside: followed
    StartHost();
    for (const char* path :
         {"/secure/secret.txt", "/registry.txt", "/logs/20240101-errorlog.txt", "/shared/css/wq.css"}) {
        SCOPED_TRACE(path);
        const auto result = Get(path);
        EXPECT_EQ(result.status, 404);
        EXPECT_THAT(result.body, ::testing::Not(HasSubstr("secret")));
    }
    EXPECT_EQ(Get("/alias.html").body, "<p>home</p>");
    // A file served before that is replaced by a link out is not followed either.
    root.Put("wwwroot/sites/4711/swap.txt", "public");
    EXPECT_EQ(Get("/swap.txt").body, "public");
    fs::remove(site / "swap.txt");
    fs::create_symlink(root.At("sites_secure/4711/secret.txt"), site / "swap.txt");
    EXPECT_EQ(Get("/swap.txt").status, 404);
}

TEST_F(HostPathTest, NamesAreFoundWithoutRegardToCaseUntilTheFolderChanges) {
    root.Put("wwwroot/sites/4711/Docs/Guide.HTML", "guide");
    StartHost();
    EXPECT_EQ(Get("/docs/guide.html").body, "guide");
    EXPECT_EQ(Get("/DOCS/GUIDE.html").body, "guide");
    // The match is kept, but not past a change of the folder.
    std::filesystem::rename(root.At("wwwroot/sites/4711/Docs/Guide.HTML"), root.At("wwwroot/sites/4711/Docs/x.html"));
    EXPECT_EQ(Get("/docs/guide.html").status, 404);
    root.Put("wwwroot/sites/4711/Docs/GUIDE.html", "guide again");
    EXPECT_EQ(Get("/docs/guide.html").body, "guide again");
}

} // namespace
} // namespace wq::host::testing
