#pragma once
// The answers for static files: Last-Modified and ETag with If-None-Match and If-Modified-Since (304), a single
// byte range (206, or 416 when it cannot be met; If-Range honoured), HEAD, and gzip for text types when the
// client accepts it and the server compresses static files. Small files are read whole and kept, as are their
// compressed copies, keyed by the file's path and checked against its size and time on every answer, up to a
// bound; larger ones are sent from the file in pieces by the connection.
//
// One object may be used from several threads.

#include "host/FileLookup.h"
#include "host/RequestFacts.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace wq::host {

struct StaticAnswer {
    int status = 200;
    std::string head;
    // What follows the head: `body` (none for an answer without one) when `inMemory`, else `length` bytes of the
    // file `path` from `offset`.
    bool inMemory = true;
    std::shared_ptr<const std::string> body;
    std::string path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

class StaticFiles {
public:
    static constexpr std::uint64_t kReadWhole = 256 * 1024;      // files up to this size are read at once
    static constexpr std::uint64_t kLargestCompressed = 8 << 20; // larger files go uncompressed
    static constexpr std::uint64_t kCacheBytes = 64 << 20;       // for the whole files and the compressed copies each

    // The answer for `file`. `status` other than 200: an error page sent as a file (no conditions, no ranges).
    // `compress`: the server compresses static files. `close`: the connection closes after it. Raises when the
    // file cannot be read (the caller answers 404).
    StaticAnswer Answer(const FileLookup::Found& file, const std::string& contentType, const RequestFacts& facts,
                        bool compress, bool close, int status = 200);

    // The bytes of a file up to kReadWhole, from the copies kept (the page files read for their page type).
    std::shared_ptr<const std::string> Contents(const FileLookup::Found& file);

    // The ETag of a file of that size and time.
    static std::string ETag(const struct stat& status);
    // A "bytes=" range of one part within a file of `size`: nullopt for a header to be ignored (other units,
    // several parts, bad syntax); an empty range (first > last) when it cannot be met.
    struct Range {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        bool Satisfiable() const { return first <= last; }
    };
    static std::optional<Range> ParseRange(std::string_view header, std::uint64_t size);

private:
    // Copies of files kept by path, each valid for the size and time it was read at.
    class Copies {
    public:
        // The copy of `file`, made by `make` (the file's bytes) when there is none for its size and time.
        std::shared_ptr<const std::string> Get(const FileLookup::Found& file, const std::function<std::string()>& make);

    private:
        struct Copy {
            off_t size;
            timespec modified;
            std::shared_ptr<const std::string> bytes;
        };
        std::mutex mutex_;
        std::unordered_map<std::string, Copy> copies_;
        std::list<std::string> order_; // paths, oldest first
        std::uint64_t bytes_ = 0;
    };

    Copies whole_;
    Copies compressed_;
};

} // namespace wq::host
