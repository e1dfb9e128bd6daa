#include "core/common/Common.h"

#include "core/common/Patterns.h"
#include "crypt/Crypt.h"
#include "crypt/PasswordHash.h"
#include "platform/ado/Field.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/automation/Utf8.h"
#include "platform/crypto/Base64.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>

namespace wq::Common {

using platform::Date;
using platform::Variant;

namespace {

using patterns::MakeRegExp;

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty())
        return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// Makes text safe inside a quoted SQL literal. Backslashes are doubled before the CR LF step so
// that a backslash in the text cannot end the literal and the escapes written for CR LF stay single.
void EscapeLiteralText(std::string& text) {
    ReplaceAll(text, "'", "''");
    ReplaceAll(text, "\\", "\\\\");
    ReplaceAll(text, "\r\n", "\\r\\n");
}

// Appends a number of at least two digits ("07"; a negative or larger number as printf's "%02d" writes it).
void AppendTwoDigits(std::string& out, int n) {
    if (n >= 0 && n < 100) {
        out += static_cast<char>('0' + n / 10);
        out += static_cast<char>('0' + n % 10);
        return;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    out += buffer;
}

constexpr std::string_view periodPattern = R"(^(\-?\d+)-(\-?\d+)-(\-?\d+) (\-?\d+):(\-?\d+):(\-?\d+)$)";

// The six parts of a period text (years, months, days, hours, minutes, seconds); raises 5 for
// a text that is not a period.
std::array<long, 6> PeriodParts(std::string_view period, const platform::RegExp& regExp, const char* source) {
    const auto matches = regExp.Execute(period);
    if (matches.Count() == 0)
        throw Error(ErrorNumber::InvalidProcedureCall, source, "Not a period: \"" + std::string(period) + "\"");
    const auto& match = matches.Item(0);
    std::array<long, 6> parts{};
    for (long i = 0; i < 6; ++i)
        parts[i] = platform::CLng(Variant(match.SubMatchText(i)));
    return parts;
}

} // namespace

platform::DateParts SecondParts(Date date) {
    std::int64_t day = date.DayNumber();
    std::int64_t second = (date.MillisecondOfDay() + 500) / 1000;
    if (second >= 86400) {
        ++day;
        second -= 86400;
    }
    platform::DateParts parts = Date::FromDayAndTime(day, 0).Parts();
    parts.hour = static_cast<int>(second / 3600);
    parts.minute = static_cast<int>(second / 60 % 60);
    parts.second = static_cast<int>(second % 60);
    return parts;
}

namespace {

// A text of at most nine decimal digits, with or without a leading "-", and nothing else: the ids requests and
// cookies carry, which need none of the general conversion.
bool PlainInteger(std::string_view text, long& number) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 9) {
        return false;
    }
    long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    number = negative ? -value : value;
    return true;
}

} // namespace

long ToLong(const Variant& value, long defaultValue) {
    if (long number = 0; value.IsString() && PlainInteger(value.AsString(), number)) {
        return number;
    }
    if (!platform::IsNumeric(value))
        return defaultValue;
    if (platform::Trim(platform::CStr(value)).empty())
        return defaultValue;
    // Ids and numbers from requests come through here: one past the Long range is not a number
    // the caller can use, and must not end the request.
    try {
        return platform::CLng(value);
    } catch (const Error& error) {
        if (error.Number() != ErrorNumber::Overflow)
            throw;
        return defaultValue;
    }
}

long DoubleToLong(double value) {
    if (!(value >= -2147483647.0 && value <= 2147483647.0))
        return 0;
    return platform::CLng(Variant(value));
}

long ToLongInRange(const Variant& value, long defaultValue, long min, long max) {
    const long result = ToLong(value, defaultValue);
    return result < min || result > max ? defaultValue : result;
}

std::string GetFieldStr(const platform::Field& field) {
    try {
        const Variant& value = field.Value();
        if (value.IsNull())
            return {};
        return platform::CStr(value);
    } catch (const Error&) {
        return {};
    }
}

bool IsTextField(const platform::Field& field) {
    const long type = field.Type();
    return type == platform::adChar || type >= platform::adVarChar;
}

std::string SqlEscape(const Variant& value) {
    if (value.IsNull())
        return {};
    std::string text = platform::CStr(value);
    if (text.empty())
        return text;
    EscapeLiteralText(text);
    return text;
}

std::string SqlLikeEscape(std::string_view text) {
    std::string pattern;
    pattern.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    // The connection keeps backslash escapes on: the literal doubles each backslash again, so that the pattern the
    // server reads holds one before each character it escapes.
    EscapeLiteralText(pattern);
    return pattern;
}

std::string SqlRegExpEscape(std::string_view text, std::string_view excludedChar) {
    // Outside a bracket expression these are the server's (PCRE) metacharacters. Each becomes a bracket of its own,
    // where it stands for itself; the backslash and "^" mean something else there too and are escaped instead. The
    // excluded characters keep their meaning, for callers that build a pattern around them.
    constexpr std::string_view kBracketed = "()[]+-?*{}.$|";
    constexpr std::string_view kEscaped = "\\^";
    std::string result;
    result.reserve(text.size() * 2);
    for (const char c : text) {
        // The metacharacters are ASCII and never occur inside a UTF-8 sequence, so bytes can be compared.
        if (excludedChar.find(c) != std::string_view::npos) {
            result += c;
        } else if (kBracketed.find(c) != std::string_view::npos) {
            result += '[';
            result += c;
            result += ']';
        } else if (kEscaped.find(c) != std::string_view::npos) {
            result += '\\';
            result += c;
        } else {
            result += c;
        }
    }
    EscapeLiteralText(result);
    return result;
}

std::string SqlDateTime(const Variant& value) {
    if (!platform::IsDate(value))
        return "1000-01-01 00:00:00";
    const auto p = SecondParts(platform::CDate(value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buffer;
}

std::string SqlDate(Date date) {
    const auto p = SecondParts(date);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d", p.year, p.month, p.day);
    return buffer;
}

namespace {

// The length of the id ("-?\d+", ASCII digits) at `at`, 0 when there is none.
std::size_t IdLengthAt(std::string_view text, std::size_t at) {
    std::size_t end = at < text.size() && text[at] == '-' ? at + 1 : at;
    const std::size_t digits = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    return end == digits ? 0 : end - at;
}

} // namespace

std::string CleanIdList(std::string_view list, std::string_view defaultValue) {
    std::string text(list);
    ReplaceAll(text, " ", "");
    ReplaceAll(text, ",,", ",");
    // Plain ASCII text (every list the system builds) is scanned by hand, as the pattern below would match it: a
    // comma at the start is passed over, then the longest run of ids, one comma between two.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const std::size_t start = text.starts_with(',') ? 1 : 0;
        std::size_t end = start + IdLengthAt(text, start);
        if (end == start) {
            return std::string(defaultValue);
        }
        while (end < text.size() && text[end] == ',') {
            const std::size_t next = IdLengthAt(text, end + 1);
            if (next == 0) {
                break;
            }
            end += 1 + next;
        }
        return text.substr(start, end - start);
    }
    const auto regExp = MakeRegExp(R"(^,?((-?\d+,)*-?\d+))");
    const auto matches = regExp.Execute(text);
    if (matches.Count() == 0)
        return std::string(defaultValue);
    return matches.Item(0).SubMatchText(0);
}

Date DateOfText(std::string_view text) {
    auto digits = [&](std::size_t at, std::size_t count, int& out) {
        out = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' &&
        text[16] == ':' && digits(0, 4, year) && digits(5, 2, month) && digits(8, 2, day) && digits(11, 2, hour) &&
        digits(14, 2, minute) && digits(17, 2, second) && year >= 1000 && month >= 1 && month <= 12 && day >= 1 &&
        day <= platform::DaysInMonth(year, month) && hour < 24 && minute < 60 && second < 60) {
        // as CDate builds it from these parts
        const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000;
        return Date::FromDayAndTime(platform::DaysFromCivil(year, month, day), ms);
    }
    return platform::CDate(Variant(std::string(text)));
}

std::string FormatDate(Date date, std::string_view format) {
    static const MonthNames months = {
        {{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
         {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
          "December"}}};
    static const DayNames days = {{{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
                                   {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}}};
    return FormatDate(date, format, months, days);
}

std::string FormatDate(Date date, std::string_view format, const MonthNames& months, const DayNames& days) {
    std::string result;
    DateFormat(format).Append(result, SecondParts(date), months, days);
    return result;
}

DateFormat::DateFormat(std::string_view format) {
    static constexpr std::pair<std::string_view, Token> kTokens[] = {
        {"d", Token::d},   {"dd", Token::dd}, {"ld", Token::ld}, {"sd", Token::sd},     {"M", Token::M},
        {"MM", Token::MM}, {"lm", Token::lm}, {"sm", Token::sm}, {"yyyy", Token::yyyy}, {"yy", Token::yy},
        {"hh", Token::hh}, {"mh", Token::mh}, {"mm", Token::mm}, {"ss", Token::ss},     {"mer", Token::mer}};
    // Text between tokens (and a word that is no token) is written as it stands, joined into one part.
    auto addText = [&](std::string_view text) {
        if (parts_.empty() || parts_.back().token != Token::Text)
            parts_.push_back(Part{});
        parts_.back().text += text;
        textSize_ += text.size();
    };
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::size_t i = 0;
    while (i < format.size()) {
        if (!isLetter(format[i])) {
            addText(format.substr(i++, 1));
            continue;
        }
        std::size_t end = i;
        while (end < format.size() && isLetter(format[end]))
            ++end;
        const auto word = format.substr(i, end - i);
        i = end;
        const auto token = std::find_if(std::begin(kTokens), std::end(kTokens),
                                        [&](const auto& entry) { return entry.first == word; });
        if (token == std::end(kTokens)) {
            addText(word);
            continue;
        }
        parts_.push_back(Part{token->second, {}});
        switch (token->second) {
        case Token::sd:
            names_ |= kShortDayNames;
            break;
        case Token::ld:
            names_ |= kLongDayNames;
            break;
        case Token::sm:
            names_ |= kShortMonthNames;
            break;
        case Token::lm:
            names_ |= kLongMonthNames;
            break;
        default:
            break;
        }
    }
}

void DateFormat::Append(std::string& out, const platform::DateParts& p, const MonthNames& months,
                        const DayNames& days) const {
    // The weekday only for a format that names it; 0 is Sunday.
    const int weekday = NamesDays() ? platform::Weekday(Date::FromParts(p.year, p.month, p.day)) - 1 : 0;
    out.reserve(out.size() + textSize_ + 4 * parts_.size());
    auto number = [&](int n) {
        char buffer[16];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
    };
    auto twoDigits = [&](int n) { AppendTwoDigits(out, n); };
    for (const Part& part : parts_) {
        switch (part.token) {
        case Token::Text:
            out += part.text;
            break;
        case Token::d:
            number(p.day);
            break;
        case Token::dd:
            twoDigits(p.day);
            break;
        case Token::ld:
            out += days[1][weekday];
            break;
        case Token::sd:
            out += days[0][weekday];
            break;
        case Token::M:
            number(p.month);
            break;
        case Token::MM:
            twoDigits(p.month);
            break;
        case Token::lm:
            out += months[1][p.month - 1];
            break;
        case Token::sm:
            out += months[0][p.month - 1];
            break;
        case Token::yyyy:
            number(p.year);
            break;
        case Token::yy:
            twoDigits(p.year % 100);
            break;
        case Token::hh:
            twoDigits(p.hour);
            break;
        case Token::mh:
            number(p.hour % 12 == 0 ? 12 : p.hour % 12);
            break;
        case Token::mm:
            twoDigits(p.minute);
            break;
        case Token::ss:
            twoDigits(p.second);
            break;
        case Token::mer:
            out += p.hour < 12 ? "AM" : "PM";
            break;
        }
    }
}

std::string FormatPeriod(std::string_view period) {
    static constexpr std::string_view units[] = {"year", "month", "day", "hour", "minute", "second"};
    const auto parts = PeriodParts(period, MakeRegExp(periodPattern), "Common.FormatPeriod");
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == 0)
            continue;
        if (!result.empty())
            result += ", ";
        result += std::to_string(parts[i]) + " " + std::string(units[i]);
        if (parts[i] > 1)
            result += "s";
    }
    return result;
}

std::string GetPluralText(long n, std::string_view unit) {
    if (n <= 0)
        return {};
    std::string result = std::to_string(n) + " " + std::string(unit);
    if (n > 1)
        result += "s";
    return result;
}

Date AddPeriod(Date date, std::string_view period, bool subtract) {
    const auto regExp = NewPeriodRegExp();
    return AddPeriodWithRegExp(date, period, subtract, *regExp);
}

Date AddPeriodWithRegExp(Date date, std::string_view period, bool subtract, platform::RegExp& regExp) {
    static constexpr std::string_view intervals[] = {"yyyy", "m", "d", "h", "n", "s"};
    const auto parts = PeriodParts(period, regExp, "Common.AddPeriodWithRegExp");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const double number = static_cast<double>(parts[i]);
        date = platform::DateAdd(intervals[i], subtract ? -number : number, date);
    }
    return date;
}

std::shared_ptr<platform::RegExp> NewPeriodRegExp() {
    return std::make_shared<platform::RegExp>(MakeRegExp(periodPattern));
}

std::string JsQuoteEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '<':
            out += i + 1 < text.size() && text[i + 1] == '/' ? "<\\" : "<";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string UrlEncode(std::string_view text) {
    return platform::asp::URLEncode(text);
}

std::string UrlDecode(std::string_view text) {
    const std::string bytes = platform::asp::URLDecode(text);
    if (platform::utf8::IsValid(bytes))
        return bytes;
    // Bytes that do not form UTF-8 become U+FFFD, so the result is always valid text.
    std::string result;
    for (std::size_t offset = 0; offset < bytes.size();)
        platform::utf8::Append(result, platform::utf8::Decode(bytes, offset));
    return result;
}

std::string CryptHash(std::string_view text) {
    static constexpr std::string_view keyPath = "Software\\Kestrova\\wendquill";
    static constexpr std::string_view source = "Common.CryptHash";
    // The crypt library makes its class creatable on first use; a class registered before
    // (by the program or a test) is left in place.
    static std::once_flag registered;
    std::call_once(registered, [] {
        if (!platform::ClassFactory::IsRegistered("wqCrypt.Crypt"))
            crypt::RegisterClasses();
    });

    // The salt is read for every hash: it is the installation's setting, never a constant here.
    const std::string salt = platform::Registry().GetStringKeyValue(keyPath, "CRYPT_SALT");
    if (salt.empty())
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(source),
                    "The installation setting CRYPT_SALT is missing from the registry key " + std::string(keyPath));
    if (platform::utf8::Length(salt) < 2)
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(source),
                    "The installation setting CRYPT_SALT must have at least two characters");

    const auto crypt = std::dynamic_pointer_cast<crypt::Crypt>(platform::CreateObject("wqCrypt.Crypt"));
    if (!crypt)
        throw Error(ErrorNumber::TypeMismatch, std::string(source), "wqCrypt.Crypt is not the crypt component");
    return crypt->CryptText(salt, text);
}

std::string HashPassword(std::string_view password) {
    return crypt::HashPassword(password);
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
    return crypt::VerifyPassword(password, stored);
}

bool IsLegacyPasswordHash(std::string_view stored) {
    return crypt::IsLegacyHash(stored);
}

std::string GetReadableHash(std::string_view text) {
    if (platform::utf8::Length(text) != 13)
        return std::string(text);
    std::string result(text);
    const auto eleventh = platform::utf8::ByteOffset(text, 10);
    result.append(text.substr(eleventh, platform::utf8::NextBoundary(text, eleventh) - eleventh));
    static constexpr std::pair<std::string_view, std::string_view> pairs[] = {{"1", "A"}, {"l", "b"}, {"I", "C"},
                                                                              {"0", "d"}, {"o", "E"}, {"O", "f"}};
    for (const auto& [from, to] : pairs)
        ReplaceAll(result, from, to);
    return result;
}

double RoundUp(double value) {
    if (std::trunc(value) == value)
        return value;
    return std::nearbyint(value + 0.5);
}

double RoundDown(double value) {
    if (std::trunc(value) == value)
        return value;
    return std::nearbyint(value - 0.5);
}

double MaxDouble(double a, double b) {
    return a > b ? a : b;
}

double MinDouble(double a, double b) {
    return a < b ? a : b;
}

platform::VariantArray ToVariantArray(const std::vector<long>& values) {
    platform::VariantArray result;
    result.reserve(values.size());
    for (const long value : values) {
        // VB's Long is 32 bits: keep that kind wherever the value fits.
        if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
            result.emplace_back(static_cast<int>(value));
        else
            result.emplace_back(value);
    }
    return result;
}

std::string GetRelativeSqlDate(std::string_view text, bool withTime) {
    const auto regExp = MakeRegExp(R"(^Now( (Plus|Minus) (\d+) (Hours|Days|Months|Years))?$)");
    Date moment = platform::Now();
    const auto matches = regExp.Execute(text);
    if (matches.Count() > 0 && !matches.Item(0).SubMatchText(0).empty()) {
        const auto& match = matches.Item(0);
        const std::string& unit = match.SubMatchText(3);
        const std::string_view interval = unit == "Hours"    ? "h"
                                          : unit == "Days"   ? "d"
                                          : unit == "Months" ? "m"
                                                             : "yyyy";
        double number = platform::CDbl(Variant(match.SubMatchText(2)));
        if (match.SubMatchText(1) == "Minus")
            number = -number;
        moment = platform::DateAdd(interval, number, moment);
    }
    return withTime ? SqlDateTime(moment) : SqlDate(moment);
}

std::string ToBase64(const platform::Bytes& bytes) {
    return platform::Base64::Encode(bytes);
}

platform::Bytes FromBase64(std::string_view text) {
    return platform::Base64::Decode(text);
}

std::string ToInvariantNumberStr(std::string_view number, long decimalFormat) {
    std::string text(number);
    if (decimalFormat != 1)
        return text;
    ReplaceAll(text, ".", "");
    ReplaceAll(text, ",", ".");
    return text;
}

} // namespace wq::Common
