#pragma once
// HMAC-SHA-256 under a secret key of the installation kept in a key file (KeyFile.h): the key is read, and made
// when missing, once per process and path, and set up once, so that each MAC only copies the keyed state.
//
// KeyFileMac names such a key by an environment variable that may name its file and a path below the
// installation root otherwise ("WQ_COOKIE_KEY_FILE", "keys/cookie.key"); each thread keeps the key it found last
// while the environment stays the same, so a MAC costs no look-up of the file's path.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

struct evp_mac_ctx_st;

namespace wq::platform {

using Mac256 = std::array<std::uint8_t, 32>;

class KeyedMac {
public:
    // The key of the file at `path` (made when missing); the object lives as long as the process. A key that cannot
    // be read or made raises as LoadKeyFile does, `what` naming the file in the message.
    static const KeyedMac& OfKeyFile(const std::string& path, std::string_view what);

    // The MAC of the pieces run together; false when OpenSSL could not make it.
    bool Compute(std::initializer_list<std::string_view> pieces, Mac256& mac) const;

    KeyedMac(const KeyedMac&) = delete;
    KeyedMac& operator=(const KeyedMac&) = delete;
    ~KeyedMac();

private:
    struct ContextFree {
        void operator()(evp_mac_ctx_st* context) const noexcept;
    };
    explicit KeyedMac(std::unique_ptr<evp_mac_ctx_st, ContextFree> context) : context_(std::move(context)) {}

    std::unique_ptr<evp_mac_ctx_st, ContextFree> context_;
};

class KeyFileMac {
public:
    // `variable`: the environment variable that may name the key file; `relativePath`: the file below the
    // installation root otherwise; `what`: the file's name in messages. All three must outlive the object.
    constexpr KeyFileMac(const char* variable, const char* relativePath, const char* what) noexcept
        : variable_(variable), relativePath_(relativePath), what_(what) {}

    // The key file's path now.
    std::string Path() const;
    // The key of the file the path names now.
    const KeyedMac& Key() const;

private:
    const char* variable_;
    const char* relativePath_;
    const char* what_;
};

} // namespace wq::platform
