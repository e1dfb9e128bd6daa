#pragma once
// A named server lock (GET_LOCK) on a DB's connection for the length of a scope, so that two
// visits cannot run the same check-then-write at once. Held() tells whether it was obtained within
// the wait; the guard releases it when it goes, if the connection that took it is still the DB's
// (a closed connection has released it already). Make the lock's guard before a transaction's
// guard in the same scope, so that the lock is released only after the COMMIT or ROLLBACK.

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class DB;

class DbNamedLock {
public:
    DbNamedLock(std::shared_ptr<DB> db, std::string_view name, long waitSeconds);
    DbNamedLock(const DbNamedLock&) = delete;
    DbNamedLock& operator=(const DbNamedLock&) = delete;
    ~DbNamedLock();

    bool Held() const noexcept { return held_; }
    const std::string& Name() const noexcept { return name_; }

private:
    std::shared_ptr<DB> db_;
    std::string name_;
    long connectionNumber_ = 0;
    bool held_ = false;
};

} // namespace wq
