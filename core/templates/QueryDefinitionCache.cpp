/*
 * Answers repeated definition statements from rows kept in memory and goes to the site database
 * when they cannot be used. Read looks up under the lock, releases it while the statement runs,
 * and locks again to store a clone, so a slow statement does not hold up other readers. The map,
 * the byte total and the counters change only under that one mutex.
 */
#include "core/templates/QueryDefinitionCache.h"

#include "core/request/data/DB.h"
#include "core/request/data/Generations.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/data/SqlStatement.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Ascii.h"

#include <optional>

namespace wq {

QueryDefinitionCache& QueryDefinitionCache::Instance() {
    static QueryDefinitionCache cache;
    return cache;
}

// The NUL between the parts keeps "ab" with "c" apart from "a" with "bc". Only the database name
// is lowered; the statement keeps its case, since literals in it may depend on it.
std::string QueryDefinitionCache::Key(std::string_view database, std::string_view sql) {
    std::string key = platform::ascii::Lower(database);
    key += '\0';
    key += sql;
    return key;
}

std::shared_ptr<platform::Recordset> QueryDefinitionCache::Read(IUtility& utility, std::string_view sql) {
    auto db = utility.SiteDB();
    if (!db || utility.IsShutDown() || db->InTransaction() || !Generations::Instance().Watching()) {
        return db ? db->RunQuery(sql) : nullptr;
    }
    const std::string database = db->CurrentDatabase();
    std::string key = Key(database, sql);
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = entries_.find(key); found != entries_.end()) {
            if (QueryCache::StampHolds(found->second.stamp)) {
                ++hits_;
                ReadsWatch::NoteRead(found->second.stamp);
                return found->second.rows->Clone();
            }
            bytes_ -= found->second.bytes;
            entries_.erase(found);
        }
        ++misses_;
    }
    const SqlStatementFacts& facts = ExamineRepeatedStatement(sql);
    if (!facts.cacheable) {
        return db->RunQuery(sql);
    }
    QueryCache::Stamp stamp = QueryCache::StampOf(database, facts); // before the statement: a write meanwhile counts
    auto rs = db->RunQuery(sql);
    // Checked again because the visit or transaction state may have changed while the statement
    // ran.
    if (!rs || rs->State() != platform::adStateOpen || utility.IsShutDown() || db->InTransaction()) {
        return rs;
    }
    const auto size = QueryCache::SizeOf(*rs, kLargestEntry);
    if (!size) {
        return rs;
    }
    Entry entry{rs->Clone(), std::move(stamp), *size + key.size()};
    const std::lock_guard lock(mutex_);
    // Another thread may have stored the same statement while the lock was free. Its bytes come
    // off first, or the total would drift upwards.
    if (const auto found = entries_.find(key); found != entries_.end()) {
        bytes_ -= found->second.bytes;
        entries_.erase(found);
    }
    if (entries_.size() >= kLargest || bytes_ + entry.bytes > kBytes) {
        entries_.clear();
        bytes_ = 0;
    }
    bytes_ += entry.bytes;
    entries_.emplace(std::move(key), std::move(entry));
    return rs;
}

void QueryDefinitionCache::Clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
    bytes_ = 0;
}

QueryDefinitionCache::Statistics QueryDefinitionCache::Counts() const {
    const std::lock_guard lock(mutex_);
    return {hits_, misses_, entries_.size()};
}

} // namespace wq
