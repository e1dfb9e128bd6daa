#include "core/request/visit/SignedCookies.h"

#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/KeyFile.h"
#include "platform/os/Environment.h"
#include "platform/scripting/Paths.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace wq::SignedCookies {

namespace {

// The key file's path as text: the map of keys is searched by it on every signature.
std::string KeyPath() {
    if (const char* file = std::getenv("WQ_COOKIE_KEY_FILE"); file && *file) {
        return file;
    }
    return platform::Paths::WQPath() + "/keys/cookie.key";
}

// Whether KeyPath gives the same text while the environment stays: not when it is made from a relative root, which
// depends on the working folder.
bool KeyPathFollowsEnvironment() {
    if (const char* file = std::getenv("WQ_COOKIE_KEY_FILE"); file && *file) {
        return true;
    }
    const char* root = std::getenv("WQ_ROOT");
    return root == nullptr || *root == '\0' || *root == '/';
}

struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};
using MacContext = std::unique_ptr<EVP_MAC_CTX, MacFree>;

// HMAC-SHA256 set up with a key file's key once: each signature copies it, so that no call fetches the algorithm
// or handles the key again.
MacContext KeyedMac(const std::string& path) {
    static const std::unique_ptr<EVP_MAC, MacFree> hmac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    platform::SecretKey key = platform::LoadKeyFile(path, "Cookie-signing key file", true);
    MacContext context(hmac ? EVP_MAC_CTX_new(hmac.get()) : nullptr);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
    const bool ready = context && EVP_MAC_init(context.get(), key.data(), key.size(), params) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!ready) {
        throw Error(ErrorNumber::InternalError, "SignedCookies", "The cookie-signing key cannot be used");
    }
    return context;
}

// The keyed MAC of the file, made once per process (the installation root of tests changes, so by path); the
// returned context lives as long as the process and is only copied.
const EVP_MAC_CTX* Key() {
    static std::mutex mutex;
    static std::map<std::string, MacContext, std::less<>> keys;
    // the contexts are never dropped, so each thread may keep the one of the path it asked for last, and need not
    // make the path again while the environment that names it stays
    thread_local std::string lastPath;
    thread_local const EVP_MAC_CTX* lastKey = nullptr;
    thread_local std::uint64_t lastEnvironment = 0;
    const std::uint64_t environment = platform::EnvironmentVersion();
    if (lastKey && environment == lastEnvironment) {
        return lastKey;
    }
    const std::string path = KeyPath();
    const bool followsEnvironment = KeyPathFollowsEnvironment();
    if (!lastKey || path != lastPath) {
        std::lock_guard lock(mutex);
        auto it = keys.find(path);
        if (it == keys.end()) {
            it = keys.emplace(path, KeyedMac(path)).first;
        }
        lastPath = path;
        lastKey = it->second.get();
    }
    lastEnvironment = followsEnvironment ? environment : 0;
    return lastKey;
}

std::string ComputeSignature(const EVP_MAC_CTX* key, std::string_view name, std::string_view value) {
    const MacContext context(EVP_MAC_CTX_dup(key));
    const unsigned char equals = '=';
    unsigned char mac[EVP_MAX_MD_SIZE];
    std::size_t size = 0;
    if (!context ||
        EVP_MAC_update(context.get(), reinterpret_cast<const unsigned char*>(name.data()), name.size()) != 1 ||
        EVP_MAC_update(context.get(), &equals, 1) != 1 ||
        EVP_MAC_update(context.get(), reinterpret_cast<const unsigned char*>(value.data()), value.size()) != 1 ||
        EVP_MAC_final(context.get(), mac, &size, sizeof mac) != 1) {
        throw Error(ErrorNumber::InternalError, "SignedCookies", "A cookie signature cannot be computed");
    }
    return platform::Base64::EncodeUrl(std::string_view(reinterpret_cast<const char*>(mac), size));
}

// A visitor's request reads and sends the same few signed cookies again and again (its anonymous id, its first
// referrer): each thread keeps the signatures it computed last, by key, name and value, so a repeated one costs a
// comparison instead of an HMAC. The key contexts live as long as the process, so their address names the key.
class RecentSignatures {
public:
    const std::string& Of(const EVP_MAC_CTX* key, std::string_view name, std::string_view value) {
        for (const Slot& slot : slots_) {
            if (slot.key == key && slot.name == name && slot.value == value) {
                return slot.signature;
            }
        }
        Slot& slot = slots_[next_];
        next_ = (next_ + 1) % kSlots;
        slot.key = nullptr; // a failing signature leaves no half-filled slot
        slot.signature = ComputeSignature(key, name, value);
        slot.name.assign(name);
        slot.value.assign(value);
        slot.key = key;
        return slot.signature;
    }

private:
    static constexpr std::size_t kSlots = 8;
    struct Slot {
        const EVP_MAC_CTX* key = nullptr;
        std::string name;
        std::string value;
        std::string signature;
    };
    std::array<Slot, kSlots> slots_;
    std::size_t next_ = 0;
};

// The signature of the value; `fresh` holds one that is not kept, and the answer holds until the thread's next call.
const std::string& Signature(std::string_view name, std::string_view value, std::string& fresh) {
    constexpr std::size_t kLongestKept = 2048;
    const EVP_MAC_CTX* key = Key();
    // longer values are rare (a referrer with a long query) and are signed afresh rather than kept
    if (value.size() > kLongestKept) {
        fresh = ComputeSignature(key, name, value);
        return fresh;
    }
    thread_local RecentSignatures recent;
    return recent.Of(key, name, value);
}

} // namespace

std::string Sign(std::string_view name, std::string_view value) {
    std::string fresh;
    const std::string& signature = Signature(name, value, fresh);
    std::string signedValue;
    signedValue.reserve(value.size() + 1 + signature.size());
    signedValue.append(value).append(1, '.').append(signature);
    return signedValue;
}

std::string Verify(std::string_view name, std::string_view signedValue) {
    const auto dot = signedValue.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const std::string_view value = signedValue.substr(0, dot);
    const std::string_view given = signedValue.substr(dot + 1);
    std::string fresh;
    const std::string& expected = Signature(name, value, fresh);
    if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0) {
        return {};
    }
    return std::string(value);
}

std::string Read(const platform::asp::RequestCollection& cookies, std::string_view name) {
    for (const std::string& sent : cookies.Values(name)) {
        if (std::string value = Verify(name, sent); !value.empty()) {
            return value;
        }
    }
    return {};
}

} // namespace wq::SignedCookies
