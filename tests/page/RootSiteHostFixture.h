#pragma once
// The set-up's root site, live: the installation set-up program runs into the test's installation with the root
// site's binding on a free port, and a host in the test process serves what it wrote as wqhost does (the web-server
// configuration store, the page library's runner, the page-hit writer). The installation's databases go before and
// after each test, its error reports before.

#include "tests/host/HostFixture.h"

#include "core/request/installation/Registry.h"
#include "core/search/PageHitWriter.h"
#include "host/MetabaseConfigSource.h"
#include "page/Page.h"
#include "page/runner/WqPageRunner.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/registry/Registry.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace wq::host::testing {

class RootSiteHostTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        installation = test::SiteDatabaseFixture::UseTestInstallation();
        DropInstallationDatabases();
        // the error reports of earlier tests of the process are theirs
        std::filesystem::remove_all(installation + "/errors");
    }
    void TearDown() override {
        HostTest::TearDown();
        if (hits) {
            PageHitWriter::Install(nullptr);
            hits->Stop();
        }
        DropInstallationDatabases();
    }
    static void DropInstallationDatabases() {
        auto& admin = test::SiteDatabaseFixture::Admin();
        for (const std::string& name : admin.Rows("SELECT schema_name FROM information_schema.schemata WHERE "
                                                  "schema_name REGEXP '^wq_([0-9]+|wendquill|logs)$'")) {
            admin.Exec("DROP DATABASE IF EXISTS " + name);
        }
    }
    // The answer to a request line sent as it stands (libcurl would encode or cut what a hostile client sends).
    std::string RawGet(const std::string& target) {
        RawConnection connection(port);
        EXPECT_TRUE(connection.Connected());
        connection.Send("GET " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                        "\r\nConnection: close\r\n\r\n");
        return connection.Receive();
    }
    // The set-up program on the test's installation, its root site bound to this test's port.
    int RunSetup() const {
        const platform::Registry registry;
        registry.SetStringKeyValue(kInstallationKey, "CONN_STR", test::BaseConnectionString());
        registry.SetStringKeyValue(kInstallationKey, "CRYPT_SALT", "Rs12345678901234567890ab");
        registry.SetStringKeyValue(kInstallationKey, "ROOT_BINDING_PORT", std::to_string(port));
        const std::string command = "env -u WQ_CONN_STR -u WQ_REGISTRY WQ_ROOT='" + installation + "' '" +
                                    WQSETUP_PROGRAM + "' '" + test::BaseConnectionString() + "' >'" + installation +
                                    "/setup.out' 2>&1";
        return std::system(command.c_str());
    }
    // The host as wqhost makes it: the store the set-up wrote, the page library's runner, the page-hit writer.
    void StartInstallationHost() {
        page::RegisterClasses();
        platform::asp::PageRunnerRegistry::Register(std::make_shared<page::WqPageRunner>(
            [this](std::string_view description) { errors->Report("RunPage", description); }));
        hits = std::make_shared<PageHitWriter>(test::BaseConnectionString(), [this](std::string_view description) {
            errors->Report("PageHitWriter", description);
        });
        PageHitWriter::Install(hits);
        Host::Options options;
        options.webRoot = installation + "/wwwroot";
        options.connectionString = test::BaseConnectionString();
        options.settings = settings;
        options.source = std::make_shared<MetabaseConfigSource>(installation + "/metabase", Binding{});
        options.errors = errors;
        host = std::make_unique<Host>(std::move(options));
        failures = host->Start();
    }
    // The set-up, then the host serving it: the root site's id and log-on page are known afterwards.
    void StartRootSite() {
        ASSERT_EQ(RunSetup(), 0) << test::FileContents(installation + "/setup.out");
        auto& admin = test::SiteDatabaseFixture::Admin();
        site = admin.Scalar("SELECT siteid FROM wq_wendquill.site WHERE parentsiteid = 0");
        logon = admin.Scalar("SELECT logonfeatureid FROM wq_wendquill.site WHERE siteid = " + site);
        StartInstallationHost();
        ASSERT_THAT(failures, ::testing::IsEmpty());
    }
    // The Host header of the root site's binding.
    std::vector<std::string> RootHost() const { return {"Host: localhost:" + std::to_string(port)}; }

    std::string installation;
    std::shared_ptr<PageHitWriter> hits;
    std::string site;
    std::string logon;
};

} // namespace wq::host::testing
