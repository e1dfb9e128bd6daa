/*
 * Supplies the invoice side of AccountMoneyRow: the table's names, a query joined to the site and
 * two columns of its own. The getters go through the shared loader, which calls RowQuery and
 * ReadMoreFields back. The SELECT must therefore yield every column that either the base or
 * ReadMoreFields reads.
 */
#include "core/billing/AccountInvoice.h"

#include "core/billing/BillingEnums.h"
#include "core/common/FieldValues.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

// The base keeps a reference to this table, not a copy, so it must outlive every invoice. The
// values are positional and follow the order of the fields in AccountMoneyRow::Table.
const AccountMoneyRow::Table kInvoiceTable{"AccountInvoice", "invoice",     "wq_wendquill.accountinvoice",
                                           "accountinvoiceid", "invoicetype", "invoicedate",
                                           InvoiceTypeAdHocCharge};

} // namespace

AccountInvoice::AccountInvoice() : AccountMoneyRow(kInvoiceTable) {}

void AccountInvoice::Configure(IUtility* utility, long accountId, std::int64_t accountInvoiceId) {
    ConfigureRow(utility, accountId, accountInvoiceId);
}

void AccountInvoice::ConfigureNew(IUtility* utility, long accountId, long invoiceType) {
    ConfigureNewRow(utility, accountId, invoiceType);
}

std::string AccountInvoice::RowQuery() {
    // The LEFT JOIN keeps an invoice without a matching site; an inner join would drop it and
    // LoadRow would then set its id to 0.
    return "SELECT ai.*, COALESCE(s.sitename, '') AS invoicesitename "
           "FROM wq_wendquill.accountinvoice ai "
           "LEFT JOIN wq_wendquill.site s ON ai.invoicesiteid = s.siteid "
           "WHERE ai.accountid = " +
           std::to_string(accountId_) + " AND ai.accountinvoiceid = " + std::to_string(id_) + ";";
}

void AccountInvoice::ReadMoreFields(platform::Fields& f) {
    invoiceSiteName_ = FieldText(f["invoicesitename"]);
    const platform::Variant& usage = f["rawusage"].Value();
    rawUsage_ = usage.IsNull() ? 0.0 : platform::CDbl(usage);
}

std::int64_t AccountInvoice::AccountInvoiceId() { return RowId(); }

long AccountInvoice::InvoiceType() { return RowType(); }

platform::Date AccountInvoice::InvoiceDate() { return RowDate(); }

void AccountInvoice::InvoiceDate(platform::Date date) { RowDate(date); }

std::string AccountInvoice::InvoiceSiteName() {
    LoadRow();
    return invoiceSiteName_;
}

double AccountInvoice::RawUsage() {
    LoadRow();
    return rawUsage_;
}

} // namespace wq
