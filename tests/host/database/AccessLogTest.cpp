// The access log over a real database: a request of a server whose LogType is 1 becomes a row of its table in
// wq_logs with the columns the web server's ODBC logging wrote, in batches off the request threads; a locked table
// makes the rows wait without loss; a missing table is reported once a minute, never to the request; a table's
// batch is written whole or not at all; and every row not written is counted, so that under overload the rows
// written and the count reported add up to the rows handed over.
//
// A request's row is queued once its answer has gone out, which may be after the client has read it: the tests wait
// for the rows they look at (Flush until they are there, with a deadline), not for the rows queued so far.

#include "tests/host/HostFixture.h"

#include "host/AccessLog.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/os/Computer.h"
#include "tests/support/TestServer.h"

#include "platform/os/SpillFolder.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace wq::host::testing {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kTable = "wq_logs.wq_4711";

class AccessLogTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_FALSE(test::BaseConnectionString().empty()) << "WQ_TEST_CONN_STR is not set (run through ./wq test)";
        admin.Open(test::BaseConnectionString());
        createdDatabase = admin.Execute("SHOW DATABASES LIKE 'wq_logs'")->RecordCount() == 0;
        admin.Execute("CREATE DATABASE IF NOT EXISTS wq_logs");
        admin.Execute(std::string("DROP TABLE IF EXISTS ") + kTable);
        admin.Execute(std::string("CREATE TABLE ") + kTable +
                      "(ClientHost VARCHAR(255), username VARCHAR(255), LogTime DATETIME, service VARCHAR(255), "
                      "machine VARCHAR(255), serverip VARCHAR(50), processingtime INT, bytesrecvd INT, "
                      "bytessent INT, servicestatus INT, win32status INT, operation VARCHAR(255), "
                      "target VARCHAR(255), parameters VARCHAR(255) )");
    }
    void TearDown() override {
        HostTest::TearDown();
        admin.Execute(std::string("DROP TABLE IF EXISTS ") + kTable);
        if (createdDatabase) {
            admin.Execute("DROP DATABASE IF EXISTS wq_logs");
        }
    }
    HostConfig LoggedConfig(std::string table = "wq_4711") const {
        HostConfig config = DefaultConfig();
        config.servers[0].logType = 1;
        config.servers[0].logOdbcTableName = std::move(table);
        return config;
    }
    void Start(HostConfig config) { StartHost(std::move(config), {}, test::BaseConnectionString()); }
    long Rows() {
        return platform::CLng(
            admin.Execute(std::string("SELECT COUNT(*) FROM ") + kTable)->Fields()[std::size_t{0}].Value());
    }
    // Waits until the table holds `count` rows (at most 20 seconds); gives how many it holds then.
    long WaitForRows(long count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        long rows = Rows();
        while (rows < count && std::chrono::steady_clock::now() < end) {
            host->Log()->Flush(std::chrono::milliseconds(200));
            rows = Rows();
        }
        return rows;
    }
    // The reports that name `text`, once there is one (at most 20 seconds).
    std::vector<std::string> ReportsNaming(const std::string& text) {
        errors->WaitFor(text, std::chrono::seconds(20));
        std::vector<std::string> naming;
        for (const auto& report : errors->Reports()) {
            if (report.find(text) != std::string::npos) {
                naming.push_back(report);
            }
        }
        return naming;
    }

    platform::Connection admin;
    bool createdDatabase = false;
};

TEST_F(AccessLogTest, EveryRequestBecomesARowWithTheWebServersColumns) {
    Start(LoggedConfig());
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(Get("/index.html?x=1&y=%20").status, 200);
    EXPECT_EQ(Get("/missing.html").status, 404);
    ASSERT_EQ(WaitForRows(2), 2);
    auto rs = admin.Execute(std::string("SELECT ClientHost, username, UNIX_TIMESTAMP(LogTime) AS t, service, machine, "
                                        "serverip, processingtime, bytesrecvd, bytessent, servicestatus, win32status, "
                                        "operation, target, parameters FROM ") +
                            kTable + " ORDER BY servicestatus");
    ASSERT_EQ(rs->RecordCount(), 2);
    auto field = [&](const char* name) { return platform::CStr(rs->Fields()[name].Value()); };
    EXPECT_EQ(field("ClientHost"), "127.0.0.1");
    EXPECT_EQ(field("username"), "-");
    // LogTime is the local time of the installation: read back in the session's (local) zone it is now.
    EXPECT_NEAR(static_cast<double>(platform::CLng(rs->Fields()["t"].Value())), static_cast<double>(before), 60.0);
    EXPECT_EQ(field("service"), "W3SVC" + std::to_string(kServerNumber));
    EXPECT_EQ(field("machine"), platform::Computer::Name());
    EXPECT_EQ(field("serverip"), "127.0.0.1");
    EXPECT_GE(platform::CLng(rs->Fields()["processingtime"].Value()), 0);
    EXPECT_GT(platform::CLng(rs->Fields()["bytesrecvd"].Value()), 30);
    EXPECT_GT(platform::CLng(rs->Fields()["bytessent"].Value()), 11);
    EXPECT_EQ(field("servicestatus"), "200");
    EXPECT_EQ(field("win32status"), "0");
    EXPECT_EQ(field("operation"), "GET");
    EXPECT_EQ(field("target"), "/index.html");
    EXPECT_EQ(field("parameters"), "x=1&y=%20");
    rs->MoveNext();
    EXPECT_EQ(field("servicestatus"), "404");
    EXPECT_EQ(field("target"), "/missing.html");
    EXPECT_EQ(field("parameters"), "-");
}

// A password-reset link's token still works until it is used: its row shows it as "***".
TEST_F(AccessLogTest, AResetTokenIsLoggedMasked) {
    Start(LoggedConfig());
    EXPECT_EQ(Get("/index.html?action=confirmreset&resettoken=AbC-123_x&ResetToken=Zz&keep=resettoken").status, 200);
    ASSERT_EQ(WaitForRows(1), 1);
    auto rs = admin.Execute(std::string("SELECT parameters FROM ") + kTable);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(platform::CStr(rs->Fields()["parameters"].Value()),
              "action=confirmreset&resettoken=***&ResetToken=***&keep=resettoken");
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {"a=1", "a=1"},
                                                         {"resettoken", "resettoken"},
                                                         {"xresettoken=1", "xresettoken=1"},
                                                         {"resettoken=", "resettoken=***"},
                                                         {"&&resettoken=1&", "&&resettoken=***&"}};
    for (const auto& [query, masked] : cases) {
        EXPECT_EQ(AccessLog::MaskSecretParameters(query), masked) << query;
    }
}

TEST_F(AccessLogTest, OnlyServersThatLogIntoAValidTableAreLogged) {
    for (const auto& [logType, table] :
         {std::pair<long, std::string>{0, "wq_4711"}, {1, "wq_4711; DROP TABLE x"}, {1, "other_4711"}}) {
        SCOPED_TRACE(std::to_string(logType) + " " + table);
        HostConfig config = LoggedConfig(table);
        config.servers[0].logType = logType;
        Start(config);
        EXPECT_EQ(Get("/index.html").status, 200);
        ASSERT_TRUE(host->Log()->Flush());
        host->Stop();
        EXPECT_EQ(Rows(), 0);
    }
}

TEST_F(AccessLogTest, AMissingTableIsReportedOnceAndNoRequestFails) {
    Start(LoggedConfig("wq_999999"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Get("/index.html").status, 200);
        ASSERT_TRUE(host->Log()->Flush());
    }
    EXPECT_THAT(ReportsNaming("wq_999999"),
                ElementsAre(HasSubstr("The access log table wq_logs.wq_999999 does not exist")));
}

TEST_F(AccessLogTest, RowsWaitWithoutLossWhileTheTableIsLocked) {
    Start(LoggedConfig());
    admin.Execute(std::string("LOCK TABLES ") + kTable + " WRITE");
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Get("/index.html").status, 200) << "a locked log table must not hold a request";
    }
    EXPECT_FALSE(host->Log()->Flush(std::chrono::milliseconds(1500)));
    admin.Execute("UNLOCK TABLES");
    EXPECT_EQ(WaitForRows(20), 20);
    host->Stop();
    EXPECT_EQ(Rows(), 20); // and none twice
}

// A row of the log handed straight to the access log.
AccessLogEntry Row(int status) {
    AccessLogEntry entry;
    entry.table = "wq_4711";
    entry.clientHost = "192.0.2.7";
    entry.logTime = std::time(nullptr);
    entry.serverNumber = 1;
    entry.serverIp = "127.0.0.1";
    entry.status = status;
    entry.operation = "GET";
    entry.target = "/it's.html";
    return entry;
}

TEST_F(AccessLogTest, UnderOverloadTheRowsWrittenAndTheRowsReportedAddUp) {
    // The table is locked while far more rows come than the log keeps waiting: each thread takes a batch and waits,
    // the queue fills, and the rest are counted. Then everything kept is written, and the report's count is the
    // number of rows missing from the table.
    admin.Execute(std::string("LOCK TABLES ") + kTable + " WRITE");
    RecordingErrorReport reports;
    const std::size_t handed = AccessLog::kMaxQueued + AccessLog::kThreads * AccessLog::kBatch + 1000;
    {
        AccessLog log(test::BaseConnectionString(), reports);
        for (std::size_t i = 0; i < handed; ++i) {
            log.Add(Row(200));
        }
        EXPECT_GE(log.NotWritten(), 1000U);
        admin.Execute("UNLOCK TABLES");
        log.Stop();
        EXPECT_EQ(log.Received(), handed);
        EXPECT_EQ(log.Written() + log.NotWritten(), handed);
        EXPECT_EQ(static_cast<std::uint64_t>(Rows()), log.Written());
        const std::string missing = std::to_string(handed - static_cast<std::size_t>(Rows()));
        EXPECT_THAT(reports.Reports(), Contains(AllOf(StartsWith("AccessLog: " + missing + " access log rows were "
                                                                 "not written"),
                                                      HasSubstr("waited to be written"))));
    }
}

TEST_F(AccessLogTest, ATablesBatchIsWrittenWholeOrCounted) {
    // One row the table refuses: none of the batch stays, and all of it is counted as not written.
    admin.Execute(std::string("ALTER TABLE ") + kTable + " ADD CONSTRAINT no_teapots CHECK (servicestatus <> 418)");
    RecordingErrorReport reports;
    AccessLog log(test::BaseConnectionString(), reports);
    for (const int status : {200, 404, 418, 200}) {
        log.Add(Row(status));
    }
    ASSERT_TRUE(log.Flush());
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(log.NotWritten(), 4U);
    for (int i = 0; i < 3; ++i) {
        log.Add(Row(200));
    }
    log.Stop();
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(log.Written(), 3U);
    EXPECT_THAT(reports.Reports(), Contains(StartsWith("AccessLog: 4 access log rows were not written")));
}

// ---- the spill to the disk while the database falls behind

// A row whose target names its number, with characters the spill file escapes.
AccessLogEntry Numbered(long n) {
    AccessLogEntry entry = Row(200);
    entry.target = "/" + std::to_string(n);
    entry.parameters = n % 3 == 0 ? "a=\t\\b\n" : "";
    return entry;
}

struct SpillFolderOfTest {
    SpillFolderOfTest() { std::filesystem::remove_all(path); }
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
    const std::string path =
        (std::filesystem::temp_directory_path() / ("wq-accesslog-spill-" + std::to_string(::getpid()))).string();
};

// Hands `count` rows from `first` on, a batch at a time with a pause, as a busy host would.
void HandPaced(AccessLog& log, long first, long count) {
    for (long n = first; n < first + count; ++n) {
        log.Add(Numbered(n));
        if ((n - first + 1) % 5000 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

const long kSpilled = static_cast<long>(AccessLog::kThreads * AccessLog::kBatch + AccessLog::kMaxQueued);

// The numbers the table's rows name, in order: a row written twice shows twice.
std::vector<long> NumberedRows(platform::Connection& admin) {
    std::vector<long> numbers;
    auto rs = admin.Execute(std::string("SELECT CAST(SUBSTRING(target, 2) AS SIGNED) AS n FROM ") + kTable +
                            " ORDER BY n");
    for (; !rs->Eof(); rs->MoveNext()) {
        numbers.push_back(platform::CLng(rs->Fields()[std::size_t{0}].Value()));
    }
    return numbers;
}

std::vector<long> Numbers(long first, long count) {
    std::vector<long> numbers;
    for (long n = first; n < first + count; ++n) {
        numbers.push_back(n);
    }
    return numbers;
}

TEST_F(AccessLogTest, WhileTheTableIsLockedRowsSpillToFilesAndAreWrittenBackOnceItIsFree) {
    SpillFolderOfTest folder;
    // the rows of files written back before: one long ago, which goes, and one of a file another process may be
    // writing back now, which stays
    admin.Execute("CREATE TABLE IF NOT EXISTS wq_logs.spillbatches (name VARCHAR(120) NOT NULL PRIMARY KEY, written "
                  "DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP) ENGINE=InnoDB");
    admin.Execute("REPLACE INTO wq_logs.spillbatches (name, written) VALUES ('long-ago', NOW() - INTERVAL 2 DAY), "
                  "('a-minute-ago', NOW() - INTERVAL 1 MINUTE)");
    admin.Execute(std::string("LOCK TABLES ") + kTable + " WRITE");
    RecordingErrorReport reports;
    AccessLog log(test::BaseConnectionString(), reports, std::chrono::seconds(1), folder.path);
    HandPaced(log, 1, kSpilled);
    EXPECT_TRUE(test::WaitUntil([&] { return log.SpillFiles() >= 3; }, std::chrono::seconds(30)))
        << log.SpillFiles() << " spill files";
    EXPECT_EQ(log.NotWritten(), 0U);
    admin.Execute("UNLOCK TABLES");
    EXPECT_TRUE(log.Flush(std::chrono::seconds(120)));
    // (a file's rows are committed just before the file is deleted)
    EXPECT_TRUE(test::WaitUntil([&] { return log.SpillFiles() == 0; }, std::chrono::seconds(10)));
    log.Stop();
    EXPECT_EQ(log.Written(), static_cast<std::uint64_t>(kSpilled));
    EXPECT_EQ(log.NotWritten(), 0U);
    EXPECT_EQ(NumberedRows(admin), Numbers(1, kSpilled));
    EXPECT_EQ(platform::CStr(admin.Execute(std::string("SELECT parameters FROM ") + kTable + " WHERE target = '/3'")
                                 ->Fields()[std::size_t{0}]
                                 .Value()),
              "a=\t\\b\n");
    EXPECT_THAT(reports.Reports(), ::testing::IsEmpty());
    const auto count = [&](const std::string& where) {
        return platform::CStr(admin.Execute("SELECT COUNT(*) FROM wq_logs.spillbatches" + where)
                                  ->Fields()[std::size_t{0}]
                                  .Value());
    };
    EXPECT_EQ(count(" WHERE name = 'long-ago'"), "0");
    EXPECT_EQ(count(" WHERE name = 'a-minute-ago'"), "1");
}

// The part of the kill test that runs in a process of its own (started by the test below, never on its own).
TEST(AccessLogSpillChild, DISABLED_SpillsThenIsKilled) {
    const char* folder = std::getenv("WQ_TEST_SPILL_CHILD");
    if (folder == nullptr) {
        GTEST_SKIP() << "started by KilledWithASpillOnDiskTheNextStartWritesEveryRowOnce";
    }
    RecordingErrorReport reports;
    AccessLog log(test::BaseConnectionString(), reports, std::chrono::seconds(1), folder);
    HandPaced(log, 1, kSpilled);
    test::WaitUntil([&] { return log.SpillFiles() >= 3; }, std::chrono::seconds(30));
    ::kill(::getpid(), SIGKILL);
}

TEST_F(AccessLogTest, KilledWithASpillOnDiskTheNextStartWritesEveryRowOnce) {
    SpillFolderOfTest folder;
    admin.Execute(std::string("LOCK TABLES ") + kTable + " WRITE");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "WQ_TEST_SPILL_CHILD='" + folder.path + "' '" + self +
                                "' --gtest_also_run_disabled_tests "
                                "--gtest_filter=AccessLogSpillChild.DISABLED_SpillsThenIsKilled >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL) ||
                (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
        << "the child ended with " << status;

    platform::SpillFolder files(folder.path);
    std::vector<long> expected;
    std::string bytes;
    for (const auto& name : files.Names()) {
        ASSERT_TRUE(files.Read(name, bytes));
        std::vector<AccessLogEntry> rows;
        ASSERT_TRUE(AccessLog::DecodeSpill(bytes, rows)) << name;
        for (const auto& row : rows) {
            expected.push_back(std::stol(row.target.substr(1)));
        }
    }
    ASSERT_GE(files.Names().size(), 3U);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::adjacent_find(expected.begin(), expected.end()), expected.end()) << "a row in two files";
    // A copy of the first file stands for a crash between a file's commit and its deletion.
    const std::string first = files.Names().front();
    std::filesystem::copy_file(folder.path + "/" + first, folder.path + "/../" + first + ".copy");
    admin.Execute("UNLOCK TABLES");

    RecordingErrorReport reports;
    AccessLog log(test::BaseConnectionString(), reports, std::chrono::seconds(1), folder.path);
    EXPECT_TRUE(test::WaitUntil([&] { return log.SpillFiles() == 0; }, std::chrono::seconds(120)));
    EXPECT_EQ(NumberedRows(admin), expected);
    std::filesystem::rename(folder.path + "/../" + first + ".copy", folder.path + "/" + first);
    EXPECT_TRUE(test::WaitUntil([&] { return log.SpillFiles() == 0; }, std::chrono::seconds(60)));
    log.Stop();
    EXPECT_EQ(NumberedRows(admin), expected) << "the file written again added rows";
    EXPECT_EQ(log.NotWritten(), 0U);
    EXPECT_THAT(reports.Reports(), ::testing::IsEmpty());
    EXPECT_THAT(folder.Rejected(), ::testing::IsEmpty());
}

TEST_F(AccessLogTest, ASpillFileTheDatabaseRefusesIsMovedAsideAndReportedOnce) {
    SpillFolderOfTest folder;
    std::filesystem::create_directories(folder.path);
    auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder.path + "/" + name, std::ios::binary) << bytes;
    };
    std::string good, missingTable;
    AccessLog::EncodeSpill({Numbered(7)}, good);
    AccessLogEntry elsewhere = Numbered(8);
    elsewhere.table = "wq_999999";
    AccessLog::EncodeSpill({elsewhere}, missingTable);
    put("20000101T000000-0000000001-000000000001.spill", "wendquill access log 1\nnot\ta\trow\n");
    put("20000101T000000-0000000001-000000000002.spill", missingTable);
    put("20000101T000000-0000000001-000000000003.spill", good);
    put("20000101T000000-0000000001-000000000004.spill", good.substr(0, good.size() - 4));
    RecordingErrorReport reports;
    AccessLog log(test::BaseConnectionString(), reports, std::chrono::seconds(1), folder.path);
    EXPECT_TRUE(test::WaitUntil([&] { return log.SpillFiles() == 0; }, std::chrono::seconds(30)));
    log.Stop();
    EXPECT_EQ(NumberedRows(admin), std::vector<long>{7});
    EXPECT_THAT(folder.Rejected(), ElementsAre("20000101T000000-0000000001-000000000001.spill",
                                               "20000101T000000-0000000001-000000000002.spill",
                                               "20000101T000000-0000000001-000000000004.spill"));
    const auto refused = [&] {
        std::vector<std::string> lines;
        for (const auto& report : reports.Reports()) {
            if (report.find("was refused") != std::string::npos) {
                lines.push_back(report);
            }
        }
        return lines;
    }();
    EXPECT_THAT(refused, ElementsAre(HasSubstr("000000000001.spill was refused (it is malformed)"),
                                     AllOf(HasSubstr("000000000002.spill was refused"), HasSubstr("wq_999999")),
                                     HasSubstr("000000000004.spill was refused (it is malformed)")));
}

} // namespace
} // namespace wq::host::testing
