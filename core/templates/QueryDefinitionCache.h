#pragma once
// The query engine's definition reads, kept in the process: the rows of a template's own row, its table groups, the
// columns of a group with their sources, the parameter rows of its links and hovers, a placement's criteria rows and a
// group's tables and joins, by database and statement text, so that the next output page of the same template is
// built without asking the server for them.
// Process-wide and thread-safe.
//
// Each entry carries the generations (Generations) of the tables its statement read, taken before it ran: while they
// stand, the same statement would give the same rows, so an entry whose generations moved on is a miss and goes. A
// write through DB in this process bumps them at once; one of another process reaches them through the watch of the
// generation folder, so the entries are only kept and used while this process watches it (wqhost does): without the
// watch every read goes to the server. Nothing is kept or used inside a transaction (its reads see its own writes
// before they are bumped), for a statement the query cache would not keep either, or for a visit shut down.
//
// A hit is told to the thread's ReadsWatch exactly as DB tells it a read it sends (the generations of the tables the
// statement reads), so a page kept by the page cache depends on the definition tables as if it had read them. A hit
// is a clone of the kept rows with a cursor of its own. At most kLargest entries of kBytes in all (rows over
// kLargestEntry are not kept): a full cache starts afresh.

#include "core/request/data/QueryCache.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wq::platform {
class Recordset;
}

namespace wq {

class IUtility;

class QueryDefinitionCache {
public:
    static constexpr std::size_t kLargest = 4096;
    static constexpr std::size_t kLargestEntry = 256 * 1024;
    static constexpr std::size_t kBytes = 16 << 20;

    static QueryDefinitionCache& Instance();

    // The rows of the definition statement in the visit's site database: the kept ones while they stand, else those
    // SiteDB()->RunQuery gives (kept when they may be). Failure: what RunQuery gives (nullptr, reported).
    std::shared_ptr<platform::Recordset> Read(IUtility& utility, std::string_view sql);
    // Drops every entry.
    void Clear();

    struct Statistics {
        std::uint64_t hits = 0;
        std::uint64_t misses = 0;
        std::size_t entries = 0;
    };
    Statistics Counts() const;

private:
    struct Entry {
        std::shared_ptr<const platform::Recordset> rows;
        QueryCache::Stamp stamp;
        std::size_t bytes = 0; // the rows' and the key's, roughly
    };
    static std::string Key(std::string_view database, std::string_view sql);

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_; // by Key
    std::size_t bytes_ = 0;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
};

} // namespace wq
