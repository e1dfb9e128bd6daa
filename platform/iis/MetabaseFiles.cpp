/*
 * Reads, lists, replaces and removes the document files of a store and keeps the parsed tree of
 * each. Read opens the file every time and compares its identity with the remembered one, so a
 * replacement by another process is noticed without any message between them. Write and Remove
 * demand a Lock argument as proof that the caller holds the store's lock, while the mutex guards
 * nothing but the map of parsed trees. The trees are shared and const, so one handed out earlier
 * stays valid when its map entry is replaced.
 */
#include "platform/iis/MetabaseFiles.h"

#include "platform/iis/AdsError.h"
#include "platform/scripting/FileError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace wq::platform::iis {

namespace fs = std::filesystem;

namespace {

// Seconds and nanoseconds become one number for comparison: 5 s and 20 ns give 5000000020.
long long ModifiedNs(const struct stat& status) {
    return static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000LL + status.st_mtim.tv_nsec;
}

// Needs a path with a "/" in it, which Full guarantees; "/srv/metabase/W3SVC/3.xml" gives
// "/srv/metabase/W3SVC".
std::string ParentOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// The temporary file of a document: a dot-file beside it, so that listings pass it over.
std::string TemporaryOf(const std::string& path) {
    // "/srv/metabase/W3SVC/3.xml" becomes "/srv/metabase/W3SVC/.3.xml.tmp". Staying in the same
    // folder keeps both names on one file system, which rename requires.
    const auto slash = path.rfind('/');
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp";
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        // write may accept fewer bytes than offered, so the loop drops what was taken and offers
        // the rest; a call interrupted by a signal is simply repeated.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            RaiseSystemFileError(errno, false, kAdsSource, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string ReadAll(int fd, const std::string& path) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            RaiseSystemFileError(errno, false, kAdsSource, path);
        }
        if (n == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// A rename or an unlink reaches the disk with its folder.
void SyncFolder(const std::string& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || ::fsync(dir.Get()) != 0) {
        RaiseSystemFileError(errno, true, kAdsSource, folder);
    }
}

} // namespace

MetabaseFiles::Lock::Lock(const MetabaseFiles& files) {
    const std::string path = files.folder_ + "/.lock";
    std::error_code ec;
    // The error code is not looked at here: if the folder could not be made, the open below fails
    // and raises with the path of the lock file.
    fs::create_directories(files.folder_, ec);
    fd_.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_) {
        RaiseSystemFileError(errno, false, kAdsSource, path);
    }
    // flock belongs to the open file and not to the process, and each Lock opens the file anew, so
    // threads of one process exclude each other too. A thread that already holds a Lock on this
    // store must not construct a second one: it would wait for itself for ever.
    while (::flock(fd_.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            RaiseSystemFileError(errno, false, kAdsSource, path);
        }
    }
}

MetabaseFiles::MetabaseFiles(std::string folder) : folder_(std::move(folder)) {
    // Full adds its own "/", so "/srv/metabase//" is kept as "/srv/metabase"; the size test leaves
    // the root folder "/" intact.
    while (folder_.size() > 1 && folder_.back() == '/') {
        folder_.pop_back();
    }
}

std::string MetabaseFiles::Full(std::string_view file) const {
    return folder_ + "/" + std::string(file);
}

std::shared_ptr<const MetabaseNode> MetabaseFiles::Read(std::string_view file) const {
    const std::string path = Full(file);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // ENOTDIR means that a step before the last is not a folder, so the document cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR) {
            return nullptr;
        }
        RaiseSystemFileError(errno, false, kAdsSource, path);
    }
    // The status of the open file, not of the name: a document renamed over this one meanwhile is another file.
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        RaiseSystemFileError(errno, false, kAdsSource, path);
    }
    {
        // The mutex is released before the file is read and parsed, so a long parse does not hold
        // up other threads. Two threads may then parse the same document at once; each returns its
        // own tree and the later one stays in the map.
        const std::lock_guard lock(mutex_);
        const auto found = parsed_.find(file);
        if (found != parsed_.end() && found->second.device == status.st_dev && found->second.inode == status.st_ino &&
            found->second.size == status.st_size && found->second.modifiedNs == ModifiedNs(status)) {
            return found->second.node;
        }
    }
    auto node = std::make_shared<const MetabaseNode>(MetabaseNode::FromDocumentText(ReadAll(fd.Get(), path), path));
    Remember(file, status, node);
    return node;
}

void MetabaseFiles::Remember(std::string_view file, const struct stat& status,
                             std::shared_ptr<const MetabaseNode> node) const {
    const std::lock_guard lock(mutex_);
    parsed_.insert_or_assign(std::string(file),
                             Parsed{status.st_dev, status.st_ino, status.st_size, ModifiedNs(status), std::move(node)});
}

std::vector<std::string> MetabaseFiles::List(std::string_view folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened sets the error code and the loop never starts, giving an
    // empty list.
    for (auto it = fs::directory_iterator(Full(folder), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.front() != '.' && name.ends_with(".xml") && it->is_regular_file(ec)) {
            names.push_back(name.substr(0, name.size() - 4));
        }
    }
    // Directory order is unspecified, hence the sort; in byte order "10" comes before "9".
    std::sort(names.begin(), names.end());
    return names;
}

void MetabaseFiles::Write(const Lock&, std::string_view file, const MetabaseNode& node) const {
    const std::string path = Full(file);
    const std::string folder = ParentOf(path);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        RaiseSystemFileError(ec.value(), true, kAdsSource, folder);
    }
    const std::string text = node.DocumentText();
    const std::string temporary = TemporaryOf(path);
    struct stat status {};
    try {
        UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!out) {
            RaiseSystemFileError(errno, false, kAdsSource, temporary);
        }
        WriteAll(out.Get(), text, temporary);
        // The status is taken while the file is still open, and a rename changes neither inode,
        // size nor modification time, so it also describes the document under its final name. The
        // close is checked as well, since a write error may surface only there.
        if (::fsync(out.Get()) != 0 || ::fstat(out.Get(), &status) != 0 || out.Close() != 0) {
            RaiseSystemFileError(errno, false, kAdsSource, temporary);
        }
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            RaiseSystemFileError(errno, false, kAdsSource, path);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(folder);
    // Remembering the tree spares the next Read from parsing what was just written.
    Remember(file, status, std::make_shared<const MetabaseNode>(node));
}

void MetabaseFiles::Remove(const Lock&, std::string_view file) const {
    const std::string path = Full(file);
    for (const std::string& name : {path, TemporaryOf(path)}) {
        // A missing file counts as removed, so the call can be repeated and does not depend on a
        // temporary file being there.
        if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
            RaiseSystemFileError(errno, false, kAdsSource, name);
        }
    }
    SyncFolder(ParentOf(path));
    const std::lock_guard lock(mutex_);
    parsed_.erase(std::string(file));
}

} // namespace wq::platform::iis
