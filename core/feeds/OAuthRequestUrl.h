#pragma once
// For the library only: the signature of one OAuth 1.0 request (HMAC-SHA1 over the base string of RFC 5849
// 3.4.1, keyed with both secrets), its Authorization header and the string of the request's own parameters.
// Neither secret ever leaves this object.

#include "core/feeds/OAuthUtils.h"

#include <string>
#include <string_view>

namespace wq {

class IUtility;

class OAuthRequestUrl {
public:
    void Configure(IUtility* utility) { utility_ = utility; }

    void ConsumerSecret(std::string_view value) { consumerSecret_ = value; }
    // Normalised already (scheme and host in lower case, no default port, query or fragment).
    void EndPoint(std::string_view value) { endPoint_ = value; }
    // "GET", "POST" or "PUT".
    void Method(std::string_view value) { method_ = value; }
    // The normalised parameter string.
    void Parameters(std::string_view value) { parameters_ = value; }
    void TokenSecret(std::string_view value) { tokenSecret_ = value; }

    // "OAuth", an optional realm, the protocol parameters of the set that are not empty in a fixed order, and the
    // signature last; every value percent-encoded and quoted.
    std::string GetAuthorizationHeader(std::string_view realm, const OAuthParameterSet& parameters);
    // The set's entries whose name is not oauth_ followed by at least one character, as name=value joined by "&".
    static std::string GetRequestParamStr(const OAuthParameterSet& parameters);

    // For the library only: Method&encoded end point&encoded parameters.
    std::string GetBaseString() const;
    // For the library only: the base64 HMAC-SHA1 of the base string ("" when the digest provider did not open).
    std::string GetSignature();

private:
    IUtility* utility_ = nullptr;
    std::string consumerSecret_;
    std::string endPoint_;
    std::string method_;
    std::string parameters_;
    std::string tokenSecret_;
};

} // namespace wq
