#pragma once
// Watches one folder tree (platform::FolderWatch on inotify) and calls its change handler for each change, on the
// caller's thread: StartWatch waits in steps of at most 100 ms and after every step runs the service's pump, so that
// its signals and timer are handled while it watches (and may pause or stop this very watch from inside the pump).
// The loop ends when watching is turned off (PauseWatch, StopWatch), after the step in which that happened; a step
// whose wait saw a change still reports it first.
//
// Changes that come while the handler runs leave the watch readable, so the next step reports one further change;
// a change stands for all that waited (inotify's lost-event overflow too). Nothing is caught here: a failure raised
// by the handler ends the loop and reaches the caller of StartWatch or ContinueWatch.

#include "platform/os/FolderWatch.h"

#include <functional>
#include <memory>
#include <string>

namespace wq::service {

class IDirectoryChangeHandler;

class DirectoryWatcher {
public:
    // Keeps the folder, the handler (not owned) and the pump; the wait step is 100 ms.
    void Configure(std::string directoryToWatch, IDirectoryChangeHandler* changeHandler, std::function<void()> pump);
    // Ends the running loop after its current step; the watch stays open but is no longer read.
    void PauseWatch();
    // Closes the kept watch, opens a new one (so what changed meanwhile is never reported) and runs the loop; a pause
    // or stop that the closing's pump delivers ends it there.
    void ContinueWatch();
    // With a watch open: ends the loop, pumps once and closes the watch. Without one it changes nothing.
    void StopWatch();
    // Opens the watch of the tree and runs the loop until it ends. Raises what FolderWatch raises (76 for a missing
    // folder) and then opens nothing.
    void StartWatch();

    bool Watching() const noexcept { return watching_; }
    bool IsOpen() const noexcept { return change_ != nullptr; }

private:
    // One or more wait steps: true when a change was seen, false when the loop is to end.
    bool WaitForChange();

    bool watching_ = false;
    std::string directory_;
    std::unique_ptr<platform::FolderWatch> change_;
    IDirectoryChangeHandler* handler_ = nullptr;
    int waitInterval_ = 100; // milliseconds
    bool continuing_ = false; // ContinueWatch is closing the kept watch
    bool inStopPump_ = false; // StopWatch runs its pump
    std::function<void()> pump_;
};

} // namespace wq::service
