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
// folder is missing), holding the id of the process that wrote it; a bump of every table writes "<database>/.all",
// and every bump "<database>/.any" as well, whose modification time is the moment of the bump to the nanosecond:
// the time of the database's last write for readers that only compare times (the content-block cache). The files
// are written before the counters move, through descriptors the process keeps open (64 at most, closed when the
// folder is set again or a file is found removed), and a table's file's modification time is set to the time of
// the bump to about 4 ms with the writer's process id in the rest of its nanoseconds: no two processes set the
// same time, so that a watcher tells its own bump by the file's time alone. (The file system must keep times to
// the nanosecond, as ext4, xfs, btrfs and tmpfs do; on a coarser one a process's own bumps count twice, which
// drops results once too often and never keeps a stale one.)
// A process that watches the folder (wqhost, StartWatch) bumps its own counter of a table whose file another
// process wrote or set the time of (a file whose time is not the one this process set last: what another process
// wrote before this process's own later bump is covered by that bump, which follows its file's write); every table
// of a database whose folder was made or changed, whose files may have been written before the watch saw the
// folder; and every counter when the watch lost events, so that a write through any process reaches its caches
// within moments. The watch takes the first change of a burst at once and what follows it a millisecond later,
// so that a burst of bumps costs it a wake-up and a look at each file a millisecond.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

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
    // A table's counter also points to its database's counter of every write (`database`; nullptr in that counter
    // itself), which every bump of the table moves after the table's own, so that many tables of a database are
    // known unchanged from that one counter (GenerationStamp).
    struct Generation {
        explicit Generation(const std::atomic<std::uint64_t>* under, const Generation* anyOf = nullptr)
            : base(under), database(anyOf) {}
        std::atomic<std::uint64_t> own{0};
        const std::atomic<std::uint64_t>* base;
        const Generation* database;
    };
    // A counter, made at 0 when it is new: its address stays the same for the object's life, so that a reader that
    // keeps it (the query cache's entries) reads the generation without a look-up or a lock.
    using Counter = const Generation*;
    // The counter of every table of the database: it moves with every write to the database.
    Counter CounterOf(std::string_view database);
    // The counter of one table ("": every table, as above).
    Counter CounterOf(std::string_view database, std::string_view table);

    // The counter that moves with every write to the database of the counter (for that counter: itself).
    static Counter DatabaseCounterOf(Counter counter) noexcept {
        return counter->database ? counter->database : counter;
    }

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
        Generation any{&zero};               // moves with every bump of the database, after what it bumped
        std::unordered_map<std::string, Generation> tables;
        static inline const std::atomic<std::uint64_t> zero{0};
    };
    Database& DatabaseOf(const std::string& database);
    Generation& TableOf(Database& database, const std::string& table);
    // Writes the table's file (`name`: a table, or ".all"), or sets the time of ".any".
    void Touch(const std::string& database, std::string_view name);
    // What changed in the tree, a batch at a time: bumps what each file or folder stands for unless this process
    // wrote it.
    void FilesChanged(const std::vector<std::pair<std::string, bool>>& changes);
    // A table's file ("" for a database's folder), told as "<database>/<name>" relative to the folder: bumps it
    // unless its time is the one this process set last.
    void FileChanged(const std::string& path, const std::string& database, const std::string& name);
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

    // The table files this process keeps open, by path, with the time it set last (its bumps' mark).
    struct KeptFile;
    std::shared_ptr<KeptFile> KeptFileOf(const std::string& databaseFolder, const std::string& path);
    void Forget(const std::string& path);
    void ForgetFolder(const std::string& databaseFolder);
    std::int64_t OwnTimeOf(const std::string& path);
    std::mutex keptMutex_;
    std::unordered_map<std::string, std::shared_ptr<KeptFile>> kept_;

    std::atomic<bool> watching_{false};
    std::thread watch_;
};

// The generations of the tables a result was made of (each counter with its generation then), checked in as many
// reads as they have databases: the generation of each database's counter of every write is kept from the last
// time every table was found unchanged, and while none of those moved, no table of the stamp did (a table's bump
// moves its database's counter after its own, and a bump of every table or of everything moves it too). Only when
// one moved, by a write to any table of the database, are the tables compared one by one, and the databases'
// generations taken before that comparison are kept when they all stand. Not thread-safe: its holder keeps it
// under a lock or to one thread.
class GenerationStamp {
public:
    using Marks = std::vector<std::pair<Generations::Counter, std::uint64_t>>;

    GenerationStamp() = default;
    explicit GenerationStamp(Marks tables);

    // Whether every table's generation is still the one of the stamp (true for no tables), in the generations
    // the counters belong to.
    bool Holds(const Generations& generations = Generations::Instance());

private:
    Marks tables_;
    Marks databases_; // each database's counter, with its generation when the tables last all stood
    bool checked_ = false;
};

} // namespace wq
