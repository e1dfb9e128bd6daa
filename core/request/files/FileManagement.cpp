/*
 * Maps site-relative paths and "../" URL paths to full paths in the current site's folders, and
 * creates, copies, moves, deletes and zips what lies there. A relative path goes through
 * ResolvePathByLocation, which picks the location's folder and refuses a result outside it; the
 * methods taking full paths do not make that check, except for scheduled deletions, which are tied
 * to the installation root. The folders depend on the visit's current site at the time of each
 * call, so a resolved path should not be kept across a change of site. Deletions by path and zip
 * failures are reported to the visit, while most other file errors go to the caller.
 */
#include "core/request/files/FileManagement.h"

#include "core/request/files/FileFolder.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"
#include "platform/zip/ZipArchive.h"

#include <algorithm>
#include <filesystem>

namespace wq {

namespace {

constexpr std::string_view kClassName = "FileManagement";

// The local form of a path ("/" separators), lexically normalised, without a trailing "/".
std::string Normalised(std::string_view path) {
    // Works on the text alone, so the path need not exist: "\s\1\docs\..\img\" becomes "/s/1/img".
    // The size test in the loop below keeps a lone "/" from being emptied.
    std::string text = std::filesystem::path(platform::Paths::Local(path)).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// `folder`, a separator and `relative`, normalised; raises 75 when the result is not inside `folder`.
std::string Below(std::string_view folder, std::string_view relative) {
    // Normalising comes before the test so that ".." steps are already collapsed: with the folder
    // "/s/1", "a/../../2" becomes "/s/2" and is refused. Because the parts are joined as text, a
    // relative path with a leading "/" still lands below the folder: "/img" gives "/s/1/img".
    const std::string full = Normalised(std::string(folder) + "/" + std::string(relative));
    if (!platform::Paths::IsInside(folder, full)) {
        platform::RaiseFileError(ErrorNumber::PathFileAccessError, kClassName, relative, "outside its folder");
    }
    return full;
}

} // namespace

void FileManagement::ShutDown() {
    // References handed out by GetFso end here; a later GetFso call would make a new object.
    fso_.reset();
    Manager::ShutDown();
}

const platform::FileSystem& FileManagement::GetFso() {
    if (!fso_) {
        fso_.emplace();
    }
    return *fso_;
}

// The visit's own services: the installation root and the current site's folder, GUIDs and the
// error report belong to the visit as a whole, not to a neighbour manager.
Visit& FileManagement::TheVisit() const {
    // Covers both a manager without a utility and a utility without a visit, so the callers can
    // use the result unchecked.
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    if (!visit) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClassName), "FileManagement is not configured");
    }
    return *visit;
}

// ---------------------------------------------------------------- folders and paths

std::string FileManagement::SecureRoot() const {
    return TheVisit().WQPath() + "/sites_secure";
}

std::string FileManagement::SecureSiteFolder() const {
    return SecureRoot() + "/" + std::to_string(TheVisit().ContextSiteId());
}

std::string FileManagement::QueryCacheFolder() const {
    // The site number comes last here: site 12 has its cache in sites_secure/querycache/12 and its
    // secure folder in sites_secure/12.
    return SecureRoot() + "/querycache/" + std::to_string(TheVisit().ContextSiteId());
}

std::string FileManagement::LocationFolder(long location) const {
    switch (location) {
    case FileLocationSite:
        return TheVisit().SitePath();
    case FileLocationSecureSite:
        return SecureSiteFolder();
    case FileLocationQueryCache:
        return QueryCacheFolder();
    default:
        // The empty string stands for "no such location". Callers have to test for it before they
        // build or use a path.
        return {};
    }
}

std::string FileManagement::ResolvePathByLocation(std::string_view relativePath, long location) const {
    const std::string folder = LocationFolder(location);
    // An empty folder must not reach Below: joined with "/" and the relative path it would give a
    // path from the root of the filesystem. An unknown location therefore comes back as "", while
    // a path that walks out of a known one raises.
    return folder.empty() ? std::string() : Below(folder, relativePath);
}

std::string FileManagement::ResolvePath(std::string_view relativePath, bool secure) const {
    return ResolvePathByLocation(relativePath, secure ? FileLocationSecureSite : FileLocationSite);
}

bool FileManagement::FolderExists(std::string_view path, bool secure) {
    return GetFso().FolderExists(ResolvePath(path, secure));
}

std::shared_ptr<FileFolder> FileManagement::GetOrCreateFolder(std::string_view path, bool secure) {
    // Both ways end in GetRelativeFolder; a folder that already exists just skips the creation
    // step.
    return FolderExists(path, secure) ? GetRelativeFolder(path, secure) : GetOrCreateRelativeFolder(path, secure);
}

std::string FileManagement::RelativeUrlPath(std::string_view relativePath) {
    std::string_view rest = relativePath;
    // The view's substr clamps at the end, so paths shorter than six characters are fine here.
    // Both "..\..\docs\a" and "docs\a" come out as "../docs/a".
    if (rest.substr(0, 6) == "..\\..\\") {
        rest.remove_prefix(6);
    }
    std::string url = "../" + std::string(rest);
    for (char& c : url) {
        if (c == '\\') {
            c = '/';
        }
    }
    return url;
}

std::shared_ptr<FileFolder> FileManagement::GetRelativeFolder(std::string_view relativePath, bool secure) {
    const std::string fullPath = ResolvePath(relativePath, secure);
    if (!GetFso().FolderExists(fullPath)) {
        return nullptr;
    }
    // The spelling on disk: a stored name may differ from it in case.
    auto folder = std::make_shared<FileFolder>();
    // The full path takes the spelling on disk, but the URL path keeps the caller's spelling. The
    // folder object gets the utility without owning it.
    folder->Configure(Utility(), GetFso().GetFolder(fullPath).Path(), RelativeUrlPath(relativePath));
    return folder;
}

std::shared_ptr<FileFolder> FileManagement::GetOrCreateRelativeFolder(std::string_view relativePath, bool secure) {
    // Resolving comes first, so a path that leads out of the site raises before anything is
    // created.
    CreateFolderPath(ResolvePath(relativePath, secure));
    return GetRelativeFolder(relativePath, secure);
}

void FileManagement::DeleteRelativeFolder(std::string_view relativePath, bool secure) {
    DeleteFolderByPath(ResolvePath(relativePath, secure));
}

void FileManagement::DeleteFolderByLocation(std::string_view relativePath, long location) {
    const std::string path = ResolvePathByLocation(relativePath, location);
    // An unknown location is passed over silently. A path that leads out of a known location still
    // raises, because it is resolved before DeleteFolderByPath and its error handling are reached.
    if (!path.empty()) {
        DeleteFolderByPath(path);
    }
}

void FileManagement::DeleteFileByLocation(std::string_view relativePath, long location) {
    const std::string path = ResolvePathByLocation(relativePath, location);
    if (!path.empty()) {
        DeleteFileByPath(path);
    }
}

void FileManagement::CreateFolderPath(std::string_view fullPath) {
    GetFso().CreateFolders(fullPath);
}

std::optional<std::string> FileManagement::UrlPathBelow(std::string_view folder, std::string_view urlPath) const {
    // Returns nothing instead of raising, so that look-ups can treat a bad URL path as a file that
    // is not there. For the folder "/w/sites_secure/7", "../docs/a.pdf" gives
    // "/w/sites_secure/7/docs/a.pdf", while "../../x" normalises to "/w/sites_secure/x" and is
    // rejected.
    if (urlPath.substr(0, 3) != "../") {
        return std::nullopt;
    }
    // From the "/" after "..": the rest of the URL path below the folder.
    const std::string full = Normalised(std::string(folder) + std::string(urlPath.substr(2)));
    if (!platform::Paths::IsInside(folder, full)) {
        return std::nullopt;
    }
    return full;
}

std::string FileManagement::GetSecureFilePath(std::string_view filePath) {
    // "../" alone is three characters long and would name the folder itself, so a file path has to
    // be longer.
    if (filePath.size() <= 3) {
        return {};
    }
    const auto full = UrlPathBelow(SecureSiteFolder(), filePath);
    return full && GetFso().FileExists(*full) ? GetFso().GetFile(*full).Path() : std::string();
}

std::optional<platform::File> FileManagement::GetSiteFile(std::string_view urlPath, bool secure) {
    const auto full = UrlPathBelow(secure ? SecureSiteFolder() : TheVisit().SitePath(), urlPath);
    if (!full || !GetFso().FileExists(*full)) {
        return std::nullopt;
    }
    return GetFso().GetFile(*full);
}

std::string FileManagement::GetTempUploadPath() {
    // One folder shared by all sites, since no site number is part of the path. Names in it have
    // to be unique across sites.
    const std::string path = SecureRoot() + "/temp";
    if (!GetFso().FolderExists(path)) {
        GetFso().CreateFolders(path);
    }
    return path;
}

// ---------------------------------------------------------------- copies and moves between folders

namespace {

void DescribeFile(platform::XmlDocument& doc, platform::XmlNode& parent, std::string_view element,
                  const platform::File& file) {
    auto node = doc.createElement(element);
    node->setAttribute("Name", file.Name());
    node->setAttribute("DateLastModified", platform::CStr(platform::Variant(file.DateLastModified())));
    node->setAttribute("Size", static_cast<long long>(file.Size()));
    parent.appendChild(node);
}

// Files of the same size and modification time are taken to be copies of each other.
bool SameSizeAndTime(const platform::File& a, const platform::File& b) {
    return a.Size() == b.Size() && a.DateLastModified().value == b.DateLastModified().value;
}

} // namespace

// Keeps no state between calls: the caller carries the position in `startFile`. Say a, b and c all
// differ from the target's files. A call with no start file and overwrite off returns a; "a" with
// overwrite on copies a and returns b; "b" with overwrite off leaves b alone and returns c; a last
// call for c returns nullptr.
platform::XmlDocumentPtr FileManagement::CopyFileFolder(const FileFolder& source, const FileFolder& target,
                                                        std::string_view startFile, bool overwrite) {
    const auto& fso = GetFso();
    // Both arguments have defaults that lead here, so a caller that wants to be asked has to make
    // its first call with overwrite off.
    if (startFile.empty() && overwrite) {
        fso.CopyFolder(source.FolderPath(), target.FolderPath(), true);
        return nullptr;
    }
    auto files = fso.GetFolder(source.FolderPath()).Files();
    // The sort uses the same folded names as the comparisons with the start file below. With any
    // other order, files could be skipped or asked about twice.
    std::sort(files.begin(), files.end(), [](const platform::File& a, const platform::File& b) {
        return platform::Paths::FoldName(a.Name()) < platform::Paths::FoldName(b.Name());
    });
    const std::string start = platform::Paths::FoldName(startFile);
    for (const auto& file : files) {
        const std::string targetPath = target.FolderPath() + "/" + file.Name();
        const std::string name = platform::Paths::FoldName(file.Name());
        // Stands before the position test, so a file the target lacks is copied even if its name
        // sorts before the start file. Without a start file the second condition cannot hold, as
        // no file name is empty.
        if (!fso.FileExists(targetPath) || (name == start && overwrite)) {
            fso.CopyFile(file.Path(), targetPath, true);
            continue;
        }
        if (name <= start) {
            continue; // answered already, or before the file the caller answered for
        }
        const auto existing = fso.GetFile(targetPath);
        if (SameSizeAndTime(existing, file)) {
            continue;
        }
        // The first difference ends the call. Files sorted after it are not looked at until the
        // caller comes back with an answer.
        auto doc = platform::XmlDocument::Create();
        auto root = doc->createElement("CopyFolderResponse");
        doc->appendChild(root);
        auto pair = doc->createElement("Overwrite");
        root->appendChild(pair);
        DescribeFile(*doc, *pair, "SourceFile", file);
        DescribeFile(*doc, *pair, "ObjectFile", existing);
        return doc;
    }
    return nullptr;
}

bool FileManagement::CopyFileBetweenFolders(const FileFolder& source, const FileFolder& target,
                                            const FileFolder& conflict, std::string_view html) {
    const auto& fso = GetFso();
    bool waiting = false;
    for (const auto& file : fso.GetFolder(source.FolderPath()).Files()) {
        // The search is for plain, case-sensitive text, not parsed links. With the relative path
        // "../docs/5" and the file "my plan.pdf" it looks for "../docs/5/my plan.pdf" and
        // "../docs/5/my%20plan.pdf"; blanks in the folder part are encoded as well.
        const std::string link = source.RelativePath() + "/" + file.Name();
        const std::string encoded = platform::Replace(link, " ", "%20");
        if (html.find(link) == std::string_view::npos && html.find(encoded) == std::string_view::npos) {
            continue;
        }
        const std::string targetPath = target.FolderPath() + "/" + file.Name();
        if (!fso.FileExists(targetPath)) {
            fso.CopyFile(file.Path(), targetPath, true);
            continue;
        }
        const auto existing = fso.GetFile(targetPath);
        if (SameSizeAndTime(existing, file)) {
            continue;
        }
        // The target's file stays as it is, and a file of this name already waiting in the
        // conflict folder is replaced. The loop then goes on, so one call can set aside several
        // files, unlike CopyFileFolder, which stops at the first.
        fso.CopyFile(file.Path(), conflict.FolderPath() + "/" + file.Name(), true);
        waiting = true;
    }
    return waiting;
}

void FileManagement::CopyFolderContents(std::string_view sourcePath, std::string_view targetPath, bool secure,
                                        bool subFolders) {
    const auto& fso = GetFso();
    // One `secure` flag serves both paths, so this cannot copy between the public and the secure
    // folder. Paths leading out of the site raise here, before the quiet return for missing
    // folders.
    const std::string source = ResolvePath(sourcePath, secure);
    const std::string target = ResolvePath(targetPath, secure);
    if (!fso.FolderExists(source) || !fso.FolderExists(target)) {
        return;
    }
    if (subFolders) {
        fso.CopyFolder(source, target, true);
        return;
    }
    for (const auto& file : fso.GetFolder(source).Files()) {
        fso.CopyFile(file.Path(), target + "/" + file.Name(), true);
    }
}

void FileManagement::MoveFolderReplacing(const std::string& from, const std::string& to) {
    const auto& fso = GetFso();
    // Tested before the old target is deleted: with nothing to move, the folder already at `to`
    // has to survive.
    if (!fso.FolderExists(from)) {
        return;
    }
    if (fso.FolderExists(to)) {
        fso.DeleteFolder(to, true);
    }
    // The target may lie several levels deep on a side that has none of those folders yet, so its
    // parents are made before the move.
    CreateFolderPath(platform::FileSystem::GetParentFolderName(to));
    fso.MoveFolder(from, to);
}

void FileManagement::GetSiteFolder(std::string_view path) {
    MoveFolderReplacing(ResolvePath(path, false), ResolvePath(path, true));
}

void FileManagement::GetSecureSiteFolder(std::string_view path) {
    MoveFolderReplacing(ResolvePath(path, true), ResolvePath(path, false));
}

// ---------------------------------------------------------------- file operations

std::string FileManagement::GetMimeType(std::string_view fileExtension) const {
    std::string key(fileExtension);
    // The registry key has a leading dot, so "pdf" and ".pdf" both look up ".pdf".
    if (key.empty() || key.front() != '.') {
        key.insert(0, ".");
    }
    std::string type = Registry().GetClassesValue(key, "Content Type");
    return type.empty() ? "application/x-unknown" : type;
}

std::string FileManagement::CreateTempFileName() const {
    return TheVisit().GetGUID() + ".tmp";
}

double FileManagement::GetAvailableSpace() {
    // Decimal units, not powers of two: 5,000,000,000 free bytes give 5.0.
    return GetFso().AvailableSpace(TheVisit().WQPath()) / 1e9;
}

platform::TextStream FileManagement::CreateTextFile(std::string_view path, bool secure, bool createFolder) {
    return CreateTextFileByLocation(path, secure ? FileLocationSecureSite : FileLocationSite, createFolder);
}

platform::TextStream FileManagement::CreateTextFileByLocation(std::string_view relativePath, long location,
                                                              bool createFolder) {
    const std::string path = ResolvePathByLocation(relativePath, location);
    // The deletions and OpenTextFileByLocation let an unknown location pass quietly, but this
    // method has to return a stream and so raises.
    if (path.empty()) {
        platform::RaiseFileError(ErrorNumber::PathNotFound, kClassName, relativePath, "no such location");
    }
    if (createFolder) {
        // Done only on request; otherwise the parent folder has to exist already.
        CreateFolderPath(platform::FileSystem::GetParentFolderName(path));
    }
    return GetFso().CreateTextFile(path, true);
}

std::optional<platform::TextStream> FileManagement::OpenTextFileByLocation(std::string_view relativePath,
                                                                           long location) {
    const std::string path = ResolvePathByLocation(relativePath, location);
    // An unknown location and a missing file look the same to the caller. A path that leads out of
    // its location has already raised above.
    if (path.empty() || !GetFso().FileExists(path)) {
        return std::nullopt;
    }
    return GetFso().OpenTextFile(path, platform::IOMode::ForReading);
}

void FileManagement::DeleteFolderByPath(std::string_view folderPath) {
    try {
        // The existence test is inside the try block too, so an Error from it is also reported
        // instead of thrown. Other exception types still pass through.
        if (GetFso().FolderExists(folderPath)) {
            GetFso().DeleteFolder(folderPath, true);
        }
    } catch (const Error& e) {
        TheVisit().ReportError(kClassName, "DeleteFolderByPath", "Could not delete folder: " + std::string(folderPath),
                               e.Source(), e.Description());
    }
}

void FileManagement::DeleteFileByPath(std::string_view filePath) {
    try {
        // Handled as in DeleteFolderByPath: a missing file is no error, and an Error is reported
        // while the visit goes on.
        if (GetFso().FileExists(filePath)) {
            GetFso().DeleteFile(filePath, true);
        }
    } catch (const Error& e) {
        TheVisit().ReportError(kClassName, "DeleteFileByPath", "Could not delete file: " + std::string(filePath),
                               e.Source(), e.Description());
    }
}

std::string FileManagement::InstallationRelativePath(std::string_view path) const {
    // Only the leading installation root goes: the background service puts it back in front.
    const std::string root = TheVisit().WQPath();
    const std::string full = Normalised(path);
    // The length test comes first because it guards the index that follows, and it also refuses
    // the root itself. The "/" test stops names that merely begin like the root: for "/w/app",
    // "/w/app2/x" has a "2" at that place and is refused. This relies on WQPath being normalised
    // and having no trailing "/".
    if (full.size() <= root.size() || full.compare(0, root.size(), root) != 0 || full[root.size()] != '/' ||
        !platform::Paths::IsInside(root, full)) {
        platform::RaiseFileError(ErrorNumber::PathFileAccessError, kClassName, path, "outside the installation");
    }
    // The leading "/" stays: with the root "/w/app", "/w/app/temp/a.tmp" becomes "/temp/a.tmp",
    // ready to be appended to the root again.
    return full.substr(root.size());
}

// (The scheduled deletions themselves, rows of the features manager's scheduled tasks, are in
// core/features/FileManagementSchedules.cpp.)

void FileManagement::ScheduleFileDelete(std::string_view filePath) {
    ScheduleFileDeleteAt(filePath, platform::Date{});
}

void FileManagement::ScheduleFileDelete2(std::string_view filePath, platform::Date deleteTime) {
    ScheduleFileDeleteAt(filePath, deleteTime);
}

bool FileManagement::ZipFolder(std::string_view srcFolderPath, std::string_view objZipPath) {
    const std::string source = platform::Paths::Resolve(srcFolderPath);
    const std::string target = platform::Paths::Resolve(objZipPath);
    // These cases return false without a report; only failures while zipping are reported. A
    // folder at the target path is refused, but an existing file there is not tested for.
    if (!GetFso().FolderExists(source) || !GetFso().FolderExists(platform::FileSystem::GetParentFolderName(target)) ||
        GetFso().FolderExists(target)) {
        return false;
    }
    try {
        // Links that lead out of the folder are left out of the archive: a site's archive must not
        // carry what lies outside the site. Each one is reported, so the owner can see what is missing.
        for (const auto& link : platform::ZipArchive::ZipFolder(source, target)) {
            TheVisit().ReportError(kClassName, "ZipFolder", "link left out of the archive: " + link.string());
        }
        // Links left out do not count as a failure, so callers learn of them only through the
        // report.
        return true;
    } catch (const Error& e) {
        // An Error carries its own source, which goes into the report. A plain exception has just
        // its text, so the handler below adds the source folder.
        TheVisit().ReportError(kClassName, "CompressionError", e.Description(), e.Source());
    } catch (const std::exception& e) {
        TheVisit().ReportError(kClassName, "CompressionError", e.what() + std::string(" source folder: ") + source);
    }
    return false;
}

bool FileManagement::UnzipToNewFolder(std::string_view zipFilePath, std::string_view folderPath) {
    const std::string zip = platform::Paths::Resolve(zipFilePath);
    const std::string folder = platform::Paths::Resolve(folderPath);
    // The destination must be new, whether as a folder or as a file, so unpacking never mixes with
    // existing content.
    if (!GetFso().FileExists(zip) || GetFso().FolderExists(folder) || GetFso().FileExists(folder)) {
        return false;
    }
    try {
        // Makes just the parents; the folder itself is left to Unzip.
        CreateFolderPath(platform::FileSystem::GetParentFolderName(folder));
        platform::ZipArchive::Unzip(zip, folder);
        return true;
    } catch (const Error& e) {
        TheVisit().ReportError(kClassName, "CompressionError", e.Description(), e.Source());
    } catch (const std::exception& e) {
        TheVisit().ReportError(kClassName, "CompressionError", e.what() + std::string(" zip file: ") + zip);
    }
    return false;
}

} // namespace wq
