#include "platform/zip/ZipArchive.h"

#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"
#include "platform/scripting/TemporarySibling.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace wq::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view Source = "ZipArchive";

[[noreturn]] void Fail(std::string description) {
    throw Error(ErrorNumber::InvalidProcedureCall, std::string(Source), std::move(description));
}

struct ZipDiscard {
    void operator()(zip_t* za) const noexcept { zip_discard(za); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
    void operator()(zip_file_t* zf) const noexcept { zip_fclose(zf); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    // Closes now so that a failing close (a full disk) is seen.
    int Close() noexcept {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

std::string ErrnoText(int err) {
    return std::generic_category().message(err);
}

// The text of an error code zip_open gives.
std::string ZipOpenErrorText(int error) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return text;
}

// ---- zipping ---------------------------------------------------------------------------------

struct PendingEntry {
    std::string name; // archive name, "/" separated; folders end in "/"
    fs::path path;    // file on disk (empty for folders)
};

// A name libzip can store and every unzipper reads back the same way.
bool StorableName(const std::string& name) {
    return !name.empty() && utf8::IsValid(name) && name.find('\\') == std::string::npos;
}

// True when `path` is `root` or lies below it; both canonical.
bool Within(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == path.end() || *r != *p) {
            return false;
        }
    }
    return true;
}

// What Collect walks with: the canonical folder being packed, the canonical folders on the current path (a link
// back to one of them is skipped, so a loop ends), what is never packed (the archive being written and its
// folder), and the links left out.
struct Walk {
    fs::path root;
    std::set<fs::path> active;
    std::set<fs::path> excluded;
    std::vector<fs::path> skippedLinks;
};

// Collects the entries below `folder` depth first, each folder's items in name order. A link is taken as its
// target (read from the target's canonical path) only when that target lies inside the packed folder.
void Collect(const fs::path& folder, const std::string& prefix, Walk& walk, std::vector<PendingEntry>& out) {
    std::vector<fs::directory_entry> items;
    for (const auto& item : fs::directory_iterator(folder)) {
        items.push_back(item);
    }
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

    for (const auto& item : items) {
        const std::string leaf = item.path().filename().string();
        std::error_code ec;
        fs::path contents = item.path();
        if (fs::is_symlink(fs::symlink_status(item.path(), ec))) {
            contents = fs::canonical(item.path(), ec);
            if (ec || !Within(walk.root, contents)) {
                walk.skippedLinks.push_back(item.path()); // dangling, looping or pointing out of the folder
                continue;
            }
        }
        const fs::file_status status = fs::status(contents, ec);
        if (ec || walk.excluded.count(fs::weakly_canonical(contents, ec))) {
            continue; // gone meanwhile, or the archive being written
        }
        if (fs::is_directory(status)) {
            if (!StorableName(leaf)) {
                Fail("Bad Dir Name: " + item.path().string());
            }
            const fs::path canonical = fs::canonical(contents);
            if (walk.active.count(canonical)) {
                continue;
            }
            out.push_back({prefix + leaf + "/", {}});
            walk.active.insert(canonical);
            Collect(item.path(), prefix + leaf + "/", walk, out);
            walk.active.erase(canonical);
        } else if (fs::is_regular_file(status)) {
            if (!StorableName(leaf)) {
                Fail("Bad File Name: " + item.path().string());
            }
            out.push_back({prefix + leaf, contents});
        }
        // Sockets, pipes and devices have no contents to archive.
    }
}

// The 22-byte end-of-central-directory record alone: libzip writes no file for an archive
// without entries, but an empty folder still zips to a valid, empty archive.
void WriteEmptyArchive(const fs::path& path) {
    static constexpr unsigned char record[22] = {0x50, 0x4b, 0x05, 0x06};
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        Fail("Cannot create " + path.string() + ": " + ErrnoText(errno));
    if (::write(fd.get(), record, sizeof record) != static_cast<ssize_t>(sizeof record) || fd.Close() != 0)
        Fail("Cannot write " + path.string() + ": " + ErrnoText(errno));
}

// ---- unzipping -------------------------------------------------------------------------------

struct PlannedEntry {
    zip_uint64_t index;
    fs::path relative; // checked: relative, no "..", no empty or "." segments
    bool folder;
    zip_uint64_t size;
    time_t mtime;
};

// Splits an archive name into safe segments, or raises naming the entry.
fs::path CheckedRelativePath(const std::string& name, bool& folder) {
    const auto refuse = [&](const char* why) -> void { Fail("The archive entry \"" + name + "\" is refused: " + why); };
    if (name.empty())
        refuse("it has no name");
    if (!utf8::IsValid(name))
        refuse("its name is not valid text");
    if (name.find('\\') != std::string::npos)
        refuse("its name holds a backslash");
    if (name.find('\0') != std::string::npos)
        refuse("its name holds a NUL character");
    if (name.front() == '/')
        refuse("it has an absolute path");
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        refuse("it has a drive letter");

    folder = name.back() == '/';
    fs::path relative;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string segment = name.substr(start, end - start);
        if (segment == "..")
            refuse("its path goes outside the folder (\"..\")");
        if (!segment.empty() && segment != ".")
            relative /= segment;
        start = end + 1;
    }
    if (relative.empty())
        refuse("it names no file inside the folder");
    return relative;
}

// What an entry of `size` bytes takes on disk, counted in whole blocks (folders take one block each).
zip_uint64_t DiskSize(zip_uint64_t size, bool folder, zip_uint64_t blockSize) {
    if (folder) {
        return blockSize;
    }
    return size / blockSize * blockSize + (size % blockSize == 0 ? 0 : blockSize);
}

std::vector<PlannedEntry> PlanUnzip(zip_t* za, const UnzipLimits& limits, zip_uint64_t blockSize) {
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0 || static_cast<zip_uint64_t>(count) > limits.maxEntries) {
        Fail("The archive is refused: it holds more than the limit of " + std::to_string(limits.maxEntries) +
             " entries");
    }
    std::vector<PlannedEntry> plan;
    zip_uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, i, 0, &st) != 0)
            Fail(std::string("Cannot read the archive: ") + zip_strerror(za));
        const std::string name = st.name ? st.name : "";
        bool folder = false;
        fs::path relative = CheckedRelativePath(name, folder);
        const auto refuse = [&](const std::string& why) {
            Fail("The archive entry \"" + name + "\" is refused: " + why);
        };

        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            if (S_ISLNK(mode))
                refuse("it is a symbolic link");
            if ((mode & S_IFMT) != 0 && !S_ISREG(mode) && !S_ISDIR(mode))
                refuse("it is not a file or a folder");
            if (S_ISDIR(mode))
                folder = true;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            refuse("it is encrypted");
        const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (folder && size != 0)
            refuse("a folder entry holds data");
        if (size > limits.maxEntrySize)
            refuse("it unpacks to " + std::to_string(size) + " bytes, more than the limit of " +
                   std::to_string(limits.maxEntrySize) + " bytes for one file");
        // The sum stops one entry past maxTotalSize, so it cannot wrap.
        total += DiskSize(size, folder, blockSize);
        if (total > limits.maxTotalSize)
            Fail("The archive is refused: it unpacks to more than the limit of " + std::to_string(limits.maxTotalSize) +
                 " bytes");
        plan.push_back({i, std::move(relative), folder, size, (st.valid & ZIP_STAT_MTIME) ? st.mtime : time_t{0}});
    }
    return plan;
}

// Writes one entry's data, never more than the size it declared (a forged header cannot make
// it unpack past the limits that were checked against that size).
void ExtractFile(zip_t* za, const PlannedEntry& entry, const fs::path& target) {
    ZipFileHandle zf(zip_fopen_index(za, entry.index, 0));
    if (!zf)
        Fail("Cannot read \"" + entry.relative.string() + "\" from the archive: " + zip_strerror(za));
    Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        if (errno == EEXIST)
            Fail("The archive holds \"" + entry.relative.string() + "\" twice");
        Fail("Cannot create " + target.string() + ": " + ErrnoText(errno));
    }
    std::vector<char> buffer(1 << 16);
    zip_uint64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(zf.get(), buffer.data(), buffer.size());
        if (n < 0)
            Fail("Cannot read \"" + entry.relative.string() + "\" from the archive: " + zip_file_strerror(zf.get()));
        if (n == 0)
            break;
        written += static_cast<zip_uint64_t>(n);
        if (written > entry.size)
            Fail("The archive entry \"" + entry.relative.string() +
                 "\" is refused: it holds more data than it declares");
        for (zip_int64_t off = 0; off < n;) {
            const ssize_t w = ::write(out.get(), buffer.data() + off, static_cast<std::size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                Fail("Cannot write " + target.string() + ": " + ErrnoText(errno));
            }
            off += w;
        }
    }
    if (written != entry.size)
        Fail("The archive entry \"" + entry.relative.string() + "\" is damaged: it holds less data than it declares");
    if (entry.mtime != 0) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {entry.mtime, 0}};
        ::futimens(out.get(), times);
    }
    if (out.Close() != 0)
        Fail("Cannot write " + target.string() + ": " + ErrnoText(errno));
}

// A folder beside the target to build it in (see TemporarySibling): what a killed writer leaves there goes with
// the next writer of the same target.
TemporarySibling StagingFolder(const fs::path& base) {
    try {
        return TemporarySibling(base.string(), TemporarySibling::Kind::Folder, Source);
    } catch (const Error& e) {
        Fail("Cannot create a temporary folder: " + e.Description());
    }
}

} // namespace

fs::path ZipArchive::TemporaryZipPath(const fs::path& zipFile) {
    return zipFile.parent_path() / ("_temp_" + zipFile.filename().string());
}

std::vector<fs::path> ZipArchive::ZipFolder(const fs::path& sourceFolder, const fs::path& zipFile) {
    std::error_code ec;
    if (!fs::is_directory(sourceFolder, ec))
        Fail("The folder to zip does not exist: " + sourceFolder.string());
    if (zipFile.filename().empty())
        Fail("The zip file has no name: " + zipFile.string());
    const fs::path parent = zipFile.parent_path().empty() ? fs::path(".") : zipFile.parent_path();
    if (!fs::is_directory(parent, ec))
        Fail("The folder of the zip file does not exist: " + parent.string());
    if (fs::is_directory(zipFile, ec))
        Fail("The zip file is a folder: " + zipFile.string());

    // The archive is written in a folder of its own beside the target (libzip writes its own temporary file
    // beside the archive), then moved over the target.
    const TemporarySibling staging = StagingFolder(TemporaryZipPath(zipFile));
    const fs::path temporary = fs::path(staging.Path()) / zipFile.filename();
    // An archive written into the folder being zipped must not end up inside itself.
    const std::set<fs::path> excluded = {fs::weakly_canonical(zipFile), fs::weakly_canonical(staging.Path())};

    std::vector<PendingEntry> entries;
    Walk walk{fs::canonical(sourceFolder), {}, excluded, {}};
    walk.active.insert(walk.root);
    try {
        Collect(sourceFolder, "", walk, entries);
    } catch (const fs::filesystem_error& e) {
        Fail(std::string("Cannot read the folder to zip: ") + e.what());
    }

    if (entries.empty()) {
        WriteEmptyArchive(temporary);
    } else {
        int error = 0;
        ZipHandle za(zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
        if (!za)
            Fail("Cannot create " + temporary.string() + ": " + ZipOpenErrorText(error));
        for (const auto& entry : entries) {
            zip_int64_t index;
            if (entry.path.empty()) {
                index = zip_dir_add(za.get(), entry.name.c_str(), ZIP_FL_ENC_UTF_8);
            } else {
                zip_source_t* source = zip_source_file(za.get(), entry.path.c_str(), 0, -1);
                if (!source)
                    Fail("Cannot add " + entry.path.string() + ": " + zip_strerror(za.get()));
                index = zip_file_add(za.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
                if (index < 0)
                    zip_source_free(source);
            }
            if (index < 0)
                Fail("Cannot add " + entry.name + " to the archive: " + zip_strerror(za.get()));
        }
        // zip_close reads every file and writes the archive; on failure the handle stays ours.
        if (zip_close(za.get()) != 0)
            Fail("Cannot write " + temporary.string() + ": " + zip_strerror(za.get()));
        za.release();
    }

    if (::rename(temporary.c_str(), zipFile.c_str()) != 0)
        Fail("Cannot rename " + temporary.string() + " to " + zipFile.string() + ": " + ErrnoText(errno));
    return std::move(walk.skippedLinks);
}

void ZipArchive::Unzip(const fs::path& zipFile, const fs::path& targetFolder, const UnzipLimits& limits) {
    std::error_code ec;
    if (targetFolder.filename().empty())
        Fail("The folder to unzip into has no name: " + targetFolder.string());
    if (fs::symlink_status(targetFolder, ec).type() != fs::file_type::not_found)
        Fail("The folder to unzip into already exists: " + targetFolder.string());
    const fs::path parent = targetFolder.parent_path().empty() ? fs::path(".") : targetFolder.parent_path();
    if (!fs::is_directory(parent, ec))
        Fail("The parent of the folder to unzip into does not exist: " + parent.string());

    int error = 0;
    ZipHandle za(zip_open(zipFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!za)
        Fail("Cannot open the archive " + zipFile.string() + ": " + ZipOpenErrorText(error));

    // Every entry is judged before anything is written.
    struct statvfs vfs {};
    const zip_uint64_t blockSize = ::statvfs(parent.c_str(), &vfs) == 0 && vfs.f_frsize > 0 ? vfs.f_frsize : 4096;
    const std::vector<PlannedEntry> plan = PlanUnzip(za.get(), limits, blockSize);

    TemporarySibling temporary = StagingFolder(parent / ("_temp_" + targetFolder.filename().string()));
    ::chmod(
        temporary.Path().c_str(), 0755 & ~[] {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return mask;
        }());

    try {
        for (const auto& entry : plan) {
            const fs::path target = fs::path(temporary.Path()) / entry.relative;
            if (entry.folder) {
                fs::create_directories(target);
            } else {
                fs::create_directories(target.parent_path());
                ExtractFile(za.get(), entry, target);
            }
        }
    } catch (const fs::filesystem_error& e) {
        Fail(std::string("Cannot unzip ") + zipFile.string() + ": " + e.what());
    }

    // Never over a folder that appeared meanwhile.
    if (!temporary.RenameTo(targetFolder.string(), false))
        Fail("Cannot rename the unzipped folder to " + targetFolder.string() + ": " + ErrnoText(errno));
}

} // namespace wq::platform
