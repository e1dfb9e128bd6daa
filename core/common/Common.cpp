#include "core/common/Common.h"

#include "platform/automation/Conversions.h"

#include <cstdint>
#include <cstdio>

namespace wq::Common {

using platform::Date;
using platform::Variant;

namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty())
        return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

std::string_view TrimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Calendar parts of a date rounded to the whole second, as dates are written in SQL.
platform::DateParts SecondParts(Date date) {
    std::int64_t day = date.DayNumber();
    std::int64_t second = (date.MillisecondOfDay() + 500) / 1000;
    if (second >= 86400) {
        ++day;
        second -= 86400;
    }
    return Date::FromDayAndTime(day, second * 1000).Parts();
}

} // namespace

long ToLong(const Variant& value, long defaultValue) {
    if (!platform::IsNumeric(value))
        return defaultValue;
    if (TrimSpaces(platform::CStr(value)).empty())
        return defaultValue;
    return platform::CLng(value);
}

std::string SqlEscape(const Variant& value) {
    if (value.IsNull())
        return {};
    std::string text = platform::CStr(value);
    if (text.empty())
        return text;
    ReplaceAll(text, "'", "''");
    ReplaceAll(text, "\\", "\\\\");
    ReplaceAll(text, "\r\n", "\\r\\n");
    return text;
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

} // namespace wq::Common
