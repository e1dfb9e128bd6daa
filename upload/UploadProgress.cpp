#include "upload/Upload.h"
#include "upload/UploadSupport.h"

#include "platform/scripting/Paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

// The progress file of an upload: "wqUpload-<upload id>.tmp" in the progress folder, three lines ended by CR LF (the
// whole seconds since DoUpload started, the body's total length, the offset at which the current window starts).

namespace wq::upload {

bool Upload::IsUsableUploadId(std::string_view uploadId) {
    if (uploadId.empty() || uploadId.size() > 64) {
        return false;
    }
    return std::all_of(uploadId.begin(), uploadId.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::string Upload::GetProgressFileName() const {
    if (!IsUsableUploadId(uploadId_)) {
        return {};
    }
    return LocalFolder(progressPath_) + "/wqUpload-" + uploadId_ + ".tmp";
}

void Upload::WriteProgress() {
    const std::string name = GetProgressFileName();
    if (name.empty()) {
        return;
    }
    const auto seconds = [](std::chrono::system_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count() -
               (t.time_since_epoch().count() < 0 ? 1 : 0);
    };
    const std::string text = std::to_string(seconds(std::chrono::system_clock::now()) - seconds(startTime_)) + "\r\n" +
                             std::to_string(total_) + "\r\n" + std::to_string(windowStart_) + "\r\n";
    // A reader sees the previous content or the new one whole, never a half or empty file.
    const std::string temporary = name + "." + std::to_string(::getpid()) + "-" +
                                  std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".part";
    platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
        throw ParseFailure{"The progress file cannot be written (" + ErrnoText(errno) + ")"};
    }
    const bool written = ::write(fd.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    if (!written || fd.Close() != 0 || ::rename(temporary.c_str(), name.c_str()) != 0) {
        const int failure = written ? errno : error;
        ::unlink(temporary.c_str());
        throw ParseFailure{"The progress file cannot be written (" + ErrnoText(failure) + ")"};
    }
}

void Upload::DeleteProgressFile() noexcept {
    const std::string name = GetProgressFileName();
    if (!name.empty()) {
        ::unlink(name.c_str());
    }
}

void Upload::CheckFolder(const std::string& path, std::string_view which) const {
    // a relative path would be checked against the folder but used from the working folder
    const bool absolute = platform::Paths::Local(path).starts_with('/');
    for (const auto& folder : absolute ? allowedFolders_ : std::vector<std::string>{}) {
        if (!folder.empty() && platform::Paths::IsInside(folder, path)) {
            return;
        }
    }
    Raise("Specified " + std::string(which) + " path is outside the site");
}

std::string Upload::GetProgressData(const std::string& progressPath, const std::string& uploadId) {
    std::error_code ec;
    if (platform::Paths::HoldsNul(progressPath) || !std::filesystem::is_directory(LocalFolder(progressPath), ec)) {
        Raise("Specified progress path does not exist");
    }
    CheckFolder(progressPath, "progress");
    progressPath_ = progressPath;
    uploadId_ = uploadId;
    const std::string name = GetProgressFileName();
    if (name.empty()) {
        return {};
    }
    platform::UniqueFd fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) {
            return {};
        }
        Raise("The progress file cannot be read (" + ErrnoText(errno) + ")");
    }
    std::string text;
    char chunk[256];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0) {
            Raise("The progress file cannot be read (" + ErrnoText(errno) + ")");
        }
        if (n == 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > 4096) {
            break; // no progress file is that long
        }
    }
    return text;
}

} // namespace wq::upload
