// The objects of the configuration store behave as the ADSI provider's did for the system: created objects are stored
// only by SetInfo, containers raise or give nothing as the system expects, values inherit down the tree, Put keeps
// only what the store can give back, servers start and stop, and the test hook makes one operation fail.

#include "tests/platform/iis/MetabaseFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>

#include <functional>

using testing::ElementsAre;
using testing::IsNull;
using testing::NotNull;
using wq::platform::Variant;
using wq::platform::VariantArray;
using wq::platform::iis::AdsObjectPtr;
using wq::platform::iis::Metabase;
using wq::test::ErrorNumberOf;
namespace AdsError = wq::platform::iis::AdsError;

namespace {

// Each test gets its own store with the web service already bound. Tests then bind further objects
// through store_ to see what is really stored, as opposed to what a handle still holds in memory.
class AdsObjectTest : public wq::test::MetabaseFixture {
protected:
    void SetUp() override { service_ = MustBind(store_, "IIS://Localhost/W3SVC"); }

    // Keeps the order in which Children gave the objects, since the tests compare that order too.
    static std::vector<std::string> Names(const std::vector<AdsObjectPtr>& objects) {
        std::vector<std::string> names;
        for (const auto& object : objects) {
            names.push_back(object->Name());
        }
        return names;
    }

    Metabase store_ = Open();
    // Declared after store_, so this handle is released before the store goes.
    AdsObjectPtr service_;
};

} // namespace

TEST_F(AdsObjectTest, CreateStoresNothingUntilSetInfo) {
    auto server = service_->Create("IIsWebServer", "1");
    server->Put("ServerComment", Variant("wQ1"));
    // Neither object is stored yet: the root hangs below a server that itself exists only in
    // memory, yet both can already be used and have a path.
    auto root = server->Create("IIsWebVirtualDir", "ROOT");
    EXPECT_EQ(server->AdsPath(), "IIS://localhost/W3SVC/1");
    EXPECT_THAT(store_.Bind("IIS://Localhost/W3SVC/1"), IsNull());
    // These two containers are there from the beginning, so they turn up in every listing of the
    // web service.
    EXPECT_THAT(Names(service_->Children()), ElementsAre("AppPools", "Filters"));
    EXPECT_FALSE(Exists("metabase/W3SVC/1.xml"));
    // On an object not yet stored, listing the children gives an empty list, while GetObject and
    // Start raise, each with its own error.
    EXPECT_THAT(server->Children(), ElementsAre());
    EXPECT_EQ(ErrorNumberOf([&] { server->GetObject("IIsWebVirtualDir", "ROOT"); }), AdsError::PathNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { server->Start(); }), AdsError::ObjectUnbound);

    server->SetInfo();
    const auto bound = MustBind(store_, "IIS://Localhost/W3SVC/1");
    EXPECT_EQ(Show(bound->Get("ServerComment")), "String \"wQ1\"");
    // Storing goes upwards only. The root created below the server was not stored with it and
    // needs its own SetInfo.
    EXPECT_THAT(bound->Children(), ElementsAre());
}

TEST_F(AdsObjectTest, SetInfoOnANewChildStoresItsNewParents) {
    // A server and its root created together: storing the root stores the server's document too.
    auto server = service_->Create("IIsWebServer", "1");
    auto root = server->Create("IIsWebVirtualDir", "ROOT");
    root->Put("Path", Variant("/srv/wq/wwwroot/sites/1"));
    root->SetInfo();
    EXPECT_EQ(MustBind(store_, "IIS://Localhost/W3SVC/1")->Class(), "IIsWebServer");
    EXPECT_EQ(Show(MustBind(store_, "IIS://Localhost/W3SVC/1/ROOT")->Get("Path")),
              "String \"/srv/wq/wwwroot/sites/1\"");

    // A web directory made without SetInfo, as the system makes "sites/<id>", is stored with the "v" below it; what
    // was put on it waits for its own SetInfo.
    auto sites = MakeDirectory(root, "IIsWebVirtualDir", "sites", "/srv/wq/wwwroot/sites");
    auto site = sites->Create("IIsWebDirectory", "12");
    // This value is only held by the handle. The next steps show that storing a child writes the
    // directory with its class but without the value.
    site->Put("AccessRead", Variant(true));
    // Nothing below or at "12" has called SetInfo yet, so the store does not know the path.
    EXPECT_THAT(store_.Bind("IIS://Localhost/W3SVC/1/ROOT/sites/12"), IsNull());
    MakeDirectory(site, "IIsWebVirtualDir", "v", "/srv/wq/wwwroot/v");
    const auto stored = MustBind(store_, "IIS://Localhost/W3SVC/1/ROOT/sites/12");
    EXPECT_EQ(stored->Class(), "IIsWebDirectory");
    EXPECT_EQ(ErrorNumberOf([&] { stored->Get("AccessRead"); }), AdsError::PropertyNotFound);
    EXPECT_THAT(store_.Bind("IIS://Localhost/W3SVC/1/ROOT/sites/12/v"), NotNull());
    // The directory already exists by now, stored through its child. SetInfo on the same handle
    // must therefore update it instead of raising AlreadyExists.
    site->SetInfo();
    EXPECT_EQ(Show(MustBind(store_, "IIS://Localhost/W3SVC/1/ROOT/sites/12")->Get("AccessRead")), "Boolean True");

    // Another store object sees the children; its own child list is read from the store.
    EXPECT_THAT(Names(MustBind(store_, "IIS://Localhost/W3SVC/1/ROOT")->Children()), ElementsAre("sites"));
    // This handle was made before "12" was stored and still lists it, so Children does not answer
    // from a list taken at creation.
    EXPECT_THAT(Names(sites->Children()), ElementsAre("12"));
}

TEST_F(AdsObjectTest, CreateRefusesNamesInUseAndNamesTheStoreCannotKeep) {
    MakeServer(store_, 1, "wQ1");
    const auto root = MakeDirectory(MustBind(store_, "IIS://Localhost/W3SVC/1"), "IIsWebVirtualDir", "ROOT");
    const auto pools = MustBind(store_, "IIS://Localhost/W3SVC/AppPools");
    const auto computer = MustBind(store_, "IIS://Localhost");
    struct Case {
        const char* what;
        AdsObjectPtr container;
        const char* className;
        const char* name;
        // ErrorNumberOf gives 0 when the call raises nothing, so one column serves both outcomes.
        long error; // 0: created
    } cases[] = {
        {"server in use", service_, "IIsWebServer", "1", AdsError::AlreadyExists},
        {"server 2", service_, "IIsWebServer", "2", 0},
        {"leading zero", service_, "IIsWebServer", "02", AdsError::BadParameter},
        {"zero", service_, "IIsWebServer", "0", AdsError::BadParameter},
        {"not a number", service_, "IIsWebServer", "abc", AdsError::BadParameter},
        {"beyond 32 bits", service_, "IIsWebServer", "2147483648", AdsError::BadParameter},
        {"largest", service_, "IIsWebServer", "2147483647", 0},
        {"other class in the service", service_, "IIsWebVirtualDir", "5", AdsError::BadParameter},
        {"fixed container", service_, "IIsApplicationPools", "AppPools", AdsError::AlreadyExists},
        {"pool", pools, "IIsApplicationPool", "wQAppPool", 0},
        {"pool in use, other case", pools, "iisapplicationpool", "defaultapppool", AdsError::AlreadyExists},
        {"dot-file", pools, "IIsApplicationPool", ".hidden", AdsError::BadParameter},
        {"slash", pools, "IIsApplicationPool", "a/b", AdsError::BadParameter},
        {"backslash", pools, "IIsApplicationPool", "a\\b", AdsError::BadParameter},
        {"control character", pools, "IIsApplicationPool", "a\tb", AdsError::BadParameter},
        {"directory", root, "IIsWebVirtualDir", "v", 0},
        {"empty name", root, "IIsWebVirtualDir", "", AdsError::BadParameter},
        {"SMTP service", computer, "IIsSmtpService", "SMTPSVC", 0},
        {"SMTP service of another class", computer, "IIsWebService", "SMTPSVC", AdsError::BadParameter},
        {"web service", computer, "IIsWebService", "W3SVC", AdsError::AlreadyExists},
        {"other service", computer, "IIsFtpService", "MSFTPSVC", AdsError::BadParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AdsObjectPtr created;
        // The rows only create and never store. The servers "2" and "2147483647" therefore take no
        // number in the store, and the rows do not depend on each other. 2147483647 is the largest
        // signed 32-bit number, and the row with one more is refused.
        EXPECT_EQ(ErrorNumberOf([&] { created = c.container->Create(c.className, c.name); }), c.error);
        if (c.error == 0) {
            // The path is built from the container's path and the name as given.
            EXPECT_EQ(created->AdsPath(), c.container->AdsPath() + "/" + c.name);
        }
    }

    // Two creations of one name: the second SetInfo finds it taken.
    auto first = service_->Create("IIsWebServer", "7");
    // Create looks for the name in the store, where the first "7" is not yet present, so both
    // calls succeed and the clash can only be found by SetInfo.
    auto second = service_->Create("IIsWebServer", "7");
    first->SetInfo();
    EXPECT_EQ(ErrorNumberOf([&] { second->SetInfo(); }), AdsError::AlreadyExists);
    auto firstDir = root->Create("IIsWebDirectory", "x");
    // "x" and "X" are one name to the store, so the second directory must not be stored beside the
    // first.
    auto secondDir = root->Create("IIsWebDirectory", "X");
    firstDir->SetInfo();
    EXPECT_EQ(ErrorNumberOf([&] { secondDir->SetInfo(); }), AdsError::AlreadyExists);
}

TEST_F(AdsObjectTest, GetObjectDeleteAndCopyHereTakeEffectAtOnce) {
    const auto server = MakeServer(store_, 1, "wQ1");
    const auto root = MakeDirectory(server, "IIsWebVirtualDir", "ROOT", "/srv/sites/1");
    MakeDirectory(root, "IIsWebVirtualDir", "v", "/srv/v");

    // Bound by class and name without regard to case; another class is not the object.
    EXPECT_EQ(server->GetObject("iiswebvirtualdir", "root")->AdsPath(), "IIS://localhost/W3SVC/1/ROOT");
    EXPECT_EQ(ErrorNumberOf([&] { server->GetObject("IIsWebDirectory", "ROOT"); }), AdsError::PathNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { service_->GetObject("IIsWebServer", "2"); }), AdsError::PathNotFound);

    // Delete needs the right class as well as the name; with the wrong class the directory stays,
    // and the next line can still delete it.
    EXPECT_EQ(ErrorNumberOf([&] { root->Delete("IIsWebDirectory", "v"); }), AdsError::PathNotFound);
    root->Delete("IIsWebVirtualDir", "V");
    EXPECT_THAT(store_.Bind("IIS://Localhost/W3SVC/1/ROOT/v"), IsNull());
    // AppPools exists and the class fits, but the fixed containers cannot be deleted.
    EXPECT_EQ(ErrorNumberOf([&] { service_->Delete("IIsApplicationPools", "AppPools"); }), AdsError::BadParameter);

    const auto pools = MustBind(store_, "IIS://Localhost/W3SVC/AppPools");
    auto defaultPool = MustBind(store_, "IIS://Localhost/W3SVC/AppPools/DefaultAppPool");
    defaultPool->Put("ManagedRuntimeVersion", Variant("v4.0"));
    defaultPool->SetInfo();
    // The source pool is started so that the copy's state tells something: the copy must come out
    // stopped (4) although its source runs (2).
    defaultPool->Start();
    const auto copy = pools->CopyHere("DefaultAppPool", "wQAppPool");
    ASSERT_THAT(copy, NotNull());
    EXPECT_EQ(copy->AdsPath(), "IIS://localhost/W3SVC/AppPools/wQAppPool");
    EXPECT_EQ(Show(copy->Get("ManagedRuntimeVersion")), "String \"v4.0\"");
    EXPECT_EQ(Show(copy->Get("AppPoolState")), "Long 4");
    // Names are compared without regard to case here too, so the copy made above is in the way.
    EXPECT_EQ(ErrorNumberOf([&] { pools->CopyHere("DefaultAppPool", "WQAPPPOOL"); }), AdsError::AlreadyExists);
    EXPECT_EQ(ErrorNumberOf([&] { pools->CopyHere("NoSuchPool", "Other"); }), AdsError::PathNotFound);

    // Copying a directory copies what lies below it.
    MakeDirectory(MustBind(store_, "IIS://Localhost/W3SVC/1/ROOT"), "IIsWebVirtualDir", "v", "/srv/v");
    const auto sites = MakeDirectory(root, "IIsWebVirtualDir", "sites", "/srv/sites");
    MakeDirectory(sites, "IIsWebVirtualDir", "inner", "/srv/inner");
    root->CopyHere("sites", "sites2");
    // Looking at "inner" shows that the whole subtree was copied with its values and not just the
    // named directory.
    EXPECT_EQ(Show(MustBind(store_, "IIS://Localhost/W3SVC/1/ROOT/sites2/inner")->Get("Path")),
              "String \"/srv/inner\"");

    // Takes effect without SetInfo. The document of the server goes, and with it the root and all
    // directories below.
    service_->Delete("IIsWebServer", "1");
    EXPECT_FALSE(Exists("metabase/W3SVC/1.xml"));
    EXPECT_EQ(ErrorNumberOf([&] { service_->Delete("IIsWebServer", "1"); }), AdsError::PathNotFound);
    // A bound object whose object is gone.
    EXPECT_EQ(ErrorNumberOf([&] { root->GetInfo(); }), AdsError::PathNotFound);
    // SetInfo on a handle whose object was deleted raises; it does not bring the object back.
    EXPECT_EQ(ErrorNumberOf([&] { root->SetInfo(); }), AdsError::PathNotFound);
}

TEST_F(AdsObjectTest, ChildrenComeInOneStableOrderAndNumbersAreReused) {
    // Made out of order on purpose, so that the listing cannot pass by following the order of
    // creation.
    for (int number : {10, 2, 1, 4}) {
        MakeServer(store_, number, "wQ" + std::to_string(number));
    }
    // Names that are numbers come first and by value, so 2 stands before 10; the other names
    // follow alphabetically.
    EXPECT_THAT(Names(service_->Children()), ElementsAre("1", "2", "4", "10", "AppPools", "Filters"));
    const auto root = MakeDirectory(MustBind(store_, "IIS://Localhost/W3SVC/1"), "IIsWebVirtualDir", "ROOT");
    for (const char* name : {"v", "sites", "Alpha", "12", "3", "beta"}) {
        MakeDirectory(root, "IIsWebDirectory", name);
    }
    EXPECT_THAT(Names(root->Children()), ElementsAre("3", "12", "Alpha", "beta", "sites", "v"));

    // The lowest number that binds nothing, as the system looks for it: with 1, 2 and 4 in use, 3.
    const auto nextNumber = [&] {
        for (int n = 1;; ++n) {
            if (ErrorNumberOf([&] { service_->GetObject("IIsWebServer", std::to_string(n)); }) != 0) {
                return n;
            }
        }
    };
    EXPECT_EQ(nextNumber(), 3);
    MakeServer(store_, 3, "wQ3");
    service_->Delete("IIsWebServer", "2");
    // The gap at 2 is found although 3 and 4 are in use above it, so a deleted number is free
    // again at once.
    EXPECT_EQ(nextNumber(), 2);
}

TEST_F(AdsObjectTest, GetGivesTheOwnValueElseTheInheritedElseTheDefault) {
    const auto server = MakeServer(store_, 1, "wQ1");
    // Set on the server only, so that the lookup from "v" has to climb past ROOT, which has no
    // value of its own.
    server->Put("AccessRead", Variant(false));
    server->SetInfo();
    const auto root = server->Create("IIsWebVirtualDir", "ROOT");
    root->Put("Path", Variant("/srv/sites/1"));
    root->Put("DefaultDoc", Variant("default.wq"));
    // List properties such as this one do not inherit: ROOT has an entry, while "v" below it must
    // show an empty list and not the entry of its parent.
    root->Put("MimeMap", Entries({{".svg", "image/svg+xml"}}));
    root->SetInfo();
    // Made without a path, so that asking "v" for Path shows whether the path of ROOT would leak
    // down.
    const auto v = MakeDirectory(root, "IIsWebVirtualDir", "v");
    struct Case {
        AdsObjectPtr object;
        const char* property;
        // An absent value has two forms: known properties may give a default, such as an empty
        // list or an empty string, while others raise PropertyNotFound.
        const char* shown; // nullptr: PropertyNotFound
    } cases[] = {
        {v, "DefaultDoc", "String \"default.wq\""},                    // from ROOT
        {v, "accessread", "Boolean False"},                            // from the server, by any case
        {v, "ScriptMaps", "[String \".asp,wqpage,5,GET,HEAD,POST\"]"}, // from the service
        {root, "MaxAllowedContentLength", "Long 30000000"},            // from the service
        {v, "Path", nullptr},                                          // never inherited
        {v, "MimeMap", "[]"},                                          // a directory's own additions only
        {root, "MimeMap", "[MimeMap .svg image/svg+xml]"},
        {v, "HttpErrors", "[]"},
        {server, "ServerBindings", "[]"},
        {MustBind(store_, "IIS://Localhost/W3SVC/AppPools/DefaultAppPool"), "ServerComment", "String \"\""},
        {server, "ServerState", "Long 4"},
        {server, "IPSecurity", "IPSecurity grant"},
        {v, "NoSuchProperty", nullptr},
        {MustBind(store_, "IIS://Localhost/W3SVC/AppPools"), "AnyProperty", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object->AdsPath() + " " + c.property);
        if (c.shown == nullptr) {
            EXPECT_EQ(ErrorNumberOf([&] { c.object->Get(c.property); }), AdsError::PropertyNotFound);
        } else {
            // Show writes type and value, so a value of the right text but the wrong type fails as
            // well.
            EXPECT_EQ(Show(c.object->Get(c.property)), c.shown);
        }
    }
    // GetEx gives a list either way.
    EXPECT_EQ(Show(v->GetEx("DefaultDoc")), "[String \"default.wq\"]");
    EXPECT_EQ(Show(root->GetEx("MimeMap")), "[MimeMap .svg image/svg+xml]");

    // What Get gives is a copy: changing it changes nothing until it is put.
    Variant maps = root->GetEx("MimeMap");
    // The change goes through a pointer into the list, so this would reach the object's own entry
    // if GetEx handed out a list sharing it.
    maps.AsArray().front().ObjectAs<wq::platform::iis::MimeMap>()->MimeType = "text/plain";
    EXPECT_EQ(Show(root->Get("MimeMap")), "[MimeMap .svg image/svg+xml]");
}

TEST_F(AdsObjectTest, PutRefusesWhatTheStoreCannotGiveBack) {
    const auto server = MakeServer(store_, 1, "wQ1");
    struct Case {
        const char* what;
        // Kept as a function so that each call runs inside the loop, under its own trace, and not
        // while the table is built.
        std::function<void()> call;
        long error;
    } cases[] = {
        {"Double", [&] { server->Put("X", Variant(1.5)); }, AdsError::CannotConvertDataType},
        {"Date", [&] { server->Put("X", Variant(wq::platform::Date{45000.0})); }, AdsError::CannotConvertDataType},
        {"Empty", [&] { server->Put("X", Variant()); }, AdsError::CannotConvertDataType},
        {"Null", [&] { server->Put("X", Variant::Null()); }, AdsError::CannotConvertDataType},
        {"carriage return", [&] { server->Put("X", Variant("a\r\nb")); }, AdsError::CannotConvertDataType},
        {"control character", [&] { server->Put("X", Variant("a\x01")); }, AdsError::CannotConvertDataType},
        {"not UTF-8", [&] { server->Put("X", Variant("a\xff")); }, AdsError::CannotConvertDataType},
        {"number in a list",
         [&] {
             // A list of texts must hold nothing but strings; one number makes the whole list
             // unacceptable.
             server->Put("X", Variant(VariantArray{Variant("a"), Variant(1)}));
         },
         AdsError::CannotConvertDataType},
        {"mixed list",
         [&] {
             // Starts from a valid list of MIME entries and adds a text, so the refusal can only
             // come from the mixture.
             VariantArray items = Entries({{".a", "text/a"}}).AsArray();
             items.emplace_back("text");
             server->Put("X", Variant(std::move(items)));
         },
         AdsError::CannotConvertDataType},
        {"MIME entry alone",
         [&] {
             // The same entry is accepted inside a list, but not as a single value.
             server->Put("X", Entries({{".a", "text/a"}}).AsArray().front());
         },
         AdsError::CannotConvertDataType},
        {"tab in a MIME entry",
         [&] {
             // Texts inside an entry are held to the same rule on control characters as plain
             // strings.
             server->Put("X", Entries({{".a", "text/\ta"}}));
         },
         AdsError::CannotConvertDataType},
        {"state", [&] { server->Put("serverstate", Variant(2)); }, AdsError::PropertyNotSupported},
        {"fixed object", [&] { MustBind(store_, "IIS://Localhost/W3SVC/AppPools")->Put("X", Variant(1)); },
         AdsError::PropertyNotSupported},
        {"empty property name", [&] { server->Put("", Variant(1)); }, AdsError::BadParameter},
        {"PutEx append", [&] { server->PutEx(3, "X", Texts({"a"})); }, AdsError::BadParameter},
        {"PutEx update without a list", [&] { server->PutEx(2, "X", Variant("a")); }, AdsError::BadParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorNumberOf(c.call), c.error);
    }
    // After all the refusals the object is stored and bound anew. If one of the calls had kept its
    // value before raising, X would be found here.
    server->SetInfo();
    EXPECT_EQ(ErrorNumberOf([&] { MustBind(store_, "IIS://Localhost/W3SVC/1")->Get("X"); }),
              AdsError::PropertyNotFound);
}

TEST_F(AdsObjectTest, SetInfoStoresWhatWasPutAndKeepsTheChangesOfOthers) {
    MakeServer(store_, 1, "wQ1");
    const auto one = MustBind(store_, "IIS://Localhost/W3SVC/1");
    // Two handles on one object, both bound before either stores anything, like two users editing
    // at the same time.
    const auto other = MustBind(store_, "IIS://Localhost/W3SVC/1");
    one->Put("ServerSize", Variant(1));
    other->Put("ServerAutoStart", Variant(true));
    one->SetInfo();
    // SetInfo writes only what was put on this handle and leaves the rest as stored. Writing the
    // full set of values read at binding would remove the ServerSize stored one line earlier.
    other->SetInfo();
    const auto fresh = MustBind(store_, "IIS://Localhost/W3SVC/1");
    EXPECT_EQ(Show(fresh->Get("ServerSize")), "Long 1");
    EXPECT_EQ(Show(fresh->Get("ServerAutoStart")), "Boolean True");
    EXPECT_EQ(Show(fresh->Get("ServerComment")), "String \"wQ1\"");
    // The object that stored last has read the others' changes too.
    EXPECT_EQ(Show(other->Get("ServerSize")), "Long 1");

    // GetInfo drops what was put; PutEx clears and replaces.
    fresh->Put("ServerSize", Variant(5));
    fresh->GetInfo();
    EXPECT_EQ(Show(fresh->Get("ServerSize")), "Long 1");
    // Mode 1 removes the property, and the empty value passed with it is accepted. Mode 2 replaces
    // the value and needs a list. Both wait for SetInfo like an ordinary Put.
    fresh->PutEx(1, "ServerSize", Variant());
    fresh->PutEx(2, "ServerBindings", Texts({":80:a.example"}));
    fresh->SetInfo();
    const auto last = MustBind(store_, "IIS://Localhost/W3SVC/1");
    // The cleared value is gone rather than empty, and with nothing to inherit Get raises.
    EXPECT_EQ(ErrorNumberOf([&] { last->Get("ServerSize"); }), AdsError::PropertyNotFound);
    EXPECT_EQ(Show(last->Get("ServerBindings")), "[String \":80:a.example\"]");
}

TEST_F(AdsObjectTest, StartAndStopSetTheStateAtOnce) {
    const auto server = MakeServer(store_, 1, "wQ1");
    EXPECT_EQ(Show(server->Get("ServerState")), "Long 4");
    server->Start();
    EXPECT_EQ(Show(server->Get("ServerState")), "Long 2");
    // A second binding sees the running state (2), so Start has written it to the store without a
    // SetInfo.
    EXPECT_EQ(Show(MustBind(store_, "IIS://Localhost/W3SVC/1")->Get("ServerState")), "Long 2");
    // Starting a started server, or storing nothing new, leaves the document as it is.
    const std::string started = Identity("W3SVC/1.xml");
    server->Start();
    server->SetInfo();
    EXPECT_EQ(Identity("W3SVC/1.xml"), started);
    server->Stop();
    EXPECT_EQ(Show(MustBind(store_, "IIS://Localhost/W3SVC/1")->Get("ServerState")), "Long 4");

    const auto root = MakeDirectory(server, "IIsWebVirtualDir", "ROOT");
    // Only servers and pools have a state. A directory and the service itself refuse both calls,
    // whatever is stored below them.
    EXPECT_EQ(ErrorNumberOf([&] { root->Start(); }), AdsError::MethodNotSupported);
    EXPECT_EQ(ErrorNumberOf([&] { service_->Stop(); }), AdsError::MethodNotSupported);
    const auto pool = MustBind(store_, "IIS://Localhost/W3SVC/AppPools/DefaultAppPool");
    pool->Start();
    // A pool keeps its state under a name of its own, AppPoolState, with the same values as
    // ServerState.
    EXPECT_EQ(Show(MustBind(store_, "IIS://Localhost/W3SVC/AppPools/DefaultAppPool")->Get("AppPoolState")), "Long 2");
}

TEST_F(AdsObjectTest, AppCreate2MakesADirectoryAnApplication) {
    const auto server = MakeServer(store_, 1, "wQ1");
    const auto root = server->Create("IIsWebVirtualDir", "ROOT");
    // Called on a directory that is not stored yet; the values it sets reach the store with the
    // SetInfo that follows.
    root->AppCreate2(2);
    root->SetInfo();
    const auto stored = MustBind(store_, "IIS://Localhost/W3SVC/1/ROOT");
    EXPECT_EQ(Show(stored->Get("AppIsolated")), "Long 2");
    EXPECT_EQ(Show(stored->Get("AppRoot")), "String \"/LM/W3SVC/1/ROOT\"");
    EXPECT_EQ(ErrorNumberOf([&] { server->AppCreate2(2); }), AdsError::MethodNotSupported);
    // The class is checked as well as the argument: a server refuses the call even with the valid
    // 2, and a directory refuses 3.
    EXPECT_EQ(ErrorNumberOf([&] { root->AppCreate2(3); }), AdsError::BadParameter);
}

TEST_F(AdsObjectTest, TheTestHookMakesTheNextNamedOperationRaise) {
    const auto server = MakeServer(store_, 1, "wQ1");
    // Arms one failure for this path and operation. It belongs to the class and not to store_, and
    // it waits until a matching call uses it up.
    Metabase::FailNext("IIS://Localhost/W3SVC/1", "Start",
                       wq::Error(462, "Metabase", "The remote server machine does not exist or is unavailable"));
    EXPECT_EQ(ErrorNumberOf([&] { MakeServer(store_, 2, "wQ2")->Start(); }), 0); // another object
    // Stop runs normally and leaves the failure armed, because the object fits but the operation
    // does not.
    EXPECT_EQ(ErrorNumberOf([&] { server->Stop(); }), 0);                        // another operation
    EXPECT_EQ(ErrorNumberOf([&] { server->Start(); }), 462);
    // The raised Start must not have changed the state, so the store still says stopped (4).
    EXPECT_EQ(Show(MustBind(store_, "IIS://Localhost/W3SVC/1")->Get("ServerState")), "Long 4");
    EXPECT_EQ(ErrorNumberOf([&] { server->Start(); }), 0); // used up
    EXPECT_EQ(Show(server->Get("ServerState")), "Long 2");

    // Without a path it takes the next such call on any object; a failed SetInfo stores nothing.
    Metabase::FailNext("", "SetInfo", wq::Error(70, "Metabase", "Permission denied"));
    // Create is not the named operation, so the failure is still waiting for the SetInfo below.
    auto root = server->Create("IIsWebVirtualDir", "ROOT");
    EXPECT_EQ(ErrorNumberOf([&] { root->SetInfo(); }), 70);
    EXPECT_THAT(store_.Bind("IIS://Localhost/W3SVC/1/ROOT"), IsNull());
    // The same handle can be stored after the failure: it has kept what it needs, and the name is
    // not taken.
    root->SetInfo();
    EXPECT_THAT(store_.Bind("IIS://Localhost/W3SVC/1/ROOT"), NotNull());
}

TEST_F(AdsObjectTest, AnSmtpServiceHoldsNumberedServersCopiedWithTheirObjects) {
    // The service is only created here and has no SetInfo of its own.
    auto smtp = MustBind(store_, "IIS://Localhost")->Create("IIsSmtpService", "SMTPSVC");
    auto first = smtp->Create("IIsSmtpServer", "1");
    first->Put("ServerComment", Variant("Default SMTP Virtual Server"));
    // A list object rather than a text, to show further down that CopyHere carries such values
    // over with their kind.
    first->Put("RelayIpList", Rights(false, {"127.0.0.1"}));
    // Storing a server stores the new service above it.
    first->SetInfo();
    EXPECT_TRUE(Exists("metabase/SMTPSVC.xml"));
    EXPECT_TRUE(Exists("metabase/SMTPSVC/1.xml"));
    const auto service = MustBind(store_, "IIS://localhost/SMTPSVC");
    EXPECT_EQ(service->Class(), "IIsSmtpService");
    // Gives server 1 a child, so that the copy has something below it to bring along.
    MakeDirectory(MustBind(store_, "IIS://localhost/SMTPSVC/1"), "IIsSmtpRoutingSource", "RoutingSources");
    // Leaves the source running, so that the state 4 of the copy cannot simply have been copied
    // from it.
    first->Start();
    MakeServer(store_, 9, "web"); // the web service's numbers are its own
    auto third = service->Create("IIsSmtpServer", "3");
    // With 1 and 3 stored, the copy to "2" fills the gap, and the listing at the end must put it
    // between them.
    third->SetInfo();

    const auto copy = service->CopyHere("1", "2");
    EXPECT_EQ(copy->AdsPath(), "IIS://localhost/SMTPSVC/2");
    EXPECT_EQ(Show(copy->Get("ServerState")), "Long 4");
    // Rights was given false and one address, which reads back as deny by default with that
    // address as the exception.
    EXPECT_EQ(Show(copy->Get("RelayIpList")), "IPSecurity deny +127.0.0.1");
    EXPECT_THAT(Names(copy->Children()), ElementsAre("RoutingSources"));
    EXPECT_EQ(copy->Children().front()->Class(), "IIsSmtpRoutingSource");
    // Server 9 belongs to W3SVC and must not appear in this list.
    EXPECT_THAT(Names(service->Children()), ElementsAre("1", "2", "3"));
}
