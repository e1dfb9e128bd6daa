#include "platform/os/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>

namespace wq::platform {

FolderLock::FolderLock(const std::string& folder) {
    // Each object opens the folder itself: flock locks belong to the open file description, so
    // two objects of one process exclude each other too.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
        fd_ = std::move(fd);
    }
}

} // namespace wq::platform
