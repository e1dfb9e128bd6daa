#include "core/request/data/Generations.h"

#include "platform/automation/Ascii.h"
#include "platform/os/FolderWatch.h"
#include "platform/scripting/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace wq {

namespace {

// Database names are identifiers; anything else is never made a file name.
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

Generations::Counter Generations::CounterOf(std::string_view database) {
    const std::string name = platform::ascii::Lower(database);
    {
        const std::shared_lock lock(mutex_);
        if (const auto found = counters_.find(name); found != counters_.end()) {
            return &found->second;
        }
    }
    const std::unique_lock lock(mutex_);
    return &counters_.try_emplace(name, 0).first->second;
}

std::uint64_t Generations::Of(std::string_view database) const {
    const std::string name = platform::ascii::Lower(database);
    const std::shared_lock lock(mutex_);
    const auto found = counters_.find(name);
    return epoch_.load() + (found == counters_.end() ? 0 : found->second.load());
}

void Generations::BumpHere(const std::string& database) {
    {
        const std::shared_lock lock(mutex_);
        if (const auto found = counters_.find(database); found != counters_.end()) {
            ++found->second;
            return;
        }
    }
    const std::unique_lock lock(mutex_);
    ++counters_.try_emplace(database, 0).first->second;
}

void Generations::Bump(std::string_view database) {
    const std::string name = platform::ascii::Lower(database);
    BumpHere(name);
    Touch(name);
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

void Generations::Touch(const std::string& database) {
    const std::string folder = Folder();
    if (folder.empty() || !FileNameOk(database)) {
        return;
    }
    // Written whole and closed: the watchers see one "closed after writing" per bump.
    const std::string path = folder + "/" + database;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    if (fd < 0) {
        return; // no folder (not set up): only this process's caches know of the write
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, pid.data(), pid.size());
    // The file carries the time of the bump to the nanosecond, not the kernel's coarse file clock, so that readers
    // that compare it with a time of their own (the block cache) tell a write just after that time from one before.
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::timespec times[2] = {now, now};
    ::futimens(fd, times);
    ::close(fd);
}

void Generations::FileChanged(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (!FileNameOk(name)) {
        return;
    }
    std::ifstream file(path);
    std::string writer;
    std::getline(file, writer);
    if (writer == std::to_string(::getpid())) {
        return; // this process's own bump, counted when it was made
    }
    BumpHere(name);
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
                if (change.written) {
                    FileChanged(change.path);
                }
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
