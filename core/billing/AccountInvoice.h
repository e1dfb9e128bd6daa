#pragma once
// One invoice of an account: a row of wq_wendquill.accountinvoice, made by Account (GetInvoice for an existing row,
// CreateAdHocInvoice for a new one, id -1 until its first Update). The row is read on the first access, only when
// it belongs to the account: another account's invoice, or none, reads id 0, and Update and Delete then write
// nothing. Only an administrator's invoice (InvoiceTypeAdHocCharge) takes a new comment, date or amount, and only
// it can be deleted; the lets of other types are ignored. The administrator's comment and the pending flag can be
// set on every invoice.

#include "core/billing/AccountMoneyRow.h"

#include <cstdint>
#include <string>

namespace wq {

class AccountInvoice : public AccountMoneyRow {
public:
    AccountInvoice();

    using Manager::Configure;
    // An existing row of the account.
    void Configure(IUtility* utility, long accountId, std::int64_t accountInvoiceId);
    // A new row of the account of that type.
    void ConfigureNew(IUtility* utility, long accountId, long invoiceType);

    virtual std::int64_t AccountInvoiceId();
    virtual long InvoiceType();
    virtual platform::Date InvoiceDate();
    virtual void InvoiceDate(platform::Date date);
    // The name of the site the invoice charges for, "" when none.
    virtual std::string InvoiceSiteName();
    virtual double RawUsage();

protected:
    // The row with the name of the site it charges for.
    std::string RowQuery() override;
    void ReadMoreFields(platform::Fields& fields) override;

private:
    std::string invoiceSiteName_;
    double rawUsage_ = 0.0;
};

} // namespace wq
