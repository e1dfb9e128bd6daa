// What every page request does with its visitor: make the current User of the site and read
// AllUserGroups (three SELECTs: his row, his memberships, the groups the rules give a visitor of his
// domain name and address), 10,000 times, against the same three SELECTs run through DB.RunQuery
// with every field of their rows read.
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases
// are made as the tests make them and dropped at the end.

#include "bench/SiteBenchmark.h"
#include "core/request/data/DB.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "tests/support/SiteDatabaseFixture.h"

#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr int kRequests = 10000;
constexpr const char* kDomain = "www.example.com";
constexpr const char* kAddress = "192.0.2.7";

long gUserId = 0;
std::string gOwnGroups;

std::string RowQuery() {
    return "SELECT * FROM wq_91001.security WHERE userid = " + std::to_string(gUserId) + " AND removed = 0;";
}
std::string MembershipQuery() {
    return "SELECT ug.groupid, ug.validfrom, ug.validuntil, gt.groupname, gt.fixedtopgroup FROM wq_91001.usergroup "
           "ug INNER JOIN wq_91001.group_table gt ON ug.groupid = gt.groupid WHERE ug.userid = " +
           std::to_string(gUserId) + " ORDER BY gt.sequence;";
}
std::string VisitorQuery() {
    const std::string excluding = "AND gt.groupid NOT IN(" + gOwnGroups + ") ";
    return "SELECT gt.groupid FROM group_table gt WHERE gt.groupname = 'visitor' " + excluding +
           "UNION SELECT gt.groupid FROM group_table gt INNER JOIN domaingroup dg ON gt.groupid = dg.groupid INNER "
           "JOIN domain d ON dg.domainid = d.domainid INNER JOIN wq_wendquill.domain wqd ON wqd.domainname = "
           "d.domainname AND wqd.siteid = 91001 WHERE dg.domaingrouptype = 0 AND d.domainname = '" +
           std::string(kDomain) + "' " + excluding +
           "UNION SELECT gt.groupid FROM group_table gt INNER JOIN groupguestipaddress ggip ON gt.groupid = "
           "ggip.groupid WHERE ggip.ipaddress = '" +
           kAddress + "' " + excluding + ";";
}

// The fixture databases: the five fixed groups and two of the site's own, a domain rule and a guest
// address, and a user with three memberships; made once.
wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(kSiteId, [] {
        {
            auto master = SiteDatabaseFixture::MasterVisit();
            auto groups = master->UserGroups();
            groups->EnsureGroup_WithSiteId(kSiteId, "webmaster", "Webmaster", true, true);
            groups->EnsureGroup_WithSiteId(kSiteId, "reseller", "Reseller", true, true);
            groups->EnsureGroup_WithSiteId(kSiteId, "owner", "Site Owner", true, true);
            groups->EnsureGroup_WithSiteId(kSiteId, "registeredvisitor", "Registered Visitor", true, false);
            groups->EnsureGroup_WithSiteId(kSiteId, "visitor", "Visitor", true, false);
            groups->EnsureGroup_WithSiteId(kSiteId, "club", "Club", false, false);
            groups->EnsureGroup_WithSiteId(kSiteId, "guests", "Guests", false, false);
        }
        auto& admin = SiteDatabaseFixture::Admin();
        admin.Exec({"INSERT INTO wq_wendquill.domain(siteid, domainname) VALUES(91001, 'www.example.com')",
                    "INSERT INTO wq_91001.domain(domainname) VALUES('www.example.com')",
                    "INSERT INTO wq_91001.domaingroup(domainid, groupid) SELECT d.domainid, g.groupid FROM "
                    "wq_91001.domain d, wq_91001.group_table g WHERE g.groupname = 'club'",
                    "INSERT INTO wq_91001.groupguestipaddress(groupid, ipaddress) SELECT groupid, '192.0.2.7' FROM "
                    "wq_91001.group_table WHERE groupname = 'guests'",
                    "INSERT INTO wq_91001.security(username, password, firstname, lastname, created) VALUES("
                    "'ann@example.com', 'abcdefghijklm', 'Ann', 'Able', NOW())",
                    "INSERT INTO wq_91001.usergroup(userid, groupid, validfrom, validuntil) SELECT s.userid, "
                    "g.groupid, '2000-01-01', '3000-01-01' FROM wq_91001.security s, wq_91001.group_table g WHERE "
                    "g.groupname IN('owner', 'registeredvisitor')",
                    "INSERT INTO wq_91001.usergroup(userid, groupid, validfrom, validuntil) SELECT s.userid, "
                    "g.groupid, '2000-01-01', '2001-01-01' FROM wq_91001.security s, wq_91001.group_table g WHERE "
                    "g.groupname = 'club'"});
        gUserId = std::stol(admin.Scalar("SELECT userid FROM wq_91001.security"));
        gOwnGroups = "0," + admin.Scalar("SELECT GROUP_CONCAT(groupid ORDER BY sequence) FROM wq_91001.group_table "
                                         "WHERE groupname IN('owner', 'registeredvisitor')");
    });
}

void BM_CurrentUserEntity(benchmark::State& state) {
    auto& visit = Visit();
    auto users = visit->Users();
    std::size_t length = 0;
    for (auto _ : state) {
        auto user = users->GetUser(kSiteId, gUserId, kDomain, kAddress);
        length += user->AllUserGroups().size();
        user->ShutDown();
    }
    benchmark::DoNotOptimize(length);
    if (visit->IsShutDown()) {
        state.SkipWithError("the visit shut down");
    }
}

void BM_ThreeQueriesThroughDb(benchmark::State& state) {
    auto& visit = Visit();
    auto db = visit->SiteDB();
    const std::string row = RowQuery();
    const std::string memberships = MembershipQuery();
    const std::string visitor = VisitorQuery();
    wq::bench::RunBareQueries(state, *db, {row, memberships, visitor});
    if (visit->IsShutDown()) {
        state.SkipWithError("the visit shut down");
    }
}

BENCHMARK(BM_ThreeQueriesThroughDb)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurrentUserEntity)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return wq::bench::RunSiteBenchmarks(argc, argv);
}
