#pragma once
// A file as GetFile and Folder.Files give it: its facts as they were when it was looked up.

#include "platform/automation/Date.h"

#include <string>
#include <string_view>

namespace wq::platform {

class File {
public:
    // The file at `path` (resolved as every file call is); raises 53 when there is no file there (a folder is no
    // file).
    static File At(std::string_view path);

    const std::string& Name() const noexcept { return name_; }
    // The full local path ("/" separators, the spelling found on disk).
    const std::string& Path() const noexcept { return path_; }
    // Size in bytes, a Double as the scripting runtime gives it.
    double Size() const noexcept { return size_; }
    // The description a shell gives a file type it has no registered name for: the extension in upper case and
    // " File" ("PDF File"), or "File" for a name without extension. It depends on the name only, so listings are
    // the same on every machine.
    std::string Type() const;
    // Last modification in local time, to the whole second (the resolution the system stores and compares).
    Date DateLastModified() const noexcept { return modified_; }

    // The type description of a file name, as Type gives it.
    static std::string TypeOfName(std::string_view name);

private:
    static File FromFacts(std::string path, std::string name, long long size, long long modifiedSeconds);
    File(std::string path, std::string name, double size, Date modified)
        : path_(std::move(path)), name_(std::move(name)), size_(size), modified_(modified) {}
    friend class Folder;

    std::string path_;
    std::string name_;
    double size_;
    Date modified_;
};

} // namespace wq::platform
