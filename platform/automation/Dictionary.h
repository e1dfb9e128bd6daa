#pragma once
// Scripting.Dictionary: keys and items in insertion order.
//
// Keys are Variants. Numbers of every kind are one kind of key compared by value (1, 1.0 and
// a Currency of 1 are the same key); strings compare binary, or case-insensitively with
// CompareMode::Text (the simple case folding of Utf8.h); Boolean, Date, Empty and Null keys
// match keys of their own kind; an object key is the object itself. Arrays and byte arrays
// cannot be keys (13). A key keeps the form it was first added with.

#include "platform/automation/Strings.h"
#include "platform/automation/Variant.h"

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wq::platform {

class Dictionary : public Object {
public:
    struct Entry {
        Variant key;
        Variant item;
    };
    using const_iterator = std::list<Entry>::const_iterator;

    Dictionary() = default;
    // A copy has entries and an index of its own (the index points into the entries it belongs to).
    Dictionary(const Dictionary& other);
    Dictionary& operator=(const Dictionary& other);
    Dictionary(Dictionary&&) noexcept = default;
    Dictionary& operator=(Dictionary&&) noexcept = default;
    ~Dictionary() override = default;

    CompareMode GetCompareMode() const noexcept { return compareMode_; }
    // Only while the dictionary is empty, as Scripting.Dictionary; otherwise raises 5.
    void SetCompareMode(CompareMode mode);

    // Adds at the end; an existing key raises 457.
    void Add(const Variant& key, Variant item);
    // The item of `key`; a missing key is added with Empty first (as Scripting.Dictionary's
    // Item does), so assigning through the reference adds or replaces in place.
    Variant& Item(const Variant& key);
    // Replaces the item of an existing key where it stands, or adds the key at the end.
    void Set(const Variant& key, Variant item);
    // The item of `key`, or nullptr; never adds.
    const Variant* Lookup(const Variant& key) const;
    // Lookup of a String key, without building a Variant for it.
    const Variant* LookupString(std::string_view key) const;
    bool Exists(const Variant& key) const;
    // A missing key raises 32811 (Element not found).
    void Remove(const Variant& key);
    void RemoveAll() noexcept;

    long Count() const noexcept { return static_cast<long>(entries_.size()); }
    VariantArray Keys() const;
    VariantArray Items() const;

    // Entries in insertion order.
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }

private:
    std::string Normalise(const Variant& key) const;
    std::string NormaliseString(std::string_view key) const;
    void Reindex();

    CompareMode compareMode_ = CompareMode::Binary;
    std::list<Entry> entries_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

} // namespace wq::platform
