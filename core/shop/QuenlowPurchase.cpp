#include "core/shop/QuenlowPurchase.h"

#include "core/common/Common.h"
#include "core/email/Mailer.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpError.h"
#include "platform/net/HttpRequest.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <utility>
#include <vector>

namespace wq {

namespace {

constexpr const char* kClassName = "QuenlowPurchase";

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) {
        return;
    }
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
        text.replace(pos, what.size(), with);
    }
}

} // namespace

std::string QuenlowMasked(std::string_view text, std::initializer_list<std::string_view> secrets) {
    std::string out(text);
    for (const std::string_view secret : secrets) {
        // The encoded form first: it may hold the raw one ("a%b" is sent as "a%25b").
        ReplaceAll(out, Common::UrlEncode(secret), kQuenlowMaskedSecret);
        ReplaceAll(out, secret, kQuenlowMaskedSecret);
    }
    return out;
}

QuenlowAnswer QuenlowGet(IUtility& utility, const std::string& url, std::initializer_list<std::string_view> secrets) {
    auto installation = utility.Installation();
    if (!installation) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Quenlow", "no installation");
    }
    platform::HttpRequest request = installation->NewHttpRequest();
    if (url.empty() || url.front() == '?') {
        throw Error(ErrorNumber::InvalidProcedureCall, "Quenlow", "no endpoint is set");
    }
    // The query carries the reseller's password or the shared secret: it travels only encrypted, or to a host the
    // installation lists as its own network's.
    if (platform::HttpClient::SchemeOf(url) != "https" && !request.HostIsAllowed(platform::HttpClient::HostOf(url))) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Quenlow", "the endpoint is not https");
    }
    request.Url(url);
    request.Method("GET");
    try {
        const platform::HttpResponse response = platform::HttpClient::Send(request);
        return {response.Status, response.Body};
    } catch (const platform::HttpError& error) {
        throw Error(error.Number(), error.Source(), QuenlowMasked(error.Description(), secrets));
    }
}

void SendQuenlowFailureMail(IUtility& utility, long siteId, std::string_view subject, std::string_view body) {
    auto installation = utility.Installation();
    if (!installation) {
        return;
    }
    const std::vector<std::string> recipients = installation->QuenlowFailureTo();
    if (recipients.empty()) {
        return;
    }
    Mailer mailer;
    mailer.Configure(&utility);
    for (const std::string& recipient : recipients) {
        mailer.AddRecipient(recipient);
    }
    mailer.SetSender(installation->QuenlowFailureFrom(), "Quenlow Delivery");
    mailer.Subject(subject);
    mailer.AddBodyText(body);
    mailer.Send(siteId);
    mailer.ShutDown();
}

void QuenlowPurchase::FullName(std::string_view value) {
    const auto blank = value.find(' ');
    if (blank == std::string_view::npos) {
        firstName_ = lastName_ = std::string(value);
    } else {
        firstName_ = std::string(value.substr(0, blank));
        lastName_ = std::string(value.substr(blank + 1));
    }
}

std::string QuenlowPurchase::RequestUrl(bool masked) const {
    const std::pair<const char*, std::string> fields[] = {
        {"email", email_},
        {"firstname", firstName_},
        {"lastname", lastName_},
        {"organization", organization_},
        {"address1", address1_},
        {"address2", address2_},
        {"city", city_},
        {"province", province_},
        {"postcode", postCode_},
        {"countryid", countryId_},
        {"telephone", telephone_},
        {"fax", fax_},
        {"resellerref", resellerRef_},
        {"referral", referral_},
        {"remail", resellerEmail_},
        {"rpassword", masked ? std::string(kQuenlowMaskedSecret) : resellerPassword_},
        {"custorder", custOrder_},
        {"resellid", std::to_string(resellId_)},
        {"supress-User-register", "1"},
        {"supress-User-installation", "1"},
        {"test", std::to_string(test_)},
    };
    std::string url = endpoint_ + "?";
    for (const auto& [key, value] : fields) {
        if (url.back() != '?') {
            url += "&";
        }
        url += key;
        url += "=";
        url += std::string_view(key) == "rpassword" && masked ? value : Common::UrlEncode(value);
    }
    return url;
}

void QuenlowPurchase::Report(std::string_view method, std::string_view source, std::string_view description) const {
    Visit* visit = utility_ ? utility_->GetVisit() : nullptr;
    if (!visit) {
        return;
    }
    visit->ReportError(kClassName, method,
                       platform::HttpClient::HostOf(endpoint_) + " xmlhttp failure: " + RequestUrl(true), source,
                       QuenlowMasked(description, {resellerPassword_}));
}

void QuenlowPurchase::Send() {
    errorCode_ = 0;
    errorMessage_.clear();
    installationTag_.clear();
    auto installation = utility_ ? utility_->Installation() : nullptr;
    endpoint_ = installation ? installation->QuenlowPurchaseUrl() : std::string();
    QuenlowAnswer answer;
    try {
        if (!utility_) {
            throw Error(ErrorNumber::ObjectVariableNotSet, kClassName, "The purchase is not configured.");
        }
        answer = QuenlowGet(*utility_, RequestUrl(false), {resellerPassword_});
    } catch (const Error& e) {
        errorCode_ = -1;
        errorMessage_ = "Processing Error From Request (0)";
        Report("Send(0)", e.Source(), e.Description());
        return;
    }
    auto document = platform::XmlDocument::Create();
    if (!document->loadXML(answer.body) || !document->documentElement()) {
        errorCode_ = -1;
        errorMessage_ = "Processing Error From Request (3)";
        Report("Send(3)", kClassName,
               "the answer is not XML (status " + std::to_string(answer.status) +
                   "): " + document->parseError().reason);
        return;
    }
    auto code = document->selectSingleNode("/api_purchase/responsecode");
    if (!code) {
        errorCode_ = 9;
        errorMessage_ = "Unknown Error";
        return;
    }
    errorCode_ = Common::ToLong(platform::Variant(code->text()), -1);
    if (errorCode_ != 0) {
        auto error = document->selectSingleNode("/api_purchase/error");
        errorMessage_ = error ? error->text() : std::string();
    } else {
        auto key = document->selectSingleNode("/api_purchase/key");
        installationTag_ = key ? key->text() : std::string();
    }
}

} // namespace wq
