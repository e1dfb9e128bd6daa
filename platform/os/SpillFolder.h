#pragma once
// A folder of batches that a writer could not hold in memory (the page hits, the access log while the database falls
// behind): one file per batch, append-only, written under a temporary name, flushed to the disk and renamed, so that a
// file under its own name is always whole. Names sort in the order the batches were written, also across runs of the
// program (the start time and process id lead, then a sequence number), so that they are written back in that order
// and a name is never used twice. A file the database refuses is moved into "rejected/" and never deleted.
//
// Every member may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {

class SpillFolder {
public:
    // Makes the folder (and its parents) when it is missing; temporary files a crash left are removed (what they held
    // had not been kept yet). Raises std::runtime_error when the folder cannot be made.
    explicit SpillFolder(std::string folder);

    const std::string& Folder() const { return folder_; }
    // Writes a batch's file; its name, or nullopt with `why` set when it could not be written whole (nothing is left).
    std::optional<std::string> Write(std::string_view bytes, std::string& why);
    // The names of the batches waiting, oldest first.
    std::vector<std::string> Names() const;
    // The bytes of a batch; false when it cannot be read.
    bool Read(const std::string& name, std::string& bytes) const;
    // Deletes a batch that has been written back.
    void Remove(const std::string& name);
    // Moves a batch into "rejected/"; the path it has there.
    std::string Reject(const std::string& name);

private:
    std::string folder_;
    std::string prefix_; // the start time and process id
};

} // namespace wq::platform
