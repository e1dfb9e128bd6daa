/*
 * Credits an account when an account-payment item is bought. The two halves meet only in the
 * item's delivery comment: DoPrePurchase stores the account id there as decimal text and
 * DoPostPurchase parses it back, so nothing may rewrite that text in between. DoPostPurchase
 * reports an Error it catches to the visit instead of passing it on, so its caller sees no result
 * either way.
 */
#include "core/billing/AccountComponent.h"

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/billing/BillingEnums.h"
#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/Visit.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "platform/automation/Error.h"

#include <memory>

namespace wq {

namespace {

constexpr const char* kModule = "AccountComponent";
constexpr const char* kPostPurchase = "IDeliveryComponent_DoPostPurchase";
constexpr long kAccountPaymentOrderItem = 2;

// price x quantity, exact; raises 6 when it leaves the Currency's range.
platform::Currency Times(platform::Currency price, long quantity) {
    // Quantity is a plain count, so the product keeps the price's scale: a scaled 125000 times 3
    // is a scaled 375000.
    std::int64_t scaled = 0;
    if (__builtin_mul_overflow(price.scaled, static_cast<std::int64_t>(quantity), &scaled)) {
        throw Error(ErrorNumber::Overflow, kModule, "The order item's amount is out of range");
    }
    return platform::Currency::FromScaled(scaled);
}

} // namespace

// The text is also the key by which DoPostPurchase recognises a payment already made. Changing its
// form would hide earlier payments from that check.
std::string AccountComponent::PaymentNote(long orderId, long orderItemId) {
    return "<OnlineAccountPayment OrderId=\"" + std::to_string(orderId) + "\" OrderItemId=\"" +
           std::to_string(orderItemId) + "\"/>";
}

bool AccountComponent::DoPrePurchase(Site& site, User& user, Order& order, OrderItem& orderItem) {
    Visit* visit = Utility() && !Utility()->IsShutDown() ? Utility()->GetVisit() : nullptr;
    long accountId = 0;
    if (visit) {
        auto account = visit->Accounts()->GetSiteUserAccount(site.SiteId(), user.UserId(), order.CurrencyId());
        accountId = account ? account->accountId() : 0;
    }
    const bool found = accountId >= 1;
    // Written on success too, so a retry that finds the account clears the mark of an earlier
    // refusal.
    orderItem.DeliveryFailed(!found);
    if (found) {
        orderItem.DeliveryComment(std::to_string(accountId));
    }
    orderItem.Update();
    return found;
}

void AccountComponent::DoPostPurchase(Order& order, OrderItem& orderItem) {
    Visit* visit = Utility() && !Utility()->IsShutDown() ? Utility()->GetVisit() : nullptr;
    if (!visit || orderItem.OrderItemType() != kAccountPaymentOrderItem) {
        return;
    }
    // The comment reaches no statement: only the number read from it.
    const long accountId = Common::ToLong(platform::Variant(orderItem.DeliveryComment()), 0);
    // DoPrePurchase notes only ids of 1 or more, so a lower number means no usable account was
    // noted.
    if (accountId <= 0) {
        visit->ReportError(kModule, kPostPurchase, "accountid not found");
        return;
    }
    // Declared outside the try so that the handler can report it; it is still empty if the error
    // came before it was built.
    std::string note;
    try {
        auto account = visit->Accounts()->GetAccountByAccountId(accountId);
        // Worked out before the transaction opens, so an amount out of range raises with no row
        // locked or written.
        const platform::Currency amount = Times(orderItem.Price(), orderItem.quantity());
        note = PaymentNote(order.OrderId(), orderItem.orderItemId());
        auto db = Utility()->SiteDB();
        auto databases = Utility()->DataBases();
        if (!db || !databases) {
            return;
        }
        bool paid = false;
        {
            // The payment and the item's mark together, once: a second call finds the payment and writes nothing.
            DbTransaction transaction(db, Utility());
            // The note separates two items of one order, so items 7 and 8 of order 12 are each
            // paid once. FOR UPDATE needs the transaction opened above to hold its lock.
            const long existing = databases->GetLongFromQuery(
                "SELECT COUNT(*) AS payments FROM wq_wendquill.accountpayment WHERE paymenttype = " +
                    std::to_string(PaymentTypeOrderPayment) + " AND cartorderid = " + std::to_string(order.OrderId()) +
                    " AND comment = '" + Common::SqlEscape(platform::Variant(note)) + "' FOR UPDATE;",
                "payments", db.get(), 0);
            // Once the visit has ended, a count of 0 proves nothing, so the shutdown is tested
            // first.
            if (Utility()->IsShutDown() || existing > 0) {
                return;
            }
            account->AddOrderPayment(order.OrderId(), amount, platform::Now(), note);
            // AddOrderPayment returns nothing; this test keeps the item from being marked after a
            // failed insert.
            if (Utility()->IsShutDown()) {
                return;
            }
            orderItem.DeliveryActioned(true);
            orderItem.Update();
            paid = transaction.Commit();
        }
        if (paid) {
            // Inside a caller's transaction (the completing payment) the forecast waits for its COMMIT.
            IUtility* utility = Utility();
            // The callback can run after this method has returned, so it captures values, not
            // references to locals, and asks for the visit again.
            db->RunAfterCommit([utility, accountId] {
                if (utility->IsShutDown()) {
                    return;
                }
                Visit* owner = utility->GetVisit();
                if (!owner) {
                    return;
                }
                // It needs its own handler, because the outer one no longer surrounds it when it
                // runs later.
                try {
                    owner->Accounts()->GetAccountByAccountId(accountId)->RecalculateSuspensionDate();
                } catch (const Error& e) {
                    // The payment stands; the next hourly run works the forecast out again.
                    owner->ReportError(kModule, kPostPurchase, "RecalculateSuspensionDate", e.Source(),
                                       e.Description());
                }
            });
        }
    } catch (const Error& e) {
        visit->ReportError(kModule, kPostPurchase, "sDetailXml: " + note, e.Source(), e.Description());
    }
}

bool AccountComponent::ActionPostPurchase(Order&, OrderItem&) {
    return false;
}

} // namespace wq
