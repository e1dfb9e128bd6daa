#pragma once
// The main of a benchmark program that works on the site fixture's databases: it needs the private server
// (WQ_TEST_CONN_STR, which ./wq bench sets), runs the benchmarks, and then lets `cleanUp` drop what it made.

#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TestServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <functional>

namespace wq::bench {

inline int RunSiteBenchmarks(int argc, char** argv, long siteId, const std::function<void()>& releaseVisit) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (test::BaseConnectionString().empty()) {
        std::fprintf(stderr, "WQ_TEST_CONN_STR is not set\n");
        return 1;
    }
    int rc = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    try {
        releaseVisit();
        test::SiteDatabaseFixture::DropSite(siteId);
        test::SiteDatabaseFixture::DropMasterDatabase();
    } catch (...) {
    }
    return rc;
}

} // namespace wq::bench
