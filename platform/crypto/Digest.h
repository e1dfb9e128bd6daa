#pragma once
// Message digests (what CryptoAPI's CALG_MD5, CALG_SHA1 and CALG_SHA_256 gave the system):
// the raw digest, 32/40/64 lower-case hex digits, or Base64. Text is hashed as its bytes;
// keyed hashes (HMAC) are the system's own and not here.

#include "platform/automation/Variant.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace wq::platform {

enum class DigestAlgorithm { Md5, Sha1, Sha256 };

class Digest {
public:
    // Incremental use, for data that arrives in pieces (files, streams).
    explicit Digest(DigestAlgorithm algorithm);
    ~Digest();
    Digest(Digest&&) noexcept;
    Digest& operator=(Digest&&) noexcept;

    void Update(std::span<const std::uint8_t> bytes);
    void Update(std::string_view bytes);
    // The digest of everything given so far; the object then starts again, empty.
    Bytes Finish();

    static Bytes Compute(DigestAlgorithm algorithm, std::span<const std::uint8_t> bytes);
    static Bytes Compute(DigestAlgorithm algorithm, std::string_view bytes);
    static std::string Hex(DigestAlgorithm algorithm, std::string_view bytes);
    static std::string Base64(DigestAlgorithm algorithm, std::string_view bytes);

    static std::string Md5Hex(std::string_view bytes) { return Hex(DigestAlgorithm::Md5, bytes); }
    static std::string Sha1Hex(std::string_view bytes) { return Hex(DigestAlgorithm::Sha1, bytes); }
    static std::string Sha256Hex(std::string_view bytes) { return Hex(DigestAlgorithm::Sha256, bytes); }
    static std::string Md5Base64(std::string_view bytes) { return Base64(DigestAlgorithm::Md5, bytes); }
    static std::string Sha1Base64(std::string_view bytes) { return Base64(DigestAlgorithm::Sha1, bytes); }
    static std::string Sha256Base64(std::string_view bytes) { return Base64(DigestAlgorithm::Sha256, bytes); }

    // Lower-case hex digits of any byte string.
    static std::string ToHex(std::span<const std::uint8_t> bytes);

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* ctx) const noexcept;
    };
    void Start();

    DigestAlgorithm algorithm_;
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> ctx_;
};

} // namespace wq::platform
