#pragma once
// One storage folder of a site, as FileManagement hands it out: its full path, its URL path
// relative to the site ("../" first, "/" separators) and the few operations its owners need.
// Names of files in the folder are plain names: one with a separator or a ".." is refused.

#include "core/request/visit/Service.h"
#include "platform/xml/XmlDocument.h"

#include <string>
#include <string_view>

namespace wq {

class IUtility;

class FileFolder {
public:
    FileFolder() = default;
    FileFolder(const FileFolder&) = delete;
    FileFolder& operator=(const FileFolder&) = delete;
    ~FileFolder() { ShutDown(); }

    void Configure(IUtility* utility, std::string_view folderPath, std::string_view relativePath);
    void ShutDown() noexcept { utility_ = nullptr; }

    std::string Name() const;
    const std::string& FolderPath() const noexcept { return folderPath_; }
    const std::string& RelativePath() const noexcept { return relativePath_; }
    // True when the folder holds no files (subfolders are not counted), or does not exist.
    bool IsEmpty() const;

    // Copies the file at `filePath` into the folder, under `newFileName` or, when that is empty, its
    // own name (an existing file of that name is replaced), and returns the "File" element of the
    // copy; with `deleteSourceFile` the source goes afterwards. Nothing happens, and nullptr comes
    // back, when the source file does not exist. A new name that is not a plain file name raises 5.
    platform::XmlNodePtr InsertFile2(std::string_view filePath, bool deleteSourceFile = false,
                                     std::string_view newFileName = {});
    // Deletes the file of that name in the folder; false when there is none or the name is not a
    // plain file name.
    bool DeleteFile(std::string_view fileName);
    // The folder as a "Folder" element with "foldername" and "relativepath", holding a "File"
    // element ("filename", "size" in bytes, "type") for each file; with `recurse` each subfolder
    // first as a "Folder" element with "foldername", filled the same way.
    platform::XmlDocumentPtr GetFolderXmlDom2(bool recurse = false) const;

    // Deletes every file and then every subfolder of the folder; the folder stays.
    void Clear();
    // Deletes the folder itself, with everything in it.
    void DeleteFolder();
    // Deletes the subfolders whose names are numeric (per-record folders); the others stay.
    void DeleteNumericSubFolders();

    // Whether `name` names a file directly in a folder: not empty, no "/" or "\", not "." or "..".
    static bool IsPlainFileName(std::string_view name);

private:
    ServicePtr<IUtility> utility_; // not owned
    std::string folderPath_;
    std::string relativePath_;
};

} // namespace wq
