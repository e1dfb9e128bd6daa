/*
 * Signs one OAuth 1.0 request, sends it and keeps the outcome for the caller. Send clears the old
 * results, gathers the parameters with a new nonce and timestamp, has OAuthRequestUrl make the
 * authorization header from them, the method and the end point, and transmits. Each step reads
 * members that the one before it filled, first signed_ and normalised_, then header_, requestUrl_
 * and requestBody_, so the order is fixed. Transport errors and answers other than 200 are
 * recorded in the error members, whereas a refused end point or a doubled parameter raises. A
 * token set beforehand is marked good on 200 and bad on a 4xx answer.
 */
#include "core/feeds/OAuthRequest.h"

#include "core/feeds/OAuthRequestUrl.h"
#include "core/feeds/OAuthToken.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"
#include "platform/net/HttpClient.h"

namespace wq {

namespace {

// libcurl's codes for a connection that broke before a whole answer came.
constexpr long kCurlPartialFile = 18;
constexpr long kCurlGotNothing = 52;
constexpr long kCurlSendError = 55;
constexpr long kCurlRecvError = 56;

[[noreturn]] void RefuseEndPoint(std::string_view why) {
    throw Error(ErrorNumber::InvalidProcedureCall, "OAuthRequest", "The end point is refused: " + std::string(why));
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool HasControlCharacter(std::string_view text) {
    for (const char ch : text) {
        // char may be signed; without the cast the bytes of UTF-8 text from 0x80 up would be
        // negative and count as control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// The text with every malformed UTF-8 sequence replaced by U+FFFD.
std::string AsUtf8(std::string_view bytes) {
    if (platform::utf8::IsValid(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size());
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        platform::utf8::Append(out, platform::utf8::Decode(bytes, offset));
    }
    return out;
}

// The kind decides first; only Other goes on to libcurl's number, where a broken connection is
// told from the rest. Code 52, for example, gives kSendErrorConnectionReset, and an unlisted one
// gives kSendErrorInternal.
std::int32_t SendErrorNumber(const platform::HttpError& error) {
    using Kind = platform::HttpError::ErrorKind;
    switch (error.Kind()) {
    case Kind::Timeout:
        return OAuthRequest::kSendErrorTimeout;
    case Kind::HostNotFound:
        return OAuthRequest::kSendErrorNameNotResolved;
    case Kind::Connect:
    case Kind::Refused:
        return OAuthRequest::kSendErrorCannotConnect;
    case Kind::Tls:
        return OAuthRequest::kSendErrorSecureFailure;
    case Kind::TooLarge:
        return OAuthRequest::kSendErrorInternal;
    case Kind::Other:
        break;
    }
    switch (error.Number()) {
    case kCurlPartialFile:
    case kCurlGotNothing:
    case kCurlSendError:
    case kCurlRecvError:
        return OAuthRequest::kSendErrorConnectionReset;
    default:
        return OAuthRequest::kSendErrorInternal;
    }
}

} // namespace

platform::Dictionary& OAuthRequest::Parameters() {
    if (!parameters_) {
        parameters_ = std::make_unique<platform::Dictionary>();
    }
    return *parameters_;
}

void OAuthRequest::SetToken(std::shared_ptr<OAuthToken> token) {
    if (!token) {
        throw Error(ErrorNumber::InvalidProcedureCall, "OAuthRequest", "No token was given");
    }
    // The name is present after a first call: this raises before anything changes.
    const std::string value = token->Token();
    // The secret is copied now, so signing uses the value the token had at this call, even if the
    // token changes later.
    const std::string secret = token->Secret();
    Parameters().Add(platform::Variant("oauth_token"), platform::Variant(value));
    token_ = std::move(token);
    tokenSecret_ = secret;
}

void OAuthRequest::SetBody(std::string_view text, std::string_view contentType) {
    // A carriage return or line feed in the type would split the header line it ends up in. Body
    // and type are used by PUT alone.
    if (HasControlCharacter(contentType)) {
        throw Error(ErrorNumber::InvalidProcedureCall, "OAuthRequest", "The content type holds a control character");
    }
    body_ = text;
    contentType_ = contentType;
}

void OAuthRequest::LowerLimits(std::chrono::milliseconds connect, std::chrono::milliseconds whole) {
    connectLimit_ = connect;
    wholeLimit_ = whole;
}

// An object can be sent more than once, so nothing of an earlier answer may remain, above all
// errorCode_, which Transmit sets only on failure.
void OAuthRequest::ResetResults() {
    responseText_.clear();
    errorDescription_.clear();
    responseStatus_ = 0;
    sendErrorCode_ = 0;
    errorCode_ = OAuthRequestErrorCodeNone;
}

std::string OAuthRequest::MethodText() const {
    switch (method_) {
    case OAuthRequestMethodPost:
        return "POST";
    case OAuthRequestMethodPut:
        return "PUT";
    // A value outside the enumeration counts as GET here, and the tests in PrepareRequest treat it
    // the same way.
    default:
        return "GET";
    }
}

// Takes the end point apart and puts it together in the one form that is both signed and sent, as
// the two must agree. Scheme and host become lower case, a default port goes, and a missing path
// becomes /, while a given path keeps its case. HTTPS with host API, port 443 and path /V1 thus
// ends as https, api and /V1.
std::string OAuthRequest::NormalisedEndPoint() const {
    const std::string_view url = endPoint_;
    if (url.empty()) {
        RefuseEndPoint("it is empty");
    }
    if (url.find_first_of(" ") != std::string_view::npos || HasControlCharacter(url)) {
        RefuseEndPoint("it holds a blank or a control character");
    }
    // The parameters come from Parameters() and PrepareRequest adds its own question mark, so a
    // query given here would not be in the signed set.
    if (url.find_first_of("?#") != std::string_view::npos) {
        RefuseEndPoint("it holds a query or a fragment");
    }
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        RefuseEndPoint("it is not an absolute URL");
    }
    const std::string scheme = LowerAscii(url.substr(0, schemeEnd));
    if (scheme != "https" && scheme != "http") {
        RefuseEndPoint("its scheme is neither https nor http");
    }
    const std::string_view rest = url.substr(schemeEnd + 3);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    std::string path(slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash));
    if (authority.find('@') != std::string_view::npos) {
        RefuseEndPoint("it holds user information");
    }
    std::string_view host;
    std::string_view port;
    bool bracketed = false;
    // An IPv6 host stands in brackets because it holds colons itself; only a colon after the
    // closing bracket starts a port.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            RefuseEndPoint("its host cannot be read");
        }
        host = authority.substr(1, close - 1);
        bracketed = true;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                RefuseEndPoint("its host cannot be read");
            }
            port = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
        }
    }
    if (host.empty()) {
        RefuseEndPoint("it has no host");
    }
    if (!port.empty()) {
        // The length is tested first, so stol sees at most five digits and cannot overflow; 99999
        // gets that far and fails the range test.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stol(std::string(port)) < 1 || std::stol(std::string(port)) > 65535) {
            RefuseEndPoint("its port cannot be read");
        }
    } else if (authority.ends_with(':')) {
        RefuseEndPoint("its port cannot be read");
    }
    const std::string lowerHost = LowerAscii(host);
    if (scheme == "http") {
        // Without a visit or an installation there are no allowed hosts to ask about, and http is
        // refused.
        Visit* visit = utility_ ? utility_->GetVisit() : nullptr;
        auto installation = visit ? visit->Installation() : nullptr;
        if (!installation || !installation->NewHttpRequest().HostIsAllowed(lowerHost)) {
            RefuseEndPoint("http is taken only for a host of the installation's own network");
        }
    }
    // Each scheme drops only its own port: http with 443 keeps it.
    const bool defaultPort = (scheme == "https" && port == "443") || (scheme == "http" && port == "80");
    std::string normalised = scheme + "://" + (bracketed ? "[" + lowerHost + "]" : lowerHost);
    if (!port.empty() && !defaultPort) {
        normalised += ":" + std::string(port);
    }
    return normalised + path;
}

void OAuthRequest::CollectParameters() {
    // Each send needs a fresh set: the old one holds the previous nonce and timestamp, and its
    // string is already built.
    signed_ = OAuthQS();
    signed_.ParameterDictionary().reserve(static_cast<std::size_t>(parameters_ ? parameters_->Count() : 0) + 5);
    if (parameters_) {
        // The caller's entries go in first, oauth_token from SetToken among them. An entry named
        // like one of the five below makes that later Add raise.
        for (const auto& entry : *parameters_) {
            signed_.Add(platform::CStr(entry.key), platform::CStr(entry.item));
        }
    }
    signed_.Add("oauth_consumer_key", consumerKey_);
    signed_.Add("oauth_nonce", utils_.Nonce());
    signed_.Add("oauth_signature_method", "HMAC-SHA1");
    signed_.Add("oauth_timestamp", static_cast<long>(utils_.TimeStamp()));
    signed_.Add("oauth_version", "1.0");
    normalised_ = signed_.Get_Parameters();
}

void OAuthRequest::PrepareRequest() {
    const std::string endPoint = NormalisedEndPoint();
    const std::string method = MethodText();
    OAuthRequestUrl url;
    url.Configure(utility_.get());
    url.ConsumerSecret(consumerSecret_);
    url.EndPoint(endPoint);
    url.Method(method);
    url.Parameters(normalised_);
    url.TokenSecret(tokenSecret_);
    header_ = url.GetAuthorizationHeader("", signed_.ParameterDictionary());
    requestParamStr_ = OAuthRequestUrl::GetRequestParamStr(signed_.ParameterDictionary());

    // POST carries the parameters in its body. GET and PUT carry them in the URL, PUT because its
    // body is the caller's own text.
    if (method_ == OAuthRequestMethodPost) {
        requestUrl_ = endPoint;
        requestBody_ = requestParamStr_;
    } else {
        requestUrl_ = requestParamStr_.empty() ? endPoint : endPoint + "?" + requestParamStr_;
        requestBody_ = method_ == OAuthRequestMethodPut ? body_ : std::string();
    }
}

void OAuthRequest::Transmit() {
    // The installation's client settings (HTTP_CLIENT_ALLOW) apply as to every other request.
    Visit* visit = utility_ ? utility_->GetVisit() : nullptr;
    auto installation = visit ? visit->Installation() : nullptr;
    httpRequest_ = installation ? installation->NewHttpRequest() : platform::HttpRequest();
    httpRequest_.Method(MethodText());
    httpRequest_.Url(requestUrl_);
    httpRequest_.AddHeader("Authorization", header_);
    httpRequest_.AddHeader("Content-Type",
                           method_ == OAuthRequestMethodPut ? contentType_ : "application/x-www-form-urlencoded");
    httpRequest_.Body(requestBody_);
    // The signature covers method and URL, and the header must reach no other host.
    httpRequest_.FollowRedirects(false);
    // The status text comes from the status line, which HTTP/2 has no reason phrase in.
    httpRequest_.Http11(true);
    if (connectLimit_) {
        httpRequest_.LowerConnectTimeout(*connectLimit_);
    }
    if (wholeLimit_) {
        httpRequest_.LowerTimeout(*wholeLimit_);
    }
    // A page whose rendering asked an outside service is not kept by the caches.
    ReadsWatch::NoteWrite(false);
    platform::HttpResponse response;
    try {
        response = platform::HttpClient::Send(httpRequest_);
    } catch (const platform::HttpError& error) {
        // No answer came that says anything about the token, so its error state is left alone, and
        // responseStatus_ stays 0 from ResetResults.
        sendErrorCode_ = SendErrorNumber(error);
        errorDescription_ = std::to_string(sendErrorCode_) + " - " + error.Description();
        errorCode_ = OAuthRequestErrorCodeXmlHttpSendError;
        return;
    }
    responseStatus_ = static_cast<std::int32_t>(response.Status);
    // Only 200 counts as success; 201 or 204 is reported as a bad status too.
    if (response.Status == 200) {
        if (token_) {
            token_->SetError(false, "");
        }
    } else {
        errorCode_ = OAuthRequestErrorCodeBadResponseStatus;
        const std::string statusText = std::to_string(response.Status) + " - " + AsUtf8(response.Reason);
        // A 4xx answer means the provider refused this request, so the token is marked. A 500 is
        // the provider's own failure and leaves the token's state alone.
        if (token_ && response.Status >= 400 && response.Status <= 499) {
            token_->SetError(true, endPoint_ + ": " + statusText);
        }
        errorDescription_ = "bad response status: " + statusText;
    }
    // Kept for a bad status as well, so that an explanation in the body can still be read.
    responseText_ = AsUtf8(response.Body);
}

void OAuthRequest::Send() {
    ResetResults();
    CollectParameters();
    PrepareRequest();
    Transmit();
}

std::string OAuthRequest::Get_ResponseValue(std::string_view name) const {
    return OAuthUtils::Get_ResponseValue(responseText_, name);
}

} // namespace wq
