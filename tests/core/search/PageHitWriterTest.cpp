// The host's page-hit writer: the hits handed to it are written in batches on its own connections and leave exactly
// the rows that recording them one at a time leaves (hit rows, roll-up rows naming their own hit, the month's table
// made when it is missing), also when many threads hand them over at once; those still waiting when it stops are
// written before Stop returns. A site's batch is written whole or not at all. Beyond the bound of waiting hits, and
// for batches that cannot be written, hits are counted as not kept and reported with their count.

#include "core/request/data/DbTransaction.h"
#include "core/search/PageHitWriter.h"
#include "platform/os/SpillFolder.h"
#include "tests/core/search/StatsFixture.h"
#include "tests/support/LocalTime.h"
#include "tests/support/TestServer.h"
#include "tests/support/WaitUntil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace wq::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr long kSite = 91031;
constexpr long kOtherSite = 91032;
const std::string kUnreachable = "Server=localhost;Socket=/nonexistent/mysqld.sock;Uid=root;Pwd=;";

PageHitWriter::Hit HitNumber(long n, long site = kSite) {
    PageHitWriter::Hit hit;
    hit.siteId = site;
    hit.featureId = 7;
    hit.navigationId = 3;
    hit.ancestors = "0,3,";
    hit.userId = -5;
    hit.serverName = "www.example.com";
    hit.ipAddress = "192.0.2.1";
    hit.integerValue = n;
    hit.memoValue = "hit " + std::to_string(n);
    return hit;
}

// The local time of a clock reading, as Now gives it.
platform::Date At(std::chrono::system_clock::time_point when) {
    const FrozenClock clock(when);
    return platform::Now();
}

std::string Db(long site) {
    return "wq_" + std::to_string(site);
}

// The page-hit tables of the site database.
std::vector<std::string> HitTables(long site) {
    return SiteDatabaseFixture::Admin().Rows("SHOW TABLES FROM " + Db(site) + " LIKE 'pagehit\\_%'");
}

// A report sink the writer's thread and the test share.
struct Reports {
    void Add(std::string_view description) {
        const std::lock_guard lock(mutex);
        lines.emplace_back(description);
    }
    std::vector<std::string> Lines() {
        const std::lock_guard lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class PageHitWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SiteDatabaseFixture::CreateMasterDatabase();
        SiteDatabaseFixture::CreateSite(kSite);
        SiteDatabaseFixture::CreateSite(kOtherSite);
    }
    static void TearDownTestSuite() {
        SiteDatabaseFixture::DropSite(kSite);
        SiteDatabaseFixture::DropSite(kOtherSite);
        SiteDatabaseFixture::DropMasterDatabase();
    }
    void SetUp() override {
        for (const long site : {kSite, kOtherSite}) {
            for (const auto& table : HitTables(site)) {
                SiteDatabaseFixture::Admin().Exec("DROP TABLE " + Db(site) + "." + table);
            }
        }
    }
};

TEST_F(PageHitWriterTest, HitsAreWrittenAndTheWaitingOnesAtStop) {
    Reports reports;
    {
        PageHitWriter writer(BaseConnectionString(), [&](std::string_view d) { reports.Add(d); });
        for (long n = 1; n <= 5; ++n) {
            EXPECT_TRUE(writer.Add(HitNumber(n)));
        }
        writer.Stop();
        EXPECT_EQ(writer.Written(), 5U);
        EXPECT_EQ(writer.NotKept(), 0U);
        EXPECT_FALSE(writer.Add(HitNumber(6))); // stopped
    }
    EXPECT_THAT(reports.Lines(), ::testing::IsEmpty());
    const auto tables = HitTables(kSite);
    ASSERT_EQ(tables.size(), 1U);
    // (the threads' batches may reach the table in any order)
    EXPECT_THAT(SiteDatabaseFixture::Admin().Rows(
                    "SELECT CONCAT(integer_value, ':', memo_value, ':', userid, ':', featureid) FROM " + Db(kSite) +
                    "." + tables[0] + " WHERE eventid = 0 ORDER BY integer_value"),
                ElementsAre("1:hit 1:-5:7", "2:hit 2:-5:7", "3:hit 3:-5:7", "4:hit 4:-5:7", "5:hit 5:-5:7"));
}

// The rows of a site's month table, each as its values without its id; a roll-up row names its hit by the hit
// row's integer value (unique to each hit of the test) in place of the hit row's id.
std::vector<std::string> MonthRows(long site, const std::string& table) {
    auto rows = SiteDatabaseFixture::Admin().Rows(
        "SELECT r.featureid, r.parentid, r.navigationid, r.childid, r.userid, r.ipaddress, r.hittime, "
        "r.integer_value, COALESCE(r.memo_value, '<null>'), r.referer, r.languageid, r.accesstype, "
        "IF(r.eventid = 0, 'hit', CONCAT('roll-up of ', h.integer_value)), r.ancestors, r.linktext, "
        "r.linkquerystring, r.servername FROM " +
        Db(site) + "." + table + " r LEFT JOIN " + Db(site) + "." + table + " h ON h.pagehitid = r.eventid");
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Hit n of the busy test: routes from the root to four levels down, users, referers (some over 255 characters),
// texts with quotes, backslashes and accents, and a time in one of two months.
PageHitWriter::Hit BusyHit(long n) {
    static const std::vector<std::string> routes = {"0,", "0,5,", "0,5,12,", "0,5,12,40,", "0,5,12,40,41,", "0,9,"};
    PageHitWriter::Hit hit;
    hit.siteId = kSite;
    hit.ancestors = routes[static_cast<std::size_t>(n) % routes.size()];
    RoutedFeature feature(kSite, 100 + n % 7, hit.ancestors);
    hit.featureId = feature.featureId;
    hit.navigationId = feature.navigationId;
    hit.parentId = feature.parentId;
    hit.userId = n % 3 == 0 ? 0 : -n;
    hit.serverName = n % 2 ? "www.example.com" : "ex'ample\\.org";
    hit.ipAddress = "192.0.2." + std::to_string(n % 250);
    hit.referer = n % 5 == 0 ? std::string() : n % 5 == 1 ? std::string(300, 'r') : "http://r.example/?q='é\\\"";
    hit.integerValue = n;
    hit.memoValue = n % 4 == 0 ? std::string() : "memo 'ü' \\ " + std::to_string(n);
    hit.linkText = n % 6 == 0 ? "Link \"" + std::to_string(n) + "\"" : std::string();
    hit.linkQueryString = n % 8 == 0 ? "a=1&b='2'" : std::string();
    return hit;
}

TEST_F(PageHitWriterTest, HitsFromManyThreadsLeaveTheRowsOfRecordingThemOneByOne) {
    // 50,000 hits handed over by 8 threads at once, half of them in one month and half in the next
    constexpr long kHits = 50000;
    constexpr long kThreads = 8;
    const auto mayEnd = LocalTime(2024, 5, 31, 23, 59, 59);
    const auto juneStart = LocalTime(2024, 6, 1, 0, 0, 0);
    const platform::Date may = At(mayEnd);
    const platform::Date june = At(juneStart);
    Reports reports;
    {
        PageHitWriter writer(BaseConnectionString(), [&](std::string_view d) { reports.Add(d); });
        std::vector<std::thread> threads;
        for (long t = 0; t < kThreads; ++t) {
            threads.emplace_back([&writer, t, &may, &june] {
                for (long n = t; n < kHits; n += kThreads) {
                    PageHitWriter::Hit hit = BusyHit(n);
                    hit.time = n % 2 ? may : june;
                    writer.Add(std::move(hit));
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        writer.Stop();
        EXPECT_EQ(writer.Received(), static_cast<std::uint64_t>(kHits));
        EXPECT_EQ(writer.Written(), static_cast<std::uint64_t>(kHits));
        EXPECT_EQ(writer.NotKept(), 0U);
    }
    EXPECT_THAT(reports.Lines(), ::testing::IsEmpty());

    // the same hits one at a time, into the other site's database, through the recording of a visit
    {
        auto visit = SiteDatabaseFixture::SiteVisit(kOtherSite);
        auto performance = visit->Features()->Performance();
        DbTransaction transaction(visit->SiteDB(), visit.get()); // one commit for them all; the rows are the same
        for (long n = 0; n < kHits; ++n) {
            const PageHitWriter::Hit hit = BusyHit(n);
            const FrozenClock clock(n % 2 ? mayEnd : juneStart);
            auto feature = std::make_shared<RoutedFeature>(kOtherSite, hit.featureId, hit.ancestors);
            ASSERT_GT(performance->InsertPageHit(feature, hit.userId, hit.serverName, hit.ipAddress, hit.referer,
                                                 hit.integerValue, hit.memoValue, hit.linkText, hit.linkQueryString,
                                                 1, 1),
                      0)
                << n;
        }
        ASSERT_TRUE(transaction.Commit());
    }

    ASSERT_THAT(HitTables(kSite), ElementsAre("pagehit_2024_05", "pagehit_2024_06"));
    ASSERT_THAT(HitTables(kOtherSite), ElementsAre("pagehit_2024_05", "pagehit_2024_06"));
    for (const std::string table : {"pagehit_2024_05", "pagehit_2024_06"}) {
        SCOPED_TRACE(table);
        const auto batched = MonthRows(kSite, table);
        const auto oneByOne = MonthRows(kOtherSite, table);
        ASSERT_EQ(batched.size(), oneByOne.size());
        const auto [mismatch, expected] = std::mismatch(batched.begin(), batched.end(), oneByOne.begin());
        EXPECT_TRUE(mismatch == batched.end()) << *mismatch << "\nrecorded one by one:\n" << *expected;
        // the counts the statistics read: page views, and the roll-up rows of each node
        const std::string counts = "SELECT navigationid, SUM(eventid = 0), SUM(eventid <> 0) FROM ";
        EXPECT_EQ(SiteDatabaseFixture::Admin().Rows(counts + Db(kSite) + "." + table + " GROUP BY navigationid"),
                  SiteDatabaseFixture::Admin().Rows(counts + Db(kOtherSite) + "." + table + " GROUP BY navigationid"));
    }
}

TEST_F(PageHitWriterTest, ASitesBatchIsWrittenWholeOrCountedAsNotKept) {
    // The month's table of one site takes hit rows but refuses roll-up rows: none of that site's rows may stay,
    // while the other site's batch is written.
    const platform::Date time = At(LocalTime(2024, 5, 15, 12, 0, 0));
    SiteDatabaseFixture::Admin().Exec(Performance::PageHitTableDeclaration(Db(kOtherSite) + ".pagehit_2024_05"));
    SiteDatabaseFixture::Admin().Exec("ALTER TABLE " + Db(kOtherSite) +
                                      ".pagehit_2024_05 ADD CONSTRAINT hits_only CHECK (eventid = 0)");
    Reports reports;
    PageHitWriter writer(BaseConnectionString(), [&](std::string_view d) { reports.Add(d); });
    for (long n = 1; n <= 40; ++n) {
        PageHitWriter::Hit hit = HitNumber(n, n % 2 ? kSite : kOtherSite);
        hit.time = time;
        writer.Add(std::move(hit));
    }
    writer.Stop();
    EXPECT_EQ(writer.Written(), 20U);
    EXPECT_EQ(writer.NotKept(), 20U);
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + Db(kSite) + ".pagehit_2024_05"), "40");
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + Db(kOtherSite) + ".pagehit_2024_05"),
              "0");
    EXPECT_THAT(reports.Lines(), ElementsAre(HasSubstr("20 page hits were not recorded")));
}

TEST_F(PageHitWriterTest, BeyondTheBoundHitsAreCountedAndReported) {
    // The month's table is locked: the writer waits in its first insert while the hits pile up behind it.
    const platform::Date time = At(LocalTime(2024, 5, 15, 12, 0, 0));
    const std::string table = Db(kSite) + ".pagehit_2024_05";
    SiteDatabaseFixture::Admin().Exec(Performance::PageHitTableDeclaration(table));
    AdminConnection locker;
    locker.Exec("LOCK TABLES " + table + " WRITE");
    Reports reports;
    PageHitWriter writer(BaseConnectionString(), [&](std::string_view d) { reports.Add(d); });
    auto hitAt = [&](long n) {
        PageHitWriter::Hit hit = HitNumber(n);
        hit.time = time;
        return hit;
    };
    ASSERT_TRUE(writer.Add(hitAt(0)));
    std::string waiting;
    for (int i = 0; i < 500 && waiting != "1"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        waiting = SiteDatabaseFixture::Admin().Scalar(
            "SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE 'INSERT INTO " + table + "%'");
    }
    ASSERT_EQ(waiting, "1") << "the writer does not wait for the table";
    // the other threads take a batch each and wait for the table too; then the bound fills
    const std::size_t handed = 1 + PageHitWriter::kThreads * PageHitWriter::kBatch + PageHitWriter::kBound + 5;
    for (std::size_t n = 1; n < handed; ++n) {
        writer.Add(hitAt(static_cast<long>(n)));
    }
    const std::uint64_t notKept = writer.NotKept();
    EXPECT_GE(notKept, 5U);
    locker.Exec("UNLOCK TABLES");
    writer.Stop();
    EXPECT_EQ(writer.Received(), handed);
    EXPECT_EQ(writer.NotKept(), notKept);
    EXPECT_EQ(writer.Written() + notKept, handed);
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + table + " WHERE eventid = 0"),
              std::to_string(writer.Written()));
    EXPECT_THAT(reports.Lines(), ElementsAre(HasSubstr(std::to_string(notKept) + " page hits were not recorded (the "
                                                                                 "last: more than 100000 waited")));
}

TEST_F(PageHitWriterTest, HitsThatCannotReachTheDatabaseAreReportedAtStop) {
    Reports reports;
    PageHitWriter writer(kUnreachable, [&](std::string_view d) { reports.Add(d); });
    for (long n = 1; n <= 3; ++n) {
        EXPECT_TRUE(writer.Add(HitNumber(n)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the writer tries again meanwhile
    EXPECT_EQ(writer.NotKept(), 0U);                             // the hits wait for the connection
    writer.Stop();
    EXPECT_EQ(writer.Written(), 0U);
    EXPECT_EQ(writer.NotKept(), 3U);
    EXPECT_THAT(reports.Lines(), ElementsAre(HasSubstr("3 page hits were not recorded")));
}

TEST_F(PageHitWriterTest, EveryThreadIsHandedTheWriterInstalledNow) {
    // Each thread keeps the writer it was handed last: another install, or none, must reach every thread, and a
    // writer no longer installed must not be kept alive by a thread that asked for it.
    auto first = std::make_shared<PageHitWriter>(kUnreachable, nullptr);
    auto second = std::make_shared<PageHitWriter>(kUnreachable, nullptr);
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

// ---- the spill to the disk while the database falls behind

const std::string kSpillTable = Db(kSite) + ".pagehit_2024_05";

PageHitWriter::Hit SpillHit(long n) {
    PageHitWriter::Hit hit = HitNumber(n);
    hit.time = At(LocalTime(2024, 5, 15, 12, 0, 0));
    hit.memoValue = "hit " + std::to_string(n) + (n % 3 == 0 ? "\twith a tab,\na line feed and a \\" : "");
    return hit;
}

// A folder of the test's own, empty at the start and removed at the end.
struct SpillFolderOfTest {
    SpillFolderOfTest() {
        std::filesystem::remove_all(path);
    }
    ~SpillFolderOfTest() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::vector<std::string> Rejected() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path + "/rejected", error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("wq-pagehit-spill-" + std::to_string(::getpid())))
                                 .string();
};

// Hands the writer `count` hits from `first` on, a batch at a time with a pause, as a busy host would: the spilling
// thread keeps up with that, so that nothing reaches the in-memory bound.
void HandPaced(PageHitWriter& writer, long first, long count) {
    for (long n = first; n < first + count; ++n) {
        writer.Add(SpillHit(n));
        if ((n - first + 1) % 5000 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }
}

// The integer values of the hit rows of the spill table, in order: a hit written twice shows twice.
std::vector<long> SpilledHitRows() {
    std::vector<long> values;
    for (const auto& value : SiteDatabaseFixture::Admin().Rows("SELECT integer_value FROM " + kSpillTable +
                                                               " WHERE eventid = 0 ORDER BY integer_value")) {
        values.push_back(std::stol(value));
    }
    return values;
}

std::vector<long> Numbers(long first, long count) {
    std::vector<long> values;
    for (long n = first; n < first + count; ++n) {
        values.push_back(n);
    }
    return values;
}

TEST_F(PageHitWriterTest, WhileTheTableIsLockedHitsSpillToFilesAndAreWrittenBackOnceItIsFree) {
    // The month's table is locked by another connection (as a starved or paused server holds the writers): the
    // writing threads wait with a batch each, the queue fills to the spill bound, and what comes beyond goes to
    // files. Once the table is free the files are written back: every hit once, none counted as not kept.
    SpillFolderOfTest folder;
    SiteDatabaseFixture::Admin().Exec(Performance::PageHitTableDeclaration(kSpillTable));
    // the rows of files written back before: one long ago, which goes, and one of a file another process may be
    // writing back now, which stays
    const std::string batches = Db(kSite) + ".spillbatches";
    SiteDatabaseFixture::Admin().Exec("CREATE TABLE IF NOT EXISTS " + batches +
                                      " (name VARCHAR(120) NOT NULL PRIMARY KEY, written DATETIME NOT NULL DEFAULT "
                                      "CURRENT_TIMESTAMP) ENGINE=InnoDB");
    SiteDatabaseFixture::Admin().Exec("INSERT INTO " + batches +
                                      " (name, written) VALUES ('long-ago', NOW() - INTERVAL 2 DAY), "
                                      "('a-minute-ago', NOW() - INTERVAL 1 MINUTE)");
    AdminConnection locker;
    locker.Exec("LOCK TABLES " + kSpillTable + " WRITE");
    Reports reports;
    PageHitWriter writer(BaseConnectionString(), [&](std::string_view d) { reports.Add(d); }, folder.path);
    const long handed = static_cast<long>(PageHitWriter::kThreads * PageHitWriter::kBatch + PageHitWriter::kBound);
    HandPaced(writer, 1, handed);
    EXPECT_TRUE(test::WaitUntil([&] { return writer.SpillFiles() >= 3; }, std::chrono::seconds(30)))
        << writer.SpillFiles() << " spill files";
    EXPECT_EQ(writer.NotKept(), 0U);
    EXPECT_EQ(writer.Written(), 0U);
    locker.Exec("UNLOCK TABLES");
    EXPECT_TRUE(test::WaitUntil([&] { return writer.Written() == static_cast<std::uint64_t>(handed); },
                          std::chrono::seconds(120)))
        << writer.Written() << " of " << handed << " written";
    // (a file's hits are committed just before the file is deleted)
    EXPECT_TRUE(test::WaitUntil([&] { return writer.SpillFiles() == 0; }, std::chrono::seconds(10)));
    writer.Stop();
    EXPECT_EQ(writer.NotKept(), 0U);
    EXPECT_EQ(SpilledHitRows(), Numbers(1, handed));
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT memo_value FROM " + kSpillTable +
                                                  " WHERE eventid = 0 AND integer_value = 3"),
              "hit 3\twith a tab,\na line feed and a \\");
    EXPECT_THAT(reports.Lines(), ::testing::IsEmpty());
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + batches + " WHERE name = 'long-ago'"), "0");
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + batches + " WHERE name = 'a-minute-ago'"),
              "1");
    EXPECT_GE(std::stol(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + batches)), 4); // + the files'
}

TEST_F(PageHitWriterTest, HitsSpilledWhileTheServerIsUnreachableAreWrittenAtTheNextStart) {
    // No connection at all: the hits beyond the bound spill, and at Stop what still waits goes to a file too, so
    // that nothing is counted as lost; the next writer writes everything once.
    SpillFolderOfTest folder;
    const long handed =
        static_cast<long>(PageHitWriter::kThreads * PageHitWriter::kBatch + PageHitWriter::kSpillAbove + 20000);
    {
        Reports reports;
        PageHitWriter writer(kUnreachable, [&](std::string_view d) { reports.Add(d); }, folder.path);
        HandPaced(writer, 1, handed);
        EXPECT_TRUE(test::WaitUntil([&] { return writer.SpillFiles() >= 1; }, std::chrono::seconds(30)));
        writer.Stop();
        EXPECT_EQ(writer.NotKept(), 0U);
        EXPECT_THAT(reports.Lines(), ::testing::IsEmpty());
    }
    Reports reports;
    PageHitWriter writer(BaseConnectionString(), [&](std::string_view d) { reports.Add(d); }, folder.path);
    EXPECT_TRUE(test::WaitUntil([&] { return writer.SpillFiles() == 0; }, std::chrono::seconds(120)));
    writer.Stop();
    EXPECT_EQ(writer.Written(), static_cast<std::uint64_t>(handed));
    EXPECT_EQ(SpilledHitRows(), Numbers(1, handed)); // the month's table made on the way
    EXPECT_THAT(reports.Lines(), ::testing::IsEmpty());
}

// The part of the kill test that runs in a process of its own (started by the test below, never on its own): hands
// hits to a writer whose table the parent keeps locked until a few batches are spilled, then kills itself.
TEST(PageHitWriterSpillChild, DISABLED_SpillsThenIsKilled) {
    const char* folder = std::getenv("WQ_TEST_SPILL_CHILD");
    if (folder == nullptr) {
        GTEST_SKIP() << "started by KilledWithASpillOnDiskTheNextStartWritesEveryHitOnce";
    }
    PageHitWriter writer(BaseConnectionString(), nullptr, folder);
    HandPaced(writer, 1, static_cast<long>(PageHitWriter::kThreads * PageHitWriter::kBatch + PageHitWriter::kBound));
    test::WaitUntil([&] { return writer.SpillFiles() >= 3; }, std::chrono::seconds(30));
    ::kill(::getpid(), SIGKILL);
}

TEST_F(PageHitWriterTest, KilledWithASpillOnDiskTheNextStartWritesEveryHitOnce) {
    SpillFolderOfTest folder;
    SiteDatabaseFixture::Admin().Exec(Performance::PageHitTableDeclaration(kSpillTable));
    AdminConnection locker;
    locker.Exec("LOCK TABLES " + kSpillTable + " WRITE");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "WQ_TEST_SPILL_CHILD='" + folder.path + "' '" + self +
                                "' --gtest_also_run_disabled_tests "
                                "--gtest_filter=PageHitWriterSpillChild.DISABLED_SpillsThenIsKilled >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL) ||
                (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << "the child ended with " << status;

    // The hits of the files are those to be found; what the killed process held in memory is gone with it.
    platform::SpillFolder files(folder.path);
    std::vector<long> expected;
    std::string bytes;
    for (const auto& name : files.Names()) {
        ASSERT_TRUE(files.Read(name, bytes));
        std::vector<PageHitWriter::Hit> hits;
        ASSERT_TRUE(PageHitWriter::DecodeSpill(bytes, hits)) << name;
        for (const auto& hit : hits) {
            expected.push_back(hit.integerValue);
        }
    }
    ASSERT_GE(files.Names().size(), 3U);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::adjacent_find(expected.begin(), expected.end()), expected.end()) << "a hit in two files";
    // A copy of the first file stands for a crash between a file's commit and its deletion.
    const std::string first = files.Names().front();
    std::filesystem::copy_file(folder.path + "/" + first, folder.path + "/../" + first + ".copy");
    locker.Exec("UNLOCK TABLES");

    Reports reports;
    PageHitWriter writer(BaseConnectionString(), [&](std::string_view d) { reports.Add(d); }, folder.path);
    EXPECT_TRUE(test::WaitUntil([&] { return writer.SpillFiles() == 0; }, std::chrono::seconds(120)));
    EXPECT_EQ(SpilledHitRows(), expected);
    std::filesystem::rename(folder.path + "/../" + first + ".copy", folder.path + "/" + first);
    EXPECT_TRUE(test::WaitUntil([&] { return writer.SpillFiles() == 0; }, std::chrono::seconds(60)));
    writer.Stop();
    EXPECT_EQ(SpilledHitRows(), expected) << "the file written again added rows";
    EXPECT_EQ(writer.NotKept(), 0U);
    EXPECT_THAT(reports.Lines(), ::testing::IsEmpty());
    EXPECT_THAT(folder.Rejected(), ::testing::IsEmpty());
}

TEST_F(PageHitWriterTest, ASpillFileTheDatabaseRefusesIsMovedAsideAndReportedOnce) {
    SpillFolderOfTest folder;
    std::filesystem::create_directories(folder.path);
    auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder.path + "/" + name, std::ios::binary) << bytes;
    };
    std::string good, noSite;
    PageHitWriter::EncodeSpill({SpillHit(7)}, good);
    PageHitWriter::EncodeSpill({SpillHit(8)}, noSite);
    noSite.replace(noSite.find("\n" + std::to_string(kSite)), 1 + std::to_string(kSite).size(), "\n999999");
    std::string cut = good.substr(0, good.size() - 10); // a file that ends in the middle of a hit
    put("20000101T000000-0000000001-000000000001.spill", "wendquill page hits 1\nnot\ta\thit\n");
    put("20000101T000000-0000000001-000000000002.spill", noSite);
    put("20000101T000000-0000000001-000000000003.spill", good);
    put("20000101T000000-0000000001-000000000004.spill", cut);
    Reports reports;
    PageHitWriter writer(BaseConnectionString(), [&](std::string_view d) { reports.Add(d); }, folder.path);
    EXPECT_TRUE(test::WaitUntil([&] { return writer.SpillFiles() == 0; }, std::chrono::seconds(30)));
    writer.Stop();
    EXPECT_EQ(SpilledHitRows(), std::vector<long>{7}); // the month's table made for it
    EXPECT_THAT(folder.Rejected(), ElementsAre("20000101T000000-0000000001-000000000001.spill",
                                               "20000101T000000-0000000001-000000000002.spill",
                                               "20000101T000000-0000000001-000000000004.spill"));
    EXPECT_THAT(reports.Lines(),
                ElementsAre(AllOf(HasSubstr("000000000001.spill was refused (it is malformed)"), HasSubstr("rejected")),
                            AllOf(HasSubstr("000000000002.spill was refused"), HasSubstr("999999")),
                            HasSubstr("000000000004.spill was refused (it is malformed)")));
}

} // namespace
} // namespace wq::test
