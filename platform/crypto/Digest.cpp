/*
 * Computes MD5, SHA-1 and SHA-256 digests through OpenSSL, either piece by piece or in one call. A
 * Digest object owns one context, which Start prepares in the constructor and again after each
 * Finish, so the object can be reused. The static functions bypass that context: Compute makes the
 * raw digest, and Hex and Base64 only change its form. Both ways get their algorithm from one
 * per-process cache, and a failed OpenSSL step raises an Error naming it.
 */
#include "platform/crypto/Digest.h"

#include "platform/crypto/Base64.h"

#include <openssl/evp.h>

namespace wq::platform {

namespace {

// An algorithm fetched from the default provider once per process: the legacy handles (EVP_md5 and the like) make
// OpenSSL look the implementation up again on every digest.
class Fetched {
public:
    // Only md_ is owned and freed. The legacy handle belongs to OpenSSL and serves as the fallback
    // when the fetch returns null.
    Fetched(const char* name, const EVP_MD* legacy) : md_(EVP_MD_fetch(nullptr, name, nullptr)), legacy_(legacy) {}
    ~Fetched() { EVP_MD_free(md_); }
    Fetched(const Fetched&) = delete;
    Fetched& operator=(const Fetched&) = delete;
    const EVP_MD* Get() const noexcept { return md_ ? md_ : legacy_; }

private:
    EVP_MD* md_;
    const EVP_MD* legacy_;
};

const EVP_MD* Algorithm(DigestAlgorithm algorithm) {
    switch (algorithm) {
    case DigestAlgorithm::Md5: {
        // A local static is built on the first request for this algorithm, once even if several
        // threads ask together, so algorithms that are not used are not fetched.
        static const Fetched md5("MD5", EVP_md5());
        return md5.Get();
    }
    case DigestAlgorithm::Sha1: {
        static const Fetched sha1("SHA1", EVP_sha1());
        return sha1.Get();
    }
    case DigestAlgorithm::Sha256: {
        static const Fetched sha256("SHA256", EVP_sha256());
        return sha256.Get();
    }
    }
    // Reached only for a value outside the enumeration, such as one made by a cast.
    throw Error(ErrorNumber::InvalidProcedureCall, "Digest", "Unknown digest algorithm");
}

[[noreturn]] void Failed(const char* step) {
    throw Error(ErrorNumber::InvalidProcedureCall, "Digest", std::string("Computing the digest failed in ") + step);
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

void Digest::ContextDeleter::operator()(evp_md_ctx_st* ctx) const noexcept {
    EVP_MD_CTX_free(ctx);
}

Digest::Digest(DigestAlgorithm algorithm) : algorithm_(algorithm), ctx_(EVP_MD_CTX_new()) {
    if (!ctx_)
        Failed("EVP_MD_CTX_new");
    Start();
}

Digest::~Digest() = default;
// Moving hands over the context, so the source object has none left and must be assigned to before
// it is used again.
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::Start() {
    if (EVP_DigestInit_ex(ctx_.get(), Algorithm(algorithm_), nullptr) != 1)
        Failed("EVP_DigestInit_ex");
}

void Digest::Update(std::span<const std::uint8_t> bytes) {
    // An empty piece does not change the digest, and its data pointer may be null, so it is not
    // passed on.
    if (bytes.empty())
        return;
    if (EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1)
        Failed("EVP_DigestUpdate");
}

void Digest::Update(std::string_view bytes) {
    Update(AsBytes(bytes));
}

Bytes Digest::Finish() {
    // Room for the largest digest OpenSSL makes; the resize below cuts it to the real size, for
    // example 32 bytes for SHA-256.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), out.data(), &size) != 1)
        Failed("EVP_DigestFinal_ex");
    out.resize(size);
    // A finished context takes no more data until it is initialised again. With no Update in
    // between, the next Finish returns the digest of empty input.
    Start();
    return out;
}

Bytes Digest::Compute(DigestAlgorithm algorithm, std::span<const std::uint8_t> bytes) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, Algorithm(algorithm), nullptr) != 1)
        Failed("EVP_Digest");
    out.resize(size);
    return out;
}

Bytes Digest::Compute(DigestAlgorithm algorithm, std::string_view bytes) {
    return Compute(algorithm, AsBytes(bytes));
}

std::string Digest::Hex(DigestAlgorithm algorithm, std::string_view bytes) {
    return ToHex(Compute(algorithm, bytes));
}

std::string Digest::Base64(DigestAlgorithm algorithm, std::string_view bytes) {
    // The namespace is needed because inside this class the plain name Base64 means this method. A
    // 32-byte digest gives 44 characters.
    return platform::Base64::Encode(Compute(algorithm, bytes));
}

std::string Digest::ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first, so 0x0A becomes "0a" and each byte takes two digits.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

} // namespace wq::platform
