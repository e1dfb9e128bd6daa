#pragma once
// The parameters of a Command, in the order of the "?" markers they fill.

#include "platform/ado/Parameter.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace wq::platform {

class Parameters {
public:
    long Count() const noexcept { return static_cast<long>(items_.size()); }
    // Raises 3001 for a missing parameter.
    void Append(std::shared_ptr<Parameter> parameter);
    // By 0-based position, or by name (case-insensitive, the first of a name); raises 3265.
    Parameter& Item(std::size_t index) const;
    Parameter& Item(std::string_view name) const;
    Parameter& operator[](std::size_t index) const { return Item(index); }
    // Removes the parameter at a position; raises 3265.
    void Delete(std::size_t index);
    void Clear() noexcept { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::shared_ptr<Parameter>> items_;
};

} // namespace wq::platform
