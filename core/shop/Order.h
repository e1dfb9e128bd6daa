#pragma once
// One order of a shop: a customerorder row of the site database. Configure keeps the service locator and the
// order id and reads nothing; the row and both addresses' country names load in one statement on the first member
// that needs a field (EnsureLoaded). Setters change memory only; Update writes the row and returns the record to the
// unloaded state, so that the next read shows the stored row.
//
// Three stored totals depend on each other: the gross amount of the items, the charge total (computed from the
// gross amount, the addresses and the chosen charge options) and the verified account amount. Each has a flag in
// the row; marking one stale marks the later ones stale too, in memory and in the row, in one transaction.
// The charge calculation (CalculateCharges) runs under the order's named lock "wq_order_<siteId>_<orderId>" in one
// transaction and reads the row's lock and flag again inside it, so that two visits never price one order twice
// and a failure leaves the stored choices, regions, charge rows and total as they were.
//
// Virtual members so that tests can hand out doubles (OrderProcessorFeatures::SetOrderFactory).

#include "core/common/NotBuilt.h"
#include "core/request/visit/Service.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class DB;
class IEmailFormatter2;
class IUtility;
class OrderItem;
class Site;
class User;

class Order {
public:
    virtual ~Order() = default;

    // Keeps the service locator and the order id; nothing is read.
    virtual void Configure(IUtility* utility, long orderId);
    // Releases the service locator.
    void ShutDown();
    // The order's id (as configured).
    virtual long OrderId() const { return orderId_; }
    // Whether the member is built; false for the payment, completion and delivery members.
    virtual bool IsBuilt(std::string_view member) const;

    // ---- the record
    long FeatureId();
    long UserId();
    long CurrencyId();
    platform::Date Completed();
    bool FullyPaid();
    void FullyPaid(bool value);
    long ReferalId();
    bool LegacyValidate();
    bool Locked();
    bool Live();
    void Live(bool value);

    std::string CustomerPurchaseNumber();
    void CustomerPurchaseNumber(std::string_view value);
    std::string CustomerVatNumber();
    void CustomerVatNumber(std::string_view value);
    std::string BillingName();
    virtual void BillingName(std::string_view value);
    std::string BillingOrganization();
    virtual void BillingOrganization(std::string_view value);
    std::string BillingAddress1();
    virtual void BillingAddress1(std::string_view value);
    std::string BillingAddress2();
    virtual void BillingAddress2(std::string_view value);
    std::string BillingTown();
    virtual void BillingTown(std::string_view value);
    std::string BillingCounty();
    virtual void BillingCounty(std::string_view value);
    std::string BillingPostCode();
    virtual void BillingPostCode(std::string_view value);
    std::string BillingEmail();
    virtual void BillingEmail(std::string_view value);
    std::string BillingTelephone();
    virtual void BillingTelephone(std::string_view value);
    std::string BillingFax();
    void BillingFax(std::string_view value);
    virtual long BillingCountryId();
    virtual void BillingCountryId(long countryId);
    std::string BillingCountry();
    std::string BillingCountryAcronym();
    std::string ShippingName();
    virtual void ShippingName(std::string_view value);
    std::string ShippingOrganization();
    virtual void ShippingOrganization(std::string_view value);
    std::string ShippingAddress1();
    virtual void ShippingAddress1(std::string_view value);
    std::string ShippingAddress2();
    virtual void ShippingAddress2(std::string_view value);
    std::string ShippingTown();
    virtual void ShippingTown(std::string_view value);
    std::string ShippingCounty();
    virtual void ShippingCounty(std::string_view value);
    std::string ShippingPostCode();
    virtual void ShippingPostCode(std::string_view value);
    std::string ShippingEmail();
    virtual void ShippingEmail(std::string_view value);
    std::string ShippingTelephone();
    virtual void ShippingTelephone(std::string_view value);
    std::string ShippingFax();
    void ShippingFax(std::string_view value);
    std::string ShippingNotes();
    void ShippingNotes(std::string_view value);
    virtual long ShippingCountryId();
    virtual void ShippingCountryId(long countryId);
    std::string ShippingCountry();
    std::string ShippingCountryAcronym();
    // The address lines (commas become line breaks), the town and the county, each line ending in CR LF but the
    // county.
    std::string GetFullBillingAddress();
    std::string GetFullShippingAddress();
    // The gross amount of the items, summed only while the stored one is stale (never again for a locked order).
    platform::Currency Amount();
    // The stored tax and shipping charges of the last calculation.
    platform::Currency GetTax();
    platform::Currency GetShipping();
    // Writes the row; an unlocked order whose address countries changed has its charge total marked stale.
    virtual void Update();

    // ---- customer, currency and account credit
    // Gives the order and its basket the user; empty address fields take the user's details; then Update.
    void SetUser(User& user);
    // Hands the order a new currency (a referred order gets the charge options of the associate's password in it).
    virtual void SetCurrencyId(long currencyId);
    // The part of the total paid from account credit, lowered to the total when that fell (and then stored).
    platform::Currency AccountAmount();
    // Sets it within 0 and the total (0 for an order holding account credit); memory only.
    virtual void AccountAmount(platform::Currency amount);
    // Brings a stored account amount within its bounds and writes it when it changed.
    void ValidateAccountAmount();
    // Whether a line of the order pays money into an account.
    bool ContainsAccountCredit();

    // ---- items and terms
    // A new empty line of the order, writable (nullptr for a locked order).
    std::shared_ptr<OrderItem> CreateItem();
    // Deletes the order's line (nothing for a locked order or a line of another order).
    void RemoveItem(long orderItemId);
    // An item of the order by its id (writable while the order is unlocked; marks the gross amount stale then).
    virtual std::shared_ptr<OrderItem> GetOrderItem(long orderItemId);
    long GetTermsCount();
    std::shared_ptr<platform::Recordset> GetTermsRs();
    bool TermsAgreed();
    void SetTermsAgreement(long termsFeatureId, bool agree);

    // ---- charges
    // The items' amount plus the charge total.
    virtual platform::Currency GetTotalAmount();
    // What the charges of one option would amount to for the order (nothing stored).
    platform::Currency GetChargeOptionAmount(long optionId);
    std::shared_ptr<platform::Recordset> GetChargeOptionRs();
    std::shared_ptr<platform::Recordset> GetChargeOptionChoiceRs(long chargeGroupId);
    void SetChargeOption(long chargeGroupId, long optionId);
    std::shared_ptr<platform::Recordset> GetCustomRegionOptionRs();
    std::shared_ptr<platform::Recordset> GetCustomRegionRs2();
    void UpdateCustomRegionId(long chargeId, long regionId);
    std::shared_ptr<platform::Recordset> GetCompletedChargeRs2();
    std::string GetAssociateName();

    // ---- validation code and password charge options
    std::string GetValidateCode();
    bool CheckValidateCode(std::string_view code);
    // Links the charge options of the order's shop whose password is the given one; whether any was linked.
    virtual bool AddPasswordChargeOption(std::string_view password);
    void RemovePasswordChargeOptions();
    std::string GetOptionPasswords();

    // ---- later members
    // The order e-mail formatter of the order for the shop feature (Emails.GetOrderEF for the visit's site).
    virtual std::shared_ptr<IEmailFormatter2> GetOrderEmailFormatter(long featureId);

    // ---- payments, completion, deliveries and item dates
    // Every way of paying records one orderpayment row and, in the request whose payment reaches the total,
    // completes the order: the recording, the lock (basket detached, stock taken), the fully-paid record, the
    // deliveries' item writes, the item dates and memberships and the commission are one transaction; the
    // background requests the delivery components queue are written after its COMMIT; the order-payment event
    // fires after the COMMIT. A payment runs under the named lock of its transaction id (gateway and account
    // payments) and under the order's lock, so that a repeated id and two payments of one order run in turn.
    // A lock not obtained, a transaction id over 20 characters or a currency code over 5 raise 5; a member the
    // payment could reach that is not built raises 445: nothing is recorded then.
    //
    // A gateway's payment: "" for a duplicate (unreported) and for a payment refused because it is in another
    // currency than the order's, negative, more than the order still owes, or after completion (reported, the
    // order unchanged); the validation code when this payment completed the order, else "".
    virtual std::string MakeCreditCardPayment(User& user, platform::Currency amount, std::string_view currencyCode,
                                              std::string_view transactionId, long paymentType, bool live = false);
    // A payment of 0 for an order whose total is 0; true when the total is 0.
    bool CompleteFreeOrder();
    // A payment of the total for a shop without gateway; false for a locked order.
    bool CompleteNoGatewayOrder();
    // Pays the order's account amount from the user's account (charge, payment and AccountAmount = 0 in one
    // transaction); false for another user, an order holding account credit or an account not charged.
    bool CompleteAccountPayment(User& user);
    // Detaches the basket and takes the ordered quantities from stock, once: the claim of the row decides.
    void SetLocked();
    // amount, currency, created, transactionid of the order's payments by time.
    std::shared_ptr<platform::Recordset> GetPaymentRs();

    // Asks every delivery component of an item not actioned whether the item may be bought (each is asked).
    bool DoPrePurchase(Site& site, User& user);
    // For a fully paid order, starts again every delivery not yet actioned.
    void CheckDeliveryActioned();
    std::shared_ptr<platform::Recordset> GetFailedDeliveryRs();
    std::shared_ptr<platform::Recordset> GetOrderItemRs();
    // One line per chosen charge option: its name, ": ", the amount, CR LF.
    std::string GetChargeSummaryText();
    // The link to the order's return summary page, its validation code encoded.
    std::string GetReturnSummaryUrl();

    // The commission on a total at a percentage: exact, rounded once to 2 decimals, a half to the even
    // neighbour (the percentage taken at its shortest decimal form). Raises 6 when it does not fit.
    static platform::Currency CommissionOf(platform::Currency total, double percentage);
    // Whether a lifespan or delay text is a date: yyyy-mm-dd, optionally hh:nn[:ss], a valid date (then `date`).
    static bool IsDateText(std::string_view text, platform::Date& date);

protected:
    ServicePtr<IUtility> Utility() const noexcept { return utility_; }

private:
    struct Address {
        std::string name, organization, address1, address2, town, county, postCode, email, telephone, fax;
        long countryId = 0;
        std::string country, acronym;
        bool countryCurrent = false;
        long chargeCountryId = 0;
    };

    std::shared_ptr<DB> SiteDb() const;
    bool Stopped() const;
    std::string OrderLockName() const;
    void EnsureLoaded();
    void EnsureCountry(Address& address);
    static std::string FullAddress(const Address& address);
    void SetCountryId(Address& address, long countryId);
    void ResetGrossAmount();
    void ResetChargeTotal();
    void ResetAccountAmountVerified();
    void ClearFlagColumn(std::string_view column);
    void StoreCalculatedAmount(std::string_view amountColumn, platform::Currency amount, std::string_view flagColumn);
    platform::Currency GetChargeCategoryTotal(long category);
    static void SetIfEmpty(std::string& field, const std::string& value);

    platform::Currency GetChargeTotal();
    void CalculateCharges();
    std::shared_ptr<platform::Recordset> GetChargeGroupsWithoutOptionRs(bool groupLinks, const std::string& now);
    void ChooseDefaultChargeOption(long groupId);
    std::shared_ptr<platform::Recordset> GetChargesWithoutRegionRs();
    void ChooseDefaultChargeRegion(long chargeId);
    void RemoveExpiredChargeOptions(const std::string& now);
    void RemoveInapplicableChargeOptions();
    platform::Currency ComputeOptionCharges(long optionId, const std::string& now);
    void GetChargeRegionPrice(long chargeId, long regionType, bool countries, platform::Currency bandValue,
                              long& threshold, platform::Currency& price);
    platform::Currency GetChargeBaseAmount(long chargeId);
    void WriteOrderCharge(long chargeId, const std::string& name, platform::Currency amount, long chargeType,
                          long chargeCat, long optionId);

    // ---- payments, completion, deliveries and item dates
    struct PaymentRun;
    void RequireCompletionBuilt();
    std::string OrderCurrencyCode();
    void BeginPayment(PaymentRun& run, long paymentType, std::string_view transactionId);
    bool FinishPayment(PaymentRun& run, bool completed, std::string* validateCode);
    bool TakePaymentStep(platform::Currency amount, std::string_view currencyCode, std::string_view transactionId,
                         long paymentType, bool live);
    bool AccountPaymentStep(User& user, bool& completed);
    std::int64_t RecordPayment(platform::Currency amount, std::string_view currencyCode,
                               std::string_view transactionId, long paymentType, bool live);
    bool IsDuplicatePayment(long paymentType, std::string_view transactionId);
    bool CheckFullyPaid();
    void RecordCommission(platform::Currency total);
    void RunPostPurchaseDeliveries();
    void ApplyItemExpiry();
    std::shared_ptr<platform::Recordset> GetDeliveryItemRs(bool failedOnly, bool notActionedOnly);
    std::string currencyCode_; // the code of the currency currencyCodeOf_, read once
    long currencyCodeOf_ = -1;

    ServicePtr<IUtility> utility_; // not owned: the visit outlives its orders
    long orderId_ = 0;
    bool loaded_ = false;

    long featureId_ = 0;
    long userId_ = 0;
    std::string customerPurchaseNumber_, customerVatNumber_, shippingNotes_;
    Address billing_, shipping_;
    platform::Currency accountAmount_{};
    bool accountAmountSetMax_ = false;
    bool locked_ = false;
    long currencyId_ = 0;
    platform::Date completed_{};
    bool fullyPaid_ = false;
    platform::Currency grossAmount_{};
    platform::Currency chargeTotal_{};
    long referalId_ = 0;
    bool live_ = false;
    bool legacyValidate_ = false;
    bool grossAmountCalculated_ = false;
    bool chargeTotalCalculated_ = false;
    bool accountAmountVerified_ = false;
};

} // namespace wq
