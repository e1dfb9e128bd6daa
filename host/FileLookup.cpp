/*
 * Turns a requested path into a real one in steps: a stat of the exact name, a match without case
 * when that fails, then a check that the real path lies inside both roots. Three caches, for
 * matches, real roots and checked files, share one reader-writer lock, which is not held during
 * the slower path resolution, so two threads may do the same work at once.
 */
#include "host/FileLookup.h"

#include "platform/scripting/Paths.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace wq::host {

namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::optional<std::string> RealPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        return std::nullopt;
    }
    return std::string(real.get());
}

// The character after the root must be a slash or the end: "/srv/www2/a" starts with "/srv/www"
// but is not inside it. The root "/" is handled apart, because it already ends in the slash looked
// for.
bool IsWithin(const std::string& real, const std::string& root) {
    if (root == "/") {
        return true;
    }
    return real.size() >= root.size() && real.compare(0, root.size(), root) == 0 &&
           (real.size() == root.size() || real[root.size()] == '/');
}

} // namespace

FileLookup::FileLookup(std::string webRoot) : webRoot_(std::move(webRoot)) {}

void FileLookup::Clear() {
    const std::lock_guard lock(mutex_);
    matches_.clear();
    realRoots_.clear();
    checked_.clear();
}

std::optional<std::string> FileLookup::RealRoot(const std::string& root) {
    {
        const std::shared_lock lock(mutex_);
        if (const auto it = realRoots_.find(root); it != realRoots_.end()) {
            return it->second;
        }
    }
    auto real = RealPath(root);
    // A failure is not kept, so a root that is created later is found on the next call.
    if (real) {
        const std::lock_guard lock(mutex_);
        realRoots_.emplace(root, *real);
    }
    return real;
}

std::string FileLookup::Resolve(const std::string& root, const std::string& path) {
    {
        // Takes the exclusive lock even for the lookup, because an outdated match is erased here.
        const std::lock_guard lock(mutex_);
        if (const auto it = matches_.find(path); it != matches_.end()) {
            bool unchanged = true;
            // Adding, removing or renaming an entry changes its folder's modification time, so
            // equal times for every folder on the way let the match stand without reading the
            // folders again.
            for (const auto& [folder, mtime] : it->second.folders) {
                struct stat st;
                if (::stat(folder.c_str(), &st) != 0 || !SameTime(st.st_mtim, mtime)) {
                    unchanged = false;
                    break;
                }
            }
            if (unchanged) {
                return it->second.resolved;
            }
            matches_.erase(it);
        }
    }
    Match match;
    match.resolved = platform::Paths::Resolve(path);
    // The folders from the root down to the last one of the match that exists.
    std::string folder = root;
    std::size_t pos = root.size();
    // For the root "/srv/www" and the match "/srv/www/Docs/a.htm" this notes "/srv/www" and
    // "/srv/www/Docs"; the last step is never noted, since no slash follows it.
    for (;;) {
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            break;
        }
        match.folders.emplace_back(folder, st.st_mtim);
        const std::size_t next = match.resolved.find('/', pos + 1);
        if (next == std::string::npos) {
            break;
        }
        folder = match.resolved.substr(0, next);
        pos = next;
    }
    const std::lock_guard lock(mutex_);
    // A full cache is emptied as a whole, which bounds its memory without tracking what was used
    // last.
    if (matches_.size() >= kMaxMatches) {
        matches_.clear();
    }
    matches_.emplace(path, match);
    return match.resolved;
}

std::optional<FileLookup::Found> FileLookup::Find(const std::string& root, const std::string& path) {
    Found found;
    std::string candidate = path;
    if (::stat(candidate.c_str(), &found.status) != 0) {
        candidate = Resolve(root, path);
        // A match equal to the path is the name whose stat has just failed, so no second stat is
        // made.
        if (candidate == path || ::stat(candidate.c_str(), &found.status) != 0) {
            return std::nullopt;
        }
    }
    // A file checked before is the same file while the stat of its path gives the same one: then its links
    // cannot have changed where it leads.
    const std::string key = root + '\0' + candidate;
    // The root is part of the key because a file may lie inside one root and outside another; a
    // NUL cannot occur in a path, so the two parts cannot run together.
    const auto same = [&](const Checked& checked) {
        return checked.device == found.status.st_dev && checked.inode == found.status.st_ino &&
               checked.size == found.status.st_size && SameTime(checked.modified, found.status.st_mtim);
    };
    {
        const std::shared_lock lock(mutex_);
        if (const auto it = checked_.find(key); it != checked_.end() && same(it->second)) {
            found.path = it->second.realPath;
            return found;
        }
    }
    const auto real = RealPath(candidate);
    const auto realRoot = RealRoot(root);
    const auto realWebRoot = RealRoot(webRoot_);
    if (!real || !realRoot || !realWebRoot || !IsWithin(*real, *realRoot) || !IsWithin(*real, *realWebRoot)) {
        return std::nullopt;
    }
    found.path = *real;
    const std::lock_guard lock(mutex_);
    if (checked_.size() >= kMaxMatches) {
        checked_.clear();
    }
    // Assignment replaces an entry whose file has changed, where emplace would keep the old one.
    checked_[key] =
        Checked{found.status.st_dev, found.status.st_ino, found.status.st_size, found.status.st_mtim, found.path};
    return found;
}

} // namespace wq::host
