#pragma once
// Watches a folder and every folder below it, those made later included, for changes of what they hold: a file or
// folder created, written and closed, removed, renamed or changed in its attributes. Built on inotify, it waits on
// nothing itself: an event loop waits for Descriptor() to become readable and then calls TakeChanges, and a thread
// of its own calls Wait.
//
// Once constructed the tree is watched; TakeChanges and Wait take in what happened since, and watch each folder made
// in the tree meanwhile together with what it already holds. Symbolic links to folders are not followed. One thread
// at a time.

#include "platform/scripting/UniqueFd.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace wq::platform {

class FolderWatch {
public:
    // Watches `folder` and the folders below it. Raises 76 (path not found) when `folder` is missing or no folder,
    // 70 when it may not be read, 51 when inotify refuses (no instance or watch left).
    explicit FolderWatch(std::string folder);
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    const std::string& Folder() const noexcept { return folder_; }
    // Readable while changes wait to be taken; it stays owned by the watch.
    int Descriptor() const noexcept { return fd_.Get(); }

    // What changed, for a caller that needs to know: the files and folders changed, in the order the changes came
    // (a path may come more than once; `written`: closed after writing or moved in, so its content is whole;
    // `attributes`: its times, owner or mode set), and whether changes were lost.
    struct Change {
        std::string path;
        bool written = false;
        bool attributes = false;
    };
    struct Changes {
        std::vector<Change> changes;
        bool overflow = false;
    };

    // Takes the changes that wait, without blocking; true when there were any. Changes lost because too many came
    // at once count as a change (and the tree is looked over again for new folders). `changes`: where they are told.
    bool TakeChanges(Changes* changes = nullptr);
    // Waits at most `timeout` for changes and takes them; true when there were any.
    bool Wait(std::chrono::milliseconds timeout, Changes* changes = nullptr);

private:
    void Add(const std::string& folder, bool required);
    void AddTree(const std::string& folder);

    std::string folder_;
    UniqueFd fd_;
    std::map<int, std::string> watches_; // watch descriptor -> folder
};

} // namespace wq::platform
