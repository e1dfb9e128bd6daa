// What a checkout asks of an order whose charges are stale: its total (Order.GetTotalAmount), which loads the row and
// prices two charge groups under the order's lock in one transaction: shipping by value band over one custom region,
// and tax as a percentage of the items and the shipping. Against the same statements hand-written through the same DB
// in one transaction, with the same field reads. The query cache is off, so every read goes to the server. Goal: at
// most 1.3 (CPU time of the client). Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and
// site databases are made as the tests make them, the shop tables by the manager, and dropped at the end.

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/DBCommand.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/data/QueryCache.h"
#include "core/shop/Order.h"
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
using Currency = wq::platform::Currency;

// This number becomes part of the database name (wq_91001) and of the order's lock name. The
// set-up INSERTs take the database name from Db() but spell the row ids out as literals, so a
// change to kShop, kOrder or the row constants below has to be made in those literals too.
constexpr long kSiteId = 91001;
constexpr long kShop = 1;
constexpr long kOrder = 1;
// the rows the set-up makes, by id
constexpr long kShipGroup = 1, kTaxGroup = 2, kShipOption = 1, kTaxOption = 2, kShipCharge = 1, kTaxCharge = 2;
constexpr long kShipRegion = 1, kTaxRegion = 2;

std::string N(long value) {
    return std::to_string(value);
}

std::string Db() {
    return "wq_" + N(kSiteId);
}

// The set-up runs in a fixed order: tables, rows, cache setting, then one pricing of the order.
// That last call serves both benchmarks, because it leaves the chosen options and the chosen
// region in the database. The hand-written statements read those choices but never insert them.
wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(kSiteId, {}, [](wq::test::ScopedVisit& visit) {
        visit->Features()->OrderProcessorFeatures()->CreateTables(kSiteId);
        auto& admin = SiteDatabaseFixture::Admin();
        const std::string db = Db() + ".";
        // Three item lines of type 1, and two groups that both apply to that type; the link row
        // (2, 1) makes Tax apply to Shipping as well. Mainland has a price of 9.00 and also a
        // value band from 0 at 4.95. The expected total contains the 4.95, so pricing from the
        // region's own price would fail the final check. The 17.50 of AllRegionEntry is used as a
        // percentage, not as an amount.
        admin.Exec({"INSERT INTO " + db + "customerorder(orderid, featureid, currencyid) VALUES(1, 1, 1)",
                    "INSERT INTO " + db + "orderitem(orderid, price, quantity, itemtypeid) VALUES(1, 40.00, 2, 1), "
                                          "(1, 12.50, 1, 1), (1, 3.99, 5, 1)",
                    "INSERT INTO " + db + "chargegroup(groupid, featureid, name, sequence) VALUES(1, 1, 'Shipping', "
                                          "1), (2, 1, 'Tax', 2)",
                    "INSERT INTO " + db + "chargeoption(optionid, groupid, featureid, name, sequence) VALUES(1, 1, "
                                          "1, 'Courier', 1), (2, 2, 1, 'VAT', 1)",
                    "INSERT INTO " + db + "charge(chargeid, featureid, chargeoptionid, name, type, chargecat, "
                                          "regiontype) VALUES(1, 1, 1, 'Courier', 1, 2, 2), (2, 1, 2, 'VAT', 0, 1, 0)",
                    "INSERT INTO " + db + "chargeregion(chargeregionid, chargeid, name, price, allregionentry) "
                                          "VALUES(1, 1, 'Mainland', 9.00, 0), (2, 2, 'AllRegionEntry', 17.50, -1)",
                    "INSERT INTO " + db + "chargeregionvalueband(chargeregionid, bandstart, price) VALUES(1, 0, 4.95)",
                    "INSERT INTO " + db + "chargegrouptoitemtype(groupid, applytoitemtypeid) VALUES(1, 1), (2, 1)",
                    "INSERT INTO " + db + "chargegrouptochargegroup(groupid, applytogroupid) VALUES(2, 1)"});
        // Both loops send the same SELECT texts again while rows change in between, so a cached
        // answer could be out of date as well as cheaper than a real read.
        wq::QueryCache::Instance().Configure(0, std::chrono::seconds(300));
        // the first total chooses the options and the region; later ones only price
        visit->Features()->OrderProcessorFeatures()->GetOrder(kOrder)->GetTotalAmount();
    });
}

// Clears the flag that marks the stored charge total as current, so that an iteration cannot lean
// on the total stored by the one before. Both benchmarks call it at the top of their loops. The
// UPDATE runs with the clock stopped, which keeps its cost out of both figures.
void MakeStale(benchmark::State& state) {
    state.PauseTiming();
    SiteDatabaseFixture::Admin().Exec("UPDATE " + Db() + ".customerorder SET chargetotalcalculated = 0 WHERE "
                                                         "orderid = 1");
    state.ResumeTiming();
}

// 40.00 x 2 + 12.50 + 3.99 x 5 = 112.45; shipping 4.95; tax 17.5% of 117.40 = 20.545 - 0.005 -> 20.54
constexpr Currency kTotal = Currency::FromScaled(1379400);

// GetOrder is called inside the loop, so loading the order is part of what is timed, while finding
// the shop is not.
void BM_StaleOrderTotalThroughTheOrder(benchmark::State& state) {
    auto& visit = Visit();
    auto shop = visit->Features()->OrderProcessorFeatures();
    Currency total{};
    for (auto _ : state) {
        MakeStale(state);
        total = shop->GetOrder(kOrder)->GetTotalAmount();
    }
    // This looks at the total of the last iteration only. A visit that has been shut down or a
    // wrong total turns the run into an error, so a ratio is not taken from work that was not
    // done.
    if (visit->IsShutDown() || total != kTotal) {
        state.SkipWithError("the total was not priced");
    }
}

// A NULL counts as zero. This matters for the SUM queries: with no matching rows SUM still returns
// one row, whose value is NULL, so the test for Eof in OneMoney does not catch that case.
Currency Money(wq::platform::Recordset& rs, const char* field) {
    const auto& value = rs.Fields()[field].Value();
    return value.IsNull() ? Currency{} : wq::platform::CCur(value);
}

// Takes the field from the first row, or zero if there is no row. The amount is copied out before
// the recordset is closed.
Currency OneMoney(wq::DB& db, const std::string& sql, const char* field) {
    auto rs = db.RunQuery(sql);
    const Currency value = rs->Eof() ? Currency{} : Money(*rs, field);
    rs->Close();
    return value;
}

// Steps past all the rows without reading their values. It serves the statements whose answer does
// not steer the hand-written side: they are sent and fetched for their cost, and the code goes on
// the same way whatever they return.
void Run(wq::DB& db, const std::string& sql) {
    auto rs = db.RunQuery(sql);
    while (!rs->Eof()) {
        rs->MoveNext();
    }
    rs->Close();
}

// Plays the pricing as a fixed list of statements. No branch chooses an option or a region, so the
// code holds only for the rows of the set-up and only after the set-up has priced the order once.
// A change in the statements that the order sends has to be repeated here, or the ratio compares
// different work.
void BM_StaleOrderTotalHandWritten(benchmark::State& state) {
    auto& visit = Visit();
    auto db = visit->SiteDB();
    const std::string id = N(kOrder);
    Currency total{};
    for (auto _ : state) {
        MakeStale(state);
        // One time per iteration is used for the validity checks of the groups and for the stored
        // calculation time, so these cannot disagree within one pricing.
        const std::string now = wq::Common::SqlDateTime(wq::platform::Variant(wq::platform::Now()));
        Run(*db, "SELECT co.*, bc.country AS billingcountry, bc.acronym AS billingcountryacronym, sc.country AS "
                 "shippingcountry, sc.acronym AS shippingcountryacronym FROM customerorder co LEFT JOIN "
                 "wq_wendquill.country bc ON co.billingcountryid=bc.countryid LEFT JOIN wq_wendquill.country sc ON "
                 "co.shippingcountryid=sc.countryid WHERE co.orderid=" + id + ";");
        // The sum of the items is read apart from the charges and added at the end. It has to be
        // 112.45 here for the final check to pass.
        const Currency gross = OneMoney(*db, "SELECT grossamount FROM customerorder WHERE orderid=" + id + ";",
                                        "grossamount");
        // The named lock (wq_order_91001_1) is taken before the transaction opens and released
        // after its block has ended. Named locks do not end with a COMMIT, so the lock covers the
        // whole transaction, and the RELEASE_LOCK below is needed. GET_LOCK waits up to 10
        // seconds.
        Run(*db, "SELECT GET_LOCK('wq_order_" + N(kSiteId) + "_" + id + "', 10) AS held;");
        {
            wq::DbTransaction transaction(db, visit.get());
            Run(*db, "SELECT locked, chargetotalcalculated, chargetotal FROM customerorder WHERE orderid = " + id + ";");
            // The three pieces are put together twice, with a different FROM part each time. The
            // LEFT JOIN finds the option that the order has already chosen in a group, and HAVING
            // ... IS NULL keeps only groups without one. As the set-up has chosen options 1 and 2,
            // neither query has a group left to return.
            const std::string groups = "SELECT cg.groupid, cg.sequence, MAX(oco.chargeoptionid) AS chosenoptionid ";
            const std::string rest =
                "INNER JOIN chargeoption co ON cg.groupid = co.groupid LEFT JOIN orderchargeoption oco ON co.optionid "
                "= oco.chargeoptionid AND oco.orderid = " + id + " ";
            // Both ends of the validity period are included. An option with a password takes part
            // only if the order has a row for it in orderpasswordchargeoption.
            const std::string tail = "AND co.featureid = " + N(kShop) + " AND cg.validfrom <= '" + now +
                                     "' AND cg.validuntil >= '" + now +
                                     "' AND (co.password = '' OR co.optionid IN(SELECT opco.optionid FROM "
                                     "orderpasswordchargeoption opco WHERE opco.orderid = " + id +
                                     ")) GROUP BY cg.groupid, cg.sequence HAVING MAX(oco.chargeoptionid) IS NULL "
                                     "ORDER BY sequence;";
            // First way for a group to apply: it is linked to the type of an item in the order.
            Run(*db, groups + "FROM orderitem oi INNER JOIN chargegrouptoitemtype cgtit ON oi.itemtypeid = "
                              "cgtit.applytoitemtypeid INNER JOIN chargegroup cg ON cgtit.groupid = cg.groupid " +
                         rest + "WHERE oi.orderid = " + id + " " + tail);
            // Second way: the group is linked to another group in which the order already has an
            // option. Here Tax is reached through the courier option of Shipping.
            Run(*db, groups + "FROM orderchargeoption oco2 INNER JOIN chargeoption co2 ON co2.optionid = "
                              "oco2.chargeoptionid INNER JOIN chargegrouptochargegroup cgtcg ON co2.groupid = "
                              "cgtcg.applytogroupid INNER JOIN chargegroup cg ON cgtcg.groupid = cg.groupid " +
                         rest + "WHERE oco2.orderid = " + id + " " + tail);
            // Looks for charges that need a region and have none chosen. Charge 1 (regiontype 2)
            // is of this kind but has its region from the set-up; charge 2 (regiontype 0) is left
            // out by the WHERE clause.
            Run(*db, "SELECT c.chargeid, c.regiontype, MAX(ocr.chargeregionid) FROM orderchargeoption oco INNER JOIN "
                     "chargeoption co ON oco.chargeoptionid = co.optionid INNER JOIN charge c ON co.optionid = "
                     "c.chargeoptionid INNER JOIN chargeregion cr ON c.chargeid = cr.chargeid LEFT JOIN "
                     "orderchargeregion ocr ON cr.chargeregionid = ocr.chargeregionid AND ocr.orderid = " + id +
                     " WHERE oco.orderid = " + id +
                     " AND (c.regiontype = 1 OR c.regiontype = 2) AND c.baseregionsoncountries = 0 AND "
                     "cr.allregionentry = 0 GROUP BY c.chargeid HAVING MAX(ocr.chargeregionid) IS NULL;");
            // Looks for chosen options whose group is not yet valid or no longer valid. It is the
            // reverse of the period test in the group queries.
            Run(*db, "SELECT co.optionid FROM orderchargeoption oco INNER JOIN chargeoption co ON oco.chargeoptionid = "
                     "co.optionid INNER JOIN chargegroup cg ON co.groupid = cg.groupid WHERE oco.orderid = " + id +
                     " AND (cg.validfrom > '" + now + "' OR cg.validuntil < '" + now + "');");
            // Looks for chosen options that have lost their reason: no item of a linked type and
            // no chosen option in a linked group. Both options here still have the items of type
            // 1.
            Run(*db, "SELECT oco.chargeoptionid, MAX(oi.itemtypeid), MAX(oco2.chargeoptionid) FROM orderchargeoption "
                     "oco INNER JOIN chargeoption co ON oco.chargeoptionid = co.optionid LEFT JOIN "
                     "chargegrouptoitemtype ctit ON co.groupid = ctit.groupid LEFT JOIN orderitem oi ON "
                     "ctit.applytoitemtypeid = oi.itemtypeid AND oi.orderid = " + id +
                     " LEFT JOIN chargegrouptochargegroup cgtcg ON co.groupid = cgtcg.groupid LEFT JOIN chargeoption "
                     "co2 ON cgtcg.applytogroupid = co2.groupid LEFT JOIN orderchargeoption oco2 ON co2.optionid = "
                     "oco2.chargeoptionid AND oco2.orderid = " + id + " WHERE oco.orderid = " + id +
                     " GROUP BY oco.chargeoptionid HAVING MAX(oi.itemtypeid) IS NULL AND MAX(oco2.chargeoptionid) IS "
                     "NULL;");
            // The old charges must go before anything is priced. The tax base and the final sum
            // both add up the rows of ordercharge, so a courier row left from the previous
            // iteration would put 4.95 in twice.
            db->ExecuteQuery("DELETE FROM ordercharge WHERE orderid = " + id + ";");
            // The group sequence puts Shipping (1) before Tax (2). The hand-written code below
            // keeps the same order by its layout, because the tax needs the shipping row to exist.
            Run(*db, "SELECT DISTINCT cg.groupid, co.optionid, c.* FROM orderchargeoption oco INNER JOIN chargeoption "
                     "co ON oco.chargeoptionid = co.optionid INNER JOIN chargegroup cg ON co.groupid = cg.groupid "
                     "INNER JOIN charge c ON co.optionid = c.chargeoptionid WHERE oco.orderid = " + id +
                     " ORDER BY cg.sequence;");
            // The amount a charge is worked out on: the items its group applies to, plus the
            // charges already written for the groups it is linked to. For shipping that is 112.45
            // + 0, as group 1 has no linked group. For tax it is 112.45 + 4.95 = 117.40, but only
            // once the shipping row has been written.
            const auto base = [&](long charge) {
                const std::string c = N(charge);
                const Currency items = OneMoney(
                    *db,
                    "SELECT SUM(oi.price * oi.quantity) AS total FROM orderitem oi INNER JOIN chargegrouptoitemtype "
                    "cgtit ON oi.itemtypeid = cgtit.applytoitemtypeid INNER JOIN chargeoption co ON cgtit.groupid = "
                    "co.groupid INNER JOIN charge c ON c.chargeoptionid = co.optionid WHERE c.chargeid = " + c +
                        " AND oi.orderid = " + id + ";",
                    "total");
                const Currency linked = OneMoney(
                    *db,
                    "SELECT SUM(oc.chargeamount) AS total FROM ordercharge oc INNER JOIN chargeoption co ON "
                    "oc.chargeoptionid = co.optionid INNER JOIN chargegrouptochargegroup cgtcg ON co.groupid = "
                    "cgtcg.applytogroupid INNER JOIN chargeoption co2 ON cgtcg.groupid = co2.groupid INNER JOIN "
                    "charge c ON co2.optionid = c.chargeoptionid WHERE c.chargeid = " + c + " AND oc.orderid = " +
                        id + ";",
                    "total");
                return items + linked;
            };
            // Inserts one row into ordercharge. The type, category and option passed in repeat the
            // values that the set-up gave the charge, so they must be changed together.
            const auto write = [&](long charge, const char* name, Currency amount, long type, long cat, long option) {
                wq::InsertUpdateQueryBuilder builder;
                builder.Configure(visit.get());
                builder.TableName("ordercharge");
                builder.AddLongUpdateParam("orderid", kOrder);
                builder.AddLongUpdateParam("chargeid", charge);
                builder.AddStringUpdateParam("name", name);
                builder.AddCurrencyUpdateParam("chargeamount", amount);
                builder.AddLongUpdateParam("chargetype", type);
                builder.AddLongUpdateParam("chargecat", cat);
                builder.AddLongUpdateParam("chargeoptionid", option);
                builder.ExecuteInsertQuery(*db);
                builder.ShutDown();
            };
            // shipping: the band of its custom region below the base
            const Currency shipBase = base(kShipCharge);
            auto command = visit->DataBases()->GetCommand();
            // Sorted downwards, the first row is the highest band that starts below the base: with
            // 112.45 the band from 0, at 4.95. The comparison is strict, so a base equal to the
            // start of a band falls into the band beneath it, and a base of zero finds no band.
            // The join to orderchargeregion also means that no chosen region gives no row, and so
            // a shipping of zero.
            command->SetQuery("SELECT cr.itemthreshhold, crvb.price FROM chargeregion cr INNER JOIN orderchargeregion "
                              "ocr ON cr.chargeregionid = ocr.chargeregionid INNER JOIN chargeregionvalueband crvb ON "
                              "cr.chargeregionid = crvb.chargeregionid WHERE cr.chargeid = " + N(kShipCharge) +
                              " AND ocr.orderid = " + id + " AND crvb.bandstart < ? ORDER BY crvb.bandstart DESC ;");
            command->AddCurrencyInputParam(shipBase);
            auto rs = command->RunQuery(*db);
            const Currency shipping = rs->Eof() ? Currency{} : Money(*rs, "price");
            rs->Close();
            command->ShutDown();
            // This has to come before base(kTaxCharge), which reads the row back from the table.
            write(kShipCharge, "Courier", shipping, 1, 2, kShipOption);
            // tax: a percentage of the items and the shipping
            const Currency taxBase = base(kTaxCharge);
            const Currency percent = OneMoney(*db,
                                              "SELECT cr.itemthreshhold, cr.price FROM chargeregion cr WHERE "
                                              "cr.chargeid = " + N(kTaxCharge) + " AND cr.allregionentry = -1 ;",
                                              "price");
            // Both factors are in ten-thousandths: 175000 x 1174000 = 205450000000, where
            // 100000000 is one hundredth of the currency unit. So the tax is 2054.5 hundredths,
            // and taking off 500000 (0.005 of a hundredth) moves this exact half just below the
            // half. The 128-bit type leaves room for the product of two large scaled amounts.
            const __int128 product = static_cast<__int128>(percent.scaled) * taxBase.scaled - 500000;
            // Adding half a hundredth before the truncating division rounds to the nearest:
            // 205449500000 + 50000000 = 205499500000, which gives 2054. Without the subtraction
            // above it would be 2055.
            const __int128 hundredths = (product + 50000000) / 100000000; // no exact halves in this order
            // From hundredths back to ten-thousandths: 2054 x 100 = 205400, which is 20.54.
            const Currency tax = Currency::FromScaled(static_cast<std::int64_t>(hundredths * 100));
            write(kTaxCharge, "VAT", tax, 0, 1, kTaxOption);
            db->ExecuteQuery("UPDATE customerorder SET chargecalculationtime = '" + now + "' WHERE orderid = " + id +
                             ";");
            // The total is summed from the rows just written, 4.95 + 20.54 = 25.49, and not from
            // the variables in memory.
            const Currency charges =
                OneMoney(*db, "SELECT SUM(chargeamount) AS total FROM ordercharge WHERE orderid = " + id + ";", "total");
            // The sum and the flag that declares it current are stored by one UPDATE, inside the
            // same transaction as the charge rows.
            wq::InsertUpdateQueryBuilder store;
            store.Configure(visit.get());
            store.TableName("customerorder");
            store.WhereClause("orderid = " + id);
            store.AddCurrencyUpdateParam("chargetotal", charges);
            store.AddBoolUpdateParam("chargetotalcalculated", true);
            store.ExecuteUpdateQuery(*db);
            store.ShutDown();
            transaction.Commit();
            // 112.45 + 25.49 = 137.94, the value of kTotal.
            total = gross + charges;
        }
        Run(*db, "SELECT RELEASE_LOCK('wq_order_" + N(kSiteId) + "_" + id + "') AS released;");
    }
    (void)kShipGroup, (void)kTaxGroup, (void)kShipRegion, (void)kTaxRegion;
    if (visit->IsShutDown() || total != kTotal) {
        state.SkipWithError("the total was not priced");
    }
}

// The counts are fixed, and they appear in the names under which the library reports the runs. The
// names given to the reporter in main contain the same 50 and 3, so the numbers must be changed in
// both places.
BENCHMARK(BM_StaleOrderTotalHandWritten)->Iterations(50)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaleOrderTotalThroughTheOrder)->Iterations(50)->Repetitions(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The first name is the measured side, the second the one it is divided by, and 1.3 is the
    // goal for the ratio.
    wq::bench::RatioReporter reporter({{"stale order total with two charge groups / hand-written statements, query "
                                        "cache off",
                                        "BM_StaleOrderTotalThroughTheOrder/iterations:50/repeats:3",
                                        "BM_StaleOrderTotalHandWritten/iterations:50/repeats:3", 1.3}});
    return wq::bench::RunSiteBenchmarks(argc, argv, &reporter);
}
