#pragma once
// The site a database benchmark program works on: the master database and one site, made on first
// use with the program's own rows, a visit of the site kept for the whole run, and a main that
// ends the visit and drops both databases.

#include "bench/DatabaseBenchmark.h"
#include "tests/support/SiteDatabaseFixture.h"

#include <functional>
#include <optional>

namespace wq::bench {
namespace detail {

inline std::optional<test::ScopedVisit>& BenchmarkVisit() {
    static std::optional<test::ScopedVisit> visit;
    return visit;
}

inline long& BenchmarkSiteId() {
    static long siteId = 0;
    return siteId;
}

} // namespace detail

// The visit of site `siteId`. The first call makes the master database and the site, runs
// `prepare` (the program's rows), starts the visit and runs `ready` on it (what needs the visit,
// such as sets built once); later calls return the same visit.
inline test::ScopedVisit& SiteBenchmarkVisit(long siteId, const std::function<void()>& prepare,
                                             const std::function<void(test::ScopedVisit&)>& ready = {}) {
    auto& visit = detail::BenchmarkVisit();
    if (!visit) {
        test::SiteDatabaseFixture::CreateMasterDatabase();
        test::SiteDatabaseFixture::CreateSite(siteId);
        detail::BenchmarkSiteId() = siteId;
        if (prepare) {
            prepare();
        }
        visit.emplace(test::SiteDatabaseFixture::SiteVisit(siteId));
        if (ready) {
            ready(*visit);
        }
    }
    return *visit;
}

// Runs the benchmarks named on the command line (through `reporter` when given), then ends the visit and drops the
// site and the master database.
inline int RunSiteBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr) {
    return RunDatabaseBenchmarks(
        argc, argv,
        [] {
            detail::BenchmarkVisit().reset();
            if (detail::BenchmarkSiteId() != 0) {
                test::SiteDatabaseFixture::DropSite(detail::BenchmarkSiteId());
            }
            test::SiteDatabaseFixture::DropMasterDatabase();
        },
        reporter);
}

} // namespace wq::bench
