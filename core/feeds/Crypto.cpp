/*
 * Computes MD5, SHA-1 and SHA-256 digests through OpenSSL's EVP interface. ComputeHash maps the
 * algorithm id to an EVP digest, feeds it the input buffer and stores the result in the output
 * buffer. Each failing step records its own message in lastError_ and returns false.
 */
#include "core/feeds/Crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace wq {

namespace {

struct ContextDeleter {
    // Lets the unique_ptr in ComputeHash free the context on every return path.
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};

const EVP_MD* AlgorithmOf(long algorithmId) {
    switch (algorithmId) {
    case Crypto::CALG_MD5:
        return EVP_md5();
    case Crypto::CALG_SHA1:
        return EVP_sha1();
    case Crypto::CALG_SHA_256:
        return EVP_sha256();
    default:
        return nullptr;
    }
}

} // namespace

void Crypto::Config(std::string_view, bool, bool) {
    lastError_.clear();
}

void Crypto::SetLastError(unsigned long number, std::string_view message) {
    lastError_ = "(" + std::to_string(number) + "): " + std::string(message);
}

// The steps keep the messages the provider's steps had, so that a log reads the same.
bool Crypto::ComputeHash(long algorithmId) {
    // Empties OpenSSL's error queue of the thread, so that ERR_get_error below cannot report a
    // code left by earlier, unrelated work.
    ERR_clear_error();
    const EVP_MD* algorithm = AlgorithmOf(algorithmId);
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> ctx(EVP_MD_CTX_new());
    if (algorithm == nullptr || !ctx || EVP_DigestInit_ex(ctx.get(), algorithm, nullptr) != 1) {
        SetLastError(ERR_get_error(), "Error during CryptCreateHash!");
        return false;
    }
    // Empty input skips the update but still yields a digest, that of zero bytes.
    if (!inBuffer_.empty() && EVP_DigestUpdate(ctx.get(), inBuffer_.data(), inBuffer_.size()) != 1) {
        SetLastError(ERR_get_error(), "Error during CryptHashData!");
        return false;
    }
    const int size = EVP_MD_get_size(algorithm);
    if (size <= 0) {
        SetLastError(ERR_get_error(), "Error during CryptGetHashDWParam!");
        return false;
    }
    platform::Bytes digest(static_cast<std::size_t>(size));
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size()) {
        SetLastError(ERR_get_error(), "Error during CryptGetHashParam!");
        return false;
    }
    // Replaced only after the final step succeeded, which is what keeps the earlier digest on
    // failure.
    outBuffer_ = std::move(digest);
    lastError_.clear();
    return true;
}

} // namespace wq
