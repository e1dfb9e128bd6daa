// The hashes of the values an Ajax request sends back: listener ids and parameter strings that the server issued.
// A visitor who changes the site, the value or the hash finds the check failing; without the installation's key
// nobody can make a hash that holds.
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplates.h"
#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/KeyedMac.h"

#include <openssl/crypto.h>

#include <string>

namespace wq {

namespace {

constexpr platform::KeyFileMac kAjaxKey("WQ_AJAX_KEY_FILE", "keys/ajax.key", "Ajax hash key file");

// Stands between the site id and the value, so that neither can be moved into the other.
constexpr std::string_view kMarker = "wqAjx";

// The bytes of the MAC that a hash carries.
constexpr std::size_t kHashBytes = 16;

} // namespace

std::optional<std::string> FormTemplates::AjaxMac(std::string_view value) {
    const auto site = Utility() ? Utility()->Site() : nullptr;
    const std::string siteId = std::to_string(site ? site->SiteId() : 0);
    platform::Mac256 mac;
    if (!kAjaxKey.Key().Compute({siteId, kMarker, value}, mac)) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(mac.data()), kHashBytes);
}

std::string FormTemplates::GetAjaxHash(Crypto*, std::string_view value) {
    const auto mac = AjaxMac(value);
    return mac ? platform::Base64::Encode(*mac) : std::string();
}

std::string FormTemplates::GetAjaxListenerHash(std::string_view listenerId) {
    return GetAjaxHash(nullptr, listenerId);
}

std::string FormTemplates::GetAjaxParamHash(std::string_view params) {
    return GetAjaxHash(nullptr, params);
}

bool FormTemplates::VerifyAjaxHash(std::string_view value, std::string_view hash) {
    // Only the one spelling of 16 bytes is taken: 24 characters that decode and encode back unchanged.
    constexpr std::size_t kHashLength = (kHashBytes + 2) / 3 * 4;
    if (hash.size() != kHashLength) {
        return false;
    }
    platform::Bytes posted;
    try {
        posted = platform::Base64::Decode(hash);
    } catch (const Error&) {
        return false;
    }
    if (posted.size() != kHashBytes || platform::Base64::Encode(posted) != hash) {
        return false;
    }
    const auto mac = AjaxMac(value);
    return mac && CRYPTO_memcmp(mac->data(), posted.data(), kHashBytes) == 0;
}

bool FormTemplates::VerifyAjaxListenerHash(std::string_view listenerId, std::string_view hash) {
    return VerifyAjaxHash(listenerId, hash);
}

bool FormTemplates::VerifyAjaxParamHash(std::string_view params, std::string_view hash) {
    return VerifyAjaxHash(params, hash);
}

} // namespace wq
