#pragma once
// Test support for the upgrade steps: a service locator that hands out one DB and one Databases
// and records the reports a visit would make, and a fixture with the test's own connection to the
// private test server and a probe of the schema for the checks.

#include "core/request/data/DB.h"
#include "tests/support/AdminConnection.h"
#include "tests/support/SchemaProbe.h"
#include "tests/support/TestServer.h"
#include "tests/support/UtilityDouble.h"
#include "update/Schema.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wq::test {

class StepsUtility : public UtilityDouble {
public:
    std::vector<std::string> reports;

    void ReportErrorAndShutDown(std::string_view, std::string_view, std::string_view message, std::string_view,
                                std::string_view description) override {
        reports.push_back(std::string(message) + ": " + std::string(description));
    }
};

class StepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        utility.db = std::make_shared<wq::DB>();
        utility.db->Configure(&utility, BaseConnectionString());
    }
    void TearDown() override {
        if (utility.db) {
            utility.db->ShutDown();
        }
        EXPECT_TRUE(utility.reports.empty()) << utility.reports.front();
    }

    void Recreate(const std::string& db) { admin.Exec({"DROP DATABASE IF EXISTS " + db, "CREATE DATABASE " + db}); }

    AdminConnection admin;
    SchemaProbe probe;
    StepsUtility utility;
    update::Schema schema{&utility};
};

} // namespace wq::test
