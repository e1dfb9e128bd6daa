// A transaction that failed on a DB: whichever way a statement in it fails (reported, with the visit dropping the
// DB or not, or quietly where the server lost the transaction), what the caller sends after it never reaches the
// server until the caller ends the transaction, so nothing of the unit of work lands outside it; a quiet failure
// the server's transaction survives lets the caller go on inside it; a START that failed leaves the writes that
// follow unsent; the refusals add no report to the failure's; after the end the DB writes again; and outside a
// transaction a failure refuses nothing.
#include "core/request/data/DB.h"
#include "core/request/data/ByteArrSafeRs.h"
#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "tests/core/request/data/DataAccessFixture.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace wq::test {
namespace {

class FailedTransactionTest : public DataAccessTest {
protected:
    void SetUp() override {
        DataAccessTest::SetUp();
        admin.Exec("CREATE TABLE wq_91001.T (Id INT PRIMARY KEY) ENGINE=InnoDB");
        admin.Exec("CREATE TABLE wq_91002.T (Id INT PRIMARY KEY) ENGINE=InnoDB");
        admin.Exec("CREATE TRIGGER wq_91001.NoNinetyNine BEFORE INSERT ON wq_91001.T FOR EACH ROW "
                   "IF NEW.Id = 99 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no 99 here'; END IF");
    }

    std::string Ids(long siteId = kSiteId) {
        return AdminValue("SELECT IFNULL(GROUP_CONCAT(Id ORDER BY Id), '') FROM wq_" + std::to_string(siteId) + ".T");
    }

    // A DB of its own visit, as a manager holds it for a member.
    std::shared_ptr<DB> VisitDb(TestUtility& visit) {
        visit.db = std::make_shared<DB>();
        visit.db->Configure(&visit, SiteString(kSiteId));
        return visit.db;
    }

    // Kills the DB's connection from the admin connection and waits until the server has let it go.
    void KillConnectionOf(DB& db) {
        const auto rs = db.RunQuery("SELECT CONNECTION_ID() AS id;");
        ASSERT_NE(rs, nullptr);
        const std::string id = platform::CStr(rs->Fields()["id"].Value());
        admin.Exec("KILL " + id);
        for (int i = 0; i < 200; ++i) {
            if (AdminValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id) == "0") {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "connection " << id << " was not killed";
    }
};

// How a statement inside the transaction fails; each runs it reported (ExecuteQuery) or quietly.
struct Failure {
    const char* what;
    std::string statement;
    bool kill = false; // the connection is killed before the statement: the server's transaction goes with it
};

TEST_F(FailedTransactionTest, WhatTheCallerSendsAfterAFailedStatementNeverLands) {
    const Failure failures[] = {
        {"a syntax error", "INSERT INTO T VALUE (;"},
        {"a missing table", "INSERT INTO NoSuchTable VALUES (1);"},
        {"a trigger that signals", "INSERT INTO T VALUES (99);"},
        {"the connection killed", "INSERT INTO T VALUES (98);", true},
    };
    struct Mode {
        const char* what;
        bool reported;
        bool dropDbOnReport; // as a visit does: its shut-down drops the DB while the caller still holds it
    };
    const Mode modes[] = {
        {"reported, the visit dropping the DB", true, true},
        {"reported", true, false},
        {"quietly", false, false},
    };
    for (const Failure& failure : failures) {
        for (const Mode& mode : modes) {
            if (!mode.reported && !failure.kill) {
                continue; // the server's transaction survives a quiet failure: see the next test
            }
            SCOPED_TRACE(std::string(failure.what) + ", " + mode.what);
            TestUtility visit;
            visit.dropDbOnReport = mode.dropDbOnReport;
            const auto db = VisitDb(visit);
            ASSERT_TRUE(db->BeginTransaction());
            EXPECT_EQ(db->ExecuteQuery("INSERT INTO T VALUES (1);"), 1);
            const auto rs = db->RunQuery("SELECT CONNECTION_ID() AS id;");
            ASSERT_NE(rs, nullptr);
            const std::string connectionId = platform::CStr(rs->Fields()["id"].Value());
            if (failure.kill) {
                KillConnectionOf(*db);
            }
            EXPECT_EQ(db->ExecuteQuery2(failure.statement, mode.reported), -1);
            EXPECT_TRUE(db->TransactionFailed());
            EXPECT_EQ(AdminValue("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_mysql_thread_id = " +
                                 connectionId),
                      "0")
                << "rolled back at once";
            {
                // the caller goes on as if nothing had failed
                StatementLog log(admin);
                EXPECT_EQ(db->ExecuteQuery("INSERT INTO T VALUES (2);"), -1);
                EXPECT_EQ(db->ExecuteQuery_WithSiteId(kOtherSiteId, "INSERT INTO T VALUES (2);"), 0);
                platform::Command command;
                command.CommandText("INSERT INTO T VALUES (3);");
                EXPECT_EQ(db->ExecuteCommandQuery(command), 0);
                EXPECT_FALSE(db->CommitTransaction());
                EXPECT_THAT(log.Statements(), ::testing::IsEmpty());
            }
            EXPECT_FALSE(db->InTransaction());
            EXPECT_EQ(Ids(), "");
            EXPECT_EQ(Ids(kOtherSiteId), "");
            // one report: the failure's, or the first refusal's when the failure was quiet
            EXPECT_EQ(visit.reportCalls, 1);
            ASSERT_EQ(visit.reports.size(), 1u);
            if (mode.reported) {
                EXPECT_EQ(visit.reports[0].message, "psQuery=" + failure.statement);
            } else {
                EXPECT_EQ(visit.reports[0].message, "psQuery=INSERT INTO T VALUES (2);");
                EXPECT_THAT(visit.reports[0].description, ::testing::HasSubstr("was not sent"));
            }
            // ended: the DB writes again, on a new connection
            EXPECT_EQ(db->ExecuteQuery("INSERT INTO T VALUES (4);"), 1);
            EXPECT_EQ(Ids(), "4");
            db->ShutDown();
            admin.Exec("DELETE FROM wq_91001.T");
        }
    }
}

TEST_F(FailedTransactionTest, AQuietFailureTheServersTransactionSurvivesLetsTheCallerGoOnInsideIt) {
    for (const std::string failing :
         {"INSERT INTO T VALUE (;", "INSERT INTO NoSuchTable VALUES (1);", "INSERT INTO T VALUES (99);"}) {
        SCOPED_TRACE(failing);
        ASSERT_TRUE(db().BeginTransaction());
        EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (1);"), 1);
        EXPECT_EQ(db().ExecuteQuery2(failing, false), -1); // the caller handles it, as a first try that may fail
        EXPECT_FALSE(db().TransactionFailed());
        EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (2);"), 1);
        EXPECT_EQ(Ids(), "") << "not committed yet";
        EXPECT_TRUE(db().CommitTransaction());
        EXPECT_EQ(Ids(), "1,2");
        EXPECT_EQ(utility.reportCalls, 0);
        admin.Exec("DELETE FROM wq_91001.T");
    }
}

TEST_F(FailedTransactionTest, EveryMemberGivesItsDidNotRunValueUntilTheRollback) {
    ASSERT_TRUE(db().BeginTransaction());
    EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (1);"), 1);
    KillConnectionOf(db());
    EXPECT_EQ(db().ExecuteQuery2("INSERT INTO T VALUES (6);", false), -1); // quiet, the transaction gone
    struct Case {
        const char* what;
        std::function<bool(DB&)> refused; // the member gave its "did not run" value
    };
    const Case cases[] = {
        {"RunQuery", [](DB& db) { return db.RunQuery("SELECT 1 AS x;") == nullptr; }},
        {"a write by RunQuery", [](DB& db) { return db.RunQuery("INSERT INTO T VALUES (2);") == nullptr; }},
        {"RunQuery2", [](DB& db) { return db.RunQuery2("SELECT 1 AS x;", 0, false, false) == nullptr; }},
        {"ExecuteQuery", [](DB& db) { return db.ExecuteQuery("INSERT INTO T VALUES (2);") == -1; }},
        {"ExecuteQuery2", [](DB& db) { return db.ExecuteQuery2("INSERT INTO T VALUES (2);", false) == -1; }},
        {"GetId", [](DB& db) { return db.GetId("T", "Id", "Id", "1") == 0; }},
        {"GetLastInsertId", [](DB& db) { return db.GetLastInsertId() == 0; }},
        {"LastGeneratedId", [](DB& db) { return db.LastGeneratedId() == 0; }},
        {"GetByteArrSafeRs", [](DB& db) { return db.GetByteArrSafeRs("SELECT 1 AS x;") == nullptr; }},
        {"GetByteArrSafeRs_WithSiteId",
         [](DB& db) { return db.GetByteArrSafeRs_WithSiteId(kOtherSiteId, "SELECT 1 AS x;") == nullptr; }},
        {"RunQuery_WithSiteId", [](DB& db) { return db.RunQuery_WithSiteId(kOtherSiteId, "SELECT 1 AS x;") == nullptr; }},
        {"ExecuteQuery_WithSiteId",
         [](DB& db) { return db.ExecuteQuery_WithSiteId(kOtherSiteId, "INSERT INTO T VALUES (2);") == 0; }},
        {"RunCommandQuery",
         [](DB& db) {
             platform::Command command;
             command.CommandText("SELECT 1 AS x;");
             return db.RunCommandQuery(command) == nullptr;
         }},
        {"ExecuteCommandQuery2",
         [](DB& db) {
             platform::Command command;
             command.CommandText("INSERT INTO T VALUES (2);");
             bool errorOccurred = false;
             return db.ExecuteCommandQuery2(command, false, errorOccurred) == 0 && errorOccurred;
         }},
        {"Conn", [](DB& db) { return db.Conn() == nullptr; }},
        {"SwitchToSiteDb",
         [](DB& db) {
             try {
                 db.SwitchToSiteDb(kOtherSiteId);
                 return false;
             } catch (const Error&) {
                 return true;
             }
         }},
        {"BeginTransaction", [](DB& db) { return !db.BeginTransaction(); }},
        {"RunAfterCommit",
         [](DB& db) {
             bool ran = false;
             db.RunAfterCommit([&ran] { ran = true; });
             return !ran;
         }},
    };
    {
        StatementLog log(admin);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_TRUE(c.refused(db()));
            EXPECT_FALSE(db().IsConnected());
            EXPECT_TRUE(db().InTransaction());
        }
        EXPECT_THAT(log.Statements(), ::testing::IsEmpty());
    }
    EXPECT_EQ(utility.reportCalls, 1) << "the first refusal that reports, once";
    EXPECT_EQ(Ids(), "");
    EXPECT_EQ(Ids(kOtherSiteId), "");

    db().RollbackTransaction();
    EXPECT_FALSE(db().InTransaction());
    EXPECT_FALSE(db().TransactionFailed());
    EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (5);"), 1);
    bool ran = false;
    db().RunAfterCommit([&ran] { ran = true; });
    EXPECT_TRUE(ran) << "outside a transaction the work runs at once";
    EXPECT_EQ(Ids(), "5");
}

TEST_F(FailedTransactionTest, AFailedStartLeavesTheWritesThatFollowUnsentUntilTheRollback) {
    KillConnectionOf(db());
    EXPECT_FALSE(db().BeginTransaction());
    ASSERT_EQ(utility.reports.size(), 1u);
    EXPECT_EQ(utility.reports[0].message, "psQuery=START TRANSACTION;");
    EXPECT_TRUE(db().InTransaction()) << "until the caller ends it";
    EXPECT_TRUE(db().TransactionFailed());
    {
        StatementLog log(admin);
        EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (1);"), -1);
        EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (2);"), -1);
        EXPECT_THAT(log.Statements(), ::testing::IsEmpty());
    }
    EXPECT_EQ(utility.reportCalls, 1);
    EXPECT_EQ(Ids(), "");
    db().RollbackTransaction();
    EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (3);"), 1);
    EXPECT_EQ(Ids(), "3");

    // a START that fails again answers the same, and a COMMIT ends it with false
    KillConnectionOf(db());
    EXPECT_FALSE(db().BeginTransaction());
    EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (4);"), -1);
    EXPECT_FALSE(db().CommitTransaction());
    EXPECT_FALSE(db().InTransaction());
    EXPECT_EQ(Ids(), "3");
}

TEST_F(FailedTransactionTest, AFailureOutsideATransactionRefusesNothing) {
    // reported, the visit dropping the DB: the next statement of the caller that holds it opens a new connection
    TestUtility visit;
    visit.dropDbOnReport = true;
    const auto held = VisitDb(visit);
    EXPECT_EQ(held->ExecuteQuery("INSERT INTO NoSuchTable VALUES (1);"), -1);
    EXPECT_EQ(visit.db, nullptr);
    EXPECT_FALSE(held->IsConnected());
    EXPECT_EQ(held->ExecuteQuery("INSERT INTO T VALUES (1);"), 1);
    EXPECT_EQ(visit.reportCalls, 1);
    held->ShutDown();
    // quiet: the same connection goes on
    EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (2);"), 1);
    const long connection = db().ConnectionNumber();
    EXPECT_EQ(db().ExecuteQuery2("INSERT INTO T VALUE (;", false), -1);
    EXPECT_TRUE(db().IsConnected());
    EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (3);"), 1);
    EXPECT_EQ(db().ConnectionNumber(), connection);
    EXPECT_FALSE(db().InTransaction());
    EXPECT_EQ(utility.reportCalls, 0);
    EXPECT_EQ(Ids(), "1,2,3");
}

} // namespace
} // namespace wq::test
