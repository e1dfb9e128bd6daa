/*
 * Converts Variant values between the Basic types, to and from text, and orders two of them. Text,
 * Currency and Decimal values go through DecimalNumber, an exact digits-and-exponent form, so that
 * binary rounding stays out of them; floating-point values enter it as printed digits. The public
 * functions switch on the Variant's type and lean on helpers that parse, round and lay out that
 * form. Date text has its own path: a Cursor is read by the date and time parsers, and the pieces
 * are then checked and joined. Failed conversions leave through Raise, while the
 * optional-returning parsers report unreadable text as nullopt.
 */
#include "platform/automation/Conversions.h"

#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace wq::platform {

namespace {

constexpr const char* kSource = "Conversion";
constexpr std::int64_t kMsPerDay = 86'400'000;

// Does not return, which is why the switches below can call it in a case without a break. A number
// other than Overflow or InvalidUseOfNull is thrown as TypeMismatch, so a new error kind needs its
// own case here.
[[noreturn]] void Raise(long number) {
    switch (number) {
    case ErrorNumber::Overflow:
        throw Error(number, kSource, "Overflow");
    case ErrorNumber::InvalidUseOfNull:
        throw Error(number, kSource, "Invalid use of Null");
    default:
        throw Error(ErrorNumber::TypeMismatch, kSource, "Type mismatch");
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

template <class Int> std::string IntToText(Int value) {
    // The longest 64-bit value, sign included, takes 20 characters, so to_chars cannot run out of
    // room and its error code can be dropped.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return std::string(buf, end);
}

// ---------------------------------------------------------------------------------------
// An exact decimal number: value = (negative ? -1 : 1) * digits * 10^exponent, where
// digits has neither leading nor trailing zeros (empty for zero).
struct DecimalNumber {
    // 1200 is held as digits "12" with exponent 2, and 0.05 as "5" with exponent -2. The
    // comparing, rounding and formatting helpers rely on this normal form, so code that edits
    // digits must call Normalise afterwards.
    bool negative = false;
    std::string digits;
    long long exponent = 0;

    bool IsZero() const { return digits.empty(); }
};

// Brings digits to the normal form without changing the value: "00120" with exponent 0 becomes
// "12" with exponent 1.
void Normalise(DecimalNumber& n) {
    const auto first = n.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        // A zero loses its sign and exponent too, so "-0.00" equals 0 and prints as "0".
        n = DecimalNumber{};
        return;
    }
    n.digits.erase(0, first);
    const auto last = n.digits.find_last_not_of('0');
    n.exponent += static_cast<long long>(n.digits.size() - 1 - last);
    n.digits.erase(last + 1);
}

// The numeric text rules of Conversions.h.
std::optional<DecimalNumber> ParseDecimal(std::string_view text) {
    // One pass from left to right: sign, whole digits with commas, fraction, exponent. The text is
    // a number only if the pass ends exactly at its end, so a leftover character anywhere gives
    // nullopt.
    const std::string_view s = ascii::Trim(text, ascii::kBlanks);
    std::size_t i = 0;
    DecimalNumber n;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        n.negative = s[i++] == '-';
    }
    std::size_t mantissaDigits = 0;
    while (i < s.size()) {
        if (IsDigit(s[i])) {
            n.digits.push_back(s[i++]);
            // Counts whole and fraction digits together, so "5." and ".5" are numbers but "." and
            // "-" are not.
            ++mantissaDigits;
        } else if (s[i] == ',' && mantissaDigits > 0 && i + 1 < s.size() && IsDigit(s[i + 1])) {
            // A comma is skipped only between two digits. Group sizes are not checked: "1,234" and
            // "12,34" both read as 1234, while "1,,2" stops here and is refused at the end.
            ++i;
        } else {
            break;
        }
    }
    long long fractionDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            n.digits.push_back(s[i++]);
            ++mantissaDigits;
            ++fractionDigits;
        }
    }
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            negativeExponent = s[i++] == '-';
        }
        // Once an e is seen, at least one exponent digit must follow: "1e" and "1e+" are not
        // numbers.
        if (i == s.size() || !IsDigit(s[i])) {
            return std::nullopt;
        }
        while (i < s.size() && IsDigit(s[i])) {
            // The exponent stops growing once it reaches a thousand million, which keeps it far
            // from overflowing. The remaining digits are still consumed so that the text counts as
            // fully read.
            if (exponent < 1'000'000'000) {
                exponent = exponent * 10 + (s[i] - '0');
            }
            ++i;
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    // The fraction digits were appended to the whole ones, so the exponent gives them back:
    // "1.50e3" collects "150" with exponent 3 - 2 = 1, which Normalise turns into "15" with
    // exponent 2, or 1500.
    n.exponent = exponent - fractionDigits;
    Normalise(n);
    return n;
}

// Position of the decimal point counted from the first digit (1 for 1.5, 0 for 0.5, -1 for 0.05).
long long PointPosition(const DecimalNumber& n) {
    return static_cast<long long>(n.digits.size()) + n.exponent;
}

double ToDouble(const DecimalNumber& n) {
    if (n.IsZero()) {
        return 0.0;
    }
    // Values this far beyond the range of a double are settled before any text is built.
    // from_chars decides the ones nearer the limits.
    if (PointPosition(n) > 400) {
        Raise(ErrorNumber::Overflow);
    }
    if (PointPosition(n) < -400) {
        return 0.0;
    }
    // Writes the number as whole digits plus exponent, 1.5 as "15e-1", and lets from_chars find
    // the nearest double, so there is one rounding and no locale involved.
    std::string text = n.digits;
    text += 'e';
    text += IntToText(n.exponent);
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports too large and too small with the same code. The position of the point
        // tells them apart: large values raise Overflow, tiny ones become zero.
        if (PointPosition(n) > 0) {
            Raise(ErrorNumber::Overflow);
        }
        value = 0.0;
    }
    return n.negative ? -value : value;
}

// The value times 10^places rounded half to even to a whole number; nullopt past int64.
std::optional<std::int64_t> RoundScaled(const DecimalNumber& n, int places) {
    if (n.IsZero()) {
        return 0;
    }
    using Wide = unsigned __int128;
    // The negative side reaches one further than the positive: -2^63 fits in an int64, +2^63 does
    // not.
    const Wide limit = n.negative ? Wide(1) << 63 : (Wide(1) << 63) - 1;
    const long long shift = n.exponent + places;
    const long long size = static_cast<long long>(n.digits.size());
    // Counts the leading digits that survive the scaling. For 123.45 at 0 places, digits "12345"
    // and shift -2 keep 3 digits, so the magnitude is 123 and the first dropped digit is 4.
    const long long kept = shift >= 0 ? size : size + shift;
    // An int64 has at most 19 digits, so a result of more than 20 cannot fit. Stopping here also
    // bounds the loops below and keeps the 128-bit magnitude from overflowing.
    if (kept + (shift > 0 ? shift : 0) > 20) {
        return std::nullopt;
    }
    Wide magnitude = 0;
    for (long long k = 0; k < kept; ++k) {
        magnitude = magnitude * 10 + static_cast<unsigned>(n.digits[k] - '0');
    }
    for (long long k = 0; k < shift; ++k) {
        magnitude *= 10;
    }
    // With kept at 0 the value lies between 0.1 and 1 and may still round up: 0.5 ties to 0, 0.51
    // goes to 1. With kept below 0 it is under 0.1, so the magnitude stays 0 and no digit may be
    // indexed.
    if (shift < 0 && kept >= 0) {
        // Digits are dropped: the first dropped one decides, ties go to the even neighbour.
        const int first = n.digits[kept] - '0';
        const bool rest = kept + 1 < size; // the last digit is never 0
        // A tie looks at the last kept digit through the low bit of the magnitude: 2.5 stays 2 and
        // 3.5 becomes 4.
        if (first > 5 || (first == 5 && (rest || (magnitude & 1)))) {
            ++magnitude;
        }
    }
    if (magnitude > limit) {
        return std::nullopt;
    }
    // Must come before the return below, where magnitude - 1 would wrap round for zero.
    if (magnitude == 0) {
        return 0;
    }
    // Negating magnitude - 1 and then subtracting 1 reaches -2^63 without ever holding +2^63 in an
    // int64.
    return n.negative ? -static_cast<std::int64_t>(magnitude - 1) - 1 : static_cast<std::int64_t>(magnitude);
}

// Writes the number without an exponent, whatever its size, with no trailing zeros in the
// fraction.
std::string ToPlainText(const DecimalNumber& n) {
    if (n.IsZero()) {
        return "0";
    }
    const long long point = PointPosition(n);
    // Bounds the length of the text. Without this, a short input such as "1e999999" would ask for
    // a million zeros; it raises Overflow instead, and an equally tiny value prints as "0".
    if (point > 400) {
        Raise(ErrorNumber::Overflow);
    }
    if (point < -400) {
        return "0";
    }
    std::string out = n.negative ? "-" : "";
    // The three layouts, by where the point falls: "12" with exponent 2 gives 1200, "12345" with
    // exponent -2 gives 123.45, and "5" with exponent -2 gives 0.05.
    if (n.exponent >= 0) {
        out += n.digits;
        out.append(static_cast<std::size_t>(n.exponent), '0');
    } else if (point > 0) {
        out.append(n.digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(n.digits, static_cast<std::size_t>(point));
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += n.digits;
    }
    return out;
}

DecimalNumber FromInteger(std::int64_t value) {
    DecimalNumber n;
    n.negative = value < 0;
    // Going through text takes the sign off as a character, so the smallest int64, whose negation
    // does not fit, needs no special case.
    const std::string text = IntToText(value);
    n.digits = n.negative ? text.substr(1) : text;
    Normalise(n);
    n.negative = value < 0;
    return n;
}

DecimalNumber FromCurrency(Currency c) {
    DecimalNumber n = FromInteger(c.scaled);
    // The scaled integer counts ten-thousandths: 15000 becomes "15" with exponent 3, then -1,
    // which is 1.5. Zero is left alone so that it keeps exponent 0.
    if (!n.IsZero()) {
        n.exponent -= 4;
    }
    return n;
}

DecimalNumber ParseOrMismatch(std::string_view text) {
    auto n = ParseDecimal(text);
    if (!n) {
        Raise(ErrorNumber::TypeMismatch);
    }
    return *std::move(n);
}

// The shortest decimal text that reads back as the same binary value (0.1 stays 0.1).
template <class Float> DecimalNumber FromFloatShortest(Float value) {
    // NaN and the infinities have no decimal digits; to_chars would write them as words that
    // ParseDecimal refuses.
    if (!std::isfinite(value)) {
        Raise(ErrorNumber::Overflow);
    }
    // Scientific form keeps the text short whatever the magnitude, so this buffer is enough. Fixed
    // form could need hundreds of characters.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    (void)ec;
    return *ParseDecimal(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

// `value` rounded to `precision` significant digits.
template <class Float> DecimalNumber FromFloatDigits(Float value, int precision) {
    if (!std::isfinite(value)) {
        Raise(ErrorNumber::Overflow);
    }
    char buf[64];
    // Scientific form puts one digit before the point, hence precision - 1 after it: 15
    // significant digits are 1 + 14.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
    (void)ec;
    return *ParseDecimal(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

// Both numbers must be normalised. Signs decide first, then the position of the point, then the
// digits; for two negatives the magnitude result is turned round by the sign.
int CompareDecimal(const DecimalNumber& a, const DecimalNumber& b) {
    const int signA = a.IsZero() ? 0 : a.negative ? -1 : 1;
    const int signB = b.IsZero() ? 0 : b.negative ? -1 : 1;
    if (signA != signB) {
        return signA < signB ? -1 : 1;
    }
    if (signA == 0) {
        return 0;
    }
    int magnitude = 0;
    if (PointPosition(a) != PointPosition(b)) {
        magnitude = PointPosition(a) < PointPosition(b) ? -1 : 1;
    } else {
        // With the point in the same place, digits compare like fractions, character by character:
        // 1.5 ("15") is above 1.25 ("125") because 5 beats 2 in the second place.
        const int c = a.digits.compare(b.digits); // no trailing zeros: the longer is larger
        magnitude = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return signA * magnitude;
}

// VB's general number form with `precision` significant digits (see Conversions.h).
std::string FormatGeneral(const DecimalNumber& rounded, int precision) {
    if (rounded.IsZero()) {
        return "0";
    }
    const long long n = static_cast<long long>(rounded.digits.size());
    const long long x = PointPosition(rounded) - 1; // exponent of the leading digit
    // The last test counts the zeros after the point plus the digits. At 15 digits, 0.00012345
    // needs 3 + 5 and stays plain, while 1/3000 needs 3 + 15 and becomes 3.33333333333333E-04. On
    // the large side, 1E+15 is the first power of ten written with an exponent.
    const bool scientific = x >= precision || x < -4 || (x < 0 && -x - 1 + n > precision);
    if (!scientific) {
        return ToPlainText(rounded);
    }
    std::string out = rounded.negative ? "-" : "";
    out += rounded.digits[0];
    if (n > 1) {
        out += '.';
        out.append(rounded.digits, 1);
    }
    out += x < 0 ? "E-" : "E+";
    const std::string e = IntToText(x < 0 ? -x : x);
    // The exponent has at least two digits, as in 1E-05.
    if (e.size() < 2) {
        out += '0';
    }
    out += e;
    return out;
}

// A binary floating-point value in the general form with `precision` significant digits; NaN and the
// infinities by name.
template <class Float> std::string FloatToText(Float value, int precision) {
    // Named before the digits are asked for, because FromFloatDigits raises Overflow on these
    // values.
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    // Rounding comes before the choice of form, so 999999999999999.9 at 15 digits first becomes
    // 10^15 and is then written 1E+15.
    return FormatGeneral(FromFloatDigits(value, precision), precision);
}

// ---------------------------------------------------------------------------------------
// Rounding a binary floating-point value to a whole number, half to even.
std::int64_t RoundDouble(double value, double min, double maxExclusive) {
    if (!std::isfinite(value)) {
        Raise(ErrorNumber::Overflow);
    }
    const double r = std::nearbyint(value); // the default rounding mode rounds ties to even
    // The range is tested after rounding: for an Integer, 32767.4 passes as 32767, but 32767.5
    // rounds to 32768 and raises. Written as a negated condition so that a failed comparison
    // raises. The upper bound is exclusive because the largest int64 has no exact double, while
    // 2^63 has.
    if (!(r >= min && r < maxExclusive)) {
        Raise(ErrorNumber::Overflow);
    }
    return static_cast<std::int64_t>(r);
}

// Shared by CLng, CInt and CLngLng, which pass the limits of their type. Fractions round half to
// even whatever the source type. Floating-point and Date values are range-checked in RoundDouble;
// the other numeric kinds fall through to the check at the end.
std::int64_t ToWhole(const Variant& v, std::int64_t min, std::int64_t max) {
    // The lower limit is a negative power of two and thus exact. The upper bound below is halved
    // before adding 1, since max + 1 itself would overflow for the largest int64.
    const double minD = static_cast<double>(min);
    // max + 1 is a power of two for every target, so it is exact as a double.
    const double maxExclusive = static_cast<double>(max / 2 + 1) * 2.0;
    std::int64_t result = 0;
    switch (v.Type()) {
    case VarType::Empty:
        return 0;
    case VarType::Null:
        Raise(ErrorNumber::InvalidUseOfNull);
    case VarType::Boolean:
        // True is -1, as in Basic, not 1.
        return v.AsBoolean() ? -1 : 0;
    case VarType::Integer:
        result = v.AsInteger();
        break;
    case VarType::Long:
        result = v.AsLong();
        break;
    case VarType::LongLong:
        result = v.AsLongLong();
        break;
    case VarType::Single:
        return RoundDouble(v.AsSingle(), minD, maxExclusive);
    case VarType::Double:
        return RoundDouble(v.AsDouble(), minD, maxExclusive);
    case VarType::Date:
        return RoundDouble(v.AsDate().value, minD, maxExclusive);
    case VarType::Currency: {
        const std::int64_t scaled = v.AsCurrency().scaled;
        // Division truncates towards zero, so the remainder has the sign of the value and both
        // signs need their own test. -2.5 gives q = -2 and r = -5000 and stays -2; -3.5 gives q =
        // -3, which is odd, and becomes -4.
        std::int64_t q = scaled / Currency::Scale;
        const std::int64_t r = scaled % Currency::Scale;
        const std::int64_t half = Currency::Scale / 2;
        if (r > half || (r == half && (q & 1))) {
            ++q;
        }
        if (r < -half || (r == -half && (q & 1))) {
            --q;
        }
        result = q;
        break;
    }
    case VarType::Decimal:
    case VarType::String: {
        // Text is rounded from its decimal digits, not through a double, so long whole numbers
        // keep their last digits. An absent result here means past int64; narrower targets are
        // checked at the end.
        const auto rounded = RoundScaled(ParseOrMismatch(v.IsString() ? v.AsString() : v.AsDecimal().text), 0);
        if (!rounded) {
            Raise(ErrorNumber::Overflow);
        }
        result = *rounded;
        break;
    }
    default:
        Raise(ErrorNumber::TypeMismatch);
    }
    if (result < min || result > max) {
        Raise(ErrorNumber::Overflow);
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Date text.

void AppendPadded(std::string& out, int value, int width) {
    const std::string digits = IntToText(value);
    // The width is a minimum: longer numbers are written in full.
    for (int k = static_cast<int>(digits.size()); k < width; ++k) {
        out += '0';
    }
    out += digits;
}

// A reading position over text owned by the caller, which must outlive the cursor. Number and Char
// leave the position alone when they fail, so another form can be tried from the same place.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    bool AtEnd() const { return i_ == s_.size(); }
    std::size_t Position() const { return i_; }
    void Reset(std::size_t position) { i_ = position; }

    // minDigits..maxDigits decimal digits, not followed by another digit.
    std::optional<int> Number(std::size_t minDigits, std::size_t maxDigits) {
        std::size_t k = i_;
        int value = 0;
        while (k < s_.size() && IsDigit(s_[k]) && k - i_ < maxDigits) {
            value = value * 10 + (s_[k++] - '0');
        }
        // Refusing a following digit stops "2024" from being taken as the two-digit number 20 with
        // 24 left over.
        if (k - i_ < minDigits || (k < s_.size() && IsDigit(s_[k]))) {
            return std::nullopt;
        }
        i_ = k;
        return value;
    }
    bool Char(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // One or more blanks.
    bool Blanks() {
        const std::size_t start = i_;
        while (i_ < s_.size() && IsBlank(s_[i_])) {
            ++i_;
        }
        return i_ > start;
    }
    std::string_view Letters() {
        const std::size_t start = i_;
        while (i_ < s_.size() && ((s_[i_] >= 'a' && s_[i_] <= 'z') || (s_[i_] >= 'A' && s_[i_] <= 'Z'))) {
            ++i_;
        }
        return s_.substr(start, i_ - start);
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

std::optional<int> MonthFromName(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kMonthNames = {"january",   "february", "march",    "april",
                                                                     "may",       "june",     "july",     "august",
                                                                     "september", "october",  "november", "december"};
    for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
        // Accepts the full name or exactly its first three letters, in either case: "Sep" and
        // "september" match, "Sept" does not.
        if (ascii::EqualsNoCase(name, kMonthNames[m]) || ascii::EqualsNoCase(name, kMonthNames[m].substr(0, 3))) {
            return static_cast<int>(m + 1);
        }
    }
    return std::nullopt;
}

struct CivilDate {
    int year, month, day;
};

// Tries the three forms in turn and gives the fields as written, without range checks;
// IsValidCivil does those later. On failure the cursor may be left part way, which ParseDatePart
// undoes.
std::optional<CivilDate> ParseDateForms(Cursor& c) {
    const std::size_t start = c.Position();
    // yyyy-mm-dd
    if (auto y = c.Number(4, 4); y && c.Char('-')) {
        auto m = c.Number(1, 2);
        if (m && c.Char('-')) {
            if (auto d = c.Number(1, 2)) {
                return CivilDate{*y, *m, *d};
            }
        }
        // Four digits and a dash settle the form, so a bad remainder fails at once instead of
        // trying the others.
        return std::nullopt;
    }
    // Four digits without a dash have already moved the cursor.
    c.Reset(start);
    auto first = c.Number(1, 2);
    if (!first) {
        return std::nullopt;
    }
    // m/d/yyyy
    if (c.Char('/')) {
        // The first number is the month here, with no fallback to day first: "31/12/2024" yields
        // month 31 and is refused by IsValidCivil.
        auto d = c.Number(1, 2);
        if (d && c.Char('/')) {
            if (auto y = c.Number(4, 4)) {
                return CivilDate{*y, *first, *d};
            }
        }
        return std::nullopt;
    }
    // d mmm yyyy
    if (c.Blanks()) {
        const auto month = MonthFromName(c.Letters());
        if (month && c.Blanks()) {
            if (auto y = c.Number(4, 4)) {
                return CivilDate{*y, *month, *first};
            }
        }
    }
    return std::nullopt;
}

// The date part, if the text starts with one; otherwise the cursor stays where it was.
std::optional<CivilDate> ParseDatePart(Cursor& c) {
    const std::size_t start = c.Position();
    auto d = ParseDateForms(c);
    if (!d) {
        // Needed for text that is a time alone: in "10:30" the date forms consume the 10, and
        // ParseTimePart must see it again.
        c.Reset(start);
    }
    return d;
}

// h:n[:s][ AM|PM] (one or two digits each) to the millisecond of the day.
std::optional<std::int64_t> ParseTimePart(Cursor& c) {
    auto h = c.Number(1, 2);
    if (!h || !c.Char(':')) {
        return std::nullopt;
    }
    auto n = c.Number(1, 2);
    if (!n) {
        return std::nullopt;
    }
    int s = 0;
    if (c.Char(':')) {
        auto sec = c.Number(1, 2);
        if (!sec) {
            return std::nullopt;
        }
        s = *sec;
    }
    int hour = *h;
    // Remembered because blanks may be followed by no suffix at all. They are then given back, so
    // the caller finds unread text and refuses something like "10:30 5".
    const std::size_t beforeSuffix = c.Position();
    c.Blanks();
    const std::string_view suffix = c.Letters();
    if (ascii::EqualsNoCase(suffix, "AM") || ascii::EqualsNoCase(suffix, "PM")) {
        // With a suffix the hour must be on the 12-hour clock, so "13:00 PM" and "0:30 AM" are
        // refused.
        if (hour < 1 || hour > 12) {
            return std::nullopt;
        }
        // The remainder turns 12 into 0 before the afternoon offset: 12 AM is hour 0, 12 PM is 12
        // and 1 PM is 13.
        hour = hour % 12 + (ascii::EqualsNoCase(suffix, "PM") ? 12 : 0);
    } else {
        if (!suffix.empty()) {
            return std::nullopt;
        }
        c.Reset(beforeSuffix);
    }
    if (hour > 23 || *n > 59 || s > 59) {
        return std::nullopt;
    }
    return ((hour * 60LL + *n) * 60 + s) * 1000;
}

bool IsValidCivil(const CivilDate& d) {
    // The month is tested before DaysInMonth is called, so that function sees only 1 to 12.
    return d.year >= 100 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= DaysInMonth(d.year, d.month);
}

std::string_view TextOf(const Variant& v) {
    return v.IsString() ? std::string_view(v.AsString()) : std::string_view{};
}

int Sign(double d) {
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Boolean counts as a number in comparisons, where True has the value -1.
bool IsNumberKind(const Variant& v) {
    return v.IsNumber() || v.Type() == VarType::Boolean;
}

bool IsIntegral(const Variant& v) {
    switch (v.Type()) {
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
        return true;
    default:
        return false;
    }
}

// For the kinds that CompareNumbers passes here: Currency, Decimal and the integral ones. A
// floating-point value would be rounded to a whole number by the last branch, so it must be dealt
// with beforehand.
DecimalNumber ExactNumber(const Variant& v) {
    switch (v.Type()) {
    case VarType::Currency:
        return FromCurrency(v.AsCurrency());
    case VarType::Decimal:
        return ParseOrMismatch(v.AsDecimal().text);
    default:
        return FromInteger(CLngLng(v));
    }
}

int CompareNumbers(const Variant& a, const Variant& b) {
    // Integers compare as int64, because doubles cannot tell 9007199254740993 from
    // 9007199254740992.
    if (IsIntegral(a) && IsIntegral(b)) {
        const auto x = CLngLng(a), y = CLngLng(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const auto isFloat = [](const Variant& v) { return v.Type() == VarType::Double || v.Type() == VarType::Single; };
    // One floating-point side makes the comparison binary. Otherwise both sides are compared as
    // exact decimals, as with a Currency against a Decimal.
    if (isFloat(a) || isFloat(b)) {
        return Sign(CDbl(a) - CDbl(b));
    }
    return CompareDecimal(ExactNumber(a), ExactNumber(b));
}

// Chronological order, also before 1899-12-30 where the OLE value runs backwards within a day.
int CompareDates(Date a, Date b) {
    // Day and time are joined into one millisecond count that rises with time. The raw values
    // would not do: -1.25 is 06:00 and -1.75 is 18:00 of the same day, yet -1.75 is the smaller
    // number.
    const auto x = a.DayNumber() * kMsPerDay + a.MillisecondOfDay();
    const auto y = b.DayNumber() * kMsPerDay + b.MillisecondOfDay();
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareText(std::string_view a, std::string_view b, bool textCompare) {
    // Without textCompare the order is that of the bytes, so case matters.
    if (!textCompare) {
        const int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Decode moves i and j past the character it reads, so the two positions can drift apart
        // when characters differ in length. When one text is a prefix of the other, the shorter
        // sorts first.
        const char32_t x = utf8::ToLower(utf8::Decode(a, i));
        const char32_t y = utf8::ToLower(utf8::Decode(b, j));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------

std::int32_t CLng(const Variant& v) {
    // ToWhole has already held the result to the 32-bit limits, so the cast loses nothing.
    return static_cast<std::int32_t>(ToWhole(v, INT32_MIN, INT32_MAX));
}

std::int16_t CInt(const Variant& v) {
    return static_cast<std::int16_t>(ToWhole(v, INT16_MIN, INT16_MAX));
}

std::int64_t CLngLng(const Variant& v) {
    return ToWhole(v, INT64_MIN, INT64_MAX);
}

// A LongLong beyond 2^53 may lose its last digits here. A Date gives its OLE day number, and text
// must satisfy ParseNumber or raises TypeMismatch.
double CDbl(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty:
        return 0.0;
    case VarType::Null:
        Raise(ErrorNumber::InvalidUseOfNull);
    case VarType::Boolean:
        return v.AsBoolean() ? -1.0 : 0.0;
    case VarType::Integer:
        return v.AsInteger();
    case VarType::Long:
        return v.AsLong();
    case VarType::LongLong:
        return static_cast<double>(v.AsLongLong());
    case VarType::Single:
        return v.AsSingle();
    case VarType::Double:
        return v.AsDouble();
    case VarType::Currency:
        return v.AsCurrency().ToDouble();
    case VarType::Decimal:
        return DecimalToDouble(v.AsDecimal());
    case VarType::Date:
        return v.AsDate().value;
    case VarType::String: {
        const auto d = ParseNumber(v.AsString());
        if (!d) {
            Raise(ErrorNumber::TypeMismatch);
        }
        return *d;
    }
    default:
        Raise(ErrorNumber::TypeMismatch);
    }
}

float CSng(const Variant& v) {
    // A Single is returned untouched, before the range test, so an infinity already held in one
    // passes through.
    if (v.Type() == VarType::Single) {
        return v.AsSingle();
    }
    const double d = CDbl(v);
    // Checked before the cast, since a double beyond the float range cannot be converted
    // meaningfully.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        Raise(ErrorNumber::Overflow);
    }
    return static_cast<float>(d);
}

Currency CCur(const Variant& v) {
    std::optional<std::int64_t> scaled;
    switch (v.Type()) {
    case VarType::Empty:
        return Currency{};
    case VarType::Null:
        Raise(ErrorNumber::InvalidUseOfNull);
    case VarType::Currency:
        return v.AsCurrency();
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong: {
        std::int64_t s = 0;
        // Whole numbers are scaled in integer arithmetic. A LongLong can be too large once
        // multiplied by the scale, and the builtin reports that instead of wrapping.
        if (__builtin_mul_overflow(CLngLng(v), Currency::Scale, &s)) {
            Raise(ErrorNumber::Overflow);
        }
        return Currency::FromScaled(s);
    }
    case VarType::Single:
        // The shortest decimal text of the value is rounded, not its binary expansion. A Double
        // written 0.00015 is therefore a true tie at four places: 1.5 ten-thousandths go to the
        // even 2, giving 0.0002.
        scaled = RoundScaled(FromFloatShortest(v.AsSingle()), 4);
        break;
    case VarType::Double:
        scaled = RoundScaled(FromFloatShortest(v.AsDouble()), 4);
        break;
    case VarType::Date:
        scaled = RoundScaled(FromFloatShortest(v.AsDate().value), 4);
        break;
    case VarType::Decimal:
        return DecimalToCurrency(v.AsDecimal());
    case VarType::String:
        return CurrencyFromText(v.AsString());
    default:
        Raise(ErrorNumber::TypeMismatch);
    }
    if (!scaled) {
        Raise(ErrorNumber::Overflow);
    }
    return Currency::FromScaled(*scaled);
}

bool CBool(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty:
        return false;
    case VarType::Null:
        Raise(ErrorNumber::InvalidUseOfNull);
    case VarType::Boolean:
        return v.AsBoolean();
    case VarType::Currency:
        return v.AsCurrency().scaled != 0;
    case VarType::Decimal:
        // Tested on the decimal digits, because a tiny non-zero Decimal could turn into 0 as a
        // double.
        return !ParseOrMismatch(v.AsDecimal().text).IsZero();
    case VarType::String: {
        const std::string_view s = ascii::Trim(v.AsString(), ascii::kBlanks);
        if (ascii::EqualsNoCase(s, "True")) {
            return true;
        }
        if (ascii::EqualsNoCase(s, "False")) {
            return false;
        }
        // Text other than True or False must be a number; blank text has no digits and raises
        // TypeMismatch.
        return !ParseOrMismatch(s).IsZero();
    }
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
        return CDbl(v) != 0.0;
    default:
        Raise(ErrorNumber::TypeMismatch);
    }
}

std::string CStr(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty:
        return {};
    case VarType::Null:
        Raise(ErrorNumber::InvalidUseOfNull);
    case VarType::Boolean:
        return v.AsBoolean() ? "True" : "False";
    case VarType::Integer:
        return IntToText(v.AsInteger());
    case VarType::Long:
        return IntToText(v.AsLong());
    case VarType::LongLong:
        return IntToText(v.AsLongLong());
    case VarType::Single:
        return SingleToText(v.AsSingle());
    case VarType::Double:
        return DoubleToText(v.AsDouble());
    case VarType::Currency:
        return CurrencyToText(v.AsCurrency());
    case VarType::Decimal:
        return v.AsDecimal().text;
    case VarType::Date:
        return DateToText(v.AsDate());
    case VarType::String:
        return v.AsString();
    case VarType::Bytes: {
        const auto& b = v.AsBytes();
        // Bytes become characters one for one, with no change of encoding.
        return std::string(b.begin(), b.end());
    }
    default:
        Raise(ErrorNumber::TypeMismatch);
    }
}

Decimal CDec(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty:
        return Decimal{"0"};
    case VarType::Null:
        Raise(ErrorNumber::InvalidUseOfNull);
    case VarType::Single:
        // Floating-point values are cut to the digits their type shows as text, 7 for Single and
        // 15 for Double, so the Double 0.1 + 0.2 becomes 0.3 and not 0.30000000000000004.
        return Decimal{ToPlainText(FromFloatDigits(v.AsSingle(), 7))};
    case VarType::Double:
        return Decimal{ToPlainText(FromFloatDigits(v.AsDouble(), 15))};
    case VarType::Date:
        return Decimal{ToPlainText(FromFloatDigits(v.AsDate().value, 15))};
    case VarType::Currency:
        return DecimalFromCurrency(v.AsCurrency());
    case VarType::Decimal:
        // Parsed and written again to bring the text into plain form: "1.50" becomes "1.5".
        return DecimalFromText(v.AsDecimal().text);
    case VarType::String:
        return DecimalFromText(v.AsString());
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
        return Decimal{IntToText(CLngLng(v))};
    default:
        Raise(ErrorNumber::TypeMismatch);
    }
}

Date CDate(const Variant& v) {
    switch (v.Type()) {
    case VarType::Null:
        Raise(ErrorNumber::InvalidUseOfNull);
    case VarType::Date:
        return v.AsDate();
    case VarType::String: {
        const auto d = DateFromText(v.AsString());
        if (!d) {
            Raise(ErrorNumber::TypeMismatch);
        }
        return *d;
    }
    default: {
        // Numbers (and Empty, Boolean): the OLE value; a day past either end is out of range.
        const double d = CDbl(v);
        // The open bounds leave room for a time of day on the last day: 2958465.75 passes, 2958466
        // raises. The negated test also catches NaN.
        if (!(d > -657435.0 && d < 2958466.0)) {
            Raise(ErrorNumber::Overflow);
        }
        return Date::FromOle(d);
    }
    }
}

bool IsNumeric(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty:
    case VarType::Boolean:
        return true;
    case VarType::String:
        // Tests the form, not the size: "1E500" is numeric, although CDbl raises Overflow on it.
        return ParseDecimal(v.AsString()).has_value();
    default:
        return v.IsNumber();
    }
}

bool IsDate(const Variant& v) {
    if (v.Type() == VarType::Date) {
        return true;
    }
    // Numbers are not dates here, even though CDate converts them.
    return v.IsString() && DateFromText(v.AsString()).has_value();
}

// ---------------------------------------------------------------------------------------

std::string DoubleToText(double value) {
    return FloatToText(value, 15);
}

std::string SingleToText(float value) {
    // The value stays a float on its way to to_chars, with 7 digits in place of the 15 of a
    // Double.
    return FloatToText(value, 7);
}

std::string DateToText(Date value) {
    std::int64_t day = value.DayNumber();
    // Rounds to the nearest second, which may complete the day: 23:59:59.600 gives 86400 seconds
    // and is carried to midnight of the next day. This must happen before the date part is
    // written.
    std::int64_t seconds = (value.MillisecondOfDay() + 500) / 1000;
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    std::string out;
    // Day 0 stands for a time without a date, so the date is left out and midnight prints as
    // 00:00:00. On other days it is midnight that is left out. DateFromText reads both forms back.
    if (day != 0) {
        int y = 0, m = 0, d = 0;
        CivilFromDays(day, y, m, d);
        AppendPadded(out, y, 4);
        out += '-';
        AppendPadded(out, m, 2);
        out += '-';
        AppendPadded(out, d, 2);
        if (seconds == 0) {
            return out;
        }
        out += ' ';
    }
    AppendPadded(out, static_cast<int>(seconds / 3600), 2);
    out += ':';
    AppendPadded(out, static_cast<int>(seconds / 60 % 60), 2);
    out += ':';
    AppendPadded(out, static_cast<int>(seconds % 60), 2);
    return out;
}

// Accepts a date, a time, or a date, blanks and a time. Text in another form, or with impossible
// fields such as 2023-02-30, gives nullopt and raises nothing here.
std::optional<Date> DateFromText(std::string_view text) {
    Cursor c(ascii::Trim(text, ascii::kBlanks));
    const auto date = ParseDatePart(c);
    std::int64_t ms = 0;
    if (date) {
        if (!IsValidCivil(*date)) {
            return std::nullopt;
        }
        if (!c.AtEnd()) {
            // Blanks are required between the parts, so "2024-01-0510:30" is not a date.
            if (!c.Blanks()) {
                return std::nullopt;
            }
            const auto time = ParseTimePart(c);
            if (!time) {
                return std::nullopt;
            }
            ms = *time;
        }
    } else {
        const auto time = ParseTimePart(c);
        if (!time) {
            return std::nullopt;
        }
        ms = *time;
    }
    if (!c.AtEnd()) {
        return std::nullopt;
    }
    // A time alone belongs to day 0, the same convention DateToText uses.
    const std::int64_t day = date ? DaysFromCivil(date->year, date->month, date->day) : 0;
    return Date::FromDayAndTime(day, ms);
}

// Two kinds of failure: text that is not a number gives nullopt, while a number too large for a
// double raises Overflow.
std::optional<double> ParseNumber(std::string_view text) {
    const auto n = ParseDecimal(text);
    if (!n) {
        return std::nullopt;
    }
    return ToDouble(*n);
}

Currency CurrencyFromText(std::string_view text) {
    // Rounds the decimal digits straight to ten-thousandths, half to even: "1.00005" is a tie
    // between 10000 and 10001 and becomes 1.
    const auto scaled = RoundScaled(ParseOrMismatch(text), 4);
    if (!scaled) {
        Raise(ErrorNumber::Overflow);
    }
    return Currency::FromScaled(*scaled);
}

std::string CurrencyToText(Currency value) {
    return ToPlainText(FromCurrency(value));
}

Decimal DecimalFromText(std::string_view text) {
    // The result is in one plain form: "1,234.50" becomes "1234.5".
    return Decimal{ToPlainText(ParseOrMismatch(text))};
}

Currency DecimalToCurrency(const Decimal& value) {
    return CurrencyFromText(value.text);
}

Decimal DecimalFromCurrency(Currency value) {
    return Decimal{CurrencyToText(value)};
}

double DecimalToDouble(const Decimal& value) {
    return ToDouble(ParseOrMismatch(value.text));
}

// Returns -1, 0 or 1. The order of the tests matters: Null and Empty are settled first, so the
// later branches deal with real values. textCompare affects two Strings only.
int CompareVariants(const Variant& a, const Variant& b, bool textCompare) {
    if (a.IsNull() || b.IsNull()) {
        // Null equals Null and sorts before everything else, without raising.
        return a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
    }
    if (a.IsEmpty() && b.IsEmpty()) {
        return 0;
    }
    if (a.IsEmpty() || b.IsEmpty()) {
        // Empty takes the neutral value of the other side's kind: empty text, no bytes, zero or
        // the default Date. The result is worked out as if Empty stood on the left and negated
        // when it is on the right.
        const bool emptyFirst = a.IsEmpty();
        const Variant& other = emptyFirst ? b : a;
        int c = 0;
        if (other.IsString()) {
            c = other.AsString().empty() ? 0 : -1;
        } else if (other.Type() == VarType::Bytes) {
            c = other.AsBytes().empty() ? 0 : -1;
        } else if (IsNumberKind(other)) {
            c = CompareNumbers(Variant(0), other);
        } else if (other.Type() == VarType::Date) {
            c = CompareDates(Date{}, other.AsDate());
        } else {
            Raise(ErrorNumber::TypeMismatch);
        }
        return emptyFirst ? c : -c;
    }
    const bool numA = IsNumberKind(a), numB = IsNumberKind(b);
    const bool dateA = a.Type() == VarType::Date, dateB = b.Type() == VarType::Date;
    if (numA && numB) {
        return CompareNumbers(a, b);
    }
    if (dateA && dateB) {
        return CompareDates(a.AsDate(), b.AsDate());
    }
    if ((dateA && numB) || (numA && dateB)) {
        // A Date against a number compares by its OLE value, time of day included.
        return Sign(CDbl(a) - CDbl(b));
    }
    if (a.IsString() && b.IsString()) {
        return CompareText(a.AsString(), b.AsString(), textCompare);
    }
    if ((numA || dateA) && b.IsString()) {
        // The swapped call has the String first and is handled by the next branch, so this
        // recurses only once and both orders give mirrored results.
        return -CompareVariants(b, a, textCompare);
    }
    if (a.IsString() && (numB || dateB)) {
        if (numB) {
            const auto n = ParseDecimal(TextOf(a));
            if (!n) {
                // Text that is not a number sorts after every number; below, text that is not a
                // date likewise sorts after a Date.
                return 1;
            }
            if (b.Type() == VarType::Double || b.Type() == VarType::Single) {
                // Against a floating-point value the text is made binary as well, so "0.1" equals
                // the Double 0.1. Against the other number kinds both sides stay exact.
                return Sign(ToDouble(*n) - CDbl(b));
            }
            return CompareDecimal(*n, ExactNumber(b));
        }
        const auto d = DateFromText(TextOf(a));
        return d ? CompareDates(*d, b.AsDate()) : 1;
    }
    if (a.Type() == VarType::Bytes && b.Type() == VarType::Bytes) {
        const auto& x = a.AsBytes();
        const auto& y = b.AsBytes();
        if (x == y) {
            return 0;
        }
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end()) ? -1 : 1;
    }
    // Remaining pairs have no order, such as a String with Bytes.
    Raise(ErrorNumber::TypeMismatch);
}

} // namespace wq::platform
