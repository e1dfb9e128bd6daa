#pragma once
// ADO's Connection over MariaDB Connector/C. Every connection is made to behave like the old
// MySQL server the system was written for: counts are the rows a statement matched
// (CLIENT_FOUND_ROWS), the session speaks utf8mb4, and the session sql_mode is
// NO_ENGINE_SUBSTITUTION (no strict mode: an over-long value is cut, loose GROUP BY is allowed,
// backslash escapes stay on). Server and client errors become wq::Error with the server's (or
// client's) error number and message.
//
// Connections are pooled (ConnectionPool, when a program gives it a capacity): Close (or the
// destructor) resets the session at once (mysql_reset_connection: the locks, temporary tables,
// variables and last insert id of its user go as he leaves, not when the connection is next used),
// sends the session settings for the next user without waiting for their answer, and hands the
// connection back. Open takes an idle connection of the same server and user and makes it ready:
// it reads that answer (it has usually arrived by then, so no round trip is waited for), checks that the
// server has not closed the session meanwhile, and selects the database of this string when the
// connection is in another one. A connection on which the client library reported a failure, or
// whose reset failed, is closed, never handed back; one that fails the checks on reuse is closed
// and the next one tried.

#include "platform/ado/AdoEnums.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/ConnectionString.h"
#include "platform/automation/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;

namespace wq::platform {

class Recordset;

class Connection : public Object {
public:
    Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() override;

    // User and password, when given, take the place of the string's Uid/Pwd. Raises 3705 when open.
    void Open(std::string_view connectionString, std::string_view user = {}, std::string_view password = {},
              long options = adOptionUnspecified);
    void Close();
    // Drops the session as a lost server does: the handle is closed and never pooled, and every later call on
    // this object raises 2006 ("server has gone away") until it is opened again.
    void Abandon() noexcept;
    bool IsOpen() const noexcept { return mysql_ != nullptr; }
    ObjectStateEnum State() const noexcept { return IsOpen() ? adStateOpen : adStateClosed; }
    // The connection string as given to Open (Masked() of the parsed form for reports).
    const wq::platform::ConnectionString& ParsedConnectionString() const noexcept { return connectionString_; }
    const std::string& ConnectionString() const noexcept { return connectionString_.Text(); }

    CursorLocationEnum CursorLocation() const noexcept { return adUseClient; }
    void CursorLocation(CursorLocationEnum) noexcept {} // record sets are always client-side

    // The session's current database ("" when none), as the server last reported it to the client
    // library (no statement is sent); setting it is `USE` (an unknown one raises).
    std::string DefaultDatabase() const;
    void DefaultDatabase(std::string_view database);

    // Runs one statement (or a CALL with several results). Every result is read and stored, so
    // the connection never goes out of step. The record set holds the first row set (further
    // ones through NextRecordset); a statement without rows gives a closed record set.
    // `recordsAffected` gets the first result's count: the rows a statement matched, or the
    // number of rows a row-returning statement (SELECT, SHOW, DESCRIBE, OPTIMIZE …) returned.
    std::shared_ptr<Recordset> Execute(std::string_view sql, long* recordsAffected = nullptr, long options = adCmdText);

    // One row of StreamTextRows: each field as the server's text with its length (binary values byte for byte),
    // nullopt only for SQL NULL. The views live until the callback returns.
    using TextRow = std::vector<std::optional<std::string_view>>;
    // Runs one statement that returns rows and hands them over one at a time as they arrive, without record sets
    // (no conversion: zero dates, exact decimals and bytes stay as the server sent them): first the column names,
    // then each row. Raises as Execute does; an exception of a callback ends the reading (the rest of the rows is
    // drained) and passes through.
    void StreamTextRows(std::string_view sql, const std::function<void(const std::vector<std::string>&)>& columns,
                        const std::function<void(const TextRow&)>& row);

    // LAST_INSERT_ID() of this session.
    std::int64_t LastInsertId();
    // The AUTO_INCREMENT id the last statement generated (a multi-row insert: its first row's), 0 when it generated
    // none; the client library keeps it from the statement's answer, so nothing is sent.
    std::int64_t InsertId() const;
    // Whether an error number leaves the session untrustworthy: every error of the client library (lost or broken
    // connection, commands out of sync, …), a session the server killed or is shutting down, a packet it refused.
    static bool IsConnectionFailure(long number) noexcept;
    // mysql_real_escape_string on the connection's character set (no quotes added).
    std::string EscapeString(std::string_view text) const;

private:
    st_mysql* Handle(const char* source) const;
    // A new connection to the server of `parsed`, with the session settings.
    MysqlHandle Connect(const wq::platform::ConnectionString& parsed, const std::string& user,
                        const std::string& password) const;
    // Resets a connection on its way into the pool and sends the session settings, whose answer Reuse reads;
    // false when it failed.
    static bool PrepareForPool(st_mysql* mysql);
    // Makes an idle pooled connection ready for `database`; false (nothing raised) when it failed.
    static bool Reuse(st_mysql* mysql, const std::string& database);
    // Hands the connection back to the pool (PrepareForPool), or closes it when it failed or pooling is off.
    void Release() noexcept;
    [[noreturn]] void RaiseServerError(const char* source) const;
    // The first column of the first row `sql` gives; nullopt when there is no row or the value is NULL.
    std::optional<std::string> SingleValue(std::string_view sql) const;
    std::shared_ptr<Recordset> ReadResults(long* recordsAffected);

    wq::platform::ConnectionString connectionString_;
    MysqlHandle mysql_;
    std::string poolKey_;
    // Set by an error that may have left the connection unusable (client errors, a killed session).
    mutable bool failed_ = false;
    bool lost_ = false; // abandoned: its calls raise 2006
};

} // namespace wq::platform
