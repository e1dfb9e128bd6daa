// The host's page-hit writer: the hits handed to it are written on its own connection in the order they came, and
// those still waiting when it stops are written before Stop returns; beyond 10,000 waiting hits the rest are counted
// and reported, not kept; a hit that cannot be written is reported and the writer goes on.

#include "core/search/PageHitWriter.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr long kSite = 91031;

PageHitWriter::Hit HitNumber(long n) {
    PageHitWriter::Hit hit;
    hit.siteId = kSite;
    hit.featureId = 7;
    hit.navigationId = 3;
    hit.ancestors = ",0,3,";
    hit.userId = -5;
    hit.serverName = "www.example.com";
    hit.ipAddress = "192.0.2.1";
    hit.integerValue = n;
    hit.memoValue = "hit " + std::to_string(n);
    return hit;
}

TEST(PageHitWriterTest, HitsAreWrittenInOrderAndTheWaitingOnesAtStop) {
    SiteDatabaseFixture::CreateMasterDatabase();
    SiteDatabaseFixture::CreateSite(kSite);
    {
        PageHitWriter writer(BaseConnectionString(), [](std::string_view d) { ADD_FAILURE() << d; });
        for (long n = 1; n <= 5; ++n) {
            EXPECT_TRUE(writer.Add(HitNumber(n)));
        }
        writer.Stop();
        EXPECT_EQ(writer.Recorded(), 5U);
        EXPECT_FALSE(writer.Add(HitNumber(6))); // stopped
    }
    auto& admin = SiteDatabaseFixture::Admin();
    const std::string table =
        admin.Scalar("SELECT table_name FROM information_schema.tables WHERE table_schema = 'wq_" +
                     std::to_string(kSite) + "' AND table_name LIKE 'pagehit\\_%'");
    EXPECT_THAT(admin.Rows("SELECT CONCAT(integer_value, ':', memo_value, ':', userid, ':', featureid) FROM wq_" +
                           std::to_string(kSite) + "." + table + " WHERE eventid = 0 ORDER BY pagehitid"),
                ElementsAre("1:hit 1:-5:7", "2:hit 2:-5:7", "3:hit 3:-5:7", "4:hit 4:-5:7", "5:hit 5:-5:7"));
    SiteDatabaseFixture::DropSite(kSite);
    SiteDatabaseFixture::DropMasterDatabase();
}

TEST(PageHitWriterTest, BeyondTheBoundHitsAreCountedAndReported) {
    // The first hit's failure report holds the writer until the test lets it go.
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::vector<std::string> reports;
    PageHitWriter writer("Server=localhost;Socket=/nonexistent/mysqld.sock;Uid=root;Pwd=;", [&](std::string_view d) {
        std::unique_lock lock(mutex);
        reports.emplace_back(d);
        released.wait(lock, [&] { return go; });
    });
    ASSERT_TRUE(writer.Add(HitNumber(0)));
    {
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::seconds(5), [&] { return !reports.empty(); });
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_THAT(reports[0], HasSubstr("A page hit was not recorded"));
    }
    for (std::size_t n = 0; n < PageHitWriter::kBound + 5; ++n) {
        writer.Add(HitNumber(static_cast<long>(n)));
    }
    EXPECT_EQ(writer.Overflowed(), 5U);
    {
        const std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    writer.Stop();
    EXPECT_EQ(writer.Recorded(), PageHitWriter::kBound + 1);
    const std::lock_guard lock(mutex);
    EXPECT_THAT(reports.back(), HasSubstr("5 page hits were not recorded"));
}

TEST(PageHitWriterTest, EveryThreadIsHandedTheWriterInstalledNow) {
    // Each thread keeps the writer it was handed last: another install, or none, must reach every thread, and a
    // writer no longer installed must not be kept alive by a thread that asked for it.
    const std::string unreachable = "Server=localhost;Socket=/nonexistent/mysqld.sock;Uid=root;Pwd=;";
    auto first = std::make_shared<PageHitWriter>(unreachable, nullptr);
    auto second = std::make_shared<PageHitWriter>(unreachable, nullptr);
    const std::weak_ptr<PageHitWriter> firstGone = first;
    auto onOtherThread = [] {
        std::shared_ptr<PageHitWriter> seen;
        std::thread([&] { seen = PageHitWriter::Installed(); }).join();
        return seen;
    };
    struct Step {
        const char* what;
        std::shared_ptr<PageHitWriter> install;
    };
    for (const Step& step : {Step{"the first", first}, Step{"the second", second}, Step{"none", nullptr},
                             Step{"the second again", second}}) {
        SCOPED_TRACE(step.what);
        PageHitWriter::Install(step.install);
        EXPECT_EQ(PageHitWriter::Installed(), step.install);
        EXPECT_EQ(PageHitWriter::Installed(), step.install); // asked again, from what the thread kept
        EXPECT_EQ(onOtherThread(), step.install);
    }
    PageHitWriter::Install(first);
    EXPECT_EQ(PageHitWriter::Installed(), first);
    PageHitWriter::Install(nullptr); // this thread has not asked since
    first.reset();
    EXPECT_TRUE(firstGone.expired());
    EXPECT_EQ(PageHitWriter::Installed(), nullptr);
    second->Stop();
}

} // namespace
} // namespace wq::test
