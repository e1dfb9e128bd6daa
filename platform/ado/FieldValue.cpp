/*
 * Converts record-set cells between the server's text, Variants and plain text, and puts them in
 * order. Describe picks a CellKind once per column, and FromText then applies it to that column's
 * cells; Coerce fits an assigned value to a field type instead. Compare and Coerce share AsNumber
 * for numeric meaning and ToText for text, and ToText writes dates through SqlDateTime. An
 * assigned value that does not fit raises an error, whereas a server date or time of an unexpected
 * shape stays a string. The functions keep no state between calls.
 */
#include "platform/ado/FieldValue.h"

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <mysql.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace wq::platform::FieldValue {

namespace {

// Callers count on [[noreturn]]: several switch cases in Coerce, and the end of ToText, have no
// return or break after this call.
[[noreturn]] void Mismatch() {
    throw Error(ErrorNumber::TypeMismatch, "ADODB.Field", "Type mismatch");
}

// The number must fill the whole text, apart from outer spaces and one leading plus, which
// from_chars does not accept itself. " +12.5 " gives 12.5, while "12 kg" and a blank text give
// false. The decimal separator is a point in any locale.
template <class T> bool ParseNumber(std::string_view text, T& out) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

// Reads exactly n digits. Any other character, a sign included, gives -1, which no run of digits
// can produce, so callers test for a negative result. The caller must have checked that n
// characters are there.
int Digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// "yyyy-mm-dd[ hh:mm:ss[.ffffff]]" as the server writes DATE, DATETIME and TIMESTAMP.
// A zero date or one with a zero month or day is no date at all: Null.
Variant ServerDate(const char* p, std::size_t n) {
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return Variant(std::string(p, n));
    const int y = Digits(p, 4), m = Digits(p + 5, 2), d = Digits(p + 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return Variant(std::string(p, n));
    // The month is tested before DaysInMonth is called, so that function sees only 1 to 12. A day
    // the month lacks, as in 2023-02-30, also becomes Null.
    if (m == 0 || d == 0 || m > 12 || d > DaysInMonth(y, m))
        return Variant::Null();
    std::int64_t ms = 0;
    if (n >= 19) {
        const int hh = Digits(p + 11, 2), mi = Digits(p + 14, 2), ss = Digits(p + 17, 2);
        if (hh >= 0 && mi >= 0 && ss >= 0)
            ms = ((hh * 60LL + mi) * 60 + ss) * 1000;
        if (n > 20 && p[19] == '.') {
            // Milliseconds are cut, not rounded, and the falling scale gives a short fraction its
            // right weight: .5 adds 500 and .123987 adds 123.
            int frac = 0, scale = 100;
            for (std::size_t i = 20; i < n && i < 23; ++i, scale /= 10)
                frac += (p[i] - '0') * scale;
            ms += frac;
        }
    }
    return Variant(Date::FromDayAndTime(DaysFromCivil(y, m, d), ms));
}

// TIME as "[-]h…h:mm:ss[.ffffff]": counted from midnight of day 0 (1899-12-30), forward into
// the following days and, when negative, back into the days before.
Variant ServerTime(const char* p, std::size_t n) {
    std::string_view t(p, n);
    bool negative = false;
    if (!t.empty() && t.front() == '-') {
        negative = true;
        t.remove_prefix(1);
    }
    // The hours can have any number of digits, so the other parts are found from the first colon:
    // minutes one place after it, seconds four. The size test guarantees that both pairs lie
    // inside the text.
    const auto c1 = t.find(':');
    if (c1 == std::string_view::npos || t.size() < c1 + 6)
        return Variant(std::string(p, n));
    long hours = 0;
    std::from_chars(t.data(), t.data() + c1, hours);
    const int mi = Digits(t.data() + c1 + 1, 2), ss = Digits(t.data() + c1 + 4, 2);
    if (mi < 0 || ss < 0)
        return Variant(std::string(p, n));
    std::int64_t ms = ((static_cast<std::int64_t>(hours) * 60 + mi) * 60 + ss) * 1000;
    if (t.size() > c1 + 7 && t[c1 + 6] == '.') {
        int scale = 100;
        for (std::size_t i = c1 + 7; i < t.size() && scale > 0; ++i, scale /= 10)
            ms += (t[i] - '0') * scale;
    }
    if (negative)
        ms = -ms;
    constexpr std::int64_t msPerDay = 86'400'000;
    // Rounds the day down, not towards zero, so that the time of day left over is never negative.
    // -01:30:00 is -5,400,000 ms: the day becomes -1 and the rest 81,000,000 ms, which is 22:30 on
    // the day before day 0.
    const std::int64_t day = ms >= 0 ? ms / msPerDay : -((-ms + msPerDay - 1) / msPerDay);
    return Variant(Date::FromDayAndTime(day, ms - day * msPerDay));
}

// Bytes compare as unsigned, so non-ASCII UTF-8 bytes come after all ASCII ones. Letters fold to
// lower case, which puts '_' before them. When one text begins the other, the shorter comes first.
int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// False means the value has no numeric reading, as with Null, dates, bytes and text that is not a
// number; out is then left alone. Decimal and text pass through a double, so callers that need
// every digit must handle those kinds before coming here.
bool AsNumber(const Variant& v, long double& out) {
    switch (v.Type()) {
    case VarType::Boolean:
        // True is -1, as in VB, so Compare puts True before False.
        out = v.AsBoolean() ? -1 : 0;
        return true;
    case VarType::Integer:
        out = v.AsInteger();
        return true;
    case VarType::Long:
        out = v.AsLong();
        return true;
    case VarType::LongLong:
        out = static_cast<long double>(v.AsLongLong());
        return true;
    case VarType::Single:
        out = v.AsSingle();
        return true;
    case VarType::Double:
        out = v.AsDouble();
        return true;
    case VarType::Currency:
        out = static_cast<long double>(v.AsCurrency().scaled) / Currency::Scale;
        return true;
    case VarType::Decimal: {
        double d = 0;
        if (!ParseNumber(v.AsDecimal().text, d))
            return false;
        out = d;
        return true;
    }
    case VarType::String: {
        double d = 0;
        if (!ParseNumber(v.AsString(), d))
            return false;
        out = d;
        return true;
    }
    default:
        return false;
    }
}

// Writes the scaled integer without going through floating point and drops trailing zeros of the
// fraction. A scaled value of -12500 splits into 1 and 2500 and gives "-1.25"; a whole amount gets
// no decimal point.
std::string CurrencyText(Currency c) {
    const bool negative = c.scaled < 0;
    // Work in unsigned so that the most negative value keeps its magnitude.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(c.scaled) : c.scaled;
    std::string out = (negative ? "-" : "") + std::to_string(magnitude / Currency::Scale);
    std::uint64_t fraction = magnitude % Currency::Scale;
    if (fraction != 0) {
        char digits[5];
        // Padding to four digits keeps the leading zeros: a fraction of 500 is "0500" and ends as
        // ".05". The loop below stops in time because the fraction is not zero here.
        std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
        std::string f(digits);
        while (f.back() == '0')
            f.pop_back();
        out += "." + f;
    }
    return out;
}

// Reduces a value to a whole number for the integer field types; InRange then narrows it where the
// type is smaller.
std::int64_t WholeOrMismatch(const Variant& v) {
    switch (v.Type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
    case VarType::Currency:
    case VarType::Decimal:
        return CLngLng(v); // exact: a double would lose the digits past 2^53
    default:
        break;
    }
    long double d = 0;
    // Infinity and NaN count as a type mismatch, not as an overflow.
    if (!AsNumber(v, d) || !std::isfinite(static_cast<double>(d)))
        Mismatch();
    // 2.5 becomes 2 and 3.5 becomes 4, as VB rounds.
    const double r = std::nearbyint(static_cast<double>(d)); // half to even in the default rounding mode
    // The bounds lie just inside the 64-bit range of about 9.22e18, because casting a double
    // outside that range is undefined behaviour.
    if (r < -9.2e18 || r > 9.2e18)
        throw Error(ErrorNumber::Overflow, "ADODB.Field", "Overflow");
    return static_cast<std::int64_t>(r);
}

// Throws instead of wrapping, so 40000 headed for 16 bits raises Overflow and does not turn into a
// negative number.
template <class T> T InRange(std::int64_t v) {
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        throw Error(ErrorNumber::Overflow, "ADODB.Field", "Overflow");
    return static_cast<T>(v);
}

} // namespace

// The cell kind chosen here must be wide enough for whatever the column can hold, since FromText
// parses into exactly that width.
ColumnDescription Describe(int mysqlType, unsigned flags, unsigned charsetNumber, unsigned long length,
                           unsigned bytesPerCharacter) {
    const bool isUnsigned = (flags & UNSIGNED_FLAG) != 0;
    const bool binary = charsetNumber == 63;
    // The server gives the length in bytes; a VARCHAR(50) with 4 bytes per character arrives as
    // 200 and is reported as 50. Binary columns are not divided.
    const long chars = static_cast<long>(bytesPerCharacter > 1 && !binary ? length / bytesPerCharacter : length);
    // Where long has 32 bits, a LONGBLOB's length of 4,294,967,295 would not fit, so it is capped
    // at the largest long.
    const long bytes = static_cast<long>(std::min<unsigned long>(length, std::numeric_limits<long>::max()));
    switch (static_cast<enum_field_types>(mysqlType)) {
    case MYSQL_TYPE_TINY:
        // Signed or unsigned, a TINYINT fits 16 bits, so the flag does not matter here.
        return {adTinyInt, CellKind::Integer, 1};
    case MYSQL_TYPE_SHORT: // an unsigned SMALLINT does not fit VB's Integer
        return isUnsigned ? ColumnDescription{adUnsignedSmallInt, CellKind::Long, 2}
                          : ColumnDescription{adSmallInt, CellKind::Integer, 2};
    case MYSQL_TYPE_INT24:
        return {adInteger, CellKind::Long, 4};
    case MYSQL_TYPE_LONG: // nor an unsigned INT a Long
        return isUnsigned ? ColumnDescription{adUnsignedInt, CellKind::LongLong, 4}
                          : ColumnDescription{adInteger, CellKind::Long, 4};
    case MYSQL_TYPE_LONGLONG:
        return isUnsigned ? ColumnDescription{adUnsignedBigInt, CellKind::UnsignedLongLong, 8}
                          : ColumnDescription{adBigInt, CellKind::LongLong, 8};
    case MYSQL_TYPE_YEAR:
        return {adSmallInt, CellKind::Integer, 2};
    case MYSQL_TYPE_FLOAT:
        return {adSingle, CellKind::Single, 4};
    case MYSQL_TYPE_DOUBLE:
        return {adDouble, CellKind::Double, 8};
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return {adNumeric, CellKind::Decimal, 19};
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP2:
        return {adDBTimeStamp, CellKind::DateTime, 16};
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return {adDBDate, CellKind::DateTime, 6};
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        return {adDBTime, CellKind::Time, 6};
    case MYSQL_TYPE_BIT:
        return {adBoolean, CellKind::Bit, 2};
    case MYSQL_TYPE_NULL:
        return {adVarChar, CellKind::Null, 0};
    case MYSQL_TYPE_STRING:
        // The server sends ENUM and SET columns as MYSQL_TYPE_STRING and marks them only by these
        // flags. They must be caught before the binary test, so that they are text in any
        // character set.
        if (flags & (ENUM_FLAG | SET_FLAG))
            return {adVarChar, CellKind::String, chars};
        return binary ? ColumnDescription{adBinary, CellKind::Bytes, bytes}
                      : ColumnDescription{adChar, CellKind::String, chars};
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
        return binary ? ColumnDescription{adVarBinary, CellKind::Bytes, bytes}
                      : ColumnDescription{adVarChar, CellKind::String, chars};
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_JSON:
        return binary ? ColumnDescription{adLongVarBinary, CellKind::Bytes, bytes}
                      : ColumnDescription{adLongVarChar, CellKind::String, chars};
    default: // GEOMETRY and anything newer: its bytes
        return {adLongVarBinary, CellKind::Bytes, bytes};
    }
}

Variant FromText(CellKind kind, const char* data, std::size_t n) {
    // Only a null pointer is SQL NULL; a valid pointer with length 0 is an empty string for a text
    // column.
    if (data == nullptr)
        return Variant::Null();
    switch (kind) {
    case CellKind::Null:
        return Variant::Null();
    case CellKind::Integer: {
        // The text is not null-terminated, so from_chars gets its end. When nothing can be parsed
        // or the number does not fit, v keeps its starting 0; the same holds for the numeric kinds
        // below.
        std::int16_t v = 0;
        std::from_chars(data, data + n, v);
        return Variant(v);
    }
    case CellKind::Long: {
        std::int32_t v = 0;
        std::from_chars(data, data + n, v);
        return Variant(v);
    }
    case CellKind::LongLong: {
        long long v = 0;
        std::from_chars(data, data + n, v);
        return Variant(v);
    }
    case CellKind::UnsignedLongLong: {
        unsigned long long v = 0;
        std::from_chars(data, data + n, v);
        // One column can thus give two Variant types: 9223372036854775807 is a LongLong and
        // 9223372036854775808 a Decimal.
        if (v > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return Variant(Decimal{std::string(data, n)}); // past LongLong: kept exact
        return Variant(static_cast<long long>(v));
    }
    case CellKind::Single: {
        float v = 0;
        std::from_chars(data, data + n, v);
        return Variant(v);
    }
    case CellKind::Double: {
        double v = 0;
        std::from_chars(data, data + n, v);
        return Variant(v);
    }
    case CellKind::Decimal:
        return Variant(Decimal{std::string(data, n)});
    case CellKind::DateTime:
        return ServerDate(data, n);
    case CellKind::Time:
        return ServerTime(data, n);
    case CellKind::String:
        return Variant(std::string(data, n));
    case CellKind::Bytes:
        return Variant(
            Bytes(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + n));
    case CellKind::Bit: {
        // BIT arrives as raw bytes, not digits, so the test is for a non-zero byte; a BIT(8)
        // holding 4 is True.
        bool any = false;
        for (std::size_t i = 0; i < n; ++i)
            any = any || data[i] != 0;
        return Variant(any);
    }
    }
    return Variant::Null();
}

Variant Coerce(Variant value, DataTypeEnum type) {
    if (value.IsNull() || value.IsEmpty())
        return Variant::Null();
    switch (type) {
    case adTinyInt:
    case adSmallInt:
    case adUnsignedTinyInt:
        // The limit is that of the Variant, not of the column type. As in Describe, unsigned 16-
        // and 32-bit types take the next wider Variant: 40000 raises Overflow for adSmallInt but
        // is a Long for adUnsignedSmallInt.
        return Variant(InRange<std::int16_t>(WholeOrMismatch(value)));
    case adInteger:
    case adUnsignedSmallInt:
        return Variant(InRange<std::int32_t>(WholeOrMismatch(value)));
    case adBigInt:
    case adUnsignedInt:
    case adUnsignedBigInt:
        return Variant(static_cast<long long>(WholeOrMismatch(value)));
    case adSingle:
    case adDouble: {
        long double d = 0;
        if (!AsNumber(value, d))
            Mismatch();
        return type == adSingle ? Variant(static_cast<float>(d)) : Variant(static_cast<double>(d));
    }
    case adCurrency:
        // VB's conversions: exact from text, Decimal and whole numbers, half to even to four places.
        if (value.IsNumber() || value.IsString() || value.Type() == VarType::Boolean)
            return Variant(CCur(value));
        Mismatch();
    case adNumeric:
    case adDecimal:
        // Both kinds are already exact, so they are kept as they are; a numeric field may
        // therefore hold a Currency.
        if (value.Type() == VarType::Decimal || value.Type() == VarType::Currency)
            return value;
        if (value.IsNumber() || value.IsString())
            return Variant(CDec(value));
        Mismatch();
    case adBoolean:
        if (value.Type() == VarType::Boolean)
            return value;
        {
            long double d = 0;
            // Text counts only if it is a number: "0" gives False and "2" gives True, but the word
            // "True" is a type mismatch.
            if (!AsNumber(value, d))
                Mismatch();
            return Variant(d != 0);
        }
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp:
        if (value.Type() == VarType::Date)
            return value;
        if (value.IsString()) {
            Date d;
            if (!ParseDate(value.AsString(), d))
                Mismatch();
            return Variant(d);
        }
        // Of the numeric kinds only a Double is taken as a date; an Integer or Long raises Type
        // mismatch.
        if (value.Type() == VarType::Double)
            return Variant(CDate(value)); // 6 past the dates' range, as the day number could not hold it
        Mismatch();
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
        if (value.Type() == VarType::Bytes)
            return value;
        // The string's bytes are taken unchanged, with no change of character set.
        if (value.IsString())
            return Variant(Bytes(value.AsString().begin(), value.AsString().end()));
        Mismatch();
    case adVariant:
        return value;
    default: // the text types
        if (value.IsString())
            return value;
        // ToText would copy bytes out as text, so they have to be refused before it is called.
        if (value.Type() == VarType::Bytes || value.IsObject() || value.IsArray())
            Mismatch();
        return Variant(ToText(value));
    }
}

// The order of the tests matters: pairs that can be compared exactly come first, then numbers
// through floating point, and text is the last resort.
int Compare(const Variant& a, const Variant& b) {
    // Null and Empty are equal to each other and come before any other value.
    const bool an = a.IsNull() || a.IsEmpty(), bn = b.IsNull() || b.IsEmpty();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (a.Type() == VarType::Date && b.Type() == VarType::Date) {
        // In time order: before day 0 the OLE value falls as the time of day rises.
        const auto moment = [](Date d) { return d.DayNumber() * 86'400'000 + d.MillisecondOfDay(); };
        const auto x = moment(a.AsDate()), y = moment(b.AsDate());
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Compared as integers, because a long double may be no wider than a double and would merge
    // neighbours past 2^53.
    if (a.Type() == VarType::LongLong && b.Type() == VarType::LongLong)
        return a.AsLongLong() < b.AsLongLong() ? -1 : (a.AsLongLong() > b.AsLongLong() ? 1 : 0);
    if (a.Type() == VarType::Bytes && b.Type() == VarType::Bytes) {
        const auto& x = a.AsBytes();
        const auto& y = b.AsBytes();
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())   ? -1
               : std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end()) ? 1
                                                                                      : 0;
    }
    long double x = 0, y = 0;
    // AsNumber could also read text, but the type tests keep strings out. The string "10" against
    // the number 9 is therefore compared as text, and "10" comes first.
    if ((a.IsNumber() || a.Type() == VarType::Boolean) && (b.IsNumber() || b.Type() == VarType::Boolean) &&
        AsNumber(a, x) && AsNumber(b, y))
        return x < y ? -1 : (x > y ? 1 : 0);
    if (a.IsString() && b.IsString())
        return CompareNoCase(a.AsString(), b.AsString());
    return CompareNoCase(ToText(a), ToText(b));
}

std::string ToText(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null:
        return "";
    case VarType::Boolean:
        return v.AsBoolean() ? "True" : "False";
    case VarType::Integer:
        return std::to_string(v.AsInteger());
    case VarType::Long:
        return std::to_string(v.AsLong());
    case VarType::LongLong:
        return std::to_string(v.AsLongLong());
    case VarType::Single:
        return SingleToText(v.AsSingle()); // VB's text of the number, as CStr writes it
    case VarType::Double:
        return DoubleToText(v.AsDouble());
    case VarType::Currency:
        return CurrencyText(v.AsCurrency());
    case VarType::Decimal:
        return v.AsDecimal().text;
    case VarType::Date: {
        const Date d = v.AsDate();
        // Midnight is tested before day 0, so midnight of day 0 is written as the date 1899-12-30
        // and not as an empty time.
        if (d.MillisecondOfDay() == 0)
            return SqlDateTime(d, true);
        // A value on day 0 is a bare time, so only the part after the space is kept, such as
        // "08:30:00".
        if (d.DayNumber() == 0)
            return SqlDateTime(d).substr(SqlDateTime(d).find(' ') + 1);
        return SqlDateTime(d);
    }
    case VarType::String:
        return v.AsString();
    case VarType::Bytes:
        return std::string(v.AsBytes().begin(), v.AsBytes().end());
    default:
        Mismatch();
    }
}

namespace {

// The part's digits, zero-padded to `width`, into `at`.
void PutDigits(char* at, int value, int width) {
    // Fills from the right, so 7 in width 2 gives "07". Digits beyond the width are dropped and a
    // negative value would give wrong characters, so callers pass only parts that fit.
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

std::string SqlDateTime(Date date, bool dateOnly) {
    const DateParts p = date.Parts();
    // The template has room for exactly four year digits, so other years take the snprintf path
    // below.
    if (p.year >= 0 && p.year <= 9999) {
        // written by hand: every bound date of every page hit comes here, and snprintf costs more than the rest
        std::string text = dateOnly ? "0000-00-00" : "0000-00-00 00:00:00";
        // The offsets are the places of the zeros in the template; its dashes, space and colons
        // stay untouched. Milliseconds are not written.
        PutDigits(text.data(), p.year, 4);
        PutDigits(text.data() + 5, p.month, 2);
        PutDigits(text.data() + 8, p.day, 2);
        if (!dateOnly) {
            PutDigits(text.data() + 11, p.hour, 2);
            PutDigits(text.data() + 14, p.minute, 2);
            PutDigits(text.data() + 17, p.second, 2);
        }
        return text;
    }
    char buffer[48];
    if (dateOnly)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", p.year, p.month, p.day);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second);
    return buffer;
}

// On failure out keeps its earlier value.
bool ParseDate(std::string_view text, Date& out) {
    const auto date = DateFromText(text);
    if (date)
        out = *date;
    return date.has_value();
}

} // namespace wq::platform::FieldValue
