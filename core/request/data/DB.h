#pragma once
// One connection to the MariaDB server, opened on first use. Queries come back as client-side,
// read-only record sets that no longer need the connection. Tables of the master database are
// named in full (wq_wendquill.<table>); the _WithSiteId calls switch the connection's default
// database to wq_<siteId> for the one call and back.
//
// The query cache (QueryCache, on in wqhost): a single SELECT of a web request's visit, outside a transaction and
// before this object sent any other statement (but a write to a log or counter table outside a transaction, which
// changes no result the cache gives), is answered from the cache when it holds the rows, without opening the
// connection. Every write (INSERT, REPLACE, UPDATE, DELETE, definitions; not to log and counter tables) bumps
// the generations of the tables it writes (SqlStatement: an unqualified one in the connection's default database;
// every table of its databases where it cannot tell), after it ran, failed or not, or inside a transaction after
// its COMMIT or ROLLBACK (Generations), whether the cache is on or not. While a ReadsWatch lives on the thread
// (the page cache's rendering), every statement tells it the generations of the tables it reads before it is
// sent, and every write, statement inside a transaction and read the query cache would not keep is told as well.
//
// The visit's own reads (a web request's, outside a transaction): a single SELECT the query cache would keep, read
// from the server, is kept by this object with the generations of the tables it read, and the same text in the
// same database is answered again from it while they stand, until this object sends any other statement (a write,
// a lock, a session setting, a transaction: its next reads go to the server) or shuts down; at most 1 MiB of rows
// (64 bytes a row, as it is counted).
//
// Failures: a statement that fails is reported through the visit once (ReportErrorAndShutDown),
// which shuts the visit down, and the member gives its "did not run" value, listed with each
// member below. The values are the ones the system's interface has always had, so they differ
// from member to member; the members with a shutDownOnError flag report and shut down only when
// it is set, and give the same value either way.
//
// A transaction that failed: while a transaction this object began is open (from BeginTransaction until the
// caller's CommitTransaction or RollbackTransaction), a statement in it whose failure is reported, one that
// fails quietly (shutDownOnError false) with an error that ended the server's transaction (the connection went,
// or a deadlock rolled it back; after any other quiet failure the caller that handles it goes on inside the
// transaction), or the loss of its connection (ShutDown, which the visit's shut-down calls), fails the whole
// transaction: it is rolled back at once and its connection closed (so the connection's named locks go with it),
// and from then on
// every statement through this object is refused without reaching the server and gives its member's "did not
// run" value (SwitchToSiteDb and RestoreDefaultDb raise; GetLastInsertId gives 0), until the caller ends the
// transaction: RollbackTransaction, or CommitTransaction, which answers false. So a caller that goes on after a
// failure without testing IsShutDown writes nothing outside the transaction its writes were meant for. The
// refusals are reported once for the transaction, and not at all when the failure itself was reported (the
// members with shutDownOnError report a refusal only when it is set). A START TRANSACTION that fails leaves the
// object the same way: BeginTransaction answers false, InTransaction() true, and what follows is refused until
// the caller rolls back (DbTransaction does). Once the transaction is ended the object works as before: its next
// statement opens a new connection. Statements outside a transaction are not affected.

#include "core/request/data/QueryCache.h"
#include "core/request/data/SqlStatement.h"
#include "core/request/visit/Service.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

    // Keeps the service locator and the connection string; does not connect. `disconnect` has no
    // effect. Never fails.
    void Configure(IUtility* utility, std::string_view connectionString, bool disconnect = false);
    // The rows of the query. Failure: nullptr. `cursorType` 0 is a static cursor; `disconnected`
    // has no effect (the rows are always disconnected).
    std::shared_ptr<platform::Recordset> RunQuery(std::string_view query, long cursorType = 0,
                                                  bool disconnected = false);
    // Records affected. Failure: -1.
    long ExecuteQuery(std::string_view query);
    // The id of the row whose identifierField holds identifierValue, whose identifier it then
    // clears. Failure of the look-up: 0, as when no row matches (a failed clearing still gives the id).
    long GetId(std::string_view table, std::string_view idField, std::string_view identifierField,
               std::string_view identifierValue);
    // Closes and drops the connection (a later statement opens it again). A transaction still open is rolled back
    // with it and stays failed until its caller ends it (see the class comment). Never fails.
    void ShutDown();
    // LAST_INSERT_ID() of this connection, the whole 64-bit id. Failure to connect, or a transaction that failed:
    // 0; a failure of the SELECT itself is reported (the visit ends) and raises.
    std::int64_t GetLastInsertId();
    // The id the last statement on this connection generated (a multi-row insert: its first row's), as the client
    // library holds it from the statement's answer: no statement is sent. 0 when it generated none or there is no
    // connection. Never fails.
    std::int64_t LastGeneratedId() const noexcept;
    // The rows of the query for reading by index. Failure: nullptr.
    std::shared_ptr<ByteArrSafeRs> GetByteArrSafeRs(std::string_view query);
    // The same in the database of the site. Failure: nullptr (a missing site database is not
    // reported, as with RunQuery_WithSiteId).
    std::shared_ptr<ByteArrSafeRs> GetByteArrSafeRs_WithSiteId(long siteId, std::string_view query);
    // The rows of the prepared command. Failure: nullptr.
    std::shared_ptr<platform::Recordset> RunCommandQuery(platform::Command& command);
    // Records affected by the prepared command. Failure: 0 (like a command that matched nothing).
    long ExecuteCommandQuery(platform::Command& command);
    // Records affected. Failure: -1.
    long ExecuteQuery2(std::string_view query, bool shutDownOnError = true);

    // ---- used inside the core
    // The open connection. Failure: nullptr (reported by ConnErrorHandler, with error code 4 when
    // the site's database does not exist); in a transaction that failed, nullptr without opening one.
    platform::Connection* Conn();
    // The rows of the query. Failure: nullptr.
    std::shared_ptr<platform::Recordset> RunQuery2(std::string_view query, long cursorType, bool disconnected,
                                                   bool shutDownOnError);
    // Records affected by the prepared command, errorOccurred false. Failure: 0 with errorOccurred
    // true.
    long ExecuteCommandQuery2(platform::Command& command, bool shutDownOnError, bool& errorOccurred);
    // Makes wq_<siteId> the connection's default database; true. Failure raises (not reported,
    // but a connection that cannot be opened is reported by Conn first).
    bool SwitchToSiteDb(long siteId);
    // Back to the default database the connection was opened with. Failure raises, as above.
    void RestoreDefaultDb();
    // RunQuery2 in the site's database. Failure: nullptr; a switch that fails (the site database
    // does not exist) is not reported.
    std::shared_ptr<platform::Recordset> RunQuery_WithSiteId(long siteId, std::string_view query,
                                                             bool shutDownOnError = true);
    // ExecuteQuery in the site's database. Failure: 0 (not -1); a switch that fails is not reported.
    long ExecuteQuery_WithSiteId(long siteId, std::string_view query);

    const std::string& ConnectionString() const noexcept { return connectionString_; }
    // The database the next statement runs in: the connection's, else the one it will open with.
    std::string CurrentDatabase() const;

    // ---- transactions (DbTransaction is the guard callers use)
    // Starts a transaction on the connection. False, starting nothing, when one is open already
    // (the caller then runs inside the outer one) or the statement failed (reported): the object is then in a
    // failed transaction, which the caller ends with RollbackTransaction (see the class comment).
    bool BeginTransaction();
    // Commits the open transaction. False when none is open, the transaction failed (it is rolled back and
    // ended; reported unless its failure was) or the COMMIT failed (reported).
    bool CommitTransaction();
    // Rolls the open transaction back, failed or not, and ends it; nothing when none is open. Never fails.
    void RollbackTransaction() noexcept;
    // Whether a transaction is open: begun (or its START failed) and not ended by the caller yet.
    bool InTransaction() const noexcept { return inTransaction_; }
    // Whether the open transaction failed: nothing of it stands, and statements are refused until it is ended.
    bool TransactionFailed() const noexcept { return txFailed_; }
    // Runs the work once the open transaction has committed (at once when none is open); a rollback, a
    // failed COMMIT or a failed transaction drops it.
    void RunAfterCommit(std::function<void()> work);
    // Counts the connections this DB has opened, so that a guard can tell that the connection it
    // took a lock on is still the one the DB holds.
    long ConnectionNumber() const noexcept { return connectionNumber_; }
    bool IsConnected() const noexcept { return connection_ != nullptr; }

private:
    void ConnErrorHandler(const std::string& source, const std::string& description);
    // Closes and drops the connection; never raises.
    void CloseConnection() noexcept;
    // The open transaction failed (`reported`: and that was reported): rolled back and its connection closed,
    // statements refused until the caller ends it. Nothing outside a transaction.
    void FailTransaction(bool reported) noexcept;
    // After a statement failed (`number`: its error): a reported failure fails the open transaction, a quiet one
    // only when it ended the server's transaction too (a lost connection, a deadlock).
    void StatementFailed(bool reported, long number) noexcept;
    // A statement refused in a failed transaction: reported (when `report`) unless something of the transaction
    // was reported already.
    void Refuse(std::string_view method, std::string_view message, bool report);
    // The transaction is over, failed or not.
    void EndTransaction() noexcept;
    // Whether this object's statements are a visit's (StatementFaults counts only those).
    bool CountsForFaults() const;
    // Before each statement: in the fault-injection build the statement a test chose fails here as a lost server
    // fails it (StatementFaults); elsewhere nothing.
    void InjectFault(std::string_view sql);
    void Report(std::string_view method, std::string_view message, std::string_view source,
                std::string_view description);
    // The open connection, set up for a command to borrow; raises 3709 when it cannot be opened
    // (reported by Conn).
    std::shared_ptr<platform::Connection> CommandConnection();
    // RestoreDefaultDb that never raises and never opens a connection.
    void RestoreQuietly() noexcept;
    void CommandErrorHandler(platform::Command* command, const std::string& source, const std::string& description);
    // ---- the query cache and the generations
    // Whether a cacheable statement may be answered from the cache now.
    bool CacheAllowed() const;
    // Whether a cacheable statement may be answered from this visit's own reads now.
    bool MemoAllowed() const;
    // The rows kept for the statement in the database while the generations of what it read stand, or nullptr.
    std::shared_ptr<platform::Recordset> FromMemo(std::string_view database, std::string_view sql);
    // Keeps the rows just read (their cursor at the first row) with the generations taken before they were read.
    void KeepInMemo(std::string_view database, std::string_view sql, QueryCache::Stamp stamp,
                    const platform::Recordset& rows);
    void ForgetMemo() noexcept;
    static std::string MemoKey(std::string_view database, std::string_view sql);
    // After a statement other than a cached read was sent: no more cached reads; a write bumps (or, in a
    // transaction, will bump) its databases; the end of a transaction bumps what it wrote.
    void NoteSent(const SqlStatementFacts& facts);
    // NoteSent that never raises: what cannot be noted counts as a write to every database.
    void NoteSentQuietly(const SqlStatementFacts& facts) noexcept;
    void NoteSentText(std::string_view sql) noexcept;
    // Before a statement is sent while a ReadsWatch lives on the thread: the generations of the tables it reads.
    void NoteReads(std::string_view sql) noexcept;
    void BumpPending() noexcept;

    ServicePtr<IUtility> utility_; // not owned
    std::string connectionString_;
    std::shared_ptr<platform::Connection> connection_; // shared: a command borrows it for a call
    std::string defaultDatabase_;
    bool inTransaction_ = false;
    bool txFailed_ = false;          // the open transaction failed: statements are refused until it is ended
    bool txFailureReported_ = false; // its failure, or a refusal, was reported
    std::vector<std::function<void()>> afterCommit_;
    long connectionNumber_ = 0;
    std::string configuredDatabase_;     // of the connection string
    bool sentOther_ = false;             // a statement other than a cached read was sent
    std::vector<SqlTable> pendingBumps_; // written in the open transaction (the database resolved)
    // the visit's own reads, by database and text (MemoKey)
    static constexpr std::size_t kMemoBytes = 1 << 20;
    struct Memo {
        std::shared_ptr<platform::Recordset> rows;
        QueryCache::Stamp stamp;
        std::size_t bytes = 0;
    };
    std::unordered_map<std::string, Memo> memo_;
    std::size_t memoBytes_ = 0;
};

} // namespace wq
