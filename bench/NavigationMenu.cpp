// What every page with a menu does: Navigation.GetLayoutSiteDom of two levels for an anonymous
// visitor on a site of 200 pages (20 top-level sections of 9 pages each, every computed set built),
// 2,000 times, against every statement the call sends (taken from the server's general log of one
// call in the same run) sent bare through DB.RunQuery with every field of their rows read.
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases
// are made as the tests make them and dropped at the end.

#include "core/features/Navigation.h"
#include "core/request/data/DB.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/StatementLog.h"

#include "bench/SiteBenchmark.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr int kSections = 20;
constexpr int kPagesPerSection = 9;
constexpr int kRequests = 2000;
constexpr long kListed = kSections * (kPagesPerSection + 1);

std::shared_ptr<wq::User> visitor;
std::vector<std::string> statements;

std::shared_ptr<wq::platform::XmlDocument> Menu(wq::test::ScopedVisit& visit) {
    return visit->Navigation()->GetLayoutSiteDom(0, 2, visitor.get(), "View Page", nullptr, "", "", 0, false);
}

long LinkCount(const std::shared_ptr<wq::platform::XmlDocument>& document) {
    return document ? document->selectNodes("//Link").length() : -1;
}

// The site: a site feature, the sections and their pages, one permission set granting the visitor
// group "View Page" and one settings set id on every feature.
void Prepare() {
    auto& admin = SiteDatabaseFixture::Admin();
    admin.Exec({"UPDATE wq_wendquill.site SET sitefeatureid = 1, defaultfeatureid = 2 WHERE siteid = 91001",
                "INSERT INTO wq_91001.feature(featureid, featurename, componentid, mandatory) VALUES(1, 'Site', 0, -1)",
                "INSERT INTO wq_91001.permission(permissionid, permissionname) VALUES(1, 'View Page')",
                "INSERT INTO wq_91001.grantpermission(grantpermissionid, permissionid, groupid) VALUES(1, 1, 0)",
                "INSERT INTO wq_91001.cache(cacheid, type, componentid) VALUES(1, 2, 400)",
                "INSERT INTO wq_91001.cachegrantpermission(cacheid, grantpermissionid) VALUES(1, 1)"});
    long featureId = 1;
    long navigationId = 0;
    for (int s = 1; s <= kSections; ++s) {
        const long section = ++featureId;
        const long sectionNav = ++navigationId;
        admin.Exec("INSERT INTO wq_91001.feature(featureid, featurename, componentid, section) VALUES(" +
                   std::to_string(section) + ", 'Section " + std::to_string(s) + "', 500, -1)");
        admin.Exec("INSERT INTO wq_91001.navigation(navigationid, featureid, parentid, ancestors, level, sequence, "
                   "flyoutlevels) VALUES(" +
                   std::to_string(sectionNav) + ", " + std::to_string(section) + ", 0, ',0," +
                   std::to_string(sectionNav) + ",', 1, " + std::to_string(s) + ", 0)");
        for (int p = 1; p <= kPagesPerSection; ++p) {
            const long page = ++featureId;
            const long pageNav = ++navigationId;
            admin.Exec("INSERT INTO wq_91001.feature(featureid, featurename, componentid) VALUES(" +
                       std::to_string(page) + ", 'Page " + std::to_string(s) + "." + std::to_string(p) + "', 400)");
            admin.Exec("INSERT INTO wq_91001.navigation(navigationid, featureid, parentid, ancestors, level, sequence) "
                       "VALUES(" +
                       std::to_string(pageNav) + ", " + std::to_string(page) + ", " + std::to_string(sectionNav) +
                       ", ',0," + std::to_string(sectionNav) + "," + std::to_string(pageNav) + ",', 2, " +
                       std::to_string(p) + ")");
        }
    }
    admin.Exec("UPDATE wq_91001.feature SET settingcacheid = 1, permissioncacheid = 1");
}

wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(kSiteId, Prepare, [](wq::test::ScopedVisit& visit) {
        visitor = visit->Users()->GetUser(kSiteId, 0);
        (void)visitor->AllUserGroups(); // the page has its user before it renders the menu
        (void)visit->Site()->DefaultFeatureId();
        wq::test::StatementLog log(SiteDatabaseFixture::Admin());
        if (LinkCount(Menu(visit)) != kListed) {
            return;
        }
        statements = log.Statements();
    });
}

void BM_LayoutSiteDomOfTwoLevels(benchmark::State& state) {
    auto& visit = Visit();
    long links = 0;
    for (auto _ : state) {
        if (visit->IsShutDown()) {
            break; // a failed statement ended the visit; its report is printed below
        }
        links += LinkCount(Menu(visit));
    }
    if (visit->IsShutDown()) {
        std::fprintf(stderr, "after %ld links: %s\n", links, SiteDatabaseFixture::ErrorReports().c_str());
    }
    if (visit->IsShutDown() || links != kRequests * kListed) {
        state.SkipWithError("the menu was not built");
    }
    state.counters["statements"] = static_cast<double>(statements.size());
}

void BM_ItsStatementsThroughDb(benchmark::State& state) {
    auto& visit = Visit();
    if (statements.empty()) {
        state.SkipWithError("no statements were logged");
        return;
    }
    wq::bench::RunBareQueries(state, *visit->SiteDB(), statements);
}

BENCHMARK(BM_ItsStatementsThroughDb)->Iterations(kRequests)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutSiteDomOfTwoLevels)->Iterations(kRequests)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return wq::bench::RunSiteBenchmarks(argc, argv);
}
