#pragma once
// Digests of a text, as the system's CryptoAPI wrapper gave them: set InBuffer, hash, read the
// digest bytes from OutBuffer. The text is hashed as its bytes (UTF-8 for text; HMAC hands it raw
// key pads too). Config always opens the provider: OpenSSL needs no key container.

#include "platform/automation/Variant.h"

#include <string>
#include <string_view>

namespace wq {

class Crypto {
public:
    static constexpr long CALG_MD5 = 0x8003;
    static constexpr long CALG_SHA1 = 0x8004;
    static constexpr long CALG_SHA_256 = 0x800C;

    virtual ~Crypto() = default;

    // The provider always opens here (LastError empty); the context name and flags only named the Windows
    // provider and its key containers.
    virtual void Config(std::string_view contextName, bool isWindowsXp, bool flag);
    const std::string& LastError() const noexcept { return lastError_; }
    void InBuffer(std::string_view text) { inBuffer_ = text; }
    const std::string& InBuffer() const noexcept { return inBuffer_; }
    bool HashMd5() { return ComputeHash(CALG_MD5); }
    bool HashSha1() { return ComputeHash(CALG_SHA1); }
    bool HashSha256() { return ComputeHash(CALG_SHA_256); }
    // Puts the raw digest into OutBuffer and gives True. On failure (an unknown algorithm id, or a step of
    // OpenSSL failing) gives False, LastError is "(<number>): <message>" with the failing step's message and
    // OpenSSL's error code (0 where it gives none), and OutBuffer keeps its earlier value.
    virtual bool ComputeHash(long algorithmId);
    const platform::Bytes& OutBuffer() const noexcept { return outBuffer_; }

protected:
    void SetLastError(unsigned long number, std::string_view message);

private:
    std::string lastError_;
    std::string inBuffer_;
    platform::Bytes outBuffer_;
};

} // namespace wq
