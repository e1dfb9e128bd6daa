#pragma once
// What the parser and the progress file of the upload component share.

#include "platform/automation/Error.h"
#include "platform/scripting/Paths.h"

#include <cstring>
#include <string>
#include <string_view>

namespace wq::upload {

inline constexpr std::string_view kSource = "wqUpload.Upload";
// The number of every error the component raises itself.
inline constexpr long kUploadError = 1024;

[[noreturn]] inline void Raise(const std::string& description) {
    throw wq::Error(kUploadError, std::string(kSource), description);
}

// A folder path as it lies on disk, without a trailing "/".
inline std::string LocalFolder(const std::string& path) {
    std::string local = platform::Paths::Resolve(path);
    while (local.size() > 1 && local.back() == '/') {
        local.pop_back();
    }
    return local;
}

inline std::string ErrnoText(int error) {
    return std::strerror(error);
}

} // namespace wq::upload
