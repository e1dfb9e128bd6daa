#pragma once
// A lock that only one holder at a time gets: an exclusive, non-blocking flock on a folder. It is
// held while the object lives and released by the kernel when the holder's process ends, so a
// crashed holder never leaves it taken. Holders in one process exclude each other as well.

#include "platform/scripting/UniqueFd.h"

#include <string>

namespace wq::platform {

class FolderLock {
public:
    // Tries once to take the lock of the folder; Held() tells whether it did (false also when the
    // folder cannot be opened).
    explicit FolderLock(const std::string& folder);
    bool Held() const noexcept { return static_cast<bool>(fd_); }

private:
    UniqueFd fd_;
};

} // namespace wq::platform
