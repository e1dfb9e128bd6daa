#pragma once
// One payment of an account: a row of wq_wendquill.accountpayment, made by Account (GetPayment for an existing row,
// CreateAdHocPayment for a new one, id -1 until its first Update). The row is read on the first access, only when
// it belongs to the account: another account's payment, or none, reads id 0, and Update and Delete then write
// nothing. Only an administrator's payment (PaymentTypeAdHoc) takes a new comment, date or amount, and only it can
// be deleted; the lets of other types are ignored. The administrator's comment and the pending flag can be set on
// every payment. The order a payment came from is written by the account's writers only.

#include "core/billing/AccountMoneyRow.h"

#include <cstdint>

namespace wq {

class AccountPayment : public AccountMoneyRow {
public:
    AccountPayment();

    using Manager::Configure;
    void Configure(IUtility* utility, long accountId, std::int64_t accountPaymentId);
    void ConfigureNew(IUtility* utility, long accountId, long paymentType);

    virtual std::int64_t AccountPaymentId();
    virtual platform::Date PaymentDate();
    virtual void PaymentDate(platform::Date date);
    virtual long PaymentType();
};

} // namespace wq
