#include "core/request/data/Generations.h"

#include "platform/automation/Ascii.h"
#include "platform/os/FolderWatch.h"
#include "platform/scripting/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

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

} // namespace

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
    return database.tables.try_emplace(table, &database.whole).first->second;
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
    BumpHere(name, lowerTable);
    Touch(name, lowerTable.empty() ? std::string_view(kEveryTable) : std::string_view(lowerTable));
    Touch(name, kAnyTable);
}

void Generations::BumpAll() {
    ++epoch_;
}

void Generations::SetFolder(std::string folder) {
    const std::lock_guard lock(folderMutex_);
    folder_ = std::move(folder);
    folderKnown_ = true;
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
    // Written whole and closed: the watchers see one "closed after writing" per bump. The file carries the time of
    // the bump to the nanosecond, not the kernel's coarse file clock, so that readers that compare it with a time of
    // their own (the block cache) tell a write just after that time from one before.
    const std::string databaseFolder = folder + "/" + database;
    const std::string path = databaseFolder + "/" + std::string(name);
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::timespec times[2] = {now, now};
    // ".any" only carries its time: once it exists, setting the time is the whole bump.
    if (name == kAnyTable && ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0) {
        return;
    }
    // Not truncated to nothing and written again: that makes the file system write the file's data out at once
    // (ext4 does, to keep a replaced file's contents), which a bump has no need of and which costs far more than the
    // write. The writer's id is written over the old one, and the file cut to its length.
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
        return; // no folder (not set up): only this process's caches know of the write
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size())) {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && status.st_size != static_cast<off_t>(pid.size())) {
            [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(pid.size()));
        }
    }
    ::futimens(fd, times);
    ::close(fd);
}

void Generations::FileChanged(const std::string& path, bool written) {
    const std::string folder = Folder();
    if (!path.starts_with(folder + "/")) {
        return;
    }
    const std::string relative = path.substr(folder.size() + 1);
    const std::size_t slash = relative.find('/');
    const std::string database = relative.substr(0, slash);
    if (!FileNameOk(database)) {
        return;
    }
    if (slash == std::string::npos) {
        // the database's folder made, removed or moved (its files may have been written before the watch saw it),
        // or a file of the one-file-a-database layout: every table
        BumpHere(database, "");
        return;
    }
    const std::string name = relative.substr(slash + 1);
    if (!written || name == kAnyTable || (name != kEveryTable && !FileNameOk(name))) {
        return; // a file made or removed is told again when it is written; ".any" only carries a time
    }
    std::ifstream file(path);
    std::string writer;
    std::getline(file, writer);
    if (writer == std::to_string(::getpid())) {
        return; // this process's own bump, counted when it was made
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
            for (const auto& change : changes.changes) {
                FileChanged(change.path, change.written);
            }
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

} // namespace wq
