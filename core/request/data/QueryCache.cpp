#include "core/request/data/QueryCache.h"

#include "core/request/data/Generations.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Ascii.h"

#include <optional>

namespace wq {

namespace {

// The bytes the rows take, roughly; nullopt beyond `limit`.
std::optional<std::size_t> SizeOf(const platform::Recordset& rows, std::size_t limit) {
    const auto cursor = rows.Clone();
    std::size_t bytes = 0;
    const long fields = cursor->Fields().Count();
    for (; !cursor->Eof(); cursor->MoveNext()) {
        for (long i = 0; i < fields; ++i) {
            const platform::Variant& value = cursor->Fields()[static_cast<std::size_t>(i)].Value();
            bytes += sizeof(platform::Variant) + (value.IsString() ? value.AsString().size() : 0);
        }
        if (bytes > limit) {
            return std::nullopt;
        }
    }
    return bytes;
}

} // namespace

QueryCache& QueryCache::Instance() {
    static QueryCache cache;
    return cache;
}

void QueryCache::Configure(std::size_t bytes, std::chrono::seconds life) {
    const std::lock_guard lock(mutex_);
    enabled_ = bytes > 0;
    capacity_ = bytes;
    life_ = life;
    entries_.clear();
    index_.clear();
}

QueryCache::Stamp QueryCache::StampOf(std::string_view database, const SqlStatementFacts& facts) {
    Stamp stamp;
    const std::string name = platform::ascii::Lower(database);
    stamp.emplace_back(name, Generations::Instance().Of(name));
    for (const std::string& named : facts.databases) {
        if (named != name) {
            stamp.emplace_back(named, Generations::Instance().Of(named));
        }
    }
    return stamp;
}

std::string QueryCache::Key(std::string_view database, std::string_view sql) {
    std::string key = platform::ascii::Lower(database);
    key += '\n';
    key += sql;
    return key;
}

void QueryCache::Drop(std::list<Entry>::iterator entry) {
    counts_.bytes -= entry->bytes;
    index_.erase(entry->key);
    entries_.erase(entry);
}

std::shared_ptr<platform::Recordset> QueryCache::Find(std::string_view database, std::string_view sql) {
    const std::string key = Key(database, sql);
    std::shared_ptr<platform::Recordset> rows;
    Stamp stamp;
    Clock::time_point stored;
    {
        const std::lock_guard lock(mutex_);
        const auto found = index_.find(key);
        if (found == index_.end()) {
            ++counts_.misses;
            return nullptr;
        }
        const auto entry = found->second;
        rows = entry->rows;
        stamp = entry->stamp;
        stored = entry->stored;
        entries_.splice(entries_.begin(), entries_, entry);
    }
    // The generations and the clone need no lock of the cache: the kept rows are never changed.
    bool current = Clock::now() - stored <= life_;
    for (const auto& [name, generation] : stamp) {
        current = current && Generations::Instance().Of(name) == generation;
    }
    {
        const std::lock_guard lock(mutex_);
        if (!current) {
            if (const auto found = index_.find(key); found != index_.end() && found->second->rows == rows) {
                Drop(found->second);
            }
            ++counts_.misses;
            return nullptr;
        }
        ++counts_.hits;
    }
    return rows->Clone();
}

void QueryCache::Store(std::string_view database, std::string_view sql, Stamp stamp, const platform::Recordset& rows) {
    if (!enabled_ || rows.State() != platform::adStateOpen) {
        return;
    }
    std::string key = Key(database, sql);
    const auto size = SizeOf(rows, kLargestEntry);
    if (!size || *size + key.size() > kLargestEntry) {
        return;
    }
    Entry entry{std::move(key), rows.Clone(), std::move(stamp), Clock::now(), *size};
    entry.bytes += entry.key.size();
    const std::lock_guard lock(mutex_);
    if (!enabled_ || entry.bytes > capacity_) {
        return;
    }
    if (const auto found = index_.find(entry.key); found != index_.end()) {
        Drop(found->second);
    }
    while (!entries_.empty() && counts_.bytes + entry.bytes > capacity_) {
        Drop(std::prev(entries_.end()));
    }
    counts_.bytes += entry.bytes;
    entries_.push_front(std::move(entry));
    index_[entries_.front().key] = entries_.begin();
    ++counts_.stored;
}

void QueryCache::Clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    counts_.bytes = 0;
}

QueryCache::Statistics QueryCache::Counts() const {
    const std::lock_guard lock(mutex_);
    Statistics counts = counts_;
    counts.entries = entries_.size();
    return counts;
}

} // namespace wq
