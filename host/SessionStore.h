#pragma once
// The sessions of the host, in memory. A session id is 128 bits from the system's secure random source, written as
// 32 hexadecimal digits; a request whose id is unknown, ended or expired gets a new session with a new id (an id a
// client makes up is never taken on). The clock is injectable so that tests can let sessions time out.
//
// One object may be used from several threads.

#include "host/HostSession.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wq::host {

class SessionStore {
public:
    using Clock = HostSession::Clock;
    // The name of the session cookie.
    static constexpr std::string_view kCookieName = "WQSESSIONID";

    explicit SessionStore(std::function<Clock::time_point()> clock = {});

    // The live session of `id`, touched; nullptr when there is none (unknown, ended or expired).
    std::shared_ptr<HostSession> Find(std::string_view id);
    // A new session with a new id.
    std::shared_ptr<HostSession> Create();
    // Forgets the session when it has been abandoned (called when its page has finished).
    void Finish(const std::shared_ptr<HostSession>& session);
    // Forgets every expired session that no page is using.
    void Sweep();
    std::size_t Count() const;
    Clock::time_point Now() const;

    // A new random session id.
    static std::string NewId();

private:
    std::function<Clock::time_point()> clock_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<HostSession>> sessions_;
};

} // namespace wq::host
