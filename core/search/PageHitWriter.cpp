#include "core/search/PageHitWriter.h"

#include "core/common/Common.h"
#include "core/request/data/CachedReadsOnly.h"
#include "core/search/Performance.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/MultiRowInsert.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"

#include <algorithm>
#include <atomic>
#include <charconv>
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
// The language id and access type PageHit records every hit with.
constexpr std::string_view kLanguageAndAccess = "1,1,";

// The hit rows' columns: childid and eventid are 0, their default, in every hit row; link text, link query string
// and referer are named only when a hit of the statement has one (the default is the empty text the others have).
constexpr std::string_view kHitColumns = " (servername, featureid, navigationid, parentid, userid, ipaddress, "
                                         "ancestors, integer_value, memo_value, languageid, accesstype, hittime";
constexpr std::string_view kRollUpColumns = " (servername, featureid, navigationid, parentid, childid, userid, "
                                            "ipaddress, languageid, accesstype, hittime, eventid, ancestors) VALUES ";

// The hit's month table has to be made: the batch is rolled back, the table declared outside any transaction
// (a definition would commit it) and the batch written again.
struct MissingTable {
    std::string table;
    bool spillBatches = false; // the site's table of the spill files written
};
// The spill file's hits of the site are in the table already (written before a crash kept the file).
struct AlreadyWritten {};

constexpr std::string_view kSpillKind = "wendquill page hits 1";
constexpr std::size_t kSpillFields = 14;

std::string SpillBatchesDeclaration(const std::string& database) {
    return "CREATE TABLE IF NOT EXISTS " + database +
           "spillbatches (name VARCHAR(120) NOT NULL PRIMARY KEY, written DATETIME NOT NULL DEFAULT "
           "CURRENT_TIMESTAMP) ENGINE=InnoDB";
}

// The rows of spill files written back long ago. A row is needed only while its file may still wait in the spill
// folder (committed, the process gone before it removed the file); files are written back oldest first, so by the
// time another file's row is written those files are gone. A day's margin keeps the rows of files another process
// is writing back right now.
std::string PruneSpillBatches(const std::string& database) {
    return "DELETE FROM " + database + "spillbatches WHERE written < NOW() - INTERVAL 1 DAY";
}

} // namespace

struct PageHitWriter::Link {
    platform::Connection connection;
    // what the server takes: the statement size, and whether a multi-row insert's ids are consecutive (spaced by
    // the increment)
    std::size_t statementBytes = 0;
    std::int64_t idIncrement = 1;
    bool consecutiveIds = true;
    std::string hitText, rollUpText, row; // kept for their room
};

PageHitWriter::PageHitWriter(std::string connectionString, Reporter report, std::string spillFolder)
    : connectionString_(std::move(connectionString)), report_(std::move(report)), queue_(kBound, kBatch),
      losses_(kReportInterval) {
    if (!spillFolder.empty()) {
        try {
            backLink_ = std::make_unique<Link>();
            spill_ = std::make_unique<platform::Spill<Hit>>(
                std::move(spillFolder), queue_, kSpillAbove, &PageHitWriter::EncodeSpill, &PageHitWriter::DecodeSpill,
                [this](std::vector<Hit>& hits, const std::string& name, std::string& why) {
                    return WriteBack(hits, name, why);
                },
                [this](std::size_t count, const std::string& why) { Lose(count, why); },
                [this](const std::string& description) {
                    if (report_) {
                        report_(description);
                    }
                });
        } catch (const std::exception& e) {
            if (report_) {
                report_(std::string("The page hits cannot spill to the disk: ") + e.what());
            }
        }
    }
    for (std::size_t i = 0; i < kThreads; ++i) {
        threads_.emplace_back([this, i] { Run(i == 0); });
    }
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
    switch (queue_.Add(std::move(hit))) {
    case platform::BatchQueue<Hit>::Added::Queued:
        received_.fetch_add(1, std::memory_order_relaxed);
        return true;
    case platform::BatchQueue<Hit>::Added::Full:
        received_.fetch_add(1, std::memory_order_relaxed);
        Lose(1, "more than " + std::to_string(kBound) + " waited to be written" +
                    (spill_ ? std::string(" (the spill to the disk did not keep up)") : std::string()));
        return false;
    case platform::BatchQueue<Hit>::Added::Stopped:
        break;
    }
    return false; // the host uninstalls its writer before it stops it
}

void PageHitWriter::Stop() {
    queue_.Stop();
    if (spill_) {
        spill_->Stop(); // the files that wait are written back at the next start
    }
    for (auto& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    ReportLost(true);
}

std::size_t PageHitWriter::SpillFiles() const {
    return spill_ ? spill_->Files() : 0;
}

void PageHitWriter::EncodeSpill(const std::vector<Hit>& hits, std::string& bytes) {
    using platform::SpillText;
    SpillText::Begin(bytes, kSpillKind);
    char number[64];
    for (const Hit& hit : hits) {
        for (const long value : {hit.siteId, hit.featureId, hit.navigationId, hit.parentId}) {
            SpillText::Field(bytes, std::to_string(value));
        }
        SpillText::Field(bytes, hit.ancestors);
        SpillText::Field(bytes, std::to_string(hit.userId));
        SpillText::Field(bytes, hit.serverName);
        SpillText::Field(bytes, hit.ipAddress);
        SpillText::Field(bytes, hit.referer);
        SpillText::Field(bytes, std::to_string(hit.integerValue));
        SpillText::Field(bytes, hit.memoValue);
        SpillText::Field(bytes, hit.linkText);
        SpillText::Field(bytes, hit.linkQueryString);
        const auto end = std::to_chars(number, number + sizeof number, hit.time.value).ptr; // exact, shortest
        SpillText::Field(bytes, std::string_view(number, static_cast<std::size_t>(end - number)));
        SpillText::EndRecord(bytes);
    }
}

bool PageHitWriter::DecodeSpill(std::string_view bytes, std::vector<Hit>& hits) {
    using platform::SpillText;
    std::size_t at = 0;
    if (!SpillText::Kind(bytes, at, kSpillKind)) {
        return false;
    }
    std::vector<std::string> fields;
    while (at < bytes.size()) {
        if (!SpillText::Record(bytes, at, fields) || fields.size() != kSpillFields) {
            return false;
        }
        Hit hit;
        long long numbers[6];
        constexpr std::size_t numbered[6] = {0, 1, 2, 3, 5, 9};
        if (!SpillText::Numbers(fields, numbered, numbers)) {
            return false;
        }
        hit.siteId = static_cast<long>(numbers[0]);
        hit.featureId = static_cast<long>(numbers[1]);
        hit.navigationId = static_cast<long>(numbers[2]);
        hit.parentId = static_cast<long>(numbers[3]);
        hit.ancestors = std::move(fields[4]);
        hit.userId = static_cast<long>(numbers[4]);
        hit.serverName = std::move(fields[6]);
        hit.ipAddress = std::move(fields[7]);
        hit.referer = std::move(fields[8]);
        hit.integerValue = static_cast<long>(numbers[5]);
        hit.memoValue = std::move(fields[10]);
        hit.linkText = std::move(fields[11]);
        hit.linkQueryString = std::move(fields[12]);
        const std::string& time = fields[13];
        const auto parsed = std::from_chars(time.data(), time.data() + time.size(), hit.time.value);
        if (parsed.ec != std::errc() || parsed.ptr != time.data() + time.size() || hit.time.value == 0 ||
            hit.siteId < 1) {
            return false;
        }
        hits.push_back(std::move(hit));
    }
    return !hits.empty();
}

platform::Spill<PageHitWriter::Hit>::Back PageHitWriter::WriteBack(std::vector<Hit>& hits, const std::string& name,
                                                                 std::string& why) {
    using Back = platform::Spill<Hit>::Back;
    std::map<long, std::vector<const Hit*>> sites;
    for (const Hit& hit : hits) {
        sites[hit.siteId].push_back(&hit);
    }
    Back back = Back::Written;
    for (const auto& [siteId, siteHits] : sites) {
        std::string failure;
        switch (WriteSite(*backLink_, siteHits, failure, name + "#" + std::to_string(siteId))) {
        case Outcome::Written:
            written_ += siteHits.size();
            break;
        case Outcome::WrittenBefore:
            break;
        case Outcome::ConnectionLost:
            why = failure;
            back = Back::Wait; // (the sites written stay written: their rows in spillbatches say so)
            break;
        case Outcome::Failed:
            why = failure;
            return Back::Refused;
        }
    }
    return back;
}

std::uint64_t PageHitWriter::Received() const {
    return received_.load();
}

std::uint64_t PageHitWriter::Written() const {
    return written_.load();
}

std::uint64_t PageHitWriter::NotKept() const {
    return losses_.Total();
}

void PageHitWriter::Lose(std::size_t count, const std::string& why) {
    losses_.Add(count, why);
}

void PageHitWriter::ReportLost(bool force) {
    if (const auto lost = losses_.Due(force); lost && report_) {
        report_(std::to_string(lost->count) + " page hits were not recorded (the last: " + lost->why + ")");
    }
}

void PageHitWriter::Run(bool main) {
    Link link;
    queue_.Serve(
        main, kRetryInterval, [&](std::vector<Hit>& round, bool lastTry) { WriteRound(link, round, lastTry); },
        [this] { ReportLost(false); });
}

void PageHitWriter::WriteRound(Link& link, std::vector<Hit>& hits, bool lastTry) {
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
        switch (WriteSite(link, siteHits, failure)) {
        case Outcome::Written:
            written_ += siteHits.size();
            break;
        case Outcome::WrittenBefore: // (only a spill file's)
            break;
        case Outcome::ConnectionLost:
            if (lastTry) {
                if (spill_) { // kept for the next start
                    std::vector<Hit> left;
                    for (const Hit* hit : siteHits) {
                        left.push_back(*hit);
                    }
                    spill_->Keep(left);
                } else {
                    Lose(siteHits.size(), failure);
                }
            } else {
                waitingSites.push_back(siteId);
            }
            break;
        case Outcome::Failed:
            Lose(siteHits.size(), failure);
            break;
        }
    }
    if (waitingSites.empty()) {
        hits.clear(); // keeps its room for the next round
        return;
    }
    std::vector<Hit> kept;
    for (Hit& hit : hits) {
        if (std::find(waitingSites.begin(), waitingSites.end(), hit.siteId) != waitingSites.end()) {
            kept.push_back(std::move(hit));
        }
    }
    hits = std::move(kept);
}

PageHitWriter::Outcome PageHitWriter::WriteSite(Link& link, const std::vector<const Hit*>& hits, std::string& failure,
                                                const std::string& marker) {
    const std::string site = "site " + std::to_string(hits.front()->siteId) + ": ";
    auto closeConnection = [&link] {
        try {
            if (link.connection.IsOpen()) {
                link.connection.Close(); // a pooled connection is reset on its way back, which rolls back
            }
        } catch (...) {
        }
    };
    int attempts = 0;
    int tablesMade = 0;
    for (;;) {
        try {
            if (!link.connection.IsOpen()) {
                link.connection.Open(connectionString_);
                link.statementBytes = platform::MultiRowInsert::Limit(link.connection);
                auto facts = link.connection.Execute("SELECT @@auto_increment_increment, @@innodb_autoinc_lock_mode");
                link.idIncrement = std::max<std::int64_t>(1, platform::CLng(facts->Fields()[std::size_t{0}].Value()));
                // "interleaved" hands a multi-row insert's ids out between those of other sessions
                link.consecutiveIds = platform::CLng(facts->Fields()[std::size_t{1}].Value()) != 2;
            }
            try {
                InsertSite(link, hits, marker);
                return Outcome::Written;
            } catch (const AlreadyWritten&) {
                link.connection.Execute("ROLLBACK");
                return Outcome::WrittenBefore;
            } catch (const MissingTable& missing) {
                if (++tablesMade > 12) { // each month of the batch at most once; a table that will not stay
                    failure = site + "the table " + missing.table + " cannot be made";
                    return Outcome::Failed;
                }
                link.connection.Execute("ROLLBACK");
                link.connection.Execute(missing.spillBatches
                                            ? SpillBatchesDeclaration(missing.table)
                                            : Performance::PageHitTableDeclaration(missing.table));
            }
        } catch (const Error& e) {
            failure = site + e.Description();
            closeConnection();
            if (platform::MultiRowInsert::MayWaitOut(e.Number())) {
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

void PageHitWriter::InsertSite(Link& link, const std::vector<const Hit*>& hits, const std::string& marker) {
    platform::Connection& connection = link.connection;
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

    // What many hits share is made once: the time's text of each second, the escaped server name and address, and
    // each route's texts (the hit row's ancestors, then each roll-up row's nodes and ancestors).
    double stampOf = -1;
    std::string stamp;
    auto timeText = [&](platform::Date time) -> const std::string& {
        if (time.value != stampOf) {
            stampOf = time.value;
            stamp = "'" + Common::SqlDateTime(platform::Variant(time)) + "',";
        }
        return stamp;
    };
    auto quoted = [&connection](std::string_view value) { return "'" + connection.EscapeString(value) + "',"; };
    struct Repeated {
        std::string_view value;
        std::string text;
    };
    Repeated server, address;
    auto repeated = [&](Repeated& last, const std::string& value) -> const std::string& {
        if (last.text.empty() || last.value != value) {
            last.value = value;
            last.text = quoted(value);
        }
        return last.text;
    };
    struct RouteTexts {
        std::string hitAncestors;
        std::vector<std::pair<std::string, std::string>> rollUps; // "node,parent,child," and "'ancestors')"
    };
    std::map<std::pair<std::string_view, long>, RouteTexts> routes;
    auto routeOf = [&](const Hit& hit) -> const RouteTexts& {
        auto [at, made] = routes.try_emplace({hit.ancestors, hit.navigationId});
        if (made) {
            at->second.hitAncestors = quoted(Performance::HitRowAncestors(hit.ancestors, hit.navigationId));
            for (const auto& rollUp : Performance::RollUpRows(hit.ancestors, hit.navigationId)) {
                std::string ancestors = quoted(rollUp.ancestors);
                ancestors.back() = ')';
                at->second.rollUps.emplace_back(std::to_string(rollUp.navigationId) + "," +
                                                    std::to_string(rollUp.parentId) + "," +
                                                    std::to_string(rollUp.childId) + ",",
                                                std::move(ancestors));
            }
        }
        return at->second;
    };
    auto number = [](std::string& out, std::int64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
        out += ',';
    };

    connection.Execute("START TRANSACTION");
    if (!marker.empty()) {
        try {
            connection.Execute("INSERT INTO " + database + "spillbatches (name) VALUES ('" +
                               connection.EscapeString(marker) + "')");
        } catch (const Error& e) {
            if (e.Number() == 1062) {
                throw AlreadyWritten{};
            }
            if (e.Number() == 1146) {
                throw MissingTable{database, true};
            }
            throw;
        }
        connection.Execute(PruneSpillBatches(database));
    }
    std::vector<std::int64_t> ids;
    std::string& row = link.row;
    for (const auto& [table, tableHits] : tables) {
        // ---- the hit rows, and the id each got (consecutive within a statement, spaced by the increment)
        bool linkText = false, linkQuery = false, referer = false;
        for (const Hit* hit : tableHits) {
            linkText = linkText || !hit->linkText.empty();
            linkQuery = linkQuery || !hit->linkQueryString.empty();
            referer = referer || !hit->referer.empty();
        }
        const std::string columns = std::string(kHitColumns) + (linkText ? ", linktext" : "") +
                                    (linkQuery ? ", linkquerystring" : "") + (referer ? ", referer" : "") + ") VALUES ";
        ids.assign(tableHits.size(), 0);
        platform::MultiRowInsert hitRows(connection, "INSERT INTO " + table + columns, link.statementBytes,
                                         link.hitText);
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
                ids[end - count + i] = id + static_cast<std::int64_t>(i) * link.idIncrement;
            }
        };
        for (std::size_t i = 0; i < tableHits.size(); ++i) {
            const Hit& hit = *tableHits[i];
            row = "(";
            row += repeated(server, hit.serverName);
            number(row, hit.featureId);
            number(row, hit.navigationId);
            number(row, hit.parentId);
            number(row, hit.userId);
            row += repeated(address, hit.ipAddress);
            row += routeOf(hit).hitAncestors;
            number(row, hit.integerValue);
            row += quoted(hit.memoValue);
            row += kLanguageAndAccess;
            row += timeText(hit.time);
            if (linkText) {
                row += quoted(hit.linkText);
            }
            if (linkQuery) {
                row += quoted(hit.linkQueryString);
            }
            if (referer) {
                row += quoted(platform::Left(hit.referer, Performance::kRefererLength));
            }
            row.back() = ')';
            // without consecutive ids every hit row is a statement of its own
            if (hitRows.Full(row.size()) || (!link.consecutiveIds && hitRows.Rows() > 0)) {
                runHitRows(i);
            }
            hitRows.Append(row);
        }
        runHitRows(tableHits.size());

        // ---- the roll-up rows, each naming its hit row
        platform::MultiRowInsert rollUps(connection, "INSERT INTO " + table + std::string(kRollUpColumns),
                                         link.statementBytes, link.rollUpText);
        for (std::size_t i = 0; i < tableHits.size(); ++i) {
            const Hit& hit = *tableHits[i];
            for (const auto& [nodes, ancestors] : routeOf(hit).rollUps) {
                row = "(";
                row += repeated(server, hit.serverName);
                number(row, hit.featureId);
                row += nodes;
                number(row, hit.userId);
                row += repeated(address, hit.ipAddress);
                row += kLanguageAndAccess;
                row += timeText(hit.time);
                number(row, ids[i]);
                row += ancestors;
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
