/*
 * Puts an inotify watch on the folder and on each folder found below it, then reads events in a
 * loop on the event loop. A created folder gets its own watch as its event is read, since inotify
 * does not watch subfolders by itself. Every read starts the settling timer unless it already
 * runs, and the timer's end calls back.
 */
#include "host/FolderWatch.h"

#include "platform/automation/Error.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace wq::host {

namespace {

constexpr std::uint32_t kEvents =
    IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF;

} // namespace

FolderWatch::FolderWatch(boost::asio::io_context& io, std::string folder, std::function<void()> changed)
    : folder_(std::move(folder)), changed_(std::move(changed)), descriptor_(io), timer_(io) {}

void FolderWatch::Start() {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        throw Error(ErrorNumber::InternalError, "wqhost", std::string("inotify: ") + std::strerror(errno));
    }
    // The descriptor is handed over before the first Add, which needs its handle and may raise;
    // from here on the object closes it.
    descriptor_.assign(fd);
    Add(folder_);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links to folders are left out, so the watches stay on the tree's own folders.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            Add(it->path().string());
        }
    }
    Read();
}

void FolderWatch::Stop() {
    boost::system::error_code ignored;
    timer_.cancel();
    descriptor_.close(ignored);
}

void FolderWatch::Add(const std::string& folder) {
    const int wd = ::inotify_add_watch(descriptor_.native_handle(), folder.c_str(), kEvents | IN_ONLYDIR);
    // Only the top folder has to be watchable; one below it may have gone between being found and
    // being added, and is passed over.
    if (wd < 0) {
        if (folder == folder_) {
            throw Error(ErrorNumber::InternalError, "wqhost",
                        "Cannot watch " + folder + ": " + std::string(std::strerror(errno)));
        }
        return;
    }
    watches_[wd] = folder;
}

void FolderWatch::Read() {
    descriptor_.async_read_some(
        boost::asio::buffer(buffer_), [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
            if (ec) {
                return; // closed
            }
            // Events lie one after another with different lengths: a header, then `len` bytes of
            // name including its padding. With a 16-byte header and a `len` of 16 the next event
            // begins 32 bytes on.
            for (std::size_t offset = 0; offset + sizeof(inotify_event) <= n;) {
                inotify_event event;
                // Copied out because the character buffer promises no alignment for the struct.
                std::memcpy(&event, self->buffer_.data() + offset, sizeof event);
                if ((event.mask & IN_CREATE) && (event.mask & IN_ISDIR) && event.len > 0) {
                    const auto it = self->watches_.find(event.wd);
                    if (it != self->watches_.end()) {
                        self->Add(it->second + "/" + (self->buffer_.data() + offset + sizeof(inotify_event)));
                    }
                }
                offset += sizeof(inotify_event) + event.len;
            }
            self->Settle();
            self->Read();
        });
}

void FolderWatch::Settle() {
    // A running timer covers later events too; it is not started afresh, so a long burst cannot
    // hold the call back.
    if (pending_) {
        return;
    }
    pending_ = true;
    timer_.expires_after(kSettle);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        self->pending_ = false;
        if (!ec) {
            self->changed_();
        }
    });
}

} // namespace wq::host
