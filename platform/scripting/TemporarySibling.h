#pragma once
// A temporary file or folder beside a target, for writers that build the new version aside and rename it into
// place, so that a reader sees the old version or the whole new one and never half of it.
//
// Its name is the base's (the target's, or another name the writer keeps its temporaries under), ".", the writer's
// pid, "-", a number this process counts up, and ".wqtmp": "registry.conf.4711-3.wqtmp". A writer killed midway
// leaves its temporary behind; the next one made for the same base removes it, with everything in it, once its
// writer is gone: when no process has that pid any more, or when the pid is this process's own and this process
// is not writing it (a pid used again after a restart). A file is made 0600 and a folder 0700, because what is
// written may be secret (the registry's file holds the connection string). Whatever is still there when the object
// goes is removed, unless it was renamed away.
//
// One object belongs to one thread; several threads and processes may write beside the same target at once.

#include "platform/scripting/UniqueFd.h"

#include <string>
#include <string_view>

namespace wq::platform {

class TemporarySibling {
public:
    enum class Kind { File, Folder };

    // Removes the stale temporaries of `base`, then makes a new one, open for writing when it is a file. A failed
    // call raises its file error (FileError.h) under `source`; a base holding NUL raises 5.
    TemporarySibling(std::string_view base, Kind kind, std::string_view source);
    ~TemporarySibling();
    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;

    const std::string& Path() const noexcept { return path_; }
    // The open file; -1 for a folder and once closed.
    int Fd() const noexcept { return fd_.Get(); }
    // Closes the file now and gives close(2)'s result, so that a failed write-back is seen.
    int Close() noexcept { return fd_.Close(); }

    // Renames the temporary to `target` (closing the file first); with `replace` false an existing `target` is
    // never replaced (EEXIST). False with errno set when that fails; after success nothing is left to remove.
    bool RenameTo(const std::string& target, bool replace = true);

    // The name part that marks a temporary: what follows "<base>.<pid>-<n>".
    static constexpr std::string_view kSuffix = ".wqtmp";

private:
    void Forget() noexcept;

    std::string path_;
    UniqueFd fd_;
};

} // namespace wq::platform
