#include "host/AccessLog.h"

#include "host/HttpDate.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"
#include "platform/os/Computer.h"

#include <map>
#include <vector>

namespace wq::host {

namespace {

constexpr std::size_t kRowsPerStatement = 1000;
constexpr std::size_t kColumnLength = 255; // target and parameters are VARCHAR(255)
constexpr auto kReportInterval = std::chrono::minutes(1);

// The first `count` characters of UTF-8 text (never half a character).
std::string CutToCharacters(const std::string& text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == count) {
                return text.substr(0, i);
            }
            ++characters;
        }
    }
    return text;
}

bool KeepsRows(long number) {
    // The connection failed (the rows wait for a new one) or a lock wait ran out (the statistics hold the table).
    return number >= 2000 || number == 1205 || number == 1213;
}

} // namespace

AccessLog::AccessLog(std::string connectionString, ErrorReport& errors, std::chrono::milliseconds interval)
    : connectionString_(std::move(connectionString)), errors_(errors), interval_(interval),
      machine_(platform::Computer::Name()), thread_([this] { Run(); }) {}

AccessLog::~AccessLog() {
    Stop();
}

std::string AccessLog::MaskSecretParameters(std::string_view query) {
    static constexpr std::string_view kSecret = "resettoken=";
    std::string masked;
    std::size_t start = 0;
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

bool AccessLog::ValidTable(const std::string& table) {
    constexpr std::string_view kPrefix = "wq_";
    return table.size() > kPrefix.size() && table.starts_with(kPrefix) &&
           table.find_first_not_of("0123456789", kPrefix.size()) == std::string::npos;
}

void AccessLog::Add(AccessLogEntry entry) {
    bool full = false;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ || queuedTotal_ - handledTotal_ >= kMaxQueued) {
            ++dropped_;
            return;
        }
        queue_.push_back(std::move(entry));
        ++queuedTotal_;
        full = queue_.size() >= kRowsPerStatement;
    }
    if (full) {
        wake_.notify_one();
    }
}

bool AccessLog::Flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = queuedTotal_;
    flushWanted_ = true;
    wake_.notify_one();
    return flushed_.wait_for(lock, timeout, [&] { return handledTotal_ >= target || stopped_; });
}

void AccessLog::Stop() {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    flushed_.notify_all();
}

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
    errors_.Report("AccessLog", description);
}

bool AccessLog::Write(platform::Connection& connection, const std::string& table,
                      const std::deque<AccessLogEntry>& rows) {
    try {
        for (std::size_t start = 0; start < rows.size(); start += kRowsPerStatement) {
            std::string sql = "INSERT INTO wq_logs." + table +
                              " (ClientHost, username, LogTime, service, machine, serverip, processingtime, "
                              "bytesrecvd, bytessent, servicestatus, win32status, operation, target, parameters) "
                              "VALUES ";
            const std::size_t end = std::min(rows.size(), start + kRowsPerStatement);
            for (std::size_t i = start; i < end; ++i) {
                const AccessLogEntry& row = rows[i];
                auto text = [&](const std::string& value) { return "'" + connection.EscapeString(value) + "'"; };
                if (i > start) {
                    sql += ",";
                }
                sql +=
                    "(" + text(row.clientHost) + ",'-'," + text(HttpDate::LocalDateTime(row.logTime)) + "," +
                    text("W3SVC" + std::to_string(row.serverNumber)) + "," + text(machine_) + "," + text(row.serverIp) +
                    "," + std::to_string(row.processingMilliseconds) + "," + std::to_string(row.bytesReceived) + "," +
                    std::to_string(row.bytesSent) + "," + std::to_string(row.status) + ",0," + text(row.operation) +
                    "," + text(CutToCharacters(row.target, kColumnLength)) + "," +
                    text(row.parameters.empty() ? std::string("-") : CutToCharacters(row.parameters, kColumnLength)) +
                    ")";
            }
            connection.Execute(sql);
        }
        return true;
    } catch (const Error& e) {
        if (e.Number() == 1146) {
            ReportLimited("missing " + table, "The access log table wq_logs." + table +
                                                  " does not exist; the requests of its site are not logged.");
            return true;
        }
        if (KeepsRows(e.Number())) {
            if (e.Number() >= 2000 && connection.IsOpen()) {
                connection.Close();
            }
            ReportLimited("connection", "The access log waits to write its rows: " + e.Description());
            return false;
        }
        ReportLimited("failed " + table,
                      "The access log could not write into wq_logs." + table + ": " + e.Description());
        return true;
    } catch (const std::exception& e) {
        ReportLimited("failed " + table,
                      "The access log could not write into wq_logs." + table + ": " + std::string(e.what()));
        return true;
    }
}

void AccessLog::Run() {
    platform::Connection connection;
    std::map<std::string, std::deque<AccessLogEntry>> pending; // by table, waiting to be written
    for (;;) {
        bool stopping = false;
        std::uint64_t dropped = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, interval_,
                           [&] { return stopping_ || flushWanted_ || queue_.size() >= kRowsPerStatement; });
            flushWanted_ = false;
            for (AccessLogEntry& entry : queue_) {
                pending[entry.table].push_back(std::move(entry));
            }
            queue_.clear();
            stopping = stopping_;
            std::swap(dropped, dropped_);
        }
        if (dropped > 0) {
            ReportLimited("dropped", std::to_string(dropped) + " access log rows were dropped: the queue was full.");
        }
        std::uint64_t handled = 0;
        for (auto it = pending.begin(); it != pending.end();) {
            if (!connection.IsOpen()) {
                try {
                    connection.Open(connectionString_);
                } catch (const std::exception& e) {
                    ReportLimited("connection", "The access log cannot reach the database: " + std::string(e.what()));
                    break;
                }
            }
            if (Write(connection, it->first, it->second)) {
                handled += it->second.size();
                it = pending.erase(it);
            } else {
                break;
            }
        }
        if (stopping) {
            // Whatever could not be written by now is given up: the host is going away.
            for (const auto& [table, rows] : pending) {
                handled += rows.size();
            }
            pending.clear();
        }
        {
            const std::lock_guard lock(mutex_);
            handledTotal_ += handled;
        }
        flushed_.notify_all();
        if (stopping) {
            return;
        }
    }
}

} // namespace wq::host
