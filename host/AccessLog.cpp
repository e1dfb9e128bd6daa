/*
 * Takes the rows of served requests and writes them to MySQL in batches, off the threads that call
 * Add. Add puts a row into a bounded queue; the threads started by the constructor take batches
 * from it, WriteBatch groups them by table and WriteTable inserts one table's rows in one
 * transaction. With a spill folder, rows can also wait in files, which WriteBack later inserts
 * over a connection of its own, with a marker that keeps a file from being inserted twice.
 * received_ and handled_ count rows in and rows settled, written or lost, and Flush waits on the
 * two. Stop ends the queue and the spill before it joins the threads.
 */
#include "host/AccessLog.h"

#include "host/HttpDate.h"
#include "platform/ado/Connection.h"
#include "platform/ado/MultiRowInsert.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"
#include "platform/os/Computer.h"

#include <algorithm>
#include <map>
#include <vector>

namespace wq::host {

namespace {

constexpr std::size_t kColumnLength = 255; // target and parameters are VARCHAR(255)
// Used twice: as the interval of the summed-up losses, and as the least time between two reports
// with the same key in ReportLimited.
constexpr auto kReportInterval = std::chrono::minutes(1);

// The first `count` characters of UTF-8 text (never half a character).
std::string CutToCharacters(const std::string& text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character; others start one. For "aé" (61 C3 A9)
        // and a count of 1, the cut falls at C3 and leaves "a"; with a count of 2, A9 is not
        // counted and the whole text comes back.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == count) {
                return text.substr(0, i);
            }
            ++characters;
        }
    }
    return text;
}

constexpr auto kRetryInterval = std::chrono::seconds(1);

// Stands at the head of a spill file, and DecodeSpill refuses a file with another kind. Files
// outlive the process, so a change to the fields or their order needs a new kind, or old files
// would be misread.
constexpr std::string_view kSpillKind = "wendquill access log 1";
// Must equal the number of Field calls per row in EncodeSpill.
constexpr std::size_t kSpillFields = 12;
// The spill file's rows of the table are in it already (written before a crash kept the file).
struct AlreadyWritten {};

} // namespace

// A connection with the statement limit read when it was opened and the buffers its statements are
// built in. Nothing here is locked, so a Link belongs to one thread at a time: Run has one per
// thread, and backLink_ serves WriteBack.
struct AccessLog::Link {
    platform::Connection connection;
    std::size_t statementBytes = 0;
    std::string text, row; // kept for their room
};

AccessLog::AccessLog(std::string connectionString, ErrorReport& errors, std::chrono::milliseconds interval,
                     std::string spillFolder)
    : connectionString_(std::move(connectionString)), errors_(errors), machine_(platform::Computer::Name()),
      queue_(kMaxQueued, kBatch, interval), losses_(kReportInterval) {
    if (!spillFolder.empty()) {
        try {
            // Made before the spill, whose write-back callback uses it.
            backLink_ = std::make_unique<Link>();
            spill_ = std::make_unique<platform::Spill<AccessLogEntry>>(
                std::move(spillFolder), queue_, kSpillAbove, &AccessLog::EncodeSpill, &AccessLog::DecodeSpill,
                [this](std::vector<AccessLogEntry>& rows, const std::string& name, std::string& why) {
                    return WriteBack(rows, name, why);
                },
                [this](std::size_t count, const std::string& why) { Lose(count, why); },
                [this](const std::string& description) { errors_.Report("AccessLog", description); });
        } catch (const std::exception& e) {
            // Not fatal: spill_ stays null, and the log goes on with the queue alone.
            errors_.Report("AccessLog", std::string("The access log cannot spill to the disk: ") + e.what());
        }
    }
    // Started last, because the threads use the queue, the spill and the counters at once. The
    // first is the main one for Serve.
    for (std::size_t i = 0; i < kThreads; ++i) {
        threads_.emplace_back([this, i] { Run(i == 0); });
    }
}

AccessLog::~AccessLog() {
    Stop();
}

// Replaces the value of a reset token before the query is logged. The name is matched without
// regard to case and kept as it was spelled: "a=1&ResetToken=abc&b=2" becomes
// "a=1&ResetToken=***&b=2".
std::string AccessLog::MaskSecretParameters(std::string_view query) {
    static constexpr std::string_view kSecret = "resettoken=";
    std::string masked;
    std::size_t start = 0;
    // With <= a query that ends in '&' gets one more round with an empty part, so its last '&' is
    // kept and the loop ends through the break.
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view part = query.substr(start, end - start);
        const bool secret =
            part.size() >= kSecret.size() && platform::ascii::Lower(part.substr(0, kSecret.size())) == kSecret;
        masked += secret ? std::string(part.substr(0, kSecret.size())) + "***" : std::string(part);
        if (end == query.size()) {
            break;
        }
        masked += '&';
        start = end + 1;
    }
    return masked;
}

// The table name goes into the SQL text unquoted, so its form is strict: "wq_" and at least one
// digit, nothing else. "wq_12" passes; "wq_" and "wq_1a" do not.
bool AccessLog::ValidTable(const std::string& table) {
    constexpr std::string_view kPrefix = "wq_";
    return table.size() > kPrefix.size() && table.starts_with(kPrefix) &&
           table.find_first_not_of("0123456789", kPrefix.size()) == std::string::npos;
}

void AccessLog::Add(AccessLogEntry entry) {
    // Counted before the row enters the queue, so a writer cannot settle a row that has not been
    // counted yet. A row that is not queued is settled through Lose; otherwise Flush would wait
    // for it in vain.
    received_.fetch_add(1, std::memory_order_relaxed);
    switch (queue_.Add(std::move(entry))) {
    case platform::BatchQueue<AccessLogEntry>::Added::Queued:
        return;
    case platform::BatchQueue<AccessLogEntry>::Added::Full:
        Lose(1, "more than " + std::to_string(kMaxQueued) + " rows waited to be written" +
                    (spill_ ? std::string(" (the spill to the disk did not keep up)") : std::string()));
        return;
    case platform::BatchQueue<AccessLogEntry>::Added::Stopped:
        Lose(1, "the host was stopping");
        return;
    }
}

// Waits until as many rows are settled as had been received at the call: with 10 received and 7
// handled, for three more. Lost rows count as settled, so true does not mean that the rows are in
// the database. False means the time ran out.
bool AccessLog::Flush(std::chrono::milliseconds timeout) {
    const std::uint64_t target = received_.load();
    // Without this the writers could sit out the batch interval while the caller waits.
    queue_.Hurry();
    std::unique_lock lock(mutex_);
    return flushed_.wait_for(lock, timeout, [&] { return handled_ >= target || stopped_; });
}

// The order matters. The queue stops first, so that the writers make their last tries and end;
// joining them before that would block.
void AccessLog::Stop() {
    queue_.Stop();
    if (spill_) {
        // The writers are not joined yet, so a last try in WriteBatch may still call Keep after
        // this.
        spill_->Stop(); // the files that wait are written back at the next start
    }
    for (auto& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    threads_.clear();
    // After the join, so that losses from the last tries are in this report too; forced, as there
    // is no later chance.
    ReportLost(true);
    {
        const std::lock_guard lock(mutex_);
        // Set last and under the mutex: it releases a Flush whose rows will not be settled any
        // more.
        stopped_ = true;
    }
    flushed_.notify_all();
}

void AccessLog::Handled(std::size_t count) {
    {
        // The count changes under the mutex that Flush holds while it tests its condition;
        // otherwise a wakeup between test and wait could be missed.
        const std::lock_guard lock(mutex_);
        handled_ += count;
    }
    flushed_.notify_all();
}

// A lost row is settled as well: it is added to the next loss report and no longer holds up Flush.
void AccessLog::Lose(std::size_t count, const std::string& why) {
    losses_.Add(count, why);
    Handled(count);
}

// Many losses become one message with their total and the last reason. Unless forced, Due decides
// whether a report is due yet.
void AccessLog::ReportLost(bool force) {
    if (const auto lost = losses_.Due(force)) {
        errors_.Report("AccessLog",
                       std::to_string(lost->count) + " access log rows were not written (the last: " + lost->why + ")");
    }
}

// Limits repeats by key, not by text. The keys "missing" and "failed" carry the table name, so one
// table's trouble does not hide another's, while "connection" is shared by the tables.
void AccessLog::ReportLimited(const std::string& key, const std::string& description) {
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard lock(mutex_);
        const auto it = lastReports_.find(key);
        if (it != lastReports_.end() && now - it->second < kReportInterval) {
            return;
        }
        lastReports_[key] = now;
    }
    // Outside the lock, so a slow report does not hold up Handled and Flush.
    errors_.Report("AccessLog", description);
}

// The body of a writer thread. Its Link lives as long as the thread, so the connection stays open
// from batch to batch.
void AccessLog::Run(bool main) {
    Link link;
    queue_.Serve(
        main, kRetryInterval,
        [&](std::vector<AccessLogEntry>& batch, bool lastTry) { WriteBatch(link, batch, lastTry); },
        [this] { ReportLost(false); });
}

// Settles what it can and leaves in rows just those to be tried again; an empty vector means the
// batch is done. Tables are handled apart, so a missing table costs its own rows and not the rest
// of the batch.
void AccessLog::WriteBatch(Link& link, std::vector<AccessLogEntry>& rows, bool lastTry) {
    // Holds pointers into rows, which must therefore not be changed or moved from until the loop
    // over the tables is over.
    std::map<std::string, std::vector<const AccessLogEntry*>> tables;
    for (const AccessLogEntry& row : rows) {
        tables[row.table].push_back(&row);
    }
    std::vector<std::string> waiting;
    for (const auto& [table, tableRows] : tables) {
        std::string failure;
        switch (WriteTable(link, table, tableRows, failure)) {
        case Outcome::Written:
            written_ += tableRows.size();
            Handled(tableRows.size());
            break;
        // Cannot come up here, since no marker is passed to WriteTable.
        case Outcome::WrittenBefore: // (only a spill file's)
            break;
        case Outcome::Wait:
            // When the queue is ending there is no next round, so waiting rows go to a spill file
            // or, without a spill, are counted as lost.
            if (lastTry) {
                std::vector<AccessLogEntry> left;
                for (const AccessLogEntry* row : tableRows) {
                    left.push_back(*row);
                }
                if (spill_ && spill_->Keep(left)) { // kept for the next start
                    Handled(tableRows.size());
                } else if (!spill_) {
                    Lose(tableRows.size(), failure);
                }
            } else {
                waiting.push_back(table);
            }
            break;
        case Outcome::Failed:
            Lose(tableRows.size(), failure);
            break;
        }
    }
    if (waiting.empty()) {
        rows.clear(); // keeps its room
        return;
    }
    // Rows of the waiting tables keep their order; the others are settled and must go, or the next
    // round would insert them again.
    std::vector<AccessLogEntry> kept;
    for (AccessLogEntry& row : rows) {
        if (std::find(waiting.begin(), waiting.end(), row.table) != waiting.end()) {
            kept.push_back(std::move(row));
        }
    }
    rows = std::move(kept);
}

// DecodeSpill finds the fields by position, so the two methods must change together.
void AccessLog::EncodeSpill(const std::vector<AccessLogEntry>& rows, std::string& bytes) {
    using platform::SpillText;
    SpillText::Begin(bytes, kSpillKind);
    for (const AccessLogEntry& row : rows) {
        SpillText::Field(bytes, row.table);
        SpillText::Field(bytes, row.clientHost);
        SpillText::Field(bytes, std::to_string(static_cast<long long>(row.logTime)));
        SpillText::Field(bytes, std::to_string(row.serverNumber));
        SpillText::Field(bytes, row.serverIp);
        SpillText::Field(bytes, std::to_string(row.processingMilliseconds));
        SpillText::Field(bytes, std::to_string(row.bytesReceived));
        SpillText::Field(bytes, std::to_string(row.bytesSent));
        SpillText::Field(bytes, std::to_string(row.status));
        SpillText::Field(bytes, row.operation);
        SpillText::Field(bytes, row.target);
        SpillText::Field(bytes, row.parameters);
        SpillText::EndRecord(bytes);
    }
}

// Takes a file whole or not at all: one bad record, or a file without records, gives false. Rows
// read before the bad record are then still in the vector, so its content counts only after true.
bool AccessLog::DecodeSpill(std::string_view bytes, std::vector<AccessLogEntry>& rows) {
    using platform::SpillText;
    std::size_t at = 0;
    if (!SpillText::Kind(bytes, at, kSpillKind)) {
        return false;
    }
    std::vector<std::string> fields;
    while (at < bytes.size()) {
        // The size is tested before fields[0] is used. The table name is checked again because it
        // comes from a file and ends up in SQL text.
        if (!SpillText::Record(bytes, at, fields) || fields.size() != kSpillFields || !ValidTable(fields[0])) {
            return false;
        }
        long long numbers[6];
        // Positions of the numeric fields in the order numbers receives them: numbers[0] is field
        // 2, the time, and numbers[2] is field 5, because field 4 is the server's address and
        // stays text.
        constexpr std::size_t numbered[6] = {2, 3, 5, 6, 7, 8};
        if (!SpillText::Numbers(fields, numbered, numbers)) {
            return false;
        }
        AccessLogEntry row;
        row.table = std::move(fields[0]);
        row.clientHost = std::move(fields[1]);
        row.logTime = static_cast<std::time_t>(numbers[0]);
        row.serverNumber = static_cast<long>(numbers[1]);
        row.serverIp = std::move(fields[4]);
        row.processingMilliseconds = numbers[2];
        row.bytesReceived = numbers[3];
        row.bytesSent = numbers[4];
        row.status = static_cast<int>(numbers[5]);
        row.operation = std::move(fields[9]);
        row.target = std::move(fields[10]);
        row.parameters = std::move(fields[11]);
        rows.push_back(std::move(row));
    }
    return !rows.empty();
}

// Inserts a spill file's rows table by table, each table in its own transaction, so a file may be
// half written when a later table has to wait. The next try then gets WrittenBefore for the
// finished tables and writes the rest.
platform::Spill<AccessLogEntry>::Back AccessLog::WriteBack(std::vector<AccessLogEntry>& rows, const std::string& name,
                                                           std::string& why) {
    using Back = platform::Spill<AccessLogEntry>::Back;
    std::map<std::string, std::vector<const AccessLogEntry*>> tables;
    for (const AccessLogEntry& row : rows) {
        tables[row.table].push_back(&row);
    }
    Back back = Back::Written;
    std::size_t done = 0;
    for (const auto& [table, tableRows] : tables) {
        std::string failure;
        // The marker joins file and table: rows for wq_3 and wq_4 in a file "f" get "f#wq_3" and
        // "f#wq_4", so one table's success does not mark the other as written.
        switch (WriteTable(*backLink_, table, tableRows, failure, name + "#" + table)) {
        case Outcome::Written:
            written_ += tableRows.size();
            Handled(tableRows.size());
            done += tableRows.size();
            break;
        case Outcome::WrittenBefore:
            // Not passed to Handled: the try that wrote these rows is the one that counts them.
            // They still belong to done, so that a refusal below does not settle them either.
            done += tableRows.size();
            break;
        case Outcome::Wait:
            why = failure;
            // The loop goes on, since another table may still take its rows.
            back = Back::Wait; // (the tables written stay written: their rows in spillbatches say so)
            break;
        case Outcome::Failed:
            why = failure;
            // Covers this table, those that wait and those not reached yet. With 10 rows in the
            // file and 4 done, 6 are settled here.
            Handled(rows.size() - done); // kept in the rejected file, not waited for
            return Back::Refused;
        }
    }
    return back;
}

// Writes one table's rows in one transaction and tells the caller what to do with them: Written
// and WrittenBefore need no more work, Wait means try later, Failed means give up. Failure is
// filled for the last two. A non-empty marker makes the insert happen once, even over a restart.
AccessLog::Outcome AccessLog::WriteTable(Link& link, const std::string& table,
                                         const std::vector<const AccessLogEntry*>& rows, std::string& failure,
                                         const std::string& marker) {
    platform::Connection& connection = link.connection;
    // Called on each error path, so that no half-done transaction is left on the link and the next
    // use opens a connection anew. Its own errors are swallowed: the first error is the one to
    // report.
    auto close = [&connection] {
        try {
            if (connection.IsOpen()) {
                connection.Close(); // a pooled connection is reset on its way back, which rolls back
            }
        } catch (...) {
        }
    };
    // Other errors get a second try on a new connection, as the old one may have been dropped
    // while idle. A missing table and errors worth waiting out return at once.
    for (int attempt = 1;; ++attempt) {
        try {
            if (!connection.IsOpen()) {
                connection.Open(connectionString_);
                link.statementBytes = platform::MultiRowInsert::Limit(connection);
            }
            // Both helpers end with a comma, so a row is built by appending alone; its last comma
            // is turned into the closing bracket at the end.
            auto text = [&](std::string& out, std::string_view value) {
                out += '\'';
                out += connection.EscapeString(value);
                out += "',";
            };
            auto number = [](std::string& out, std::int64_t value) {
                out += std::to_string(value);
                out += ',';
            };
            const std::string machine = "'" + connection.EscapeString(machine_) + "',";
            // The marker and the rows are committed together: after a crash either both are there
            // or neither is.
            connection.Execute("START TRANSACTION");
            if (!marker.empty()) {
                const std::string remember =
                    "INSERT INTO wq_logs.spillbatches (name) VALUES ('" + connection.EscapeString(marker) + "')";
                try {
                    connection.Execute(remember);
                } catch (const Error& e) {
                    // The name is the primary key, so a duplicate means that this file's rows for
                    // the table were committed earlier.
                    if (e.Number() == 1062) {
                        throw AlreadyWritten{};
                    }
                    if (e.Number() != 1146) {
                        throw;
                    }
                    // The marker table is made on first need. CREATE TABLE commits implicitly in
                    // MySQL, so the transaction is ended before it and a new one begun after it,
                    // in which the marker is inserted again.
                    connection.Execute("ROLLBACK");
                    connection.Execute("CREATE TABLE IF NOT EXISTS wq_logs.spillbatches (name VARCHAR(120) NOT NULL "
                                       "PRIMARY KEY, written DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP) "
                                       "ENGINE=InnoDB");
                    connection.Execute("START TRANSACTION");
                    connection.Execute(remember);
                }
                // Rows of files written back long ago: files go back oldest first, so theirs are gone; a day's
                // margin keeps those another process is writing back now.
                connection.Execute("DELETE FROM wq_logs.spillbatches WHERE written < NOW() - INTERVAL 1 DAY");
            }
            platform::MultiRowInsert insert(connection,
                                            "INSERT INTO wq_logs." + table +
                                                " (ClientHost, username, LogTime, service, machine, serverip, "
                                                "processingtime, bytesrecvd, bytessent, servicestatus, win32status, "
                                                "operation, target, parameters) VALUES ",
                                            link.statementBytes, link.text);
            std::time_t timeOf = -1;
            std::string timeText;
            for (const AccessLogEntry* entry : rows) {
                if (entry->logTime != timeOf) { // the rows of one second share their time's text
                    timeOf = entry->logTime;
                    // The text is kept with its quotes and comma, ready to append. Reuse works for
                    // neighbouring rows of the same second; a row with another time builds it
                    // anew.
                    timeText.clear();
                    text(timeText, HttpDate::LocalDateTime(entry->logTime));
                }
                // One buffer for all rows, overwritten in the next round, so insert.Add has to be
                // finished with it when it returns.
                std::string& row = link.row;
                row = "(";
                text(row, entry->clientHost);
                row += "'-',";
                row += timeText;
                // Server number 3 is written as W3SVC3.
                text(row, "W3SVC" + std::to_string(entry->serverNumber));
                row += machine;
                text(row, entry->serverIp);
                number(row, entry->processingMilliseconds);
                number(row, entry->bytesReceived);
                number(row, entry->bytesSent);
                number(row, entry->status);
                row += "0,";
                text(row, entry->operation);
                // Cut first and escaped afterwards: the column limit applies to the stored
                // characters, and a cut through escaped text could split an escape.
                text(row, CutToCharacters(entry->target, kColumnLength));
                text(row,
                     entry->parameters.empty() ? std::string("-") : CutToCharacters(entry->parameters, kColumnLength));
                row.back() = ')';
                insert.Add(row);
            }
            // Must come before the COMMIT, so that rows still gathered in the insert belong to the
            // transaction.
            insert.Run();
            connection.Execute("COMMIT");
            return Outcome::Written;
        } catch (const AlreadyWritten&) {
            close(); // (rolls back)
            return Outcome::WrittenBefore;
        } catch (const Error& e) {
            close();
            // A missing table will not appear by trying again, so its rows are given up at the
            // first attempt.
            if (e.Number() == 1146) {
                failure = "the access log table wq_logs." + table + " does not exist";
                ReportLimited("missing " + table, "The access log table wq_logs." + table +
                                                      " does not exist; the requests of its site are not logged.");
                return Outcome::Failed;
            }
            failure = "wq_logs." + table + ": " + e.Description();
            // The rows stay with the caller, which tries them again later, so an outage delays
            // them instead of using up the two attempts.
            if (platform::MultiRowInsert::MayWaitOut(e.Number())) { // (the statistics may hold the table)
                ReportLimited("connection", "The access log waits to write its rows: " + e.Description());
                return Outcome::Wait;
            }
            if (attempt == 2) {
                ReportLimited("failed " + table,
                              "The access log could not write into wq_logs." + table + ": " + e.Description());
                return Outcome::Failed;
            }
        } catch (const std::exception& e) {
            close();
            failure = "wq_logs." + table + ": " + e.what();
            if (attempt == 2) {
                ReportLimited("failed " + table,
                              "The access log could not write into wq_logs." + table + ": " + e.what());
                return Outcome::Failed;
            }
        }
    }
}

} // namespace wq::host
