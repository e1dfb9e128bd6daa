#pragma once
// A stack of texts: the keys of the views and texts being expanded, so that one that embeds itself is stopped.
// (The page's content blocks keep a typed stack of their own in WqClass.)

#include <string>
#include <string_view>
#include <vector>

namespace wq::page {

class CallStack {
public:
    void Push(std::string value) { items_.push_back(std::move(value)); }
    // The top value, removed ("" when the stack is empty).
    std::string Pop() {
        if (items_.empty()) {
            return {};
        }
        std::string top = std::move(items_.back());
        items_.pop_back();
        return top;
    }
    bool Contains(std::string_view value) const { return OccursAtLeast(value, 1); }
    // Whether the value stands at least `times` times on the stack (false for 0 or fewer times asked).
    bool OccursAtLeast(std::string_view value, long times) const {
        long count = 0;
        for (const std::string& item : items_) {
            if (item == value && ++count >= times) {
                return true;
            }
        }
        return false;
    }
    bool IsEmpty() const noexcept { return items_.empty(); }
    long Height() const noexcept { return static_cast<long>(items_.size()); }
    std::size_t Count() const noexcept { return items_.size(); }
    // The top and the bottom value ("" when empty).
    std::string Top() const { return items_.empty() ? std::string() : items_.back(); }
    std::string Bottom() const { return items_.empty() ? std::string() : items_.front(); }
    // The values from the bottom up, joined with nothing between them.
    std::string GetStackStr() const {
        std::string text;
        for (const std::string& item : items_) {
            text += item;
        }
        return text;
    }
    void Clear() { items_.clear(); }

private:
    std::vector<std::string> items_;
};

} // namespace wq::page
