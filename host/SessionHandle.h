#pragma once
// The Session object a page sees: the session its request's cookie names, or, when the request brought none that
// is alive, a session made only when the page stores something in it or asks for its id. Reading a value of a
// session that does not exist gives Empty and makes none, so a request that never uses its session (a static
// client, a crawler) leaves nothing behind. A session made here announces itself (`announce`, with the cookie's
// text) so that the answer carries its cookie.

#include "host/SessionStore.h"

#include <functional>
#include <memory>

namespace wq::host {

class SessionHandle : public platform::asp::Session {
public:
    SessionHandle(SessionStore& store, std::shared_ptr<HostSession> session, std::function<void(std::string)> announce)
        : store_(store), session_(std::move(session)), announce_(std::move(announce)) {}

    platform::Variant Value(std::string_view name) const override;
    void SetValue(std::string_view name, platform::Variant value) override;
    void Remove(std::string_view name) override;
    void RemoveAll() override;
    std::string SessionID() const override;
    long Timeout() const override;
    void SetTimeout(long minutes) override;
    void Abandon() override;

    // From now on, a call that would make a session refuses the thread's try on cached reads (CachedReadsOnly)
    // and raises instead: a page tried on the I/O thread makes nothing that would outlive the try.
    void RefuseToMake() noexcept { refuseToMake_ = true; }

    // The session, nullptr when the page has not needed one.
    const std::shared_ptr<HostSession>& Current() const noexcept { return session_; }

private:
    HostSession& Made() const;

    SessionStore& store_;
    mutable std::shared_ptr<HostSession> session_;
    std::function<void(std::string)> announce_;
    bool refuseToMake_ = false;
};

} // namespace wq::host
