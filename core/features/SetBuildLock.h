#pragma once
// The named lock under which a visit builds one of a site's computed sets (settings, permissions). Two visits that
// find a set missing at once would otherwise both build it: duplicate sets, and in the permission tables inserts
// that deadlock each other in the server. A builder takes the lock, looks again whether the set is there (another
// visit may have built it while it waited) and builds only if not. The server counts a lock its session takes
// again, so a build that walks up to its parent's set takes it once more.

#include <string>
#include <string_view>

namespace wq {

// How long a visit waits for another visit's build.
inline constexpr long kSetBuildLockWait = 10;

inline std::string SetBuildLockName(long siteId) {
    return "wq_" + std::to_string(siteId) + ".setbuild";
}

// The error a builder reports when the lock was not free within the wait.
inline std::string SetBuildLockMessage(std::string_view kind, long featureId) {
    return "the " + std::string(kind) + " set of feature " + std::to_string(featureId) +
           " could not be built: another visit's build did not end within " + std::to_string(kSetBuildLockWait) +
           " seconds";
}

} // namespace wq
