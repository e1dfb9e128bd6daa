// The output cache of query blocks on the site's htmlcache table and query cache folder: which stored entries a
// lookup finds, the newest of a key served and the others removed, expiry and ClearCache, entries written through a
// writer that a reader sees only once committed, entries made stale by a write to the site (when the generation
// folder exists), rows naming files of another form removed without touching any file, the clean-up of an
// instance's entries and folders, low disk space, the statements a block sends, and the query cookie rules.

#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Generations.h"
#include "core/request/files/FileManagement.h"
#include "core/templates/FormTemplateInstances.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Key = FormTemplateInstances::CacheKey;

constexpr long kFeature = 40;
constexpr long kInstance = 7;

class BlockCacheTest : public SiteDatabaseTest {
protected:
    void SetUp() override {
        Admin().Exec("DELETE FROM " + Db() + ".htmlcache");
        std::filesystem::remove_all(CacheFolder());
        // no generation folder unless a test makes one: only the expiry counts
        std::filesystem::remove_all(Generations::Instance().Folder());
    }
    void TearDown() override { std::filesystem::remove_all(Generations::Instance().Folder()); }

    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }
    static std::string Db() { return "wq_" + std::to_string(SiteId()); }
    static std::filesystem::path CacheFolder() {
        return std::filesystem::path(SiteDatabaseFixture::UseTestInstallation()) / "sites_secure" / "querycache" /
               std::to_string(SiteId());
    }
    // The key of a visitor of the block: user 5 of groups "1,2", the browser and log-in classes set.
    static Key VisitorKey() { return {kFeature, kInstance, 0, "p=1", "c=2", 5, "1,2", 1, 2, 2, 1, 0}; }
    // The key an entry that depends on nothing is stored under.
    static Key AnyoneKey() { return {kFeature, kInstance, 0, "p=1", "c=2", 0, "", 0, 0, 0, 0, 0}; }

    ScopedVisit visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // The cache's free-space probe answers plenty, so that no test depends on the machine's disk; the test of
    // almost full disks sets its own.
    FormTemplateInstances& Cache() {
        auto& cache = *visit->Features()->FormTemplateInstances();
        if (!probeSet_) {
            cache.SetFreeSpaceProbe([] { return 100.0; });
            probeSet_ = true;
        }
        return cache;
    }
    bool probeSet_ = false;

    // A committed entry of the key with the text; its file name.
    std::string Store(const Key& key, const std::string& text, long ttl = 10, bool params = false,
                      bool cookies = false) {
        auto writer = Cache().CreateCacheFile2(key, ttl, params, cookies);
        EXPECT_NE(writer, nullptr);
        if (!writer) {
            return {};
        }
        writer->Write(text);
        EXPECT_TRUE(writer->Commit());
        return writer->FileName();
    }
    // The text of the entry the lookup serves, "<miss>" when none.
    std::string Lookup(const Key& key) {
        auto stream = Cache().GetCacheFile(key);
        return stream ? stream->ReadAll() : "<miss>";
    }
    static std::vector<std::string> Rows() {
        return Admin().Rows("SELECT CONCAT_WS('|', featureid, queryinstanceid, userid, filename) FROM " + Db() +
                            ".htmlcache ORDER BY expirydate");
    }
    static bool FileExists(const std::string& name, long featureId = kFeature, long instanceId = kInstance) {
        return std::filesystem::exists(CacheFolder() / std::to_string(featureId) / std::to_string(instanceId) / name);
    }
};

TEST_F(BlockCacheTest, AStoredEntryIsFoundByTheRequestsItDoesNotDependOn) {
    struct Case {
        const char* what;
        Key stored;
        bool params, cookies;
        Key asked;
        bool found;
    };
    auto with = [](Key key, auto change) {
        change(key);
        return key;
    };
    const Key anyone = AnyoneKey();
    const Key visitor = VisitorKey();
    const Case cases[] = {
        {"an entry for anyone, a visitor", anyone, false, false, visitor, true},
        {"without the parent parameters, other ones", anyone, false, false,
         with(visitor, [](Key& k) { k.parentParams = "p=9"; }), true},
        {"with the parent parameters, the same", anyone, true, false, visitor, true},
        {"with the parent parameters, other ones", anyone, true, false,
         with(visitor, [](Key& k) { k.parentParams = "p=9"; }), false},
        {"with the query cookies, other ones", anyone, false, true,
         with(visitor, [](Key& k) { k.queryCookies = "c=3"; }), false},
        {"for user 5, user 5", with(anyone, [](Key& k) { k.userId = 5; }), false, false, visitor, true},
        {"for user 5, user 6", with(anyone, [](Key& k) { k.userId = 5; }), false, false,
         with(visitor, [](Key& k) { k.userId = 6; }), false},
        {"for groups 1,2, groups 1", with(anyone, [](Key& k) { k.userGroups = "1,2"; }), false, false,
         with(visitor, [](Key& k) { k.userGroups = "1"; }), false},
        {"for quirks mode, a standards page", with(anyone, [](Key& k) { k.quirksType = 1; }), false, false,
         with(visitor, [](Key& k) { k.quirksType = 2; }), false},
        {"for the logged in, a visitor logged in", with(anyone, [](Key& k) { k.loggedInType = 1; }), false, false,
         visitor, true},
        {"another first record", anyone, false, false, with(visitor, [](Key& k) { k.startPoint = 10; }), false},
        {"another instance", anyone, false, false, with(visitor, [](Key& k) { k.queryInstanceId = 8; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Admin().Exec("DELETE FROM " + Db() + ".htmlcache");
        Store(c.stored, "<p>block</p>", 10, c.params, c.cookies);
        EXPECT_EQ(Lookup(c.asked), c.found ? "<p>block</p>" : "<miss>");
        EXPECT_THAT(Rows(), SizeIs(1)) << "a miss of another key removes nothing";
    }
}

TEST_F(BlockCacheTest, TheNewestEntryOfAKeyIsServedAndTheOthersGo) {
    const std::string older = Store(AnyoneKey(), "older", 10);
    const std::string newer = Store(AnyoneKey(), "newer", 20);
    EXPECT_EQ(Lookup(VisitorKey()), "newer");
    EXPECT_THAT(Rows(), ElementsAre("40|7|0|" + newer));
    EXPECT_FALSE(FileExists(older));
    EXPECT_TRUE(FileExists(newer));

    // the newest expired (a time to live of 0 is over at the next lookup): it and every older entry go
    const std::string expiredEarlier = Store(AnyoneKey(), "earlier", -5);
    Admin().Exec("UPDATE " + Db() + ".htmlcache SET expirydate = NOW() - INTERVAL 1 DAY WHERE filename = '" + newer +
                 "'");
    const std::string expired = Store(AnyoneKey(), "now", 0);
    EXPECT_EQ(Lookup(VisitorKey()), "<miss>");
    EXPECT_THAT(Rows(), IsEmpty());
    for (const std::string& name : {newer, expiredEarlier, expired}) {
        EXPECT_FALSE(FileExists(name)) << name;
    }
}

TEST_F(BlockCacheTest, ClearCacheExpiresEveryEntryAndTheLookupsRemoveThem) {
    const std::string first = Store(AnyoneKey(), "a");
    Key otherBlock = AnyoneKey();
    otherBlock.queryInstanceId = 8;
    const std::string second = Store(otherBlock, "b");
    Cache().ClearCache();
    EXPECT_THAT(Rows(), SizeIs(2)) << "rows and files stay until a lookup meets them";
    EXPECT_TRUE(FileExists(first));
    EXPECT_EQ(Lookup(VisitorKey()), "<miss>");
    EXPECT_FALSE(FileExists(first));
    EXPECT_THAT(Rows(), ElementsAre("40|8|0|" + second));
    // the members without effect
    EXPECT_EQ(Cache().CreateCacheFile(AnyoneKey(), 10), nullptr);
    Cache().DeleteCache();
    EXPECT_THAT(Rows(), SizeIs(1));
}

TEST_F(BlockCacheTest, AReaderSeesAnEntryOnlyOnceItsWriterCommitted) {
    auto writer = Cache().CreateCacheFile2(AnyoneKey(), 10, false, false);
    ASSERT_NE(writer, nullptr);
    writer->Write("<p>half");
    EXPECT_EQ(Lookup(VisitorKey()), "<miss>");
    EXPECT_THAT(Rows(), IsEmpty());
    EXPECT_FALSE(FileExists(writer->FileName()));
    EXPECT_TRUE(FileExists(CacheFileWriter::TemporaryName(writer->FileName())));
    writer->Write(" and whole</p>\r\n");
    ASSERT_TRUE(writer->Commit());
    EXPECT_FALSE(FileExists(CacheFileWriter::TemporaryName(writer->FileName())));
    EXPECT_EQ(Lookup(VisitorKey()), "<p>half and whole</p>\r\n");

    // a writer dropped without committing leaves nothing behind
    Admin().Exec("DELETE FROM " + Db() + ".htmlcache");
    std::string name;
    {
        auto dropped = Cache().CreateCacheFile2(AnyoneKey(), 10, false, false);
        dropped->Write("never served");
        name = dropped->FileName();
    }
    EXPECT_THAT(Rows(), IsEmpty());
    EXPECT_FALSE(FileExists(name));
    EXPECT_FALSE(FileExists(CacheFileWriter::TemporaryName(name)));
    // a row whose file is missing is a miss, and stays until a newer entry of its key replaces it
    const std::string missing = Store(AnyoneKey(), "gone");
    std::filesystem::remove(CacheFolder() / "40" / "7" / missing);
    EXPECT_EQ(Lookup(VisitorKey()), "<miss>");
    EXPECT_THAT(Rows(), SizeIs(1));
}

TEST_F(BlockCacheTest, AWriteToTheSiteAfterTheLookupMakesTheEntryStale) {
    // without the generation folder only the expiry counts
    Lookup(VisitorKey());
    Store(AnyoneKey(), "kept");
    visit->SiteDB()->ExecuteQuery("UPDATE feature SET featurename = featurename WHERE featureid = -1;");
    EXPECT_EQ(Lookup(VisitorKey()), "kept");

    std::filesystem::create_directories(Generations::Instance().Folder());
    Admin().Exec("DELETE FROM " + Db() + ".htmlcache");
    // written after its lookup with no write since: served
    visit->SiteDB()->ExecuteQuery("UPDATE feature SET featurename = featurename WHERE featureid = -1;");
    EXPECT_EQ(Lookup(VisitorKey()), "<miss>");
    Store(AnyoneKey(), "fresh");
    EXPECT_EQ(Lookup(VisitorKey()), "fresh");
    // a write while the block is rendered (after its lookup, before its entry is stored) counts
    Admin().Exec("DELETE FROM " + Db() + ".htmlcache");
    EXPECT_EQ(Lookup(VisitorKey()), "<miss>");
    auto other = SiteDatabaseFixture::SiteVisit(SiteId());
    other->SiteDB()->ExecuteQuery("UPDATE feature SET featurename = featurename WHERE featureid = -1;");
    const std::string rendered = Store(AnyoneKey(), "rendered during a write");
    EXPECT_EQ(Lookup(VisitorKey()), "<miss>");
    EXPECT_THAT(Rows(), IsEmpty()) << "a stale entry is removed";
    EXPECT_FALSE(FileExists(rendered));
    // and a write after the entry was stored
    Lookup(VisitorKey());
    Store(AnyoneKey(), "stored");
    other->SiteDB()->ExecuteQuery("UPDATE feature SET featurename = featurename WHERE featureid = -1;");
    EXPECT_EQ(Lookup(VisitorKey()), "<miss>");
}

TEST_F(BlockCacheTest, ARowNamingAFileOfAnotherFormIsRemovedAndNoFileTouched) {
    TempFolder outside;
    const std::filesystem::path instanceFolder = CacheFolder() / "40" / "7";
    std::filesystem::create_directories(instanceFolder);
    // files that the names below would reach
    const std::filesystem::path victims[] = {CacheFolder() / "40" / "x.txt", instanceFolder / "X.TXT",
                                             instanceFolder / "0123456789ABCDEF0123456789ABCDEF.txt"};
    for (const auto& victim : victims) {
        std::ofstream(victim) << "keep";
    }
    const std::string names[] = {"../x.txt",
                                 "X.TXT",
                                 "0123456789ABCDEF0123456789ABCDEF.txt",
                                 "../../../../../../../../" + outside.At("victim.txt"),
                                 "0123456789abcdef0123456789abcdef.exe",
                                 "0123456789abcdef0123456789abcdef"};
    outside.Put("victim.txt", "keep");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Admin().Exec("INSERT INTO " + Db() +
                     ".htmlcache(featureid, queryinstanceid, filename, expirydate) VALUES(40, 7, '" + name +
                     "', NOW() + INTERVAL 1 DAY)");
        EXPECT_EQ(Lookup(VisitorKey()), "<miss>");
        EXPECT_THAT(Rows(), IsEmpty());
        Cache().DeleteCacheEntry(kFeature, kInstance, name);
    }
    for (const auto& victim : victims) {
        EXPECT_EQ(FileContents(victim), "keep") << victim;
    }
    EXPECT_EQ(outside.Contents("victim.txt"), "keep");
}

TEST_F(BlockCacheTest, AnInstancesCacheGoesWithTheFoldersOfEveryFeature) {
    Key onOtherPage = AnyoneKey();
    onOtherPage.featureId = 41;
    Key otherInstance = AnyoneKey();
    otherInstance.queryInstanceId = 8;
    Store(AnyoneKey(), "a");
    Store(onOtherPage, "b");
    const std::string kept = Store(otherInstance, "c");
    Cache().DeleteInstanceCache(kInstance);
    EXPECT_THAT(Rows(), ElementsAre("40|8|0|" + kept));
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() / "40" / "7"));
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() / "41" / "7"));
    EXPECT_TRUE(FileExists(kept, 40, 8));
    Cache().DeleteInstanceCache(kInstance); // nothing left: nothing happens
    EXPECT_THAT(Rows(), SizeIs(1));
}

TEST_F(BlockCacheTest, AnInstancesEntriesGoFiftyAPass) {
    for (int i = 0; i < 120; ++i) {
        Store(AnyoneKey(), "entry");
    }
    Key otherInstance = AnyoneKey();
    otherInstance.queryInstanceId = 8;
    Store(otherInstance, "kept");
    StatementLog log(Admin());
    Cache().DeleteInstanceCacheEntries(kInstance);
    EXPECT_EQ(log.Count("SELECT featureid, filename FROM htmlcache"), 4U) << "three passes and the look that ends them";
    EXPECT_EQ(log.Count("DELETE FROM htmlcache"), 120U);
    EXPECT_THAT(Rows(), SizeIs(1));
    EXPECT_TRUE(std::filesystem::is_empty(CacheFolder() / "40" / "7"));
}

TEST_F(BlockCacheTest, ABlockSendsOneSelectOnAHitAndAnInsertMoreOnAMiss) {
    const std::string stale = Store(AnyoneKey(), "stale", -1);
    {
        StatementLog log(Admin());
        EXPECT_EQ(Lookup(VisitorKey()), "<miss>");
        Store(AnyoneKey(), "made");
        EXPECT_EQ(log.Count("SELECT"), 1U);
        EXPECT_EQ(log.Count("DELETE"), 1U) << "one per stale entry";
        EXPECT_EQ(log.Count("INSERT"), 1U);
    }
    StatementLog log(Admin());
    EXPECT_EQ(Lookup(VisitorKey()), "made");
    EXPECT_EQ(log.Count(""), 1U);
}

TEST_F(BlockCacheTest, NoEntryIsMadeOnAlmostFullDisks) {
    Cache().SetFreeSpaceProbe([] { return 0.5; });
    EXPECT_EQ(Cache().CreateCacheFile2(AnyoneKey(), 10, false, false), nullptr);
    EXPECT_FALSE(std::filesystem::exists(CacheFolder()));
    Cache().SetFreeSpaceProbe([] { return 0.51; });
    EXPECT_NE(Cache().CreateCacheFile2(AnyoneKey(), 10, false, false), nullptr);
    // Without a probe of its own the cache asks the installation's disk.
    Cache().SetFreeSpaceProbe({});
    const bool room = visit->FileManagement()->GetAvailableSpace() > 0.5;
    EXPECT_EQ(Cache().CreateCacheFile2(AnyoneKey(), 10, false, false) != nullptr, room);
}

TEST_F(BlockCacheTest, OnlyTextEmbedsWriteTheQueryCookieAndFivePlacementsReadIt) {
    for (long type = -1; type <= 13; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(Cache().WriteQueryCookieOk(type), type == QueryInstanceTypeTextEmbed);
        const bool reads = type == QueryInstanceTypeTextEmbed || type == QueryInstanceTypeNavOverride ||
                           type == QueryInstanceTypeFormRecordEmbed || type == QueryInstanceTypeForumRecordEmbed ||
                           type == QueryInstanceTypeFormFieldDefault;
        EXPECT_EQ(Cache().ReadQueryCookieOk(type), reads);
    }
    EXPECT_FALSE(Cache().ReadQueryCookieOk(QueryInstanceTypeEventPart));
}

} // namespace
} // namespace wq::test
