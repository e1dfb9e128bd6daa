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
    static constexpr Currency Max() noexcept { return Currency{INT64_MAX}; }
    static constexpr Currency Min() noexcept { return Currency{INT64_MIN}; }

    // The nearest double (exact up to 900 billion units).
    double ToDouble() const noexcept { return static_cast<double>(scaled) / static_cast<double>(Scale); }

    constexpr auto operator<=>(const Currency&) const noexcept = default;

    // Exact arithmetic; every operation raises 6 (Overflow) when the result leaves the range.
    Currency& operator+=(Currency other);
    Currency& operator-=(Currency other);
    // Multiplying by a Double takes the Double at its shortest decimal form (0.1 is one tenth,
    // as the user wrote it), multiplies exactly and rounds half to even to four places.
    Currency& operator*=(double factor);
};

Currency operator+(Currency a, Currency b);
Currency operator-(Currency a, Currency b);
Currency operator-(Currency a);
Currency operator*(Currency a, double factor);
Currency operator*(double factor, Currency a);

} // namespace wq::platform
