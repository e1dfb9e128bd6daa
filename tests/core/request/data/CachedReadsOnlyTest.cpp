// A try on cached reads only (CachedReadsOnly): under the guard a web request's DB answers what the query cache
// holds and refuses everything else before it reaches the server (a read not kept, a read kept past its life, a
// write, a transaction, a prepared command), reports nothing, bumps no generation and marks the thread's try
// refused whatever the caller does with the failure; a page hit handed to the writer waits for the try's Commit
// and is dropped when the try was refused.

#include "core/request/data/CachedReadsOnly.h"
#include "core/request/data/Generations.h"
#include "core/request/data/QueryCache.h"
#include "core/search/PageHitWriter.h"
#include "platform/ado/Command.h"
#include "tests/core/request/data/DataAccessFixture.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace wq::test {
namespace {

class CachedReadsOnlyTest : public CachedDataTest {
protected:
    static constexpr const char* kKept = "SELECT Id, Name FROM Items ORDER BY Id;";
};

TEST_F(CachedReadsOnlyTest, AKeptReadIsAnsweredAndEverythingElseIsRefusedUnseen) {
    ASSERT_NE(Web().RunQuery(kKept), nullptr); // kept by a visit without the guard
    const auto generation = Generations::Instance().Of("wq_91001");
    struct Case {
        const char* what;
        std::function<bool(DB&)> fails; // the member gave its "did not run" value
    };
    const Case cases[] = {
        {"a read not kept", [](DB& db) { return db.RunQuery("SELECT Name FROM Items WHERE Id = 2;") == nullptr; }},
        {"a read that may never be kept", [](DB& db) { return db.RunQuery("SELECT NOW();") == nullptr; }},
        {"a write", [](DB& db) { return db.ExecuteQuery("UPDATE Items SET Name = 'x' WHERE Id = 1;") == -1; }},
        {"a write by RunQuery", [](DB& db) { return db.RunQuery("DELETE FROM Items WHERE Id = 1;") == nullptr; }},
        {"a transaction", [](DB& db) { return !db.BeginTransaction(); }},
        {"a read in the site's database",
         [](DB& db) { return db.RunQuery_WithSiteId(kOtherSiteId, "SELECT 1 AS x;") == nullptr; }},
        {"a prepared command",
         [](DB& db) {
             platform::Command command;
             command.CommandText("UPDATE Items SET Name = 'y' WHERE Id = 2;");
             return db.ExecuteCommandQuery(command) == 0;
         }},
        {"the last insert id", [](DB& db) { return db.GetLastInsertId() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebUtility& web = WebVisit();
        test::StatementLog log(admin);
        CachedReadsOnly guard;
        // a kept read is answered under the guard, without the server
        const auto rows = web.db->RunQuery(kKept);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->RecordCount(), 3);
        EXPECT_FALSE(guard.Refused());
        EXPECT_TRUE(c.fails(*web.db));
        EXPECT_TRUE(guard.Refused());
        EXPECT_TRUE(CachedReadsOnly::RefusedNow());
        EXPECT_FALSE(web.db->IsConnected());
        EXPECT_EQ(web.reportCalls, 0);
        EXPECT_EQ(web.errorCode, ShutDownReasonNone);
        EXPECT_THAT(log.Statements(), ::testing::IsEmpty());
        EXPECT_EQ(Generations::Instance().Of("wq_91001"), generation);
    }
    EXPECT_FALSE(CachedReadsOnly::Active());
    // without the guard the same DB object works as ever
    WebUtility& after = WebVisit();
    EXPECT_EQ(after.db->ExecuteQuery("UPDATE Items SET Name = 'x' WHERE Id = 1;"), 1);
    EXPECT_GT(Generations::Instance().Of("wq_91001"), generation);
}

TEST_F(CachedReadsOnlyTest, AReadKeptPastItsLifeIsRefused) {
    QueryCache::Instance().Configure(1 << 20, std::chrono::seconds(0));
    ASSERT_NE(Web().RunQuery(kKept), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    WebUtility& web = WebVisit();
    CachedReadsOnly guard;
    EXPECT_EQ(web.db->RunQuery(kKept), nullptr);
    EXPECT_TRUE(guard.Refused());
    EXPECT_EQ(web.reportCalls, 0);
}

TEST_F(CachedReadsOnlyTest, ARefusalRaisesItsOwnErrorAndStaysWhateverTheCallerMakesOfIt) {
    WebUtility& web = WebVisit();
    CachedReadsOnly guard;
    long number = 0;
    try {
        web.db->SwitchToSiteDb(kOtherSiteId);
    } catch (const Error& e) {
        number = e.Number(); // caught and forgotten, as a page might
    }
    EXPECT_EQ(number, CachedReadsOnly::kRefusedNumber);
    EXPECT_TRUE(guard.Refused());
    // effects kept for the end of a refused try never happen
    bool ran = false;
    EXPECT_TRUE(CachedReadsOnly::Defer([&] { ran = true; }));
    guard.Commit();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(CachedReadsOnly::Active());
    EXPECT_FALSE(CachedReadsOnly::Defer([] {}));
}

TEST_F(CachedReadsOnlyTest, APageHitWaitsForTheTryToStand) {
    // the hits go nowhere the writer could record them: only whether it took them counts
    auto writer = std::make_shared<PageHitWriter>(BaseConnectionString(), [](std::string_view) {});
    PageHitWriter::Install(writer);
    const auto waitingAfter = [&](bool refuse) {
        CachedReadsOnly guard;
        PageHitWriter::Hit hit;
        hit.siteId = kSiteId;
        EXPECT_TRUE(writer->Add(hit));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto before = writer->Received();
        if (refuse) {
            CachedReadsOnly::Refuse();
        }
        guard.Commit();
        writer->Stop(); // records what waits
        return std::make_pair(before, writer->Received());
    };
    const auto [beforeRefused, afterRefused] = waitingAfter(true);
    EXPECT_EQ(beforeRefused, 0U);
    EXPECT_EQ(afterRefused, 0U);
    writer = std::make_shared<PageHitWriter>(BaseConnectionString(), [](std::string_view) {});
    PageHitWriter::Install(writer);
    const auto [before, after] = waitingAfter(false);
    EXPECT_EQ(before, 0U);
    PageHitWriter::Install(nullptr);
    EXPECT_EQ(after, 1U);
}

} // namespace
} // namespace wq::test
