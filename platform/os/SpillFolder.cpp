#include "platform/os/SpillFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace wq::platform {

namespace {

constexpr std::string_view kSuffix = ".spill";
constexpr std::string_view kTemporary = ".writing-"; // the temporary names start with a dot: Names skips them

// Counts the files of every folder of the process, so that two folders on one path made in the same second never
// make the same name.
std::atomic<std::uint64_t> sequence{0};

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

SpillFolder::SpillFolder(std::string folder) : folder_(std::move(folder)) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (!std::filesystem::is_directory(folder_)) {
        throw std::runtime_error("the spill folder " + folder_ + " cannot be made: " + error.message());
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        if (entry.path().filename().string().starts_with(kTemporary)) {
            std::filesystem::remove(entry.path(), error);
        }
    }
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d-%010ld", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long>(::getpid()));
    prefix_ = text;
}

std::optional<std::string> SpillFolder::Write(std::string_view bytes, std::string& why) {
    char number[32];
    std::snprintf(number, sizeof number, "-%012llu",
                  static_cast<unsigned long long>(sequence.fetch_add(1, std::memory_order_relaxed) + 1));
    const std::string name = prefix_ + number + std::string(kSuffix);
    const std::string temporary = folder_ + "/" + std::string(kTemporary) + name;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (fd < 0) {
        why = "the spill file " + temporary + " cannot be made: " + std::strerror(errno);
        return std::nullopt;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = "the spill file " + temporary + " cannot be written: " + std::strerror(n < 0 ? errno : ENOSPC);
            ::close(fd);
            ::unlink(temporary.c_str());
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        why = "the spill file " + temporary + " cannot be flushed: " + std::strerror(errno);
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::nullopt;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), (folder_ + "/" + name).c_str()) != 0) {
        why = "the spill file " + temporary + " cannot be renamed: " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return std::nullopt;
    }
    SyncFolder(folder_);
    return name;
}

std::vector<std::string> SpillFolder::Names() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with('.') && name.ends_with(kSuffix) && entry.is_regular_file(error)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool SpillFolder::Read(const std::string& name, std::string& bytes) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        return false;
    }
    bytes = std::move(all).str();
    return true;
}

void SpillFolder::Remove(const std::string& name) {
    std::error_code error;
    std::filesystem::remove(folder_ + "/" + name, error);
    SyncFolder(folder_);
}

std::string SpillFolder::Reject(const std::string& name) {
    const std::string rejected = folder_ + "/rejected";
    std::error_code error;
    std::filesystem::create_directories(rejected, error);
    const std::string target = rejected + "/" + name;
    std::filesystem::rename(folder_ + "/" + name, target, error);
    SyncFolder(folder_);
    SyncFolder(rejected);
    return target;
}

} // namespace wq::platform
