// Every statement of a stale order's total read failed in turn (tests/support/StatementFaultHarness.h), and from
// there on: a fresh visit reads the total of an order whose charges are stale, on a charge system of two groups (tax
// on shipping by a custom region's value band). After each faulted run the stored choices, regions, charge rows,
// total and flag are those put back before the run or those of a complete calculation, never a part of one; and the
// read then succeeds with the total worked out by hand.

#include "tests/support/ShopFixture.h"
#include "tests/support/StatementFaultHarness.h"

#include "core/request/data/StatementFaults.h"
#include "core/shop/Order.h"

#include <gtest/gtest.h>

namespace wq::test {
namespace {

// Runs against the real orders instead of the double the base fixture installs. The test stores a
// charge system in the database and has a fresh visit work out the total from it, so the results
// of a calculation can be compared as rows.
class OrderFaultsTest : public ShopFixtureTest {
protected:
    void SetUp() override {
        ShopFixtureTest::SetUp();
        ShopOrders::Uninstall(); // the real orders
    }
    void TearDown() override {
        // These four tables are emptied outright, not just of this order's rows, so a test that
        // stops early at a failed ASSERT leaves nothing in them either.
        for (const char* table :
             {"ordercharge", "orderchargeoption", "orderchargeregion", "chargeregionvalueband"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        ShopFixtureTest::TearDown();
    }
};

TEST_F(OrderFaultsTest, TheTotalOfAStaleOrder) {
    const std::string db = Db() + ".";
    const long ship = Insert("INSERT INTO " + db + "chargegroup SET featureid = " + N(shop) +
                             ", name = 'Shipping', sequence = 1");
    const long tax = Insert("INSERT INTO " + db + "chargegroup SET featureid = " + N(shop) +
                            ", name = 'Tax', sequence = 2");
    const long courier = Insert("INSERT INTO " + db + "chargeoption(groupid, featureid, name, sequence) VALUES(" +
                                N(ship) + ", " + N(shop) + ", 'Courier', 1)");
    const long vat = Insert("INSERT INTO " + db + "chargeoption(groupid, featureid, name, sequence) VALUES(" + N(tax) +
                            ", " + N(shop) + ", 'VAT', 1)");
    const long shipCharge = Insert("INSERT INTO " + db +
                                   "charge(featureid, chargeoptionid, name, type, chargecat, regiontype) VALUES(" +
                                   N(shop) + ", " + N(courier) + ", 'Courier', 1, 2, 2)");
    const long taxCharge = Insert("INSERT INTO " + db +
                                  "charge(featureid, chargeoptionid, name, type, chargecat, regiontype) VALUES(" +
                                  N(shop) + ", " + N(vat) + ", 'VAT', 0, 1, 0)");
    // The region's own price (9.00) differs on purpose from its value band's (5.00): a calculation
    // that missed the band would come to 109.00 plus 21.80 tax, 130.80 instead of 126.00.
    const long zone = Insert("INSERT INTO " + db + "chargeregion(chargeid, name, price) VALUES(" + N(shipCharge) +
                             ", 'Mainland', 9.00)");
    // Both groups apply to item type 1, the type of the order's only item. The last row applies
    // the tax group to the shipping group as well, which makes the taxed amount 105.00; without it
    // the tax would be 20.00 and the total 125.00.
    Admin().Exec({"INSERT INTO " + db + "chargeregion(chargeid, name, price, allregionentry) VALUES(" + N(taxCharge) +
                      ", 'AllRegionEntry', 20.00, -1)",
                  "INSERT INTO " + db + "chargeregionvalueband(chargeregionid, bandstart, price) VALUES(" + N(zone) +
                      ", 0, 5.00)",
                  "INSERT INTO " + db + "chargegrouptoitemtype(groupid, applytoitemtypeid) VALUES(" + N(ship) +
                      ", 1), (" + N(tax) + ", 1)",
                  "INSERT INTO " + db + "chargegrouptochargegroup(groupid, applytogroupid) VALUES(" + N(tax) + ", " +
                      N(ship) + ")"});
    const long order = Insert("INSERT INTO " + db + "customerorder SET featureid = " + N(shop) + ", currencyid = 1");
    Admin().Exec("INSERT INTO " + db + "orderitem(orderid, price, quantity, itemtypeid) VALUES(" + N(order) +
                 ", 50.00, 2, 1)");
    // 100.00 of items; shipping 5.00 (the band from 0); tax 20% of 105.00 = 21.00
    const std::string expected = "126.0000";

    // Names, amounts and the ids of the options and regions set up above go into the text, but no
    // key of a charge row, so two complete calculations read the same although their rows were
    // inserted anew.
    const auto state = [&] {
        std::string text;
        for (const auto& row : Admin().Rows(
                 "SELECT CONCAT('charge ', name, '=', chargeamount) FROM " + db + "ordercharge WHERE orderid = " +
                 N(order) + " UNION ALL SELECT CONCAT('option ', chargeoptionid) FROM " + db +
                 "orderchargeoption WHERE orderid = " + N(order) +
                 " UNION ALL SELECT CONCAT('region ', chargeregionid) FROM " + db +
                 "orderchargeregion WHERE orderid = " + N(order) +
                 " UNION ALL SELECT CONCAT('total ', chargetotal, ' ', chargetotalcalculated) FROM " + db +
                 "customerorder WHERE orderid = " + N(order))) {
            text += row + "\n";
        }
        return text;
    };
    // Makes the order stale again: the stored results go and both calculated flags are cleared, so
    // the next read has to work the total out instead of returning the stored one.
    const auto prepare = [&] {
        Admin().Exec({"DELETE FROM " + db + "ordercharge WHERE orderid = " + N(order),
                      "DELETE FROM " + db + "orderchargeoption WHERE orderid = " + N(order),
                      "DELETE FROM " + db + "orderchargeregion WHERE orderid = " + N(order),
                      "UPDATE " + db + "customerorder SET chargetotal = 0, chargetotalcalculated = 0, "
                                       "grossamountcalculated = 0 WHERE orderid = " + N(order)});
    };
    prepare();
    const std::string before = state();

    FaultCase request;
    request.name = "the total of a stale order";
    request.prepare = prepare;
    // Each send opens its own visit, so the order is loaded from the database and not taken from
    // an earlier run. A failure can surface as an exception or as a visit that has shut down; both
    // become status 500.
    request.send = [&] {
        FaultAnswer answer;
        try {
            auto visit = ShopVisit();
            const auto total = Manager(*visit)->GetOrder(order)->GetTotalAmount();
            if (visit->IsShutDown()) {
                answer.status = 500;
            } else {
                answer.status = 200;
                // The amount is held in ten-thousandths. 1260000 gives 126 before the point; the
                // remainder 0 plus 10000 is "10000", and dropping its first digit leaves "0000".
                // Adding 10000 keeps leading zeros, so a remainder of 500 prints as "0500".
                answer.body = std::to_string(total.scaled / 10000) + "." + std::to_string(total.scaled % 10000 + 10000).substr(1);
            }
        } catch (const std::exception& e) {
            answer.status = 500;
            answer.body = e.what();
        }
        answer.contentType = answer.status == 200 ? "" : "text/plain";
        return answer;
    };
    // An empty string means success; anything else is the text of the failure.
    request.success = [&](const FaultAnswer& a) {
        return a.status == 200 && a.body == expected ? std::string() : "status " + N(a.status) + ": " + a.body;
    };
    std::string complete;
    // Takes `complete` by reference, as it is filled in only after the first send below; this
    // check must not run before that. EXPECT rather than ASSERT lets the remaining faulted runs go
    // on after a mismatch.
    request.whole = [&] {
        const std::string now = state();
        EXPECT_TRUE(now == before || now == complete) << now;
    };
    // the state of a complete calculation
    request.send();
    complete = state();
    // If the unfaulted read stored nothing, both accepted states would be the same and the sweep
    // would prove nothing, so the test stops here.
    ASSERT_NE(complete, before);
    EXPECT_GT(FailEveryStatement(request), 0);
    // There is no prepare() here before the send: the order is read as the sweep left it, and
    // stale or calculated it must give 126.0000.
    EXPECT_EQ(request.success(request.send()), "");
}

} // namespace
} // namespace wq::test
