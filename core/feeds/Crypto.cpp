#include "core/feeds/Crypto.h"

#include "platform/crypto/Digest.h"

namespace wq {

void Crypto::Config(std::string_view, bool, bool) {
    lastError_.clear();
}

bool Crypto::ComputeHash(long algorithmId) {
    platform::DigestAlgorithm algorithm;
    if (algorithmId == CALG_MD5) {
        algorithm = platform::DigestAlgorithm::Md5;
    } else if (algorithmId == CALG_SHA1) {
        algorithm = platform::DigestAlgorithm::Sha1;
    } else {
        lastError_ = "Unsupported hash algorithm " + std::to_string(algorithmId) + ".";
        outBuffer_.clear();
        return false;
    }
    outBuffer_ = platform::Digest::Compute(algorithm, std::string_view(inBuffer_));
    lastError_.clear();
    return true;
}

} // namespace wq
