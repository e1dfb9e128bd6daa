// Invariant number text: formatting for display and parsing back into Double and Currency.

#include "core/common/Utilities.h"

#include "core/common/Patterns.h"
#include "platform/ado/Field.h"
#include "platform/automation/Conversions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace wq {

using platform::Currency;
using platform::Variant;

namespace {

using patterns::MakeRegExp;

std::string RemoveCommas(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != ',')
            result += c;
    return result;
}

// Inserts "," between every three digits of the leading run of digits, from its right.
void InsertThousands(std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    for (std::size_t pos = digits; pos > 3; pos -= 3)
        text.insert(pos - 3, 1, ',');
}

// Text of the plain form "-?\d*(\.\d*)?" (ASCII digits, nothing else around them), as every number the system
// writes itself looks: its parts read by hand, as the patterns below would read them. False for any other text,
// which the patterns then read.
struct PlainNumber {
    bool negative = false;
    std::string_view integer, fraction;
    bool point = false;
};

bool ScanPlainNumber(std::string_view text, PlainNumber& number) {
    auto digitsFrom = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        return end;
    };
    std::size_t at = 0;
    number.negative = !text.empty() && text[0] == '-';
    if (number.negative)
        at = 1;
    const std::size_t integerEnd = digitsFrom(at);
    number.integer = text.substr(at, integerEnd - at);
    number.point = integerEnd < text.size() && text[integerEnd] == '.';
    if (!number.point)
        return integerEnd == text.size();
    const std::size_t fractionEnd = digitsFrom(integerEnd + 1);
    number.fraction = text.substr(integerEnd + 1, fractionEnd - integerEnd - 1);
    return fractionEnd == text.size();
}

// The formatter behind every formatting member: the text's sign, integer part and fraction
// digits (any one non-digit counts as the decimal mark), written with dps decimals in the
// format type's marks. Decimals are truncated, never rounded.
std::string CoreFormat(std::string_view text, long dps, NumericFormatTypeEnum formatType) {
    thread_local const platform::RegExp pattern = MakeRegExp(R"(^(\-?)(\d*)(?:[^\d](\d*))?$)");
    bool negative = false;
    std::string result, fraction;
    // Up to 15 digits the integer part is exact as a Double, so its digits without the leading zeros are what
    // the conversion below would write.
    PlainNumber plain;
    if (ScanPlainNumber(text, plain) && plain.integer.size() <= 15) {
        negative = plain.negative;
        const auto first = plain.integer.find_first_not_of('0');
        result = first == std::string_view::npos ? std::string("0") : std::string(plain.integer.substr(first));
        fraction = plain.fraction;
    } else {
        double integerPart = 0;
        const auto matches = pattern.Execute(text);
        if (matches.Count() > 0) {
            const auto& match = matches.Item(0);
            negative = match.SubMatchText(0).size() == 1;
            // An empty integer part (".5", "") is 0 rather than a conversion error.
            if (!match.SubMatchText(1).empty())
                integerPart = platform::CDbl(Variant(match.SubMatchText(1)));
            fraction = match.SubMatchText(2);
        }
        // Whole digits without an exponent, also past 15 digits (where precision is lost anyway).
        char digits[400];
        std::snprintf(digits, sizeof digits, "%.0f", integerPart);
        result = digits;
    }
    if (dps == -1) {
        if (!fraction.empty()) {
            result += '.';
            result += fraction;
        }
    } else if (dps >= 1) {
        fraction.resize(static_cast<std::size_t>(dps), '0');
        result += '.';
        result += fraction;
    }
    if (formatType == NumericFormatUs || formatType == NumericFormatDutch)
        InsertThousands(result);
    if (negative)
        result.insert(0, 1, '-');
    if (formatType == NumericFormatDutch || formatType == NumericFormatDutchNoKs) {
        for (char& c : result) {
            if (c == '.')
                c = ',';
            else if (c == ',')
                c = '.';
        }
    }
    return result;
}

// The sign, integer text and fraction digits of invariant text after "," is removed; false
// when the text is no invariant number.
bool SplitInvariant(std::string_view text, std::string& integerText, std::string& fraction, bool& negative) {
    thread_local const platform::RegExp pattern = MakeRegExp(R"(^(\-?\d*)(?:\.(\d+))?$)");
    const std::string cleaned = RemoveCommas(text);
    PlainNumber plain;
    if (ScanPlainNumber(cleaned, plain) && !(plain.point && plain.fraction.empty())) {
        integerText = cleaned.substr(0, plain.integer.size() + (plain.negative ? 1 : 0));
        fraction = plain.fraction;
        negative = plain.negative;
        return true;
    }
    const auto matches = pattern.Execute(cleaned);
    if (matches.Count() == 0)
        return false;
    integerText = matches.Item(0).SubMatchText(0);
    fraction = matches.Item(0).SubMatchText(1);
    negative = !cleaned.empty() && cleaned[0] == '-';
    return true;
}

// CCur of a value: the decimal text a record set gives for an amount column ("-?\d+(\.\d+)?", at most 14 whole and
// 4 decimal digits, so it is exact and in range) read by hand, anything else by CCur.
Currency CurrencyOfValue(const Variant& value) {
    if (value.Type() != platform::VarType::Decimal && value.Type() != platform::VarType::String)
        return platform::CCur(value);
    const std::string_view text =
        value.Type() == platform::VarType::Decimal ? value.AsDecimal().text : value.AsString();
    PlainNumber plain;
    if (!ScanPlainNumber(text, plain) || plain.integer.empty() || plain.integer.size() > 14 ||
        (plain.point && plain.fraction.empty()) || plain.fraction.size() > 4)
        return platform::CCur(value);
    std::int64_t scaled = 0;
    for (char c : plain.integer)
        scaled = scaled * 10 + (c - '0');
    for (std::size_t i = 0; i < 4; ++i)
        scaled = scaled * 10 + (i < plain.fraction.size() ? plain.fraction[i] - '0' : 0);
    return Currency::FromScaled(plain.negative ? -scaled : scaled);
}

// True when the conversion of the text succeeds; any conversion error (overflow included) gives false.
template <class Convert> bool Converts(std::string_view value, Convert convert) {
    try {
        (void)convert(Variant(value));
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

std::string Utilities::FormatNumeric(std::string_view value, long dps, NumericFormatTypeEnum formatType) const {
    return CoreFormat(value, dps, formatType);
}

std::string Utilities::FormatUsNumericStr(std::string_view value, long dps, NumericFormatTypeEnum formatType) const {
    // Most values have no comma: they are formatted as they stand, without a cleaned copy.
    if (value.find(',') == std::string_view::npos)
        return CoreFormat(value, dps, formatType);
    return CoreFormat(RemoveCommas(value), dps, formatType);
}

std::string Utilities::FormatDouble(double value, long dps, NumericFormatTypeEnum formatType) const {
    return CoreFormat(platform::DoubleToText(value), dps, formatType);
}

std::string Utilities::FormatLong(long value, NumericFormatTypeEnum formatType) const {
    return CoreFormat(std::to_string(value), 0, formatType);
}

std::string Utilities::FormatCurrency(Currency value, NumericFormatTypeEnum formatType) const {
    return CoreFormat(platform::CurrencyToText(value), 2, formatType);
}

std::string Utilities::GetUsDblStr(double value) const {
    return FormatDouble(value, -1, NumericFormatUsNoKs);
}

std::string Utilities::GetUsCurrStr(Currency value) const {
    // FormatCurrency's text in the plain form, written from the scaled value: the sign of the value, its whole
    // units and the first two of its four decimals (truncated, as the formatter truncates them).
    const bool negative = value.scaled < 0;
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value.scaled) + 1 : static_cast<std::uint64_t>(value.scaled);
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* at = end;
    const auto cents = static_cast<unsigned>(magnitude % 10000 / 100);
    *--at = static_cast<char>('0' + cents % 10);
    *--at = static_cast<char>('0' + cents / 10);
    *--at = '.';
    std::uint64_t whole = magnitude / 10000;
    do {
        *--at = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (negative)
        *--at = '-';
    return std::string(at, end);
}

double Utilities::GetDblFromUsStr(std::string_view usDblStr) const {
    std::string integerText, fraction;
    bool negative = false;
    if (!SplitInvariant(usDblStr, integerText, fraction, negative))
        return 0;
    const double integerValue = integerText.empty() ? 0 : platform::CDbl(Variant(integerText));
    if (fraction.empty())
        return integerValue;
    const double f = platform::CDbl(Variant(fraction)) / std::pow(10.0, static_cast<double>(fraction.size()));
    return negative ? integerValue - f : integerValue + f;
}

Currency Utilities::GetCurrFromUsStr(std::string_view usCurrStr) const {
    std::string integerText, fraction;
    bool negative = false;
    if (!SplitInvariant(usCurrStr, integerText, fraction, negative))
        return Currency{};
    const Currency integerValue =
        integerText.empty() ? Currency{} : platform::CCur(Variant(platform::CDbl(Variant(integerText))));
    if (fraction.empty())
        return integerValue;
    // The fraction rounded to four places, computed from its digits so that long fractions
    // cannot overflow.
    const Currency f = platform::CurrencyFromText("0." + fraction);
    return negative ? integerValue - f : integerValue + f;
}

long Utilities::IntegerValue(std::string_view value, long defaultValue) const {
    if (!IsLongStr(value))
        return defaultValue;
    return platform::CLng(Variant(value));
}

bool Utilities::IsLongStr(std::string_view value) const {
    return Converts(value, [](const Variant& v) { return platform::CLng(v); });
}

bool Utilities::IsUsDblStr(std::string_view value) const {
    // The plain form read in place, as SplitInvariant reads it (a point needs digits after it); any other text
    // takes the general way below.
    PlainNumber plain;
    if (ScanPlainNumber(value, plain) && !(plain.point && plain.fraction.empty()))
        return !plain.integer.empty() || !plain.fraction.empty();
    std::string integerText, fraction;
    bool negative = false;
    if (!SplitInvariant(value, integerText, fraction, negative)) {
        return false;
    }
    return integerText.find_first_of("0123456789") != std::string::npos || !fraction.empty();
}

bool Utilities::IsBoolStr(std::string_view value) const {
    return Converts(value, [](const Variant& v) { return platform::CBool(v); });
}

bool Utilities::IsCurrencyStr(std::string_view value) const {
    return Converts(value, [](const Variant& v) { return platform::CCur(v); });
}

std::string Utilities::GetUnformattedRsFieldStr(const platform::Field& field) const {
    const Variant& value = field.Value();
    if (value.IsNull())
        return {};
    switch (field.Type()) {
    case platform::adDouble:
        return GetUsDblStr(platform::CDbl(value));
    case platform::adCurrency:
    case platform::adDecimal:
    case platform::adNumeric:
        return GetUsCurrStr(CurrencyOfValue(value));
    case platform::adDate:
    case platform::adDBDate:
    case platform::adDBTime:
    case platform::adDBTimeStamp:
        return GetIsoDateTime(platform::CDate(value));
    case platform::adBoolean:
    case platform::adTinyInt:
        return platform::CBool(value) ? "1" : "0";
    default:
        return platform::CStr(value);
    }
}

std::string Utilities::FormatDoubleRounded(double value, NumericFormatTypeEnum formatType) const {
    if (value <= -1)
        return {};
    if (value < 1e6)
        return FormatDouble(value / 1000, 0, formatType) + "KB";
    if (value < 1e9)
        return FormatDouble(value / 1e6, 2, formatType) + "MB";
    return FormatDouble(value / 1e9, 2, formatType) + "GB";
}

} // namespace wq
