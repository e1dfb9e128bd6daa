#pragma once
// One session of the host: values by name (without regard to ASCII case), its id, its timeout, and the queue of
// the page requests waiting for it. Pages that use session state run one at a time per session: Acquire starts a
// request at once when none of them runs, else queues it, and Release starts the next one. A request waits in that
// queue, never on a worker thread.
//
// One object may be used from several threads.

#include "platform/asp/ScriptingContext.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace wq::host {

class HostSession : public platform::asp::Session {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr long kDefaultTimeoutMinutes = 20;

    HostSession(std::string id, Clock::time_point now) : id_(std::move(id)), lastAccess_(now) {}

    platform::Variant Value(std::string_view name) const override;
    void SetValue(std::string_view name, platform::Variant value) override;
    void Remove(std::string_view name) override;
    void RemoveAll() override;
    std::string SessionID() const override { return id_; }
    long Timeout() const override;
    void SetTimeout(long minutes) override;
    // Marks the session ended: the store forgets it once the page has finished, and its values stay readable
    // until then, as in ASP.
    void Abandon() override;

    bool Abandoned() const;
    // Whether the session has seen no request for its timeout by `now` (an abandoned one has expired).
    bool Expired(Clock::time_point now) const;
    void Touch(Clock::time_point now);

    // Runs `start` now (on the caller's thread) when no page of the session runs, else queues it; false, and
    // nothing queued, when `maxWaiters` requests wait already.
    bool Acquire(std::function<void()> start, std::size_t maxWaiters);
    // Ends the running page's turn and starts the next waiting request (on the caller's thread).
    void Release();
    bool Busy() const;

private:
    mutable std::mutex mutex_;
    const std::string id_;
    std::map<std::string, platform::Variant> values_; // by ASCII lower-case name
    long timeoutMinutes_ = kDefaultTimeoutMinutes;
    Clock::time_point lastAccess_;
    bool abandoned_ = false;
    bool busy_ = false;
    std::deque<std::function<void()>> waiting_;
};

} // namespace wq::host
