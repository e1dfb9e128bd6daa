#pragma once
// What a writer thread could not keep (page hits, access-log rows): counted, with the reason of the last loss, and
// reported at most once an interval, so that a long overload gives one line a minute instead of one a loss.
//
// Every member may be called from any thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace wq::platform {

class LossCount {
public:
    using Clock = std::chrono::steady_clock;
    struct Report {
        std::uint64_t count; // lost since the last report
        std::string why;     // the reason of the last loss
    };

    explicit LossCount(Clock::duration interval) : interval_(interval), lastReport_(Clock::now()) {}

    void Add(std::size_t count, std::string why) {
        const std::lock_guard lock(mutex_);
        total_ += count;
        lastWhy_ = std::move(why);
    }

    std::uint64_t Total() const { return total_.load(); }

    // The losses since the last report, when there are some and the interval has passed since that report (`force`:
    // whenever there are some); the report then counts as made.
    std::optional<Report> Due(bool force) {
        const std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        const std::uint64_t total = total_.load();
        if (total == reported_ || (!force && now - lastReport_ < interval_)) {
            return std::nullopt;
        }
        Report report{total - reported_, lastWhy_};
        reported_ = total;
        lastReport_ = now;
        return report;
    }

private:
    const Clock::duration interval_;
    std::mutex mutex_;
    std::atomic<std::uint64_t> total_{0};
    std::uint64_t reported_ = 0;
    std::string lastWhy_;
    Clock::time_point lastReport_;
};

} // namespace wq::platform
