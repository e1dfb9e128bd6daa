#pragma once
// Answers worked out from query-cached reads, kept per thread for the I/O thread's try at a cached page
// (CachedReadsOnly), where every read a visit makes is one the query cache answers.
//
// While a ReadsWatch lives on a thread, every hit of the query cache on that thread adds the generations its rows
// stand for and the time they were read. A ReadsMemo keeps an answer worked out under a watch together with those
// generations, until the first of its reads would have left the query cache by age: as long as every generation
// is the same and that time has not come, the same reads would have given the same rows, so the same answer. A
// value is kept and handed out only while a CachedReadsOnly guard lives on the thread (there, a read the query cache
// cannot answer is refused, so a watch sees every read of the answer) and when nothing of the try was refused; any
// other visit works its answers out anew.

#include "core/request/data/CachedReadsOnly.h"
#include "core/request/data/QueryCache.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace wq {

// The reads of a thread while it lives (nested watches each see the reads made while they live): the generations
// of the tables they read, taken before each read (the oldest of a table read twice), and the writes sent.
class ReadsWatch {
public:
    ReadsWatch();
    ReadsWatch(const ReadsWatch&) = delete;
    ReadsWatch& operator=(const ReadsWatch&) = delete;
    ~ReadsWatch();

    // Whether a watch lives on this thread (DB takes the generations of what it reads only then).
    static bool Watching() noexcept;
    // Called by the query cache for each of its hits on this thread: the entry's generations and when it was read.
    static void NoteHit(const QueryCache::Stamp& stamp, QueryCache::Clock::time_point stored);
    // Called by a memo for an answer it gives again: the generations and end of the reads it was made of.
    static void NoteKept(const QueryCache::Stamp& stamp, QueryCache::Clock::time_point until);
    // Called by DB before it sends a statement, or answers one from what its visit read: the generations of the
    // tables the statement reads.
    static void NoteRead(const QueryCache::Stamp& stamp);
    // Called by DB for a write it sent (not one to log and counter tables only) and for every statement inside a
    // transaction (whose reads may see an older state than the generations say).
    static void NoteWrite(bool inTransaction);
    // Called by DB for a read the query cache would not keep (a volatile function, a log table, a locking read):
    // its rows may differ while the generations stand, so nothing made of them is known to hold by its stamp.
    static void NoteUnkeptRead();

    const QueryCache::Stamp& Stamp() const noexcept { return stamp_; }
    // When the first of the reads seen would have left the query cache by age (max() when none was seen).
    QueryCache::Clock::time_point Until() const noexcept { return until_; }
    // The writes seen so far, and whether a statement was sent inside a transaction.
    std::uint64_t Writes() const noexcept { return writes_; }
    bool InTransaction() const noexcept { return inTransaction_; }
    // Whether a read the query cache would not keep was seen.
    bool UnkeptReads() const noexcept { return unkeptReads_; }

private:
    void Add(const QueryCache::Stamp& stamp, QueryCache::Clock::time_point until);

    ReadsWatch* outer_;
    QueryCache::Stamp stamp_;
    QueryCache::Clock::time_point until_ = QueryCache::Clock::time_point::max();
    std::uint64_t writes_ = 0;
    bool inTransaction_ = false;
    bool unkeptReads_ = false;
};

// Whether answers kept under a watch with this stamp and end, while the query cache had been emptied `emptied`
// times, still stand now (a memo checks its stamps as a GenerationStamp, the same question in fewer reads).
bool ReadsStillHold(const QueryCache::Stamp& stamp, QueryCache::Clock::time_point until, std::uint64_t emptied,
                    QueryCache::Clock::time_point now);

// Per-thread answers by key (make it thread_local). At most kLargest answers: a full memo starts afresh.
template <class Key, class Value> class ReadsMemo {
public:
    static constexpr std::size_t kLargest = 256;

    // The answer for the key `makeKey()` gives: the kept one while it stands, else `work()`'s, kept when it may be
    // (`work` must make every read its answer depends on, beyond the key: an answer made of no read is not kept).
    // `work` returns std::optional<Value>; nullopt (an answer that must not be kept, e.g. of a visit cut short) is
    // passed on as it is. Without a guard on the thread only `work` runs.
    template <class MakeKey, class Work> std::optional<Value> Get(MakeKey&& makeKey, Work&& work) {
        if (!CachedReadsOnly::Active()) {
            return work();
        }
        const Key key = makeKey();
        const auto now = QueryCache::Clock::now();
        if (const auto found = kept_.find(key); found != kept_.end()) {
            if (now < found->second.until && found->second.emptied == QueryCache::Instance().Emptied() &&
                found->second.generations.Holds()) {
                ReadsWatch::NoteKept(found->second.stamp, found->second.until);
                return found->second.value;
            }
            kept_.erase(found);
        }
        std::optional<Value> answer;
        const std::uint64_t emptied = QueryCache::Instance().Emptied();
        QueryCache::Stamp stamp;
        QueryCache::Clock::time_point until;
        {
            const ReadsWatch watch;
            answer = work();
            stamp = watch.Stamp();
            until = watch.Until();
        }
        if (answer && !CachedReadsOnly::RefusedNow() && until > now && until != QueryCache::Clock::time_point::max()) {
            if (kept_.size() >= kLargest) {
                kept_.clear();
            }
            GenerationStamp generations(stamp);
            kept_.insert_or_assign(key, Kept{*answer, std::move(stamp), std::move(generations), until, emptied});
        }
        return answer;
    }

    // For answers held by pointer: `read()` gives one, or nullptr (nothing there, or a read that failed), which is
    // passed on and never kept.
    template <class MakeKey, class Read> Value GetPointer(MakeKey&& makeKey, Read&& read) {
        auto kept = Get(std::forward<MakeKey>(makeKey), [&]() -> std::optional<Value> {
            Value value = read();
            return value ? std::optional<Value>(std::move(value)) : std::nullopt;
        });
        return kept ? std::move(*kept) : Value();
    }

private:
    struct Kept {
        Value value;
        QueryCache::Stamp stamp;
        GenerationStamp generations; // the stamp's, checked in a read a database while none was written
        QueryCache::Clock::time_point until;
        std::uint64_t emptied = 0;
    };
    std::map<Key, Kept> kept_;
};

} // namespace wq
