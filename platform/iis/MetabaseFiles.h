#pragma once
// The document files of one configuration store: reading them (each parsed once while it stays the same file) and
// replacing them whole, under the store's lock.
//
// Paths given to these members are relative to the store's folder and use "/" ("W3SVC/3.xml"). A write puts the whole
// document into a temporary dot-file beside its target (".<name>.tmp", so readers listing documents never take it for
// one), flushes it to disk and renames it over the target, then flushes the folder: a reader, which takes no lock,
// sees either the old document or the new one, never a part. Writers hold the store's exclusive lock (the file
// ".lock" in its folder) from before they read what they change until their last rename, so no change is lost to
// another writer and a temporary file found by a writer is one that a killed writer left; it is overwritten or
// removed.
//
// One object may be used from several threads.

#include "platform/iis/MetabaseNode.h"
#include "platform/scripting/UniqueFd.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform::iis {

class MetabaseFiles {
public:
    // The store's exclusive lock, held while it lives; waits for other writers in this and other processes.
    class Lock {
    public:
        explicit Lock(const MetabaseFiles& files);

    private:
        UniqueFd fd_;
    };

    explicit MetabaseFiles(std::string folder);

    const std::string& Folder() const noexcept { return folder_; }

    // The tree of a document; nullptr when the file does not exist. A file that is not a document raises
    // CorruptDocument, one that cannot be read the file error of the failed call.
    std::shared_ptr<const MetabaseNode> Read(std::string_view file) const;

    // The names (without ".xml") of the documents in a folder, in byte order; none when the folder is missing.
    // Dot-files are not documents.
    std::vector<std::string> List(std::string_view folder) const;

    // Replaces or creates a document, creating its folders. Raises the file error of a failed call and then leaves
    // the old document as it was.
    void Write(const Lock& lock, std::string_view file, const MetabaseNode& node) const;

    // Removes a document (nothing when it is missing) and any temporary file left beside it.
    void Remove(const Lock& lock, std::string_view file) const;

private:
    struct Parsed {
        dev_t device;
        ino_t inode;
        off_t size;
        long long modifiedNs;
        std::shared_ptr<const MetabaseNode> node;
    };

    std::string Full(std::string_view file) const;
    void Remember(std::string_view file, const struct stat& status, std::shared_ptr<const MetabaseNode> node) const;

    std::string folder_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, Parsed, std::less<>> parsed_;
};

} // namespace wq::platform::iis
