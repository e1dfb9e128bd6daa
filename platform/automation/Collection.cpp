/*
 * Keeps items in order, reachable by a 1-based index or by an optional key. The entries hold the
 * order and the keys as given, while a second map leads from the folded key to the position. Every
 * change must keep the two in step: an append adds one key, whereas an insert or removal elsewhere
 * shifts positions and rebuilds the map through Reindex. Find reports a miss as no value, and its
 * callers decide which error that becomes.
 */
#include "platform/automation/Collection.h"

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"

namespace wq::platform {

namespace {

constexpr const char* Source = "Collection";

[[noreturn]] void RaiseInvalid() {
    throw Error(ErrorNumber::InvalidProcedureCall, Source, "Invalid procedure call or argument");
}

[[noreturn]] void RaiseSubscript() {
    throw Error(ErrorNumber::SubscriptOutOfRange, Source, "Subscript out of range");
}

std::string Fold(std::string_view key) {
    return utf8::Lower(key);
}

} // namespace

std::optional<std::size_t> Collection::Find(const Variant& indexOrKey) const {
    if (indexOrKey.IsString()) {
        const auto it = keys_.find(Fold(indexOrKey.AsString()));
        if (it == keys_.end())
            return std::nullopt;
        return it->second;
    }
    const long index = CLng(indexOrKey);
    // Indexes run from 1 to Count, positions from 0: index 1 is position 0, and index 0 finds
    // nothing.
    if (index < 1 || index > Count())
        return std::nullopt;
    return static_cast<std::size_t>(index - 1);
}

std::size_t Collection::Position(const Variant& indexOrKey) const {
    if (!indexOrKey.IsString() && !IsNumeric(indexOrKey))
        RaiseInvalid();
    if (const auto at = Find(indexOrKey))
        return *at;
    // A missing key is an invalid argument, a number outside the collection a subscript error.
    if (indexOrKey.IsString())
        RaiseInvalid();
    RaiseSubscript();
}

void Collection::Reindex() {
    keys_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key)
            keys_.emplace(Fold(*entries_[i].key), i);
}

void Collection::Add(Variant item, std::optional<std::string> key, const Variant& before, const Variant& after) {
    if (!before.IsEmpty() && !after.IsEmpty())
        RaiseInvalid();
    std::string folded;
    if (key) {
        folded = Fold(*key);
        // Tested before anything is inserted, so a duplicate key leaves the collection as it was.
        if (keys_.count(folded))
            throw Error(ErrorNumber::KeyAlreadyExists, Source,
                        "This key is already associated with an element of this collection");
    }
    std::size_t at = entries_.size();
    // A place named by an index outside the collection is an invalid argument here, as in VB.
    const auto place = [this](const Variant& v) {
        if (!v.IsString() && !IsNumeric(v))
            RaiseInvalid();
        const auto found = Find(v);
        if (!found)
            RaiseInvalid();
        return *found;
    };
    if (!before.IsEmpty())
        at = place(before);
    // With three items, after 2 finds position 1 and inserts at 2, before the third item; after 3
    // gives position 3, a plain append.
    if (!after.IsEmpty())
        at = place(after) + 1;
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{std::move(item), std::move(key)});
    // After an append the older positions still hold, so only the new key is added. The key is
    // read from the entry because it was moved there.
    if (at + 1 == entries_.size()) {
        if (entries_.back().key)
            keys_.emplace(std::move(folded), at);
    } else {
        Reindex();
    }
}

const Variant& Collection::Item(const Variant& indexOrKey) const {
    return entries_[Position(indexOrKey)].item;
}

bool Collection::Contains(const Variant& indexOrKey) const noexcept {
    try {
        // Tested first, since a value that is neither text nor number can't name an item.
        if (!indexOrKey.IsString() && !IsNumeric(indexOrKey))
            return false;
        return Find(indexOrKey).has_value();
    } catch (const Error&) {
        return false; // an index beyond the Long range
    }
}

void Collection::Remove(const Variant& indexOrKey) {
    const std::size_t at = Position(indexOrKey);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    // Every item behind the removed one has moved down a place, so the stored positions are made
    // anew.
    Reindex();
}

void Collection::RemoveAll() noexcept {
    entries_.clear();
    keys_.clear();
}

} // namespace wq::platform
