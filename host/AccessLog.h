#pragma once
// The web-server log of the sites: one row per request of a server whose LogType is 1, in the table of the log
// database its LogOdbcTableName names ("wq_" and digits), with the columns the ODBC logging of the web server
// wrote. Rows are written in batches by a thread of their own, at least once a second, never on a request's
// thread: Add only queues (and drops and counts a row when the queue is full, reported once a minute). A table
// that is locked (the hourly statistics hold its rows) makes the thread wait, and the rows wait with it; a failed
// connection is opened again and its rows kept; a missing table loses its rows and is reported once a minute per
// table. No request ever fails because of logging.

#include "host/ErrorReport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace wq::platform {
class Connection;
}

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
    static constexpr std::size_t kMaxQueued = 100000;

    // `connectionString`: the installation's base connection string (the tables are named wq_logs.<table>).
    AccessLog(std::string connectionString, ErrorReport& errors,
              std::chrono::milliseconds interval = std::chrono::seconds(1));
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
    // Writes what is queued and ends the thread.
    void Stop();

private:
    void Run();
    // Writes the rows of one table; false when they are to be kept for the next round.
    bool Write(platform::Connection& connection, const std::string& table, const std::deque<AccessLogEntry>& rows);
    void ReportLimited(const std::string& key, const std::string& description);

    const std::string connectionString_;
    ErrorReport& errors_;
    const std::chrono::milliseconds interval_;
    const std::string machine_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable flushed_;
    std::deque<AccessLogEntry> queue_;
    std::uint64_t queuedTotal_ = 0;  // rows ever queued
    std::uint64_t handledTotal_ = 0; // rows ever written or given up
    std::uint64_t dropped_ = 0;      // since the last report
    bool stopping_ = false;
    bool stopped_ = false;
    bool flushWanted_ = false;
    std::map<std::string, std::chrono::steady_clock::time_point> lastReports_;
    std::thread thread_;
};

} // namespace wq::host
