/*
 * Keeps answers in a list ordered by last use, with an index from page key to list positions that
 * may hold several variations of one page. Find discards outdated answers of the page, compares
 * the rest with the visitor and moves the match to the front; Store replaces an equal variation
 * and evicts from the back until the new answer fits. List, index, byte total and site counts
 * describe the same slots and change together under the mutex.
 */
#include "page/runner/PageCache.h"

#include "core/shop/HeldStockWatch.h"

#include <charconv>

namespace wq::page {

std::string PageCache::Key(long siteId, long featureId, std::string_view scheme, std::string_view host,
                           std::string_view port, std::string_view localAddress, std::string_view url,
                           std::string_view fullQueryString, std::string_view directUrl,
                           std::string_view directUrlQueryString) {
    // the parts joined by a byte none of them holds (request texts carry no NUL)
    std::string key = std::to_string(siteId) + '\0' + std::to_string(featureId);
    // The separator goes before each part, even an empty one, so "ab" with "c" and "a" with "bc"
    // give different keys.
    for (const std::string_view part :
         {scheme, host, port, localAddress, url, fullQueryString, directUrl, directUrlQueryString}) {
        key += '\0';
        key += part;
    }
    return key;
}

// Reads are compared position by position: the same values read in another order count as another
// variation, and both answers stay.
bool PageCache::SameVariation(const Entry& a, const Entry& b) {
    if (a.visitor.userId != b.visitor.userId || a.visitor.groups != b.visitor.groups ||
        a.visitor.loggedIn != b.visitor.loggedIn || a.variesByBrowser != b.variesByBrowser ||
        a.reads.size() != b.reads.size()) {
        return false;
    }
    if (a.variesByBrowser &&
        (a.visitor.browserName != b.visitor.browserName || a.visitor.browserVersion != b.visitor.browserVersion ||
         a.visitor.browserPlatform != b.visitor.browserPlatform)) {
        return false;
    }
    for (std::size_t i = 0; i < a.reads.size(); ++i) {
        if (a.reads[i].source != b.reads[i].source || a.reads[i].name != b.reads[i].name ||
            a.reads[i].value != b.reads[i].value) {
            return false;
        }
    }
    return true;
}

// The visitor's parts are compared first because they cost no look-up; current is then called for
// one read after another until a value differs.
bool PageCache::Matches(const Entry& entry, const Visitor& visitor, const CurrentValue& current) {
    if (entry.visitor.userId != visitor.userId || entry.visitor.groups != visitor.groups ||
        entry.visitor.loggedIn != visitor.loggedIn) {
        return false;
    }
    if (entry.variesByBrowser &&
        (entry.visitor.browserName != visitor.browserName || entry.visitor.browserVersion != visitor.browserVersion ||
         entry.visitor.browserPlatform != visitor.browserPlatform)) {
        return false;
    }
    for (const RequestValueRead& read : entry.reads) {
        if (current(read) != read.value) {
            return false;
        }
    }
    return true;
}

// The caller must hold the mutex. The iterator is taken by value, so it stays usable after the
// index node it may have come from is erased.
void PageCache::Drop(std::list<Slot>::iterator slot) {
    for (auto [it, end] = index_.equal_range(slot->key); it != end; ++it) {
        // Several slots can share a key, so the right node is recognized by its position in the
        // list.
        if (it->second == slot) {
            index_.erase(it);
            break;
        }
    }
    bytes_ -= slot->bytes;
    // A count that reaches 0 is removed altogether, because MayHold only asks whether the site has
    // an entry.
    if (const auto site = siteEntries_.find(slot->siteId); site != siteEntries_.end() && --site->second == 0) {
        siteEntries_.erase(site);
    }
    // Comes last, since the steps above still read the key, size and site id from the slot.
    slots_.erase(slot);
}

std::shared_ptr<const PageCache::Answer> PageCache::Find(const std::string& key, const Visitor& visitor,
                                                         const CurrentValue& current) {
    const auto now = Clock::now();
    // the page's answers that still stand, in the order of the index; the old ones go
    std::vector<std::shared_ptr<const Entry>> standing;
    {
        const std::lock_guard lock(mutex_);
        // Outdated slots are collected first and dropped after the loop; dropping one inside it
        // would erase the index node the loop stands on.
        std::vector<std::list<Slot>::iterator> old;
        for (auto [it, end] = index_.equal_range(key); it != end; ++it) {
            if (it->second->entry->expires < now || !it->second->generations.Holds() ||
                !HeldStockWatch::StillCounts(it->second->entry->heldUntil)) {
                old.push_back(it->second);
            } else {
                standing.push_back(it->second->entry);
            }
        }
        for (const auto& slot : old) {
            Drop(slot);
        }
    }
    // the request values are read outside the lock (a look-up each), so that requests of one page do not wait for
    // each other's
    std::shared_ptr<const Entry> found;
    for (const auto& entry : standing) {
        if (Matches(*entry, visitor, current)) {
            found = entry;
            break;
        }
    }
    if (!found) {
        return nullptr;
    }
    {
        // Between the two locks another thread may have dropped or replaced the slot. The search
        // then finds nothing and only the move to the front is skipped; the answer is still
        // returned.
        const std::lock_guard lock(mutex_);
        for (auto [it, end] = index_.equal_range(key); it != end; ++it) {
            if (it->second->entry == found) {
                // Splicing relinks the node without copying it, so the iterators stored in the
                // index remain valid.
                slots_.splice(slots_.begin(), slots_, it->second);
                break;
            }
        }
    }
    // The pointer leads to the answer but shares ownership of the whole entry, which therefore
    // outlives its eviction while a response still uses the body.
    return std::shared_ptr<const Answer>(found, &found->answer);
}

void PageCache::Store(const std::string& key, Entry entry) {
    // An estimate of the memory used. The slot keeps the number, so Drop later subtracts exactly
    // what was added here.
    std::size_t bytes = key.size() + entry.answer.body.size() + sizeof(Slot) + sizeof(Entry);
    for (const auto& [name, value] : entry.answer.headers) {
        bytes += name.size() + value.size();
    }
    for (const auto& [name, cookie] : entry.answer.cookies) {
        bytes += name.size() + cookie.value.size() + sizeof(cookie);
    }
    for (const RequestValueRead& read : entry.reads) {
        bytes += read.name.size() + read.value.size() + sizeof(read);
    }
    // the key begins with the site id (Key)
    long siteId = 0;
    // Parsing stops at the first separator: a key starting with "12", a NUL and "34" yields 12.
    std::from_chars(key.data(), key.data() + key.size(), siteId);
    // Has to happen before the next line, which turns the entry into a const object that can no
    // longer be moved from.
    GenerationStamp generations(std::move(entry.stamp)); // kept by the slot in its place
    auto kept = std::make_shared<const Entry>(std::move(entry));
    const std::lock_guard lock(mutex_);
    // An answer larger than the whole cache is given up before anything is dropped; otherwise the
    // eviction loop would empty the cache for nothing.
    if (bytes > capacity_) {
        return;
    }
    for (auto [it, end] = index_.equal_range(key); it != end; ++it) {
        // One match at most can exist, as each Store removes its equal first. The loop must also
        // end here because Drop has invalidated its iterator.
        if (SameVariation(*it->second->entry, *kept)) {
            Drop(it->second);
            break;
        }
    }
    // With a capacity of 100, 90 in use and 30 to add, slots leave from the back until at most 70
    // are in use.
    while (!slots_.empty() && bytes_ + bytes > capacity_) {
        Drop(std::prev(slots_.end()));
    }
    slots_.push_front(Slot{key, std::move(kept), std::move(generations), bytes, siteId});
    index_.emplace(key, slots_.begin());
    bytes_ += bytes;
    ++siteEntries_[siteId];
}

bool PageCache::MayHold(long siteId) const {
    const std::lock_guard lock(mutex_);
    return siteId < 1 ? !slots_.empty() : siteEntries_.contains(siteId);
}

std::size_t PageCache::Entries() const {
    const std::lock_guard lock(mutex_);
    return slots_.size();
}

std::size_t PageCache::Bytes() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

} // namespace wq::page
