/*
 * Looks a file up on disk once and keeps its path, name, size and modification time as a value, so
 * later changes on disk do not show in it. At resolves the path, checks it with stat and hands the
 * facts to FromFacts, which Folder can also call as a friend.
 */
#include "platform/scripting/File.h"

#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

namespace wq::platform {

namespace {

Date LocalDate(std::time_t seconds) {
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr)
        return Date{};
    try {
        // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. A leap
        // second, 60, is lowered to 59.
        return Date::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                               local.tm_sec == 60 ? 59 : local.tm_sec);
    } catch (const Error&) {
        return Date{}; // a time stamp outside the years 100 to 9999
    }
}

std::string NameOf(const std::string& path) {
    std::string_view p(path);
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    const auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

} // namespace

File File::At(std::string_view path) {
    std::string local = Paths::Resolve(path);
    struct stat st;
    if (::stat(local.c_str(), &st) != 0)
        RaiseSystemFileError(errno, false, "FileSystem", path);
    if (!S_ISREG(st.st_mode))
        RaiseFileError(ErrorNumber::FileNotFound, "FileSystem", path, "not a file");
    // Taken before the next line moves local away.
    std::string name = NameOf(local);
    return FromFacts(std::move(local), std::move(name), st.st_size, st.st_mtim.tv_sec);
}

File File::FromFacts(std::string path, std::string name, long long size, long long modifiedSeconds) {
    return File(std::move(path), std::move(name), static_cast<double>(size),
                LocalDate(static_cast<std::time_t>(modifiedSeconds)));
}

std::string File::Type() const {
    return TypeOfName(name_);
}

std::string File::TypeOfName(std::string_view name) {
    // The last dot decides: "a.tar.gz" gives "GZ File", while "notes." and "notes" both give
    // "File".
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size())
        return "File";
    std::string type(name.substr(dot + 1));
    for (char& c : type) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    }
    return type + " File";
}

} // namespace wq::platform
