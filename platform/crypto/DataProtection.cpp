/*
 * Seals short secrets as printable text with AES-256-GCM and opens them again. Protect builds
 * nonce, ciphertext and tag in one buffer, then encodes it behind the version prefix; Unprotect
 * undoes those steps in reverse and raises unless the tag holds. Both get the key from LoadKey,
 * which reads the key file on first use and keeps the key in the object until it is destroyed.
 * Only Protect may create a missing key file.
 */
#include "platform/crypto/DataProtection.h"

#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/KeyFile.h"
#include "platform/scripting/Paths.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wq::platform {

namespace {

constexpr long BadText = ErrorNumber::InvalidProcedureCall;
// The prefix is both the recognition mark and authenticated data, so changing it makes stored
// texts unreadable. The same goes for the nonce and tag sizes, which fix where each part lies.
constexpr std::string_view Prefix = "wqp1:";
constexpr std::size_t NonceSize = 12;
constexpr std::size_t TagSize = 16;
constexpr const char* Source = "DataProtection";

// The installation root ($WQ_ROOT, else the folder above the library's), never the current folder:
// a key that depended on where a process was started would not read back what another one protected.
std::filesystem::path InstallationRoot() {
    return Paths::WQPath();
}

[[noreturn]] void RaiseText(std::string_view why) {
    // Never quote the text: it may be a secret.
    throw Error(BadText, Source, "The protected text cannot be unprotected: " + std::string(why));
}

void RandomBytes(std::uint8_t* out, std::size_t size) {
    // RAND_bytes reports success only with 1. Going on after a failure could repeat a nonce under
    // the same key, which breaks GCM.
    if (RAND_bytes(out, static_cast<int>(size)) != 1)
        throw Error(ErrorNumber::InvalidProcedureCall, Source, "The system gave no random bytes");
}

// Ties the context to scope, so it is released on the paths that throw as well.
struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

Cipher NewCipher() {
    Cipher ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw Error(ErrorNumber::InvalidProcedureCall, Source, "EVP_CIPHER_CTX_new failed");
    return ctx;
}

// The version prefix is authenticated too, so a text cannot be passed off as another format.
const unsigned char* Aad() {
    return reinterpret_cast<const unsigned char*>(Prefix.data());
}
constexpr int AadSize = static_cast<int>(Prefix.size());

} // namespace

DataProtection::DataProtection() : DataProtection(DefaultKeyFile()) {}

// The file is not touched here; a missing or unreadable key shows up at the first Protect or
// Unprotect.
DataProtection::DataProtection(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

DataProtection::~DataProtection() {
    // OPENSSL_cleanse is used because a compiler may drop an ordinary overwrite of memory that is
    // about to go away.
    if (key_)
        OPENSSL_cleanse(key_->data(), key_->size());
}

std::filesystem::path DataProtection::DefaultKeyFile() {
    // A variable that is set but empty counts as not set.
    if (const char* file = std::getenv("WQ_PROTECT_KEY_FILE"); file && *file)
        return file;
    return InstallationRoot() / "keys" / "protect.key";
}

bool DataProtection::IsProtectedText(std::string_view text) noexcept {
    // Looks at the prefix alone, so a text that passes can still be refused by Unprotect.
    return text.starts_with(Prefix);
}

const DataProtection::Key& DataProtection::LoadKey(bool createWhenMissing) const {
    // The lock covers the first load, so threads that arrive together read the file once. The
    // returned reference is used after the lock is released; that works because key_ is not
    // changed again once set. If loading throws, key_ stays empty and the next call tries again.
    std::lock_guard lock(mutex_);
    if (!key_) {
        key_ = LoadKeyFile(keyFile_, "Data-protection key file", createWhenMissing);
    }
    return *key_;
}

std::string DataProtection::Protect(std::string_view plaintext) const {
    const Key& key = LoadKey(true);
    // The parts lie back to back: 8 bytes of plaintext give 12 + 8 + 16 = 36 bytes, which become
    // 48 Base64 characters, or 53 with the prefix.
    std::string sealed(NonceSize + plaintext.size() + TagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    RandomBytes(out, NonceSize);

    Cipher ctx = NewCipher();
    int n = 0;
    // The order matters: choose the cipher, set the nonce length, then give key and nonce, then
    // the authenticated data. An update with no output buffer is how OpenSSL takes data that is
    // authenticated but not encrypted.
    bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), out) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &n, Aad(), AadSize) == 1;
    if (ok && !plaintext.empty())
        ok = EVP_EncryptUpdate(ctx.get(), out + NonceSize, &n, reinterpret_cast<const unsigned char*>(plaintext.data()),
                               static_cast<int>(plaintext.size())) == 1;
    // GCM adds no bytes when it finishes, so the place after the ciphertext is still free for the
    // tag, which can be fetched only after this call.
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out + NonceSize + plaintext.size(), &n) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, out + NonceSize + plaintext.size()) == 1;
    if (!ok)
        throw Error(ErrorNumber::InvalidProcedureCall, Source, "Encryption failed");
    std::string text(Prefix);
    text += Base64::Encode(sealed);
    OPENSSL_cleanse(sealed.data(), sealed.size());
    return text;
}

std::string DataProtection::Unprotect(std::string_view text) const {
    if (!IsProtectedText(text))
        RaiseText("it is not a protected text");
    Bytes sealed;
    try {
        sealed = Base64::Decode(text.substr(Prefix.size()));
    } catch (const Error&) {
        // Decoding errors are replaced by this method's own message, so the caller sees one kind
        // of failure for a bad text.
        RaiseText("it is damaged");
    }
    // Exactly 28 bytes is allowed: that is an empty secret. The check also keeps the subtraction
    // below from wrapping round.
    if (sealed.size() < NonceSize + TagSize)
        RaiseText("it is damaged (too short)");
    // A freshly made key could not open an existing text, so a missing file raises instead of
    // being created. Loading comes after the format checks, so a malformed text is reported as
    // such even when there is no key file.
    const Key& key = LoadKey(false);

    const std::size_t size = sealed.size() - NonceSize - TagSize;
    std::string plaintext(size, '\0');
    Cipher ctx = NewCipher();
    int n = 0;
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), sealed.data()) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &n, Aad(), AadSize) == 1;
    if (ok && size > 0)
        ok = EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.data()), &n,
                               sealed.data() + NonceSize, static_cast<int>(size)) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, sealed.data() + NonceSize + size) == 1;
    // The tag is checked only here: nothing decrypted is handed out before it holds.
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + size, &n) == 1;
    if (!ok) {
        // The buffer already holds decrypted bytes that failed authentication, so they are wiped
        // before the error leaves.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        RaiseText("it was altered, or protected under another installation's key");
    }
    return plaintext;
}

} // namespace wq::platform
