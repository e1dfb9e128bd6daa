/*
 * Removes an included percentage from an amount with one exact integer division. The percentage is
 * split into decimal digits and a power of ten, numerator and denominator are scaled until both
 * are whole, and just the final quotient is rounded. For 119 at 19 per cent that is 1190000 * 100
 * / 119 = 1000000, or 100.0000.
 */
#include "platform/automation/CurrencyPercentage.h"

#include "platform/automation/Error.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace wq::platform {

namespace {

using Wide = unsigned __int128;

[[noreturn]] void RaiseOverflow() {
    throw Error(ErrorNumber::Overflow, "Currency", "Overflow");
}

// A finite, non-zero double's shortest decimal form: |value| = mantissa × 10^exponent.
void ShortestDecimal(double value, std::uint64_t& mantissa, int& exponent) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    (void)ec; // the buffer is large enough for any double
    mantissa = 0;
    int digits = 0;
    const char* p = buf;
    for (; p != end && *p != 'e'; ++p) {
        if (*p == '.')
            continue;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        ++digits;
    }
    exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    // 12.5 prints as 1.25e+01: mantissa 125, three digits, exponent 1 - 2 = -1.
    exponent -= digits - 1;
}

} // namespace

Currency WithoutPercentage(Currency amount, double percent) {
    if (!std::isfinite(percent))
        RaiseOverflow();
    using Signed = __int128;
    // amount × 100 / (100 + percent) as a fraction of whole numbers: with percent = ±m × 10^e, both sides are
    // multiplied by 10^-e when e is negative.
    Signed numerator = Signed(amount.scaled) * 100;
    Signed denominator = 100;
    // Zero is left out because ShortestDecimal expects a non-zero value; the fraction is then 100
    // / 100 and the amount comes back unchanged.
    if (percent != 0.0) {
        std::uint64_t mantissa = 0;
        int exponent = 0;
        ShortestDecimal(percent, mantissa, exponent);
        Signed part = Signed(mantissa);
        if (exponent >= 0) {
            for (int i = 0; i < exponent; ++i) {
                if (__builtin_mul_overflow(part, Signed(10), &part))
                    RaiseOverflow();
            }
        } else {
            // 2.5 per cent is 25 * 10^-1, so both sides grow tenfold and the denominator becomes
            // 1000 + 25 = 1025.
            for (int i = 0; i < -exponent; ++i) {
                if (__builtin_mul_overflow(numerator, Signed(10), &numerator) ||
                    __builtin_mul_overflow(denominator, Signed(10), &denominator))
                    RaiseOverflow();
            }
        }
        if (__builtin_add_overflow(denominator, percent < 0 ? -part : part, &denominator))
            RaiseOverflow();
    }
    if (denominator == 0)
        throw Error(11, "Currency", "Division by zero"); // VB: division by zero
    // Below -100 per cent the denominator is negative and the result changes sign: 50 at -200 per
    // cent gives -50.
    const bool negative = (numerator < 0) != (denominator < 0);
    const Wide n = numerator < 0 ? Wide(-(numerator + 1)) + 1 : Wide(numerator);
    const Wide d = denominator < 0 ? Wide(-(denominator + 1)) + 1 : Wide(denominator);
    const Wide quotient = n / d;
    // The remainder is below d, which is at most 2^127, so doubling it cannot wrap.
    const Wide twice = (n % d) * 2;
    const Wide magnitude = quotient + ((twice > d || (twice == d && (quotient & 1))) ? 1 : 0);
    // The negative side reaches one step further, since int64 holds -2^63 but not +2^63.
    const Wide limit = negative ? Wide(1) << 63 : (Wide(1) << 63) - 1;
    if (magnitude > limit)
        RaiseOverflow();
    if (magnitude == 0)
        return Currency{};
    return Currency{negative ? -static_cast<std::int64_t>(magnitude - 1) - 1 : static_cast<std::int64_t>(magnitude)};
}

} // namespace wq::platform
