/*
 * Computes HMAC codes over SHA-1 or SHA-256 and returns them in Base64. The two public signing
 * methods merely pick the algorithm; Sign prepares the key and runs the nested hashes through
 * DigestOf, sharing one crypto object. A utility with a visit must be configured before signing.
 * StringHex needs no such setup and turns hexadecimal text into raw bytes.
 */
#include "core/feeds/HMAC.h"

#include "core/feeds/Crypto.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"

namespace wq {

namespace {

constexpr std::size_t kBlockSize = 64; // SHA-1 and SHA-256 alike

// One digest step: the bytes of `input` through the digest object; a failing step ends the computation.
std::string DigestOf(Crypto& crypto, long algorithmId, std::string_view input) {
    crypto.InBuffer(input);
    if (!crypto.ComputeHash(algorithmId)) {
        throw Error(ErrorNumber::InternalError, "HMAC", crypto.LastError());
    }
    // Copied out because Sign uses the same crypto object again for its next digest.
    const auto& digest = crypto.OutBuffer();
    return std::string(digest.begin(), digest.end());
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string HMAC::SignSha1(std::string_view text, std::string_view key) {
    return Sign(Crypto::CALG_SHA1, text, key);
}

std::string HMAC::SignSha256(std::string_view text, std::string_view key) {
    return Sign(Crypto::CALG_SHA_256, text, key);
}

std::string HMAC::Sign(long algorithmId, std::string_view text, std::string_view key) {
    if (utility_ == nullptr || utility_->GetVisit() == nullptr) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "HMAC", "HMAC is not configured");
    }
    Visit& visit = *utility_->GetVisit();
    const auto crypto = visit.Installation()->GetCrypto();
    // A crypto object that already carries an error is reported and yields an empty string,
    // whereas a failing digest step throws.
    if (!crypto->LastError().empty()) {
        visit.ReportError("HMAC", "HMAC", "crypto error: " + crypto->LastError());
        return {};
    }
    std::string k(key);
    // A 100-byte key shrinks to its 32-byte SHA-256 digest and is then filled with zeros to 64; a
    // key of exactly 64 bytes is used unchanged.
    if (k.size() > kBlockSize) {
        k = DigestOf(*crypto, algorithmId, k);
    }
    k.resize(kBlockSize, '\0');
    std::string inner(kBlockSize, '\0');
    std::string outer(kBlockSize, '\0');
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        // These are HMAC's fixed pad bytes: a key byte 0x61 becomes 0x57 for the inner pad and
        // 0x3D for the outer.
        inner[i] = static_cast<char>(static_cast<unsigned char>(k[i]) ^ 0x36);
        outer[i] = static_cast<char>(static_cast<unsigned char>(k[i]) ^ 0x5C);
    }
    const std::string innerDigest = DigestOf(*crypto, algorithmId, inner.append(text));
    // The outer hash takes the raw bytes of the inner digest, so the inner one must be finished
    // first.
    const std::string code = DigestOf(*crypto, algorithmId, outer.append(innerDigest));
    return platform::Base64::Encode(code);
}

std::string HMAC::StringHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        throw Error(ErrorNumber::InvalidProcedureCall, "HMAC", "StringHex: an odd number of hexadecimal digits");
    }
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            throw Error(ErrorNumber::InvalidProcedureCall, "HMAC", "StringHex: not a hexadecimal digit");
        }
        // For "4a" this is 4 * 16 + 10 = 74.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

} // namespace wq
