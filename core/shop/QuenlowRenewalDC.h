#pragma once
// The delivery component of the mail-server renewal (component 5500): renews a licence of the product through the
// maker's renewal interface. The item code is the customer's installation key; the feature's setting "password" is
// the interface's shared secret; the feature's form mapping names the licence form (mapping kind 2) with its
// installation-key field (15) and status field (16).
//
// The renewal runs in the background: the post-purchase step resets the item and queues its request. A renewal
// answered 200 with api_renew/renewal/success 0 marks the item actioned and the licence record's status "Temporary",
// in one transaction; any other answer, or none, fails the item and sends the renewal failure mail (the URL with the
// shared secret masked, then the answer or the send error). The result is true in every case: a failed renewal is
// not retried by the queue. No delivery comment is written.

#include "core/shop/IDeliveryComponent.h"

#include <string>
#include <string_view>

namespace wq {

class QuenlowRenewalDC : public ConfiguredDeliveryComponent {
public:
    bool DoPrePurchase(Site& site, User& user, Order& order, OrderItem& orderItem) override;
    void DoPostPurchase(Order& order, OrderItem& orderItem) override;
    bool ActionPostPurchase(Order& order, OrderItem& orderItem) override;

    // ---- internal
    // The renewal URL of the installation key; with `masked` the shared secret reads as asterisks.
    std::string RenewalUrl(std::string_view installationKey, bool masked);
    // Sets the licence record of the installation key to the status option "Temporary" (nothing without the
    // mapping or a record).
    void MarkRecordRenewed(std::string_view installationKey);
    void SendFailureMail(std::string_view text);

private:
    std::string SharedSecret();
};

} // namespace wq
