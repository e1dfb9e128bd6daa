/*
 * Takes an exclusive flock on a request folder through a descriptor the object owns, so that
 * closing the descriptor lets the lock go. One constructor polls until a deadline and raises on
 * failure; the other tries once and leaves Held() false. A per-thread count tells both whether
 * this thread already has the lock.
 */
#include "core/sites/QueueRunLock.h"

#include "platform/automation/Error.h"
#include "platform/scripting/Paths.h"

#include <fcntl.h>
#include <sys/file.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

namespace wq {

namespace {

constexpr std::chrono::milliseconds kDefaultWait{60000};
constexpr std::chrono::milliseconds kRetryEvery{50};

std::atomic<long long>& WaitMs() {
    static std::atomic<long long> wait{kDefaultWait.count()};
    return wait;
}

// Holders of this thread, the outermost one included.
thread_local int tHolders = 0;

[[noreturn]] void RaiseNotHeld(const std::string& why) {
    throw Error(ErrorNumber::InvalidProcedureCall, "Sites", why);
}

} // namespace

QueueRunLock::QueueRunLock() {
    if (tHolders > 0) {
        ++tHolders;
        return;
    }
    const std::string folder = platform::Paths::WQPath() + "/BackgroundService";
    fd_.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_) {
        RaiseNotHeld("The background queue's run lock cannot be taken: no request folder " + folder + ".");
    }
    const auto until = std::chrono::steady_clock::now() + MaxWait();
    held_ = false;
    // LOCK_NB makes each try return at once, so the loop keeps its own deadline. A taken lock or
    // an interrupted call is tried again; other errors raise. The deadline is checked after a
    // failed try, so even a wait of 0 tries once.
    while (::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            RaiseNotHeld("The background queue's run lock cannot be taken on " + folder + ".");
        }
        if (std::chrono::steady_clock::now() >= until) {
            RaiseNotHeld("The background queue is running: its run lock was not free within " +
                         std::to_string(MaxWait().count() / 1000) + " s.");
        }
        std::this_thread::sleep_for(kRetryEvery);
    }
    tHolders = 1;
    held_ = true;
}

QueueRunLock::QueueRunLock(TryOnce, const std::string& folder) {
    // A flock through a new descriptor would conflict with the lock this thread already has, so a
    // nested holder opens nothing and only counts itself in.
    if (tHolders > 0) {
        ++tHolders;
        held_ = true;
        return;
    }
    fd_.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_ || ::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
        // Closes the descriptor at once; held_ stays false, so the destructor leaves the count
        // alone.
        fd_.Reset(-1);
        return;
    }
    tHolders = 1;
    held_ = true;
}

QueueRunLock::~QueueRunLock() {
    if (held_) {
        --tHolders; // the lock goes with the outermost holder's descriptor
    }
}

std::chrono::milliseconds QueueRunLock::MaxWait() {
    return std::chrono::milliseconds(WaitMs().load());
}

void QueueRunLock::MaxWait(std::chrono::milliseconds wait) {
    WaitMs().store(wait.count());
}

} // namespace wq
