// The pool hands a connection to its next user as good as new: nothing of the previous user's session (temporary
// tables, variables, locks, the last insert id, changed settings) is left, the database is the one the new string
// names, and a connection that broke is never handed out again.

#include "platform/ado/ConnectionPool.h"

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/platform/ado/ScratchDatabase.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace wq::platform {
namespace {

using wq::test::BaseConnectionString;
using wq::test::ErrorNumberOf;

class ConnectionPoolTest : public wq::test::ScratchDatabaseTest {
protected:
    void SetUp() override {
        ScratchDatabaseTest::SetUp();
        connection->Close(); // the scratch connection is not one of the pooled ones below
        ConnectionPool::Instance().Clear();
        ConnectionPool::Instance().SetCapacity(4);
    }
    void TearDown() override {
        ConnectionPool::Instance().SetCapacity(0);
        ConnectionPool::Instance().SetClock(nullptr);
    }

    static std::string Text(Connection& c, std::string_view sql) {
        const Variant value = c.Execute(sql)->Fields()[std::size_t{0}].Value();
        return value.IsNull() ? "NULL" : CStr(value);
    }
    static std::string Id(Connection& c) { return Text(c, "SELECT CONNECTION_ID()"); }
};

TEST_F(ConnectionPoolTest, NothingOfThePreviousUserLeaksIntoTheNextOne) {
    Connection first;
    first.Open(ConnectionStringFor());
    const std::string id = Id(first);
    first.Execute("CREATE TEMPORARY TABLE leftover (n INT)");
    first.Execute("SET @secret = 'first user'");
    EXPECT_EQ(Text(first, "SELECT GET_LOCK('wq_pool_test', 0)"), "1");
    first.Execute("CREATE TABLE ids (id INT AUTO_INCREMENT PRIMARY KEY)");
    first.Execute("INSERT INTO ids VALUES (NULL)");
    EXPECT_EQ(first.LastInsertId(), 1);
    first.Close();
    EXPECT_EQ(ConnectionPool::Instance().IdleCount(), 1u);

    Connection second;
    second.Open(ConnectionStringFor());
    ASSERT_EQ(Id(second), id) << "the pooled connection was not reused";
    EXPECT_EQ(ErrorNumberOf([&] { second.Execute("SELECT * FROM leftover"); }), 1146);
    EXPECT_EQ(Text(second, "SELECT @secret"), "NULL");
    EXPECT_EQ(second.LastInsertId(), 0);
    Connection other;
    other.Open(ConnectionStringFor()); // a new connection: the lock must be free for it
    EXPECT_NE(Id(other), id);
    EXPECT_EQ(Text(other, "SELECT GET_LOCK('wq_pool_test', 0)"), "1");
    other.Execute("DO RELEASE_LOCK('wq_pool_test')");
}

TEST_F(ConnectionPoolTest, ALockLeftByItsUserIsReleasedAsTheConnectionIsHandedBack) {
    Connection watcher;
    watcher.Open(ConnectionStringFor());
    {
        Connection user;
        user.Open(ConnectionStringFor());
        EXPECT_EQ(Text(user, "SELECT GET_LOCK('wq_pool_test', 0)"), "1");
    } // handed back without RELEASE_LOCK
    ASSERT_EQ(ConnectionPool::Instance().IdleCount(), 1u);
    // While the connection waits in the pool, its user's lock is no longer held: another session gets it at once.
    EXPECT_EQ(Text(watcher, "SELECT IS_FREE_LOCK('wq_pool_test')"), "1");
}

TEST_F(ConnectionPoolTest, AReusedSessionHasTheSettingsOfANewOne) {
    constexpr std::string_view kSettings =
        "SELECT CONCAT_WS('|', @@character_set_client, @@character_set_connection, @@character_set_results, "
        "@@collation_connection, @@sql_mode, @@autocommit)";
    Connection fresh;
    fresh.Open(ConnectionStringFor());
    const std::string expected = Text(fresh, kSettings);
    EXPECT_THAT(expected, ::testing::StartsWith("utf8mb4|utf8mb4|utf8mb4|"));
    const std::string id = Id(fresh);
    fresh.Execute("SET NAMES latin1");
    fresh.Execute("SET SESSION sql_mode = 'STRICT_ALL_TABLES,ONLY_FULL_GROUP_BY', autocommit = 0");
    fresh.Close();

    Connection reused;
    reused.Open(ConnectionStringFor());
    ASSERT_EQ(Id(reused), id);
    EXPECT_EQ(Text(reused, kSettings), expected);
    // Escaping follows the session's character set again.
    EXPECT_EQ(reused.EscapeString("\xC3\xA9'"), "\xC3\xA9\\'");
}

TEST_F(ConnectionPoolTest, ANewConnectionSendsOnlyItsSessionSettingsAndKnowsItsDatabaseWithoutAsking) {
    // Questions of the session: the statements it has sent, the asking one included.
    auto questions = [](Connection& c) {
        return c.Execute("SHOW SESSION STATUS LIKE 'Questions'")->Fields()["Value"].Value().AsString();
    };
    Connection fresh;
    fresh.Open(ConnectionStringFor());
    EXPECT_EQ(fresh.DefaultDatabase(), DatabaseName());
    EXPECT_EQ(questions(fresh), "2");
    fresh.Close();
    Connection reused;
    reused.Open(ConnectionStringFor());
    EXPECT_EQ(reused.DefaultDatabase(), DatabaseName());
    EXPECT_EQ(questions(reused), "2");
}

TEST_F(ConnectionPoolTest, TheDatabaseIsSelectedOnReuseAndAStringWithoutOneGetsNone) {
    Connection a;
    a.Open(ConnectionStringFor());
    const std::string id = Id(a);
    a.Close();

    Connection b;
    b.Open(BaseConnectionString() + "Database=mysql;");
    EXPECT_EQ(Id(b), id);
    EXPECT_EQ(b.DefaultDatabase(), "mysql");
    EXPECT_EQ(Text(b, "SELECT DATABASE()"), "mysql");
    b.Close();

    Connection none;
    none.Open(BaseConnectionString());
    EXPECT_NE(Id(none), id) << "a connection inside a database was handed to a string without one";
    EXPECT_EQ(none.DefaultDatabase(), "");
    none.Close();

    Connection noneAgain;
    noneAgain.Open(BaseConnectionString() + "Database=;");
    EXPECT_EQ(noneAgain.DefaultDatabase(), "");
    noneAgain.Execute("USE mysql");
    EXPECT_EQ(noneAgain.DefaultDatabase(), "mysql"); // USE through a statement is seen too
}

TEST_F(ConnectionPoolTest, ABrokenConnectionIsDroppedAndTheNextUserGetsAWorkingOne) {
    Connection admin;
    admin.Open(BaseConnectionString());
    {
        // Killed while idle in the pool, after the answer to its session settings had arrived: the closed session
        // is noticed on reuse and a new connection takes its place.
        Connection victim;
        victim.Open(ConnectionStringFor());
        const std::string id = Id(victim);
        victim.Close();
        for (int i = 0; i < 200 && Text(admin, "SELECT COUNT(*) FROM information_schema.processlist WHERE id = " + id +
                                                   " AND command = 'Sleep'") != "1";
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        admin.Execute("KILL " + id);
        Connection next;
        next.Open(ConnectionStringFor());
        EXPECT_NE(Id(next), id);
        EXPECT_EQ(Text(next, "SELECT 1"), "1");
    }
    ConnectionPool::Instance().Clear();
    {
        // Killed while in use: the failed connection is not handed back at all.
        Connection victim;
        victim.Open(ConnectionStringFor());
        admin.Execute("KILL " + Id(victim));
        EXPECT_GE(ErrorNumberOf([&] { victim.Execute("SELECT 1"); }), 2000);
        victim.Close();
        EXPECT_EQ(ConnectionPool::Instance().IdleCount(), 0u);
    }
}

TEST_F(ConnectionPoolTest, OneBoundHoldsOverAllStringsAndIdleConnectionsExpire) {
    ConnectionPool::Instance().SetCapacity(2);
    {
        Connection c1, c2, c3;
        c1.Open(ConnectionStringFor());
        c2.Open(BaseConnectionString() + "Database=mysql;");
        c3.Open(ConnectionStringFor());
    } // released without Close: handed back too
    EXPECT_EQ(ConnectionPool::Instance().IdleCount(), 2u);

    auto now = std::chrono::steady_clock::now();
    ConnectionPool::Instance().SetClock([&] { return now; });
    Connection c;
    c.Open(ConnectionStringFor());
    const std::string id = Id(c);
    c.Close();
    now += std::chrono::minutes(11);
    ConnectionPool::Instance().CloseExpired();
    EXPECT_EQ(ConnectionPool::Instance().IdleCount(), 0u);
    Connection after;
    after.Open(ConnectionStringFor());
    EXPECT_NE(Id(after), id);

    ConnectionPool::Instance().SetCapacity(0);
    after.Close();
    EXPECT_EQ(ConnectionPool::Instance().IdleCount(), 0u) << "without a capacity nothing is kept";
}

} // namespace
} // namespace wq::platform
