#include "core/search/PageHitWriter.h"

#include "core/request/data/CachedReadsOnly.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/search/Performance.h"
#include "core/sites/ISiteFeature.h"

#include <atomic>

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

// The feature of a hit, as its values were when the page ran.
class HitFeature : public ISiteFeature {
public:
    explicit HitFeature(const PageHitWriter::Hit& hit) : hit_(hit) {}
    long FeatureId() override { return hit_.featureId; }
    long ParentId() override { return hit_.parentId; }
    long NavigationId() override { return hit_.navigationId; }
    std::string Ancestors() override { return hit_.ancestors; }
    long SiteId() override { return hit_.siteId; }

private:
    const PageHitWriter::Hit& hit_;
};

} // namespace

// One DB for the writer's statements, and the Databases their builders come from; a failed statement is reported
// and drops the connection, so that the next hit opens a new one.
class PageHitWriter::Connection : public IUtility {
public:
    Connection(std::string connectionString, Reporter report)
        : connectionString_(std::move(connectionString)), report_(std::move(report)) {}
    ~Connection() override {
        if (db_) {
            db_->ShutDown();
        }
    }
    Service<wq::DB> SiteDB() override {
        if (!db_) {
            db_ = std::make_shared<wq::DB>();
            db_->Configure(this, connectionString_);
        }
        return db_;
    }
    Visit* GetVisit() override { return nullptr; }
    platform::asp::ScriptingContext* ScriptingContext() override { return nullptr; }
    Service<wq::Cache> Cache() override { return nullptr; }
    Service<wq::Overrides> Overrides() override { return nullptr; }
    Service<wq::Databases> DataBases() override {
        if (!databases_) {
            databases_ = std::make_shared<wq::Databases>();
            databases_->Configure(this);
        }
        return databases_;
    }
    Service<wq::BackgroundService> BackgroundService() override { return nullptr; }
    bool IsShutDown() const override { return failed_; }
    void ReportErrorAndShutDown(std::string_view module, std::string_view method, std::string_view message,
                                std::string_view source, std::string_view description) override {
        if (failed_) {
            return;
        }
        failed_ = true;
        if (report_) {
            report_("A page hit was not recorded: " + std::string(module) + "." + std::string(method) + " " +
                    std::string(message) + " (" + std::string(source) + ": " + std::string(description) + ")");
        }
    }
    // After a hit: a failed statement's connection goes.
    void Settle() {
        if (failed_ && db_) {
            db_->ShutDown();
            db_.reset();
        }
        failed_ = false;
    }

private:
    std::string connectionString_;
    Reporter report_;
    std::shared_ptr<wq::DB> db_;
    std::shared_ptr<wq::Databases> databases_;
    bool failed_ = false;
};

PageHitWriter::PageHitWriter(std::string connectionString, Reporter report)
    : connectionString_(std::move(connectionString)), report_(std::move(report)),
      connection_(std::make_unique<Connection>(connectionString_, report_)),
      lastReport_(std::chrono::steady_clock::now()) {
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
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            return false; // the host uninstalls its writer before it stops it
        }
        if (waiting_.size() >= kBound) {
            ++overflowed_;
            return false;
        }
        waiting_.push_back(std::move(hit));
    }
    changed_.notify_one();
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
    ReportOverflow(true);
}

std::uint64_t PageHitWriter::Recorded() const {
    const std::lock_guard lock(mutex_);
    return recorded_;
}

std::uint64_t PageHitWriter::Overflowed() const {
    const std::lock_guard lock(mutex_);
    return overflowed_;
}

void PageHitWriter::ReportOverflow(bool force) {
    std::uint64_t lost = 0;
    {
        const std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (overflowed_ == overflowReported_ || (!force && now - lastReport_ < std::chrono::minutes(1))) {
            return;
        }
        lost = overflowed_ - overflowReported_;
        overflowReported_ = overflowed_;
        lastReport_ = now;
    }
    if (report_) {
        report_(std::to_string(lost) + " page hits were not recorded: more than " + std::to_string(kBound) +
                " waited to be written");
    }
}

void PageHitWriter::Run() {
    for (;;) {
        Hit hit;
        {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(10), [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) {
                if (stopping_) {
                    return;
                }
                lock.unlock();
                ReportOverflow(false);
                continue;
            }
            hit = std::move(waiting_.front());
            waiting_.pop_front();
        }
        Record(hit);
        ReportOverflow(false);
    }
}

void PageHitWriter::Record(const Hit& hit) {
    try {
        Performance performance;
        performance.Configure(connection_.get());
        performance.InsertPageHit(std::make_shared<HitFeature>(hit), hit.userId, hit.serverName, hit.ipAddress,
                                  hit.referer, hit.integerValue, hit.memoValue, hit.linkText, hit.linkQueryString, 1,
                                  1);
        performance.ShutDown();
    } catch (const std::exception& e) {
        if (report_) {
            report_(std::string("A page hit was not recorded: ") + e.what());
        }
    }
    connection_->Settle();
    const std::lock_guard lock(mutex_);
    ++recorded_;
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
