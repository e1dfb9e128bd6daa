// The order's lines and the terms its item types require the customer to agree to.
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/shop/ShopSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace wq {

using shopsql::Id;

namespace {
// How long SetTermsAgreement waits for the order's lock before it raises instead of writing.
constexpr long kOrderLockWait = 10; // seconds
} // namespace

// The item is only configured here and its row is not looked up, so an id without a row still
// gives an item. An item of a locked order is handed out as well, but not editable.
std::shared_ptr<OrderItem> Order::GetOrderItem(long orderItemId) {
    EnsureLoaded();
    auto item = std::make_shared<OrderItem>();
    if (!locked_) {
        // The caller may change the item.
        ResetGrossAmount();
    }
    item->Configure(utility_, orderId_, orderItemId, !locked_);
    return item;
}

// Inserts an empty row and hands out its item for the caller to fill. Gives null when the order is
// locked, the visit has stopped or the COMMIT fails, so callers must test the result.
std::shared_ptr<OrderItem> Order::CreateItem() {
    EnsureLoaded();
    if (locked_) {
        return nullptr;
    }
    auto db = SiteDb();
    DbTransaction transaction(db, utility_);
    // 0 when no basket points at the order; the line is then inserted with basketid 0.
    const long basketId = utility_->DataBases()->GetLongFromQuery(
        "SELECT basketid FROM basket WHERE orderid = " + Id(orderId_) + ";", "basketid", db.get(), 0);
    if (Stopped()) {
        return nullptr;
    }
    db->ExecuteQuery("INSERT INTO orderitem(basketid, orderid) VALUES(" + Id(basketId) + ", " + Id(orderId_) + ");");
    if (Stopped()) {
        return nullptr;
    }
    // Read directly after the INSERT, because GetOrderItem may run further statements on the same
    // connection.
    const long orderItemId = static_cast<long>(db->GetLastInsertId());
    auto item = GetOrderItem(orderItemId);
    if (Stopped() || !transaction.Commit()) {
        return nullptr;
    }
    return item;
}

void Order::RemoveItem(long orderItemId) {
    EnsureLoaded();
    if (locked_) {
        return;
    }
    DbTransaction transaction(SiteDb(), utility_);
    auto item = GetOrderItem(orderItemId);
    if (Stopped()) {
        return;
    }
    item->Delete();
    item->ShutDown();
    if (Stopped()) {
        return;
    }
    // GetOrderItem reset the amount too, but before the row was gone; this reset follows the
    // deletion and belongs to its transaction.
    ResetGrossAmount();
    if (Stopped()) {
        return;
    }
    transaction.Commit();
}

// Counts different terms, not lines: three lines whose item types all point at terms 5 give 1.
long Order::GetTermsCount() {
    EnsureLoaded();
    auto db = SiteDb();
    return utility_->DataBases()->GetLongFromQuery(std::string("SELECT COUNT(DISTINCT it.termsfeatureid) AS total ") +
                                                       "FROM orderitem oi " +
                                                       "INNER JOIN itemtype it ON oi.itemtypeid = it.itemtypeid " +
                                                       "WHERE oi.orderid = " + Id(orderId_) +
                                                       " AND it.requireterms = -1;",
                                                   "total", db.get(), 0);
}

// Gives one row per item type of the order that requires terms. ordername is the first name among
// all item types sharing the terms, which keeps rows of the same terms together: with Annual
// (terms 9), Boots (terms 4) and Zips (terms 9) the order is Annual, Zips, Boots. The caller
// closes the recordset.
std::shared_ptr<platform::Recordset> Order::GetTermsRs() {
    EnsureLoaded();
    const std::string id = Id(orderId_);
    return SiteDb()->RunQuery(
        std::string("SELECT MIN(it2.name) AS ordername, it.name, it.itemtypeid, it.termsfeatureid, ") +
        "ota.orderid IS NOT NULL AS termsagreed " + "FROM orderitem oi " +
        "INNER JOIN itemtype it ON oi.itemtypeid = it.itemtypeid " +
        "INNER JOIN itemtype it2 ON it.termsfeatureid = it2.termsfeatureid " + "LEFT JOIN ordertermsagreed ota ON ota.orderid = " +
        id + " " + "AND it.termsfeatureid = ota.termsfeatureid " + "WHERE oi.orderid = " + id +
        " AND it.requireterms = -1 " + "GROUP BY it.itemtypeid " + "ORDER BY ordername, termsfeatureid, it.name;");
}

// An order whose items require no terms has no rows and counts as agreed; otherwise one row
// without agreement is enough for false.
bool Order::TermsAgreed() {
    auto rs = GetTermsRs();
    bool agreed = true;
    while (rs && !rs->Eof()) {
        const platform::Variant& value = rs->Fields()["termsagreed"].Value();
        if (value.IsNull() || !platform::CBool(value)) {
            agreed = false;
            break;
        }
        rs->MoveNext();
    }
    if (rs) {
        rs->Close();
    }
    return agreed;
}

void Order::SetTermsAgreement(long termsFeatureId, bool agree) {
    EnsureLoaded();
    if (locked_) {
        return;
    }
    auto db = SiteDb();
    const std::string ending =
        "WHERE orderid = " + Id(orderId_) + " AND termsfeatureid = " + Id(termsFeatureId) + ";";
    // Withdrawing needs no look-up or lock: deleting an absent row changes nothing.
    if (!agree) {
        db->ExecuteQuery("DELETE FROM ordertermsagreed " + ending);
        return;
    }
    // The look-up and the INSERT hold the order's lock: two agreements at once would meet on the primary key.
    const DbNamedLock lock(db, OrderLockName(), kOrderLockWait);
    if (!lock.Held()) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Order",
                    "The order " + Id(orderId_) + " is being changed by another request");
    }
    auto rs = db->RunQuery("SELECT orderid FROM ordertermsagreed " + ending);
    const bool found = rs && !rs->Eof();
    if (rs) {
        rs->Close();
    }
    // Agreeing a second time finds the row and writes nothing.
    if (!found && !Stopped()) {
        db->ExecuteQuery("INSERT INTO ordertermsagreed(orderid, termsfeatureid) VALUES(" + Id(orderId_) + ", " +
                         Id(termsFeatureId) + ");");
    }
}

} // namespace wq
