#include "core/common/WholeFile.h"

#include "platform/os/Guid.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"

#include <filesystem>

namespace wq {

void WriteWholeFile(const std::string& path, std::string_view text, std::string_view source) {
    const platform::FileSystem fs;
    const std::string folder = platform::FileSystem::GetParentFolderName(path);
    fs.CreateFolders(folder);
    const std::string target = platform::Paths::Resolve(path);
    const std::string temporary = platform::Paths::Resolve(folder) + "/." + platform::FileSystem::GetFileName(path) +
                                  "." + platform::Guid::New().Compact() + ".tmp";
    try {
        auto stream = fs.CreateTextFile(temporary, false);
        stream.Write(text);
        stream.Close();
        std::error_code ec;
        std::filesystem::rename(temporary, target, ec);
        if (ec) {
            platform::RaiseSystemFileError(ec.value(), false, std::string(source), target);
        }
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

} // namespace wq
