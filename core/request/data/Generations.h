#pragma once
// The generations of the databases' contents: a counter per database that goes up after every write to it, so that
// a result read at an older generation is known to be old (the query cache and the page cache compare them).
// Process-wide and thread-safe.
//
// A bump also writes the database's file in the generation folder (<WQPath>/cache/generation/<database>, made by
// the installation set-up; nothing is written while it is missing), holding the id of the process that wrote it, its
// modification time the moment of the bump to the nanosecond. A
// process that watches the folder (wqhost, StartWatch) bumps its own counter of a database whose file another
// process wrote, and every counter when the watch lost events, so that a write through any process reaches its
// caches within moments.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace wq {

class Generations {
public:
    static Generations& Instance();

    Generations() = default;
    Generations(const Generations&) = delete;
    Generations& operator=(const Generations&) = delete;
    ~Generations();

    // A database's counter, made at 0 when it is new: its address stays the same for the object's life, so that a
    // reader that keeps it (the query cache's entries) reads the generation without a look-up or a lock.
    using Counter = const std::atomic<std::uint64_t>*;
    Counter CounterOf(std::string_view database);

    // The database's generation now (names without regard to ASCII case); it only ever grows.
    std::uint64_t Of(std::string_view database) const;
    std::uint64_t Of(Counter counter) const noexcept { return epoch_.load() + counter->load(); }
    // After a write to the database: its counter goes up and its file in the folder is written.
    void Bump(std::string_view database);
    // Every counter at once, known databases or not.
    void BumpAll();

    // The generation folder; by default <WQPath>/cache/generation, looked for at the first bump.
    void SetFolder(std::string folder);
    std::string Folder();
    // Watches the folder on a thread of its own until StopWatch (a missing folder: nothing is watched, false).
    bool StartWatch();
    void StopWatch();

private:
    void Touch(const std::string& database);
    // A file of the folder was written: bumps its database unless this process wrote it.
    void FileChanged(const std::string& path);
    void BumpHere(const std::string& database);

    // The map is only changed under the lock; a counter, once made, is read and bumped without it (the elements of
    // an unordered_map keep their addresses).
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, std::atomic<std::uint64_t>> counters_; // by lower-case name
    std::atomic<std::uint64_t> epoch_{0};                                  // added to every counter: BumpAll

    std::mutex folderMutex_;
    bool folderKnown_ = false;
    std::string folder_;

    std::atomic<bool> watching_{false};
    std::thread watch_;
};

} // namespace wq
