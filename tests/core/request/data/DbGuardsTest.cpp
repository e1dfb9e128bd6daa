// The transaction and named-lock guards on a DB: what a scope leaves behind on every way out,
// nesting inside an outer transaction, a visit that shut down on the way, and a lock two visits
// cannot hold at once.
#include "core/request/data/DB.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "tests/core/request/data/DataAccessFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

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
    EXPECT_FALSE(db().InTransaction());
    EXPECT_EQ(Ids(), "");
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
