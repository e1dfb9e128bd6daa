#include "core/sites/WebServerRequestFile.h"

#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/os/Guid.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"
#include "platform/scripting/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace wq {

namespace {

constexpr std::string_view kSource = "BackgroundService";

void WriteAll(const std::string& path, std::string_view text) {
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd) {
        platform::RaiseSystemFileError(errno, false, kSource, path);
    }
    while (!text.empty()) {
        const ssize_t written = ::write(fd.Get(), text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::unlink(path.c_str());
            platform::RaiseSystemFileError(error, false, kSource, path);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(fd.Get()) != 0 || fd.Close() != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        platform::RaiseSystemFileError(error, false, kSource, path);
    }
}

} // namespace

std::string QueueRequestFile(IUtility* utility, std::string_view xml) {
    const std::string folder = platform::Paths::WQPath() + "/BackgroundService";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        if (Visit* visit = utility ? utility->GetVisit() : nullptr) {
            visit->ReportError(kSource, "QueueRequest", "The request folder " + folder + " does not exist.");
        }
        return {};
    }
    const std::string writing = folder + "/writing";
    std::filesystem::create_directories(writing, ec);
    const std::string temporary = writing + "/" + platform::Guid::New().Compact() + ".tmp";
    WriteAll(temporary, xml);
    for (long n = 1;; ++n) {
        const std::string name = std::to_string(n) + ".xml";
        const std::string target = folder + "/" + name;
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return name;
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(temporary.c_str());
            platform::RaiseSystemFileError(error, false, kSource, target);
        }
    }
}

} // namespace wq
