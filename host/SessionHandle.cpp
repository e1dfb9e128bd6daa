/*
 * Forwards a page's Session calls to a shared session that may not exist yet. SetValue, SetTimeout
 * and SessionID go through Made, which creates the session at most once; the other calls do
 * nothing or give a default while there is none.
 */
#include "host/SessionHandle.h"

#include "core/request/data/CachedReadsOnly.h"

namespace wq::host {

HostSession& SessionHandle::Made() const {
    if (!session_) {
        if (refuseToMake_) {
            // Comes before Create, so that a refused call leaves no new session in the store.
            CachedReadsOnly::RaiseRefused();
        }
        session_ = store_.Create();
        if (announce_) {
            announce_(session_->SessionID());
        }
    }
    return *session_;
}

platform::Variant SessionHandle::Value(std::string_view name) const {
    return session_ ? session_->Value(name) : platform::Variant();
}

void SessionHandle::SetValue(std::string_view name, platform::Variant value) {
    Made().SetValue(name, std::move(value));
}

void SessionHandle::Remove(std::string_view name) {
    if (session_) {
        session_->Remove(name);
    }
}

void SessionHandle::RemoveAll() {
    if (session_) {
        session_->RemoveAll();
    }
}

std::string SessionHandle::SessionID() const {
    return Made().SessionID();
}

long SessionHandle::Timeout() const {
    return session_ ? session_->Timeout() : HostSession::kDefaultTimeoutMinutes;
}

void SessionHandle::SetTimeout(long minutes) {
    Made().SetTimeout(minutes);
}

void SessionHandle::Abandon() {
    if (session_) {
        session_->Abandon();
    }
}

} // namespace wq::host
