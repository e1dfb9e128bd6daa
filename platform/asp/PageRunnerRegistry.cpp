/*
 * Keeps one shared runner for the process behind a mutex, so registering and reading may happen on
 * different threads.
 */
#include "platform/asp/PageRunnerRegistry.h"

#include <mutex>

namespace wq::platform::asp {

namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<PageRunner> runner;
};

Slot& TheSlot() {
    static Slot slot;
    return slot;
}

} // namespace

void PageRunnerRegistry::Register(std::shared_ptr<PageRunner> runner) {
    Slot& slot = TheSlot();
    const std::lock_guard lock(slot.mutex);
    slot.runner = std::move(runner);
}

std::shared_ptr<PageRunner> PageRunnerRegistry::Current() {
    Slot& slot = TheSlot();
    const std::lock_guard lock(slot.mutex);
    // The caller's copy keeps the runner alive even if another replaces it meanwhile.
    return slot.runner;
}

} // namespace wq::platform::asp
