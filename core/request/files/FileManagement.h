#pragma once
// The file storage of a visit: the folders of the current site (its public folder, its secure
// folder, its query cache), paths relative to them, the FileFolder objects that features, texts,
// forms and e-mails keep their files in, text files, MIME types, zipping and deletions scheduled
// for the background service.
//
// Relative paths may be written with "\" or "/". Every path built from a relative path or a "../"
// URL path must stay inside the folder it is relative to: one that walks out ("..\..\x") is
// refused with error 75 by the builders, and is simply not found by the look-ups
// (GetSecureFilePath, GetSiteFile). Full paths come back in the local form ("/" separators).

#include "core/common/Manager.h"
#include "platform/automation/Date.h"
#include "platform/scripting/FileSystem.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wq {

class FileFolder;
class Visit;
class Features;

// Where a location-relative path lies.
enum FileLocationEnum : long {
    FileLocationSite = 0,       // the site folder
    FileLocationSecureSite = 1, // the site's folder below the secure root
    FileLocationQueryCache = 2, // the site's query cache below the secure root
};

class FileManagement : public Manager {
public:
    void ShutDown() override;

    // The scripting runtime's file system object, made on first use.
    const platform::FileSystem& GetFso();

    // ---- folders and paths
    // The secure root (beside the public sites, "sites_secure" in the installation), the site's
    // secure folder and query cache folder, and the folder a location code names ("" for a code
    // that names none).
    std::string SecureRoot() const;
    std::string SecureSiteFolder() const;
    std::string QueryCacheFolder() const;
    std::string LocationFolder(long location) const;

    // The folder of the location, then the relative path; "" for an unknown location code.
    // Raises 75 when the path leads out of the location's folder.
    std::string ResolvePathByLocation(std::string_view relativePath, long location) const;
    std::string ResolvePath(std::string_view relativePath, bool secure) const;
    bool FolderExists(std::string_view path, bool secure = false);
    std::shared_ptr<FileFolder> GetOrCreateFolder(std::string_view path, bool secure = false);
    // The FileFolder of an existing folder, nullptr when it does not exist.
    std::shared_ptr<FileFolder> GetRelativeFolder(std::string_view relativePath, bool secure);
    // The same look-up under the name its callers know it by.
    std::shared_ptr<FileFolder> RelativeFolderExists(std::string_view relativePath, bool secure) {
        return GetRelativeFolder(relativePath, secure);
    }
    std::shared_ptr<FileFolder> GetOrCreateRelativeFolder(std::string_view relativePath, bool secure);
    void DeleteRelativeFolder(std::string_view relativePath, bool secure);
    void DeleteFolderByLocation(std::string_view relativePath, long location);
    void DeleteFileByLocation(std::string_view relativePath, long location);
    // Creates the folder and every missing parent.
    void CreateFolderPath(std::string_view fullPath);
    // The full path (as spelt on disk) of a "../" URL path in the site's secure folder when that
    // file exists, else "".
    std::string GetSecureFilePath(std::string_view filePath);
    // The file of a "../" URL path in the site folder (or the secure one) when it exists.
    std::optional<platform::File> GetSiteFile(std::string_view urlPath, bool secure);
    // The temporary upload folder, created when missing.
    std::string GetTempUploadPath();
    // The URL path of a relative folder path as FileFolder names it: "../" in front of the path
    // (two leading "..\" steps dropped first), "/" separators.
    static std::string RelativeUrlPath(std::string_view relativePath);

    // ---- copies and moves between folders
    // Copies `source` into `target`. With no start file and overwrite set: the whole folder, its
    // subfolders too, over the target, replacing files of the same name; nothing comes back.
    // Otherwise the files directly in `source`, in the order of their lower-case names, one at a
    // time, for a caller that asks before each overwrite: a file the target lacks is copied; the
    // start file itself is copied only with `overwrite`; files before it are skipped; after it, the
    // first file that differs in size or modification time from the target's file of that name is
    // not copied and comes back as a "CopyFolderResponse" document ("Overwrite" holding
    // "SourceFile" and "ObjectFile", each with "Name", "DateLastModified" and "Size"); identical
    // files are skipped. nullptr when no such file remains.
    platform::XmlDocumentPtr CopyFileFolder(const FileFolder& source, const FileFolder& target,
                                            std::string_view startFile = {}, bool overwrite = true);
    // Copies into `target` each file of `source` that `html` links to as the source's relative path,
    // "/" and the file name (blanks also written "%20"). A file the target has in another size or
    // modification time goes to `conflict` instead, to wait for the user's answer, and the result is
    // true; identical files are skipped.
    bool CopyFileBetweenFolders(const FileFolder& source, const FileFolder& target, const FileFolder& conflict,
                                std::string_view html);
    // When both folders (relative to the site folder, or the secure one) exist: with `subFolders` the
    // whole source over the target, else each file directly in the source into the target; files of
    // the same name are replaced.
    void CopyFolderContents(std::string_view sourcePath, std::string_view targetPath, bool secure, bool subFolders);
    // Moves the folder at `path` from the site folder to the same place in the secure site folder
    // (GetSiteFolder) or back (GetSecureSiteFolder), replacing a folder already there; nothing happens
    // when there is no folder to move.
    void GetSiteFolder(std::string_view path);
    void GetSecureSiteFolder(std::string_view path);

    // ---- file operations
    // The content type of an extension ("pdf" or ".pdf"); "application/x-unknown" when unknown.
    std::string GetMimeType(std::string_view fileExtension) const;
    // A new GUID with dashes followed by ".tmp": a name only, no folder.
    std::string CreateTempFileName() const;
    // The free space of the installation's filesystem, in units of 10^9 bytes.
    double GetAvailableSpace();
    platform::TextStream CreateTextFile(std::string_view path, bool secure, bool createFolder);
    // Creates (or empties) the UTF-8 text file at the resolved path; with `createFolder` its folder
    // is created first.
    platform::TextStream CreateTextFileByLocation(std::string_view relativePath, long location, bool createFolder);
    // The resolved file open for reading, nothing when it does not exist.
    std::optional<platform::TextStream> OpenTextFileByLocation(std::string_view relativePath, long location);
    // Delete the folder (with everything in it) or the file, read-only items too; nothing happens
    // when it does not exist, and a failure to delete is reported and the visit goes on.
    void DeleteFolderByPath(std::string_view folderPath);
    void DeleteFileByPath(std::string_view filePath);

    // Deletions run later by the background service. A zero date means one hour from now. The path
    // must lie in the installation; the task keeps it relative to the installation root.
    void ScheduleFileDelete(std::string_view filePath); // one hour from now
    void ScheduleFileDelete2(std::string_view filePath, platform::Date deleteTime);
    void ScheduleFileDeleteAt(std::string_view filePath, platform::Date deleteTime);
    void ScheduleFolderDeleteAt(std::string_view folderPath, platform::Date deleteTime);
    void CancelScheduledFileDelete(std::string_view filePath);
    void CancelScheduledFolderDelete(std::string_view folderPath);

    // Zips the contents of a folder into a zip file. False when the source folder or the target's
    // folder does not exist, or when zipping failed (reported as "CompressionError").
    bool ZipFolder(std::string_view srcFolderPath, std::string_view objZipPath);
    // Unpacks the zip file into the new folder (its missing parents are made). False, with nothing
    // written, when the zip file does not exist, the folder does already, or the archive is refused
    // (reported as "CompressionError": an entry that would leave the folder, a special file, ...).
    bool UnzipToNewFolder(std::string_view zipFilePath, std::string_view folderPath);

private:
    // The visit, for its paths, GUIDs and error report; raises 91 when not configured.
    Visit& TheVisit() const;
    // The features manager that keeps the scheduled deletes; raises 91 when there is none.
    wq::Features& TheFeatures() const;
    std::string InstallationRelativePath(std::string_view path) const;
    void Schedule(long taskType, std::string_view path, platform::Date deleteTime);
    void CancelSchedule(long taskType, std::string_view path);
    // The full path of a "../" URL path below `folder`, or nothing when it has no such prefix or
    // leads out of the folder.
    std::optional<std::string> UrlPathBelow(std::string_view folder, std::string_view urlPath) const;
    void MoveFolderReplacing(const std::string& from, const std::string& to);

    std::optional<platform::FileSystem> fso_;
};

} // namespace wq
