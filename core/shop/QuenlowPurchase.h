#pragma once
// One licence purchase at the mail-server maker's purchase interface: the request's fields, set by the purchase
// component, sent as the query of one GET to the installation's purchase endpoint (Installation.QuenlowPurchaseUrl),
// and the answer's fields. Every value is URL-encoded; the reseller password is never shown: the URL in reports reads
// it as asterisks. An endpoint that is not https is refused unless its host is listed in HTTP_CLIENT_ALLOW, and an
// empty endpoint is a send error.
//
// Send never raises for what the outside service does: a request that could not be sent gives ErrorCode -1 and
// "Processing Error From Request (0)", an answer that is no XML -1 and "Processing Error From Request (3)" (both
// reported through Visit.ReportError, module "QuenlowPurchase", method "Send(0)" or "Send(3)"), an answer without
// /api_purchase/responsecode 9 and "Unknown Error"; otherwise the response code (-1 when not a number) with the
// error text, or with code 0 the installation tag from /api_purchase/key.

#include "core/request/visit/Service.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace wq {

class IUtility;

class QuenlowPurchase {
public:
    void Configure(IUtility* utility) { utility_ = utility; }
    void Send();

    // ---- the request
    void Email(std::string_view value) { email_ = value; }
    // The name split at its first blank: the first name before it, the last name after it; a name without a blank
    // is sent as both.
    void FullName(std::string_view value);
    void Organization(std::string_view value) { organization_ = value; }
    void Address1(std::string_view value) { address1_ = value; }
    void Address2(std::string_view value) { address2_ = value; }
    void City(std::string_view value) { city_ = value; }
    void Province(std::string_view value) { province_ = value; }
    void PostCode(std::string_view value) { postCode_ = value; }
    void CountryId(std::string_view value) { countryId_ = value; }
    void Telephone(std::string_view value) { telephone_ = value; }
    void Fax(std::string_view value) { fax_ = value; }
    void ResellerRef(std::string_view value) { resellerRef_ = value; }
    void Referral(std::string_view value) { referral_ = value; }
    void ResellerEmail(std::string_view value) { resellerEmail_ = value; }
    void ResellerPassword(std::string_view value) { resellerPassword_ = value; }
    void CustOrder(std::string_view value) { custOrder_ = value; }
    void ResellId(long value) { resellId_ = value; }
    void Test(long value) { test_ = value; }

    const std::string& Email() const noexcept { return email_; }
    const std::string& FirstName() const noexcept { return firstName_; }
    const std::string& LastName() const noexcept { return lastName_; }
    const std::string& CountryId() const noexcept { return countryId_; }
    const std::string& ResellerRef() const noexcept { return resellerRef_; }
    long ResellId() const noexcept { return resellId_; }

    // ---- the answer
    long ErrorCode() const noexcept { return errorCode_; }
    const std::string& ErrorMessage() const noexcept { return errorMessage_; }
    const std::string& InstallationTag() const noexcept { return installationTag_; }

    // The request URL: the endpoint, "?", the keys in their fixed order (email first, test last); with `masked` the
    // reseller password reads as asterisks.
    std::string RequestUrl(bool masked) const;

private:
    void Report(std::string_view method, std::string_view source, std::string_view description) const;

    ServicePtr<IUtility> utility_; // not owned: the visit outlives the purchase
    std::string endpoint_;
    std::string email_, firstName_, lastName_, organization_, address1_, address2_, city_, province_, postCode_,
        countryId_, telephone_, fax_, resellerRef_, referral_, resellerEmail_, resellerPassword_, custOrder_;
    long resellId_ = 0;
    long test_ = 0;
    long errorCode_ = 0;
    std::string errorMessage_;
    std::string installationTag_;
};

// The masked form of a secret in the URLs and texts that reports, logs and mails show.
inline constexpr std::string_view kQuenlowMaskedSecret = "********";

// Sends one GET to a URL of the maker's interfaces and hands back the answer, whatever its status. Raises an Error
// (the HTTP client's, or one of its own, source "Quenlow") when nothing could be sent: an empty URL, a URL that is not
// https whose host the installation does not list in HTTP_CLIENT_ALLOW, a refusal or a time-out; its description has
// every one of `secrets` (raw and URL-encoded) masked.
struct QuenlowAnswer {
    long status = 0;
    std::string body;
};
QuenlowAnswer QuenlowGet(IUtility& utility, const std::string& url, std::initializer_list<std::string_view> secrets);
// The failure notice of a delivery: to the installation's failure-notice recipients (none: nothing is sent), from
// its failure-notice sender under the name "Quenlow Delivery", the body as plain text, sent for the site.
void SendQuenlowFailureMail(IUtility& utility, long siteId, std::string_view subject, std::string_view body);
// The text with every occurrence of each secret, raw or URL-encoded, masked.
std::string QuenlowMasked(std::string_view text, std::initializer_list<std::string_view> secrets);

} // namespace wq
