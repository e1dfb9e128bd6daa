#pragma once
// A scratch database on the private test server for one test suite: made empty before each
// test, dropped in TearDownTestSuite. The base connection string comes from
// WQ_TEST_CONN_STR, which the test scripts set.

#include "platform/ado/Connection.h"
#include "tests/support/AdminConnection.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace wq::test {

class ScratchDatabaseTest : public ::testing::Test {
protected:
    static std::string& DatabaseName() {
        static std::string name;
        return name;
    }
    // The base string with the scratch database appended, as a site string is built.
    static std::string ConnectionStringFor() { return BaseConnectionString() + "Database=" + DatabaseName() + ";"; }

    static void SetUpTestSuite() {
        if (BaseConnectionString().empty()) {
            return; // each test then fails in SetUp
        }
        // Each test's SetUp makes the database afresh.
        DatabaseName() = "wq_adotest_" + std::to_string(::getpid());
    }
    static void TearDownTestSuite() {
        if (DatabaseName().empty() || BaseConnectionString().empty()) {
            return;
        }
        AdminConnection().Exec("DROP DATABASE IF EXISTS " + DatabaseName());
    }

    void SetUp() override {
        // A failure, not a skip: a test run without its server must not pass.
        ASSERT_FALSE(BaseConnectionString().empty()) << "WQ_TEST_CONN_STR is not set (run through ./wq test)";
        // Every test starts from an empty scratch database.
        AdminConnection().Exec({"DROP DATABASE IF EXISTS " + DatabaseName(), "CREATE DATABASE " + DatabaseName()});
        connection = std::make_shared<platform::Connection>();
        connection->Open(ConnectionStringFor());
    }

    std::shared_ptr<platform::Connection> connection;
};

} // namespace wq::test
