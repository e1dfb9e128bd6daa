// Payments of an order and what happens once when they reach its total. See Order.h for the rules every way of
// paying keeps: the named locks, one transaction, the background requests written after the COMMIT and the event
// fired after it.

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/billing/Currencies.h"
#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEvents.h"
#include "core/features/Components.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/shop/IDeliveryComponent.h"
#include "core/shop/Order.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/shop/ShopEnums.h"
#include "core/shop/ShopSql.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace wq {

using shopsql::Id;

namespace {

constexpr const char* kClassName = "Order";
// Applies to each of the two locks separately, so a payment can wait up to twice this long.
constexpr long kPaymentLockWait = 10; // seconds
// Longest transaction id CheckPaymentTexts lets through. The id AccountPaymentStep builds fits as
// well: a 64-bit number has at most 19 digits, plus one letter.
constexpr std::size_t kTransactionIdColumn = 20;
constexpr std::size_t kCurrencyCodeColumn = 5;

using Wide = __int128;

// A null column counts as zero.
platform::Currency Money(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? platform::Currency{} : platform::CCur(value);
}

// The amount with its four decimals ("-12.3400"), for reports.
std::string MoneyText(platform::Currency amount) {
    const bool negative = amount.scaled < 0;
    // Negated as an unsigned number, because the smallest 64-bit value has no positive counterpart
    // and negating it as signed would overflow.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(amount.scaled) : static_cast<std::uint64_t>(amount.scaled);
    std::string decimals = std::to_string(magnitude % 10000);
    // Restores the leading zeros the remainder loses: a scaled 100050 leaves 50, which becomes
    // "0050" and gives "10.0050".
    decimals.insert(0, 4 - decimals.size(), '0');
    return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + decimals;
}

// Zero-value and no-gateway payments are stored with an empty transaction id. They are kept out of
// the duplicate check, which would otherwise take the second such payment for a repeat of the
// first.
bool HasTransactionId(long paymentType) {
    return paymentType != OrderPaymentTypeZeroValue && paymentType != OrderPyamentTypeNoGateway;
}

// n / d rounded to the nearest whole number, an exact half to the even one (d > 0).
Wide DivideHalfEven(Wide n, Wide d) {
    Wide q = n / d;
    Wide r = n % d;
    if (r < 0) {
        r = -r;
    }
    // Compares twice the remainder with d, so no half has to be represented: 5 / 2 has remainder
    // 1, twice is 2 and equals d, and the even quotient 2 stays, while 7 / 2 goes from 3 to 4.
    const Wide twice = 2 * r;
    if (twice > d || (twice == d && (q % 2 != 0))) {
        // The direction comes from n, because q may be 0 and then carries no sign.
        q += n < 0 ? -1 : 1;
    }
    return q;
}

// For n up to 38 the result fits the 128-bit type; CommissionOf asks for at most 36.
Wide Power10(int n) {
    Wide p = 1;
    while (n-- > 0) {
        p *= 10;
    }
    return p;
}

} // namespace

// The guards of one payment, made in this order and released in the reverse one: the transaction's lock, the
// order's lock, the hold of the background requests, the transaction.
struct Order::PaymentRun {
    // The declaration order matters: members are destroyed last to first, so the transaction ends
    // while both locks are still held and no waiting visit gets in before that. Null when the
    // payment has no transaction id to guard.
    std::unique_ptr<DbNamedLock> paymentLock;
    std::unique_ptr<DbNamedLock> orderLock;
    // Null when the visit has no background service, so FinishPayment tests it.
    std::unique_ptr<BackgroundService::Hold> hold;
    std::unique_ptr<DbTransaction> transaction;
};

platform::Currency Order::CommissionOf(platform::Currency total, double percentage) {
    // The percentage as its shortest decimal text: digits times a power of ten.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, percentage);
    const std::string_view digits(text, static_cast<std::size_t>(result.ptr - text));
    Wide mantissa = 0;
    int exponent = 0;
    bool negative = false;
    bool fraction = false;
    std::size_t i = 0;
    if (i < digits.size() && digits[i] == '-') {
        negative = true;
        ++i;
    }
    for (; i < digits.size() && digits[i] != 'e'; ++i) {
        if (digits[i] == '.') {
            fraction = true;
            continue;
        }
        // Also catches infinity and NaN, which to_chars writes as letters.
        if (digits[i] < '0' || digits[i] > '9') {
            throw Error(ErrorNumber::Overflow, kClassName, "The associate's percentage is not a number");
        }
        mantissa = mantissa * 10 + (digits[i] - '0');
        // A digit after the point is taken into the mantissa and lowers the exponent by one, so
        // "12.5" becomes 125 and -1.
        if (fraction) {
            --exponent;
        }
    }
    if (i < digits.size()) {
        // to_chars may choose scientific notation: for "1e-05" the text after the e is "-05" and
        // the exponent becomes -5.
        exponent += std::stoi(std::string(digits.substr(i + 1)));
    }
    if (negative) {
        mantissa = -mantissa;
    }
    // total (in 1/10000) x mantissa x 10^exponent / 100 percent, in hundredths: / 10^4.
    const Wide product = static_cast<Wide>(total.scaled) * mantissa;
    // The 4 is what remains of the scales: 4 decimals in the total and 2 for percent, less the 2
    // decimals kept in the result.
    const int shift = exponent - 4;
    Wide hundredths = 0;
    if (shift >= 0) {
        if (shift > 18) {
            throw Error(ErrorNumber::Overflow, kClassName, "The commission does not fit an amount");
        }
        hundredths = product * Power10(shift);
    } else if (-shift <= 36) {
        hundredths = DivideHalfEven(product, Power10(-shift));
    }
    const Wide scaled = hundredths * 100;
    // Checked in 128 bits before the cast narrows the value. The bound is a tenth of the 64-bit
    // range, so the result leaves room for later sums.
    if (scaled > INT64_MAX / 10 || scaled < INT64_MIN / 10) {
        throw Error(ErrorNumber::Overflow, kClassName, "The commission does not fit an amount");
    }
    return platform::Currency::FromScaled(static_cast<std::int64_t>(scaled));
}

// The code is looked up once per currency id: currencyCodeOf_ remembers which id the text belongs
// to, so a changed currency leads to a new look-up.
std::string Order::OrderCurrencyCode() {
    EnsureLoaded();
    if (currencyCodeOf_ != currencyId_) {
        auto currencies = utility_->GetVisit() ? utility_->GetVisit()->Currencies() : nullptr;
        currencyCode_ = currencies ? currencies->GetCurrencyCodeById(currencyId_) : std::string();
        // A look-up during which the visit stopped is not remembered as valid; -1 makes the next
        // call try again.
        currencyCodeOf_ = Stopped() ? -1 : currencyId_;
    }
    return currencyCode_;
}

// Raises when a part that completing the order will need is not built: the payment event, the
// associate's account or a delivery component. The payment methods call it before BeginPayment, so
// the refusal comes before a lock is taken or a payment row written, not after the customer's
// payment is recorded.
void Order::RequireCompletionBuilt() {
    EnsureLoaded();
    auto events = utility_->Events();
    if (!events) {
        RaiseNotBuilt("wqEvents", "GetEventByType");
    }
    if (auto event = events->GetEventByType(featureId_, CartOrderPaymentEventType)) {
        RequireBuilt(*event, "wqEvent", "SetOrderFireVars");
        RequireBuilt(*event, "wqEvent", "Fire");
    }
    // Only an order with a referral reaches RecordCommission, so only then are the accounts
    // required.
    if (referalId_ > 0) {
        auto accounts = utility_->Accounts();
        if (!accounts) {
            RaiseNotBuilt("Accounts", "GetSiteUserAccount");
        }
        RequireBuilt(*accounts, "Accounts", "GetSiteUserAccount");
        RequireBuilt(*accounts, "Account", "AddCommissionPayment");
    }
    auto rs = GetDeliveryItemRs(false, true);
    auto features = utility_->Features();
    auto components = utility_->Components();
    while (rs && !rs->Eof()) {
        const long featureId = FieldLong(rs->Fields()["featureid"]);
        const long componentId = FieldLong(rs->Fields()["componentid"]);
        const long itemId = FieldLong(rs->Fields()["orderitemid"]);
        // The ids are copied first, since after MoveNext the fields belong to the next row.
        rs->MoveNext();
        auto feature = features ? features->GetFeature(featureId) : nullptr;
        auto component = feature && components ? components->CreateDeliveryComponent(feature) : nullptr;
        // Only a component that exists and says it is not built refuses the payment; an item for
        // which no component is created is passed over.
        if (component && !component->IsBuilt()) {
            throw Error(ErrorNotSupported, kClassName,
                        "The delivery component " + Id(componentId) + " of the order's item " + Id(itemId) +
                            " is not built yet: the order " + Id(orderId_) + " cannot be paid");
        }
    }
}

// Fills the run in the order its members are declared. As each payment takes the transaction's
// lock before the order's, two payments cannot each hold the lock the other waits for. A lock not
// obtained in time raises, and the caller's run then releases what it already holds.
void Order::BeginPayment(PaymentRun& run, long paymentType, std::string_view transactionId) {
    auto db = SiteDb();
    const long siteId = utility_->Site() ? utility_->Site()->SiteId() : 0;
    // An account payment starts without an id, because AccountPaymentStep learns it from the
    // invoice later; the order's lock alone guards it.
    if (HasTransactionId(paymentType) && !(paymentType == OrderPaymentTypeAccount && transactionId.empty())) {
        auto utilities = utility_->GetVisit() ? utility_->GetVisit()->Utilities() : nullptr;
        const std::string hash = utilities ? utilities->GetSha256Hash(transactionId) : std::string();
        // Also covers a missing utilities object, whose hash is empty, and ensures the 16
        // characters taken below exist.
        if (hash.size() < 16) {
            throw Error(ErrorNumber::InvalidProcedureCall, kClassName, "The payment's transaction id could not be hashed");
        }
        // The name uses the start of the hash, which keeps its length bounded whatever the id
        // contains. It leaves out the order, so one transaction id presented for two orders meets
        // at the same lock. Two ids with the same 16 characters would merely wait for each other.
        run.paymentLock = std::make_unique<DbNamedLock>(
            db, "wq_pay_" + Id(siteId) + "_" + Id(paymentType) + "_" + hash.substr(0, 16), kPaymentLockWait);
        if (!run.paymentLock->Held()) {
            throw Error(ErrorNumber::InvalidProcedureCall, kClassName,
                        "The payment of order " + Id(orderId_) + " waits for another one of its transaction");
        }
    }
    run.orderLock = std::make_unique<DbNamedLock>(db, OrderLockName(), kPaymentLockWait);
    if (!run.orderLock->Held()) {
        throw Error(ErrorNumber::InvalidProcedureCall, kClassName,
                    "The payment of order " + Id(orderId_) + " waits for another visit of the order");
    }
    if (auto background = utility_->BackgroundService()) {
        run.hold = std::make_unique<BackgroundService::Hold>(*background);
    }
    // Opened last, so that no transaction stays open while the visit waits for a lock.
    run.transaction = std::make_unique<DbTransaction>(db, utility_);
    loaded_ = false; // what another visit wrote before the locks were ours
}

// Ends what BeginPayment started. False means that nothing was committed; true with completed
// false means that a part payment was stored, without event or code. The run still belongs to the
// caller, so the locks are held while the event fires.
bool Order::FinishPayment(PaymentRun& run, bool completed, std::string* validateCode) {
    if (Stopped() || !run.transaction->Commit()) {
        return false;
    }
    if (run.hold) {
        // Reached only after the database COMMIT, so that a background request cannot refer to a
        // payment that was not stored.
        run.hold->Commit();
    }
    loaded_ = false;
    // The event and the code belong to the one payment that completes the order; a part payment or
    // a repeated delivery run stops here.
    if (!completed) {
        return true;
    }
    auto events = utility_->Events();
    if (auto event = events ? events->GetEventByType(FeatureId(), CartOrderPaymentEventType) : nullptr) {
        auto features = utility_->Features();
        auto shops = features ? features->OrderProcessorFeatures() : nullptr;
        event->SetOrderFireVars(shops ? shops->GetOrder(orderId_) : nullptr);
        event->Fire();
    }
    if (validateCode && !Stopped()) {
        *validateCode = GetValidateCode();
    }
    return true;
}

namespace {

// Refuses texts longer than their columns before anything is written. A transaction id cut short
// by the database would no longer match in IsDuplicatePayment.
void CheckPaymentTexts(long orderId, std::string_view currencyCode, std::string_view transactionId) {
    if (transactionId.size() > kTransactionIdColumn) {
        throw Error(ErrorNumber::InvalidProcedureCall, kClassName,
                    "The transaction id of a payment of order " + Id(orderId) + " is longer than " +
                        std::to_string(kTransactionIdColumn) + " characters");
    }
    if (currencyCode.size() > kCurrencyCodeColumn) {
        throw Error(ErrorNumber::InvalidProcedureCall, kClassName,
                    "The currency code of a payment of order " + Id(orderId) + " is longer than " +
                        std::to_string(kCurrencyCodeColumn) + " characters");
    }
}

} // namespace

// Looks through the payments of all orders, as the query names no order: a transaction that paid
// one order cannot pay another. The answer holds only while the transaction's lock is held, since
// another visit could insert the row right after.
bool Order::IsDuplicatePayment(long paymentType, std::string_view transactionId) {
    auto rs = SiteDb()->RunQuery("SELECT orderpaymentid FROM orderpayment WHERE paymenttype = " + Id(paymentType) +
                                 " AND transactionid = '" + shopsql::Text(transactionId) + "';");
    const bool found = !rs || !rs->Eof(); // a failed look-up has ended the visit: nothing more is written
    if (rs) {
        rs->Close();
    }
    return found;
}

// Returns the new row's id, or 0 when the payment is a duplicate or the visit has stopped;
// TakePaymentStep goes no further on 0. The duplicate check is repeated here because
// AccountPaymentStep comes this way without an earlier one.
std::int64_t Order::RecordPayment(platform::Currency amount, std::string_view currencyCode,
                                  std::string_view transactionId, long paymentType, bool live) {
    if (HasTransactionId(paymentType) && IsDuplicatePayment(paymentType, transactionId)) {
        return 0;
    }
    auto db = SiteDb();
    InsertUpdateQueryBuilder builder;
    builder.Configure(utility_);
    builder.TableName("orderpayment");
    builder.AddCurrencyUpdateParam("amount", amount);
    builder.AddStringUpdateParam("currency", currencyCode);
    builder.AddDateUpdateParam("created", platform::Now());
    builder.AddLongUpdateParam("orderid", orderId_);
    builder.AddStringUpdateParam("transactionid", transactionId);
    builder.AddLongUpdateParam("paymenttype", paymentType);
    builder.AddBoolUpdateParam("live", live);
    builder.ExecuteInsertQuery(*db);
    builder.ShutDown();
    if (Stopped()) {
        return 0;
    }
    return db->LastGeneratedId();
}

// Returns true only to the visit that turns the order from unpaid to paid, which makes deliveries,
// expiry and commission run once. With a total of 30.00, payments of 10.00 and 15.00 give false; a
// further 5.00 makes the claim.
bool Order::CheckFullyPaid() {
    EnsureLoaded();
    auto db = SiteDb();
    // Only payments in the order's currency count, as amounts in different currencies cannot be
    // added. Flags are stored as -1 and 0, so MAX(live) becomes 0 as soon as one payment is not
    // live: the order is live only when all these payments are.
    auto rs = db->RunQuery(
        "SELECT COALESCE(SUM(amount), 0) AS total, COALESCE(MAX(live), -1) AS live FROM orderpayment WHERE orderid = " +
        Id(orderId_) + " AND currency = '" + shopsql::Text(OrderCurrencyCode()) + "';");
    if (!rs) {
        return false;
    }
    platform::Currency paid{};
    bool live = true;
    if (!rs->Eof()) {
        paid = Money(rs->Fields()["total"]);
        live = FieldLong(rs->Fields()["live"]) != 0;
    }
    rs->Close();
    if (paid < GetTotalAmount() || Stopped()) {
        return false;
    }
    // Only the visit whose claim changes the row completes the order.
    if (db->ExecuteQuery("UPDATE customerorder SET fullypaid = -1 WHERE orderid = " + Id(orderId_) +
                         " AND fullypaid = 0;") <= 0) {
        return false;
    }
    // Loads before the fields are set, since a load after the assignments would replace them
    // before Update writes them.
    EnsureLoaded();
    fullyPaid_ = true;
    live_ = live;
    completed_ = platform::Now();
    Update();
    return !Stopped();
}

// Freezes the order and takes its stock. The UPDATE with "locked = 0" is a claim: only the visit
// that changes the row goes on, so the stock is subtracted once.
void Order::SetLocked() {
    EnsureLoaded();
    if (locked_) {
        return;
    }
    // The amounts are stored as they stand: a locked order keeps them.
    GetTotalAmount();
    if (Stopped()) {
        return;
    }
    auto db = SiteDb();
    DbTransaction transaction(db, utility_);
    if (db->ExecuteQuery("UPDATE customerorder SET locked = -1 WHERE orderid = " + Id(orderId_) +
                         " AND locked = 0;") <= 0) {
        loaded_ = false; // another visit locked it, or the statement failed
        return;
    }
    // Detaches basket and lines from each other, so that CreateItem finds no basket for this order
    // any more and the customer's basket no longer leads to it.
    db->ExecuteQuery("UPDATE basket SET orderid=0 WHERE orderid=" + Id(orderId_) + ";");
    db->ExecuteQuery("UPDATE orderitem SET basketid=0 WHERE orderid=" + Id(orderId_) + ";");
    auto rs = db->RunQuery("SELECT ff.featureid, ff.formfieldid, oi.quantity, oiq.quantityrecordid FROM formfield ff "
                           "INNER JOIN orderitemquantity oiq ON ff.formfieldid = oiq.quantityformfieldid "
                           "INNER JOIN orderitem oi ON oiq.orderitemid = oi.orderitemid WHERE oi.orderid = " +
                           Id(orderId_) + ";");
    struct Take {
        long featureId, fieldId, quantity, recordId;
    };
    // The rows are collected and the recordset closed before the updates run on the same
    // connection.
    std::vector<Take> takes;
    while (rs && !rs->Eof()) {
        auto& f = rs->Fields();
        takes.push_back({FieldLong(f["featureid"]), FieldLong(f["formfieldid"]), FieldLong(f["quantity"]),
                         FieldLong(f["quantityrecordid"])});
        rs->MoveNext();
    }
    if (rs) {
        rs->Close();
    }
    for (const Take& take : takes) {
        if (Stopped()) {
            return;
        }
        const std::string field = "field_" + Id(take.fieldId);
        // Each stock link is reduced by the whole quantity of its line. A line of 3 linked to
        // field 12 of record 40 in feature 7 runs "UPDATE form_7 SET field_12 = field_12 - 3 WHERE
        // replyid = 40"; a line with two links lowers both by 3. The subtraction is done by the
        // database, so it starts from the stored value and not from one read earlier.
        db->ExecuteQuery("UPDATE form_" + Id(take.featureId) + " SET " + field + " = " + field + " - " +
                         Id(take.quantity) + " WHERE replyid = " + Id(take.recordId) + ";");
    }
    // The member follows the COMMIT, so the object does not claim a lock that was not stored.
    if (transaction.Commit()) {
        locked_ = true;
    }
}

// The core shared by all ways of paying: record the payment, lock the order, test whether it is
// fully paid, then deliver, apply expiry and record the commission. It must run between
// BeginPayment and FinishPayment, since it takes no lock of its own. True means that this payment
// completed the order; false covers a part payment as well as a duplicate or a stopped visit.
bool Order::TakePaymentStep(platform::Currency amount, std::string_view currencyCode,
                            std::string_view transactionId, long paymentType, bool live) {
    EnsureLoaded();
    // A zero or no-gateway payment is stored in the order's own currency, whatever the caller
    // passed, because CheckFullyPaid sums only that currency.
    const std::string code = amount == platform::Currency{} || paymentType == OrderPyamentTypeNoGateway
                                 ? OrderCurrencyCode()
                                 : std::string(currencyCode);
    // The total as it stands before the lock keeps it.
    const platform::Currency total = GetTotalAmount();
    if (Stopped() || RecordPayment(amount, code, transactionId, paymentType, live) == 0) {
        return false;
    }
    EnsureLoaded();
    if (!locked_) {
        SetLocked();
    }
    EnsureLoaded();
    // The test of fullyPaid_ comes first, so a further payment on a paid order does not start the
    // deliveries again.
    if (Stopped() || fullyPaid_ || !CheckFullyPaid()) {
        return false;
    }
    RunPostPurchaseDeliveries();
    if (Stopped()) {
        return false;
    }
    ApplyItemExpiry();
    if (Stopped()) {
        return false;
    }
    if (ReferalId() > 0) {
        RecordCommission(total);
    }
    return !Stopped();
}

// Takes a gateway's payment, with the account's share before it if the order has one. Returns the
// validation code only when the order is completed; a duplicate, a refusal, a part payment and a
// stopped visit all give an empty text.
std::string Order::MakeCreditCardPayment(User& user, platform::Currency amount, std::string_view currencyCode,
                                         std::string_view transactionId, long paymentType, bool live) {
    CheckPaymentTexts(orderId_, currencyCode, transactionId);
    RequireCompletionBuilt();
    PaymentRun run;
    BeginPayment(run, paymentType, transactionId);
    EnsureLoaded();
    // Checked again in RecordPayment, but needed here already: a repeated notification must
    // neither charge the account's share nor be reported as a refused amount.
    if (HasTransactionId(paymentType) && IsDuplicatePayment(paymentType, transactionId)) {
        return {};
    }
    const std::string orderCode = OrderCurrencyCode();
    const std::string code = amount == platform::Currency{} ? orderCode : std::string(currencyCode);
    const platform::Currency total = GetTotalAmount();
    platform::Currency accountPart = AccountAmount();
    // A negative account amount would raise what the card may pay, so it counts as zero.
    if (accountPart < platform::Currency{}) {
        accountPart = {};
    }
    auto rs = SiteDb()->RunQuery("SELECT COALESCE(SUM(amount), 0) AS paid FROM orderpayment WHERE orderid = " +
                                 Id(orderId_) + " AND currency = '" + shopsql::Text(orderCode) + "';");
    if (Stopped() || !rs) {
        return {};
    }
    const platform::Currency paid = rs->Eof() ? platform::Currency{} : Money(rs->Fields()["paid"]);
    rs->Close();
    // What the card may still pay. With a total of 100.00, 20.00 paid earlier and 30.00 to come
    // from the account, 50.00 is owed: a payment of 50.00 or less is taken, 50.01 is refused and
    // reported.
    const platform::Currency owed = total - paid - accountPart;
    EnsureLoaded();
    if (fullyPaid_ || code != orderCode || amount < platform::Currency{} || amount > owed) {
        const std::string why = fullyPaid_                      ? "the order is paid already"
                                : code != orderCode             ? "the order is in another currency"
                                : amount < platform::Currency{} ? "the amount is negative"
                                                                : "the amount is more than the order owes";
        if (auto* visit = utility_->GetVisit()) {
            visit->ReportError(kClassName, "MakeCreditCardPayment",
                               "Payment refused (" + why + "): order " + Id(orderId_) + ", amount " +
                                   MoneyText(amount) + " " + Common::UrlEncode(code) + ", the order's currency " +
                                   orderCode + ", owed " + MoneyText(owed));
        }
        return {};
    }
    bool completed = false;
    // The account's share goes first; in the example its 30.00 brings the paid sum to 50.00, and
    // the card's 50.00 then reaches the total and completes the order.
    if (accountPart > platform::Currency{}) {
        AccountPaymentStep(user, completed);
        if (Stopped()) {
            return {};
        }
    }
    // The call stands left of the || on purpose: the other way round, an order completed by the
    // account's share would skip the call and the card payment would not be recorded.
    completed = TakePaymentStep(amount, code, transactionId, paymentType, live) || completed;
    std::string validateCode;
    FinishPayment(run, completed, &validateCode);
    return validateCode;
}

// Returns true when the order is free and taken, also when it was locked before, so calling it
// again does no harm; false when something is to be paid. The payment of 0 it records lets a free
// order follow the same path as a paid one.
bool Order::CompleteFreeOrder() {
    EnsureLoaded();
    if (GetTotalAmount() != platform::Currency{}) {
        return false;
    }
    if (locked_) {
        return true;
    }
    RequireCompletionBuilt();
    PaymentRun run;
    BeginPayment(run, OrderPaymentTypeZeroValue, "");
    // BeginPayment may have waited for another visit, so lock state and total are tested again on
    // a fresh load; the tests above only save the locks when the answer is clear.
    EnsureLoaded();
    if (locked_) {
        return true; // another visit took it first
    }
    if (GetTotalAmount() != platform::Currency{}) {
        return false;
    }
    const bool completed = TakePaymentStep(platform::Currency{}, "", "", OrderPaymentTypeZeroValue, true);
    FinishPayment(run, completed, nullptr);
    return true;
}

// Records the whole total as paid, so that CheckFullyPaid succeeds in the same step although no
// gateway took money. Unlike CompleteFreeOrder it answers false for an order already locked.
bool Order::CompleteNoGatewayOrder() {
    EnsureLoaded();
    if (locked_) {
        return false;
    }
    RequireCompletionBuilt();
    PaymentRun run;
    BeginPayment(run, OrderPyamentTypeNoGateway, "");
    EnsureLoaded();
    if (locked_) {
        return false;
    }
    const bool completed =
        TakePaymentStep(GetTotalAmount(), "", "", OrderPyamentTypeNoGateway, true);
    return FinishPayment(run, completed, nullptr);
}

// Pays the order's account amount inside a run the caller has begun, either MakeCreditCardPayment
// or CompleteAccountPayment. The result tells whether the step succeeded, while completed tells
// whether it finished the order; an amount of zero or less succeeds without a payment.
bool Order::AccountPaymentStep(User& user, bool& completed) {
    EnsureLoaded();
    // Only the order's own customer may pay from the account.
    if (user.UserId() != userId_) {
        return false;
    }
    const platform::Currency amount = AccountAmount();
    if (amount <= platform::Currency{}) {
        return true;
    }
    // An order that itself pays into a customer account cannot be paid from one.
    if (ContainsAccountCredit() || fullyPaid_) {
        return false;
    }
    auto accounts = utility_->Accounts();
    if (!accounts) {
        return false;
    }
    const std::int64_t invoiceId = accounts->GetCartCreditAccountId(featureId_, orderId_, currencyId_, user, amount);
    if (invoiceId <= 0 || Stopped()) {
        return false;
    }
    // The invoice's number gives the payment its transaction id: invoice 812 becomes "812C". A
    // second payment with the same invoice is therefore found as a duplicate.
    completed = TakePaymentStep(amount, OrderCurrencyCode(), std::to_string(invoiceId) + "C",
                                OrderPaymentTypeAccount, true);
    if (Stopped()) {
        return false;
    }
    EnsureLoaded();
    // The share is now a payment row; left in place, it would be charged again by the next payment
    // and subtracted twice from what is owed.
    accountAmount_ = platform::Currency{};
    Update();
    return !Stopped();
}

bool Order::CompleteAccountPayment(User& user) {
    EnsureLoaded();
    if (user.UserId() != userId_) {
        return false;
    }
    if (AccountAmount() <= platform::Currency{}) {
        return true;
    }
    if (ContainsAccountCredit()) {
        return false;
    }
    RequireCompletionBuilt();
    PaymentRun run;
    BeginPayment(run, OrderPaymentTypeAccount, "");
    bool completed = false;
    // Returning here leaves the run without a COMMIT.
    if (!AccountPaymentStep(user, completed)) {
        return false;
    }
    return FinishPayment(run, completed, nullptr);
}

// Runs the deliveries of a paid order again, under the same locks and transaction as a payment.
// The first reload makes fullyPaid_ current, and an order not fully paid is left alone.
void Order::CheckDeliveryActioned() {
    loaded_ = false;
    EnsureLoaded();
    if (!fullyPaid_) {
        return;
    }
    RequireCompletionBuilt();
    PaymentRun run;
    BeginPayment(run, OrderPyamentTypeNoGateway, ""); // the order's lock only
    EnsureLoaded();
    RunPostPurchaseDeliveries();
    // Passing false keeps the payment event from firing a second time for the same order.
    FinishPayment(run, false, nullptr);
}

// Lists the payments oldest first and in all currencies, unlike the sum in CheckFullyPaid.
std::shared_ptr<platform::Recordset> Order::GetPaymentRs() {
    return SiteDb()->RunQuery("SELECT op.amount, op.currency, op.created, op.transactionid FROM orderpayment op "
                              "WHERE op.orderid = " +
                              Id(orderId_) + " ORDER BY op.created;");
}

// Writes the associate's share of the order and books it to the associate's account.
// TakePaymentStep passes the total it read before the order was locked. No commission arises when
// the associate has no account for this site in the order's currency.
void Order::RecordCommission(platform::Currency total) {
    EnsureLoaded();
    auto db = SiteDb();
    const long siteId = utility_->Site() ? utility_->Site()->SiteId() : 0;
    auto rs = db->RunQuery("SELECT a.accountid, a.associatepercentage, r.associateid FROM referal r INNER JOIN "
                           "wq_wendquill.account a ON r.associateid = a.userid WHERE r.referalid = " +
                           Id(referalId_) + " AND a.siteid = " + Id(siteId) + " AND a.currencyid = " +
                           Id(currencyId_) + ";");
    if (!rs) {
        return;
    }
    if (rs->Eof() || FieldLong(rs->Fields()["accountid"]) <= 0) {
        rs->Close();
        return;
    }
    const platform::Variant& value = rs->Fields()["associatepercentage"].Value();
    // Percentage and associate id are copied before Close, since the value is a reference into the
    // recordset. A null percentage counts as 0, which still writes a commission row of 0.
    const double percentage = value.IsNull() ? 0.0 : platform::CDbl(value);
    const long associateId = FieldLong(rs->Fields()["associateid"]);
    rs->Close();
    const platform::Currency commission = CommissionOf(total, percentage);
    InsertUpdateQueryBuilder builder;
    builder.Configure(utility_);
    builder.TableName("commission");
    builder.AddLongUpdateParam("associateid", associateId);
    builder.AddDoubleUpdateParam("percentage", percentage);
    builder.AddCurrencyUpdateParam("commission", commission);
    builder.AddLongUpdateParam("currencyid", currencyId_);
    builder.AddLongUpdateParam("referalid", referalId_);
    builder.AddLongUpdateParam("orderid", orderId_);
    builder.ExecuteInsertQuery(*db);
    builder.ShutDown();
    if (Stopped()) {
        return;
    }
    auto accounts = utility_->Accounts();
    auto account = accounts ? accounts->GetSiteUserAccount(siteId, associateId, currencyId_) : nullptr;
    if (account && !Stopped()) {
        account->AddCommissionPayment(orderId_, total, commission, platform::Now());
    }
}

} // namespace wq
