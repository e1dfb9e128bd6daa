#pragma once
// What the benchmark programs share: reading every field of a row as the entities do, and the main
// that runs the benchmarks named on the command line and then removes what they made.

#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "tests/support/TestServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

namespace wq::bench {

// Every field of the current row, read (the sum of their types keeps the reads from being optimised away).
inline std::size_t ReadRow(platform::Recordset& rs) {
    std::size_t kinds = 0;
    auto& fields = rs.Fields();
    for (long i = 0; i < fields.Count(); ++i) {
        kinds += static_cast<std::size_t>(fields[static_cast<std::size_t>(i)].Value().Type());
    }
    return kinds;
}

// Runs the benchmarks, then cleanUp (whose failures are not reported). needsServer: refuses to run
// without WQ_TEST_CONN_STR (./wq bench sets it).
inline int RunBenchmarks(int argc, char** argv, bool needsServer, const std::function<void()>& cleanUp) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (needsServer && test::BaseConnectionString().empty()) {
        std::fprintf(stderr, "WQ_TEST_CONN_STR is not set\n");
        return 1;
    }
    int rc = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const Error& e) {
        std::fprintf(stderr, "error %ld: %s\n", e.Number(), e.Description().c_str());
        rc = 1;
    }
    benchmark::Shutdown();
    try {
        cleanUp();
    } catch (...) {
    }
    return rc;
}

} // namespace wq::bench
