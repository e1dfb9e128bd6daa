/*
 * Links the watches living on a thread from the innermost outwards and passes each noted read or
 * write to all of them. Every read ends in Add, which merges its stamp and end time into the
 * watch, so a watch sums up what was read since it was created. The chain is thread-local and
 * needs no lock.
 */
#include "core/request/data/ReadsMemo.h"

#include <algorithm>

namespace wq {

namespace {

thread_local ReadsWatch* innermost = nullptr;

} // namespace

ReadsWatch::ReadsWatch() : outer_(innermost) {
    innermost = this;
}

// Watches must end in the reverse order of their creation, as locals do, or the chain would point
// at a dead one.
ReadsWatch::~ReadsWatch() {
    innermost = outer_;
}

bool ReadsWatch::Watching() noexcept {
    return innermost != nullptr;
}

void ReadsWatch::NoteRead(const QueryCache::Stamp& stamp) {
    for (ReadsWatch* watch = innermost; watch; watch = watch->outer_) {
        // max() adds the generations without bringing the end nearer.
        watch->Add(stamp, QueryCache::Clock::time_point::max());
    }
}

void ReadsWatch::NoteWrite(bool inTransaction) {
    for (ReadsWatch* watch = innermost; watch; watch = watch->outer_) {
        ++watch->writes_;
        watch->inTransaction_ = watch->inTransaction_ || inTransaction;
    }
}

void ReadsWatch::NoteUnkeptRead() {
    for (ReadsWatch* watch = innermost; watch; watch = watch->outer_) {
        watch->unkeptReads_ = true;
    }
}

void ReadsWatch::NoteHit(const QueryCache::Stamp& stamp, QueryCache::Clock::time_point stored) {
    if (!innermost) {
        return;
    }
    NoteKept(stamp, stored + QueryCache::Instance().Life());
}

void ReadsWatch::NoteKept(const QueryCache::Stamp& stamp, QueryCache::Clock::time_point until) {
    for (ReadsWatch* watch = innermost; watch; watch = watch->outer_) {
        watch->Add(stamp, until);
    }
}

void ReadsWatch::Add(const QueryCache::Stamp& stamp, QueryCache::Clock::time_point until) {
    // The earliest end wins.
    until_ = std::min(until_, until);
    for (const auto& mark : stamp) {
        const auto known =
            std::find_if(stamp_.begin(), stamp_.end(), [&mark](const auto& kept) { return kept.first == mark.first; });
        if (known == stamp_.end()) {
            stamp_.push_back(mark);
        } else {
            // two reads of one table at different generations: the older one decides
            known->second = std::min(known->second, mark.second);
        }
    }
}

bool ReadsStillHold(const QueryCache::Stamp& stamp, QueryCache::Clock::time_point until, std::uint64_t emptied,
                    QueryCache::Clock::time_point now) {
    // The end is exclusive: at `until` itself the answer no longer stands.
    return now < until && emptied == QueryCache::Instance().Emptied() && QueryCache::StampHolds(stamp);
}

} // namespace wq
