#pragma once
// The background queue's run lock: an exclusive flock on the request folder "BackgroundService" of the installation,
// which the queue's dispatcher holds while it runs. The set-up's rebuilds of the web-server configuration take it too,
// so that a rebuild and a dispatcher pass (which may perform web-server requests) never interleave.
//
// Nested holders in one thread share the outermost one's lock: only the first takes it and only it lets go. Taking
// waits up to MaxWait (60 s); when the lock is not had by then, or the request folder is missing, the constructor
// raises error 5 and nothing is held. The dispatcher tries once instead (kTryOnce): a run that finds the lock taken
// returns at once, and Held() tells it so.

#include "platform/scripting/UniqueFd.h"

#include <chrono>
#include <string>

namespace wq {

class QueueRunLock {
public:
    struct TryOnce {};
    static constexpr TryOnce kTryOnce{};

    QueueRunLock();
    // Tries once on the request folder given, never raising.
    QueueRunLock(TryOnce, const std::string& folder);
    ~QueueRunLock();
    QueueRunLock(const QueueRunLock&) = delete;
    QueueRunLock& operator=(const QueueRunLock&) = delete;

    // How long a holder waits for the lock (tests shorten it).
    static std::chrono::milliseconds MaxWait();
    static void MaxWait(std::chrono::milliseconds wait);

    bool Held() const noexcept { return held_; }

private:
    platform::UniqueFd fd_; // only the outermost holder has one
    bool held_ = false;
};

} // namespace wq
