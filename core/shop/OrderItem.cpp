/*
 * Keeps one row of the orderitem table in memory, reads it on first use and writes it back on
 * request. Configure must come first; after that the accessors load the row when needed, and the
 * setters change members only until Update() is called. Copies of the title, quantity and details
 * as last stored let Update() see what changed, check stock for the increase and rebuild the
 * item's orderitemquantity rows. The editable flag decides whether the whole item or just its
 * delivery state may be written. Merging with an equal basket item and deleting the row use the
 * same flag.
 */
#include "core/shop/OrderItem.h"

#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/shop/ShopSql.h"
#include "core/sites/Site.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace wq {

using shopsql::Id;

namespace {

constexpr const char* kClassName = "OrderItem";
// Upper limit on how long Update() waits for the site's stock lock before it gives up with an
// error.
constexpr long kStockLockWait = 10; // seconds

// A null money column reads as zero, since the currency conversion is meant for real values.
platform::Currency FieldMoney(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? platform::Currency{} : platform::CCur(value);
}

// The details document; raises for text that does not parse.
platform::XmlDocumentPtr Parsed(const std::string& xml) {
    auto document = platform::XmlDocument::Create();
    // loadXML reports bad text through its return value; raising here keeps callers from searching
    // an empty document. Empty text is not XML either, so callers must rule it out beforehand.
    if (!document->loadXML(xml)) {
        throw Error(ErrorNumber::InvalidProcedureCall, kClassName, "The order item's details are not XML");
    }
    return document;
}

// A whole-number attribute the option details must have.
long WholeAttribute(const platform::XmlNode& node, std::string_view name) {
    const auto value = node.getAttribute(name);
    // A missing attribute raises instead of reading as 0, because 0 could pass for a real id in
    // the stock check.
    if (!value) {
        throw Error(ErrorNumber::InvalidUseOfNull, kClassName,
                    "The " + node.nodeName() + " element has no " + std::string(name) + " attribute");
    }
    return platform::CLng(platform::Variant(*value));
}

// The non-empty texts of the chosen options and then of the sale-view fields, in document order, joined by ", ".
std::string OptionTexts(const std::string& xml) {
    auto document = Parsed(xml);
    std::string joined;
    // The outer loop fixes the order: option texts come first even where a sale-view field stands
    // earlier in the document.
    for (const char* path : {"//Option", "//SaleViewField"}) {
        const auto nodes = document->selectNodes(path);
        for (long i = 0; i < nodes.length(); ++i) {
            const std::string text = nodes.item(i)->text();
            if (!text.empty()) {
                // The separator is added only once something is there, so "Red", an empty text and
                // "Large" give "Red, Large".
                joined += (joined.empty() ? "" : ", ") + text;
            }
        }
    }
    return joined;
}

} // namespace

// Binds the object to a row without reading it. Clearing loaded_ makes the next accessor query the
// database, also when the object was used for another row before.
void OrderItem::Configure(IUtility* utility, long orderId, long orderItemId, bool editable) {
    utility_ = utility;
    orderId_ = orderId;
    orderItemId_ = orderItemId;
    editable_ = editable;
    loaded_ = false;
}

// From here on Stopped() is true. An item whose row has not been read yet can no longer load it,
// because the query goes through utility_.
void OrderItem::ShutDown() {
    utility_ = nullptr;
}

bool OrderItem::Stopped() const {
    return !utility_ || utility_->IsShutDown();
}

// Reads the row once, and the accessors rely on it. The query asks for both the item id and the
// order id, so an item of another order is not found.
void OrderItem::EnsureLoaded() {
    if (loaded_) {
        return;
    }
    // Set before the query, so a missing row is not looked up again on each access.
    loaded_ = true;
    if (orderItemId_ <= 0) {
        return;
    }
    auto rs = utility_->SiteDB()->RunQuery("SELECT * FROM orderitem WHERE orderitemid=" + Id(orderItemId_) +
                                           " AND orderid=" + Id(orderId_) + ";");
    if (!rs || rs->Eof()) {
        // Id 0 marks the absence of a row. Update() and CombineIfDuplicate() test for it and write
        // nothing.
        orderItemId_ = 0;
        return;
    }
    auto& f = rs->Fields();
    basketId_ = FieldLong(f["basketid"]);
    orderId_ = FieldLong(f["orderid"]);
    orderItemType_ = FieldLong(f["orderitemtype"]);
    itemId_ = FieldText(f["itemid"]);
    title_ = FieldText(f["title"]);
    description_ = FieldText(f["description"]);
    descriptionStyleSheetIds_ = FieldText(f["descriptionstylesheetids"]);
    selectionPage_ = FieldText(f["selectionpage"]);
    quantity_ = FieldLong(f["quantity"]);
    price_ = FieldMoney(f["price"]);
    detailsXml_ = FieldText(f["detailsxml"]);
    itemTypeId_ = FieldLong(f["itemtypeid"]);
    itemQuantity_ = FieldLong(f["itemquantity"]);
    lifespan_ = FieldText(f["lifespan"]);
    expiryStackType_ = FieldLong(f["expirystacktype"]);
    userGroupId_ = FieldLong(f["usergroupid"]);
    availabilityDelay_ = FieldText(f["availabilitydelay"]);
    deliveryFeatureId_ = FieldLong(f["deliveryfeatureid"]);
    deliveryActioned_ = FieldFlag(f["deliveryactioned"]);
    deliveryFailed_ = FieldFlag(f["deliveryfailed"]);
    deliveryComment_ = FieldText(f["deliverycomment"]);
    quantityFormFieldId_ = FieldLong(f["quantityformfieldid"]);
    formRecordId_ = FieldLong(f["formrecordid"]);
    saleFeatureId_ = FieldLong(f["salefeatureid"]);
    // These three copies are the baseline for the next Update(). They must describe what the
    // database holds, so setters leave them alone.
    storedTitle_ = title_;
    storedQuantity_ = quantity_;
    storedDetailsXml_ = detailsXml_;
}

// Loads first, so an id that matched no row comes back as 0 rather than as the number given to
// Configure.
long OrderItem::orderItemId() {
    EnsureLoaded();
    return orderItemId_;
}

long OrderItem::OrderItemType() {
    EnsureLoaded();
    return orderItemType_;
}
// Setters load before they assign. Otherwise a later first read would run the query and overwrite
// the new value with the stored one. The same holds for the other setters below.
void OrderItem::OrderItemType(long value) {
    EnsureLoaded();
    orderItemType_ = value;
}
std::string OrderItem::ItemId() {
    EnsureLoaded();
    return itemId_;
}
// This id also links purchases: the order's expiry calculation looks for earlier paid items with
// the same item id.
void OrderItem::ItemId(std::string_view value) {
    EnsureLoaded();
    itemId_ = value;
}
std::string OrderItem::Title() {
    EnsureLoaded();
    return title_;
}
// For a form template sale-view item, Update() may add the option texts in brackets, so the title
// read back afterwards can differ from the one set here.
void OrderItem::Title(std::string_view value) {
    EnsureLoaded();
    title_ = value;
}
std::string OrderItem::Description() {
    EnsureLoaded();
    return description_;
}
void OrderItem::Description(std::string_view value) {
    EnsureLoaded();
    description_ = value;
}
std::string OrderItem::DescriptionStyleSheetIds() {
    EnsureLoaded();
    return descriptionStyleSheetIds_;
}
void OrderItem::DescriptionStyleSheetIds(std::string_view value) {
    EnsureLoaded();
    descriptionStyleSheetIds_ = value;
}
std::string OrderItem::SelectionPage() {
    EnsureLoaded();
    return selectionPage_;
}
void OrderItem::SelectionPage(std::string_view value) {
    EnsureLoaded();
    selectionPage_ = value;
}
long OrderItem::quantity() {
    EnsureLoaded();
    return quantity_;
}
// The number is not checked here. At the next Update(), a value below 1 deletes an editable item,
// and for a sale-view item a rise above the stored quantity triggers the stock check.
void OrderItem::quantity(long value) {
    EnsureLoaded();
    quantity_ = value;
}
platform::Currency OrderItem::Price() {
    EnsureLoaded();
    return price_;
}
// This is the price of one unit; the order's item list multiplies it by the quantity.
void OrderItem::Price(platform::Currency value) {
    EnsureLoaded();
    price_ = value;
}
std::string OrderItem::DetailsXml() {
    EnsureLoaded();
    return detailsXml_;
}
// The text is taken as it is. Bad XML shows up only in Update(), which raises when it has to parse
// the details of a sale-view item.
void OrderItem::DetailsXml(std::string_view value) {
    EnsureLoaded();
    detailsXml_ = value;
}
long OrderItem::ItemTypeId() {
    EnsureLoaded();
    return itemTypeId_;
}
void OrderItem::ItemTypeId(long value) {
    EnsureLoaded();
    itemTypeId_ = value;
}
long OrderItem::ItemQuantity() {
    EnsureLoaded();
    return itemQuantity_;
}
void OrderItem::ItemQuantity(long value) {
    EnsureLoaded();
    itemQuantity_ = value;
}
std::string OrderItem::lifespan() {
    EnsureLoaded();
    return lifespan_;
}
// Takes a date, a period or an empty text. Its form is not checked here; the order's expiry
// calculation interprets it once the order is processed.
void OrderItem::lifespan(std::string_view value) {
    EnsureLoaded();
    lifespan_ = value;
}
long OrderItem::ExpiryStackType() {
    EnsureLoaded();
    return expiryStackType_;
}
// Decides how a new period joins an earlier one: the Always type continues even from an end that
// has already passed.
void OrderItem::ExpiryStackType(long value) {
    EnsureLoaded();
    expiryStackType_ = value;
}
long OrderItem::UserGroupId() {
    EnsureLoaded();
    return userGroupId_;
}
// A value above 0 makes the expiry calculation grant or extend membership of that group to the
// customer.
void OrderItem::UserGroupId(long value) {
    EnsureLoaded();
    userGroupId_ = value;
}
std::string OrderItem::AvailabilityDelay() {
    EnsureLoaded();
    return availabilityDelay_;
}
void OrderItem::AvailabilityDelay(std::string_view value) {
    EnsureLoaded();
    availabilityDelay_ = value;
}
long OrderItem::DeliveryFeatureId() {
    EnsureLoaded();
    return deliveryFeatureId_;
}
// Links the item to its delivery component. An id without a matching feature keeps the item out of
// the order's delivery queries.
void OrderItem::DeliveryFeatureId(long value) {
    EnsureLoaded();
    deliveryFeatureId_ = value;
}
bool OrderItem::DeliveryActioned() {
    EnsureLoaded();
    return deliveryActioned_;
}
// Once stored as true, this keeps the item out of the queries that pick deliveries to start. The
// delivery fields are written even when the item is not editable.
void OrderItem::DeliveryActioned(bool value) {
    EnsureLoaded();
    deliveryActioned_ = value;
}
bool OrderItem::DeliveryFailed() {
    EnsureLoaded();
    return deliveryFailed_;
}
void OrderItem::DeliveryFailed(bool value) {
    EnsureLoaded();
    deliveryFailed_ = value;
}
std::string OrderItem::DeliveryComment() {
    EnsureLoaded();
    return deliveryComment_;
}
void OrderItem::DeliveryComment(std::string_view value) {
    EnsureLoaded();
    deliveryComment_ = value;
}
long OrderItem::QuantityFormFieldId() {
    EnsureLoaded();
    return quantityFormFieldId_;
}
// Together with the form record id this names the stock the item draws on. At 0 or below, the
// item's own stock is not checked, only that of its options.
void OrderItem::QuantityFormFieldId(long value) {
    EnsureLoaded();
    quantityFormFieldId_ = value;
}
long OrderItem::FormRecordId() {
    EnsureLoaded();
    return formRecordId_;
}
void OrderItem::FormRecordId(long value) {
    EnsureLoaded();
    formRecordId_ = value;
}
long OrderItem::SaleFeatureId() {
    EnsureLoaded();
    return saleFeatureId_;
}
void OrderItem::SaleFeatureId(long value) {
    EnsureLoaded();
    saleFeatureId_ = value;
}

// Checks that stock covers the change and collects the rows for orderitemquantity, without writing
// anything itself. Call it with the stock lock held, or another request could take the same units
// between check and write. rewrite becomes true only when all checks pass and the rows need
// replacing.
OrderItemUpdateErrorEnum OrderItem::UpdateOptionQuantities(std::vector<std::string>& tuples, bool& rewrite) {
    rewrite = false;
    const bool detailsChanged = detailsXml_ != storedDetailsXml_;
    const bool rose = quantity_ > storedQuantity_;
    // Nothing to check for other item types, or when the details are unchanged and the quantity
    // has not risen. A lower quantity alone frees units and leaves the same rows valid.
    if (orderItemType_ != OrderProcessorFormTemplateSaleViewOrderItem || (!detailsChanged && !rose)) {
        return OrderItemUpdateNoError;
    }
    auto shop = utility_->Features()->OrderProcessorFeatures();
    const long increase = quantity_ - storedQuantity_;
    // Only the additional units are asked for. Going from 2 to 5 needs 3 more, so an available
    // quantity of 2 is refused although 2 are already held.
    if (rose && quantityFormFieldId_ > 0 &&
        shop->GetAvailableQuantity(quantityFormFieldId_, formRecordId_, 0) < increase) {
        return OrderItemUpdateQuantityError;
    }
    auto tuple = [this](long fieldId, long recordId) {
        return "(" + Id(orderItemId_) + "," + Id(fieldId) + "," + Id(recordId) + ")";
    };
    // The item's own row is added in all cases, so the list is never empty when rewrite is true
    // and the INSERT built from it has at least one set of values.
    tuples.push_back(tuple(quantityFormFieldId_, formRecordId_));
    if (!detailsXml_.empty()) {
        auto details = Parsed(detailsXml_);
        platform::XmlDocumentPtr stored;
        // The old details are needed only to tell new options from kept ones. When the details are
        // the same, no option can be new and the second parse is saved.
        if (!storedDetailsXml_.empty() && detailsChanged) {
            stored = Parsed(storedDetailsXml_);
        }
        // Options whose field has target 0 are skipped, and so are those whose field lacks the
        // attribute, since an XPath comparison with a missing attribute is false.
        const auto options = details->selectNodes(
            "FormTemplateInstanceOrderItem/OptionFields/OptionField[@TargetFormQuantityFieldId != '0']/Option");
        for (long i = 0; i < options.length(); ++i) {
            const auto option = options.item(i);
            const auto field = option->parentNode();
            const long recordId = WholeAttribute(*option, "RecordId");
            const long targetFieldId = WholeAttribute(*field, "TargetFormQuantityFieldId");
            const long templateFieldId = WholeAttribute(*field, "FormTemplateFieldId");
            // An option is new when the stored details hold none with the same template field,
            // target field and record. Without stored details all options are new.
            const bool isNew =
                detailsChanged && (!stored || !stored->selectSingleNode(
                                                  "FormTemplateInstanceOrderItem/OptionFields/OptionField[@"
                                                  "FormTemplateFieldId='" +
                                                  Id(templateFieldId) + "' and @TargetFormQuantityFieldId='" +
                                                  Id(targetFieldId) + "']/Option[@RecordId='" + Id(recordId) + "']"));
            // A new option needs stock for the full quantity, a kept one only for the rise. From 2
            // to 5, a kept option needs 3 and a new one 5. With the quantity unchanged at 2, a new
            // option needs 2 and a kept one nothing.
            const long needed = isNew ? quantity_ : (rose ? increase : 0);
            if (needed > 0 && shop->GetAvailableQuantity(targetFieldId, recordId, 0) < needed) {
                // Drops the rows gathered so far. With rewrite still false, the caller leaves the
                // existing table rows untouched.
                tuples.clear();
                return OrderItemUpdateSubItemQuantityError;
            }
            // Kept options are listed too, because the caller deletes the item's old rows before
            // inserting these.
            tuples.push_back(tuple(targetFieldId, recordId));
        }
    }
    rewrite = true;
    return OrderItemUpdateNoError;
}

// Puts the option texts behind the title. The title "Shirt (Red)" with stored option Red and new
// option Blue becomes "Shirt (Blue)", not "Shirt (Red) (Blue)". A title the caller has changed is
// used whole. detailsXml_ must not be empty, which Update() checks before calling.
std::string OrderItem::Summarised(const std::string& title) const {
    std::string base = title;
    // A title still carrying the summary of the stored details loses it, so that it holds one summary only.
    if (title == storedTitle_ && !storedDetailsXml_.empty()) {
        const std::string storedTexts = OptionTexts(storedDetailsXml_);
        const std::string ending = " (" + storedTexts + ")";
        // Only an exact match at the very end is cut, so brackets that belong to the name itself
        // stay.
        if (!storedTexts.empty() && base.size() >= ending.size() && base.ends_with(ending)) {
            base.erase(base.size() - ending.size());
        }
    }
    const std::string texts = OptionTexts(detailsXml_);
    return texts.empty() ? title : base + " (" + texts + ")";
}

// Writes the item back. An editable item goes through the stock check and a full write under the
// site's lock; any other has just its delivery fields stored. The result reports a stock refusal,
// while failures to lock or to parse details raise.
OrderItemUpdateErrorEnum OrderItem::Update() {
    EnsureLoaded();
    if (orderItemId_ <= 0) {
        return OrderItemUpdateNoError; // no row: nothing to write
    }
    // Asking for fewer than one unit means removing the item, so no row with quantity 0 is stored
    // from here.
    if (quantity_ < 1) {
        Delete();
        return OrderItemUpdateNoError;
    }
    auto db = utility_->SiteDB();
    InsertUpdateQueryBuilder builder;
    builder.Configure(utility_);
    builder.TableName("orderitem");
    builder.WhereClause("orderitemid=" + Id(orderItemId_));
    OrderItemUpdateErrorEnum result = OrderItemUpdateNoError;

    // Declared before the transaction on purpose. C++ destroys locals in reverse order, so the
    // transaction ends before the lock is let go, on early returns and exceptions as well.
    std::unique_ptr<DbNamedLock> lock;
    if (editable_) {
        // The stock check and the writes it allows hold the site's stock lock (released after the commit).
        const long siteId = utility_->Site() ? utility_->Site()->SiteId() : 0;
        // The name carries the site id, for example wq_stock_7, so requests of one site wait for
        // each other while other sites carry on.
        lock = std::make_unique<DbNamedLock>(db, "wq_stock_" + Id(siteId), kStockLockWait);
        // Raised before the transaction starts, so a request that could not get the lock has
        // written nothing.
        if (!lock->Held()) {
            throw Error(ErrorNumber::InvalidProcedureCall, kClassName,
                        "The stock of order item " + Id(orderItemId_) + " is being changed by another request");
        }
    }
    DbTransaction transaction(db, utility_);
    if (editable_) {
        builder.AddLongUpdateParam("orderitemtype", orderItemType_);
        builder.AddStringUpdateParam("itemid", itemId_);
        builder.AddLongStringUpdateParam("description", description_);
        builder.AddStringUpdateParam("descriptionstylesheetids", descriptionStyleSheetIds_);
        builder.AddStringUpdateParam("selectionpage", selectionPage_);

        std::vector<std::string> tuples;
        bool rewrite = false;
        result = UpdateOptionQuantities(tuples, rewrite);
        if (Stopped()) {
            return result;
        }
        // A refusal does not abandon the update. Quantity and details go back to their stored
        // values while the other fields are still written, so callers must look at the result to
        // learn that the change was not accepted.
        if (result != OrderItemUpdateNoError) {
            quantity_ = storedQuantity_;
            detailsXml_ = storedDetailsXml_;
        } else if (rewrite) {
            // Replacing all rows removes options that were dropped without comparing the two
            // lists. Delete and insert share the transaction, so other requests should not see the
            // item without its rows.
            db->ExecuteQuery("DELETE FROM orderitemquantity WHERE orderitemid = " + Id(orderItemId_) + ";");
            if (Stopped()) {
                return result;
            }
            // Joins the rows into one statement: for item 7 the list may read
            // (7,12,340),(7,15,22).
            std::string values;
            for (const std::string& tuple : tuples) {
                values += (values.empty() ? "" : ",") + tuple;
            }
            db->ExecuteQuery("INSERT INTO orderitemquantity(orderitemid, quantityformfieldid, quantityrecordid) "
                             "VALUES" +
                             values + ";");
            if (Stopped()) {
                return result;
            }
        }
        // Runs after a refusal has restored the details, so the summary describes what is really
        // stored. It also has to come before the baseline copies are renewed, because Summarised()
        // compares with the old title and details.
        if (orderItemType_ == OrderProcessorFormTemplateSaleViewOrderItem && !detailsXml_.empty() &&
            (title_ != storedTitle_ || detailsXml_ != storedDetailsXml_)) {
            title_ = Summarised(title_);
        }
        builder.AddStringUpdateParam("title", title_);
        builder.AddLongStringUpdateParam("detailsxml", detailsXml_);
        builder.AddLongUpdateParam("quantity", quantity_);
        builder.AddCurrencyUpdateParam("price", price_);
        builder.AddLongUpdateParam("itemtypeid", itemTypeId_);
        builder.AddLongUpdateParam("itemquantity", itemQuantity_);
        builder.AddStringUpdateParam("lifespan", lifespan_);
        builder.AddLongUpdateParam("expirystacktype", expiryStackType_);
        builder.AddLongUpdateParam("quantityformfieldid", quantityFormFieldId_);
        builder.AddLongUpdateParam("formrecordid", formRecordId_);
        builder.AddLongUpdateParam("salefeatureid", saleFeatureId_);
        builder.AddLongUpdateParam("usergroupid", userGroupId_);
        builder.AddStringUpdateParam("availabilitydelay", availabilityDelay_);
    }
    // Outside the editable block, so a delivery component can record its outcome on an item that
    // is otherwise closed to changes.
    builder.AddLongUpdateParam("deliveryfeatureid", deliveryFeatureId_);
    builder.AddBoolUpdateParam("deliveryactioned", deliveryActioned_);
    builder.AddBoolUpdateParam("deliveryfailed", deliveryFailed_);
    builder.AddLongStringUpdateParam("deliverycomment", deliveryComment_);
    builder.ExecuteUpdateQuery(*db);
    // When the commit fails, the baseline copies keep their old values, and the next Update()
    // still sees the same changes and checks the stock for them again.
    if (Stopped() || !transaction.Commit()) {
        return result;
    }
    // From now on increases and changed options are measured against this state.
    storedTitle_ = title_;
    storedDetailsXml_ = detailsXml_;
    storedQuantity_ = quantity_;
    return result;
}

// Merges this item into an equal one in the same basket. Equal means the same item id, details,
// price, type, delivery feature, group and lifespan; the title and the quantity do not count. The
// comparison uses the members, so changes not yet saved take part in it.
void OrderItem::CombineIfDuplicate() {
    EnsureLoaded();
    if (!editable_ || orderItemId_ <= 0) {
        return;
    }
    auto db = utility_->SiteDB();
    auto rs = db->RunQuery("SELECT orderitemid FROM orderitem WHERE itemid = '" + shopsql::Text(itemId_) +
                           "' AND detailsxml = '" + shopsql::Text(detailsXml_) + "' AND price = '" +
                           Utilities().GetUsCurrStr(price_) + "' AND orderitemtype = " + Id(orderItemType_) +
                           " AND deliveryfeatureid = " + Id(deliveryFeatureId_) +
                           " AND usergroupid = " + Id(userGroupId_) + " AND lifespan = '" + shopsql::Text(lifespan_) +
                           "' AND orderitemid <> " + Id(orderItemId_) + " AND basketid = " + Id(basketId_) + ";");
    if (!rs || rs->Eof()) {
        return;
    }
    // Only the first match is used; further equal items stay as separate rows.
    const long found = FieldLong(rs->Fields()["orderitemid"]);
    DbTransaction transaction(db, utility_);
    // The sum is done in the database, so it builds on the row's current quantity: 3 stored there
    // plus 2 here give 5. This item is deleted only if a row was really changed; if the other one
    // has vanished in the meantime, its units are not lost.
    if (db->ExecuteQuery("UPDATE orderitem SET quantity = quantity + " + Id(quantity_) +
                         " WHERE orderitemid = " + Id(found) + " AND basketid = " + Id(basketId_) + ";") > 0) {
        Delete();
    }
    if (!Stopped()) {
        transaction.Commit();
    }
}

// Removes the row and its orderitemquantity rows in one transaction, so neither is left without
// the other. An item that is not editable is silently kept.
void OrderItem::Delete() {
    EnsureLoaded();
    if (!editable_) {
        return;
    }
    auto db = utility_->SiteDB();
    DbTransaction transaction(db, utility_);
    // The order id in the condition keeps the statement from deleting an item that belongs to
    // another order.
    db->ExecuteQuery("DELETE FROM orderitem WHERE orderitemid= " + Id(orderItemId_) + " AND orderid = " + Id(orderId_) +
                     ";");
    if (Stopped()) {
        return;
    }
    db->ExecuteQuery("DELETE FROM orderitemquantity WHERE orderitemid = " + Id(orderItemId_) + ";");
    if (!Stopped()) {
        transaction.Commit();
    }
}

} // namespace wq
