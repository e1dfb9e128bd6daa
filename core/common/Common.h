#pragma once
// The shared helper module: stateless free functions that build SQL text, convert values, work
// with dates and periods, code URLs and Base64, and hash passwords and record codes. Every text
// value that reaches SQL goes through SqlEscape (SqlRegExpEscape inside a REGEXP pattern,
// SqlLikeEscape inside a LIKE pattern) and
// every date through SqlDateTime or SqlDate.

#include "platform/automation/Date.h"
#include "platform/automation/Variant.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Field;
class RegExp;
} // namespace wq::platform

namespace wq::Common {

long ToLong(const platform::Variant& value, long defaultValue);
long DoubleToLong(double value);
long ToLongInRange(const platform::Variant& value, long defaultValue, long min, long max);
std::string GetFieldStr(const platform::Field& field);
std::string SqlEscape(const platform::Variant& value);
// The text as a REGEXP pattern that matches exactly that text, written for the inside of an SQL literal; the
// characters of `excludedChar` are left as they are, so they keep their pattern meaning.
std::string SqlRegExpEscape(std::string_view text, std::string_view excludedChar = {});
// The text as a part of a LIKE pattern that matches exactly that text ("%", "_" and the backslash stand for
// themselves, each escaped with LIKE's default escape character, the backslash), written for the inside of an SQL
// literal. The wildcards the caller puts around it keep their meaning.
std::string SqlLikeEscape(std::string_view text);
std::string SqlDateTime(const platform::Variant& value);
std::string SqlDate(platform::Date date);
// The calendar parts of a date rounded to the nearest whole second, as dates are written in SQL and ISO text.
platform::DateParts SecondParts(platform::Date date);
std::string CleanIdList(std::string_view list, std::string_view defaultValue = {});
bool IsTextField(const platform::Field& field);
std::string FormatDate(platform::Date date, std::string_view format = "d lm yyyy");
// CDate of a text: the form "yyyy-MM-dd hh:mm:ss" that the system writes its own dates in read directly, any
// other text as CDate reads it (with its errors).
platform::Date DateOfText(std::string_view text);
// Names of months [0 short, 1 long][month 0 to 11] and of week days [0 short, 1 long][day 0 to 6, 0 Sunday].
using MonthNames = std::array<std::array<std::string, 12>, 2>;
using DayNames = std::array<std::array<std::string, 7>, 2>;
// FormatDate with the given names in place of the English ones ("sm", "lm", "sd", "ld").
std::string FormatDate(platform::Date date, std::string_view format, const MonthNames& months, const DayNames& days);
// A FormatDate format read once into its tokens and the text between them, for writing many dates with it (what
// FormatDate does for one). Says whether it writes a month or a day name, so that names are only read when it does.
class DateFormat {
public:
    explicit DateFormat(std::string_view format);
    // The kinds of names the format writes: bits of kShortDayNames, kLongDayNames, kShortMonthNames, kLongMonthNames.
    static constexpr unsigned kShortDayNames = 1, kLongDayNames = 2, kShortMonthNames = 4, kLongMonthNames = 8;
    unsigned Names() const { return names_; }
    bool NamesMonths() const { return (names_ & (kShortMonthNames | kLongMonthNames)) != 0; }
    bool NamesDays() const { return (names_ & (kShortDayNames | kLongDayNames)) != 0; }
    // Appends the date of the parts (SecondParts of the date) as FormatDate writes it; the names are read only for
    // the tokens that name them.
    void Append(std::string& out, const platform::DateParts& secondParts, const MonthNames& months,
                const DayNames& days) const;

private:
    enum class Token : unsigned char { Text, d, dd, ld, sd, M, MM, lm, sm, yyyy, yy, hh, mh, mm, ss, mer };
    struct Part {
        Token token = Token::Text;
        std::string text; // the text of a Text part
    };
    std::vector<Part> parts_;
    std::size_t textSize_ = 0; // bytes of the Text parts
    unsigned names_ = 0;
};
std::string FormatPeriod(std::string_view period);
std::string GetPluralText(long n, std::string_view unit);
platform::Date AddPeriod(platform::Date date, std::string_view period, bool subtract);
platform::Date AddPeriodWithRegExp(platform::Date date, std::string_view period, bool subtract,
                                   platform::RegExp& regExp);
std::shared_ptr<platform::RegExp> NewPeriodRegExp();
std::string UrlEncode(std::string_view text);
// The text made fit to stand between single (or double) quotes of a script: a backslash, a single and a double
// quote, CR, LF and "</" become \\, \', \", \r, \n and <\/ (the page library's rule, for the core's scripts).
std::string JsQuoteEscape(std::string_view text);
std::string UrlDecode(std::string_view text);
std::string CryptHash(std::string_view text);
// Stored passwords: a new yescrypt hash of a password (raises 5 for one with a NUL or too long), the check
// of a typed password against a stored hash of either form (yescrypt or the older DES crypt, which verifies
// whatever CRYPT_SALT now is), and whether a stored hash is of the older form that a log-in replaces.
std::string HashPassword(std::string_view password);
bool VerifyPassword(std::string_view password, std::string_view stored);
bool IsLegacyPasswordHash(std::string_view stored);
std::string GetReadableHash(std::string_view text);
double RoundUp(double value);
double RoundDown(double value);
double MaxDouble(double a, double b);
double MinDouble(double a, double b);
platform::VariantArray ToVariantArray(const std::vector<long>& values);
std::string GetRelativeSqlDate(std::string_view text, bool withTime);
std::string ToBase64(const platform::Bytes& bytes);
platform::Bytes FromBase64(std::string_view text);
std::string ToInvariantNumberStr(std::string_view number, long decimalFormat);

} // namespace wq::Common
