/*
 * Does money arithmetic on the scaled 64-bit integer and raises error 6 when a result does not
 * fit. Addition and subtraction use the compiler's checked builtins, while multiplication by a
 * Double works on the factor's decimal digits in 128-bit integers, so no binary rounding enters.
 * The free operators delegate to the compound ones, where the range checks are.
 */
#include "platform/automation/Currency.h"

#include "platform/automation/Error.h"

#include <charconv>
#include <cmath>

namespace wq::platform {

namespace {

[[noreturn]] void RaiseOverflow() {
    throw Error(ErrorNumber::Overflow, "Currency", "Overflow");
}

using Wide = unsigned __int128;

constexpr Wide Pow10(int n) {
    Wide p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

} // namespace

Currency& Currency::operator+=(Currency other) {
    if (__builtin_add_overflow(scaled, other.scaled, &scaled))
        RaiseOverflow();
    return *this;
}

Currency& Currency::operator-=(Currency other) {
    if (__builtin_sub_overflow(scaled, other.scaled, &scaled))
        RaiseOverflow();
    return *this;
}

Currency& Currency::operator*=(double factor) {
    // Infinity and NaN print as words, which the digit loop below would misread.
    if (!std::isfinite(factor))
        RaiseOverflow();
    if (factor == 0.0 || scaled == 0) {
        scaled = 0;
        return *this;
    }
    // The factor's shortest decimal form: at most 17 digits and an exponent.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(factor), std::chars_format::scientific);
    (void)ec; // the buffer is large enough for any double
    std::uint64_t mantissa = 0;
    int digits = 0;
    const char* p = buf;
    for (; p != end && *p != 'e'; ++p) {
        if (*p == '.')
            continue;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        ++digits;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    // The digits were read without their point: 2.5 prints as 2.5e+00, so mantissa 25 and exponent
    // 0 - 1 = -1.
    exponent -= digits - 1;

    const bool negative = (scaled < 0) != (factor < 0);
    // Adding 1 before negating lets the smallest value through, whose magnitude 2^63 has no
    // positive int64.
    const Wide magnitude = scaled < 0 ? Wide(-(scaled + 1)) + 1 : Wide(scaled);
    Wide product = magnitude * mantissa; // < 2^63 * 10^17, fits
    const Wide limit = negative ? Wide(1) << 63 : (Wide(1) << 63) - 1;
    if (exponent > 0) {
        for (int i = 0; i < exponent; ++i) {
            // Checked before each step, so what is multiplied by 10 is at most 2^63 and stays
            // inside 128 bits.
            if (product > limit)
                RaiseOverflow();
            product *= 10;
        }
    } else if (exponent < 0) {
        // 10^38 is the largest power of ten that fits in 128 bits.
        if (-exponent > 38) {
            product = 0; // smaller than half a ten-thousandth
        } else {
            const Wide divisor = Pow10(-exponent);
            const Wide quotient = product / divisor;
            const Wide twice = (product % divisor) * 2;
            // Half to even: 1.2345 * 0.1 is 12345 / 10, quotient 1234 and remainder 5, a tie; 1234
            // is even and stays, giving 0.1234.
            product = quotient + ((twice > divisor || (twice == divisor && (quotient & 1))) ? 1 : 0);
        }
    }
    if (product > limit)
        RaiseOverflow();
    if (product == 0)
        scaled = 0;
    else
        scaled = negative ? -static_cast<std::int64_t>(product - 1) - 1 : static_cast<std::int64_t>(product);
    return *this;
}

Currency operator+(Currency a, Currency b) {
    return a += b;
}
Currency operator-(Currency a, Currency b) {
    return a -= b;
}
Currency operator-(Currency a) {
    // Subtracting from zero makes negating Min() raise 6, as +2^63 does not fit.
    return Currency{} -= a;
}
Currency operator*(Currency a, double factor) {
    return a *= factor;
}
Currency operator*(double factor, Currency a) {
    return a *= factor;
}

} // namespace wq::platform
