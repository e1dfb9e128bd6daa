/*
 * Keeps the sessions in one map from id to shared pointer, guarded by a mutex. Create adds an
 * entry, Find hands out and touches a live one, and Finish and Sweep remove entries. A removed
 * session lives on for as long as a page still holds its pointer.
 */
#include "host/SessionStore.h"

#include "platform/automation/Error.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace wq::host {

SessionStore::SessionStore(std::function<Clock::time_point()> clock) : clock_(std::move(clock)) {}

SessionStore::Clock::time_point SessionStore::Now() const {
    return clock_ ? clock_() : Clock::now();
}

std::string SessionStore::NewId() {
    std::uint8_t bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on until all 16 are filled.
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno != EINTR) {
            throw Error(ErrorNumber::InternalError, "wqhost", "The system's random source failed.");
        }
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (const std::uint8_t b : bytes) {
        // High half first: the byte 0xA7 becomes "a7".
        id += kHex[b >> 4];
        id += kHex[b & 0x0F];
    }
    return id;
}

std::shared_ptr<HostSession> SessionStore::Find(std::string_view id) {
    if (id.empty()) {
        return nullptr;
    }
    const auto now = Now();
    const std::lock_guard lock(mutex_);
    const auto it = sessions_.find(std::string(id));
    if (it == sessions_.end()) {
        return nullptr;
    }
    if (it->second->Expired(now)) {
        // An expired session that is still busy is not handed out, but its entry stays for a later
        // Find or Sweep to remove.
        if (!it->second->Busy()) {
            sessions_.erase(it);
        }
        return nullptr;
    }
    it->second->Touch(now);
    return it->second;
}

std::shared_ptr<HostSession> SessionStore::Create() {
    const auto now = Now();
    const std::lock_guard lock(mutex_);
    std::string id;
    do {
        id = NewId();
    } while (sessions_.contains(id));
    auto session = std::make_shared<HostSession>(id, now);
    sessions_.emplace(std::move(id), session);
    return session;
}

void SessionStore::Finish(const std::shared_ptr<HostSession>& session) {
    const auto now = Now();
    session->Touch(now);
    if (!session->Abandoned()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    // Comparing the pointer as well as the id makes sure that only this very session's entry is
    // erased.
    if (const auto it = sessions_.find(session->SessionID()); it != sessions_.end() && it->second == session) {
        sessions_.erase(it);
    }
}

void SessionStore::Sweep() {
    const auto now = Now();
    const std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [&](const auto& entry) { return !entry.second->Busy() && entry.second->Expired(now); });
}

std::size_t SessionStore::Count() const {
    const std::lock_guard lock(mutex_);
    return sessions_.size();
}

} // namespace wq::host
