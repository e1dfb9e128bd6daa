#pragma once
// A list of DOM nodes, fixed when it is made (see XmlNode.h). Handed out by value, so
// `for (auto& n : doc->selectNodes(...))` is safe.

#include "platform/automation/Variant.h"

#include <memory>

#include <vector>

namespace wq::platform {

class XmlNode;
using XmlNodePtr = std::shared_ptr<XmlNode>;

class XmlNodeList : public Object {
public:
    XmlNodeList() = default;
    explicit XmlNodeList(std::vector<XmlNodePtr> nodes) : nodes_(std::move(nodes)) {}

    long length() const noexcept { return static_cast<long>(nodes_.size()); }
    // nullptr outside 0 .. length - 1, as MSXML's item.
    XmlNodePtr item(long index) const {
        return index >= 0 && index < length() ? nodes_[static_cast<std::size_t>(index)] : nullptr;
    }
    auto begin() const noexcept { return nodes_.begin(); }
    auto end() const noexcept { return nodes_.end(); }

private:
    std::vector<XmlNodePtr> nodes_;
};

} // namespace wq::platform
