// What a sale view of 20 offers asks of the shop: the stock that unexpired baskets hold of each of its 20 stock
// records (OrderProcessorFeatures.GetFormRecordQuantityInCarts, one SELECT a record), over 10,000 order lines in
// 2,000 baskets (a third of them lapsed), against the same 20 SELECTs hand-written through the same DB with their
// field read. The query cache is off, so every read goes to the server. Goal: at most 1.3 (CPU time of the client).
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases are made as the
// tests make them, the shop tables by the manager, and dropped at the end.

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/QueryCache.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "bench/RatioReporter.h"
#include "bench/SiteBenchmark.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr long kStockField = 5;
constexpr long kRecords = 20;
constexpr long kBaskets = 2000;
constexpr long kLines = 10000;

std::string N(long value) {
    return std::to_string(value);
}

wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(kSiteId, {}, [](wq::test::ScopedVisit& visit) {
        visit->Features()->OrderProcessorFeatures()->CreateTables(kSiteId);
        auto& admin = SiteDatabaseFixture::Admin();
        const std::string db = "wq_" + N(kSiteId);
        std::string baskets;
        for (long b = 1; b <= kBaskets; ++b) {
            // every third basket has lapsed
            baskets += std::string(baskets.empty() ? "" : ",") + "(" + N(b) + ", 1, " +
                       (b % 3 == 0 ? "NOW() - INTERVAL 1 HOUR" : "NOW() + INTERVAL 1 DAY") + ")";
        }
        admin.Exec("INSERT INTO " + db + ".basket(basketid, featureid, expires) VALUES" + baskets);
        for (long start = 1; start <= kLines; start += 1000) {
            std::string lines, links;
            for (long l = start; l < start + 1000; ++l) {
                lines += std::string(lines.empty() ? "" : ",") + "(" + N(l) + ", " + N((l - 1) % kBaskets + 1) + ", " +
                         N(l % 4 + 1) + ")";
                links += std::string(links.empty() ? "" : ",") + "(" + N(l) + ", " + N(kStockField) + ", " +
                         N(l % kRecords + 1) + ")";
            }
            admin.Exec({"INSERT INTO " + db + ".orderitem(orderitemid, basketid, quantity) VALUES" + lines,
                        "INSERT INTO " + db +
                            ".orderitemquantity(orderitemid, quantityformfieldid, quantityrecordid) "
                            "VALUES" +
                            links});
        }
        wq::QueryCache::Instance().Configure(0, std::chrono::seconds(300));
    });
}

void BM_StockOfTwentyRecordsThroughTheShop(benchmark::State& state) {
    auto& visit = Visit();
    auto shop = visit->Features()->OrderProcessorFeatures();
    long held = 0;
    for (auto _ : state) {
        for (long record = 1; record <= kRecords; ++record) {
            held += shop->GetFormRecordQuantityInCarts(kStockField, record);
        }
    }
    benchmark::DoNotOptimize(held);
    if (visit->IsShutDown() || held <= 0) {
        state.SkipWithError("the stock was not read");
    }
}

void BM_TwentyHandWrittenSelects(benchmark::State& state) {
    auto& visit = Visit();
    auto db = visit->SiteDB();
    long held = 0;
    for (auto _ : state) {
        const std::string now = wq::Common::SqlDateTime(wq::platform::Variant(wq::platform::Now()));
        for (long record = 1; record <= kRecords; ++record) {
            auto rs = db->RunQuery("SELECT SUM(oi.quantity) AS quantity FROM basket b INNER JOIN orderitem oi ON "
                                   "b.basketid = oi.basketid INNER JOIN orderitemquantity oiq ON oi.orderitemid = "
                                   "oiq.orderitemid WHERE b.expires > '" +
                                   now + "' AND oiq.quantityformfieldid = " + N(kStockField) +
                                   " AND oiq.quantityrecordid = " + N(record) + ";");
            const auto& value = rs->Fields()["quantity"].Value();
            held += value.IsNull() ? 0 : wq::platform::CLng(value);
            rs->Close();
        }
    }
    benchmark::DoNotOptimize(held);
    if (held <= 0) {
        state.SkipWithError("the stock was not read");
    }
}

BENCHMARK(BM_TwentyHandWrittenSelects)->Iterations(10)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StockOfTwentyRecordsThroughTheShop)->Iterations(10)->Repetitions(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    wq::bench::RatioReporter reporter({{"shop stock of 20 records / hand-written SELECTs, query cache off",
                                        "BM_StockOfTwentyRecordsThroughTheShop/iterations:10/repeats:3",
                                        "BM_TwentyHandWrittenSelects/iterations:10/repeats:3", 1.3}});
    return wq::bench::RunSiteBenchmarks(argc, argv, &reporter);
}
