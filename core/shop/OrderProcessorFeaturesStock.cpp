// Stock held in baskets: an order line draws on stock records (orderitemquantity rows: a form's integer field and
// a record), and while its basket's expiry lies in the future its quantity is held, baskets that became orders
// included. The available stock is the record's count less what is held.

#include "core/shop/OrderProcessorFeatures.h"

#include "core/features/Features.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/HeldStockWatch.h"
#include "core/shop/ShopSql.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

using shopsql::Id;

long OrderProcessorFeatures::GetQuantityInCarts(long fieldId, long recordId, long excludeOrderItemId) {
    // The same statement tells the earliest expiry of the baskets it counts: what it sums changes without a write
    // at that second, which a kept answer made of it must know (HeldStockWatch).
    std::string sql = "SELECT SUM(oi.quantity) AS quantity, DATE_FORMAT(MIN(b.expires), '%Y-%m-%d %H:%i:%s') AS "
                      "firstexpiry FROM basket b INNER JOIN orderitem oi ON b.basketid = oi.basketid INNER JOIN "
                      "orderitemquantity oiq ON oi.orderitemid = oiq.orderitemid WHERE b.expires > '" +
                      shopsql::NowLiteral() + "' ";
    if (excludeOrderItemId > 0) {
        sql += "AND oi.orderitemid <> " + Id(excludeOrderItemId) + " ";
    }
    sql += "AND oiq.quantityformfieldid = " + Id(fieldId) + " AND oiq.quantityrecordid = " + Id(recordId) + ";";
    auto db = Utility()->SiteDB();
    const auto rs = db ? db->RunQuery(sql) : nullptr;
    if (!rs || rs->State() != platform::adStateOpen || rs->Eof()) {
        return 0;
    }
    const platform::Variant& first = rs->Fields().Item(std::string_view("firstexpiry")).Value();
    if (!first.IsNull() && !first.IsEmpty()) {
        const std::string literal = platform::CStr(first);
        if (literal.size() == 19) {
            HeldStockWatch::NoteFirstExpiry(literal);
        } else {
            HeldStockWatch::NoteUnknownExpiry();
        }
    }
    return Common::ToLong(rs->Fields().Item(std::string_view("quantity")).Value(), 0);
}

long OrderProcessorFeatures::GetAvailableQuantity(long fieldId, long recordId, long excludeOrderItemId) {
    auto field = Utility()->Features()->Forms()->GetField2(fieldId);
    if (!field || field->FieldType() != "integer") {
        return 0;
    }
    // The table and column are named from the whole-number ids of the field row, never from the caller's text.
    const long formId = field->FeatureId();
    const long columnFieldId = field->FormFieldId();
    if (formId < 1 || columnFieldId < 1) {
        return 0;
    }
    auto db = Utility()->SiteDB();
    const long stock =
        Utility()->DataBases()->GetLongFromQuery("SELECT field_" + Id(columnFieldId) + " AS quantity FROM form_" +
                                                     Id(formId) + " WHERE replyid = " + Id(recordId) + ";",
                                                 "quantity", db.get(), 0);
    if (stock < 1) {
        return 0;
    }
    return stock - GetQuantityInCarts(fieldId, recordId, excludeOrderItemId);
}

long OrderProcessorFeatures::GetFormRecordQuantityInCarts(long quantityFieldId, long recordId) {
    return GetQuantityInCarts(quantityFieldId, recordId, 0);
}

long OrderProcessorFeatures::GetFormRecordAvailableQuantity(long quantityFieldId, long recordId) {
    return GetAvailableQuantity(quantityFieldId, recordId, 0);
}

} // namespace wq
