// The access log over a real database: a request of a server whose LogType is 1 becomes a row of its table in
// wq_logs with the columns the web server's ODBC logging wrote, in batches off the request threads; a locked table
// makes the rows wait without loss; a missing table is reported once a minute, never to the request.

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

using ::testing::ElementsAre;
using ::testing::HasSubstr;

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

    platform::Connection admin;
    bool createdDatabase = false;
};

TEST_F(AccessLogTest, EveryRequestBecomesARowWithTheWebServersColumns) {
    Start(LoggedConfig());
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(Get("/index.html?x=1&y=%20").status, 200);
    EXPECT_EQ(Get("/missing.html").status, 404);
    ASSERT_TRUE(host->Log()->Flush());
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
    ASSERT_TRUE(host->Log()->Flush());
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
    std::vector<std::string> reports;
    for (const auto& report : errors->Reports()) {
        if (report.find("wq_999999") != std::string::npos) {
            reports.push_back(report);
        }
    }
    EXPECT_THAT(reports, ElementsAre(HasSubstr("The access log table wq_logs.wq_999999 does not exist")));
}

TEST_F(AccessLogTest, RowsWaitWithoutLossWhileTheTableIsLocked) {
    Start(LoggedConfig());
    admin.Execute(std::string("LOCK TABLES ") + kTable + " WRITE");
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Get("/index.html").status, 200) << "a locked log table must not hold a request";
    }
    EXPECT_FALSE(host->Log()->Flush(std::chrono::milliseconds(1500)));
    admin.Execute("UNLOCK TABLES");
    ASSERT_TRUE(host->Log()->Flush());
    EXPECT_EQ(Rows(), 20);
}

} // namespace
} // namespace wq::host::testing
