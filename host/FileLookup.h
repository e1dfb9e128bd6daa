#pragma once
// Finds the file or folder a request names inside the folder that serves it, the way a case-insensitive file
// system would, and never outside that folder or outside the web root.
//
// The exact name is tried first (one stat); only when it is missing are the path's steps matched without case
// (the scripting layer's Resolve), and that match is kept until one of the folders it went through changes. What
// is found must lie, with every symbolic link followed, inside both the serving folder and the web root, so a link
// that leads out (into sites_secure, the errors folder, the registry file or anywhere else) is never followed. That
// check is kept for a path as long as the path still leads to the same file (device, inode, size and time).
//
// One object may be used from several threads.

#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wq::host {

class FileLookup {
public:
    struct Found {
        std::string path; // the real path (links followed)
        struct stat status;
        bool IsFolder() const { return S_ISDIR(status.st_mode); }
    };

    // `webRoot`: the folder nothing outside of which is ever served.
    explicit FileLookup(std::string webRoot);

    // The existing file or folder `path` names (`root` followed by the rest of a decoded URL path), when it lies
    // inside `root` and the web root; nullopt otherwise.
    std::optional<Found> Find(const std::string& root, const std::string& path);
    // Forgets every match and root kept (the routing table changed).
    void Clear();

private:
    struct Match {
        std::string resolved;
        std::vector<std::pair<std::string, timespec>> folders; // each folder the match went through, and its mtime
    };
    static constexpr std::size_t kMaxMatches = 10000;

    std::string Resolve(const std::string& root, const std::string& path);
    std::optional<std::string> RealRoot(const std::string& root);

    const std::string webRoot_;
    std::shared_mutex mutex_;
    std::unordered_map<std::string, Match> matches_;
    std::unordered_map<std::string, std::string> realRoots_;
    struct Checked {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec modified;
        std::string realPath;
    };
    std::unordered_map<std::string, Checked> checked_; // root, NUL, path -> the file found inside the root
};

} // namespace wq::host
