// Reading 100,000 rows of 10 mixed columns: through a Recordset (materialise, walk, read every
// field by name) against a bare mysql_store_result / mysql_fetch_row loop over the same rows.
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it).

#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"

#include "bench/DatabaseBenchmark.h"

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstdlib>
#include <string>

namespace {

using namespace wq::platform;

constexpr const char* Database = "wq_adobench";
constexpr const char* Query = "SELECT id, qty, big, name, price, amount, stamp, note, flag, day FROM rows100k";
// Each entry has to be a column of Query, because BM_Recordset looks fields up by these strings
// while the bare loop goes by index.
const char* const Names[] = {"id", "qty", "big", "name", "price", "amount", "stamp", "note", "flag", "day"};

std::string BaseConnectionString() {
    const char* s = std::getenv("WQ_TEST_CONN_STR");
    return s ? s : "";
}

// Creates the table once per run; the database is dropped when the program ends.
bool PrepareRows() {
    // The static initialiser runs on the first call only, so whichever benchmark comes second
    // reuses the table. If a statement throws, the static stays uninitialised and the next call
    // starts again from the DROP.
    static const bool ready = [] {
        Connection c;
        c.Open(BaseConnectionString());
        c.Execute(std::string("DROP DATABASE IF EXISTS ") + Database);
        c.Execute(std::string("CREATE DATABASE ") + Database);
        // Has to precede the statements below: both rows100k and the sequence table are named
        // without a database.
        c.DefaultDatabase(Database);
        c.Execute("CREATE TABLE rows100k (id INT PRIMARY KEY, qty INT, big BIGINT, name VARCHAR(40), price DOUBLE, "
                  "amount DECIMAL(12,2), stamp DATETIME, note VARCHAR(200), flag TINYINT, day DATE)");
        // Row 7, for example, gets qty 7, big 7000021, price 1, amount 0.07, stamp 00:07 on
        // 2024-01-01, eight repeats of 'note ', flag -1 and day 2000-01-08. Every tenth row has a
        // NULL note, and big outgrows 32 bits in the later rows, so both loops meet nulls and wide
        // integers.
        c.Execute("INSERT INTO rows100k SELECT seq, seq % 1000, seq * 1000003, CONCAT('name number ', seq), "
                  "seq / 7, seq % 100000 / 100, '2024-01-01' + INTERVAL seq MINUTE, "
                  "IF(seq % 10 = 0, NULL, REPEAT('note ', 1 + seq % 8)), -(seq % 2), "
                  "'2000-01-01' + INTERVAL (seq % 9000) DAY FROM seq_1_to_100000");
        return true;
    }();
    return ready;
}

void DropRows() {
    if (BaseConnectionString().empty())
        return;
    Connection c;
    c.Open(BaseConnectionString());
    c.Execute(std::string("DROP DATABASE IF EXISTS ") + Database);
}

void BM_BareFetchRow(benchmark::State& state) {
    if (BaseConnectionString().empty()) {
        state.SkipWithError("WQ_TEST_CONN_STR is not set");
        return;
    }
    PrepareRows();
    const ConnectionString cs(BaseConnectionString());
    MYSQL* mysql = mysql_init(nullptr);
    // Options take effect at connect time, so this comes before mysql_real_connect.
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const std::string server = cs.Server().empty() ? "localhost" : cs.Server();
    // Port 0 and a null socket leave the choice to the client library's defaults.
    if (!mysql_real_connect(mysql, server.c_str(), cs.User().c_str(), cs.Password().c_str(), Database,
                            cs.Port().value_or(0), cs.Socket().empty() ? nullptr : cs.Socket().c_str(),
                            CLIENT_FOUND_ROWS)) {
        state.SkipWithError(mysql_error(mysql));
        mysql_close(mysql);
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        mysql_real_query(mysql, Query, std::char_traits<char>::length(Query));
        // Pulls the whole result into client memory, so the fetches below no longer wait for the
        // server; the transfer is still inside the timed iteration.
        MYSQL_RES* result = mysql_store_result(mysql);
        const unsigned fields = mysql_num_fields(result);
        unsigned long total = 0;
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            // The lengths belong to the row just fetched and must be asked for again after each
            // fetch. A NULL column has a null pointer and length 0.
            const unsigned long* lengths = mysql_fetch_lengths(result);
            for (unsigned f = 0; f < fields; ++f) {
                benchmark::DoNotOptimize(row[f]);
                total += lengths[f];
            }
            ++rows;
        }
        benchmark::DoNotOptimize(total);
        mysql_free_result(result);
    }
    // rows runs over all iterations, so three passes give 300,000 and the rate comes out per row.
    state.SetItemsProcessed(static_cast<std::int64_t>(rows));
    mysql_close(mysql);
}

void BM_Recordset(benchmark::State& state) {
    if (BaseConnectionString().empty()) {
        state.SkipWithError("WQ_TEST_CONN_STR is not set");
        return;
    }
    PrepareRows();
    Connection c;
    // Database= is appended directly, so the base string has to end with a semicolon.
    c.Open(BaseConnectionString() + "Database=" + Database + ";");
    std::size_t rows = 0;
    for (auto _ : state) {
        auto rs = c.Execute(Query);
        // Taken once per recordset and reused after every MoveNext, so the lookups below rely on
        // it following the current row.
        auto& fields = rs->Fields();
        std::size_t kinds = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            for (const char* name : Names)
                kinds += static_cast<std::size_t>(fields[name].Value().Type());
            ++rows;
        }
        benchmark::DoNotOptimize(kinds);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(rows));
}

BENCHMARK(BM_BareFetchRow)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Recordset)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    return wq::bench::RunDatabaseBenchmarks(argc, argv, [] { DropRows(); });
}
