#pragma once
// One HTTP request to an outside service signed with OAuth 1.0 (HMAC-SHA1, Authorization header), sent
// synchronously through the installation's HTTP client, and what came back. Made by OAuth::CreateOAuthRequest.
// After an answer the token set on the request records it: a 4xx marks it on error, a 200 clears it.
//
// The end point is an absolute https URL (http only for a host the installation lists in HTTP_CLIENT_ALLOW), with
// no user information, query or fragment; its scheme and host are lower-cased and a default port dropped before
// it is signed. A signed request follows no redirect: a 3xx is a bad response status. No secret appears in the
// header, the parameter strings, the results or a report.

#include "core/feeds/OAuthQS.h"
#include "core/feeds/OAuthTypes.h"
#include "core/feeds/OAuthUtils.h"
#include "core/request/visit/Service.h"
#include "platform/automation/Dictionary.h"
#include "platform/net/HttpRequest.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wq {

class IUtility;
class OAuthToken;

class OAuthRequest {
public:
    // The numbers SendErrorCode gives for a request that got no answer.
    static constexpr std::int32_t kSendErrorTimeout = -2147012894;         // 0x80072EE2
    static constexpr std::int32_t kSendErrorNameNotResolved = -2147012889; // 0x80072EE7
    static constexpr std::int32_t kSendErrorCannotConnect = -2147012867;   // 0x80072EFD
    static constexpr std::int32_t kSendErrorSecureFailure = -2147012721;   // 0x80072F8F
    static constexpr std::int32_t kSendErrorConnectionReset = -2147012866; // 0x80072EFE
    static constexpr std::int32_t kSendErrorInternal = -2147012892;        // 0x80072EE4

    OAuthRequest() = default;
    virtual ~OAuthRequest() = default;

    void ConsumerKey(std::string_view value) { consumerKey_ = value; }
    void ConsumerSecret(std::string_view value) { consumerSecret_ = value; }
    void TokenSecret(std::string_view value) { tokenSecret_ = value; }
    void EndPoint(std::string_view value) { endPoint_ = value; }
    OAuthRequestErrorCodeEnum ErrorCode() const noexcept { return errorCode_; }
    const std::string& ErrorDescription() const noexcept { return errorDescription_; }
    // The caller's request parameters (name to value, in insertion order; values become text when signed).
    platform::Dictionary& Parameters();
    void RequestMethod(OAuthRequestMethodEnum value) { method_ = value; }
    const std::string& ResponseText() const noexcept { return responseText_; }
    std::int32_t ResponseStatus() const noexcept { return responseStatus_; }
    std::int32_t SendErrorCode() const noexcept { return sendErrorCode_; }
    // Signs and sends; waits for the answer or the request's limit. An answer or a failed transmission is
    // reported through the results only; a refused end point, a parameter named like a protocol parameter or a
    // failed digest raise, nothing sent and the results reset.
    void Send();
    // The undecoded value of `name` in a form-encoded answer (name=value&...), "" when it has none.
    std::string Get_ResponseValue(std::string_view name) const;

    // ---- for the library only
    void Configure(IUtility* utility) { utility_ = utility; }
    // Keeps the token, takes its secret as TokenSecret and adds the parameter oauth_token; a second call raises
    // 457 (the parameter exists).
    void SetToken(std::shared_ptr<OAuthToken> token);
    // The body of a PUT and its content type; a content type holding a control character raises 5.
    void SetBody(std::string_view text, std::string_view contentType);
    // Lowers the client's connect and whole-request limits of this request (never raises them).
    void LowerLimits(std::chrono::milliseconds connect, std::chrono::milliseconds whole);
    // Steps of Send, public for the library's measurements: the signed set and its normalised string;
    // the signature, header, parameter string, URL and body (the end point checked first); the HTTP request made
    // by the installation, the exchange and its results.
    void CollectParameters();
    void PrepareRequest();
    void Transmit();
    // Working values of the last Send.
    const std::string& NormalisedParameters() const noexcept { return normalised_; }
    const std::string& AuthorizationHeader() const noexcept { return header_; }
    const std::string& RequestParamStr() const noexcept { return requestParamStr_; }
    const std::string& RequestUrl() const noexcept { return requestUrl_; }
    const std::string& RequestBody() const noexcept { return requestBody_; }
    // The HTTP request of the last transmission.
    const platform::HttpRequest& HttpRequest() const noexcept { return httpRequest_; }
    // The end point as it is signed and sent: checked and normalised; raises 5 for a form the request refuses.
    std::string NormalisedEndPoint() const;

private:
    void ResetResults();
    std::string MethodText() const;

    ServicePtr<IUtility> utility_;
    std::string consumerKey_;
    std::string consumerSecret_;
    std::string tokenSecret_;
    std::string endPoint_;
    OAuthRequestMethodEnum method_ = OAuthRequestMethodGet;
    std::unique_ptr<platform::Dictionary> parameters_;
    std::shared_ptr<OAuthToken> token_;
    std::string body_;
    std::string contentType_;
    OAuthUtils utils_;
    std::optional<std::chrono::milliseconds> connectLimit_;
    std::optional<std::chrono::milliseconds> wholeLimit_;

    OAuthRequestErrorCodeEnum errorCode_ = OAuthRequestErrorCodeNone;
    std::string errorDescription_;
    std::int32_t responseStatus_ = 0;
    std::int32_t sendErrorCode_ = 0;
    std::string responseText_;

    OAuthQS signed_;
    std::string normalised_;
    std::string header_;
    std::string requestParamStr_;
    std::string requestUrl_;
    std::string requestBody_;
    platform::HttpRequest httpRequest_;
};

} // namespace wq
