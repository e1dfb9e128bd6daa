#include "platform/scripting/Paths.h"

#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"
#include "platform/os/Environment.h"

#include <dirent.h>
#include <dlfcn.h>
#include <locale.h>
#include <sys/stat.h>
#include <wctype.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace wq::platform {

namespace {

// The case tables of glibc's built-in C.UTF-8 locale, whatever locale the process runs under.
locale_t CaseLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

// The entry of `folder` whose name equals `name` case-insensitively; the first by byte order when several do.
std::optional<std::string> FindFolded(const std::string& folder, std::string_view name) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
        return std::nullopt;
    const std::string wanted = Paths::FoldName(name);
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..")
            continue;
        if (Paths::FoldName(candidate) != wanted)
            continue;
        if (!best || candidate < *best)
            best = std::string(candidate);
    }
    return best;
}

// The steps of `relative` walked from `current` (a folder reached so far, its links followed already), the way the
// kernel will walk them: each existing step with its links followed, a ".." from the folder reached so far. A step
// that does not exist yet is taken as the plain folder or file it will be once created, so "missing/../link" still
// follows "link". nullopt when that fails (a dangling or looping link, a step that cannot be looked at).
std::optional<fs::path> WalkFrom(fs::path current, const fs::path& relative) {
    std::error_code ec;
    for (const auto& part : relative) {
        const std::string step = part.string();
        if (step.empty() || step == ".")
            continue;
        if (step == "..") {
            current = current.parent_path();
            continue;
        }
        fs::path next = current / part;
        // Only a step that is a link itself needs its links followed: the folder before it has them followed.
        const fs::file_type type = fs::symlink_status(next, ec).type();
        if (type == fs::file_type::none)
            return std::nullopt;
        if (type == fs::file_type::symlink) {
            next = fs::canonical(next, ec);
            if (ec)
                return std::nullopt;
        }
        current = std::move(next);
    }
    return current;
}

// Absolute, the way the kernel will walk it (WalkFrom the root).
std::optional<fs::path> Canonical(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec)
        return std::nullopt;
    return WalkFrom(absolute.root_path(), absolute.relative_path());
}

std::vector<std::string> Steps(const fs::path& p) {
    std::vector<std::string> steps;
    for (const auto& part : p) {
        if (!part.empty())
            steps.push_back(part.string());
    }
    return steps;
}

// NUL shown as "\0", so a message can name the path it refused.
void ReplaceNul(std::string& text) {
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 2)) {
        text.replace(at, 1, "\\0");
    }
}

void AnchorOfThisLibrary() {}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string LibraryInstallationRoot() {
    fs::path library;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&AnchorOfThisLibrary), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/') {
        library = info.dli_fname;
    } else {
        // The main program is reported under the name it was started by (argv[0]), which may be relative to a
        // folder the process has left since; the kernel knows its real path.
        std::error_code ec;
        library = fs::read_symlink("/proc/self/exe", ec);
    }
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(library, ec);
    if (!ec)
        library = canonical;
    return WithoutTrailingSlash(library.parent_path().parent_path().string());
}

} // namespace

std::string Paths::Local(std::string_view path) {
    std::string local(path);
    for (char& c : local) {
        if (c == '\\')
            c = '/';
    }
    return local;
}

bool Paths::HoldsNul(std::string_view path) noexcept {
    return path.find('\0') != std::string_view::npos;
}

void Paths::RefuseNul(std::string_view path, std::string_view source) {
    if (HoldsNul(path)) {
        std::string shown(path);
        ReplaceNul(shown);
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(source),
                    "Invalid procedure call or argument: a path holds a NUL character: " + shown);
    }
}

std::string Paths::Resolve(std::string_view path) {
    RefuseNul(path, "FileSystem");
    std::string local = Local(path);
    if (local.empty() || Exists(local))
        return local;

    const bool trailingSlash = local.back() == '/';
    std::string current;
    std::size_t pos = 0;
    if (local.front() == '/') {
        current = "/";
        pos = local.find_first_not_of('/');
        if (pos == std::string::npos)
            return local;
    }
    bool missing = false;
    while (pos < local.size()) {
        std::size_t end = local.find('/', pos);
        if (end == std::string::npos)
            end = local.size();
        const std::string_view step(local.data() + pos, end - pos);
        pos = local.find_first_not_of('/', end);
        if (pos == std::string::npos)
            pos = local.size();
        if (step.empty())
            continue;

        std::string candidate = current;
        if (!candidate.empty() && candidate.back() != '/')
            candidate += '/';
        if (missing || step == "." || step == ".." || Exists(candidate + std::string(step))) {
            current = candidate + std::string(step);
            continue;
        }
        if (auto match = FindFolded(current, step)) {
            current = candidate + *match;
        } else {
            current = candidate + std::string(step);
            missing = true;
        }
    }
    if (trailingSlash && current.back() != '/')
        current += '/';
    return current;
}

bool Paths::IsInside(std::string_view base, std::string_view path) {
    if (base.empty() || path.empty() || HoldsNul(base) || HoldsNul(path))
        return false;
    std::string full = Local(path);
    if (full.front() != '/')
        full = Local(base) + "/" + full;
    std::string resolvedBase = Resolve(base);
    const std::string resolvedFull = Resolve(full);
    while (resolvedBase.size() > 1 && resolvedBase.back() == '/')
        resolvedBase.pop_back();
    const auto b = Canonical(resolvedBase);
    // A path written below the base walks on from the base's own walk instead of walking the base's steps again.
    const bool below = !resolvedBase.empty() && resolvedBase.front() == '/' &&
                       resolvedFull.size() > resolvedBase.size() + 1 && resolvedFull.starts_with(resolvedBase) &&
                       resolvedFull[resolvedBase.size()] == '/';
    const auto p = !b ? std::nullopt
                      : below ? WalkFrom(*b, fs::path(resolvedFull.substr(resolvedBase.size() + 1)))
                              : Canonical(resolvedFull);
    if (!b || !p)
        return false;
    const auto baseSteps = Steps(*b);
    const auto pathSteps = Steps(*p);
    if (pathSteps.size() < baseSteps.size())
        return false;
    for (std::size_t i = 0; i < baseSteps.size(); ++i) {
        if (baseSteps[i] != pathSteps[i])
            return false;
    }
    return true;
}

std::string Paths::WQPath() {
    // An absolute root, or none, gives the same answer while the environment stays: each thread keeps its last one.
    thread_local std::uint64_t lastEnvironment = 0;
    thread_local std::string lastPath;
    const std::uint64_t environment = EnvironmentVersion();
    if (environment == lastEnvironment) {
        return lastPath;
    }
    if (const char* root = std::getenv("WQ_ROOT"); root != nullptr && *root != '\0') {
        std::error_code ec;
        fs::path absolute = fs::absolute(fs::path(Local(root)), ec);
        if (ec)
            absolute = Local(root);
        std::string path = WithoutTrailingSlash(absolute.lexically_normal().string());
        if (root[0] == '/') {
            lastPath = path;
            lastEnvironment = environment;
        } else {
            lastEnvironment = 0; // relative to the working folder, which may change
        }
        return path;
    }
    static const std::string fromLibrary = LibraryInstallationRoot();
    lastPath = fromLibrary;
    lastEnvironment = environment;
    return fromLibrary;
}

std::string Paths::FoldName(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    const locale_t locale = CaseLocale();
    std::size_t i = 0;
    while (i < name.size()) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = 1;
        const auto cp = utf8::DecodeAt(name, i, length);
        if (!cp) {
            folded += static_cast<char>(c);
            ++i;
            continue;
        }
        const char32_t lower = locale != static_cast<locale_t>(nullptr)
                                   ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(*cp), locale))
                                   : *cp;
        utf8::Append(folded, lower);
        i += length;
    }
    return folded;
}

bool Paths::SameName(std::string_view a, std::string_view b) {
    return FoldName(a) == FoldName(b);
}

} // namespace wq::platform
