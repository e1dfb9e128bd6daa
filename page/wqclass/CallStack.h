#pragma once
// A stack of texts: the keys of the views and texts being expanded, so that one that embeds itself is stopped.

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
    bool Contains(std::string_view value) const {
        for (const std::string& item : items_) {
            if (item == value) {
                return true;
            }
        }
        return false;
    }
    std::size_t Count() const noexcept { return items_.size(); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::string> items_;
};

} // namespace wq::page
