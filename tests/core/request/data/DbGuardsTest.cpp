// The transaction and named-lock guards on a DB: what a scope leaves behind on every way out,
// nesting inside an outer transaction, a visit that shut down on the way, a transaction or START
// that failed and the guard that ends it, and a lock two visits cannot hold at once.
#include "core/request/data/DB.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "tests/core/request/data/DataAccessFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace wq::test {
namespace {

class DbGuardsTest : public DataAccessTest {
protected:
    void SetUp() override {
        DataAccessTest::SetUp();
        admin.Exec("CREATE TABLE wq_91001.T (Id INT PRIMARY KEY) ENGINE=InnoDB");
    }
    std::string Ids() { return AdminValue("SELECT IFNULL(GROUP_CONCAT(Id ORDER BY Id), '') FROM wq_91001.T"); }
    std::shared_ptr<DB> Db() { return utility.db; }
};

TEST_F(DbGuardsTest, OnlyACommittedScopeLeavesItsRows) {
    {
        DbTransaction transaction(Db(), &utility);
        EXPECT_TRUE(transaction.Owns());
        db().ExecuteQuery("INSERT INTO T VALUES (1);");
        EXPECT_TRUE(transaction.Commit());
    }
    {
        DbTransaction transaction(Db(), &utility);
        db().ExecuteQuery("INSERT INTO T VALUES (2);");
    } // left without Commit
    try {
        DbTransaction transaction(Db(), &utility);
        db().ExecuteQuery("INSERT INTO T VALUES (3);");
        throw std::runtime_error("left by an exception");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Ids(), "1");
    EXPECT_FALSE(db().InTransaction());
}

TEST_F(DbGuardsTest, AnInnerGuardTakesPartInTheOuterTransaction) {
    {
        DbTransaction outer(Db(), &utility);
        {
            DbTransaction inner(Db(), &utility);
            EXPECT_FALSE(inner.Owns());
            db().ExecuteQuery("INSERT INTO T VALUES (1);");
            EXPECT_TRUE(inner.Commit()) << "the work stands as far as the inner scope can tell";
        }
        EXPECT_TRUE(db().InTransaction()) << "the inner guard neither committed nor rolled back";
    } // the outer one is left without Commit
    EXPECT_EQ(Ids(), "");
}

TEST_F(DbGuardsTest, AFailedStatementLeavesNothingAndCommitCommitsNothing) {
    DbTransaction transaction(Db(), &utility);
    db().ExecuteQuery("INSERT INTO T VALUES (1);");
    db().ExecuteQuery("INSERT INTO NoSuchTable VALUES (1);"); // reported: the visit shuts down
    ASSERT_TRUE(utility.IsShutDown());
    EXPECT_FALSE(transaction.Commit());
    EXPECT_EQ(Ids(), "");
}

TEST_F(DbGuardsTest, ShuttingTheDbDownRollsBackAnOpenTransaction) {
    ASSERT_TRUE(db().BeginTransaction());
    EXPECT_FALSE(db().BeginTransaction()) << "one is open already";
    db().ExecuteQuery("INSERT INTO T VALUES (1);");
    db().ShutDown();
    EXPECT_EQ(Ids(), "");
    // the transaction went with its connection, and stays the caller's until he ends it: nothing he writes
    // meanwhile runs outside it
    EXPECT_TRUE(db().InTransaction());
    EXPECT_TRUE(db().TransactionFailed());
    EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (2);"), -1);
    EXPECT_FALSE(db().IsConnected());
    EXPECT_FALSE(db().CommitTransaction());
    EXPECT_FALSE(db().InTransaction());
    EXPECT_EQ(Ids(), "");
    EXPECT_EQ(utility.reportCalls, 1) << "the refused write";
    EXPECT_EQ(db().ExecuteQuery("INSERT INTO T VALUES (3);"), 1);
    EXPECT_EQ(Ids(), "3");
}

TEST_F(DbGuardsTest, AGuardEndsAFailedTransactionOnEveryWayOut) {
    // The visit drops its DB on the report; the members hold it through their guards, as the managers do.
    utility.dropDbOnReport = true;
    const std::shared_ptr<DB> held = Db();
    const auto killConnection = [&] {
        const auto rs = held->RunQuery("SELECT CONNECTION_ID() AS id;");
        ASSERT_NE(rs, nullptr);
        const std::string id = platform::CStr(rs->Fields()["id"].Value());
        admin.Exec("KILL " + id);
        for (int i = 0; i < 200 && AdminValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                              id) != "0";
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    struct Case {
        const char* what;
        bool killFirst;      // the guard's START fails
        bool failStatement;  // a statement inside fails
        bool inner;          // the writes run in an inner guard, which tries to commit
        bool commit;         // the outer guard tries to commit; else it is left
    };
    const Case cases[] = {
        {"a failed statement, then Commit", false, true, false, true},
        {"a failed statement, the guard left", false, true, false, false},
        {"a failed statement in an inner guard", false, true, true, true},
        {"a failed START, then Commit", true, false, false, true},
        {"a failed START, the guard left", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        utility.reports.clear();
        utility.reportCalls = 0;
        if (c.killFirst) {
            killConnection();
        }
        bool afterCommit = false;
        {
            DbTransaction outer(held, nullptr); // no visit to ask: the DB alone keeps the writes in
            EXPECT_EQ(outer.Owns(), !c.killFirst);
            {
                DbTransaction inner(held, nullptr);
                EXPECT_FALSE(inner.Owns());
                held->ExecuteQuery("INSERT INTO T VALUES (1);");
                if (c.failStatement) {
                    held->ExecuteQuery("INSERT INTO NoSuchTable VALUES (1);");
                }
                held->ExecuteQuery("INSERT INTO T VALUES (2);");
                held->RunAfterCommit([&afterCommit] { afterCommit = true; });
                if (c.inner) {
                    EXPECT_FALSE(inner.Commit()) << "the outer transaction failed";
                }
            }
            EXPECT_TRUE(held->InTransaction());
            if (c.commit) {
                EXPECT_FALSE(outer.Commit());
            }
        }
        EXPECT_FALSE(held->InTransaction());
        EXPECT_FALSE(afterCommit);
        EXPECT_EQ(Ids(), "");
        EXPECT_EQ(utility.reportCalls, 1);
        // ended: the DB writes again
        EXPECT_EQ(held->ExecuteQuery("INSERT INTO T VALUES (3);"), 1);
        EXPECT_EQ(Ids(), "3");
        admin.Exec("DELETE FROM wq_91001.T");
    }
    utility.db = held; // for TearDown
}

TEST_F(DbGuardsTest, AFailedTransactionLetsGoOfTheLocksOfItsConnection) {
    auto other = std::make_shared<DB>();
    other->Configure(&utility, SiteString(kSiteId));
    {
        DbTransaction transaction(Db(), &utility);
        DbNamedLock lock(Db(), "wq_test_lock", 0);
        ASSERT_TRUE(lock.Held());
        db().ExecuteQuery("INSERT INTO NoSuchTable VALUES (1);"); // reported: the transaction failed
        DbNamedLock taken(other, "wq_test_lock", 0);
        EXPECT_TRUE(taken.Held()) << "the failed transaction's connection was closed, and its lock with it";
    }
    EXPECT_FALSE(db().InTransaction());
    EXPECT_EQ(utility.reportCalls, 1);
    other->ShutDown();
}

TEST_F(DbGuardsTest, ANamedLockIsHeldByOneConnectionAtATime) {
    auto other = std::make_shared<DB>();
    other->Configure(&utility, SiteString(kSiteId));
    {
        DbNamedLock lock(Db(), "wq_test_lock", 0);
        EXPECT_TRUE(lock.Held());
        DbNamedLock refused(other, "wq_test_lock", 0);
        EXPECT_FALSE(refused.Held());
    }
    DbNamedLock later(other, "wq_test_lock", 0);
    EXPECT_TRUE(later.Held()) << "released when the first guard went";
    other->ShutDown();
    EXPECT_TRUE(utility.reports.empty());
}

TEST_F(DbGuardsTest, ALockWhoseConnectionWentIsNotReleasedOnANewOne) {
    {
        DbNamedLock lock(Db(), "wq_test_lock", 0);
        ASSERT_TRUE(lock.Held());
        db().ShutDown(); // the server releases the lock with the connection
    }
    EXPECT_FALSE(db().IsConnected()) << "the guard opened no connection to release a lock it no longer held";
}

} // namespace
} // namespace wq::test
