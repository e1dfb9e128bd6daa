#pragma once
// One connection to the MariaDB server, opened on first use. Queries come back as client-side,
// read-only record sets that no longer need the connection. A failed statement is reported
// through the visit once and, unless the caller asks otherwise, ends the request. Tables of the
// master database are named in full (wq_wendquill.<table>); the _WithSiteId calls switch the
// connection's default database to wq_<siteId> for the one call and back.

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Connection;
class Recordset;
class Command;
} // namespace wq::platform

namespace wq {

class IUtility;
class ByteArrSafeRs;

class DB {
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

private:
    void ConnErrorHandler(const std::string& source, const std::string& description);
    void CommandErrorHandler(platform::Command* command, const std::string& source, const std::string& description);

    IUtility* utility_ = nullptr; // not owned
    std::string connectionString_;
    std::unique_ptr<platform::Connection> connection_;
    std::string defaultDatabase_;
};

} // namespace wq
