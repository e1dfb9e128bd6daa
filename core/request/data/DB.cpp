#include "core/request/data/DB.h"

#include "core/common/Common.h"
#include "core/request/data/ByteArrSafeRs.h"
#include "core/request/data/CachedReadsOnly.h"
#include "core/request/data/Generations.h"
#include "core/request/data/QueryCache.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/data/SecretMask.h"
#include "core/request/data/StatementFaults.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/ShutdownErrorCode.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "platform/regexp/RegExp.h"

#include <algorithm>
#include <exception>

namespace wq {

using platform::Connection;
using platform::Recordset;

namespace {

constexpr std::string_view kModule = "DB";
constexpr std::string_view kCrLf = "\r\n";
// The server rolled the whole transaction back to break a deadlock (ER_LOCK_DEADLOCK).
constexpr long kDeadlockNumber = 1213;
constexpr std::string_view kRefusedDescription =
    "The statement was not sent: the transaction it belongs to failed and its caller has not ended it yet.";

// Source and description of the error being handled, as VB's Err object shows them.
struct Pending {
    std::string source;
    std::string description;
    long number = 0;
};

Pending Current() {
    try {
        throw;
    } catch (const Error& e) {
        return {e.Source(), e.Description(), e.Number()};
    } catch (const std::exception& e) {
        return {"DB", e.what()};
    }
}

// Lends the connection to a command for one call: the command holds no connection afterwards,
// however the call ends.
class LentConnection {
public:
    LentConnection(platform::Command& command, std::shared_ptr<Connection> connection) : command_(command) {
        command_.ActiveConnection(std::move(connection));
    }
    LentConnection(const LentConnection&) = delete;
    LentConnection& operator=(const LentConnection&) = delete;
    ~LentConnection() { command_.ActiveConnection(nullptr); }

private:
    platform::Command& command_;
};

// Runs its function when the scope ends, however it ends.
template <class Function> class AtEnd {
public:
    explicit AtEnd(Function function) : function_(std::move(function)) {}
    AtEnd(const AtEnd&) = delete;
    AtEnd& operator=(const AtEnd&) = delete;
    ~AtEnd() { function_(); }

private:
    Function function_;
};

[[noreturn]] void RaiseNoConnection() {
    if (CachedReadsOnly::RefusedNow()) {
        CachedReadsOnly::RaiseRefused(); // no connection was opened because none may be
    }
    throw Error(platform::AdoError::NoActiveConnection, "ADODB.Recordset",
                "The connection cannot be used to perform this operation. It is either closed or invalid in this "
                "context.");
}

} // namespace

// ---------------------------------------------------------------------------------------------

DB::~DB() {
    try {
        ShutDown();
    } catch (...) {
        // closing never matters at the end of the object's life
    }
}

void DB::Configure(IUtility* utility, std::string_view connectionString, bool /*disconnect: no effect*/) {
    utility_ = utility;
    connectionString_ = std::string(connectionString);
    // A thread's visits configure their databases with the same few strings: the last one's database is kept.
    thread_local std::string lastString;
    thread_local std::string lastDatabase;
    if (!lastString.empty() && lastString == connectionString_) {
        configuredDatabase_ = lastDatabase;
        return;
    }
    try {
        configuredDatabase_ = platform::ConnectionString(connectionString_).Database();
    } catch (...) {
        configuredDatabase_.clear(); // a string that cannot be read fails when the connection opens
    }
    lastString = connectionString_;
    lastDatabase = configuredDatabase_;
}

// ---------------------------------------------------------------- the query cache and the generations

bool DB::CacheAllowed() const {
    return QueryCache::Instance().Enabled() && !inTransaction_ && !sentOther_ && utility_ && utility_->IsWebRequest();
}

bool DB::MemoAllowed() const {
    return !inTransaction_ && utility_ && utility_->IsWebRequest();
}

std::shared_ptr<Recordset> DB::FromMemo(std::string_view database, std::string_view sql) {
    if (memo_.empty()) {
        return nullptr;
    }
    const auto found = memo_.find(MemoKey(database, sql));
    if (found == memo_.end()) {
        return nullptr;
    }
    if (!QueryCache::StampHolds(found->second.stamp)) {
        memoBytes_ -= found->second.bytes;
        memo_.erase(found);
        return nullptr;
    }
    ReadsWatch::NoteRead(found->second.stamp);
    return found->second.rows->Clone();
}

void DB::KeepInMemo(std::string_view database, std::string_view sql, QueryCache::Stamp stamp, const Recordset& rows) {
    if (rows.State() != platform::adStateOpen) {
        return;
    }
    const std::size_t bytes = sql.size() + 64 * static_cast<std::size_t>(std::max(0L, rows.RecordCount()));
    if (bytes > kMemoBytes / 8) {
        return; // a large result: read again when asked again
    }
    while (memoBytes_ + bytes > kMemoBytes && !memo_.empty()) {
        memoBytes_ -= memo_.begin()->second.bytes;
        memo_.erase(memo_.begin());
    }
    Memo& memo = memo_[MemoKey(database, sql)];
    memoBytes_ += bytes - memo.bytes;
    memo = Memo{rows.Clone(), std::move(stamp), bytes};
}

void DB::ForgetMemo() noexcept {
    memo_.clear();
    memoBytes_ = 0;
}

std::string DB::MemoKey(std::string_view database, std::string_view sql) {
    std::string key = platform::ascii::Lower(database);
    key += '\0';
    key += sql;
    return key;
}

std::string DB::CurrentDatabase() const {
    try {
        if (connection_ && connection_->IsOpen()) {
            return connection_->DefaultDatabase();
        }
    } catch (...) {
        // a connection that cannot say is not used for the cache: its next statement fails anyway
    }
    return configuredDatabase_;
}

void DB::NoteSent(const SqlStatementFacts& facts) {
    if (CachedReadsOnly::RefusedNow()) {
        return; // a refused statement reached nothing
    }
    if (facts.kind == SqlStatementFacts::Kind::Write && facts.logWrite && !inTransaction_) {
        return; // it changed no result the cache may give, and the cache never gives its table's rows
    }
    sentOther_ = true;
    if (inTransaction_ || facts.kind != SqlStatementFacts::Kind::Read || !facts.cacheable) {
        // a write, a lock, a session setting, a transaction: what the visit read before is read anew
        ForgetMemo();
    }
    if (inTransaction_ || facts.kind != SqlStatementFacts::Kind::Read) {
        ReadsWatch::NoteWrite(inTransaction_);
    }
    if (facts.kind == SqlStatementFacts::Kind::EndTransaction) {
        BumpPending();
        return;
    }
    if (facts.kind != SqlStatementFacts::Kind::Write || facts.logWrite) {
        return;
    }
    std::string current;
    for (const SqlTable& written : facts.writes) {
        if (IsLogOrCounterTable(written)) {
            continue;
        }
        SqlTable table = written;
        if (table.database.empty()) {
            if (current.empty()) {
                current = platform::ascii::Lower(CurrentDatabase());
            }
            table.database = current;
        }
        if (table.database.empty() || table.database == "wq_logs") {
            continue;
        }
        if (!inTransaction_) {
            Generations::Instance().Bump(table.database, table.table);
        } else if (std::find(pendingBumps_.begin(), pendingBumps_.end(), table) == pendingBumps_.end()) {
            pendingBumps_.push_back(std::move(table));
        }
    }
}

void DB::NoteReads(std::string_view sql) noexcept {
    if (!ReadsWatch::Watching()) {
        return;
    }
    try {
        const SqlStatementFacts& facts = ExamineRepeatedStatement(sql);
        ReadsWatch::NoteRead(QueryCache::StampOf(CurrentDatabase(), facts));
        if (!facts.cacheable) {
            ReadsWatch::NoteUnkeptRead();
        }
    } catch (...) {
        ReadsWatch::NoteWrite(true); // what it read cannot be told: nothing made of it is kept
    }
}

void DB::NoteSentQuietly(const SqlStatementFacts& facts) noexcept {
    try {
        NoteSent(facts);
    } catch (...) {
        ForgetMemo();
        Generations::Instance().BumpAll(); // cannot say what it wrote: every result read so far is old
    }
}

void DB::NoteSentText(std::string_view sql) noexcept {
    if (CachedReadsOnly::RefusedNow()) {
        return;
    }
    try {
        NoteSentQuietly(ExamineRepeatedStatement(sql));
    } catch (...) {
        ForgetMemo();
        Generations::Instance().BumpAll();
    }
}

void DB::BumpPending() noexcept {
    try {
        for (const SqlTable& table : pendingBumps_) {
            Generations::Instance().Bump(table.database, table.table);
        }
    } catch (...) {
        Generations::Instance().BumpAll(); // cannot say which: every result read so far is old
    }
    pendingBumps_.clear();
}

bool DB::CountsForFaults() const {
    return utility_ && utility_->GetVisit() != nullptr;
}

void DB::InjectFault(std::string_view sql) {
    if constexpr (StatementFaults::kBuilt) {
        if (CountsForFaults() && StatementFaults::FailStatement(sql)) {
            if (connection_) {
                connection_->Abandon();
            }
            StatementFaults::RaiseLost();
        }
    }
}

void DB::Report(std::string_view method, std::string_view message, std::string_view source,
                std::string_view description) {
    if (CachedReadsOnly::Refuse()) {
        return; // the try is dropped: the usual run of the request reports what it meets
    }
    if (utility_) {
        utility_->ReportErrorAndShutDown(kModule, method, message, source, description);
    }
}

Connection* DB::Conn() {
    if (connection_) {
        return connection_.get();
    }
    if (inTransaction_) {
        // The transaction's connection went: a new one would run what follows in autocommit, outside it.
        FailTransaction(false);
        Refuse("Conn", "msDb=" + MaskConnectionString(connectionString_) + ";", true);
        return nullptr;
    }
    if (CachedReadsOnly::Refuse()) {
        return nullptr; // only cached reads on this thread: nothing reaches the server, nothing is reported
    }
    try {
        if constexpr (StatementFaults::kBuilt) {
            if (CountsForFaults() && StatementFaults::FailConnect()) {
                StatementFaults::RaiseCannotConnect();
            }
        }
        auto connection = std::make_shared<Connection>();
        connection->Open(connectionString_, "", "", platform::adOptionUnspecified);
        defaultDatabase_ = connection->DefaultDatabase();
        connection_ = std::move(connection);
        ++connectionNumber_;
    } catch (...) {
        connection_.reset();
        const Pending e = Current();
        ConnErrorHandler(e.source, e.description);
        return nullptr;
    }
    return connection_.get();
}

void DB::ConnErrorHandler(const std::string& source, const std::string& description) {
    // A site connection string: find out whether the site's database exists at all.
    try {
        platform::RegExp siteString;
        siteString.Pattern(R"(^(.*;Database=wq_)([0-9]\d*);$)");
        if (siteString.Test(connectionString_)) {
            const std::string masterString = siteString.Replace(connectionString_, "$1wendquill;");
            const std::string siteNumber = siteString.Replace(connectionString_, "$2");
            Connection master;
            master.Open(masterString, "", "", platform::adOptionUnspecified);
            auto rs = master.Execute("SHOW DATABASES LIKE 'wq_" + siteNumber + "';", nullptr, platform::adCmdText);
            const bool missing = rs->State() != platform::adStateOpen || rs->Eof();
            if (missing && utility_) {
                utility_->SetErrorCode(ShutDownReasonSiteDbNotFound);
            }
            if (rs->State() == platform::adStateOpen) {
                rs->Close();
            }
            master.Close();
        }
    } catch (...) {
        // the diagnosis is a courtesy; the report below carries the original error
    }
    Report("Conn", "msDefaultDatabase=" + defaultDatabase_ + ";msDb=" + MaskConnectionString(connectionString_) + ";",
           source, description);
}

std::shared_ptr<Recordset> DB::RunQuery(std::string_view query, long cursorType, bool disconnected) {
    return RunQuery2(query, cursorType, disconnected, true);
}

std::shared_ptr<Recordset> DB::RunQuery2(std::string_view query, long cursorType, bool /*disconnected*/,
                                         bool shutDownOnError) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    if (txFailed_) {
        Refuse("RunQuery", "psQuery=" + MaskSqlSecrets(query), shutDownOnError);
        return nullptr;
    }
    const bool allowed = CacheAllowed();
    const bool memoAllowed = MemoAllowed();
    std::string database;
    if (allowed || memoAllowed) {
        database = CurrentDatabase();
        // The cache and the memo hold only statements they may keep, so a hit needs no look at the text.
        if (allowed) {
            if (auto rows = QueryCache::Instance().Find(database, query)) {
                return rows;
            }
        }
        if (memoAllowed) {
            if (auto rows = FromMemo(database, query)) {
                return rows;
            }
        }
    }
    // the facts a page's repeated reads share, without a copy
    const std::shared_ptr<const SqlStatementFacts> kept = ExamineKeptStatement(query);
    const SqlStatementFacts& facts = *kept;
    const bool cached = allowed && facts.cacheable;
    const bool memo = !cached && memoAllowed && facts.cacheable;
    const bool watching = ReadsWatch::Watching();
    QueryCache::Stamp stamp;
    if (cached || memo || watching) {
        if (!allowed && !memoAllowed) {
            database = CurrentDatabase();
        }
        stamp = QueryCache::StampOf(database, facts); // before the statement: a write meanwhile makes it old
        if (watching) {
            ReadsWatch::NoteRead(stamp);
            if (!facts.cacheable) {
                ReadsWatch::NoteUnkeptRead();
            }
        }
    }
    const AtEnd noted([this, &facts, cached] {
        if (!cached) {
            NoteSentQuietly(facts);
        }
    });
    long lPos = 0;
    try {
        auto rs = std::make_shared<Recordset>();
        rs->CursorLocation(platform::adUseClient);
        lPos = 1;
        const auto type = cursorType == 0 ? platform::adOpenStatic : static_cast<platform::CursorTypeEnum>(cursorType);
        lPos = 2;
        Connection* conn = Conn();
        lPos = 3;
        const platform::Date start = platform::Now();
        lPos = 4;
        if (!conn) {
            RaiseNoConnection();
        }
        InjectFault(query);
        rs->Open(query, *conn, type, platform::adLockReadOnly, platform::adCmdText);
        lPos = 5;
        const auto seconds = platform::DateDiff("s", start, platform::Now());
        if (seconds > 5 && utility_) {
            // The alert is a side note: failing to send it must not fail the query that ran.
            try {
                utility_->SendErrorMail("query processing time alert (" + utility_->WebIps() + "); " +
                                            std::to_string(seconds) + " seconds to process",
                                        "query: " + MaskSqlSecrets(query) + "database: " + conn->DefaultDatabase(),
                                        true);
            } catch (...) {
            }
        }
        lPos = 6;
        // The record set holds its rows and no connection: it is disconnected already.
        lPos = 7;
        if (cached) {
            QueryCache::Instance().Store(database, query, std::move(stamp), *rs);
        } else if (memo) {
            KeepInMemo(database, query, std::move(stamp), *rs);
        }
        return rs;
    } catch (...) {
        const Pending e = Current();
        if (shutDownOnError) {
            Report("RunQuery", "psQuery=" + MaskSqlSecrets(query) + "; lPos: " + std::to_string(lPos), e.source,
                   MaskSecretTexts(e.description, SqlSecretTexts(query)));
        }
        StatementFailed(shutDownOnError, e.number);
        return nullptr;
    }
}

long DB::ExecuteQuery(std::string_view query) {
    return ExecuteQuery2(query, true);
}

long DB::ExecuteQuery2(std::string_view query, bool shutDownOnError) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    if (txFailed_) {
        Refuse("ExecuteQuery", "psQuery=" + MaskSqlSecrets(query), shutDownOnError);
        return -1;
    }
    try {
        Connection* conn = Conn();
        if (!conn) {
            RaiseNoConnection();
        }
        long affected = 0;
        // a failed write may have changed rows all the same
        const AtEnd noted([this, query] { NoteSentText(query); });
        NoteReads(query);
        InjectFault(query);
        conn->Execute(query, &affected, platform::adCmdText);
        return affected;
    } catch (...) {
        const Pending e = Current();
        if (shutDownOnError) {
            Report("ExecuteQuery", "psQuery=" + MaskSqlSecrets(query), e.source,
                   MaskSecretTexts(e.description, SqlSecretTexts(query)));
        }
        StatementFailed(shutDownOnError, e.number);
        return -1;
    }
}

long DB::GetId(std::string_view table, std::string_view idField, std::string_view identifierField,
               std::string_view identifierValue) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    const std::string select = "SELECT " + std::string(idField) + ", " + std::string(identifierField) + " FROM " +
                               std::string(table) + " WHERE " + std::string(identifierField) + "='" +
                               Common::SqlEscape(platform::Variant(identifierValue)) + "';";
    auto rs = RunQuery(select);
    if (!rs) {
        return 0;
    }
    long id = 0;
    if (rs->State() == platform::adStateOpen) {
        if (!rs->Eof()) {
            id = Common::ToLong(rs->Fields()[idField].Value(), 0);
        }
        rs->Close();
    }
    if (id > 0) {
        ExecuteQuery("UPDATE " + std::string(table) + " SET " + std::string(identifierField) + "='' WHERE " +
                     std::string(idField) + "=" + std::to_string(id) + ";");
    }
    return id;
}

void DB::ShutDown() {
    // A transaction still open goes with its connection, but stays this object's until its caller ends it.
    FailTransaction(false);
    ForgetMemo();
    CloseConnection();
}

void DB::CloseConnection() noexcept {
    if (!connection_) {
        return;
    }
    auto connection = std::move(connection_); // leaves connection_ empty
    try {
        if (connection->IsOpen()) {
            connection->Close();
        }
    } catch (...) {
        // dropped with the object all the same; the server rolls back what the session left open
    }
}

void DB::FailTransaction(bool reported) noexcept {
    if (!inTransaction_) {
        return;
    }
    if (!txFailed_) {
        txFailed_ = true;
        afterCommit_.clear();
        // what the transaction wrote may have been seen by reads in it
        BumpPending();
    }
    txFailureReported_ = txFailureReported_ || reported;
    if (connection_) {
        // rolled back now, so that its row locks go before anything else runs; the close drops the rest (the
        // connection's named locks, which their guards then leave alone)
        try {
            long affected = 0;
            connection_->Execute("ROLLBACK;", &affected, platform::adCmdText);
        } catch (...) {
            // a connection that cannot roll back is closed now; the server rolls back then
        }
        CloseConnection();
    }
}

void DB::StatementFailed(bool reported, long number) noexcept {
    if (!inTransaction_) {
        return;
    }
    // A quiet failure the caller handles leaves the transaction going on, unless it ended the server's transaction
    // too (the connection went, or the server rolled it back to break a deadlock): what follows would run in
    // autocommit.
    if (!reported && !Connection::IsConnectionFailure(number) && number != kDeadlockNumber) {
        return;
    }
    FailTransaction(reported);
}

void DB::Refuse(std::string_view method, std::string_view message, bool report) {
    if (!report || txFailureReported_) {
        return;
    }
    txFailureReported_ = true; // once for the transaction, however many statements its caller still sends
    Report(method, message, "DB", kRefusedDescription);
}

void DB::EndTransaction() noexcept {
    inTransaction_ = false;
    txFailed_ = false;
    txFailureReported_ = false;
    afterCommit_.clear();
    // what the transaction wrote may have been seen by reads in it: bumped whether the rollback is sent or not
    BumpPending();
}

bool DB::BeginTransaction() {
    if (inTransaction_) {
        return false;
    }
    if (ExecuteQuery("START TRANSACTION;") < 0) {
        // Reported. What the caller sends before it ends the transaction must not run in autocommit as if it ran
        // in the transaction: it is refused like the statements of a transaction that failed.
        inTransaction_ = true;
        FailTransaction(true);
        return false;
    }
    inTransaction_ = true;
    return true;
}

bool DB::CommitTransaction() {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    if (txFailed_) {
        Refuse("CommitTransaction", "psQuery=COMMIT;", true);
        EndTransaction();
        return false;
    }
    if (!inTransaction_ || !connection_) {
        inTransaction_ = false;
        afterCommit_.clear();
        return false;
    }
    inTransaction_ = false;
    const bool committed = ExecuteQuery("COMMIT;") >= 0;
    auto work = std::move(afterCommit_);
    afterCommit_.clear();
    if (committed) {
        for (auto& step : work) {
            step();
        }
    }
    return committed;
}

void DB::RunAfterCommit(std::function<void()> work) {
    if (txFailed_) {
        return; // the transaction will not commit
    }
    if (!inTransaction_) {
        work();
        return;
    }
    afterCommit_.push_back(std::move(work));
}

void DB::RollbackTransaction() noexcept {
    if (!inTransaction_) {
        return;
    }
    EndTransaction();
    if (!connection_) {
        return; // the server rolled back when the connection went
    }
    try {
        long affected = 0;
        connection_->Execute("ROLLBACK;", &affected, platform::adCmdText);
    } catch (...) {
        // A connection that cannot roll back is closed next; the server rolls back then.
    }
}

std::int64_t DB::GetLastInsertId() {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    if (txFailed_) {
        Refuse("GetLastInsertId", "psQuery=SELECT LAST_INSERT_ID();", true);
        return 0;
    }
    Connection* conn = Conn();
    if (!conn) {
        return 0;
    }
    std::shared_ptr<Recordset> rs;
    try {
        InjectFault("SELECT LAST_INSERT_ID();");
        rs = conn->Execute("SELECT LAST_INSERT_ID();", nullptr, platform::adCmdText);
    } catch (...) {
        // reported like every failed statement, so the visit ends with it; the caller has no id to go on with
        const Pending e = Current();
        Report("GetLastInsertId", "psQuery=SELECT LAST_INSERT_ID();", e.source, e.description);
        FailTransaction(true);
        throw;
    }
    std::int64_t id = 0;
    if (rs->State() == platform::adStateOpen) {
        if (!rs->Eof()) {
            id = platform::CLngLng(rs->Fields()[std::size_t{0}].Value());
        }
        rs->Close();
    }
    return id;
}

std::int64_t DB::LastGeneratedId() const noexcept {
    try {
        return connection_ && connection_->IsOpen() ? connection_->InsertId() : 0;
    } catch (...) {
        return 0;
    }
}

std::shared_ptr<ByteArrSafeRs> DB::GetByteArrSafeRs(std::string_view query) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    try {
        auto rs = RunQuery(query);
        if (!rs) {
            return nullptr;
        }
        auto reader = std::make_shared<ByteArrSafeRs>();
        reader->SetRs(std::move(rs));
        return reader;
    } catch (...) {
        const Pending e = Current();
        Report("GetByteArrSafeRs", "p_sQuery=" + MaskSqlSecrets(query), e.source,
               MaskSecretTexts(e.description, SqlSecretTexts(query)));
        return nullptr;
    }
}

std::shared_ptr<ByteArrSafeRs> DB::GetByteArrSafeRs_WithSiteId(long siteId, std::string_view query) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    auto rs = RunQuery_WithSiteId(siteId, query, true);
    if (!rs) {
        return nullptr;
    }
    auto reader = std::make_shared<ByteArrSafeRs>();
    reader->SetRs(std::move(rs));
    return reader;
}

std::shared_ptr<Connection> DB::CommandConnection() {
    Connection* conn = Conn();
    if (!conn) {
        RaiseNoConnection();
    }
    conn->CursorLocation(platform::adUseClient);
    return connection_;
}

std::shared_ptr<Recordset> DB::RunCommandQuery(platform::Command& command) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    if (txFailed_) {
        Refuse("CommandErrorHandler", "ComandText: " + MaskSqlSecrets(command.CommandText()), true);
        return nullptr;
    }
    try {
        auto connection = CommandConnection();
        InjectFault(command.CommandText());
        const LentConnection lent(command, std::move(connection));
        const AtEnd noted([this, &command] { NoteSentText(command.CommandText()); });
        NoteReads(command.CommandText());
        return command.Execute(nullptr, platform::adCmdText);
    } catch (...) {
        const Pending e = Current();
        CommandErrorHandler(&command, e.source, e.description);
        FailTransaction(true);
        return nullptr;
    }
}

long DB::ExecuteCommandQuery(platform::Command& command) {
    bool errorOccurred = false;
    return ExecuteCommandQuery2(command, true, errorOccurred);
}

long DB::ExecuteCommandQuery2(platform::Command& command, bool shutDownOnError, bool& errorOccurred) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    if (txFailed_) {
        errorOccurred = true;
        Refuse("CommandErrorHandler", "ComandText: " + MaskSqlSecrets(command.CommandText()), shutDownOnError);
        return 0;
    }
    try {
        auto connection = CommandConnection();
        InjectFault(command.CommandText());
        const LentConnection lent(command, std::move(connection));
        const AtEnd noted([this, &command] { NoteSentText(command.CommandText()); });
        NoteReads(command.CommandText());
        long affected = 0;
        command.Execute(&affected, 0);
        errorOccurred = false;
        return affected;
    } catch (...) {
        errorOccurred = true;
        const Pending e = Current();
        if (shutDownOnError) {
            CommandErrorHandler(&command, e.source, e.description);
        }
        StatementFailed(shutDownOnError, e.number);
        return 0;
    }
}

void DB::CommandErrorHandler(platform::Command* command, const std::string& source, const std::string& description) {
    std::string message;
    // What the server's own message may quote of the statement it was sent: the secret literals of
    // the text and the secret parameters' values, bound and escaped.
    std::vector<std::string> secrets;
    if (command) {
        const std::string& text = command->CommandText();
        message = "ComandText: " + MaskSqlSecrets(text) + std::string(kCrLf);
        secrets = SqlSecretTexts(text);
        const std::vector<bool> secret = SqlSecretMarkers(text);
        std::size_t position = 0;
        for (const auto& parameter : command->Parameters()) {
            std::string value;
            if ((position < secret.size() && secret[position]) || IsSecretColumn(parameter->Name())) {
                value = "***";
                try {
                    const std::string bound = platform::CStr(parameter->Value());
                    secrets.push_back(bound);
                    secrets.push_back(SqlEscapedForm(bound));
                } catch (...) {
                    // A value without a text form cannot be quoted as text either.
                }
            } else {
                try {
                    value = platform::CStr(parameter->Value());
                } catch (...) {
                    value = std::string(parameter->Value().TypeName());
                }
            }
            message += "Parameter: " + parameter->Name() + " = " + value + std::string(kCrLf);
            ++position;
        }
    }
    Report("CommandErrorHandler", message, source, MaskSecretTexts(description, secrets));
}

bool DB::SwitchToSiteDb(long siteId) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    Connection* conn = Conn();
    if (!conn) {
        RaiseNoConnection();
    }
    const std::string name = "wq_" + std::to_string(siteId);
    if (name != conn->DefaultDatabase()) {
        conn->DefaultDatabase(name);
    }
    return true;
}

void DB::RestoreDefaultDb() {
    Connection* conn = Conn();
    if (!conn) {
        RaiseNoConnection();
    }
    // A connection opened without a database cannot go back to none; it stays where it is.
    if (!defaultDatabase_.empty() && conn->DefaultDatabase() != defaultDatabase_) {
        conn->DefaultDatabase(defaultDatabase_);
    }
}

void DB::RestoreQuietly() noexcept {
    try {
        // After a failure the visit may have shut this object down: never reopen it only to restore.
        if (connection_) {
            RestoreDefaultDb();
        }
    } catch (...) {
        // the next _WithSiteId call switches again; nothing else depends on it
    }
}

std::shared_ptr<Recordset> DB::RunQuery_WithSiteId(long siteId, std::string_view query, bool shutDownOnError) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    if (txFailed_) {
        Refuse("RunQuery", "psQuery=" + MaskSqlSecrets(query), shutDownOnError);
        return nullptr;
    }
    // A kept result needs no switch, so no connection either.
    if (CacheAllowed()) {
        if (auto rows = QueryCache::Instance().Find("wq_" + std::to_string(siteId), query)) {
            return rows;
        }
    }
    if (MemoAllowed()) {
        if (auto rows = FromMemo("wq_" + std::to_string(siteId), query)) {
            return rows;
        }
    }
    try {
        SwitchToSiteDb(siteId);
    } catch (...) {
        RestoreQuietly();
        return nullptr;
    }
    auto rs = RunQuery2(query, 0, false, shutDownOnError);
    RestoreQuietly();
    return rs;
}

long DB::ExecuteQuery_WithSiteId(long siteId, std::string_view query) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    if (txFailed_) {
        Refuse("ExecuteQuery", "psQuery=" + MaskSqlSecrets(query), true);
        return 0;
    }
    try {
        SwitchToSiteDb(siteId);
    } catch (...) {
        RestoreQuietly();
        return 0;
    }
    const long affected = ExecuteQuery(query);
    RestoreQuietly();
    return affected < 0 ? 0 : affected; // 0: the statement did not run
}

} // namespace wq
