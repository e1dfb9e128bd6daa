#include "core/request/visit/SignedCookies.h"

#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/KeyedMac.h"

#include <openssl/crypto.h>

#include <array>

namespace wq::SignedCookies {

namespace {

constexpr platform::KeyFileMac kCookieKey("WQ_COOKIE_KEY_FILE", "keys/cookie.key", "Cookie-signing key file");

std::string ComputeSignature(const platform::KeyedMac* key, std::string_view name, std::string_view value) {
    platform::Mac256 mac;
    if (!key->Compute({name, "=", value}, mac)) {
        throw Error(ErrorNumber::InternalError, "SignedCookies", "A cookie signature cannot be computed");
    }
    return platform::Base64::EncodeUrl(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

// A visitor's request reads and sends the same few signed cookies again and again (its anonymous id, its first
// referrer): each thread keeps the signatures it computed last, by key, name and value, so a repeated one costs a
// comparison instead of an HMAC. The keys live as long as the process, so their address names the key.
class RecentSignatures {
public:
    const std::string& Of(const platform::KeyedMac* key, std::string_view name, std::string_view value) {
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
        const platform::KeyedMac* key = nullptr;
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
    const platform::KeyedMac* key = &kCookieKey.Key();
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
