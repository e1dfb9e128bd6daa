// The delivery items of an order and their components (asked before the purchase, started once the order is paid),
// and the order's readers that pages and e-mails use: its items, the charge summary, the return link and the order
// e-mail formatter.

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/features/Components.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/shop/IDeliveryComponent.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/shop/ShopSql.h"
#include "core/sites/Site.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <vector>

namespace wq {

using shopsql::Id;

namespace {

// The two ids that the delivery loops need from a row, kept apart from the recordset.
struct DeliveryItem {
    long orderItemId;
    long featureId;
};

// Copies the rows and closes the recordset before the caller does anything else, so no cursor is
// open while components run and perhaps use the database themselves. A null recordset gives an
// empty list.
std::vector<DeliveryItem> ReadDeliveryItems(const std::shared_ptr<platform::Recordset>& rs) {
    std::vector<DeliveryItem> items;
    while (rs && !rs->Eof()) {
        items.push_back({FieldLong(rs->Fields()["orderitemid"]), FieldLong(rs->Fields()["featureid"])});
        rs->MoveNext();
    }
    if (rs) {
        rs->Close();
    }
    return items;
}

} // namespace

// Selects the order's items whose delivery feature belongs to a component of type 1. The inner
// joins drop items without a matching feature. The two flags narrow the result further and can be
// combined.
std::shared_ptr<platform::Recordset> Order::GetDeliveryItemRs(bool failedOnly, bool notActionedOnly) {
    std::string sql = "SELECT oi.orderitemid, f.featureid, f.componentid FROM orderitem oi INNER JOIN feature f ON "
                      "oi.deliveryfeatureid=f.featureid INNER JOIN wq_wendquill.componenttype ct ON "
                      "f.componentid=ct.componentid WHERE oi.orderid=" +
                      Id(orderId_) + " AND ct.componenttype=1 ";
    // In this table a set flag is stored as -1 and a cleared one as 0, so a comparison with 1
    // would find nothing.
    if (failedOnly) {
        sql += "AND oi.deliveryfailed=-1 ";
    }
    if (notActionedOnly) {
        sql += "AND oi.deliveryactioned=0 ";
    }
    sql += "ORDER BY oi.title;";
    return SiteDb()->RunQuery(sql);
}

// Asks the component of each delivery item not yet actioned whether the purchase may go ahead, and
// returns true only if all agree. It works in two passes, so a component that is not built raises
// before any other has been asked. An order without such items is agreed at once.
bool Order::DoPrePurchase(Site& site, User& user) {
    auto features = utility_->Features();
    auto components = utility_->Components();
    // Every component is made and found built before the first is asked.
    std::vector<std::pair<long, std::shared_ptr<IDeliveryComponent>>> asked;
    for (const DeliveryItem& item : ReadDeliveryItems(GetDeliveryItemRs(false, true))) {
        if (Stopped()) {
            return false;
        }
        auto feature = features ? features->GetFeature(item.featureId) : nullptr;
        auto component = feature && components ? components->CreateDeliveryComponent(feature) : nullptr;
        // An item whose feature or component cannot be obtained is passed over and does not block
        // the purchase.
        if (!component) {
            continue;
        }
        if (!component->IsBuilt()) {
            throw Error(ErrorNotSupported, "Order",
                        "The delivery component of feature " + Id(item.featureId) + " is not built yet");
        }
        asked.emplace_back(item.orderItemId, std::move(component));
    }
    bool agreed = true;
    for (const auto& [orderItemId, component] : asked) {
        if (Stopped()) {
            return false;
        }
        auto orderItem = GetOrderItem(orderItemId);
        // Every component is asked, also after one said no.
        agreed = component->DoPrePurchase(site, user, *this, *orderItem) && agreed;
    }
    // A request that stopped during the last question counts as no agreement.
    return agreed && !Stopped();
}

// Starts the delivery of each item not yet actioned. Unlike the check before the purchase, it
// handles the items one by one, and a stop leaves the remaining ones unstarted.
void Order::RunPostPurchaseDeliveries() {
    auto features = utility_->Features();
    auto components = utility_->Components();
    for (const DeliveryItem& item : ReadDeliveryItems(GetDeliveryItemRs(false, true))) {
        if (Stopped()) {
            return;
        }
        auto feature = features ? features->GetFeature(item.featureId) : nullptr;
        auto component = feature && components ? components->CreateDeliveryComponent(feature) : nullptr;
        if (!component) {
            continue;
        }
        auto orderItem = GetOrderItem(item.orderItemId);
        // The flag is looked at again on the item itself, because the list was read before the
        // first component ran and may be out of date by now.
        if (orderItem && !orderItem->DeliveryActioned()) {
            component->DoPostPurchase(*this, *orderItem);
        }
    }
}

// Lists failed items whether or not they are marked as actioned.
std::shared_ptr<platform::Recordset> Order::GetFailedDeliveryRs() {
    return GetDeliveryItemRs(true, false);
}

// Gives one row per item. The stored price is for a single unit, so itemtotal multiplies it: a
// price of 4.50 and a quantity of 3 give 13.50.
std::shared_ptr<platform::Recordset> Order::GetOrderItemRs() {
    return SiteDb()->RunQuery("SELECT oi.orderitemid, oi.title, oi.quantity, oi.price, oi.price AS itemprice, "
                              "oi.price * oi.quantity AS itemtotal, oi.deliveryfeatureid, oi.itemid, oi.description, "
                              "oi.descriptionstylesheetids FROM orderitem oi WHERE oi.orderid=" +
                              Id(orderId_) + " ORDER BY oi.title;");
}

// Builds one line per charge option, in the options' sequence, with its charges summed: two
// charges of 2.00 and 1.50 under one option give a single line for 3.50. Without a visit or its
// utilities the text stays empty.
std::string Order::GetChargeSummaryText() {
    auto rs = SiteDb()->RunQuery("SELECT oco.name, SUM(oc.chargeamount) AS chargeamount FROM orderchargeoption oco "
                                 "INNER JOIN ordercharge oc ON oco.chargeoptionid = oc.chargeoptionid WHERE "
                                 "oco.orderid = " +
                                 Id(orderId_) + " AND oc.orderid = " + Id(orderId_) +
                                 " GROUP BY oco.chargeoptionid ORDER BY oco.sequence;");
    std::string text;
    auto* visit = utility_->GetVisit();
    auto utilities = visit ? visit->Utilities() : nullptr;
    while (rs && !rs->Eof() && utilities) {
        const platform::Variant& amount = rs->Fields()["chargeamount"].Value();
        text += FieldText(rs->Fields()["name"]) + ": " +
                utilities->FormatCurrency(amount.IsNull() ? platform::Currency{} : platform::CCur(amount),
                                          NumericFormatUs) +
                "\r\n";
        rs->MoveNext();
    }
    if (rs) {
        rs->Close();
    }
    return text;
}

// Builds the link back to this order's summary. For feature 12 and order 345 the path is
// /12/returnsummary.wq?o=345, followed by the validation code in v. The code is URL-encoded so
// that a character such as & or + in it cannot break up the query string.
std::string Order::GetReturnSummaryUrl() {
    EnsureLoaded();
    auto* visit = utility_->GetVisit();
    return (visit ? visit->SiteUrl() : std::string()) + "/" + Id(featureId_) + "/returnsummary.wq?o=" +
           Id(orderId_) + "&v=" + Common::UrlEncode(GetValidateCode());
}

// Returns null when there is no visit or it offers no e-mail service, so callers must test the
// result. Without a site, the formatter is asked for with site id 0.
std::shared_ptr<IEmailFormatter2> Order::GetOrderEmailFormatter(long featureId) {
    auto* visit = utility_->GetVisit();
    auto emails = visit ? visit->Emails() : nullptr;
    if (!emails) {
        return nullptr;
    }
    const long siteId = utility_->Site() ? utility_->Site()->SiteId() : 0;
    return emails->GetOrderEF(siteId, featureId, *this);
}

} // namespace wq
