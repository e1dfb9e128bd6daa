/*
 * Lists one storage folder as XML, copies files into it and deletes files or subfolders from it.
 * Most methods work straight on the file system from the stored folder path, so their errors reach
 * the caller; deleting the folder itself goes through the file management service, which needs
 * Configure to have been called. File names that callers pass for a copy or a deletion are checked
 * to be plain before they are joined to the folder path.
 */
#include "core/request/files/FileFolder.h"

#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"

#include <filesystem>
#include <set>

namespace wq {

namespace {

platform::XmlNodePtr FileElement(platform::XmlDocument& doc, const platform::File& file) {
    auto element = doc.createElement("File");
    element->setAttribute("filename", file.Name());
    element->setAttribute("size", static_cast<long long>(file.Size()));
    element->setAttribute("type", file.Type());
    return element;
}

// Fills `element` with the subfolders (when recursing) and the files of `folder`. `active` holds
// the folders on the current path, so that a link back to one of them is listed but not entered.
void FillFolder(platform::XmlDocument& doc, platform::XmlNode& element, const platform::Folder& folder, bool recurse,
                std::set<std::filesystem::path>& active) {
    if (recurse) {
        for (const auto& sub : folder.SubFolders()) {
            auto child = doc.createElement("Folder");
            child->setAttribute("foldername", sub.Name());
            // The canonical form resolves links, so a folder reached through a link compares equal
            // to the real one. If a/b/back links to a, then a is already in the set: "back" is
            // listed as an empty Folder element and the recursion ends there.
            const auto canonical = std::filesystem::weakly_canonical(sub.Path());
            if (active.insert(canonical).second) {
                FillFolder(doc, *child, sub, true, active);
                // Taken out again so that the set holds just the current path. Two sibling links
                // to the same folder are therefore both filled.
                active.erase(canonical);
            }
            element.appendChild(child);
        }
    }
    for (const auto& file : folder.Files()) {
        element.appendChild(FileElement(doc, file));
    }
}

} // namespace

void FileFolder::Configure(IUtility* utility, std::string_view folderPath, std::string_view relativePath) {
    utility_ = utility;
    folderPath_ = folderPath;
    relativePath_ = relativePath;
}

std::string FileFolder::Name() const {
    return platform::FileSystem::GetFileName(folderPath_);
}

bool FileFolder::IsEmpty() const {
    const platform::FileSystem fs;
    // The order matters: the folder is opened only once it is known to exist.
    return !fs.FolderExists(folderPath_) || fs.GetFolder(folderPath_).Files().empty();
}

bool FileFolder::IsPlainFileName(std::string_view name) {
    // Only the whole names "." and ".." are refused, so "a..b" passes. The explicit length 3 keeps
    // the NUL character in the search set; without it the view would end before the NUL.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

platform::XmlNodePtr FileFolder::InsertFile2(std::string_view filePath, bool deleteSourceFile,
                                             std::string_view newFileName) {
    // An empty name is let through because it means "keep the source's name". The check runs
    // before any file is touched.
    if (!newFileName.empty() && !IsPlainFileName(newFileName)) {
        throw Error(ErrorNumber::InvalidProcedureCall, "FileFolder",
                    "Not a plain file name: " + std::string(newFileName));
    }
    const platform::FileSystem fs;
    if (!fs.FileExists(filePath)) {
        return nullptr;
    }
    const std::string name = newFileName.empty() ? fs.GetFile(filePath).Name() : std::string(newFileName);
    const std::string target = folderPath_ + "/" + name;
    fs.CopyFile(filePath, target, true);
    auto doc = platform::XmlDocument::Create();
    const auto copy = fs.GetFile(target);
    auto element = FileElement(*doc, copy);
    // A file inserted onto itself is its own copy: it stays.
    std::error_code ec;
    // Compares the files themselves, not the spelling of their paths, so a source reached by
    // another path or a link is still recognised as the copy.
    if (deleteSourceFile && !std::filesystem::equivalent(platform::Paths::Resolve(filePath), copy.Path(), ec)) {
        fs.DeleteFile(filePath, true);
    }
    return element;
}

bool FileFolder::DeleteFile(std::string_view fileName) {
    if (!IsPlainFileName(fileName)) {
        return false;
    }
    const platform::FileSystem fs;
    const std::string path = folderPath_ + "/" + std::string(fileName);
    if (!fs.FileExists(path)) {
        return false;
    }
    fs.DeleteFile(path, true);
    return true;
}

platform::XmlDocumentPtr FileFolder::GetFolderXmlDom2(bool recurse) const {
    auto doc = platform::XmlDocument::Create();
    auto root = doc->createElement("Folder");
    root->setAttribute("foldername", Name());
    root->setAttribute("relativepath", relativePath_);
    doc->appendChild(root);
    const auto folder = platform::Folder::At(folderPath_);
    // Starts with the folder itself, so a subfolder that links straight back to it is not entered
    // either.
    std::set<std::filesystem::path> active{std::filesystem::weakly_canonical(folder.Path())};
    FillFolder(*doc, *root, folder, recurse, active);
    return doc;
}

void FileFolder::Clear() {
    const platform::FileSystem fs;
    const auto folder = fs.GetFolder(folderPath_);
    for (const auto& file : folder.Files()) {
        fs.DeleteFile(file.Path(), true);
    }
    for (const auto& sub : folder.SubFolders()) {
        fs.DeleteFolder(sub.Path(), true);
    }
}

void FileFolder::DeleteFolder() {
    auto fileManagement = utility_ ? utility_->FileManagement() : nullptr;
    if (!fileManagement) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "FileFolder", "FileFolder is not configured");
    }
    // This call reports a failed deletion to the visit instead of throwing, and ignores a folder
    // that is already gone.
    fileManagement->DeleteFolderByPath(folderPath_);
}

void FileFolder::DeleteNumericSubFolders() {
    const platform::FileSystem fs;
    for (const auto& sub : fs.GetFolder(folderPath_).SubFolders()) {
        // The whole name has to be numeric: "12" goes, "12a" stays.
        if (platform::IsNumeric(platform::Variant(sub.Name()))) {
            fs.DeleteFolder(sub.Path(), true);
        }
    }
}

} // namespace wq
