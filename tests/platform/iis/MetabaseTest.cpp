// Opening a configuration store creates the web service, its default application pool and the gzip scheme once, and
// an opened store binds exactly the ADSI paths of its objects.

#include "tests/platform/iis/MetabaseFixture.h"
#include "tests/support/ScopedEnv.h"

#include <gmock/gmock.h>

#include <filesystem>

using testing::ElementsAre;
using testing::IsNull;
using testing::NotNull;
using wq::platform::Variant;
using wq::platform::iis::Metabase;

namespace {

// The tests open a store in an empty temporary folder and check it from two sides: the files that
// appear on disk and the objects that Bind returns for ADSI paths. Values are compared through
// Show, which includes their kind, so a Long 1 does not pass for a Boolean. File identity tells a
// document left alone from one rewritten with equal contents. The mime types expected of the
// service come from the small table the fixture writes before any store is opened.
class MetabaseTest : public wq::test::MetabaseFixture {};

} // namespace

// The fixture's table holds six extensions in four lines, and five entries are expected. Its last
// line gives CSS another type, but extensions compare without regard to case, so the earlier css
// line keeps text/css.
TEST_F(MetabaseTest, OpeningCreatesTheServiceItsDefaultPoolAndTheGzipScheme) {
    const Metabase store = Open();
    EXPECT_EQ(store.Folder(), folder_);
    for (const char* file : {"W3SVC.xml", "W3SVC/AppPools/DefaultAppPool.xml", "W3SVC/Filters/Compression/gzip.xml"}) {
        EXPECT_TRUE(Exists("metabase/" + std::string(file))) << file;
    }
    // The mail service is not part of a new store, neither as a document nor as an object that
    // binds.
    EXPECT_FALSE(Exists("metabase/SMTPSVC.xml"));
    EXPECT_THAT(store.Bind("IIS://localhost/SMTPSVC"), IsNull());

    const auto service = MustBind(store, "IIS://Localhost/W3SVC");
    EXPECT_EQ(Show(service->Get("MaxAllowedContentLength")), "Long 30000000");
    EXPECT_EQ(Show(service->Get("HttpErrorsLocked")), "Boolean True");
    EXPECT_EQ(Show(service->Get("ErrorMode")), "String \"DetailedLocalOnly\"");
    EXPECT_EQ(Show(service->Get("ScriptMaps")), "[String \".asp,wqpage,5,GET,HEAD,POST\"]");
    // The installation's table in extension order, each extension once: its first line wins.
    EXPECT_EQ(Show(service->Get("MimeMap")), "[MimeMap .css text/css, MimeMap .htm text/html, MimeMap .html "
                                             "text/html, MimeMap .svg image/svg+xml, MimeMap .svgz image/svg+xml]");

    const auto gzip = MustBind(store, "IIS://localhost/W3SVC/Filters/Compression/gzip");
    // "[]" stands for an array without items. A property without a value would show a type name
    // instead, so the lists must exist and be empty.
    EXPECT_EQ(Show(gzip->Get("HcFileExtensions")), "[]");
    EXPECT_EQ(Show(gzip->Get("HcScriptFileExtensions")), "[]");
    EXPECT_EQ(MustBind(store, "IIS://Localhost/W3SVC/AppPools/DefaultAppPool")->Class(), "IIsApplicationPool");
}

TEST_F(MetabaseTest, OpeningAgainChangesNothingAndCompletesAnInterruptedCreation) {
    {
        const Metabase store = Open();
        auto pool = MustBind(store, "IIS://Localhost/W3SVC/AppPools/DefaultAppPool");
        // Changes the pool after its creation, which gives the later checks a value to look for
        // that was stored by hand.
        pool->Put("AppPoolAutoStart", Variant(true));
        pool->SetInfo();
    }
    // Taken after the pool's SetInfo, so that from here on a difference can come from the second
    // Open alone.
    const std::string service = Identity("W3SVC.xml");
    const std::string pool = Identity("W3SVC/AppPools/DefaultAppPool.xml");
    const std::string gzip = Identity("W3SVC/Filters/Compression/gzip.xml");
    Open();
    EXPECT_EQ(Identity("W3SVC.xml"), service);
    EXPECT_EQ(Identity("W3SVC/AppPools/DefaultAppPool.xml"), pool);
    EXPECT_EQ(Identity("W3SVC/Filters/Compression/gzip.xml"), gzip);

    // A creation cut short before its last document: what was written stays, the rest is made.
    std::filesystem::remove(folder_ + "/W3SVC.xml");
    // The service and the scheme are now gone while the pool's document remains, so the next Open
    // has to decide for each document whether to create it.
    std::filesystem::remove(folder_ + "/W3SVC/Filters/Compression/gzip.xml");
    const Metabase store = Open();
    EXPECT_THAT(store.Bind("IIS://Localhost/W3SVC"), NotNull());
    EXPECT_THAT(store.Bind("IIS://Localhost/W3SVC/Filters/Compression/gzip"), NotNull());
    // The stored value shows that the pool was kept and not made afresh along with the missing
    // documents.
    EXPECT_EQ(Show(MustBind(store, "IIS://Localhost/W3SVC/AppPools/DefaultAppPool")->Get("AppPoolAutoStart")),
              "Boolean True");
}

TEST_F(MetabaseTest, BindsThePathsOfTheStoreAndNothingElse) {
    const Metabase store = Open();
    // Number 3 is the one server in the store. That makes 3 bind and 4 fail, and 03 fails as well,
    // since a name is matched as text and not as a number.
    MakeServer(store, 3, "wQ12");
    struct Case {
        const char* path;
        const char* adsPath; // nullptr: nothing is bound
        const char* className;
    } cases[] = {
        {"IIS://Localhost", "IIS://localhost", "IIsComputer"},
        {"IIS://Localhost/W3SVC", "IIS://localhost/W3SVC", "IIsWebService"},
        {"iis://LOCALHOST/w3svc", "IIS://localhost/W3SVC", "IIsWebService"},
        {"IIS://Localhost/W3SVC/3", "IIS://localhost/W3SVC/3", "IIsWebServer"},
        {"IIS://Localhost/W3SVC/AppPools", "IIS://localhost/W3SVC/AppPools", "IIsApplicationPools"},
        {"IIS://Localhost/W3SVC/AppPools/defaultapppool", "IIS://localhost/W3SVC/AppPools/DefaultAppPool",
         "IIsApplicationPool"},
        {"IIS://localhost/W3SVC/Filters", "IIS://localhost/W3SVC/Filters", "IIsFilters"},
        {"IIS://localhost/W3SVC/Filters/Compression", "IIS://localhost/W3SVC/Filters/Compression",
         "IIsCompressionSchemes"},
        {"IIS://localhost/W3SVC/Filters/Compression/gzip", "IIS://localhost/W3SVC/Filters/Compression/gzip",
         "IIsCompressionScheme"},
        {"IIS://Localhost/W3SVC/4", nullptr, nullptr},
        {"IIS://Localhost/W3SVC/03", nullptr, nullptr},
        {"IIS://Localhost/W3SVC/3/ROOT", nullptr, nullptr},
        {"IIS://Localhost/W3SVC/AppPools/wQAppPool", nullptr, nullptr},
        {"IIS://Localhost/SMTPSVC", nullptr, nullptr},
        {"IIS://otherhost/W3SVC", nullptr, nullptr},
        {"IIS://Localhost/W3SVC/", nullptr, nullptr},
        {"IIS://Localhost//W3SVC", nullptr, nullptr},
        {"IIS://Localhost/W3SVC/AppPools/../AppPools", nullptr, nullptr},
        {"IIS:/Localhost/W3SVC", nullptr, nullptr},
        {"LDAP://Localhost/W3SVC", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto object = store.Bind(c.path);
        if (c.adsPath == nullptr) {
            EXPECT_THAT(object, IsNull());
            continue;
        }
        // An assertion, because the lines below use the object and a null pointer would end the
        // whole test program.
        ASSERT_THAT(object, NotNull());
        EXPECT_EQ(object->AdsPath(), c.adsPath);
        EXPECT_EQ(object->Class(), c.className);
    }
    EXPECT_EQ(MustBind(store, "IIS://Localhost/W3SVC/3")->Name(), "3");
    // The root object is named after the host in the store's spelling, not in the one used for
    // binding.
    EXPECT_EQ(MustBind(store, "IIS://Localhost")->Name(), "localhost");
}

TEST_F(MetabaseTest, TheDefaultFolderIsInTheInstallationRoot) {
    // The variable has to be set before DefaultFolder is called, as the expected path is built
    // from this test's temporary folder.
    const wq::test::ScopedEnv root("WQ_ROOT", Path().c_str());
    EXPECT_EQ(Metabase::DefaultFolder(), Path().string() + "/metabase");
}
