#pragma once
// The page hits of a host, recorded by threads of their own so that no answer waits for them: PageHit hands the
// writer the values of its hit (while one is installed), and the threads write them in batches, each on a
// connection of its own. A round of a thread takes the oldest hits waiting (at most kBatch; the main thread takes
// whatever waits when it is free, the others join in only while a full batch waits) and writes them, per site, in one
// transaction: the hit rows of each month's table in multi-row INSERTs (each kept under the server's packet limit),
// then the roll-up rows of those hits, each naming its hit row's id, also in multi-row INSERTs. The rows are exactly
// those Performance.InsertPageHit leaves for the same hits one at a time (the same columns and values, the roll-up rows
// from Performance.RollUpRows, the month's table made when an insert finds it missing); only the ids differ.
//
// A site's batch is written whole or not at all: a failure rolls it back; a lost connection keeps the batch and
// tries it again (once a second, and once more at Stop), any other failure is tried once more on a new connection
// and then counted as not kept. At most kBound hits wait, a guard of memory: more are counted as not kept. What is
// not kept is reported once a minute with its count (and at Stop). Stop writes what waits and ends the threads.
//
// With a spill folder, nothing is given up while the database falls behind: beyond kSpillAbove hits waiting, whole
// batches go to files of that folder (platform::Spill), written back in order as the database catches up, and at the
// next start when a stop or a crash left some; what a lost connection leaves unwritten at Stop goes there too. A
// file's hits are written site by site, each site's transaction also writing the row ("<file>#<site>") of the site's
// "spillbatches" table, whose key makes writing the same file a second time (after a crash between the commit and
// the file's deletion) a no-op. Only hits that could not be written to the disk either are counted as not kept.

#include "platform/automation/Date.h"
#include "platform/os/BatchQueue.h"
#include "platform/os/LossCount.h"
#include "platform/os/Spill.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wq {

class PageHitWriter {
public:
    struct Hit {
        long siteId = 0;
        long featureId = 0;
        long navigationId = 0;
        long parentId = 0;
        std::string ancestors;
        long userId = 0;
        std::string serverName;
        std::string ipAddress;
        std::string referer;
        long integerValue = 0;
        std::string memoValue;
        std::string linkText;
        std::string linkQueryString;
        platform::Date time{}; // the local time of the hit; Add takes the time then when it is not set
    };
    // Hits waiting at most (about 40 MB), far above what one round leaves waiting at the page cache's full rate.
    static constexpr std::size_t kBound = 100000;
    // Hits one round of a thread takes at most.
    static constexpr std::size_t kBatch = 10000;
    // Threads writing at once, each on a connection of its own: one connection's statements alone do not keep up
    // with the page cache's full rate.
    static constexpr std::size_t kThreads = 4;
    // Hits waiting in memory beyond which whole batches go to the spill folder.
    static constexpr std::size_t kSpillAbove = kBound / 2;
    using Reporter = std::function<void(std::string_view description)>;

    // `connectionString`: the installation's base connection string; `report` receives the failures; `spillFolder`:
    // where batches beyond kSpillAbove go ("" for none: they are counted as not kept beyond kBound).
    PageHitWriter(std::string connectionString, Reporter report, std::string spillFolder = {});
    PageHitWriter(const PageHitWriter&) = delete;
    PageHitWriter& operator=(const PageHitWriter&) = delete;
    ~PageHitWriter();

    // Queues the hit; false when the writer has stopped, or (counted as not kept) when kBound hits wait already. On
    // a thread trying cached reads only (CachedReadsOnly), the hit waits for the try's Commit and goes to the writer
    // installed then (true).
    bool Add(Hit hit);
    // Writes what waits, then ends the thread. A second call does nothing.
    void Stop();
    // Hits handed to Add while the writer ran (kept or not).
    std::uint64_t Received() const;
    // Hits whose rows were committed.
    std::uint64_t Written() const;
    // Hits given up: beyond the bound, or in a batch that could not be written.
    std::uint64_t NotKept() const;
    // Spill files waiting to be written back (0 without a spill folder).
    std::size_t SpillFiles() const;
    // Spill files written since the start.
    std::uint64_t Spilled() const { return spill_ ? spill_->Spilled() : 0; }
    // The text of a spill file holding `hits`, and back; false for a malformed text.
    static void EncodeSpill(const std::vector<Hit>& hits, std::string& bytes);
    static bool DecodeSpill(std::string_view bytes, std::vector<Hit>& hits);

    // The writer PageHit hands its hits to; nullptr (the default): every visit records its own.
    static void Install(std::shared_ptr<PageHitWriter> writer);
    static std::shared_ptr<PageHitWriter> Installed();

private:
    // WrittenBefore: a spill file's hits of the site, found written already (its spillbatches row)
    enum class Outcome { Written, WrittenBefore, ConnectionLost, Failed };
    struct Link; // one writing thread's connection, and what it learned of the server
    // `main`: the thread that takes every batch; the others take only full ones.
    void Run(bool main);
    // Writes a round's hits site by site; the hits of a site whose connection failed stay in `hits`.
    void WriteRound(Link& link, std::vector<Hit>& hits, bool lastTry);
    // `marker`: the spill file's name the site's "spillbatches" row records ("" for none).
    Outcome WriteSite(Link& link, const std::vector<const Hit*>& hits, std::string& failure,
                      const std::string& marker = {});
    // One site's hits in one transaction; raises the server's error.
    void InsertSite(Link& link, const std::vector<const Hit*>& hits, const std::string& marker);
    // Writes a spill file's hits back.
    platform::Spill<Hit>::Back WriteBack(std::vector<Hit>& hits, const std::string& name, std::string& why);
    void Lose(std::size_t count, const std::string& why);
    void ReportLost(bool force);

    std::string connectionString_;
    Reporter report_;
    platform::BatchQueue<Hit> queue_;
    std::atomic<std::uint64_t> received_{0};
    std::atomic<std::uint64_t> written_{0};
    platform::LossCount losses_; // hits not kept
    std::vector<std::thread> threads_;
    std::unique_ptr<Link> backLink_; // the writing-back thread's connection
    std::unique_ptr<platform::Spill<Hit>> spill_;
};

} // namespace wq
