#pragma once
// Test support for the upgrade steps: a service locator that hands out one DB and one Databases
// and records the reports a visit would make, an admin connection to the private test server, and a
// snapshot of a database's schema from information_schema for before/after comparisons.

#include "core/request/DB.h"
#include "core/request/Databases.h"
#include "core/request/IUtility.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/TestServer.h"
#include "tests/support/UtilityDouble.h"
#include "tests/update/AdminQueries.h"
#include "update/Schema.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace wq::update::testing {

using wq::test::BaseConnectionString;

class StepsUtility : public wq::test::UtilityDouble {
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
        ASSERT_FALSE(BaseConnectionString().empty()) << "WQ_TEST_CONN_STR is not set (run through ./wq test)";
        admin.Open(BaseConnectionString());
        utility.db = std::make_shared<wq::DB>();
        utility.db->Configure(&utility, BaseConnectionString());
    }
    void TearDown() override {
        if (utility.db) {
            utility.db->ShutDown();
        }
        EXPECT_TRUE(utility.reports.empty()) << utility.reports.front();
    }

    void Exec(const std::string& sql) { admin.Execute(sql); }
    void Exec(std::initializer_list<std::string> statements) {
        for (const std::string& sql : statements) {
            admin.Execute(sql);
        }
    }
    void Recreate(const std::string& db) {
        Exec("DROP DATABASE IF EXISTS " + db);
        Exec("CREATE DATABASE " + db);
    }

    std::vector<std::string> Rows(const std::string& sql) { return QueryRows(admin, sql); }
    std::string Value(const std::string& sql) {
        auto rows = Rows(sql);
        return rows.empty() ? "<no row>" : rows.front();
    }

    std::vector<std::string> Shape(const std::string& db) { return DatabaseShape(admin, db); }

    // "type|default|nullable" of a column, "<missing>" when it is not there.
    std::string Column(const std::string& db, const std::string& table, const std::string& column) {
        auto rows = Rows("SELECT COLUMN_TYPE, IFNULL(COLUMN_DEFAULT, '<none>'), IS_NULLABLE FROM "
                         "information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                         db + "' AND TABLE_NAME = '" + table + "' AND COLUMN_NAME = '" + column + "';");
        return rows.empty() ? "<missing>" : rows.front();
    }
    // The index's columns as "col(sub),col" with "unique " in front of a unique one; "<missing>" when absent.
    std::string Index(const std::string& db, const std::string& table, const std::string& index) {
        auto rows =
            Rows("SELECT NON_UNIQUE, COLUMN_NAME, IFNULL(SUB_PART, 0) FROM information_schema.STATISTICS "
                 "WHERE TABLE_SCHEMA = '" +
                 db + "' AND TABLE_NAME = '" + table + "' AND INDEX_NAME = '" + index + "' ORDER BY SEQ_IN_INDEX;");
        if (rows.empty()) {
            return "<missing>";
        }
        std::string text = rows.front().substr(0, 1) == "0" ? "unique " : "";
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const std::string& row = rows[k];
            const std::size_t a = row.find('|');
            const std::size_t b = row.rfind('|');
            const std::string sub = row.substr(b + 1);
            text += (k ? "," : "") + row.substr(a + 1, b - a - 1) + (sub == "0" ? "" : "(" + sub + ")");
        }
        return text;
    }
    bool TableThere(const std::string& db, const std::string& table) {
        return Value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + db +
                     "' AND TABLE_NAME = '" + table + "';") == "1";
    }

    platform::Connection admin;
    StepsUtility utility;
    Schema schema{&utility};
};

} // namespace wq::update::testing
