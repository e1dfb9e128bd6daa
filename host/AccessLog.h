#pragma once
// The web-server log of the sites: one row per request of a server whose LogType is 1, in the table of the log
// database its LogOdbcTableName names ("wq_" and digits), with the columns the ODBC logging of the web server
// wrote. Rows are written in large batches by threads of their own (kThreads, each on its own connection; a second
// one joins in only while a full batch of kBatch rows waits), at least once a second, never on a request's thread:
// Add only queues. A batch's rows of one table go in multi-row INSERTs under the server's packet limit, in one
// transaction, so that they are written whole or not at all. A table that is locked (the hourly statistics hold its
// rows) makes the thread wait, and the rows wait with it; a lost connection is opened again and its rows kept; any
// other failure is tried once more on a new connection. Every row that is not written (the queue full with kMaxQueued
// rows, a missing table, a failure tried twice, rows still unwritten at Stop) is counted, and the count is reported
// once a minute (and at Stop) with the reason of the last; a missing table is also named once a minute. No request
// ever fails because of logging.
//
// With a spill folder, nothing is given up while the database falls behind: beyond kSpillAbove rows waiting, whole
// batches go to files of that folder (platform::Spill), written back in order as the database catches up, and at
// the next start when a stop or a crash left some; what waits for the database at Stop goes there too. A file's
// rows are written table by table, each table's transaction also writing the row ("<file>#<table>") of
// wq_logs.spillbatches, whose key makes writing the same file a second time (after a crash between the commit and
// the file's deletion) a no-op. Only rows that could not be written to the disk either are counted as not written
// for the database falling behind.

#include "host/ErrorReport.h"
#include "platform/os/BatchQueue.h"
#include "platform/os/LossCount.h"
#include "platform/os/Spill.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wq::host {

struct AccessLogEntry {
    std::string table;      // "wq_12"
    std::string clientHost; // REMOTE_ADDR
    std::time_t logTime = 0;
    long serverNumber = 0;
    std::string serverIp; // LOCAL_ADDR
    std::int64_t processingMilliseconds = 0;
    std::int64_t bytesReceived = 0;
    std::int64_t bytesSent = 0;
    int status = 0;
    std::string operation;  // the method
    std::string target;     // the path as requested
    std::string parameters; // the query, "" for none
};

class AccessLog {
public:
    static constexpr std::size_t kMaxQueued = 200000; // rows waiting at most (about 60 MB)
    static constexpr std::size_t kBatch = 20000;      // rows a thread takes at most
    static constexpr std::size_t kThreads = 4;
    static constexpr std::size_t kSpillAbove = kMaxQueued / 2; // rows in memory beyond which batches go to files

    // `connectionString`: the installation's base connection string (the tables are named wq_logs.<table>).
    // `interval`: how long the first row of a batch waits for more when no thread is writing. `spillFolder`: where
    // batches beyond kSpillAbove go ("" for none: rows beyond kMaxQueued are not written).
    AccessLog(std::string connectionString, ErrorReport& errors,
              std::chrono::milliseconds interval = std::chrono::seconds(1), std::string spillFolder = {});
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    // Whether a server's LogOdbcTableName can be logged into ("wq_" followed by digits).
    static bool ValidTable(const std::string& table);
    // The query with the values of secret parameters (the password-reset link's "resettoken") as "***", so
    // that no log row holds a token that still works.
    static std::string MaskSecretParameters(std::string_view query);

    // Queues a row; never waits.
    void Add(AccessLogEntry entry);
    // Waits until every row queued so far has been written or given up; false when `timeout` passed first.
    bool Flush(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Writes what is queued and ends the threads.
    void Stop();
    // Rows handed to Add, rows written, rows not written (counted as above).
    std::uint64_t Received() const { return received_.load(); }
    std::uint64_t Written() const { return written_.load(); }
    std::uint64_t NotWritten() const { return losses_.Total(); }
    // Spill files waiting to be written back (0 without a spill folder).
    std::size_t SpillFiles() const { return spill_ ? spill_->Files() : 0; }
    // The text of a spill file holding `rows`, and back; false for a malformed text.
    static void EncodeSpill(const std::vector<AccessLogEntry>& rows, std::string& bytes);
    static bool DecodeSpill(std::string_view bytes, std::vector<AccessLogEntry>& rows);

private:
    struct Link; // a thread's connection
    // WrittenBefore: a spill file's rows of the table, found written already (its spillbatches row)
    enum class Outcome { Written, WrittenBefore, Wait, Failed };
    // `main`: the thread that takes every batch; the others take only full ones.
    void Run(bool main);
    // Writes a batch table by table; the rows of a table that is to be tried again stay in `rows`.
    void WriteBatch(Link& link, std::vector<AccessLogEntry>& rows, bool lastTry);
    // `marker`: the spill file's name wq_logs.spillbatches records with the rows ("" for none).
    Outcome WriteTable(Link& link, const std::string& table, const std::vector<const AccessLogEntry*>& rows,
                       std::string& failure, const std::string& marker = {});
    platform::Spill<AccessLogEntry>::Back WriteBack(std::vector<AccessLogEntry>& rows, const std::string& name,
                                                    std::string& why);
    void Handled(std::size_t count);
    void Lose(std::size_t count, const std::string& why);
    void ReportLost(bool force);
    void ReportLimited(const std::string& key, const std::string& description);

    const std::string connectionString_;
    ErrorReport& errors_;
    const std::string machine_;
    platform::BatchQueue<AccessLogEntry> queue_;
    std::atomic<std::uint64_t> received_{0};
    std::atomic<std::uint64_t> written_{0};
    platform::LossCount losses_; // rows not written

    std::mutex mutex_;
    std::condition_variable flushed_;
    std::uint64_t handled_ = 0; // rows written or given up (Flush waits for them)
    std::map<std::string, std::chrono::steady_clock::time_point> lastReports_;
    std::vector<std::thread> threads_;
    bool stopped_ = false;
    std::unique_ptr<Link> backLink_; // the writing-back thread's connection
    std::unique_ptr<platform::Spill<AccessLogEntry>> spill_;
};

} // namespace wq::host
