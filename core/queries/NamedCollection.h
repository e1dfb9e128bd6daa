#pragma once
// A typed collection of shared objects kept in the order they were added, each under a key compared without regard
// to ASCII case ("qf12", "tg3"): the column collections of a table group and the table-group details of a template.
// A missing key gives nothing (Item) or false (Exists); adding a key that is there replaces its object in place.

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
    void Add(std::string_view key, std::shared_ptr<T> item) {
        const std::string folded = Fold(key);
        const auto found = index_.find(folded);
        if (found != index_.end()) {
            items_[found->second] = std::move(item);
            return;
        }
        index_.emplace(folded, items_.size());
        items_.push_back(std::move(item));
    }
    std::shared_ptr<T> Item(std::string_view key) const {
        const auto found = index_.find(Fold(key));
        return found == index_.end() ? nullptr : items_[found->second];
    }
    bool Exists(std::string_view key) const { return index_.count(Fold(key)) > 0; }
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
    std::map<std::string, std::size_t> index_;
};

} // namespace wq
