#pragma once
// The scripting runtime's FileSystemObject: the file and folder calls the system makes.
//
// Every path may be written the Windows way ("\" separators) and in any case: each call resolves it with
// Paths::Resolve first, which refuses a path holding NUL with error 5 (FolderExists and FileExists answer false for
// one). Errors are wq::Error with VB's numbers (FileError.h) and a description that names the path:
// 53 File not found, 58 File already exists, 70 Permission denied, 75 Path/File access error, 76 Path not found.
// Wildcards in names are not supported: "*" and "?" are ordinary characters.
//
// "Read-only" is the Windows attribute as Linux has it: a file or folder without the owner's write permission.

#include "platform/scripting/File.h"
#include "platform/scripting/Folder.h"
#include "platform/scripting/TextStream.h"

#include <string>
#include <string_view>

namespace wq::platform {

class FileSystem {
public:
    bool FolderExists(std::string_view path) const;
    bool FileExists(std::string_view path) const;

    // One folder; its parent must exist (76 when it does not), and nothing may exist at the path (58).
    void CreateFolder(std::string_view path) const;
    // The folder and every missing parent; nothing happens when it exists. Raises 58 when a step is a file.
    void CreateFolders(std::string_view path) const;

    Folder GetFolder(std::string_view path) const;
    File GetFile(std::string_view path) const;

    // The folder with everything in it (76 when it is missing). Without `force` a read-only item anywhere in it
    // raises 70 before anything is deleted; with `force` read-only items go too. Symbolic links inside are removed,
    // never followed.
    void DeleteFolder(std::string_view path, bool force = false) const;
    // One file (53 when it is missing or is a folder); a read-only file raises 70 unless `force` is set.
    void DeleteFile(std::string_view path, bool force = false) const;

    // A `destination` that ends with a separator is a folder to copy into, under the source's name. An existing
    // destination file raises 58 unless `overwrite` is set; a destination that is a folder raises 70.
    void CopyFile(std::string_view source, std::string_view destination, bool overwrite = true) const;
    // The folder and everything in it. A destination ending with a separator is a folder to copy into under the
    // source's name; otherwise the destination is the copy itself, created when missing and merged into when it
    // exists (an existing file in it raises 58 unless `overwrite` is set). Symbolic links are copied as links.
    void CopyFolder(std::string_view source, std::string_view destination, bool overwrite = true) const;
    // Moves (renames) a file or a folder; the destination must not exist (58). A destination ending with a
    // separator is a folder to move into. Across filesystems the item is copied, then the source is deleted.
    void MoveFile(std::string_view source, std::string_view destination) const;
    void MoveFolder(std::string_view source, std::string_view destination) const;

    TextStream CreateTextFile(std::string_view path, bool overwrite = true) const;
    TextStream OpenTextFile(std::string_view path, IOMode mode = IOMode::ForReading, bool create = false) const;

    // Bytes free for the process on the filesystem that holds `path` (statvfs: blocks available to unprivileged
    // users); raises 76 when the path does not exist.
    double AvailableSpace(std::string_view path) const;

    // The text helpers work on the text only (no disk access), with "\" and "/" both as separators, and give their
    // results in the form the path was written in. Trailing separators are ignored, as the runtime ignores them.
    // "a\b\c.txt": parent "a\b", file name "c.txt", extension "txt", base name "c".
    static std::string GetParentFolderName(std::string_view path);
    static std::string GetFileName(std::string_view path);
    static std::string GetExtensionName(std::string_view path);
    static std::string GetBaseName(std::string_view path);
    // `path`, a separator, `name`: one separator between them whatever either already has. The separator added is
    // the last one `path` uses ("\" when it has none), so Windows-style paths stay Windows-style.
    static std::string BuildPath(std::string_view path, std::string_view name);
};

} // namespace wq::platform
