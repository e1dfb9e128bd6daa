#pragma once
// Digests of a text, as the system's CryptoAPI wrapper gave them: set InBuffer, hash, read the
// digest bytes from OutBuffer. The text is hashed as its UTF-8 bytes.

#include "platform/automation/Variant.h"

#include <string>
#include <string_view>

namespace wq {

class Crypto {
public:
    static constexpr long CALG_MD5 = 32771;
    static constexpr long CALG_SHA1 = 32772;

    // The provider always opens here; the context name and flags only named the Windows provider.
    void Config(std::string_view contextName, bool isWindowsXp, bool flag);
    const std::string& LastError() const noexcept { return lastError_; }
    void InBuffer(std::string_view text) { inBuffer_ = text; }
    bool HashMd5() { return ComputeHash(CALG_MD5); }
    bool HashSha1() { return ComputeHash(CALG_SHA1); }
    // Puts the raw digest into OutBuffer; False (with LastError) for an unknown algorithm id.
    bool ComputeHash(long algorithmId);
    const platform::Bytes& OutBuffer() const noexcept { return outBuffer_; }

private:
    std::string lastError_;
    std::string inBuffer_;
    platform::Bytes outBuffer_;
};

} // namespace wq
