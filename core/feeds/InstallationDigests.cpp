// The installation's digests over the digest provider (Crypto): the provider's objects and the MD5 of a text. These
// members of Installation live with the provider rather than in the request layer.
#include "core/request/installation/Installation.h"

#include "core/common/Common.h"
#include "core/feeds/Crypto.h"
#include "core/request/installation/OSVersion.h"

#include <string>

namespace wq {

std::shared_ptr<Crypto> Installation::GetCrypto() {
    auto crypto = cryptoFactory_ ? cryptoFactory_() : std::make_shared<Crypto>();
    // asked for here, not at Configure: every visit makes an installation object, few compute a digest
    crypto->Config(contextName_, OSVersion().IsWindowsXp(), false);
    return crypto;
}

std::string Installation::Md5Hash(std::string_view text, bool asBase64) {
    auto crypto = GetCrypto();
    if (!crypto->LastError().empty()) {
        return {};
    }
    crypto->InBuffer(text);
    if (!crypto->ComputeHash(Crypto::CALG_MD5)) {
        return {};
    }
    const auto& digest = crypto->OutBuffer();
    if (asBase64) {
        return Common::ToBase64(digest);
    }
    // The digest bytes as text, one character per byte.
    return std::string(digest.begin(), digest.end());
}

} // namespace wq
