#include "platform/os/FolderWatch.h"

#include "platform/scripting/FileError.h"

#include <poll.h>
#include <sys/inotify.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace wq::platform {

namespace {

constexpr std::string_view kSource = "FolderWatch";
constexpr std::uint32_t kEvents =
    IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

[[noreturn]] void RaiseWatchError(int error, const std::string& folder) {
    if (error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM) {
        RaiseSystemFileError(error, true, kSource, folder);
    }
    throw Error(ErrorNumber::InternalError, std::string(kSource),
                "Cannot watch " + folder + " (" + std::strerror(error) + ")");
}

} // namespace

FolderWatch::FolderWatch(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') {
        folder_.pop_back();
    }
    fd_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_) {
        RaiseWatchError(errno, folder_);
    }
    Add(folder_, true);
    AddTree(folder_);
}

void FolderWatch::Add(const std::string& folder, bool required) {
    const int wd = ::inotify_add_watch(fd_.Get(), folder.c_str(), kEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) {
        if (required) {
            RaiseWatchError(errno, folder);
        }
        return; // gone again, or not a folder: nothing to watch
    }
    watches_[wd] = folder;
}

void FolderWatch::AddTree(const std::string& folder) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec) && it->is_directory(ec)) {
            Add(it->path().string(), false);
        }
    }
}

bool FolderWatch::TakeChanges(Changes* changes) {
    bool changed = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return changed; // nothing more waits (EAGAIN), or the descriptor cannot be read
        }
        for (std::size_t offset = 0; offset + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            const char* name = buffer + offset + sizeof(inotify_event);
            offset += sizeof(inotify_event) + event.len;
            if (event.mask & IN_Q_OVERFLOW) {
                changed = true;
                if (changes) {
                    changes->overflow = true;
                }
                AddTree(folder_);
                continue;
            }
            if (event.mask & IN_IGNORED) {
                watches_.erase(event.wd); // its folder is gone
                continue;
            }
            changed = true;
            if (changes) {
                if (const auto it = watches_.find(event.wd); it != watches_.end()) {
                    changes->changes.push_back({event.len > 0 ? it->second + "/" + name : it->second,
                                                (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0,
                                                (event.mask & IN_ATTRIB) != 0});
                }
            }
            if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)) && event.len > 0) {
                if (const auto it = watches_.find(event.wd); it != watches_.end()) {
                    // What the new folder holds may have been made before its watch was there.
                    const std::string folder = it->second + "/" + name;
                    Add(folder, false);
                    AddTree(folder);
                }
            }
        }
    }
}

bool FolderWatch::Wait(std::chrono::milliseconds timeout, Changes* changes) {
    pollfd poll{fd_.Get(), POLLIN, 0};
    if (::poll(&poll, 1, static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    return TakeChanges(changes);
}

} // namespace wq::platform
