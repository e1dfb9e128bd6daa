#pragma once
// What a DirectoryWatcher calls for each change in the folder tree it watches.

namespace wq::service {

class IDirectoryChangeHandler {
public:
    virtual ~IDirectoryChangeHandler() = default;
    // Not called by the watcher.
    virtual void DoStartContinueChecks() = 0;
    // Something in the tree changed: the handler looks at the folder itself, one call may stand for many changes.
    virtual void HandleChange() = 0;
};

} // namespace wq::service
