#pragma once
// Keyed message authentication codes (RFC 2104) over SHA-1 or SHA-256, in base64: the OAuth signer's
// HMAC-SHA1 and the signed requests of the external lookups. The digests come from the installation's
// digest object (Installation::GetCrypto), one per computation; this class adds the key schedule, the two
// passes and the encoding. Texts and keys count as their bytes (UTF-8), so the codes are those of OpenSSL's
// HMAC over the same bytes.

#include <string>
#include <string_view>

namespace wq {

class IUtility;

class HMAC {
public:
    void Configure(IUtility* utility) { utility_ = utility; }

    // The base64 of HMAC-SHA1(key, text) (28 characters). When the digest provider does not open, one
    // error report ("crypto error: " and its error) and "". A digest step that fails raises wq::Error with
    // the provider's error text.
    std::string SignSha1(std::string_view text, std::string_view key);
    // The same with SHA-256 (44 characters).
    std::string SignSha256(std::string_view text, std::string_view key);

    // The bytes written as pairs of hexadecimal digits ("414a" gives "AJ"); raises 5 for a character that is
    // not a hexadecimal digit or an odd number of digits.
    static std::string StringHex(std::string_view hex);

private:
    std::string Sign(long algorithmId, std::string_view text, std::string_view key);

    IUtility* utility_ = nullptr;
};

} // namespace wq
