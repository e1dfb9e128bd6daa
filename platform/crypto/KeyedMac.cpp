/*
 * Turns key files into keyed HMAC contexts and keeps them for reuse. KeyFileMac::Key works out the
 * path and asks KeyedMac::OfKeyFile, whose process-wide map, guarded by a mutex, loads a path's
 * key on first use. Compute feeds a duplicate of the keyed context, so the one in the map stays as
 * it was initialised. A few slots per thread stand in front of the map and skip both the path and
 * the mutex while the environment version is unchanged.
 */
#include "platform/crypto/KeyedMac.h"

#include "platform/automation/Error.h"
#include "platform/crypto/KeyFile.h"
#include "platform/os/Environment.h"
#include "platform/scripting/Paths.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace wq::platform {

namespace {

struct MacFree {
    void operator()(EVP_MAC* mac) const noexcept { EVP_MAC_free(mac); }
};

// A variable that is set but empty counts as unset, so the caller falls back to its other source.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

} // namespace

void KeyedMac::ContextFree::operator()(evp_mac_ctx_st* context) const noexcept {
    EVP_MAC_CTX_free(context);
}

KeyedMac::~KeyedMac() = default;

const KeyedMac& KeyedMac::OfKeyFile(const std::string& path, std::string_view what) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<KeyedMac>, std::less<>> keys;
    // Held through the file read too, so threads asking for the same new path load it once. A load
    // that raises adds nothing to the map, and the next call tries again.
    const std::lock_guard lock(mutex);
    if (auto found = keys.find(path); found != keys.end()) {
        return *found->second;
    }
    static const std::unique_ptr<EVP_MAC, MacFree> hmac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    SecretKey key = LoadKeyFile(path, what, true);
    std::unique_ptr<evp_mac_ctx_st, ContextFree> context(hmac ? EVP_MAC_CTX_new(hmac.get()) : nullptr);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
    const bool ready = context && EVP_MAC_init(context.get(), key.data(), key.size(), params) == 1;
    // Comes before the check so that the raising path wipes the array as well.
    OPENSSL_cleanse(key.data(), key.size());
    if (!ready) {
        throw Error(ErrorNumber::InternalError, "KeyedMac", "The key of " + std::string(what) + " cannot be used");
    }
    auto made = std::unique_ptr<KeyedMac>(new KeyedMac(std::move(context)));
    // Entries are never erased and each object sits behind its own pointer, so the reference stays
    // valid while the map grows; the thread slots in Key rely on that.
    return *keys.emplace(path, std::move(made)).first->second;
}

bool KeyedMac::Compute(std::initializer_list<std::string_view> pieces, Mac256& mac) const {
    const std::unique_ptr<evp_mac_ctx_st, ContextFree> context(EVP_MAC_CTX_dup(context_.get()));
    if (!context) {
        return false;
    }
    for (const std::string_view piece : pieces) {
        if (EVP_MAC_update(context.get(), reinterpret_cast<const unsigned char*>(piece.data()), piece.size()) != 1) {
            return false;
        }
    }
    std::size_t size = 0;
    return EVP_MAC_final(context.get(), mac.data(), &size, mac.size()) == 1 && size == mac.size();
}

std::string KeyFileMac::Path() const {
    if (const char* file = Variable(variable_)) {
        return file;
    }
    return Paths::WQPath() + "/" + relativePath_;
}

const KeyedMac& KeyFileMac::Key() const {
    // The keys never go, so a thread may keep the one each source named last, and need not make the path again while
    // the environment that names it stays.
    struct Slot {
        const KeyFileMac* source = nullptr;
        std::string path;
        const KeyedMac* key = nullptr;
        std::uint64_t environment = 0; // 0: the path must be made again (a relative root follows the working folder)
    };
    constexpr std::size_t kSlots = 4;
    thread_local Slot slots[kSlots];
    thread_local std::size_t next = 0;
    const std::uint64_t environment = EnvironmentVersion();
    Slot* slot = nullptr;
    for (Slot& candidate : slots) {
        if (candidate.source == this) {
            if (candidate.environment == environment) {
                return *candidate.key;
            }
            slot = &candidate;
            break;
        }
    }
    std::string path = Path();
    if (!slot) {
        // Slots are reused in turn: with four taken, a fifth source replaces slot 0, a sixth slot
        // 1.
        slot = &slots[next];
        next = (next + 1) % kSlots;
        slot->source = nullptr; // a failing look-up leaves no half-filled slot
    }
    // If the environment changed but the path came out the same, the key is kept and just the
    // stamp below is renewed.
    if (slot->source != this || slot->path != path) {
        const KeyedMac& key = KeyedMac::OfKeyFile(path, what_);
        slot->key = &key;
        slot->path = std::move(path);
        slot->source = this;
    }
    const char* root = std::getenv("WQ_ROOT");
    const bool followsEnvironment = Variable(variable_) || root == nullptr || *root == '\0' || *root == '/';
    slot->environment = followsEnvironment ? environment : 0;
    return *slot->key;
}

} // namespace wq::platform
