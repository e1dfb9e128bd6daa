#include "core/request/visit/SignedCookies.h"

#include "platform/crypto/Base64.h"
#include "platform/crypto/KeyFile.h"
#include "platform/scripting/Paths.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace wq::SignedCookies {

namespace {

std::filesystem::path KeyPath() {
    if (const char* file = std::getenv("WQ_COOKIE_KEY_FILE"); file && *file) {
        return file;
    }
    return std::filesystem::path(platform::Paths::WQPath()) / "keys" / "cookie.key";
}

// The key of the file, read once per process (the installation root of tests changes, so by path).
platform::SecretKey Key() {
    static std::mutex mutex;
    static std::map<std::filesystem::path, platform::SecretKey> keys;
    const std::filesystem::path path = KeyPath();
    std::lock_guard lock(mutex);
    auto it = keys.find(path);
    if (it == keys.end()) {
        it = keys.emplace(path, platform::LoadKeyFile(path, "Cookie-signing key file", true)).first;
    }
    return it->second;
}

std::string Base64Url(std::string_view bytes) {
    std::string text = platform::Base64::Encode(bytes);
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (char& c : text) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return text;
}

std::string Signature(std::string_view name, std::string_view value) {
    platform::SecretKey key = Key();
    const std::string message = std::string(name) + "=" + std::string(value);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), mac, &size);
    OPENSSL_cleanse(key.data(), key.size());
    return Base64Url(std::string_view(reinterpret_cast<const char*>(mac), size));
}

} // namespace

std::string Sign(std::string_view name, std::string_view value) {
    return std::string(value) + "." + Signature(name, value);
}

std::string Verify(std::string_view name, std::string_view signedValue) {
    const auto dot = signedValue.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const std::string_view value = signedValue.substr(0, dot);
    const std::string_view given = signedValue.substr(dot + 1);
    const std::string expected = Signature(name, value);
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
