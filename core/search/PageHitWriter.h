#pragma once
// The page hits of a host, recorded by a thread of its own so that no answer waits for them: PageHit hands the
// writer the values of its hit (while one is installed), and the thread records each hit alone, in the order they
// came, with the statements of Performance.InsertPageHit on a connection of its own. At most kBound hits wait;
// more are counted and reported once a minute. Stop records what waits and ends the thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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
    };
    static constexpr std::size_t kBound = 10000;
    using Reporter = std::function<void(std::string_view description)>;

    // `connectionString`: the installation's base connection string; `report` receives the failures.
    PageHitWriter(std::string connectionString, Reporter report);
    PageHitWriter(const PageHitWriter&) = delete;
    PageHitWriter& operator=(const PageHitWriter&) = delete;
    ~PageHitWriter();

    // Queues the hit; false when the writer has stopped, or (counted) when kBound hits wait already. On a thread
    // trying cached reads only (CachedReadsOnly), the hit waits for the try's Commit and goes to the writer
    // installed then (true).
    bool Add(Hit hit);
    // Records what waits, then ends the thread. A second call does nothing.
    void Stop();
    std::uint64_t Recorded() const;
    std::uint64_t Overflowed() const;

    // The writer PageHit hands its hits to; nullptr (the default): every visit records its own.
    static void Install(std::shared_ptr<PageHitWriter> writer);
    static std::shared_ptr<PageHitWriter> Installed();

private:
    void Run();
    void Record(const Hit& hit);
    void ReportOverflow(bool force);

    class Connection; // the service locator of the writer's own DB
    std::string connectionString_;
    Reporter report_;
    std::unique_ptr<Connection> connection_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Hit> waiting_;
    bool stopping_ = false;
    std::uint64_t recorded_ = 0;
    std::uint64_t overflowed_ = 0;
    std::uint64_t overflowReported_ = 0;
    std::chrono::steady_clock::time_point lastReport_;
    std::thread thread_;
};

} // namespace wq
