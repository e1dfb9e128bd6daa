#pragma once
// A typed collection of shared objects kept in the order they were added, each under a key compared without regard
// to ASCII case ("qf12", "tg3"): the column collections of a table group and the table-group details of a template.
// A missing key gives nothing (Item) or false (Exists); adding a key that is there replaces its object in place.
// Collections made from one Layout share its index (never changed: a collection that adds a key of its own copies it
// first), so the columns of a kept read need no index built per request.

#include <cctype>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq {

template <class T> class NamedCollection {
public:
    using Index = std::map<std::string, std::size_t>; // folded key -> place in the items

    // Where the items added under `keys` in this order go: the index those adds build and the place of each key's
    // item (a key met again takes the place it had). Made once for keys that many collections share.
    struct Layout {
        std::shared_ptr<const Index> index;
        std::vector<std::size_t> places; // one per key
        std::size_t count = 0;           // the places in all
    };
    static Layout LayoutOf(const std::vector<std::string>& keys) {
        auto index = std::make_shared<Index>();
        Layout layout;
        for (const std::string& key : keys) {
            const auto [found, added] = index->emplace(Fold(key), index->size());
            layout.places.push_back(found->second);
        }
        layout.count = index->size();
        layout.index = std::move(index);
        return layout;
    }

    NamedCollection() = default;
    // A copy shares a layout's index but never an index of the original's own, which the original may still add to.
    NamedCollection(const NamedCollection& other)
        : items_(other.items_), index_(other.own_ ? std::make_shared<const Index>(*other.own_) : other.index_) {}
    NamedCollection& operator=(const NamedCollection& other) {
        if (this != &other) {
            NamedCollection copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    NamedCollection(NamedCollection&&) noexcept = default;
    NamedCollection& operator=(NamedCollection&&) noexcept = default;
    // The collection that adding the items under the layout's keys in order gives (item i under key i), its index
    // shared with the layout until a key of its own is added.
    NamedCollection(const Layout& layout, std::vector<std::shared_ptr<T>> items)
        : items_(layout.count), index_(layout.index) {
        for (std::size_t i = 0; i < items.size() && i < layout.places.size(); ++i) {
            items_[layout.places[i]] = std::move(items[i]);
        }
    }

    void Add(std::string_view key, std::shared_ptr<T> item) {
        std::string folded = Fold(key);
        if (index_) {
            const auto found = index_->find(folded);
            if (found != index_->end()) {
                items_[found->second] = std::move(item);
                return;
            }
        }
        if (!own_) { // the first key of its own: the index becomes this collection's alone
            own_ = index_ ? std::make_shared<Index>(*index_) : std::make_shared<Index>();
            index_ = own_;
        }
        own_->emplace(std::move(folded), items_.size());
        items_.push_back(std::move(item));
    }
    std::shared_ptr<T> Item(std::string_view key) const {
        if (!index_) {
            return nullptr;
        }
        const auto found = index_->find(Fold(key));
        return found == index_->end() ? nullptr : items_[found->second];
    }
    bool Exists(std::string_view key) const { return index_ && index_->count(Fold(key)) > 0; }
    long Count() const noexcept { return static_cast<long>(items_.size()); }
    // The items in the order they were added.
    const std::vector<std::shared_ptr<T>>& Items() const noexcept { return items_; }
    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }

private:
    static std::string Fold(std::string_view key) {
        std::string folded(key);
        for (char& c : folded) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return folded;
    }

    std::vector<std::shared_ptr<T>> items_;
    std::shared_ptr<const Index> index_; // nullptr while empty
    std::shared_ptr<Index> own_;         // index_ once it is this collection's alone
};

} // namespace wq
