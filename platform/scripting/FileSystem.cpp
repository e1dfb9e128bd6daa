/*
 * Carries out file and folder calls on the local Linux filesystem and reports failures with VB
 * error numbers. The disk methods resolve the script's path, check what is there with stat or
 * lstat and leave the longer work to the helpers above them; the path text functions touch no
 * disk. File copies go through a temporary file and a rename, while moves try a rename first and
 * fall back to copy and delete across filesystems. The class holds no state, so a call judges the
 * disk afresh, and several steps allow for items that appear or vanish meanwhile.
 */
#include "platform/scripting/FileSystem.h"

#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"
#include "platform/scripting/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace wq::platform {

namespace {

constexpr std::string_view Source = "FileSystem";

bool IsSeparator(char c) noexcept {
    return c == '/' || c == '\\';
}

bool EndsWithSeparator(std::string_view path) noexcept {
    return !path.empty() && IsSeparator(path.back());
}

std::string_view WithoutTrailingSeparators(std::string_view path) noexcept {
    // The last remaining character is kept even if it is a separator: "a//" gives "a", but "//"
    // gives "/", so the root never turns into an empty path.
    while (path.size() > 1 && IsSeparator(path.back()))
        path.remove_suffix(1);
    return path;
}

// Offset of the last separator, npos when there is none.
std::size_t LastSeparator(std::string_view path) noexcept {
    return path.find_last_of("/\\");
}

std::string NameOf(std::string_view path) {
    path = WithoutTrailingSeparators(path);
    const auto slash = LastSeparator(path);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ParentOf(const std::string& local) {
    const std::string_view p = WithoutTrailingSeparators(local);
    // Looks for "/" alone because it works on resolved paths. "/a/b/" gives "/a", "/a" gives "/",
    // and a bare "a" gives ".", the current folder.
    const auto slash = p.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(p.substr(0, slash));
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    // The root already ends in a slash, so "/" and "x" give "/x", not "//x".
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

bool StatOf(const std::string& local, struct stat& st) {
    return ::stat(local.c_str(), &st) == 0;
}
bool LstatOf(const std::string& local, struct stat& st) {
    return ::lstat(local.c_str(), &st) == 0;
}

bool IsReadOnly(const struct stat& st) noexcept {
    // The mode bits of a link say nothing about access on Linux, so a link never counts as
    // read-only. For the rest the owner's write bit decides: 0444 is read-only, 0644 is not.
    return !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

// Lets unique_ptr close the directory on every way out of EntriesOf, including the raise after a
// failed read.
struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

// The names in a folder, without "." and ".."; raises the folder's error when it cannot be read.
std::vector<std::string> EntriesOf(const std::string& folder, std::string_view shownPath) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        RaiseSystemFileError(errno, true, Source, shownPath);
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and leaves errno alone at the end.
    // Clearing it first lets the check after the loop tell the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    if (errno != 0)
        RaiseSystemFileError(errno, true, Source, shownPath);
    return names;
}

// The first read-only item of a tree (links are not followed); empty when there is none.
std::string FindReadOnly(const std::string& local) {
    struct stat st;
    if (!LstatOf(local, st))
        return {};
    // A folder is tested before its entries, and the search ends at the first hit, whose path
    // DeleteFolder puts into the error text.
    if (IsReadOnly(st))
        return local;
    if (!S_ISDIR(st.st_mode))
        return {};
    // A folder that cannot be listed raises here, which for DeleteFolder is still before the first
    // removal.
    for (const auto& name : EntriesOf(local, local)) {
        if (auto found = FindReadOnly(Join(local, name)); !found.empty())
            return found;
    }
    return {};
}

// Removes a tree without following links; a read-only folder is made writable first so its entries can go.
void RemoveTree(const std::string& local) {
    struct stat st;
    if (!LstatOf(local, st)) {
        if (errno == ENOENT)
            return; // gone meanwhile
        RaiseSystemFileError(errno, true, Source, local);
    }
    if (S_ISDIR(st.st_mode)) {
        // Listing and emptying a folder takes the owner's read, write and search bits, so missing
        // ones are added: 0500 becomes 0700.
        if ((st.st_mode & S_IRWXU) != S_IRWXU && ::chmod(local.c_str(), st.st_mode | S_IRWXU) != 0)
            RaiseSystemFileError(errno, true, Source, local);
        // EntriesOf has collected the names and closed the folder before the first removal, so
        // deleting does not disturb a running readdir.
        for (const auto& name : EntriesOf(local, local))
            RemoveTree(Join(local, name));
        // ENOENT is accepted here and for unlink below: the item is gone, which was the aim.
        if (::rmdir(local.c_str()) != 0 && errno != ENOENT)
            RaiseSystemFileError(errno, true, Source, local);
    } else if (::unlink(local.c_str()) != 0 && errno != ENOENT) {
        RaiseSystemFileError(errno, false, Source, local);
    }
}

// Renames without replacing anything at `to`; false with errno set when that fails.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    // The kernel checks for the name and renames in one step, so no other process can create `to`
    // in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Other codes, such as EEXIST or EXDEV, are real answers and go to the caller. EINVAL also
    // comes when a folder is moved into itself, as "/a" to "/a/b"; the steps below then end in the
    // plain rename, which fails with EINVAL again, and RaiseMoveError words that case.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A filesystem without RENAME_NOREPLACE: a hard link fails when the name exists, as the rename must.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    // link answers EPERM for a folder, and also on a filesystem that has no hard links, so both go
    // on to the plain rename.
    if (errno != EPERM)
        return false;
    // A folder cannot be linked: look first, then rename.
    struct stat existing;
    if (::lstat(to.c_str(), &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Copies the bytes, permissions and modification time of `from` into a temporary file beside `to`, then renames it
// into place, so `to` is never seen half-written. Without `overwrite` an existing `to` raises 58.
void CopyOneFile(const std::string& from, std::string_view shownFrom, const std::string& to, std::string_view shownTo,
                 bool overwrite) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        RaiseSystemFileError(errno, false, Source, shownFrom);
    struct stat st;
    // Asking the open descriptor ties the facts to the file being read, even if its name is given
    // to another file meanwhile.
    if (::fstat(in.Get(), &st) != 0)
        RaiseSystemFileError(errno, false, Source, shownFrom);
    if (!S_ISREG(st.st_mode))
        RaiseFileError(ErrorNumber::FileNotFound, Source, shownFrom, "not a file");

    struct stat target;
    // This follows links, so a link to a folder counts as a folder here. When the lookup fails,
    // the checks are skipped and creating the temporary file or the rename reports the problem.
    if (StatOf(to, target)) {
        if (S_ISDIR(target.st_mode))
            RaiseFileError(ErrorNumber::PermissionDenied, Source, shownTo, "a folder");
        if (!overwrite)
            RaiseFileError(ErrorNumber::FileAlreadyExists, Source, shownTo);
        // A rename needs write permission on the folder, not on the file it replaces, so without
        // this check a read-only target would be replaced.
        if (IsReadOnly(target))
            RaiseFileError(ErrorNumber::PermissionDenied, Source, shownTo, "read-only");
        // Equal device and inode numbers mean both names lead to one file. This test comes last,
        // so copying a file onto itself without `overwrite` still raises 58.
        if (target.st_dev == st.st_dev && target.st_ino == st.st_ino)
            return; // a file copied onto itself
    }

    // The temporary file lies in the target's folder because rename cannot cross filesystems.
    // mkostemp writes the chosen name over the six X's, so the string then holds the real path.
    std::string temporary = Join(ParentOf(to), ".wq-copy-XXXXXX");
    UniqueFd out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out)
        RaiseSystemFileError(errno, true, Source, shownTo);
    // Takes the error as a value because unlink may change errno. It does not return: the raise
    // leaves CopyOneFile, and the temporary file is already removed.
    auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        RaiseSystemFileError(error, false, Source, shownTo);
    };
    off_t remaining = st.st_size;
    while (remaining > 0) {
        // With a null offset sendfile advances the input's own position, so a short transfer goes
        // on where it stopped: of 5000 bytes with 3000 sent, 2000 remain for the next round.
        const ssize_t n = ::sendfile(out.Get(), in.Get(), nullptr, static_cast<std::size_t>(remaining));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        if (n == 0)
            break; // the source shrank meanwhile
        remaining -= n;
    }
    // The order is access time, then modification time. They are set after the data, since writing
    // would renew the modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(out.Get(), st.st_mode & 07777) != 0 || ::futimens(out.Get(), times) != 0)
        fail(errno);
    // Some filesystems report a failed write only at close, so the result is checked before the
    // rename puts the copy in place.
    if (out.Close() != 0)
        fail(errno);
    // A plain rename replaces an old target in one step. Without `overwrite`, a target that
    // appeared since the check above makes RenameNoReplace fail with EEXIST, which becomes 58.
    if (overwrite) {
        if (::rename(temporary.c_str(), to.c_str()) != 0)
            fail(errno);
    } else if (!RenameNoReplace(temporary, to)) {
        fail(errno);
    }
}

// Copies folder by folder, merging into a target folder that exists. An error ends the copy where
// it stands, and what was copied so far remains. The starting folder is looked up through links,
// its entries are not.
void CopyTree(const std::string& from, std::string_view shownFrom, const std::string& to, bool overwrite) {
    struct stat st;
    if (!StatOf(from, st))
        RaiseSystemFileError(errno, true, Source, shownFrom);
    struct stat target;
    if (LstatOf(to, target)) {
        if (!S_ISDIR(target.st_mode))
            RaiseFileError(ErrorNumber::FileAlreadyExists, Source, to, "not a folder");
    } else if (::mkdir(to.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
        RaiseSystemFileError(errno, true, Source, to);
    }
    for (const auto& name : EntriesOf(from, shownFrom)) {
        const std::string source = Join(from, name);
        const std::string destination = Join(to, name);
        struct stat entry;
        if (!LstatOf(source, entry))
            continue; // gone meanwhile
        if (S_ISDIR(entry.st_mode)) {
            CopyTree(source, source, destination, overwrite);
        } else if (S_ISLNK(entry.st_mode)) {
            std::string linkTarget(PATH_MAX, '\0');
            const ssize_t n = ::readlink(source.c_str(), linkTarget.data(), linkTarget.size());
            if (n < 0)
                RaiseSystemFileError(errno, false, Source, source);
            // readlink adds no terminating zero and returns the length, so the buffer is cut to
            // it.
            linkTarget.resize(static_cast<std::size_t>(n));
            struct stat existing;
            if (LstatOf(destination, existing)) {
                if (!overwrite)
                    RaiseFileError(ErrorNumber::FileAlreadyExists, Source, destination);
                if (S_ISDIR(existing.st_mode))
                    RaiseFileError(ErrorNumber::PermissionDenied, Source, destination, "a folder");
                // symlink fails on an existing name, so the old entry has to go first.
                if (::unlink(destination.c_str()) != 0)
                    RaiseSystemFileError(errno, false, Source, destination);
            }
            if (::symlink(linkTarget.c_str(), destination.c_str()) != 0)
                RaiseSystemFileError(errno, false, Source, destination);
        } else if (S_ISREG(entry.st_mode)) {
            CopyOneFile(source, source, destination, destination, overwrite);
        }
        // Sockets, pipes and devices are no files of a site: they are not copied.
    }
}

// The local destination of a copy or move: into the folder when it ends with a separator, else the path itself.
std::string DestinationOf(std::string_view source, std::string_view destination) {
    // Source "in\a.txt" with destination "out\" resolves "out\a.txt"; with destination "out" it
    // resolves "out" itself.
    if (EndsWithSeparator(destination))
        return Paths::Resolve(std::string(destination) + NameOf(source));
    return Paths::Resolve(WithoutTrailingSeparators(destination));
}

// The local path of the file a delete or move acts on, and its facts in `st`; a link counts as itself, not as what
// it points to. Raises the file error of the lookup (53 when there is nothing there), and 53 for a folder.
std::string SourceFile(std::string_view source, struct stat& st) {
    std::string local = Paths::Resolve(source);
    if (!LstatOf(local, st))
        RaiseSystemFileError(errno, false, Source, source);
    if (S_ISDIR(st.st_mode))
        RaiseFileError(ErrorNumber::FileNotFound, Source, source, "a folder");
    return local;
}

// The local path of the folder a copy or move starts from, without trailing separators (a link to a folder counts
// as the folder); raises 76 when there is no folder there.
std::string SourceFolder(std::string_view source) {
    std::string from(WithoutTrailingSeparators(Paths::Resolve(source)));
    struct stat st;
    // Follows a link to check that a folder is there, but the returned path still names the link.
    if (!StatOf(from, st))
        RaiseSystemFileError(errno, true, Source, source);
    if (!S_ISDIR(st.st_mode))
        RaiseFileError(ErrorNumber::PathNotFound, Source, source, "not a folder");
    return from;
}

// The error of a failed rename whose source was found to exist just before.
[[noreturn]] void RaiseMoveError(int error, bool folder, std::string_view source, std::string_view destination) {
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:
        RaiseFileError(ErrorNumber::FileAlreadyExists, Source, destination);
    case EINVAL:
        RaiseFileError(ErrorNumber::PermissionDenied, Source, destination, "inside the folder being moved");
    // The callers have just found the source, so a missing step is put down to the destination and
    // becomes 76, not 53.
    case ENOENT:
    case ENOTDIR:
        RaiseFileError(ErrorNumber::PathNotFound, Source, destination);
    default:
        RaiseSystemFileError(error, folder, Source, source);
    }
}

} // namespace

bool FileSystem::FolderExists(std::string_view path) const {
    struct stat st;
    // The order matters: Resolve raises for a path holding NUL, so HoldsNul must answer before it.
    // A failed stat of whatever kind, such as a folder that may not be searched, also gives false.
    return !path.empty() && !Paths::HoldsNul(path) && StatOf(Paths::Resolve(path), st) && S_ISDIR(st.st_mode);
}

bool FileSystem::FileExists(std::string_view path) const {
    struct stat st;
    return !path.empty() && !Paths::HoldsNul(path) && StatOf(Paths::Resolve(path), st) && S_ISREG(st.st_mode);
}

void FileSystem::CreateFolder(std::string_view path) const {
    const std::string local = Paths::Resolve(path);
    // mkdir makes one level, and a missing parent fails with ENOENT, which becomes 76 because a
    // folder was wanted. The umask narrows 0777.
    if (::mkdir(local.c_str(), 0777) != 0)
        RaiseSystemFileError(errno, true, Source, path);
}

void FileSystem::CreateFolders(std::string_view path) const {
    const std::string local = Paths::Resolve(WithoutTrailingSeparators(path));
    struct stat st;
    if (StatOf(local, st)) {
        if (S_ISDIR(st.st_mode))
            return;
        RaiseFileError(ErrorNumber::FileAlreadyExists, Source, path, "not a folder");
    }
    const std::string parent = ParentOf(local);
    // Creates from the top down: for "/a/b/c" with just "/a" present, the inner call makes "/a/b"
    // before this one makes "/a/b/c". A path that is its own parent, "." and "/" end the
    // recursion.
    if (parent != local && parent != "." && parent != "/")
        CreateFolders(parent);
    if (::mkdir(local.c_str(), 0777) != 0) {
        if (errno == EEXIST && StatOf(local, st) && S_ISDIR(st.st_mode))
            return; // created by someone else meanwhile
        RaiseSystemFileError(errno, true, Source, path);
    }
}

Folder FileSystem::GetFolder(std::string_view path) const {
    return Folder::At(path);
}

File FileSystem::GetFile(std::string_view path) const {
    return File::At(path);
}

void FileSystem::DeleteFolder(std::string_view path, bool force) const {
    // With a trailing slash lstat would follow a link to its folder, and the link test below would
    // miss it.
    const std::string local(WithoutTrailingSeparators(Paths::Resolve(path)));
    struct stat st;
    if (!LstatOf(local, st))
        RaiseSystemFileError(errno, true, Source, path);
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder is removed itself; what it points to stays.
        if (!StatOf(local, st) || !S_ISDIR(st.st_mode))
            RaiseFileError(ErrorNumber::PathNotFound, Source, path, "not a folder");
        if (::unlink(local.c_str()) != 0)
            RaiseSystemFileError(errno, true, Source, path);
        return;
    }
    if (!S_ISDIR(st.st_mode))
        RaiseFileError(ErrorNumber::PathNotFound, Source, path, "not a folder");
    if (!force) {
        if (const auto readOnly = FindReadOnly(local); !readOnly.empty())
            RaiseFileError(ErrorNumber::PermissionDenied, Source, path, "read-only: " + readOnly);
    }
    RemoveTree(local);
}

void FileSystem::DeleteFile(std::string_view path, bool force) const {
    struct stat st;
    const std::string local = SourceFile(path, st);
    // unlink checks the permissions of the folder, not of the file, so the read-only rule has to
    // be kept here.
    if (!force && IsReadOnly(st))
        RaiseFileError(ErrorNumber::PermissionDenied, Source, path, "read-only");
    if (::unlink(local.c_str()) != 0)
        RaiseSystemFileError(errno, false, Source, path);
}

void FileSystem::CopyFile(std::string_view source, std::string_view destination, bool overwrite) const {
    const std::string from = Paths::Resolve(source);
    // The resolved paths go to the system calls, the paths as the caller wrote them into the error
    // texts.
    CopyOneFile(from, source, DestinationOf(source, destination), destination, overwrite);
}

void FileSystem::CopyFolder(std::string_view source, std::string_view destination, bool overwrite) const {
    const std::string from = SourceFolder(source);
    const std::string to = DestinationOf(source, destination);
    // A copy into its own source would copy itself without end.
    if (Paths::IsInside(from, to))
        RaiseFileError(ErrorNumber::PermissionDenied, Source, destination, "inside the folder being copied");
    struct stat parent;
    // Checked ahead of CopyTree so that a missing parent raises 76 with the destination as the
    // caller wrote it.
    if (!StatOf(ParentOf(to), parent) || !S_ISDIR(parent.st_mode))
        RaiseFileError(ErrorNumber::PathNotFound, Source, destination);
    CopyTree(from, source, to, overwrite);
}

void FileSystem::MoveFile(std::string_view source, std::string_view destination) const {
    struct stat st;
    const std::string from = SourceFile(source, st);
    const std::string to = DestinationOf(source, destination);
    if (RenameNoReplace(from, to))
        return;
    // errno still holds the reason RenameNoReplace failed, so no other call may come before this
    // test. EXDEV, two different filesystems, is the one failure that copying can get round.
    if (errno != EXDEV)
        RaiseMoveError(errno, false, source, destination);
    // The source is unlinked after the copy is in place, so a failed copy leaves it untouched.
    // Passing false keeps the rule that a move replaces nothing.
    CopyOneFile(from, source, to, destination, false);
    if (::unlink(from.c_str()) != 0)
        RaiseSystemFileError(errno, false, Source, source);
}

void FileSystem::MoveFolder(std::string_view source, std::string_view destination) const {
    const std::string from = SourceFolder(source);
    const std::string to = DestinationOf(source, destination);
    if (RenameNoReplace(from, to))
        return;
    if (errno != EXDEV)
        RaiseMoveError(errno, true, source, destination);
    struct stat existing;
    // CopyTree would merge into an existing folder, so a move has to refuse one here.
    if (LstatOf(to, existing))
        RaiseFileError(ErrorNumber::FileAlreadyExists, Source, destination);
    CopyTree(from, source, to, false);
    // Reached when CopyTree has raised nothing; a copy that fails halfway leaves the source whole.
    RemoveTree(from);
}

TextStream FileSystem::CreateTextFile(std::string_view path, bool overwrite) const {
    return TextStream::Create(path, overwrite);
}

TextStream FileSystem::OpenTextFile(std::string_view path, IOMode mode, bool create) const {
    return TextStream::Open(path, mode, create);
}

double FileSystem::AvailableSpace(std::string_view path) const {
    struct statvfs vfs;
    if (::statvfs(Paths::Resolve(path).c_str(), &vfs) != 0)
        RaiseSystemFileError(errno, true, Source, path);
    // Free blocks are counted in units of f_frsize: 1000 blocks of 4096 bytes give 4096000. Both
    // factors become double first, so the product cannot overflow an integer.
    return static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
}

std::string FileSystem::GetParentFolderName(std::string_view path) {
    path = WithoutTrailingSeparators(path);
    const auto slash = LastSeparator(path);
    // A bare name such as "c.txt" has no parent and gives an empty string.
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return std::string(path.substr(0, 1)); // the root itself
    // Repeated separators before the name go as well: "a//b" gives "a".
    return std::string(WithoutTrailingSeparators(path.substr(0, slash)));
}

std::string FileSystem::GetFileName(std::string_view path) {
    if (WithoutTrailingSeparators(path).size() == 1 && IsSeparator(path.front()))
        return {};
    return NameOf(path);
}

std::string FileSystem::GetExtensionName(std::string_view path) {
    const std::string name = GetFileName(path);
    // The last dot splits the name: "a.tar.gz" has the extension "gz" and, in GetBaseName, the
    // base "a.tar". For ".profile" the extension is "profile" and the base is empty.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string FileSystem::GetBaseName(std::string_view path) {
    const std::string name = GetFileName(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string FileSystem::BuildPath(std::string_view path, std::string_view name) {
    // An empty path adds no separator, so the result does not turn into a path from the root.
    if (path.empty())
        return std::string(name);
    const auto last = LastSeparator(path);
    // Chosen before the trimming below, which can empty the path: "/" and "x" still give "/x".
    // "a/b" and "\c" give "a/b/c", while "a" and "c" give "a\c".
    const char separator = last == std::string_view::npos ? '\\' : path[last];
    while (!path.empty() && IsSeparator(path.back()))
        path.remove_suffix(1);
    while (!name.empty() && IsSeparator(name.front()))
        name.remove_prefix(1);
    std::string result(path);
    result += separator;
    result += name;
    return result;
}

} // namespace wq::platform
