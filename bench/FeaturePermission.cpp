// What a page request does when it first asks whether its user may do something on its feature:
// the first User.HasPermission of a feature whose permission set exists (the feature's component
// read, the set's id looked up, the user's granted permissions read into the dictionary), 10,000
// times, against the same three SELECTs run through DB.RunQuery with every field of their rows
// read. The user is made and his groups read outside the measured part, as a page has its user
// before it asks.
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases
// are made as the tests make them, with the installed security defaults of component 400, and
// dropped at the end.

#include "bench/SiteBenchmark.h"
#include "core/common/Common.h"
#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/features/Templates.h"
#include "core/request/data/DB.h"
#include "core/styles/Permissions.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "tests/support/SiteDatabaseFixture.h"

#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr long kSiteFeatureId = 1;
constexpr long kFeatureId = 7;
constexpr long kComponentId = 400;
constexpr int kRequests = 10000;

const std::string kFeatureQuery = "SELECT feature.* FROM wq_91001.feature WHERE featureid=7;";
const std::string kCacheIdQuery = "SELECT cache.cacheid FROM wq_91001.cache INNER JOIN wq_91001.featurecache ON "
                                  "featurecache.cacheid=cache.cacheid WHERE featurecache.featureid=7 AND "
                                  "cache.componentid=400 AND cache.type=2;";
std::string dictionaryQuery;
long userId = 0;

// The fixture databases: a site feature owning the permissions template of component 400, a
// top-level page of it whose set is built once here, and an owner.
wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(
        kSiteId,
        [] {
            auto& admin = SiteDatabaseFixture::Admin();
            admin.Exec(
                {"INSERT INTO wq_91001.group_table(groupname, displayname, sequence) VALUES('owner', 'Site Owner', "
                 "1), ('visitor', 'Visitor', 2)",
                 "UPDATE wq_wendquill.site SET sitefeatureid = 1 WHERE siteid = 91001",
                 "INSERT INTO wq_91001.feature(featureid, featurename, componentid, mandatory) VALUES(1, 'Site', 0, "
                 "-1)",
                 "INSERT INTO wq_91001.feature(featureid, featurename, componentid, componentfile) VALUES(7, 'Home', "
                 "400, 'text.wq')",
                 "INSERT INTO wq_91001.navigation(featureid, ancestors, level, sequence) VALUES(7, ',0,1,', 1, 1)",
                 "INSERT INTO wq_91001.security(username, password, created) VALUES('ann@example.com', "
                 "'abcdefghijklm', NOW())",
                 "INSERT INTO wq_91001.usergroup(userid, groupid, validfrom, validuntil) SELECT s.userid, g.groupid, "
                 "'2000-01-01', '3000-01-01' FROM wq_91001.security s, wq_91001.group_table g WHERE g.groupname = "
                 "'owner'"});
            userId = std::stol(admin.Scalar("SELECT userid FROM wq_91001.security"));
        },
        [](wq::test::ScopedVisit& v) {
            auto component = v->Components()->GetComponent(kComponentId);
            const long templateId = v->Permissions()->CreateTemplate(kSiteId, *component);
            v->Templates()->SetFeatureTemplate_WithSiteId(kSiteId, kSiteFeatureId, kComponentId, templateId,
                                                          wq::SettingType::Permissions);
            const long cacheId = v->Permissions()->GetPermissionCacheId(kFeatureId, kComponentId, kComponentId);
            auto user = v->Users()->GetUser(kSiteId, userId);
            dictionaryQuery =
                "SELECT DISTINCT gp.overgroupid, p.permissionname, p.implicit FROM cachegrantpermission cgp "
                "INNER JOIN grantpermission gp ON cgp.grantpermissionid = gp.grantpermissionid "
                "INNER JOIN permission p ON gp.permissionid = p.permissionid WHERE cgp.cacheid = " +
                std::to_string(cacheId) + " AND gp.deny = 0 AND gp.groupid IN (" +
                wq::Common::CleanIdList(user->AllUserGroups(), "0") + ");";
            user->ShutDown();
        });
}

void BM_FirstHasPermissionOfAFeature(benchmark::State& state) {
    auto& visit = Visit();
    auto users = visit->Users();
    long granted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto user = users->GetUser(kSiteId, userId);
        user->AllUserGroups(); // the page's user, with his groups read
        state.ResumeTiming();
        granted += user->HasPermission(kFeatureId, "Edit Style") ? 1 : 0;
        state.PauseTiming();
        user->ShutDown();
        state.ResumeTiming();
    }
    if (visit->IsShutDown() || granted != kRequests) {
        state.SkipWithError("the permission was not granted");
    }
}

void BM_ThreeQueriesThroughDb(benchmark::State& state) {
    auto& visit = Visit();
    wq::bench::RunBareQueries(state, *visit->SiteDB(), {kFeatureQuery, kCacheIdQuery, dictionaryQuery});
}

BENCHMARK(BM_ThreeQueriesThroughDb)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstHasPermissionOfAFeature)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return wq::bench::RunSiteBenchmarks(argc, argv);
}
