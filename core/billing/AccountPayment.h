#pragma once
// One payment of an account: a row of wq_wendquill.accountpayment, made by Account (GetPayment for an existing row,
// CreateAdHocPayment for a new one, id -1 until its first Update). The row is read on the first access, only when
// it belongs to the account: another account's payment, or none, reads id 0, and Update and Delete then write
// nothing. Only an administrator's payment (PaymentTypeAdHoc) takes a new comment, date or amount, and only it can
// be deleted; the lets of other types are ignored. The administrator's comment and the pending flag can be set on
// every payment. The order a payment came from is written by the account's writers only.

#include "core/common/Manager.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace wq {

class AccountPayment : public Manager {
public:
    using Manager::Configure;
    void Configure(IUtility* utility, long accountId, std::int64_t accountPaymentId);
    void ConfigureNew(IUtility* utility, long accountId, long paymentType);

    virtual std::int64_t AccountPaymentId();
    virtual std::string Comment();
    virtual void Comment(std::string_view comment);
    virtual std::string AdminComment();
    virtual void AdminComment(std::string_view comment);
    virtual platform::Date PaymentDate();
    virtual void PaymentDate(platform::Date date);
    virtual platform::Currency Amount();
    virtual void Amount(platform::Currency amount);
    virtual bool Pending();
    virtual void Pending(bool pending);
    virtual long PaymentType();
    // As AccountInvoice.Update.
    virtual void Update();
    // Deletes an administrator's payment; nothing for other types.
    virtual void Delete();

private:
    void LoadRow();
    bool AdHoc();

    long accountId_ = 0;
    std::int64_t id_ = 0;
    bool loaded_ = false;
    std::string comment_;
    std::string adminComment_;
    platform::Date paymentDate_;
    long paymentType_ = 0;
    platform::Currency amount_;
    bool pending_ = false;
};

} // namespace wq
