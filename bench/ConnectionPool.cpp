// What the connection pool saves one visit, without the HTTP host and one at a time: the work of the probe page of
// `./wq bench host` (a Visit of a web request for the site, its site row, one SELECT, ShutDown) and a bare
// connect-query-close, each with the pool (argument 1) and without it (0). Besides the program's own wall and CPU
// time, each reports per iteration the CPU time of the database server ("server_us": every thread of it, so the
// server must have nothing else to do) and the statements it received ("questions").
// Over the server's socket by default; WQ_TEST_CONN_STR naming Server=127.0.0.1 and a Port measures TCP.
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases are made as the
// tests make them and dropped at the end.

#include "platform/ado/ConnectionPool.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/FakeScriptingContext.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "bench/SiteBenchmark.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91004;
constexpr int kVisits = 5000;

// The CPU time the database server has used, user and system, in microseconds.
double ServerCpuMicros() {
    static const std::string statFile = [] {
        std::ifstream pidFile(SiteDatabaseFixture::Admin().Scalar("SELECT @@pid_file"));
        long pid = 0;
        pidFile >> pid;
        return "/proc/" + std::to_string(pid) + "/stat";
    }();
    std::ifstream stat(statFile);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2)); // past the command name, which may hold blanks
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stod(field); // utime, stime
        }
    }
    return ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Questions() {
    return std::stod(SiteDatabaseFixture::Admin().Scalar(
        "SELECT variable_value FROM information_schema.global_status WHERE variable_name = 'QUESTIONS'"));
}

// Runs `visit` once per iteration with the pool's capacity set from the argument, and adds the server counters.
template <class F> void Measure(benchmark::State& state, F visit) {
    wq::bench::SiteBenchmarkVisit(kSiteId, {});
    auto& pool = wq::platform::ConnectionPool::Instance();
    pool.SetCapacity(static_cast<std::size_t>(state.range(0)) * 8);
    visit(); // the pool holds a connection before the first measured visit
    const double questions = Questions();
    const double server = ServerCpuMicros();
    for (auto _ : state) {
        visit();
    }
    state.counters["server_us"] = benchmark::Counter(ServerCpuMicros() - server, benchmark::Counter::kAvgIterations);
    // The question that reads the counter counts itself.
    state.counters["questions"] = benchmark::Counter(Questions() - questions - 1, benchmark::Counter::kAvgIterations);
    pool.SetCapacity(0);
}

void BM_ProbeVisit(benchmark::State& state) {
    auto context = std::make_shared<wq::platform::asp::FakeScriptingContext>();
    long features = 0;
    Measure(state, [&] {
        auto visit = std::make_shared<wq::Visit>();
        visit->OnStartPage(context);
        visit->Configure2(kSiteId);
        if (auto db = visit->SiteDB()) {
            features += db->RunQuery("SELECT COUNT(*) AS n FROM feature;")->RecordCount();
        }
        visit->ShutDown();
    });
    if (features != state.iterations() + 1) {
        state.SkipWithError("a visit did not run its query");
    }
}

void BM_ConnectQueryClose(benchmark::State& state) {
    const std::string connectionString = wq::test::BaseConnectionString() + "Database=wq_" + std::to_string(kSiteId);
    Measure(state, [&] {
        wq::platform::Connection connection;
        connection.Open(connectionString);
        benchmark::DoNotOptimize(connection.Execute("SELECT 1"));
        connection.Close();
    });
}

BENCHMARK(BM_ProbeVisit)->Arg(1)->Arg(0)->Iterations(kVisits)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectQueryClose)->Arg(1)->Arg(0)->Iterations(kVisits)->Repetitions(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return wq::bench::RunSiteBenchmarks(argc, argv);
}
