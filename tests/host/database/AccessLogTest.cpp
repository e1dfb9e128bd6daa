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

#include <future>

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

} // namespace
} // namespace wq::host::testing
