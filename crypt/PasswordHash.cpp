#include "crypt/PasswordHash.h"

#include "crypt/Crypt.h"
#include "platform/automation/Error.h"

#include <openssl/crypto.h>

#include <crypt.h>

#include <cstring>
#include <memory>

namespace wq::crypt {

namespace {

constexpr std::string_view kSource = "wqCrypt.PasswordHash";
constexpr std::size_t kDesHashLength = 13;
// The phrase crypt(3) takes at most (CRYPT_MAX_PASSPHRASE_SIZE), its terminating NUL included.
constexpr std::size_t kMaxPassword = CRYPT_MAX_PASSPHRASE_SIZE - 1;

bool Hashable(std::string_view password) noexcept {
    return password.size() <= kMaxPassword && password.find('\0') == std::string_view::npos;
}

// crypt_data is large (about 32 KiB): it lives on the heap and is wiped when done, since it held the phrase.
struct CryptData {
    CryptData() : data(std::make_unique<crypt_data>()) { std::memset(data.get(), 0, sizeof(crypt_data)); }
    ~CryptData() { OPENSSL_cleanse(data.get(), sizeof(crypt_data)); }
    CryptData(const CryptData&) = delete;
    CryptData& operator=(const CryptData&) = delete;
    std::unique_ptr<crypt_data> data;
};

bool EqualInConstantTime(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool IsYescryptHash(std::string_view stored) noexcept {
    return stored.starts_with(kYescryptPrefix) && stored.size() < CRYPT_OUTPUT_SIZE &&
           stored.find('\0') == std::string_view::npos;
}

} // namespace

std::string HashPassword(std::string_view password) {
    if (!Hashable(password)) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource),
                    "A password must not hold a NUL character or be longer than " + std::to_string(kMaxPassword) +
                        " bytes");
    }
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // Count 0: the library's default cost; no random bytes given: the library takes them from the system.
    if (crypt_gensalt_rn(kYescryptPrefix.data(), 0, nullptr, 0, setting, sizeof setting) == nullptr) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), "No salt could be made for a password");
    }
    const std::string phrase(password);
    CryptData data;
    const char* hash = crypt_rn(phrase.c_str(), setting, data.data.get(), sizeof(crypt_data));
    if (hash == nullptr || !std::string_view(hash).starts_with(kYescryptPrefix)) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), "The password could not be hashed");
    }
    return hash;
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
    if (!Hashable(password)) {
        return false;
    }
    if (IsLegacyHash(stored)) {
        return EqualInConstantTime(Crypt().CryptText(stored.substr(0, 2), password), stored);
    }
    if (!IsYescryptHash(stored)) {
        return false;
    }
    const std::string phrase(password);
    const std::string setting(stored);
    CryptData data;
    const char* hash = crypt_rn(phrase.c_str(), setting.c_str(), data.data.get(), sizeof(crypt_data));
    return hash != nullptr && EqualInConstantTime(hash, stored);
}

bool IsLegacyHash(std::string_view stored) noexcept {
    // Crypt::CryptText writes the salt's two characters as given (any byte), then 11 of the crypt alphabet.
    if (stored.size() != kDesHashLength) {
        return false;
    }
    for (const char c : stored.substr(2)) {
        const bool alphabet =
            c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alphabet) {
            return false;
        }
    }
    return true;
}

} // namespace wq::crypt
