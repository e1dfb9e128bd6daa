// The statement reader, which the data layer runs on every statement the query cache does not answer, over the
// statements of a cold rendering of a text page (bench/data/cold-page-statements.sql, captured from a rendering with
// the query cache off), against a bare scan of the same bytes: memchr for each quote and the statement separator
// (', ", `, ;), the least any reader that tells literals and statements apart must do. Three readings: as the host
// has it (ExamineStatement: the page's texts come again, and their facts are kept), the reading afresh
// (ReadStatement, what a text costs the first time), and the reader as it was before its tokens became views
// (every word copied and upper-cased). After the runs the program prints the ratios; the goal of the first is at
// most 3.
#include "core/request/data/SqlStatement.h"
#include "bench/RatioReporter.h"
#include "tests/core/request/data/SqlStatementOracle.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::vector<std::string>& Statements() {
    static const std::vector<std::string> statements = [] {
        std::ifstream in(WQ_BENCH_DATA "/cold-page-statements.sql");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                lines.push_back(line);
            }
        }
        if (lines.empty()) {
            throw std::runtime_error("no statements in " WQ_BENCH_DATA "/cold-page-statements.sql");
        }
        return lines;
    }();
    return statements;
}

void BM_SqlStatement_BareScan(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& sql : Statements()) {
            for (const char c : {'\'', '"', '`', ';'}) {
                const char* at = sql.data();
                const char* const end = sql.data() + sql.size();
                while (const void* hit = std::memchr(at, c, static_cast<std::size_t>(end - at))) {
                    ++found;
                    at = static_cast<const char*>(hit) + 1;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SqlStatement_BareScan);

void BM_SqlStatement_Examine(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& sql : Statements()) {
            benchmark::DoNotOptimize(wq::ExamineStatement(sql));
        }
    }
}
BENCHMARK(BM_SqlStatement_Examine);

void BM_SqlStatement_ExamineKept(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& sql : Statements()) {
            benchmark::DoNotOptimize(wq::ExamineKeptStatement(sql));
        }
    }
}
BENCHMARK(BM_SqlStatement_ExamineKept);

void BM_SqlStatement_ReadAfresh(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& sql : Statements()) {
            benchmark::DoNotOptimize(wq::ReadStatement(sql));
        }
    }
}
BENCHMARK(BM_SqlStatement_ReadAfresh);

void BM_SqlStatement_CopyingReader(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& sql : Statements()) {
            benchmark::DoNotOptimize(wq::test::OldExamineStatement(sql));
        }
    }
}
BENCHMARK(BM_SqlStatement_CopyingReader);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    wq::bench::RatioReporter reporter({
        {"BM_SqlStatement ExamineStatement (kept) / bare scan", "BM_SqlStatement_Examine", "BM_SqlStatement_BareScan",
         3.0},
        {"BM_SqlStatement ExamineKeptStatement (shared, no copy) / bare scan", "BM_SqlStatement_ExamineKept",
         "BM_SqlStatement_BareScan", 3.0},
        {"BM_SqlStatement read afresh / bare scan", "BM_SqlStatement_ReadAfresh", "BM_SqlStatement_BareScan", 0},
        {"BM_SqlStatement copying reader (before) / bare scan", "BM_SqlStatement_CopyingReader",
         "BM_SqlStatement_BareScan", 0},
        {"BM_SqlStatement read afresh / copying reader (before)", "BM_SqlStatement_ReadAfresh",
         "BM_SqlStatement_CopyingReader", 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
