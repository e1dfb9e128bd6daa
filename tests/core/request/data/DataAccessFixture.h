#pragma once
// Test support for the data-access classes: a service locator that hands out one DB and one
// Databases and records reports as a visit would (only the first fatal report of a visit counts),
// and a fixture with scratch site databases wq_91001 and wq_91002 on the private test server.

#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/AdminConnection.h"
#include "tests/support/TestServer.h"
#include "tests/support/UtilityDouble.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace wq::test {

class TestUtility : public UtilityDouble {
public:
    struct Report {
        std::string module, method, message, source, description;
    };
    struct Mail {
        std::string subject, body;
        bool alternate;
    };

    std::vector<Report> reports; // the reports a visit keeps: the first fatal one only
    int reportCalls = 0;         // every call, kept or not
    ShutdownErrorCodeEnum errorCode = ShutDownReasonNone;
    std::vector<Mail> mails;
    std::string webIps = "10.0.0.1";
    long siteId = 0;
    bool dropDbOnReport = false; // as a visit does: its shut-down drops the site database

    void ReportErrorAndShutDown(std::string_view module, std::string_view method, std::string_view message,
                                std::string_view source, std::string_view description) override {
        ++reportCalls;
        if (!reports.empty()) {
            return;
        }
        if (dropDbOnReport && db) {
            db->ShutDown();
            db.reset();
        }
        reports.push_back({std::string(module), std::string(method), std::string(message), std::string(source),
                           std::string(description)});
    }
    void SetErrorCode(ShutdownErrorCodeEnum code) override {
        if (errorCode == ShutDownReasonNone) {
            errorCode = code;
        }
    }
    void SendErrorMail(std::string_view subject, std::string_view body, bool alternate) override {
        mails.push_back({std::string(subject), std::string(body), alternate});
    }
    std::string WebIps() override { return webIps; }
    long ContextSiteId() const override { return siteId; }
    // As a visit: the first fatal report shuts it down.
    bool IsShutDown() const override { return !reports.empty(); }
};

// Site databases 91001 (the one the DB is bound to) and 91002 exist for each test; 91003 never does.
class DataAccessTest : public ::testing::Test {
protected:
    static constexpr long kSiteId = 91001;
    static constexpr long kOtherSiteId = 91002;
    static constexpr long kMissingSiteId = 91003;

    static std::string SiteString(long siteId) {
        return BaseConnectionString() + "Database=wq_" + std::to_string(siteId) + ";";
    }

    void SetUp() override {
        ASSERT_FALSE(BaseConnectionString().empty()) << "WQ_TEST_CONN_STR is not set (run through ./wq test)";
        DropSiteDatabases();
        admin.Exec("CREATE DATABASE wq_" + std::to_string(kSiteId));
        admin.Exec("CREATE DATABASE wq_" + std::to_string(kOtherSiteId));
        utility.db = std::make_shared<wq::DB>();
        utility.db->Configure(&utility, SiteString(kSiteId));
    }

    void TearDown() override {
        utility.db->ShutDown();
        DropSiteDatabases();
    }

    void DropSiteDatabases() {
        for (long id : {kSiteId, kOtherSiteId, kMissingSiteId}) {
            admin.Exec("DROP DATABASE IF EXISTS wq_" + std::to_string(id));
        }
    }

    wq::DB& db() { return *utility.db; }

    // A session counter of the DB's own connection (Com_update, Com_alter_table, ...).
    long SessionStatus(const std::string& name) {
        auto rs = db().RunQuery("SHOW SESSION STATUS LIKE '" + name + "';");
        return std::stol(rs->Fields()["Value"].Value().AsString());
    }

    // One value read on the admin connection.
    std::string AdminValue(const std::string& sql) { return admin.Scalar(sql); }

    AdminConnection admin;
    TestUtility utility;
};

// A service locator of a web request (of background work when `web` is false): the query cache answers only the
// former.
class WebUtility : public TestUtility {
public:
    bool IsWebRequest() const noexcept override { return web; }
    bool web = true;
};

// The data-access fixture with the query cache on and a table Items of three rows (1 'a', 2 'b', 3 'c') in
// wq_91001.
class CachedDataTest : public DataAccessTest {
protected:
    void SetUp() override {
        DataAccessTest::SetUp();
        admin.Exec("CREATE TABLE wq_91001.Items (Id INT PRIMARY KEY, Name VARCHAR(50))");
        admin.Exec("INSERT INTO wq_91001.Items VALUES (1, 'a'), (2, 'b'), (3, 'c')");
        QueryCache::Instance().Configure(1 << 20, std::chrono::seconds(30));
    }
    void TearDown() override {
        QueryCache::Instance().Configure(0, std::chrono::seconds(30));
        for (auto& visit : visits) {
            visit->db->ShutDown();
        }
        DataAccessTest::TearDown();
    }
    // A new visit of a web request (or of background work) whose DB is bound to site 91001.
    WebUtility& WebVisit(bool web = true) {
        auto visit = std::make_shared<WebUtility>();
        visit->web = web;
        visit->db = std::make_shared<DB>();
        visit->db->Configure(visit.get(), SiteString(kSiteId));
        visits.push_back(visit);
        return *visit;
    }
    // The DB of such a visit.
    DB& Web(bool web = true) { return *WebVisit(web).db; }

    std::vector<std::shared_ptr<WebUtility>> visits;
};

} // namespace wq::test
