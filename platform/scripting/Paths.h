#pragma once
// The boundary between the Windows paths the system writes and the Linux filesystem.
//
// The system builds paths with "\" separators and "..\" steps, and the names it keeps in the database are in any
// case, because the original ran on a case-insensitive filesystem. Every file call goes through Resolve, which turns
// "\" into "/" and, when the exact name is missing, finds each step of the path case-insensitively.

#include <string>
#include <string_view>

namespace wq::platform {

class Paths {
public:
    // "\" becomes "/"; nothing else changes.
    static std::string Local(std::string_view path);

    // True when `path` holds a NUL character. The kernel reads a path only up to the first NUL, so such a path
    // names something else on disk than in every check made on the text; no file call accepts one.
    static bool HoldsNul(std::string_view path) noexcept;
    // Raises 5 under `source`, naming the path (NUL shown as "\0"), when it holds NUL.
    static void RefuseNul(std::string_view path, std::string_view source);

    // The local form of `path` as it exists on disk; raises 5 for a path holding NUL. When the exact path exists it is
    // returned unchanged. Otherwise each step is looked up as given and, when missing, by a case-insensitive match in
    // its folder (the first by byte order when several match); from the first step that matches nothing, the rest is
    // kept as written, so a file about to be created gets the spelling of its existing folders and its own new name.
    // "." and ".." steps are kept for the kernel to follow, so a ".." after a symbolic link means what it means on
    // disk.
    static std::string Resolve(std::string_view path);

    // True when `path` is `base` itself or lies below it. A relative `path` is taken relative to `base`. Both are
    // resolved (Resolve), made absolute and walked step by step as the kernel walks them: every existing step has
    // its links followed, a missing one stands for the folder it will be once created, so neither a ".." step nor
    // a link can lead out, even past a folder that does not exist yet. A link created later, between this
    // check and the use of the path, is not seen: check the path that is then used. False when either is empty or
    // holds NUL.
    static bool IsInside(std::string_view base, std::string_view path);

    // The installation root, absolute and without a trailing "/" (the system appends "\errors", "\wwwroot\sites\"
    // and the like): $WQ_ROOT when set, else the folder above the one that holds the library this code is linked
    // into (for a program linking it statically, the folder above the program's).
    static std::string WQPath();

    // The case-folded form of a name (full Unicode simple lower-casing of UTF-8 text; bytes that are not valid
    // UTF-8 stay as they are), and whether two names are equal when folded: how a case-insensitive filesystem
    // compares names.
    static std::string FoldName(std::string_view name);
    static bool SameName(std::string_view a, std::string_view b);
};

} // namespace wq::platform
