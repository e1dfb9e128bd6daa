#pragma once
// Case-insensitive lookup of a field's position by its name, built once per record set so that
// reading a field by name costs a few compares and no allocation. When two fields share a name
// (a join without aliases) the first one wins, as in ADO. Case folding covers ASCII letters;
// other characters of a name compare exactly.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {

class FieldNameIndex {
public:
    FieldNameIndex() = default;
    explicit FieldNameIndex(const std::vector<std::string>& names);

    std::optional<std::size_t> Find(std::string_view name) const noexcept;

    static bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;

private:
    static std::uint32_t Hash(std::string_view name) noexcept;

    struct Slot {
        std::uint32_t position = 0; // 0 = empty, else field position + 1
    };
    std::vector<std::string> names_;
    std::vector<Slot> slots_; // open addressing, size a power of two
    std::uint32_t mask_ = 0;
};

} // namespace wq::platform
