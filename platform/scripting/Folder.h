#pragma once
// A folder as GetFolder gives it. Its name and path are fixed when it is looked up; Files and SubFolders read the
// folder anew on each call, as the scripting runtime's collections do.

#include "platform/scripting/File.h"

#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {

class Folder {
public:
    // The folder at `path` (resolved as every file call is); raises 76 when there is no folder there.
    static Folder At(std::string_view path);

    const std::string& Name() const noexcept { return name_; }
    const std::string& Path() const noexcept { return path_; }

    // The files and the subfolders directly in this folder, in a stable order: by case-folded name, then by the
    // exact name. Symbolic links count as what they point to; a link that points nowhere is left out. Raises 76
    // when the folder has gone.
    std::vector<File> Files() const;
    std::vector<Folder> SubFolders() const;

private:
    Folder(std::string path, std::string name) : path_(std::move(path)), name_(std::move(name)) {}

    std::string path_;
    std::string name_;
};

} // namespace wq::platform
