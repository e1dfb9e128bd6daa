/*
 * Makes uniquely named temporaries beside a base path and clears away those whose writers are
 * gone. The constructor first runs RemoveStale, then enters a new path in the process-wide live
 * set and creates the file or folder. A successful RenameTo or the destructor ends the temporary's
 * life, and both take it out of the set through Forget. That set, guarded by its mutex, tells this
 * process's own unfinished work from leftovers bearing the same pid.
 */
#include "platform/scripting/TemporarySibling.h"

#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace wq::platform {

namespace {

// The temporaries this process is writing: a name with this process's pid that is not here was left by an earlier
// process that had the same pid.
struct Live {
    std::mutex mutex;
    std::set<std::string> paths;
};

Live& LiveTemporaries() {
    static Live live;
    return live;
}

std::atomic<unsigned long>& Counter() {
    static std::atomic<unsigned long> counter{0};
    return counter;
}

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

// The pid in "<pid>-<n>", nullopt for anything else.
std::optional<pid_t> WriterPid(std::string_view middle) {
    const auto dash = middle.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == middle.size()) {
        return std::nullopt;
    }
    for (const char c : middle) {
        if ((c < '0' || c > '9') && c != '-') {
            return std::nullopt;
        }
    }
    if (middle.find('-', dash + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    long pid = 0;
    const auto [end, error] = std::from_chars(middle.data(), middle.data() + dash, pid);
    // Zero is refused because kill with pid 0 addresses the caller's whole process group, and the
    // cast comparison refuses a number too large for pid_t, which would otherwise turn into some
    // other pid.
    if (error != std::errc() || pid <= 0 || pid != static_cast<pid_t>(pid)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

bool WriterIsGone(pid_t pid, const std::string& path) {
    if (pid == ::getpid()) {
        Live& live = LiveTemporaries();
        const std::lock_guard lock(live.mutex);
        return live.paths.count(path) == 0;
    }
    // EPERM: the process exists under another user.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the temporaries of `base` whose writers are gone; what cannot be removed is left for a later writer.
void RemoveStale(const std::string& base) {
    const auto slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : base.substr(0, slash == 0 ? 1 : slash);
    const std::string prefix = (slash == std::string::npos ? base : base.substr(slash + 1)) + ".";
    std::vector<std::string> stale;
    {
        const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
        if (!dir) {
            return;
        }
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name(entry->d_name);
            // The length test keeps prefix and suffix from sharing the dot: for base "a", the name
            // "a.wqtmp" has 7 characters, not more than 2 + 6, and without the test the middle's
            // length would wrap below zero.
            if (name.size() <= prefix.size() + TemporarySibling::kSuffix.size() || !name.starts_with(prefix) ||
                !name.ends_with(TemporarySibling::kSuffix)) {
                continue;
            }
            const auto pid =
                WriterPid(name.substr(prefix.size(), name.size() - prefix.size() - TemporarySibling::kSuffix.size()));
            if (!pid) {
                continue;
            }
            // Built from the base's own text, because WriterIsGone looks for the exact string the
            // constructor entered: base "reg" gives "reg.4711-3.wqtmp" without a "./", although
            // "." is the folder that was opened.
            std::string path =
                slash == std::string::npos ? std::string(name) : base.substr(0, slash + 1) + std::string(name);
            if (WriterIsGone(*pid, path)) {
                stale.push_back(std::move(path));
            }
        }
    }
    for (const auto& path : stale) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored); // a link is removed itself, never followed
    }
}

} // namespace

TemporarySibling::TemporarySibling(std::string_view base, Kind kind, std::string_view source) {
    Paths::RefuseNul(base, source);
    const std::string baseText(base);
    RemoveStale(baseText);
    Live& live = LiveTemporaries();
    for (int attempt = 1;; ++attempt) {
        std::string path =
            baseText + "." + std::to_string(::getpid()) + "-" + std::to_string(++Counter()) + std::string(kSuffix);
        {
            // Entered before anything exists on disk; otherwise another thread starting on the
            // same base could find the new name, miss it in the set and remove it as stale.
            const std::lock_guard lock(live.mutex);
            live.paths.insert(path);
        }
        int rc = -1;
        if (kind == Kind::File) {
            fd_.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            // The umask can take bits away from open's mode; fchmod sets exactly 0600.
            rc = fd_ ? ::fchmod(fd_.Get(), 0600) : -1;
        } else {
            rc = ::mkdir(path.c_str(), 0700);
        }
        if (rc == 0) {
            path_ = std::move(path);
            return;
        }
        // Saved first, since the calls below may change errno. The destructor does not run when a
        // constructor throws, so this block undoes everything itself.
        const int error = errno;
        const bool made = fd_.Get() >= 0;
        fd_.Reset();
        // After EEXIST the file at this name is not ours, so only one that open created is
        // unlinked.
        if (made) {
            ::unlink(path.c_str());
        }
        {
            const std::lock_guard lock(live.mutex);
            live.paths.erase(path);
        }
        // A name left by an earlier process with this pid whose removal failed: take the next number.
        if (error != EEXIST || attempt == 100) {
            RaiseSystemFileError(error, true, source, path);
        }
    }
}

TemporarySibling::~TemporarySibling() {
    if (path_.empty()) {
        return;
    }
    fd_.Reset();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    // Comes last: remove_all still needs path_, which Forget clears, and the entry keeps other
    // threads from treating the path as stale meanwhile.
    Forget();
}

bool TemporarySibling::RenameTo(const std::string& target, bool replace) {
    // A delayed write error may show only at close, so a failure here returns before the rename
    // and leaves the target as it was.
    if (fd_ && fd_.Close() != 0) {
        return false;
    }
    const int rc = replace ? ::rename(path_.c_str(), target.c_str())
                           : ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (rc != 0) {
        return false;
    }
    Forget();
    return true;
}

void TemporarySibling::Forget() noexcept {
    Live& live = LiveTemporaries();
    const std::lock_guard lock(live.mutex);
    live.paths.erase(path_);
    path_.clear();
}

} // namespace wq::platform
