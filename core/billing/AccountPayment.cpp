/*
 * Fits the general money-row code of AccountMoneyRow to payments: the constructor hands the base
 * its table description, and the methods pass on to the base's row methods under payment names.
 */
#include "core/billing/AccountPayment.h"

#include "core/billing/BillingEnums.h"

namespace wq {

namespace {

// The last entry is the payment type whose rows an administrator may edit or delete.
const AccountMoneyRow::Table kPaymentTable{"AccountPayment", "payment",     "wq_wendquill.accountpayment",
                                           "accountpaymentid", "paymenttype", "paymentdate",
                                           PaymentTypeAdHoc};

} // namespace

AccountPayment::AccountPayment() : AccountMoneyRow(kPaymentTable) {}

void AccountPayment::Configure(IUtility* utility, long accountId, std::int64_t accountPaymentId) {
    ConfigureRow(utility, accountId, accountPaymentId);
}

// Takes a type where Configure takes a row id, because the row is not stored yet.
void AccountPayment::ConfigureNew(IUtility* utility, long accountId, long paymentType) {
    ConfigureNewRow(utility, accountId, paymentType);
}

std::int64_t AccountPayment::AccountPaymentId() { return RowId(); }

long AccountPayment::PaymentType() { return RowType(); }

platform::Date AccountPayment::PaymentDate() { return RowDate(); }

void AccountPayment::PaymentDate(platform::Date date) { RowDate(date); }

} // namespace wq
