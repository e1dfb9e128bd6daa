/*
 * Looks up a folder on disk and lists the regular files or the folders directly inside it. At
 * resolves and checks a path once and stores it without trailing slashes. Files and SubFolders
 * hand that stored path to ForEachEntry, keep the entries whose type fits, and pass the result to
 * SortByName, so the order does not depend on how the disk returns entries.
 */
#include "platform/scripting/Folder.h"

#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace wq::platform {

namespace {

// "/srv/data/" gives "data" and "data" gives itself; "/" keeps its one slash in the loop and so
// gives an empty name.
std::string NameOf(const std::string& path) {
    std::string_view p(path);
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    const auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

template <class T> void SortByName(std::vector<T>& items) {
    std::vector<std::pair<std::string, T>> keyed;
    keyed.reserve(items.size());
    // The fold runs before the pair's constructor moves the item, since std::move alone moves
    // nothing. With one key per item, no comparison has to fold again.
    for (auto& item : items)
        keyed.emplace_back(Paths::FoldName(item.Name()), std::move(item));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // "README" and "readme" share one key, so the exact names decide and "README" comes first.
        return a.first != b.first ? a.first < b.first : a.second.Name() < b.second.Name();
    });
    items.clear();
    for (auto& [key, item] : keyed)
        items.push_back(std::move(item));
}

// Calls `each(path, name, stat)` for every entry of the folder, links followed; raises 76 when it cannot be read.
template <class F> void ForEachEntry(const std::string& folder, F each) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        RaiseSystemFileError(ec.value(), true, "FileSystem", folder);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            continue; // a link that points nowhere, or an entry gone meanwhile
        each(path, it->path().filename().string(), st);
    }
    // A failed increment turns the iterator into the end one, so only ec tells a broken read from
    // a finished one.
    if (ec)
        RaiseSystemFileError(ec.value(), true, "FileSystem", folder);
}

} // namespace

Folder Folder::At(std::string_view path) {
    std::string local = Paths::Resolve(path);
    struct stat st;
    if (::stat(local.c_str(), &st) != 0)
        RaiseSystemFileError(errno, true, "FileSystem", path);
    if (!S_ISDIR(st.st_mode))
        RaiseFileError(ErrorNumber::PathNotFound, "FileSystem", path, "not a folder");
    while (local.size() > 1 && local.back() == '/')
        local.pop_back();
    // Taken before local is moved into the result.
    std::string name = NameOf(local);
    return Folder(std::move(local), std::move(name));
}

std::vector<File> Folder::Files() const {
    std::vector<File> files;
    ForEachEntry(path_, [&](const std::string& path, std::string name, const struct stat& st) {
        if (S_ISREG(st.st_mode))
            files.push_back(File::FromFacts(path, std::move(name), st.st_size, st.st_mtim.tv_sec));
    });
    SortByName(files);
    return files;
}

std::vector<Folder> Folder::SubFolders() const {
    std::vector<Folder> folders;
    ForEachEntry(path_, [&](const std::string& path, std::string name, const struct stat& st) {
        if (S_ISDIR(st.st_mode))
            folders.push_back(Folder(path, std::move(name)));
    });
    SortByName(folders);
    return folders;
}

} // namespace wq::platform
