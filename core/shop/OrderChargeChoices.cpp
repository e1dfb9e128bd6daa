// The charge choices a checkout shows and changes: the chosen options and the options of a group, the custom regions
// to choose from and those chosen, the stored charge lines of a completed order, and the associate's name.
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/Order.h"
#include "core/shop/ShopEnums.h"
#include "core/shop/ShopSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

using shopsql::Id;

// Runs CalculateCharges first, so that missing default options are chosen and the ordercharge rows
// exist before they are summed. An option without a stored charge survives the LEFT JOIN and shows
// 0 through COALESCE. The optioncount subquery counts the options of the group that are open or
// unlocked by password for this order: with two open options and one locked one it gives 2, and 3
// once the password is entered.
std::shared_ptr<platform::Recordset> Order::GetChargeOptionRs() {
    EnsureLoaded();
    CalculateCharges();
    const std::string id = Id(orderId_);
    return SiteDb()->RunQuery(
        std::string("SELECT co.optionid, co.groupid, cg.name AS groupname, co.name, ") +
        "COALESCE(SUM(oc.chargeamount), 0) AS chargeamount, " +
        "(SELECT COUNT(*) FROM chargeoption WHERE groupid = cg.groupid " +
        "AND (password = '' OR optionid IN(SELECT optionid FROM orderpasswordchargeoption WHERE orderid = " + id +
        ")) " + ") AS optioncount " + "FROM orderchargeoption oco " +
        "INNER JOIN chargeoption co ON oco.chargeoptionid = co.optionid " +
        "INNER JOIN chargegroup cg ON co.groupid = cg.groupid " +
        "LEFT JOIN ordercharge oc ON co.optionid = oc.chargeoptionid AND oc.orderid = " + id + " " +
        "WHERE oco.orderid = " + id + " " + "GROUP BY co.optionid ORDER BY cg.sequence;");
}

// Joins two disjoint lists with UNION: the options without a password, and the password options
// that have a row in orderpasswordchargeoption for this order. A password option that isn't
// unlocked appears in neither. The final ORDER BY sorts the combined result, which is why sequence
// is among the selected columns.
std::shared_ptr<platform::Recordset> Order::GetChargeOptionChoiceRs(long chargeGroupId) {
    EnsureLoaded();
    CalculateCharges();
    const std::string id = Id(orderId_);
    const std::string head = std::string("SELECT cog.name AS groupname, co.name AS optionname, co.optionid, co.sequence, ") +
                             "oco.chargeoptionid IS NOT NULL AS selected ";
    const std::string source = "FROM chargegroup cog INNER JOIN chargeoption co ON cog.groupid = co.groupid ";
    // The order id belongs in the ON clause. In the WHERE clause it would drop the options the
    // order has not chosen, and the list would shrink to the current choice.
    const std::string join =
        "LEFT JOIN orderchargeoption oco ON co.optionid = oco.chargeoptionid " + std::string("AND oco.orderid = ") +
        id + " ";
    const std::string filter = "WHERE cog.featureid = " + Id(featureId_) + " AND cog.groupid = " + Id(chargeGroupId) + " ";
    return SiteDb()->RunQuery(head + source + join + filter + "AND co.password = '' " + "UNION " + head + source +
                              "INNER JOIN orderpasswordchargeoption opco ON co.optionid = opco.optionid " + join +
                              filter + "AND co.password <> '' AND opco.orderid = " + id + " " + "ORDER BY sequence;");
}

// Swaps the group's present choice for another and does not create a first one; that is left to
// ChooseDefaultChargeOption. A locked order is left as it is. The early returns leave before
// Commit, so the delete and the insert are not committed separately.
void Order::SetChargeOption(long chargeGroupId, long optionId) {
    EnsureLoaded();
    if (locked_) {
        return;
    }
    const std::string id = Id(orderId_);
    auto db = SiteDb();
    DbTransaction transaction(db, utility_);
    // One query finds the present choice and checks the request: co2 must be the wanted option,
    // lie in the same group and be open or unlocked. If group 5 holds option 11 and option 12 is
    // asked for, old is 11; if 12 belongs to another group or is still locked, no row matches and
    // the choice stays.
    const long old = utility_->DataBases()->GetLongFromQuery(
        std::string("SELECT oco.chargeoptionid AS optionid FROM orderchargeoption oco ") +
            "INNER JOIN chargeoption co ON oco.chargeoptionid = co.optionid " +
            "INNER JOIN chargeoption co2 ON co.groupid = co2.groupid " + "WHERE oco.orderid = " + id + " " +
            "AND co.groupid = " + Id(chargeGroupId) + " " + "AND co2.optionid = " + Id(optionId) + " " +
            "AND (co2.password = '' OR co2.optionid IN(" +
            "SELECT optionid FROM orderpasswordchargeoption WHERE orderid = " + id + "));",
        "optionid", db.get(), 0);
    if (Stopped()) {
        return;
    }
    if (old >= 1 && old != optionId) {
        db->ExecuteQuery("DELETE FROM orderchargeoption WHERE orderid = " + id + " " + "AND chargeoptionid = " +
                         Id(old) + ";");
        if (Stopped()) {
            return;
        }
        // The name and the group's sequence are copied into the order's own row, from which
        // GetCompletedChargeRs2 later takes the text and position of the line.
        db->ExecuteQuery(std::string("INSERT INTO orderchargeoption(orderid, chargeoptionid, name, sequence) ") +
                         "SELECT " + id + ", co.optionid, co.name, cg.sequence " + "FROM chargeoption co " +
                         "INNER JOIN chargegroup cg ON co.groupid = cg.groupid " + "WHERE optionid = " +
                         Id(optionId) + ";");
        if (Stopped()) {
            return;
        }
    }
    // The account amount's verification keeps its value here.
    ClearFlagColumn("chargetotalcalculated");
    // The member follows the database only after a successful commit. Once it is false, the next
    // CalculateCharges prices the order again with the new option.
    if (!Stopped() && transaction.Commit()) {
        chargeTotalCalculated_ = false;
    }
}

// Gives one row for each region of a chosen option's charge, with selected marking the region the
// order holds. CalculateCharges comes first because it fills in default regions. Charges priced by
// country are left out, as their region follows from the address, and so is the entry that stands
// for all regions.
std::shared_ptr<platform::Recordset> Order::GetCustomRegionOptionRs() {
    EnsureLoaded();
    CalculateCharges();
    const std::string id = Id(orderId_);
    const std::string now = shopsql::NowLiteral();
    return SiteDb()->RunQuery(
        std::string("SELECT c.chargeid, c.regionprompt, c.regiontype, cr.chargeregionid, cr.name, ") +
        "ocr.orderid IS NOT NULL AS selected " + "FROM orderchargeoption oco " +
        "INNER JOIN chargeoption co ON oco.chargeoptionid = co.optionid " +
        "INNER JOIN chargegroup cg ON co.groupid = cg.groupid " +
        "INNER JOIN charge c ON co.optionid = c.chargeoptionid " +
        "INNER JOIN chargeregion cr ON c.chargeid = cr.chargeid " +
        "LEFT JOIN orderchargeregion ocr ON cr.chargeregionid = ocr.chargeregionid " + "AND ocr.orderid = " + id +
        " " + "WHERE oco.orderid = " + id + " " + "AND cg.validfrom <= '" + now + "' AND cg.validuntil >= '" + now +
        "' " + "AND c.regiontype IN(" + Id(BillingChargeRegionType) + ", " + Id(ShippingChargeRegionType) + ") " +
        "AND c.baseregionsoncountries = 0 AND cr.allregionentry = 0 " +
        "ORDER BY cg.sequence, co.sequence, c.chargeid, cr.name;");
}

// Starts from the regions stored for the order and calculates nothing, so unlike
// GetCustomRegionOptionRs it returns the chosen regions alone and does not add defaults.
std::shared_ptr<platform::Recordset> Order::GetCustomRegionRs2() {
    EnsureLoaded();
    return SiteDb()->RunQuery(
        std::string("SELECT c.regionprompt, c.regiontype, cr.chargeregionid, cr.name ") + "FROM chargegroup cg " +
        "INNER JOIN chargeoption co ON cg.groupid = co.groupid " +
        "INNER JOIN charge c ON co.optionid = c.chargeoptionid " +
        "INNER JOIN chargeregion cr ON c.chargeid = cr.chargeid " +
        "INNER JOIN orderchargeregion ocr ON cr.chargeregionid = ocr.chargeregionid " + "WHERE ocr.orderid = " +
        Id(orderId_) + " " + "AND (c.regiontype = " + Id(BillingChargeRegionType) + " OR " + "c.regiontype = " +
        Id(ShippingChargeRegionType) + ") " + "AND c.baseregionsoncountries = 0 AND cr.allregionentry = 0 " +
        "ORDER BY cg.sequence, co.sequence, c.chargeid, cr.name;");
}

void Order::UpdateCustomRegionId(long, long regionId) {
    EnsureLoaded();
    if (locked_) {
        return;
    }
    const std::string id = Id(orderId_);
    auto db = SiteDb();
    DbTransaction transaction(db, utility_);
    // The charge is derived from the wanted region: cr is the region the order holds and cr2 the
    // wanted one, and both must share a chargeid. If a charge has regions 21 and 22 and the order
    // holds 21, asking for 22 gives old = 21. A region of a charge for which the order holds none
    // finds no row, and nothing is replaced.
    const long old = utility_->DataBases()->GetLongFromQuery(
        std::string("SELECT ocr.chargeregionid FROM orderchargeregion ocr ") +
            "INNER JOIN chargeregion cr ON ocr.chargeregionid = cr.chargeregionid " +
            "INNER JOIN chargeregion cr2 ON cr.chargeid = cr2.chargeid " + "WHERE ocr.orderid = " + id + " " +
            "AND cr2.chargeregionid = " + Id(regionId) + ";",
        "chargeregionid", db.get(), 0);
    if (Stopped()) {
        return;
    }
    if (old >= 1 && old != regionId) {
        db->ExecuteQuery("UPDATE orderchargeregion SET chargeregionid = " + Id(regionId) + " " + "WHERE orderid = " +
                         id + " AND chargeregionid = " + Id(old) + ";");
        if (Stopped()) {
            return;
        }
    }
    // Done inside the same transaction as the region change, so that a new region is not committed
    // while the total priced for the old one still counts as calculated.
    ResetChargeTotal();
    if (!Stopped()) {
        transaction.Commit();
    }
}

// Reads stored rows by order id alone, without loading or recalculating. The first half lists
// charges whose option is not among the order's choices, under their own names; the second adds up
// the charges of each chosen option, so 5.00 and 2.50 under one option become a single line of
// 7.50. The columns take their names from the first half, hence the ordering by chargesequence.
std::shared_ptr<platform::Recordset> Order::GetCompletedChargeRs2() {
    const std::string id = Id(orderId_);
    return SiteDb()->RunQuery(
        std::string("SELECT oc.name, oc.chargeamount, COALESCE(c.sequence, 0) AS chargesequence ") +
        "FROM ordercharge oc LEFT JOIN charge c ON oc.chargeid = c.chargeid " +
        "LEFT JOIN orderchargeoption oco ON oc.chargeoptionid = oco.chargeoptionid AND oc.orderid = oco.orderid " +
        "WHERE oc.orderid = " + id + " AND oco.chargeoptionid IS NULL " + "UNION " +
        "SELECT oco.name, SUM(oc.chargeamount), oco.sequence " + "FROM orderchargeoption oco " +
        "INNER JOIN ordercharge oc ON oco.chargeoptionid = oc.chargeoptionid " + "WHERE oco.orderid = " + id +
        " AND oc.orderid = " + id + " " + "GROUP BY oco.chargeoptionid " + "ORDER BY chargesequence;");
}

std::string Order::GetAssociateName() {
    EnsureLoaded();
    if (referalId_ <= 0) {
        return "";
    }
    // NULLIF turns empty parts into NULL, which CONCAT_WS skips together with their separator: an
    // empty title with Ann and Lee gives "Ann Lee" without a leading space.
    auto rs = SiteDb()->RunQuery(
        "SELECT TRIM(CONCAT_WS(' ', NULLIF(s.title, ''), NULLIF(s.firstname, ''), NULLIF(s.lastname, ''))) AS name "
        "FROM referal r INNER JOIN security s ON r.associateid = s.userid WHERE r.referalid = " +
        Id(referalId_) + ";");
    std::string name;
    // A referral without a matching associate yields no row, and the name stays empty, just as for
    // an order without a referral.
    if (rs && !rs->Eof()) {
        name = FieldText(rs->Fields()["name"]);
    }
    if (rs) {
        rs->Close();
    }
    return name;
}

} // namespace wq
