#pragma once
// The kinds of the money rows of an account: what an invoice charges for and what a payment pays.

namespace wq {

enum InvoiceTypeEnum : long {
    InvoiceTypeStartUpCharge = 0,
    InvoiceTypeMonthlyFixedCharge = 1,
    InvoiceTypeMonthlyMbCharge = 2,    // usage in megabytes
    InvoiceTypeMonthlyGbCharge = 3,    // usage in thousands of megabytes
    InvoiceTypeMonthlyKPageCharge = 4, // usage in thousands of page hits
    InvoiceTypeAdHocCharge = 5,        // entered by an administrator
    InvoiceTypeCartPayment = 6,        // a shop cart paid from the account's credit
};

enum PaymentTypeEnum : long {
    PaymentTypeAdHoc = 0,           // entered by an administrator
    PaymentTypeOrderPayment = 1,    // money paid into the account by a shop order
    PaymentTypeAssociateCredit = 2, // an associate's commission on a referred customer's order
};

} // namespace wq
