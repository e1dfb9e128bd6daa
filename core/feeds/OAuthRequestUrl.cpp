/*
 * Signs a request from the method, end point, normalised parameters and secrets set beforehand:
 * GetAuthorizationHeader calls GetSignature, which digests GetBaseString under a key made of both
 * secrets. The setters must run before the header is asked for. GetRequestParamStr uses no object
 * state.
 */
#include "core/feeds/OAuthRequestUrl.h"

#include "core/feeds/HMAC.h"

#include <algorithm>

namespace wq {

namespace {

// The protocol parameters the header carries, in the order it carries them.
constexpr std::string_view kHeaderNames[] = {
    "oauth_consumer_key", "oauth_token",   "oauth_signature_method", "oauth_timestamp",
    "oauth_nonce",        "oauth_version", "oauth_callback",         "oauth_verifier",
};

bool IsProtocolName(std::string_view name) {
    return name.size() > 6 && name.starts_with("oauth_");
}

} // namespace

std::string OAuthRequestUrl::GetBaseString() const {
    std::string base = method_;
    base += '&';
    base += OAuthUtils::UrlEncode(endPoint_);
    base += '&';
    // The parameter string holds encoded values already and is encoded once more as a whole:
    // a=b%20c enters the base string as a%3Db%2520c.
    base += OAuthUtils::UrlEncode(parameters_);
    return base;
}

std::string OAuthRequestUrl::GetSignature() {
    // The "&" stays when a secret is empty: abc without a token secret gives the key "abc&".
    const std::string key = OAuthUtils::UrlEncode(consumerSecret_) + "&" + OAuthUtils::UrlEncode(tokenSecret_);
    HMAC hmac;
    hmac.Configure(utility_);
    return hmac.SignSha1(GetBaseString(), key);
}

std::string OAuthRequestUrl::GetAuthorizationHeader(std::string_view realm, const OAuthParameterSet& parameters) {
    std::string header = "OAuth";
    header.reserve(320);
    if (!realm.empty()) {
        header += " realm=\"" + OAuthUtils::UrlEncode(realm) + "\",";
    }
    for (const std::string_view name : kHeaderNames) {
        const auto found =
            std::find_if(parameters.begin(), parameters.end(), [&](const auto& entry) { return entry.first == name; });
        if (found != parameters.end() && !found->second.empty()) {
            header += ' ';
            header += name;
            header += "=\"";
            // Copied as it stands, since the set holds encoded values; encoding again would turn
            // %20 into %2520.
            header += found->second;
            header += "\",";
        }
    }
    // Base64 can hold "+", "/" and "=", so the signature is encoded here ("=" becomes %3D); it
    // ends the list without a comma.
    header += " oauth_signature=\"" + OAuthUtils::UrlEncode(GetSignature()) + "\"";
    return header;
}

std::string OAuthRequestUrl::GetRequestParamStr(const OAuthParameterSet& parameters) {
    std::string text;
    text.reserve(128);
    for (const auto& [name, value] : parameters) {
        if (IsProtocolName(name)) {
            continue;
        }
        if (!text.empty()) {
            text += '&';
        }
        text += name;
        text += '=';
        text += value;
    }
    return text;
}

} // namespace wq
