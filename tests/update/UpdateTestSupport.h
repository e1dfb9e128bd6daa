#pragma once
// Shared set-up of the update tests: the private test server through WQ_TEST_CONN_STR (also given
// to the visits as the installation's connection string), a scratch installation root for the
// error logs, the component registered with the class factory, and a fixture that starts and ends
// every test without a master database.

#include "core/request/visit/Visit.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/TestServer.h"
#include "tests/update/AdminQueries.h"
#include "update/Update.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace wq::update::testing {

using wq::test::BaseConnectionString;

// Once per binary: the environment every visit of the tests reads.
inline const std::string& TestRoot() {
    static const std::string root = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "wq-update-test-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            folder = std::filesystem::temp_directory_path().string();
        }
        ::setenv("WQ_ROOT", folder.c_str(), 1);
        ::unsetenv("WQ_REGISTRY");
        ::setenv("WQ_CONN_STR", BaseConnectionString().c_str(), 1);
        RegisterClasses();
        std::atexit([] {
            std::error_code ignored;
            if (const char* folder = std::getenv("WQ_ROOT")) {
                std::filesystem::remove_all(folder, ignored);
            }
        });
        return folder;
    }();
    return root;
}

// A connection of the test itself, beside the visit's.
class Admin {
public:
    Admin() { connection_.Open(BaseConnectionString()); }
    void Exec(const std::string& sql) { connection_.Execute(sql); }
    platform::Variant Scalar(const std::string& sql) {
        auto rs = connection_.Execute(sql);
        if (rs->State() != platform::adStateOpen || rs->Eof()) {
            return platform::Variant::Null();
        }
        platform::Variant value = rs->Fields()[std::size_t{0}].Value();
        rs->Close();
        return value;
    }
    std::string Text(const std::string& sql) {
        const platform::Variant value = Scalar(sql);
        return value.IsNull() ? std::string("<null>") : platform::CStr(value);
    }
    long Long(const std::string& sql) { return platform::CLng(Scalar(sql)); }
    std::vector<std::string> Rows(const std::string& sql) { return QueryRows(connection_, sql); }
    std::vector<std::string> Shape(const std::string& database) { return DatabaseShape(connection_, database); }

private:
    platform::Connection connection_;
};

// A visit of the tests: background work, no site bound.
inline std::shared_ptr<Visit> NewVisit() {
    auto visit = std::make_shared<Visit>();
    visit->Configure4();
    return visit;
}

// Every test starts and ends without a master database (the tests own the server while they
// hold the database lock).
class MasterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(BaseConnectionString().empty()) << "WQ_TEST_CONN_STR is not set (run through ./wq test)";
        TestRoot();
    }
    void SetUp() override {
        admin = std::make_unique<Admin>();
        admin->Exec("DROP DATABASE IF EXISTS wq_wendquill");
    }
    void TearDown() override {
        for (const auto& visit : visits) {
            if (!visit->IsShutDown()) {
                visit->ShutDown();
            }
        }
        visits.clear();
        admin->Exec("DROP DATABASE IF EXISTS wq_wendquill");
    }
    // A configured component on a new visit.
    std::shared_ptr<Update> NewUpdate() {
        visits.push_back(NewVisit());
        auto update = std::make_shared<Update>();
        update->Configure(visits.back().get());
        return update;
    }
    // A fresh master database made by the component itself.
    void CreateMaster() {
        auto update = NewUpdate();
        ASSERT_TRUE(update->CreateCoreDb());
    }
    // Seed rows of a file, counted as the component reads them (empty lines are skipped).
    static long SeedRows(const std::string& table);

    std::unique_ptr<Admin> admin;
    std::vector<std::shared_ptr<Visit>> visits;
};

inline long MasterTest::SeedRows(const std::string& table) {
    const std::string path = Update().SeedFolder() + "/" + table + "Data.txt";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return -1;
    }
    long rows = 0;
    long length = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
            rows += length > 0 ? 1 : 0;
            length = 0;
        } else if (c != '\r') {
            ++length;
        }
    }
    rows += length > 0 ? 1 : 0;
    std::fclose(f);
    return rows;
}

} // namespace wq::update::testing
