#include "service/DirectoryWatcher.h"

#include "service/IDirectoryChangeHandler.h"

#include <poll.h>

#include <utility>

namespace wq::service {

void DirectoryWatcher::Configure(std::string directoryToWatch, IDirectoryChangeHandler* changeHandler,
                                 std::function<void()> pump) {
    directory_ = std::move(directoryToWatch);
    handler_ = changeHandler;
    pump_ = std::move(pump);
    waitInterval_ = 100;
}

void DirectoryWatcher::PauseWatch() {
    watching_ = false;
    continuing_ = false;
}

void DirectoryWatcher::ContinueWatch() {
    watching_ = true;
    continuing_ = true;
    StopWatch();
    if (!continuing_) {
        return; // a pause or stop delivered by the pump in closing the kept watch: no new loop
    }
    continuing_ = false;
    StartWatch();
}

void DirectoryWatcher::StopWatch() {
    if (!change_) {
        return;
    }
    if (inStopPump_) {
        continuing_ = false; // asked again from inside its own pump: the outer call closes the watch
        return;
    }
    watching_ = false;
    inStopPump_ = true;
    try {
        if (pump_) {
            pump_();
        }
    } catch (...) {
        inStopPump_ = false;
        change_.reset();
        throw;
    }
    inStopPump_ = false;
    change_.reset();
}

void DirectoryWatcher::StartWatch() {
    change_ = std::make_unique<platform::FolderWatch>(directory_);
    watching_ = true;
    while (WaitForChange()) {
        if (handler_ != nullptr) {
            handler_->HandleChange();
        }
    }
}

bool DirectoryWatcher::WaitForChange() {
    for (;;) {
        bool readable = false;
        if (change_) {
            pollfd fd{change_->Descriptor(), POLLIN, 0};
            readable = ::poll(&fd, 1, waitInterval_) > 0 && (fd.revents & POLLIN) != 0;
        } else if (watching_) {
            ::poll(nullptr, 0, waitInterval_); // no watch to wait on: the step still lasts its interval
        }
        if (pump_) {
            pump_();
        }
        if (readable) {
            if (change_) {
                change_->TakeChanges(); // every change that waits is reported as this one
            }
            return true;
        }
        if (!watching_) {
            return false;
        }
    }
}

} // namespace wq::service
