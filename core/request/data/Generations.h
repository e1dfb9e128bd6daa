#pragma once
// The generations of the databases' contents, table by table: a counter per table that goes up after every write
// to it, so that a result read at an older generation of a table it read is known to be old (the query cache and
// the page cache compare them). Process-wide and thread-safe.
//
// A database has, beside its tables' counters, one for every table at once (a write whose tables cannot be named
// moves every table of the database) and one that moves with every write to it, which a reader of every table
// of the database keeps. Table names are compared without regard to ASCII case, as database names are.
//
// A bump also writes the table's file in the generation folder (<WQPath>/cache/generation/<database>/<table>, the
// folder made by the installation set-up, the database's folder by the first bump; nothing is written while the
// folder is missing), holding the id of the process that wrote it, its modification time the moment of the bump to
// the nanosecond; a bump of every table writes "<database>/.all", and every bump "<database>/.any" as well, the
// time of the database's last write for readers that only compare times (the content-block cache). A process that
// watches the folder (wqhost, StartWatch) bumps its own counter of a table whose file another process wrote; every
// table of a database whose folder was made or changed, whose files may have been written before the watch saw the
// folder; and every counter when the watch lost events, so that a write through any process reaches its caches
// within moments.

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

    // One counter: its generation is its own count plus that of the counter it rests on (a table's: the count of
    // its database's bumps of every table) plus the process's bumps of everything.
    struct Generation {
        explicit Generation(const std::atomic<std::uint64_t>* under) : base(under) {}
        std::atomic<std::uint64_t> own{0};
        const std::atomic<std::uint64_t>* base;
    };
    // A counter, made at 0 when it is new: its address stays the same for the object's life, so that a reader that
    // keeps it (the query cache's entries) reads the generation without a look-up or a lock.
    using Counter = const Generation*;
    // The counter of every table of the database: it moves with every write to the database.
    Counter CounterOf(std::string_view database);
    // The counter of one table ("": every table, as above).
    Counter CounterOf(std::string_view database, std::string_view table);

    // The generation now of every table of the database, and of one table; they only ever grow.
    std::uint64_t Of(std::string_view database);
    std::uint64_t Of(std::string_view database, std::string_view table);
    std::uint64_t Of(Counter counter) const noexcept {
        return epoch_.load() + counter->base->load() + counter->own.load();
    }
    // After a write to every table of the database (one whose tables cannot be named): every counter of the
    // database goes up and its files are written.
    void Bump(std::string_view database);
    // After a write to one table ("": every table): its counter and the database's go up, and its files are
    // written. A name that cannot be a file's bumps every table.
    void Bump(std::string_view database, std::string_view table);
    // Every counter at once, known databases or not.
    void BumpAll();

    // The generation folder; by default <WQPath>/cache/generation, looked for at the first bump.
    void SetFolder(std::string folder);
    std::string Folder();
    // The file whose modification time is that of the database's last write ("" without a folder, or for a name
    // that is never a file's).
    std::string LastWriteFile(std::string_view database);
    // Watches the folder on a thread of its own until StopWatch (a missing folder: nothing is watched, false); a
    // watch that starts bumps every counter, as another process may have written unseen before it.
    bool StartWatch();
    void StopWatch();
    // Whether this process watches the folder, so that another process's writes reach its counters.
    bool Watching() const noexcept { return watching_.load(); }

private:
    struct Database {
        std::atomic<std::uint64_t> whole{0}; // bumps of every table
        Generation any{&zero};               // moves with every bump of the database
        std::unordered_map<std::string, Generation> tables;
        static inline const std::atomic<std::uint64_t> zero{0};
    };
    Database& DatabaseOf(const std::string& database);
    Generation& TableOf(Database& database, const std::string& table);
    void Touch(const std::string& database, std::string_view name);
    // A file or folder of the tree changed: bumps what it stands for unless this process wrote it.
    void FileChanged(const std::string& path, bool written);
    // `table` "": every table.
    void BumpHere(const std::string& database, const std::string& table);

    // The maps are only changed under the lock; a counter, once made, is read and bumped without it (the elements
    // of an unordered_map keep their addresses).
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, std::unique_ptr<Database>> databases_; // by lower-case name
    std::atomic<std::uint64_t> epoch_{0};                                  // added to every counter: BumpAll

    std::mutex folderMutex_;
    bool folderKnown_ = false;
    std::string folder_;

    std::atomic<bool> watching_{false};
    std::thread watch_;
};

} // namespace wq
