#pragma once
// One connection to the MariaDB server, opened on first use. Queries come back as client-side,
// read-only record sets that no longer need the connection. A failed statement is reported
// through the visit once and, unless the caller asks otherwise, ends the request. Tables of the
// master database are named in full (wq_wendquill.<table>); the _WithSiteId calls switch the
// connection's default database to wq_<siteId> for the one call and back.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Connection;
class Recordset;
class Command;
} // namespace wq::platform

namespace wq {

class IUtility;
class ByteArrSafeRs;

// Made with std::make_shared by its owners: a failed statement shuts the visit down, which may
// drop the visit's reference while the call is still running, so each call keeps the object alive.
class DB : public std::enable_shared_from_this<DB> {
public:
    DB() = default;
    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;
    ~DB();

    // Keeps the service locator and the connection string; does not connect.
    void Configure(IUtility* utility, std::string_view connectionString, bool disconnect = false);
    // nullptr when the query failed (it has been reported and the request shut down).
    std::shared_ptr<platform::Recordset> RunQuery(std::string_view query, long cursorType = 0,
                                                  bool disconnected = false);
    long ExecuteQuery(std::string_view query);
    long GetId(std::string_view table, std::string_view idField, std::string_view identifierField,
               std::string_view identifierValue);
    void ShutDown();
    long GetLastInsertId();
    std::shared_ptr<ByteArrSafeRs> GetByteArrSafeRs(std::string_view query);
    std::shared_ptr<ByteArrSafeRs> GetByteArrSafeRs_WithSiteId(long siteId, std::string_view query);
    std::shared_ptr<platform::Recordset> RunCommandQuery(platform::Command& command);
    long ExecuteCommandQuery(platform::Command& command);
    // Records affected, -1 on error (reported only when shutDownOnError).
    long ExecuteQuery2(std::string_view query, bool shutDownOnError = true);

    // ---- used inside the core
    // The open connection; nullptr when it cannot be opened (reported by ConnErrorHandler).
    platform::Connection* Conn();
    std::shared_ptr<platform::Recordset> RunQuery2(std::string_view query, long cursorType, bool disconnected,
                                                   bool shutDownOnError);
    long ExecuteCommandQuery2(platform::Command& command, bool shutDownOnError, bool& errorOccurred);
    bool SwitchToSiteDb(long siteId);
    void RestoreDefaultDb();
    std::shared_ptr<platform::Recordset> RunQuery_WithSiteId(long siteId, std::string_view query,
                                                             bool shutDownOnError = true);
    long ExecuteQuery_WithSiteId(long siteId, std::string_view query);

    const std::string& ConnectionString() const noexcept { return connectionString_; }

    // ---- keeping secrets out of reports
    // A connection string with every Pwd/Password value replaced by asterisks.
    static std::string MaskConnectionString(std::string_view connectionString);
    // The statement with the text literals of password and hash columns replaced by '***'. A
    // literal belongs to a column when it follows "column =" (or another comparison, also inside
    // a function call such as MD5(...)) or stands at that column's position in the VALUES rows of
    // an "INSERT INTO table (columns)". A column is secret when its name holds "password" or
    // "hash" in any case.
    static std::string MaskSecrets(std::string_view sql);
    // For each "?" marker of the statement, in order: whether it stands for a secret column by
    // the same rule.
    static std::vector<bool> SecretMarkers(std::string_view sql);

private:
    void ConnErrorHandler(const std::string& source, const std::string& description);
    void Report(std::string_view method, std::string_view message, std::string_view source,
                std::string_view description);
    // RestoreDefaultDb that never raises and never opens a connection.
    void RestoreQuietly() noexcept;
    void CommandErrorHandler(platform::Command* command, const std::string& source, const std::string& description);

    IUtility* utility_ = nullptr; // not owned
    std::string connectionString_;
    std::shared_ptr<platform::Connection> connection_; // shared: a command borrows it for a call
    std::string defaultDatabase_;
};

} // namespace wq
