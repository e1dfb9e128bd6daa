// The order's charges: default options and regions, pruning of choices that no longer hold, the amounts of the
// chosen options' charges by type and region, and the stored charge rows and total.
//
// Money is exact: amounts are Currency (hundredths of hundredths) and products are taken in 128-bit integers; an
// amount beyond what the money columns and Currency hold raises error 6 before anything is stored.
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/DBCommand.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/Order.h"
#include "core/shop/ShopEnums.h"
#include "core/shop/ShopSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <cstdint>
#include <vector>

namespace wq {

using shopsql::Id;

namespace {

constexpr const char* kClassName = "Order";
constexpr long kOrderLockWait = 10; // seconds

using Wide = __int128;

// The largest amount a money column (DECIMAL(17,2)) and Currency both hold, in Currency's scaled units.
constexpr Wide kMaxScaled = INT64_MAX / 100 * 100;

// SUM over no rows returns NULL, which counts as zero here, so callers can add the result without
// a check of their own.
platform::Currency FieldMoney(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? platform::Currency{} : platform::CCur(value);
}

// num / den rounded to the nearest whole number, an exact half to the even one (den > 0).
Wide RoundHalfEven(Wide num, Wide den) {
    // C++ division truncates toward zero and the remainder takes the sign of num, so negative
    // values are first moved to the floor. For -7 / 2, q = -3 and r = -1 become q = -4 and r = 1.
    Wide q = num / den;
    Wide r = num % den;
    if (r < 0) { // floor division
        r += den;
        q -= 1;
    }
    const Wide twice = 2 * r;
    // Doubling the remainder compares it with one half without fractions. 5 / 2 is a tie on the
    // even 2 and stays 2; 7 / 2 is a tie on the odd 3 and becomes 4.
    if (twice > den || (twice == den && (q % 2 != 0))) {
        q += 1;
    }
    return q;
}

// An amount in scaled units as Currency; error 6 when it is beyond the money columns.
platform::Currency Checked(Wide scaled, long orderId, const std::string& chargeName) {
    // The comparison must come before the cast below, which would otherwise cut a 128-bit value
    // down to 64 bits without notice. The limit is the same on both sides of zero.
    if (scaled > kMaxScaled || scaled < -kMaxScaled) {
        throw Error(ErrorNumber::Overflow, kClassName,
                    "The charge \"" + chargeName + "\" of order " + Id(orderId) +
                        " is beyond the largest amount an order can hold");
    }
    return platform::Currency::FromScaled(static_cast<std::int64_t>(scaled));
}

// p percent of base: the whole number nearest to p x base - 0.005 (an exact half to the even one) hundredths.
platform::Currency Percentage(platform::Currency percent, platform::Currency base, long orderId,
                              const std::string& chargeName) {
    const Wide scale = platform::Currency::Scale;
    // The factors are 64-bit scaled values whose product can exceed 64 bits, so one is widened
    // before the multiplication.
    const Wide product = static_cast<Wide>(percent.scaled) * base.scaled; // p x base in units of 1/scale^2
    // Percent times base is already the result in hundredths, as the division by 100 and the
    // factor 100 cancel out. 10 percent of 25.50 gives 255, less 0.005 is 254.995, rounded to 255,
    // which is 2.55. The small deduction sends an exact half down: 5 percent of 10.10 gives 50.5,
    // then 50.495, so 0.50.
    const Wide hundredths = RoundHalfEven(product - scale * scale / 200, scale * scale);
    return Checked(hundredths * (scale / 100), orderId, chargeName);
}

std::string NowText() {
    return shopsql::NowLiteral();
}

} // namespace

// Asking for the total can write to the database, since GetChargeTotal calculates the charges when
// they are not up to date. The sum is formed in 128 bits, so a total that is too large raises
// error 6 instead of wrapping round.
platform::Currency Order::GetTotalAmount() {
    EnsureLoaded();
    const platform::Currency gross = Amount();
    const platform::Currency charges = GetChargeTotal();
    return Checked(static_cast<Wide>(gross.scaled) + charges.scaled, orderId_, "total");
}

platform::Currency Order::GetChargeTotal() {
    EnsureLoaded();
    CalculateCharges();
    return chargeTotal_;
}

// Prices a single option, chosen or not, without storing anything. CalculateCharges must run first
// because percentage and value band charges can be based on stored charges of other groups.
platform::Currency Order::GetChargeOptionAmount(long optionId) {
    // An id of 0 must not get through: ComputeOptionCharges takes 0 as the order to price the
    // chosen options and store their rows.
    if (optionId <= 0) {
        return platform::Currency{};
    }
    EnsureLoaded();
    CalculateCharges();
    if (Stopped()) {
        return platform::Currency{};
    }
    return ComputeOptionCharges(optionId, NowText());
}

// Returns at once when the order is locked or its total is known. Otherwise the choices are
// completed, pruned and priced in one transaction under a lock for this order, and the members for
// the total change only after the commit. A stop or an error on the way leaves the order marked as
// not calculated in memory, so a later call tries again.
void Order::CalculateCharges() {
    EnsureLoaded();
    if (locked_ || chargeTotalCalculated_) {
        return;
    }
    auto db = SiteDb();
    // The lock is declared before the transaction, so the transaction object is destroyed first.
    // Were the order reversed, a waiting request could get the lock and read the row before this
    // one had finished with it.
    const DbNamedLock lock(db, OrderLockName(), kOrderLockWait);
    if (!lock.Held()) {
        throw Error(ErrorNumber::InvalidProcedureCall, kClassName,
                    "The charges of order " + Id(orderId_) + " are being calculated by another request");
    }
    DbTransaction transaction(db, utility_);
    // Another visit may have stored a total (or locked the order) while this one waited: take the row as it is.
    {
        auto rs = db->RunQuery("SELECT locked, chargetotalcalculated, chargetotal FROM customerorder WHERE orderid = " +
                               Id(orderId_) + ";");
        if (!rs || rs->Eof()) {
            if (rs) {
                rs->Close();
            }
            return; // no row: nothing to price
        }
        auto& f = rs->Fields();
        const bool locked = FieldFlag(f["locked"]);
        const bool calculated = FieldFlag(f["chargetotalcalculated"]);
        const platform::Currency stored = FieldMoney(f["chargetotal"]);
        rs->Close();
        // The other request's result is adopted into the members and nothing is written. Without
        // this second look, the later request would repeat the whole calculation, or change an
        // order that has been locked meanwhile.
        if (locked || calculated) {
            locked_ = locked;
            chargeTotalCalculated_ = calculated;
            chargeTotal_ = stored;
            return;
        }
    }
    if (Stopped()) {
        return;
    }
    // One time text serves all steps. With a fresh time for each, a group could be valid when its
    // default is chosen and expired when the rows are priced.
    const std::string now = NowText();
    const std::string id = Id(orderId_);

    // 1. default options of the groups that apply through item types
    {
        // The ids are read in full and the recordset closed before the inserts begin, because
        // these change orderchargeoption, the table the query looks at.
        std::vector<long> groups;
        auto rs = GetChargeGroupsWithoutOptionRs(false, now);
        while (rs && !rs->Eof()) {
            groups.push_back(FieldLong(rs->Fields()["groupid"]));
            rs->MoveNext();
        }
        if (rs) {
            rs->Close();
        }
        for (const long group : groups) {
            ChooseDefaultChargeOption(group);
        }
    }
    // 2. default options along group links, until no linked group is without a choice
    for (;;) {
        // A default chosen in one pass can bring further groups into play. If group 2 is linked to
        // group 1 and group 3 to group 2, the first pass fills 2, the second fills 3 and the third
        // finds nothing. The check at the top lets a stopped visit leave the loop instead of
        // finding the same groups again.
        if (Stopped()) {
            return;
        }
        std::vector<long> groups;
        auto rs = GetChargeGroupsWithoutOptionRs(true, now);
        while (rs && !rs->Eof()) {
            groups.push_back(FieldLong(rs->Fields()["groupid"]));
            rs->MoveNext();
        }
        if (rs) {
            rs->Close();
        }
        if (groups.empty()) {
            break;
        }
        for (const long group : groups) {
            ChooseDefaultChargeOption(group);
        }
    }
    // 3. default custom regions
    {
        // Regions come after both option steps, since the charges that need one are found through
        // the chosen options.
        std::vector<long> charges;
        auto rs = GetChargesWithoutRegionRs();
        while (rs && !rs->Eof()) {
            charges.push_back(FieldLong(rs->Fields()["chargeid"]));
            rs->MoveNext();
        }
        if (rs) {
            rs->Close();
        }
        for (const long charge : charges) {
            ChooseDefaultChargeRegion(charge);
        }
    }
    if (Stopped()) {
        return;
    }
    // 4. choices that no longer hold
    RemoveExpiredChargeOptions(now);
    // Runs after the expired options are gone, so that a choice that depended on one of them is
    // recognised as inapplicable in the same calculation.
    RemoveInapplicableChargeOptions();
    if (Stopped()) {
        return;
    }
    // 5.-7. the charge rows and their total
    db->ExecuteQuery("DELETE FROM ordercharge WHERE orderid = " + id + ";");
    if (Stopped()) {
        return;
    }
    // The old rows must have been deleted by now. GetChargeBaseAmount adds up ordercharge rows, so
    // leftovers of an earlier calculation would enter the new percentages.
    ComputeOptionCharges(0, now);
    if (Stopped()) {
        return;
    }
    // The total is summed from the stored rows and not taken from the return value above, so it
    // agrees with the rows that the charge lists show. An order without charge rows keeps zero.
    platform::Currency total{};
    {
        auto rs = db->RunQuery("SELECT SUM(chargeamount) AS total FROM ordercharge WHERE orderid = " + id + ";");
        if (rs && !rs->Eof()) {
            total = FieldMoney(rs->Fields()["total"]);
        }
        if (rs) {
            rs->Close();
        }
    }
    // The order's total must fit the money columns as well: refused before the total is stored.
    const platform::Currency gross = Amount();
    if (Stopped()) {
        return;
    }
    Checked(static_cast<Wide>(gross.scaled) + total.scaled, orderId_, "total");
    // 8. the total and its flag
    StoreCalculatedAmount("chargetotal", total, "chargetotalcalculated");
    if (Stopped()) {
        return;
    }
    // If the commit fails, the members keep their old values and the order does not pass for
    // calculated.
    if (transaction.Commit()) {
        chargeTotal_ = total;
        chargeTotalCalculated_ = true;
    }
}

// Finds groups that apply to the order, are valid now, offer at least one option the order may
// choose and have none chosen yet. The flag selects the way a group comes to apply: through the
// types of the order's items, or through a link to a group that already has a choice.
std::shared_ptr<platform::Recordset> Order::GetChargeGroupsWithoutOptionRs(bool groupLinks, const std::string& now) {
    const std::string id = Id(orderId_);
    std::string sql = "SELECT cg.groupid, cg.sequence, MAX(oco.chargeoptionid) AS chosenoptionid ";
    if (groupLinks) {
        // In a link row, groupid is the dependent group and applytogroupid the one it hangs on.
        // The query therefore goes from the chosen options to their groups and from there to the
        // groups that depend on them.
        sql += std::string("FROM orderchargeoption oco2 ") +
               "INNER JOIN chargeoption co2 ON co2.optionid = oco2.chargeoptionid " +
               "INNER JOIN chargegrouptochargegroup cgtcg ON co2.groupid = cgtcg.applytogroupid " +
               "INNER JOIN chargegroup cg ON cgtcg.groupid = cg.groupid ";
    } else {
        sql += std::string("FROM orderitem oi ") +
               "INNER JOIN chargegrouptoitemtype cgtit ON oi.itemtypeid = cgtit.applytoitemtypeid " +
               "INNER JOIN chargegroup cg ON cgtit.groupid = cg.groupid ";
    }
    sql += "INNER JOIN chargeoption co ON cg.groupid = co.groupid ";
    // Restricting the order here, in the join, keeps unchosen options as rows with NULL, which the
    // HAVING test relies on.
    sql += "LEFT JOIN orderchargeoption oco ON co.optionid = oco.chargeoptionid AND oco.orderid = " + id + " ";
    sql += groupLinks ? "WHERE oco2.orderid = " + id + " " : "WHERE oi.orderid = " + id + " ";
    sql += "AND co.featureid = " + Id(featureId_) + " ";
    sql += "AND cg.validfrom <= '" + now + "' AND cg.validuntil >= '" + now + "' ";
    // only the options the order may choose: open ones and the password ones unlocked for it
    sql += "AND (co.password = '' OR co.optionid IN(SELECT opco.optionid FROM orderpasswordchargeoption opco "
           "WHERE opco.orderid = " +
           id + ")) ";
    sql += "GROUP BY cg.groupid, cg.sequence ";
    // MAX ignores NULL, so it is NULL only when none of the group's options is chosen. With
    // options 11 and 12 and 12 chosen it is 12 and the group drops out; with neither chosen the
    // group is listed.
    sql += "HAVING MAX(oco.chargeoptionid) IS NULL ";
    sql += "ORDER BY sequence;";
    return SiteDb()->RunQuery(sql);
}

// Takes the option with the lowest sequence among those open or unlocked. With a locked option at
// 10 and open ones at 20 and 30, the one at 20 is chosen. If no option qualifies, the SELECT is
// empty and nothing is inserted.
void Order::ChooseDefaultChargeOption(long groupId) {
    const std::string id = Id(orderId_);
    SiteDb()->ExecuteQuery(
        std::string("INSERT INTO orderchargeoption(orderid, chargeoptionid, name, sequence) ") + "SELECT " + id +
        ", co.optionid, co.name, cg.sequence " + "FROM chargeoption co " +
        "INNER JOIN chargegroup cg ON co.groupid = cg.groupid " +
        "WHERE (co.password = '' OR co.optionid IN(SELECT optionid FROM orderpasswordchargeoption WHERE orderid = " +
        id + ")) " + "AND co.groupid IN(" + Id(groupId) + ") " + "ORDER BY co.sequence ASC LIMIT 1;");
}

// Covers charges of chosen options whose region is picked by hand, by billing or shipping. A
// charge without such regions has nothing to offer and falls out through the inner join on
// chargeregion.
std::shared_ptr<platform::Recordset> Order::GetChargesWithoutRegionRs() {
    const std::string id = Id(orderId_);
    return SiteDb()->RunQuery(
        std::string("SELECT c.chargeid, c.regiontype, MAX(ocr.chargeregionid) ") + "FROM orderchargeoption oco " +
        "INNER JOIN chargeoption co ON oco.chargeoptionid = co.optionid " +
        "INNER JOIN charge c ON co.optionid = c.chargeoptionid " +
        "INNER JOIN chargeregion cr ON c.chargeid = cr.chargeid " +
        "LEFT JOIN orderchargeregion ocr ON cr.chargeregionid = ocr.chargeregionid " + "AND ocr.orderid = " + id +
        " " + "WHERE oco.orderid = " + id + " " + "AND (c.regiontype = " + Id(BillingChargeRegionType) + " OR " +
        "c.regiontype = " + Id(ShippingChargeRegionType) + ") " +
        "AND c.baseregionsoncountries = 0 AND cr.allregionentry = 0 " + "GROUP BY c.chargeid " +
        "HAVING MAX(ocr.chargeregionid) IS NULL;");
}

// The first region by name becomes the default. The entry for all regions is excluded, in line
// with the query that found the charge.
void Order::ChooseDefaultChargeRegion(long chargeId) {
    SiteDb()->ExecuteQuery(std::string("INSERT INTO orderchargeregion(orderid, chargeregionid) ") + "SELECT " +
                           Id(orderId_) + ", cr.chargeregionid " + "FROM chargeregion cr " +
                           "WHERE cr.chargeid = " + Id(chargeId) + " " + "AND cr.allregionentry = 0 " +
                           "ORDER BY cr.name LIMIT 1;");
}

// The bounds are the exact opposite of those used when defaults are chosen: a group whose
// validuntil equals now is still valid in both places. If they overlapped, a default could be
// chosen and removed again in one calculation.
void Order::RemoveExpiredChargeOptions(const std::string& now) {
    const std::string id = Id(orderId_);
    auto db = SiteDb();
    const std::string list = utility_->DataBases()->GetCommaSeparatedListFromQuery(
        std::string("SELECT co.optionid ") +
            "FROM orderchargeoption oco INNER JOIN chargeoption co ON oco.chargeoptionid = co.optionid " +
            "INNER JOIN chargegroup cg ON co.groupid = cg.groupid " + "WHERE oco.orderid = " + id + " " +
            "AND (cg.validfrom > '" + now + "' OR cg.validuntil < '" + now + "');",
        "optionid", db.get());
    // An empty list would produce IN(), which is not valid SQL, so the delete is skipped.
    if (!list.empty() && !Stopped()) {
        db->ExecuteQuery("DELETE FROM orderchargeoption WHERE orderid = " + id + " " + "AND chargeoptionid IN(" +
                         shopsql::Ids(list) + ");");
    }
}

// A choice holds while the order has an item of a type its group applies to, or a chosen option in
// a group its own group is linked to. It goes only when both are missing, which the two MAX values
// show by being NULL.
void Order::RemoveInapplicableChargeOptions() {
    const std::string id = Id(orderId_);
    auto db = SiteDb();
    // Removing one choice can make a group linked to it inapplicable: repeat until none is left.
    for (;;) {
        if (Stopped()) {
            return;
        }
        // If group 2 is linked to group 1 and the item behind group 1 has gone, the first pass
        // removes the option of group 1, the second that of group 2, and the third returns an
        // empty list and ends the loop.
        const std::string list = utility_->DataBases()->GetCommaSeparatedListFromQuery(
            std::string("SELECT oco.chargeoptionid, MAX(oi.itemtypeid), MAX(oco2.chargeoptionid) ") +
                "FROM orderchargeoption oco " + "INNER JOIN chargeoption co ON oco.chargeoptionid = co.optionid " +
                "LEFT JOIN chargegrouptoitemtype ctit ON co.groupid = ctit.groupid " +
                "LEFT JOIN orderitem oi ON ctit.applytoitemtypeid = oi.itemtypeid " + "AND oi.orderid = " + id +
                " " + "LEFT JOIN chargegrouptochargegroup cgtcg ON co.groupid = cgtcg.groupid " +
                "LEFT JOIN chargeoption co2 ON cgtcg.applytogroupid = co2.groupid " +
                "LEFT JOIN orderchargeoption oco2 ON co2.optionid = oco2.chargeoptionid " + "AND oco2.orderid = " +
                id + " " + "WHERE oco.orderid = " + id + " " + "GROUP BY oco.chargeoptionid " +
                "HAVING MAX(oi.itemtypeid) IS NULL AND MAX(oco2.chargeoptionid) IS NULL;",
            "chargeoptionid", db.get());
        if (list.empty() || Stopped()) {
            return;
        }
        db->ExecuteQuery("DELETE FROM orderchargeoption WHERE orderid = " + id + " " + "AND chargeoptionid IN(" +
                         shopsql::Ids(list) + ");");
    }
}

// With optionId 0 it prices the charges of the chosen options, stores their rows and sets the
// calculation time; with another id it prices that option alone and writes nothing. The result is
// the sum of the amounts, or zero when the visit is stopped during the loop.
platform::Currency Order::ComputeOptionCharges(long optionId, const std::string& now) {
    const std::string id = Id(orderId_);
    auto db = SiteDb();
    const bool store = optionId == 0;
    // The charges are copied into memory so that their recordset is closed before the loop runs
    // further queries and inserts for each of them.
    struct ChargeRow {
        long chargeId, type, chargeCat, regionType, optionId;
        bool countries;
        std::string name;
    };
    std::vector<ChargeRow> charges;
    {
        // The ordering by group sequence affects the amounts: rows written for an earlier group
        // are part of the base of a later group linked to it.
        auto rs = store ? db->RunQuery(std::string("SELECT DISTINCT cg.groupid, co.optionid, c.* ") +
                                       "FROM orderchargeoption oco " +
                                       "INNER JOIN chargeoption co ON oco.chargeoptionid = co.optionid " +
                                       "INNER JOIN chargegroup cg ON co.groupid = cg.groupid " +
                                       "INNER JOIN charge c ON co.optionid = c.chargeoptionid " +
                                       "WHERE oco.orderid = " + id + " " + "ORDER BY cg.sequence;")
                        : db->RunQuery(std::string("SELECT c.chargeoptionid AS optionid, c.* ") +
                                       "FROM charge c WHERE c.chargeoptionid = " + Id(optionId) + ";");
        while (rs && !rs->Eof()) {
            auto& f = rs->Fields();
            charges.push_back({FieldLong(f["chargeid"]), FieldLong(f["type"]), FieldLong(f["chargecat"]),
                               FieldLong(f["regiontype"]), FieldLong(f["optionid"]),
                               FieldFlag(f["baseregionsoncountries"]), FieldText(f["name"])});
            rs->MoveNext();
        }
        if (rs) {
            rs->Close();
        }
    }
    Wide sum = 0;
    // A value below zero tells GetChargeRegionPrice to read the region's plain price instead of
    // looking for a value band.
    const platform::Currency noBand = platform::Currency::FromWhole(-1);
    for (const ChargeRow& c : charges) {
        if (Stopped()) {
            return platform::Currency{};
        }
        platform::Currency amount{};
        long threshold = 0;
        platform::Currency price{};
        switch (c.type) {
        // Here the region's price is a percentage, not an amount. With a base of zero the price
        // lookup is skipped and the charge stays zero.
        case PercentageChargeType: {
            const platform::Currency base = GetChargeBaseAmount(c.chargeId);
            if (base.scaled != 0) {
                GetChargeRegionPrice(c.chargeId, c.regionType, c.countries, noBand, threshold, price);
                if (price.scaled != 0) {
                    amount = Percentage(price, base, orderId_, c.name);
                }
            }
            break;
        }
        // The base only selects the band; the price of that band is the whole charge and is not
        // multiplied by anything.
        case ValueBandChargeType: {
            const platform::Currency base = GetChargeBaseAmount(c.chargeId);
            GetChargeRegionPrice(c.chargeId, c.regionType, c.countries, base, threshold, price);
            amount = price;
            break;
        }
        case PerItemChargeType: {
            // Counts single pieces: quantity times itemquantity, for items whose type the charge's
            // group applies to. Three lots of 4 count as 12. No matching item gives NULL, which is
            // taken as 0.
            auto rs = db->RunQuery(std::string("SELECT SUM(oi.quantity * oi.itemquantity) AS itemcount ") +
                                   "FROM orderitem oi " +
                                   "INNER JOIN chargegrouptoitemtype cgtit ON oi.itemtypeid = cgtit.applytoitemtypeid " +
                                   "INNER JOIN chargeoption co ON cgtit.groupid = co.groupid " +
                                   "INNER JOIN charge c ON c.chargeoptionid = co.optionid " + "WHERE c.chargeid = " +
                                   Id(c.chargeId) + " AND oi.orderid = " + id + ";");
            std::int64_t count = 0;
            if (rs && !rs->Eof()) {
                const platform::Variant& v = rs->Fields()["itemcount"].Value();
                count = v.IsNull() ? 0 : platform::CLngLng(v);
            }
            if (rs) {
                rs->Close();
            }
            if (count > 0) {
                GetChargeRegionPrice(c.chargeId, c.regionType, c.countries, noBand, threshold, price);
                // Only the pieces above the threshold are charged. With 5 pieces, a threshold of 2
                // and a price of 1.50 the amount is 3 x 1.50 = 4.50; with 2 pieces or fewer it
                // stays zero.
                if (price.scaled != 0 && count > threshold) {
                    amount = Checked(static_cast<Wide>(price.scaled) * (count - threshold), orderId_, c.name);
                }
            }
            break;
        }
        // The region's price is charged once, whatever the number of items.
        case PerPackageChargeType:
            GetChargeRegionPrice(c.chargeId, c.regionType, c.countries, noBand, threshold, price);
            amount = price;
            break;
        default:
            break;
        }
        // The lookups above may have been cut short, so their amount is neither added nor stored
        // once the visit is stopped.
        if (Stopped()) {
            return platform::Currency{};
        }
        // The running sum is checked after each charge, which keeps it within the range of the
        // 64-bit cast at the end and lets the error name the charge that went over.
        sum += amount.scaled;
        Checked(sum, orderId_, c.name);
        // The row is written at once and not after the loop, because GetChargeBaseAmount reads it
        // for later charges. Zero amounts get no row.
        if (store && amount.scaled != 0) {
            WriteOrderCharge(c.chargeId, c.name, amount, c.type, c.chargeCat, c.optionId);
        }
    }
    if (store && !Stopped()) {
        db->ExecuteQuery("UPDATE customerorder SET chargecalculationtime = '" + now + "' " + "WHERE orderid = " + id +
                         ";");
    }
    return platform::Currency::FromScaled(static_cast<std::int64_t>(sum));
}

// Finds the region that applies to the charge and returns its price and item threshold. Both are
// set to zero first, so a charge without a matching region or band costs nothing. A bandValue of
// zero or more asks for the price of a value band, a negative one for the price of the region
// itself.
void Order::GetChargeRegionPrice(long chargeId, long regionType, bool countries, platform::Currency bandValue,
                                 long& threshold, platform::Currency& price) {
    threshold = 0;
    price = platform::Currency{};
    const bool band = bandValue.scaled >= 0;
    std::string sql = band ? "SELECT cr.itemthreshhold, crvb.price " : "SELECT cr.itemthreshhold, cr.price ";
    sql += "FROM chargeregion cr ";
    std::string joins, conditions;
    if (regionType == AllRegionsChargeRegionType) {
        conditions += "AND cr.allregionentry = -1 ";
    } else if (countries) {
        // The region follows from the address: the billing country for the billing type and the
        // shipping country otherwise. The customer makes no choice here.
        joins += "INNER JOIN chargeregioncountry crc ON cr.chargeregionid = crc.chargeregionid ";
        conditions += "AND crc.countryid = " +
                      Id(regionType == BillingChargeRegionType ? billing_.countryId : shipping_.countryId) + " ";
    } else {
        // Relies on the region stored for the order, which CalculateCharges fills with a default
        // before it prices anything.
        joins += "INNER JOIN orderchargeregion ocr ON cr.chargeregionid = ocr.chargeregionid ";
        conditions += "AND ocr.orderid = " + Id(orderId_) + " ";
    }
    std::string ordering;
    if (band) {
        joins += "INNER JOIN chargeregionvalueband crvb ON cr.chargeregionid = crvb.chargeregionid ";
        // The highest band that starts strictly below the value wins, as only the first row is
        // read. With bands from 0, 50 and 100, a value of 50.00 falls in the band from 0 and 50.01
        // in the one from 50. A value of 0 finds none of these and the price stays zero.
        conditions += "AND crvb.bandstart < ? ";
        ordering = "ORDER BY crvb.bandstart DESC ";
    }
    sql += joins + "WHERE cr.chargeid = " + Id(chargeId) + " " + conditions + ordering + ";";
    std::shared_ptr<platform::Recordset> rs;
    std::shared_ptr<DBCommand> command;
    if (band) {
        // The command is held outside this block because it is shut down only after its recordset
        // has been read and closed.
        command = utility_->DataBases()->GetCommand();
        command->SetQuery(sql);
        command->AddCurrencyInputParam(bandValue);
        rs = command->RunQuery(*SiteDb());
    } else {
        rs = SiteDb()->RunQuery(sql);
    }
    if (rs && !rs->Eof()) {
        threshold = FieldLong(rs->Fields()["itemthreshhold"]);
        price = FieldMoney(rs->Fields()["price"]);
    }
    if (rs) {
        rs->Close();
    }
    if (command) {
        command->ShutDown();
    }
}

// The base has two parts: the value of the items whose types the charge's group applies to, and
// the stored charges of the groups it is linked to. Items worth 100.00 and a linked group's charge
// of 10.00 give 110.00. The second part sees only rows already written, so it depends on the order
// in which ComputeOptionCharges works.
platform::Currency Order::GetChargeBaseAmount(long chargeId) {
    const std::string id = Id(orderId_);
    const std::string charge = Id(chargeId);
    auto db = SiteDb();
    const std::string queries[] = {
        std::string("SELECT SUM(oi.price * oi.quantity) AS total ") + "FROM orderitem oi " +
            "INNER JOIN chargegrouptoitemtype cgtit ON oi.itemtypeid = cgtit.applytoitemtypeid " +
            "INNER JOIN chargeoption co ON cgtit.groupid = co.groupid " +
            "INNER JOIN charge c ON c.chargeoptionid = co.optionid " + "WHERE c.chargeid = " + charge +
            " AND oi.orderid = " + id + ";",
        std::string("SELECT SUM(oc.chargeamount) AS total ") + "FROM ordercharge oc " +
            "INNER JOIN chargeoption co ON oc.chargeoptionid = co.optionid " +
            "INNER JOIN chargegrouptochargegroup cgtcg ON co.groupid = cgtcg.applytogroupid " +
            "INNER JOIN chargeoption co2 ON cgtcg.groupid = co2.groupid " +
            "INNER JOIN charge c ON co2.optionid = c.chargeoptionid " + "WHERE c.chargeid = " + charge +
            " AND oc.orderid = " + id + ";"};
    // Either query may match nothing and then adds zero. The parts are added in 128 bits and
    // checked once at the end.
    Wide base = 0;
    for (const std::string& sql : queries) {
        auto rs = db->RunQuery(sql);
        if (rs && !rs->Eof()) {
            base += FieldMoney(rs->Fields()["total"]).scaled;
        }
        if (rs) {
            rs->Close();
        }
    }
    return Checked(base, orderId_, "base");
}

// Inserts without looking for an existing row, so CalculateCharges has to clear the order's rows
// beforehand. The option id is stored along with the charge because GetChargeOptionRs,
// GetCompletedChargeRs2 and GetChargeBaseAmount use it to match amounts to options.
void Order::WriteOrderCharge(long chargeId, const std::string& name, platform::Currency amount, long chargeType,
                             long chargeCat, long optionId) {
    InsertUpdateQueryBuilder builder;
    builder.Configure(utility_);
    builder.TableName("ordercharge");
    builder.AddLongUpdateParam("orderid", orderId_);
    builder.AddLongUpdateParam("chargeid", chargeId);
    builder.AddStringUpdateParam("name", name);
    builder.AddCurrencyUpdateParam("chargeamount", amount);
    builder.AddLongUpdateParam("chargetype", chargeType);
    builder.AddLongUpdateParam("chargecat", chargeCat);
    builder.AddLongUpdateParam("chargeoptionid", optionId);
    builder.ExecuteInsertQuery(*SiteDb());
    builder.ShutDown();
}

} // namespace wq
