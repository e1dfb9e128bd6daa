// What a page request reads of its layout for a visitor: the visible elements by id (two), each
// element's table HTML from the cache, zone 1 of each with the getters the renderer reads, the
// fly-out sheet's file name and the fly-out script of the navigation zone (depth 2, sheet built),
// 2,000 times, against the statements those reads send (taken from the server's general log in
// the same run) run bare through DB.RunQuery with every field of their rows read.
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases
// are made as the tests make them and dropped at the end.

#include "bench/SiteBenchmark.h"
#include "core/features/Features.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/layouts/LayoutZone.h"
#include "core/request/data/DB.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/StatementLog.h"

#include <string>
#include <vector>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr long kLayoutFeatureId = 2;
constexpr int kRequests = 2000;

long userId = 0;
std::string elementIds;
std::vector<std::string> pageStatements;

// One page's layout reads; the length of what they give.
std::size_t PageReads(wq::Visit& visit, wq::User* user) {
    auto layout = visit.Features()->Layout();
    std::size_t length = 0;
    for (auto rs = layout->GetVisibleElementRsById(kLayoutFeatureId, user, elementIds); !rs->Eof(); rs->MoveNext()) {
        const long elementId = wq::platform::CLng(rs->Fields()["elementid"].Value());
        length += layout->GetElement(kLayoutFeatureId, elementId)->GetLayoutHtml().size();
        auto zone = layout->GetZoneByZoneNumber(elementId, 1);
        length += zone->zoneType().size() + zone->NavDirection().size() + zone->NavDivider().size();
        length += static_cast<std::size_t>(zone->textId() + zone->NavDepth() + zone->GetNavStartLevel());
        length += zone->FlyoutCssName().size();
        length += zone->GetFlyoutJs("LOZone" + std::to_string(zone->ZoneId())).size();
    }
    return length;
}

wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(
        kSiteId,
        [] {
            auto& admin = SiteDatabaseFixture::Admin();
            admin.Exec({"UPDATE wq_wendquill.site SET sitefeatureid = 1, layoutfeatureid = 2 WHERE siteid = 91001",
                        "INSERT INTO wq_91001.feature(featureid, featurename, componentid, mandatory) VALUES(1, "
                        "'Site', 0, -1), (2, 'Layout', 300, -1)",
                        "INSERT INTO wq_91001.security(username, password, created) VALUES('ann@example.com', "
                        "'abcdefghijklm', NOW())"});
            userId = std::stol(admin.Scalar("SELECT userid FROM wq_91001.security"));
        },
        [](wq::test::ScopedVisit& v) {
            auto layout = v->Features()->Layout();
            auto left = layout->CreateElement(kLayoutFeatureId, "Left");
            auto top = layout->CreateElement(kLayoutFeatureId, "Top");
            layout->GetZoneByZoneNumber(left->ElementId(), 1)->zoneType("nav");
            auto settings = wq::platform::XmlDocument::Create();
            settings->loadXML("<settings><setting name=\"NavDepth\">2</setting></settings>");
            layout->GetZoneByZoneNumber(left->ElementId(), 1)->UpdateSettings(settings->documentElement().get());
            layout->GetZoneByZoneNumber(top->ElementId(), 1)->zoneType("text");
            elementIds = std::to_string(left->ElementId()) + "," + std::to_string(top->ElementId());
            auto user = v->Users()->GetUser(kSiteId, userId);
            PageReads(*v, user.get()); // builds the caches
            wq::test::StatementLog log(SiteDatabaseFixture::Admin());
            PageReads(*v, user.get());
            for (const std::string& statement : log.Statements("SELECT")) {
                pageStatements.push_back(statement);
            }
            user->ShutDown();
        });
}

void BM_OnePagesLayoutReads(benchmark::State& state) {
    auto& visit = Visit();
    auto user = visit->Users()->GetUser(kSiteId, userId);
    user->AllUserGroups(); // the page's user, with his groups read
    std::size_t length = 0;
    for (auto _ : state) {
        length += PageReads(*visit, user.get());
    }
    benchmark::DoNotOptimize(length);
    if (visit->IsShutDown() || length == 0) {
        state.SkipWithError("the layout was not read");
    }
    state.counters["statements"] = static_cast<double>(pageStatements.size());
}

void BM_TheirStatementsThroughDb(benchmark::State& state) {
    auto& visit = Visit();
    wq::bench::RunBareQueries(state, *visit->SiteDB(), pageStatements);
}

BENCHMARK(BM_TheirStatementsThroughDb)->Iterations(kRequests)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePagesLayoutReads)->Iterations(kRequests)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return wq::bench::RunSiteBenchmarks(argc, argv);
}
