#include "core/search/PageHitWriter.h"

#include "core/common/Common.h"
#include "core/request/data/CachedReadsOnly.h"
#include "core/search/Performance.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>

namespace wq {

namespace {

std::mutex& InstalledMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<PageHitWriter>& InstalledWriter() {
    static std::shared_ptr<PageHitWriter> writer;
    return writer;
}
// Moves on with every Install, so that each thread may keep the writer it was handed last without taking the lock
// every visit would share.
std::atomic<std::uint64_t>& InstalledVersion() {
    static std::atomic<std::uint64_t> version{1};
    return version;
}

constexpr auto kReportInterval = std::chrono::minutes(1);
constexpr auto kRetryInterval = std::chrono::seconds(1);
// A statement stays this far below the server's packet limit, and below 16 MB whatever the limit.
constexpr std::size_t kPacketMargin = 64 * 1024;
constexpr std::size_t kLargestStatement = 16 * 1024 * 1024;
// The language id and access type PageHit records every hit with.
constexpr std::string_view kLanguageAndAccess = "1,1,";

constexpr std::string_view kHitColumns =
    " (servername, featureid, navigationid, parentid, childid, userid, ipaddress, ancestors, integer_value, "
    "memo_value, linktext, linkquerystring, referer, languageid, accesstype, hittime, eventid) VALUES ";
constexpr std::string_view kRollUpColumns = " (servername, featureid, navigationid, parentid, childid, userid, "
                                            "ipaddress, languageid, accesstype, hittime, eventid, ancestors) VALUES ";

// A failure the batch may wait out: the connection went, or a lock on the table did not come in time.
bool Transient(long number) {
    return number >= 2000 || number == 1205 || number == 1213 || number == 1053 || number == 1927;
}

// The hit's month table has to be made: the batch is rolled back, the table declared outside any transaction
// (a definition would commit it) and the batch written again.
struct MissingTable {
    std::string table;
};

// The rows of one multi-row INSERT, run before a row would take it past its limit.
class Statement {
public:
    Statement(platform::Connection& connection, std::string head, std::size_t limit)
        : connection_(connection), head_(std::move(head)), limit_(limit) {}
    // Whether the rows held leave no room for one of `rowBytes` more.
    bool Full(std::size_t rowBytes) const { return rows_ > 0 && text_.size() + 1 + rowBytes > limit_; }
    void Add(std::string_view row) {
        if (rows_ == 0) {
            text_ = head_;
        } else {
            text_ += ',';
        }
        text_ += row;
        ++rows_;
    }
    // Runs the rows held; the id of the first (0 when none was held).
    std::int64_t Run() {
        if (rows_ == 0) {
            return 0;
        }
        rows_ = 0;
        connection_.Execute(text_);
        return connection_.InsertId();
    }
    std::size_t Rows() const noexcept { return rows_; }

private:
    platform::Connection& connection_;
    std::string head_;
    std::size_t limit_;
    std::string text_;
    std::size_t rows_ = 0;
};

} // namespace

PageHitWriter::PageHitWriter(std::string connectionString, Reporter report)
    : connectionString_(std::move(connectionString)), report_(std::move(report)),
      connection_(std::make_unique<platform::Connection>()), lastReport_(std::chrono::steady_clock::now()) {
    thread_ = std::thread([this] { Run(); });
}

PageHitWriter::~PageHitWriter() {
    Stop();
}

bool PageHitWriter::Add(Hit hit) {
    // A page answered on cached reads only hands its hit on once its answer stands (and never when it does not).
    if (CachedReadsOnly::Active()) {
        return CachedReadsOnly::Defer([hit = std::move(hit)]() mutable {
            if (const auto writer = Installed()) {
                writer->Add(std::move(hit));
            }
        });
    }
    if (hit.time.value == 0) {
        hit.time = platform::Now();
    }
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            return false; // the host uninstalls its writer before it stops it
        }
        ++received_;
        if (waiting_.size() >= kBound) {
            ++notKept_;
            lastLoss_ = "more than " + std::to_string(kBound) + " waited to be written";
            return false;
        }
        waiting_.push_back(std::move(hit));
        wake = idle_;
        idle_ = false;
    }
    if (wake) {
        changed_.notify_one();
    }
    return true;
}

void PageHitWriter::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
    ReportLost(true);
}

std::uint64_t PageHitWriter::Received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

std::uint64_t PageHitWriter::Written() const {
    const std::lock_guard lock(mutex_);
    return written_;
}

std::uint64_t PageHitWriter::NotKept() const {
    const std::lock_guard lock(mutex_);
    return notKept_;
}

void PageHitWriter::Lose(std::size_t count, const std::string& why) {
    const std::lock_guard lock(mutex_);
    notKept_ += count;
    lastLoss_ = why;
}

void PageHitWriter::ReportLost(bool force) {
    std::uint64_t lost = 0;
    std::string why;
    {
        const std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (notKept_ == notKeptReported_ || (!force && now - lastReport_ < kReportInterval)) {
            return;
        }
        lost = notKept_ - notKeptReported_;
        notKeptReported_ = notKept_;
        lastReport_ = now;
        why = lastLoss_;
    }
    if (report_) {
        report_(std::to_string(lost) + " page hits were not recorded (the last: " + why + ")");
    }
}

void PageHitWriter::Run() {
    std::vector<Hit> round; // hits taken, and those of sites whose connection failed, tried again
    for (;;) {
        bool stopping = false;
        {
            std::unique_lock lock(mutex_);
            if (round.empty()) {
                idle_ = true;
                changed_.wait_for(lock, std::chrono::seconds(10), [this] { return stopping_ || !waiting_.empty(); });
                idle_ = false;
            } else {
                changed_.wait_for(lock, kRetryInterval, [this] { return stopping_; });
            }
            stopping = stopping_;
            while (round.size() < kBatch && !waiting_.empty()) {
                round.push_back(std::move(waiting_.front()));
                waiting_.pop_front();
            }
        }
        if (round.empty()) {
            if (stopping) {
                return;
            }
        } else {
            WriteRound(round, stopping);
        }
        ReportLost(false);
    }
}

void PageHitWriter::WriteRound(std::vector<Hit>& hits, bool lastTry) {
    // the hits of each site, in the order they came
    std::map<long, std::vector<const Hit*>> sites;
    for (const Hit& hit : hits) {
        sites[hit.siteId].push_back(&hit);
    }
    std::vector<long> waitingSites;
    for (const auto& [siteId, siteHits] : sites) {
        if (siteId < 1) {
            Lose(siteHits.size(), "a hit without a site database");
            continue;
        }
        std::string failure;
        switch (WriteSite(siteHits, failure)) {
        case Outcome::Written: {
            const std::lock_guard lock(mutex_);
            written_ += siteHits.size();
            break;
        }
        case Outcome::ConnectionLost:
            if (lastTry) {
                Lose(siteHits.size(), failure);
            } else {
                waitingSites.push_back(siteId);
            }
            break;
        case Outcome::Failed:
            Lose(siteHits.size(), failure);
            break;
        }
    }
    std::vector<Hit> kept;
    for (Hit& hit : hits) {
        if (std::find(waitingSites.begin(), waitingSites.end(), hit.siteId) != waitingSites.end()) {
            kept.push_back(std::move(hit));
        }
    }
    hits = std::move(kept);
}

PageHitWriter::Outcome PageHitWriter::WriteSite(const std::vector<const Hit*>& hits, std::string& failure) {
    const std::string site = "site " + std::to_string(hits.front()->siteId) + ": ";
    auto closeConnection = [this] {
        try {
            if (connection_->IsOpen()) {
                connection_->Close(); // a pooled connection is reset on its way back, which rolls back
            }
        } catch (...) {
        }
    };
    int attempts = 0;
    int tablesMade = 0;
    for (;;) {
        try {
            if (!connection_->IsOpen()) {
                connection_->Open(connectionString_);
                auto facts = connection_->Execute(
                    "SELECT @@max_allowed_packet, @@auto_increment_increment, @@innodb_autoinc_lock_mode");
                const auto packet = static_cast<std::size_t>(platform::CDbl(facts->Fields()[std::size_t{0}].Value()));
                statementBytes_ = std::min(packet > 2 * kPacketMargin ? packet - kPacketMargin : packet / 2,
                                           kLargestStatement);
                idIncrement_ = std::max<std::int64_t>(1, platform::CLng(facts->Fields()[std::size_t{1}].Value()));
                // "interleaved" hands a multi-row insert's ids out between those of other sessions
                consecutiveIds_ = platform::CLng(facts->Fields()[std::size_t{2}].Value()) != 2;
            }
            InsertSite(hits);
            return Outcome::Written;
        } catch (const MissingTable& missing) {
            try {
                connection_->Execute("ROLLBACK");
                connection_->Execute(Performance::PageHitTableDeclaration(missing.table));
            } catch (const Error& e) {
                failure = site + e.Description();
                closeConnection();
                if (Transient(e.Number())) {
                    return Outcome::ConnectionLost;
                }
                if (++attempts == 2) {
                    return Outcome::Failed;
                }
            }
            if (++tablesMade > 12) { // each month of the batch at most once; a table that will not stay
                failure = site + "the table " + missing.table + " cannot be made";
                return Outcome::Failed;
            }
        } catch (const Error& e) {
            failure = site + e.Description();
            closeConnection();
            if (Transient(e.Number())) {
                return Outcome::ConnectionLost;
            }
            if (++attempts == 2) {
                return Outcome::Failed;
            }
        } catch (const std::exception& e) {
            failure = site + e.what();
            closeConnection();
            if (++attempts == 2) {
                return Outcome::Failed;
            }
        }
    }
}

void PageHitWriter::InsertSite(const std::vector<const Hit*>& hits) {
    platform::Connection& connection = *connection_;
    // the hits of each month's table, in the order they came
    std::map<std::string, std::vector<const Hit*>> tables;
    const std::string database = "wq_" + std::to_string(hits.front()->siteId) + ".";
    std::int64_t dayOf = std::numeric_limits<std::int64_t>::min();
    std::string monthTable;
    for (const Hit* hit : hits) {
        if (hit->time.DayNumber() != dayOf) { // the name is worked out once a day of hits at most
            dayOf = hit->time.DayNumber();
            monthTable = database + Performance::PageHitTableOf(hit->time);
        }
        tables[monthTable].push_back(hit);
    }
    // the hits of one second share their time's text
    double stampOf = -1;
    std::string stamp;
    auto timeText = [&](platform::Date time) -> const std::string& {
        if (time.value != stampOf) {
            stampOf = time.value;
            stamp = "'" + Common::SqlDateTime(platform::Variant(time)) + "',";
        }
        return stamp;
    };
    auto text = [&connection](std::string& out, std::string_view value) {
        out += '\'';
        out += connection.EscapeString(value);
        out += "',";
    };
    auto number = [](std::string& out, std::int64_t value) {
        out += std::to_string(value);
        out += ',';
    };

    connection.Execute("START TRANSACTION");
    std::vector<std::int64_t> ids;
    std::string row;
    for (const auto& [table, tableHits] : tables) {
        // ---- the hit rows, and the id each got (consecutive within a statement, spaced by the increment)
        ids.assign(tableHits.size(), 0);
        Statement hitRows(connection, "INSERT INTO " + table + std::string(kHitColumns), statementBytes_);
        auto runHitRows = [&](std::size_t end) {
            const std::size_t count = hitRows.Rows();
            std::int64_t id = 0;
            try {
                id = hitRows.Run();
            } catch (const Error& e) {
                if (e.Number() == 1146) {
                    throw MissingTable{table};
                }
                throw;
            }
            for (std::size_t i = 0; i < count; ++i) {
                ids[end - count + i] = id + static_cast<std::int64_t>(i) * idIncrement_;
            }
        };
        for (std::size_t i = 0; i < tableHits.size(); ++i) {
            const Hit& hit = *tableHits[i];
            row = "(";
            text(row, hit.serverName);
            number(row, hit.featureId);
            number(row, hit.navigationId);
            number(row, hit.parentId);
            row += "0,";
            number(row, hit.userId);
            text(row, hit.ipAddress);
            text(row, Performance::HitRowAncestors(hit.ancestors, hit.navigationId));
            number(row, hit.integerValue);
            text(row, hit.memoValue);
            text(row, hit.linkText);
            text(row, hit.linkQueryString);
            text(row, platform::Left(hit.referer, Performance::kRefererLength));
            row += kLanguageAndAccess;
            row += timeText(hit.time);
            row += "0)";
            // without consecutive ids every hit row is a statement of its own
            if (hitRows.Full(row.size()) || (!consecutiveIds_ && hitRows.Rows() > 0)) {
                runHitRows(i);
            }
            hitRows.Add(row);
        }
        runHitRows(tableHits.size());

        // ---- the roll-up rows, each naming its hit row
        Statement rollUps(connection, "INSERT INTO " + table + std::string(kRollUpColumns), statementBytes_);
        for (std::size_t i = 0; i < tableHits.size(); ++i) {
            const Hit& hit = *tableHits[i];
            for (const Performance::RollUpRow& rollUp : Performance::RollUpRows(hit.ancestors, hit.navigationId)) {
                row = "(";
                text(row, hit.serverName);
                number(row, hit.featureId);
                number(row, rollUp.navigationId);
                number(row, rollUp.parentId);
                number(row, rollUp.childId);
                number(row, hit.userId);
                text(row, hit.ipAddress);
                row += kLanguageAndAccess;
                row += timeText(hit.time);
                number(row, ids[i]);
                text(row, rollUp.ancestors);
                row.back() = ')';
                if (rollUps.Full(row.size())) {
                    rollUps.Run();
                }
                rollUps.Add(row);
            }
        }
        rollUps.Run();
    }
    connection.Execute("COMMIT");
}

void PageHitWriter::Install(std::shared_ptr<PageHitWriter> writer) {
    const std::lock_guard lock(InstalledMutex());
    InstalledWriter() = std::move(writer);
    InstalledVersion().fetch_add(1, std::memory_order_acq_rel);
}

std::shared_ptr<PageHitWriter> PageHitWriter::Installed() {
    // The thread's last answer, held weakly so that it keeps no uninstalled writer alive.
    struct Seen {
        std::uint64_t version = 0;
        std::weak_ptr<PageHitWriter> writer;
        bool none = false;
    };
    thread_local Seen seen;
    if (seen.version == InstalledVersion().load(std::memory_order_acquire)) {
        if (seen.none) {
            return nullptr;
        }
        if (auto writer = seen.writer.lock()) {
            return writer;
        }
    }
    const std::lock_guard lock(InstalledMutex());
    auto writer = InstalledWriter();
    seen.version = InstalledVersion().load(std::memory_order_relaxed);
    seen.writer = writer;
    seen.none = !writer;
    return writer;
}

} // namespace wq
