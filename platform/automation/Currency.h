#pragma once
// OLE Automation Currency: a 64-bit integer scaled by 10,000 (four decimal places),
// range -922,337,203,685,477.5808 to 922,337,203,685,477.5807.

#include <compare>
#include <cstdint>

namespace wq::platform {

struct Currency {
    static constexpr std::int64_t Scale = 10000;

    std::int64_t scaled = 0;

    static constexpr Currency FromScaled(std::int64_t value) noexcept { return Currency{value}; }
    static constexpr Currency FromWhole(std::int64_t units) noexcept { return Currency{units * Scale}; }

    constexpr auto operator<=>(const Currency&) const noexcept = default;
};

} // namespace wq::platform
