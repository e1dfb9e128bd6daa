#pragma once
// VB's Collection: items in order, 1-based, each with an optional text key. Keys compare
// case-insensitively (the simple case folding of Utf8.h).
//
// Where a member takes an index or a key (a Variant), a String is a key and a number an
// index (rounded as CLng). A missing key raises 5 (Invalid procedure call or argument), an
// index outside 1..Count raises 9 (Subscript out of range); Contains never raises.

#include "platform/automation/Variant.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wq::platform {

class Collection : public Object {
public:
    struct Entry {
        Variant item;
        std::optional<std::string> key;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Variant;
        using difference_type = std::ptrdiff_t;
        using pointer = const Variant*;
        using reference = const Variant&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Entry>::const_iterator it) : it_(it) {}
        reference operator*() const { return it_->item; }
        pointer operator->() const { return &it_->item; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++it_;
            return old;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        std::vector<Entry>::const_iterator it_;
    };

    // Adds `item` at the end, or before or after the item that `before` / `after` names (an
    // index or a key; Empty when not given; giving both raises 5). A key already there
    // raises 457.
    void Add(Variant item, std::optional<std::string> key = std::nullopt, const Variant& before = Variant(),
             const Variant& after = Variant());

    const Variant& Item(const Variant& indexOrKey) const;
    bool Contains(const Variant& indexOrKey) const noexcept;
    void Remove(const Variant& indexOrKey);
    void RemoveAll() noexcept;
    long Count() const noexcept { return static_cast<long>(entries_.size()); }

    const_iterator begin() const noexcept { return const_iterator(entries_.begin()); }
    const_iterator end() const noexcept { return const_iterator(entries_.end()); }

private:
    // 0-based position, or nullopt when the index or key names no item.
    std::optional<std::size_t> Find(const Variant& indexOrKey) const;
    std::size_t Position(const Variant& indexOrKey) const; // raises 5 or 9
    void Reindex();

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> keys_; // folded key -> position
};

} // namespace wq::platform
