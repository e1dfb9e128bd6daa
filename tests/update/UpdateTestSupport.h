#pragma once
// Shared set-up of the update tests: the private test server through WQ_TEST_CONN_STR (also given
// to the visits as the installation's connection string), the temporary installation root of the
// site fixture for the error logs, the component registered with the class factory, and a fixture
// that starts and ends every test without a master database.

#include "core/request/visit/Visit.h"
#include "tests/support/AdminConnection.h"
#include "tests/support/SchemaProbe.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TestServer.h"
#include "update/Update.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace wq::test {

// Once per binary: the environment every visit of the tests reads; the installation folder.
inline std::string TestRoot() {
    return SiteDatabaseFixture::UseTestInstallation();
}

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
        admin = std::make_unique<AdminConnection>();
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
    std::shared_ptr<update::Update> NewUpdate() {
        visits.push_back(NewVisit());
        auto update = std::make_shared<update::Update>();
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

    std::unique_ptr<AdminConnection> admin;
    SchemaProbe probe;
    std::vector<std::shared_ptr<Visit>> visits;
};

inline long MasterTest::SeedRows(const std::string& table) {
    const std::string path = update::Update().SeedFolder() + "/" + table + "Data.txt";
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

} // namespace wq::test
