/*
 * Reads values through a per-process cache of parsed settings files and writes one by replacing
 * the whole file. A read tries the environment first, then takes the cached file while stat still
 * shows the same version, and otherwise parses it again. A write takes the process mutex, then the
 * lock file, loads the file past the cache, changes its own copy, replaces the file on disk and
 * drops the cache entry. Parsed files are shared as pointers to const, so a reader can go on
 * searching one after the mutex is released.
 */
#include "platform/registry/Registry.h"

#include "platform/automation/Ascii.h"
#include "platform/registry/RegistryFile.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"
#include "platform/scripting/TemporarySibling.h"
#include "platform/scripting/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace wq::platform {

namespace {

constexpr std::string_view Source = "Registry";

// Serialises the writers of this process (the lock file serialises processes) and guards the cache.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

// The parsed file as it was when last read, with what identifies that version of it on disk. A change replaces the
// file by a rename, so a new inode, size or time stamp means the cached text is stale.
struct Cached {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    std::shared_ptr<const RegistryFile> file;
};

// Shared by all Registry objects. Raising it is the last step of Write, so a write that raises is
// not counted.
std::atomic<std::uint64_t> writes{0};

std::map<std::string, Cached>& Cache() {
    static std::map<std::string, Cached> cache;
    return cache;
}

// The nanoseconds count too, so two versions of equal size written within one second can still be
// told apart.
bool SameVersion(const Cached& cached, const struct stat& st) {
    return cached.file && cached.device == st.st_dev && cached.inode == st.st_ino && cached.size == st.st_size &&
           cached.modified.tv_sec == st.st_mtim.tv_sec && cached.modified.tv_nsec == st.st_mtim.tv_nsec;
}

std::string ReadAll(int fd, const std::string& path) {
    std::string text;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseSystemFileError(errno, false, Source, path);
        if (n == 0)
            return text;
        // A read may give fewer bytes than asked for, so only a result of 0 ends the text.
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// The file as it is now; an empty file when there is none. Called with the mutex held.
std::shared_ptr<const RegistryFile> Load(const std::string& path, bool useCache) {
    auto& cache = Cache();
    if (useCache) {
        // the file as it was read last, while it is still that file, and no file: one stat, no open
        struct stat now;
        if (::stat(path.c_str(), &now) != 0) {
            // Only ENOENT means that there is no file. Any other failure of stat goes on to the
            // open below, which raises its own error if it fails as well.
            if (errno == ENOENT) {
                cache.erase(path);
                static const auto none = std::make_shared<const RegistryFile>();
                return none;
            }
        } else if (const auto found = cache.find(path); found != cache.end() && SameVersion(found->second, now)) {
            return found->second.file;
        }
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno != ENOENT)
            RaiseSystemFileError(errno, false, Source, path);
        cache.erase(path);
        return std::make_shared<const RegistryFile>();
    }
    // Taken from the open descriptor and not from the path: another process may have renamed a new
    // file into place since the open, and the version stored in the cache must belong to the text
    // that is read.
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0)
        RaiseSystemFileError(errno, false, Source, path);
    if (useCache) {
        if (const auto found = cache.find(path); found != cache.end() && SameVersion(found->second, st))
            return found->second.file;
    }
    // Parsing comes before the cache is touched, so a file that cannot be parsed is never stored.
    auto file = std::make_shared<const RegistryFile>(RegistryFile::Parse(ReadAll(fd.Get(), path), path));
    cache[path] = Cached{st.st_dev, st.st_ino, st.st_size, st.st_mtim, file};
    return file;
}

// "/etc/a.conf" gives "/etc", "/a.conf" gives "/" and "a.conf" gives ".".
std::string ParentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void WriteAllOut(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseSystemFileError(errno, false, Source, path);
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Replaces the file's contents: a temporary file (mode 0600) beside it, flushed to disk, renamed over it.
void ReplaceFile(const std::string& path, const std::string& text) {
    TemporarySibling out(path, TemporarySibling::Kind::File, Source);
    WriteAllOut(out.Fd(), text, out.Path());
    // The contents must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file. A delayed write error may show up only at fsync or close, so both are
    // checked while the old file is still in place.
    if (::fsync(out.Fd()) != 0 || out.Close() != 0) {
        RaiseSystemFileError(errno, false, Source, out.Path());
    }
    if (!out.RenameTo(path)) {
        RaiseSystemFileError(errno, false, Source, path);
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = ParentOf(path);
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // By now the new contents stand under the final name. A failure here means that the rename may
    // not survive a crash, and it raises like any other.
    if (!dir || ::fsync(dir.Get()) != 0) {
        RaiseSystemFileError(errno, true, Source, folder);
    }
}

std::optional<std::string> EnvironmentOverride(std::string_view name) {
    const char* variable = nullptr;
    if (Paths::SameName(name, "CONN_STR"))
        variable = "WQ_CONN_STR";
    else if (Paths::SameName(name, "LOG_DSN"))
        variable = "WQ_LOG_DSN";
    if (variable == nullptr)
        return std::nullopt;
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    // Copied, because the text getenv points to belongs to the environment and a later change
    // there may overwrite it.
    return std::string(value);
}

std::string DefaultSettingsFile() {
    if (const char* file = std::getenv("WQ_REGISTRY"); file != nullptr && *file != '\0')
        return Paths::Local(file);
    return Paths::WQPath() + "/registry.conf";
}

} // namespace

Registry::Registry() : Registry(DefaultSettingsFile()) {}

Registry::Registry(std::string settingsFile, std::string mimeTypesFile)
    : settingsFile_(std::move(settingsFile)), mimeTypes_(std::move(mimeTypesFile)) {}

Variant Registry::GetValue(std::string_view keyPath, std::string_view name) const {
    // Comes before the file is touched, so an overridden name is answered even when the settings
    // file cannot be read. Write does not look at the overrides: it stores the value in the file,
    // while reads go on giving the variable.
    if (auto value = EnvironmentOverride(name))
        return Variant(std::move(*value));
    std::shared_ptr<const RegistryFile> file;
    {
        const std::lock_guard lock(RegistryMutex());
        file = Load(settingsFile_, true);
    }
    return file->Find(keyPath, name).value_or(Variant());
}

std::string Registry::GetStringKeyValue(std::string_view keyPath, std::string_view name) const {
    const Variant value = GetValue(keyPath, name);
    if (value.IsString())
        return value.AsString();
    if (value.Type() == VarType::Long)
        return std::to_string(value.AsLong());
    return {};
}

void Registry::SetStringKeyValue(std::string_view keyPath, std::string_view name, std::string_view value) const {
    Write(keyPath, name, Variant(std::string(value)));
}

void Registry::SetValue(std::string_view keyPath, std::string_view name, const Variant& value) const {
    switch (value.Type()) {
    case VarType::String:
        Write(keyPath, name, value);
        return;
    case VarType::Integer:
        // The file form has one kind of number, so a short integer is widened and kept as a Long.
        Write(keyPath, name, Variant(static_cast<int>(value.AsInteger())));
        return;
    case VarType::Long:
        Write(keyPath, name, value);
        return;
    case VarType::LongLong: {
        const auto number = value.AsLongLong();
        // Checked before the cast, which would otherwise change the number: 2147483647 is kept,
        // 2147483648 raises.
        if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
            throw Error(ErrorNumber::Overflow, std::string(Source), "Overflow: " + std::to_string(number));
        Write(keyPath, name, Variant(static_cast<int>(number)));
        return;
    }
    default:
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(Source), "Unsupported value type");
    }
}

// Holds the mutex throughout and it is not recursive, so nothing called from here may lock it
// again, as GetValue does.
void Registry::Write(std::string_view keyPath, std::string_view name, const Variant& value) const {
    const std::lock_guard lock(RegistryMutex());
    // The lock needs a file of its own: each write renames a new file over the settings file, and
    // a lock on the replaced one would not hold back a process that opens the new one.
    const std::string lockPath = settingsFile_ + ".lock";
    UniqueFd lockFile(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lockFile)
        RaiseSystemFileError(errno, true, Source, lockPath);
    while (::flock(lockFile.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            RaiseSystemFileError(errno, false, Source, lockPath);
    }
    // Read afresh under the lock: another process may have written since this one last looked.
    RegistryFile file = *Load(settingsFile_, false);
    file.Set(keyPath, name, value);
    ReplaceFile(settingsFile_, file.Text());
    // Load has just cached the version that was replaced; the next read must parse the new one.
    Cache().erase(settingsFile_);
    writes.fetch_add(1, std::memory_order_release);
}

// Pairs with the release in Write: a thread that sees the new count also sees what the writer did
// before raising it.
std::uint64_t Registry::Writes() noexcept {
    return writes.load(std::memory_order_acquire);
}

std::string Registry::GetClassesValue(std::string_view keyPath, std::string_view name) const {
    // The key path is itself the extension, such as ".pdf"; ContentType takes off the dot. A lone
    // "." leaves no extension and so gives the unknown type.
    if (!keyPath.starts_with('.') || !Paths::SameName(name, "Content Type"))
        return {};
    std::string type = mimeTypes_.ContentType(keyPath);
    return type.empty() ? std::string(UnknownContentType) : type;
}

// "80, 443,,8080" gives 80, 443 and 8080: a separator ends an item only if characters were
// collected since the last one.
std::vector<std::string> ListItems(std::string_view text) {
    std::vector<std::string> items;
    std::string item;
    for (const char c : text) {
        if (c == ',' || ascii::IsSpace(c)) {
            if (!item.empty()) {
                items.push_back(item);
            }
            item.clear();
        } else {
            item += c;
        }
    }
    // The last item has no separator after it and is added here.
    if (!item.empty()) {
        items.push_back(item);
    }
    return items;
}

} // namespace wq::platform
