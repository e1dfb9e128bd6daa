#pragma once
// One invoice of an account: a row of wq_wendquill.accountinvoice, made by Account (GetInvoice for an existing row,
// CreateAdHocInvoice for a new one, id -1 until its first Update). The row is read on the first access, only when
// it belongs to the account: another account's invoice, or none, reads id 0, and Update and Delete then write
// nothing. Only an administrator's invoice (InvoiceTypeAdHocCharge) takes a new comment, date or amount, and only
// it can be deleted; the lets of other types are ignored. The administrator's comment and the pending flag can be
// set on every invoice.

#include "core/common/Manager.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace wq {

class AccountInvoice : public Manager {
public:
    using Manager::Configure;
    // An existing row of the account.
    void Configure(IUtility* utility, long accountId, std::int64_t accountInvoiceId);
    // A new row of the account of that type.
    void ConfigureNew(IUtility* utility, long accountId, long invoiceType);

    virtual std::int64_t AccountInvoiceId();
    virtual long InvoiceType();
    virtual std::string Comment();
    virtual void Comment(std::string_view comment);
    virtual std::string AdminComment();
    virtual void AdminComment(std::string_view comment);
    virtual platform::Date InvoiceDate();
    virtual void InvoiceDate(platform::Date date);
    virtual platform::Currency Amount();
    virtual void Amount(platform::Currency amount);
    virtual bool Pending();
    virtual void Pending(bool pending);
    // The name of the site the invoice charges for, "" when none.
    virtual std::string InvoiceSiteName();
    virtual double RawUsage();
    // Writes the row: an existing one updated, a new one inserted (raises 5 when the account has no row), taking
    // its id so that the next Update writes the same row.
    virtual void Update();
    // Deletes an administrator's invoice; nothing for other types.
    virtual void Delete();

private:
    void LoadRow();
    bool AdHoc();

    long accountId_ = 0;
    std::int64_t id_ = 0;
    bool loaded_ = false;
    std::string comment_;
    std::string adminComment_;
    platform::Date invoiceDate_;
    long invoiceType_ = 0;
    platform::Currency amount_;
    bool pending_ = false;
    std::string invoiceSiteName_;
    double rawUsage_ = 0.0;
};

} // namespace wq
