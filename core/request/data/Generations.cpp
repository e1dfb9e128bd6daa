#include "core/request/data/Generations.h"

#include "platform/automation/Ascii.h"
#include "platform/os/FolderWatch.h"
#include "platform/scripting/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <unordered_set>

namespace wq {

namespace {

// The files of a database's folder that stand for no table of their own.
constexpr std::string_view kEveryTable = ".all";
constexpr std::string_view kAnyTable = ".any";

// Database and table names are identifiers; anything else is never made a file name.
bool FileNameOk(std::string_view name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) {
            return false;
        }
    }
    return true;
}

// The most table files a process keeps open; past it they are all closed and opened again as bumps come.
constexpr std::size_t kMostKeptFiles = 64;

// How long the watch rests after it took changes: what comes meanwhile is taken at once after it.
constexpr auto kWatchGathering = std::chrono::milliseconds(1);

// A file time as one number of nanoseconds.
std::int64_t Nanoseconds(const std::timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The time a bump sets on its table's file: now, to 2^22 ns (about 4 ms), with the process's id in the nanoseconds
// below (ids are below 2^22): the same time is never set by two processes.
std::timespec MarkedNow() {
    constexpr long kIdBits = (1L << 22) - 1;
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_nsec = (now.tv_nsec & ~kIdBits) | (static_cast<long>(::getpid()) & kIdBits);
    if (now.tv_nsec >= 1'000'000'000) {
        now.tv_nsec -= 1L << 22; // the last slot of the second: still below the next second
    }
    return now;
}

} // namespace

// A table file kept open for its bumps; closed when the last holder lets go (a bump may hold it while it is
// forgotten).
struct Generations::KeptFile {
    explicit KeptFile(int descriptor) : fd(descriptor) {}
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    ~KeptFile() { ::close(fd); }
    const int fd;
    std::atomic<std::int64_t> ownTime{-1}; // the time this process set last, or -1
    std::atomic<bool> idWritten{false};    // the process's id written in it through this descriptor
};

Generations& Generations::Instance() {
    static Generations generations;
    return generations;
}

Generations::~Generations() {
    StopWatch();
}

Generations::Database& Generations::DatabaseOf(const std::string& database) {
    {
        const std::shared_lock lock(mutex_);
        if (const auto found = databases_.find(database); found != databases_.end()) {
            return *found->second;
        }
    }
    const std::unique_lock lock(mutex_);
    auto& slot = databases_[database];
    if (!slot) {
        slot = std::make_unique<Database>();
    }
    return *slot;
}

Generations::Generation& Generations::TableOf(Database& database, const std::string& table) {
    {
        const std::shared_lock lock(mutex_);
        if (const auto found = database.tables.find(table); found != database.tables.end()) {
            return found->second;
        }
    }
    const std::unique_lock lock(mutex_);
    return database.tables.try_emplace(table, &database.whole, &database.any).first->second;
}

Generations::Counter Generations::CounterOf(std::string_view database) {
    return &DatabaseOf(platform::ascii::Lower(database)).any;
}

Generations::Counter Generations::CounterOf(std::string_view database, std::string_view table) {
    Database& owner = DatabaseOf(platform::ascii::Lower(database));
    return table.empty() ? &owner.any : &TableOf(owner, platform::ascii::Lower(table));
}

std::uint64_t Generations::Of(std::string_view database) {
    return Of(CounterOf(database));
}

std::uint64_t Generations::Of(std::string_view database, std::string_view table) {
    return Of(CounterOf(database, table));
}

void Generations::BumpHere(const std::string& database, const std::string& table) {
    Database& owner = DatabaseOf(database);
    if (table.empty()) {
        ++owner.whole;
    } else {
        ++TableOf(owner, table).own;
    }
    // after the table's: a reader that finds the database's counter unchanged finds its tables unchanged
    // (GenerationStamp)
    ++owner.any.own;
}

void Generations::Bump(std::string_view database) {
    Bump(database, "");
}

void Generations::Bump(std::string_view database, std::string_view table) {
    const std::string name = platform::ascii::Lower(database);
    std::string lowerTable = platform::ascii::Lower(table);
    if (!lowerTable.empty() && !FileNameOk(lowerTable)) {
        lowerTable.clear(); // its file could not be written: other processes learn of it as a write to every table
    }
    // The file first: a watcher of this process that finds its time takes it for this bump, which therefore
    // moves the counters after whatever another process wrote before it.
    Touch(name, lowerTable.empty() ? std::string_view(kEveryTable) : std::string_view(lowerTable));
    Touch(name, kAnyTable);
    BumpHere(name, lowerTable);
}

void Generations::BumpAll() {
    ++epoch_;
}

void Generations::SetFolder(std::string folder) {
    {
        const std::lock_guard lock(folderMutex_);
        folder_ = std::move(folder);
        folderKnown_ = true;
    }
    const std::lock_guard lock(keptMutex_);
    kept_.clear();
}

std::string Generations::Folder() {
    const std::lock_guard lock(folderMutex_);
    if (!folderKnown_) {
        folder_ = platform::Paths::WQPath() + "/cache/generation";
        folderKnown_ = true;
    }
    return folder_;
}

std::string Generations::LastWriteFile(std::string_view database) {
    const std::string folder = Folder();
    const std::string name = platform::ascii::Lower(database);
    if (folder.empty() || !FileNameOk(name)) {
        return {};
    }
    return folder + "/" + name + "/" + std::string(kAnyTable);
}

void Generations::Touch(const std::string& database, std::string_view name) {
    const std::string folder = Folder();
    if (folder.empty() || !FileNameOk(database)) {
        return;
    }
    // Written through a kept descriptor: the watchers see its times set, one change a bump (and one "closed after
    // writing" when the process lets it go).
    const std::string databaseFolder = folder + "/" + database;
    std::string path = databaseFolder + "/";
    path += name;
    std::shared_ptr<KeptFile> file = KeptFileOf(databaseFolder, path);
    struct stat status {};
    if (file && (::fstat(file->fd, &status) != 0 || status.st_nlink == 0)) {
        Forget(path); // removed since it was opened: the file now at the path, if any, is written
        file = KeptFileOf(databaseFolder, path);
        if (file && ::fstat(file->fd, &status) != 0) {
            status = {};
        }
    }
    if (!file) {
        return; // no folder (not set up): only this process's caches know of the write
    }
    // ".any" carries the time of the bump to the nanosecond, not the kernel's coarse file clock, so that readers
    // that compare it with a time of their own (the block cache) tell a write just after that time from one
    // before; a table's file the time marked with the process's id.
    const bool any = name == kAnyTable;
    std::timespec now{};
    if (any) {
        ::clock_gettime(CLOCK_REALTIME, &now);
    } else {
        now = MarkedNow();
    }
    const std::timespec times[2] = {now, now};
    // The writer's id, unless the file still holds it (its time is the one this process set last after writing
    // it), is written over the old one and the file cut to its length, never truncated to nothing and written
    // again: that makes the file system write the file's data out at once (ext4 does, to keep a replaced file's
    // contents), which a bump has no need of. ".any" holds the id of the process that made it.
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool holdsId = any ? status.st_size > 0
                             : file->idWritten && status.st_size == static_cast<off_t>(pid.size()) &&
                                   Nanoseconds(status.st_mtim) == file->ownTime.load();
    if (!any) {
        file->ownTime = Nanoseconds(now); // before the time is set: a watcher that sees it finds it this process's
    }
    if (!holdsId) {
        file->idWritten = ::pwrite(file->fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
        if (file->idWritten && status.st_size > static_cast<off_t>(pid.size())) {
            [[maybe_unused]] const int cut = ::ftruncate(file->fd, static_cast<off_t>(pid.size()));
        }
    }
    ::futimens(file->fd, times);
}

std::shared_ptr<Generations::KeptFile> Generations::KeptFileOf(const std::string& databaseFolder,
                                                               const std::string& path) {
    const std::lock_guard lock(keptMutex_);
    if (const auto found = kept_.find(path); found != kept_.end()) {
        return found->second;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // the database's first bump: its folder is made (in place of a file of the one-file-a-database layout)
        struct stat status {};
        if (::lstat(databaseFolder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
            ::unlink(databaseFolder.c_str());
        }
        if (::mkdir(databaseFolder.c_str(), 0775) == 0 || errno == EEXIST) {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0664);
        }
    }
    if (fd < 0) {
        return nullptr;
    }
    if (kept_.size() >= kMostKeptFiles) {
        kept_.clear();
    }
    auto file = std::make_shared<KeptFile>(fd);
    kept_.emplace(path, file);
    return file;
}

void Generations::Forget(const std::string& path) {
    const std::lock_guard lock(keptMutex_);
    kept_.erase(path);
}

void Generations::ForgetFolder(const std::string& databaseFolder) {
    const std::string prefix = databaseFolder + "/";
    const std::lock_guard lock(keptMutex_);
    std::erase_if(kept_, [&prefix](const auto& kept) { return kept.first.starts_with(prefix); });
}

std::int64_t Generations::OwnTimeOf(const std::string& path) {
    const std::lock_guard lock(keptMutex_);
    const auto found = kept_.find(path);
    return found == kept_.end() ? -1 : found->second->ownTime.load();
}

void Generations::FilesChanged(const std::vector<std::pair<std::string, bool>>& changes) {
    const std::string folder = Folder();
    std::unordered_set<std::string> looked; // a file is looked at once a batch: its time then is its last
    for (const auto& [path, written] : changes) {
        if (!path.starts_with(folder + "/")) {
            continue;
        }
        const std::string relative = path.substr(folder.size() + 1);
        const std::size_t slash = relative.find('/');
        const std::string database = relative.substr(0, slash);
        if (!FileNameOk(database)) {
            continue;
        }
        if (slash == std::string::npos) {
            // the database's folder made, removed or moved (its files may have been written before the watch saw
            // it), or a file of the one-file-a-database layout: every table
            ForgetFolder(path);
            BumpHere(database, "");
            continue;
        }
        const std::string name = relative.substr(slash + 1);
        if (!written || name == kAnyTable || (name != kEveryTable && !FileNameOk(name))) {
            continue; // a file made or removed is told again when it is written; ".any" only carries a time
        }
        if (looked.insert(path).second) {
            FileChanged(path, database, name);
        }
    }
}

void Generations::FileChanged(const std::string& path, const std::string& database, const std::string& name) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && Nanoseconds(status.st_mtim) == OwnTimeOf(path)) {
        return; // this process's own bump, counted when it was made (after the file's write, so after any before)
    }
    BumpHere(database, name == kEveryTable ? std::string() : name);
}

bool Generations::StartWatch() {
    if (watching_) {
        return true;
    }
    const std::string folder = Folder();
    std::shared_ptr<platform::FolderWatch> watch;
    try {
        watch = std::make_shared<platform::FolderWatch>(folder);
    } catch (...) {
        return false;
    }
    watching_ = true;
    // Writes of other processes made while nothing watched reached no counter: what was read before is old.
    BumpAll();
    watch_ = std::thread([this, watch] {
        while (watching_) {
            platform::FolderWatch::Changes changes;
            if (!watch->Wait(std::chrono::milliseconds(200), &changes)) {
                continue;
            }
            if (changes.overflow) {
                BumpAll();
            }
            std::vector<std::pair<std::string, bool>> files;
            files.reserve(changes.changes.size());
            for (auto& change : changes.changes) {
                files.emplace_back(std::move(change.path), change.written || change.attributes);
            }
            FilesChanged(files);
            // What comes next waits a moment, without waking this thread (nor costing its writers a wake-up), and
            // is taken at once: a burst of bumps costs a wake-up and a look at each file a millisecond.
            std::this_thread::sleep_for(kWatchGathering);
        }
    });
    return true;
}

void Generations::StopWatch() {
    if (!watching_) {
        return;
    }
    watching_ = false;
    if (watch_.joinable()) {
        watch_.join();
    }
}

GenerationStamp::GenerationStamp(Marks tables) : tables_(std::move(tables)) {
    for (const auto& mark : tables_) {
        const Generations::Counter database = Generations::DatabaseCounterOf(mark.first);
        if (std::none_of(databases_.begin(), databases_.end(),
                         [database](const auto& known) { return known.first == database; })) {
            databases_.emplace_back(database, 0);
        }
    }
}

bool GenerationStamp::Holds(const Generations& generations) {
    if (checked_ && std::all_of(databases_.begin(), databases_.end(), [&generations](const auto& mark) {
            return generations.Of(mark.first) == mark.second;
        })) {
        return true;
    }
    // The databases' generations first, then the tables: a write that reached a table after this look moves its
    // database's counter after it, so that the next check compares the tables again.
    Marks now = databases_;
    for (auto& mark : now) {
        mark.second = generations.Of(mark.first);
    }
    if (!std::all_of(tables_.begin(), tables_.end(),
                     [&generations](const auto& mark) { return generations.Of(mark.first) == mark.second; })) {
        checked_ = false;
        return false;
    }
    databases_ = std::move(now);
    checked_ = true;
    return true;
}

} // namespace wq
