#pragma once
// The idle connections of the process, kept for reuse as OLE DB session pooling kept them: Connection::Open takes
// one of the same server, user and password (the Database part does not count) and Connection::Close hands it back.
//
// One bound holds over all connection strings (Capacity, 0 by default: no pooling until a program turns it on);
// handing back one more than it closes the connection idle longest. A connection idle for longer than MaxIdle is
// closed instead of reused. The pool only keeps handles: how a handle is checked and made ready again (reset,
// session settings, database) is the Connection's business, and a handle that fails that is closed, never kept.
//
// One object per process (Instance), safe to use from every thread; connections are closed outside its lock.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct st_mysql;

namespace wq::platform {

// Closes a client handle (mysql_close).
struct MysqlHandleCloser {
    void operator()(st_mysql* mysql) const noexcept;
};
using MysqlHandle = std::unique_ptr<st_mysql, MysqlHandleCloser>;

class ConnectionPool {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kDefaultMaxIdle{600};

    static ConnectionPool& Instance();

    // The most idle connections kept over all strings; lowering it closes the surplus, 0 closes them all and turns
    // pooling off.
    void SetCapacity(std::size_t capacity);
    std::size_t Capacity() const;
    void SetMaxIdle(std::chrono::seconds maxIdle);
    // The clock idle times are measured by (tests); nullptr puts the steady clock back.
    void SetClock(std::function<Clock::time_point()> clock);

    // The idle connection of `key` handed back last whose current database is `database` or, when `database` is
    // not empty, any idle one of `key`; nullptr when there is none. Connections found idle too long are closed.
    // `currentDatabase` gives the database a handle is in now.
    MysqlHandle Take(std::string_view key, std::string_view database,
                     const std::function<std::string(st_mysql*)>& currentDatabase);
    // Keeps the handle for reuse (closes it when pooling is off).
    void Give(std::string key, MysqlHandle handle);

    // Closes every connection idle longer than MaxIdle; a host calls it from time to time, so that a quiet process
    // does not keep connections the server would time out.
    void CloseExpired();
    // Closes every idle connection.
    void Clear();
    std::size_t IdleCount() const;

private:
    struct Idle {
        std::string key;
        MysqlHandle handle;
        Clock::time_point since;
    };
    Clock::time_point Now() const;
    // Moves the entries idle too long (and, past `capacity`, the oldest) into `closing`; called under the lock.
    void Trim(std::size_t capacity, std::deque<Idle>& closing);

    mutable std::mutex mutex_;
    std::deque<Idle> idle_; // oldest first
    std::size_t capacity_ = 0;
    std::chrono::seconds maxIdle_ = kDefaultMaxIdle;
    std::function<Clock::time_point()> clock_;
};

} // namespace wq::platform
