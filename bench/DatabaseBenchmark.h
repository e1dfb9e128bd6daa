#pragma once
// What the benchmarks of the private database server share: reading every field of a record set
// as the code under test would, and a main that runs the benchmarks and then cleans up.

#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "tests/support/TestServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace wq::bench {

// Every field of every remaining row (their kinds summed, so that nothing is optimised away).
inline std::size_t ReadEveryField(platform::Recordset& rs) {
    std::size_t kinds = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        auto& fields = rs.Fields();
        for (long i = 0; i < fields.Count(); ++i) {
            kinds += static_cast<std::size_t>(fields[static_cast<std::size_t>(i)].Value().Type());
        }
    }
    return kinds;
}

// The comparison of an entity benchmark: the statements the entity sends, run bare through
// DB.RunQuery on every iteration with every field of their rows read.
template <class Db> void RunBareQueries(benchmark::State& state, Db& db, const std::vector<std::string>& queries) {
    std::size_t kinds = 0;
    for (auto _ : state) {
        for (const std::string& query : queries) {
            auto rs = db.RunQuery(query);
            kinds += ReadEveryField(*rs);
            rs->Close();
        }
    }
    benchmark::DoNotOptimize(kinds);
}

// Runs the benchmarks named on the command line (through `reporter` when given), then `cleanup` (whose failures are
// ignored); 1 when the server is not given (WQ_TEST_CONN_STR) or a benchmark raised.
inline int RunDatabaseBenchmarks(int argc, char** argv, const std::function<void()>& cleanup,
                                 benchmark::BenchmarkReporter* reporter = nullptr) {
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
        if (reporter) {
            benchmark::RunSpecifiedBenchmarks(reporter);
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "error %ld: %s\n", e.Number(), e.Description().c_str());
        rc = 1;
    }
    benchmark::Shutdown();
    try {
        cleanup();
    } catch (...) {
    }
    return rc;
}

} // namespace wq::bench
