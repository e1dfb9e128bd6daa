// Dates and times: the text forms written to the database, feeds and protocols, the parser for
// date-times received from outside, the current UTC time, and date ranges of search forms.

#include "core/common/Utilities.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/request/visit/IUtility.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace wq {

using platform::Date;
using platform::Variant;

namespace {

using patterns::MakeRegExp;

std::string Two(int n) {
    return platform::Right("0" + std::to_string(n), 2);
}

// The ISO form with the time ("yyyy-mm-dd hh:nn:ss") of the given parts (every part but the year 0 to 99).
std::string IsoText(int year, int month, int day, int hour, int minute, int second) {
    char buffer[40];
    const auto yearEnd = std::to_chars(buffer, buffer + 20, year).ptr;
    char* at = yearEnd;
    for (const auto& [mark, part] : {std::pair{'-', month}, {'-', day}, {' ', hour}, {':', minute}, {':', second}}) {
        *at++ = mark;
        *at++ = static_cast<char>('0' + part / 10);
        *at++ = static_cast<char>('0' + part % 10);
    }
    return std::string(buffer, at);
}

// Hours of the RFC 822 zone names (RFC 822 section 5); nullopt for any other text.
std::optional<int> ZoneHours(std::string_view zone) {
    static constexpr std::array<std::pair<std::string_view, int>, 11> kZones = {{{"UT", 0},
                                                                                 {"GMT", 0},
                                                                                 {"Z", 0},
                                                                                 {"EST", -5},
                                                                                 {"EDT", -4},
                                                                                 {"CST", -6},
                                                                                 {"CDT", -5},
                                                                                 {"MST", -7},
                                                                                 {"MDT", -6},
                                                                                 {"PST", -8},
                                                                                 {"PDT", -7}}};
    const std::string upper = platform::UCase(platform::Trim(zone));
    for (const auto& [name, hours] : kZones) {
        if (upper == name) {
            return hours;
        }
    }
    return std::nullopt;
}

Variant RequestField(IUtility* utility, const std::string& name) {
    platform::asp::ScriptingContext* context = utility ? utility->ScriptingContext() : nullptr;
    if (!context) {
        return {};
    }
    return context->Request()(name);
}

} // namespace

Date Utilities::NotSetDate() {
    return Date::FromParts(1000, 1, 1);
}

std::string Utilities::ZeroPad(std::int16_t number, long width) const {
    return platform::Right(std::string(static_cast<std::size_t>(std::max(width, 0L)), '0') + std::to_string(number),
                           width);
}

std::string Utilities::GetIsoDateTime(Date dateTime) const {
    // the parts that Year, Month, Day, Hour, Minute and Second give one by one
    return GetIsoDateTime(Common::SecondParts(dateTime));
}

std::string Utilities::GetIsoDateTime(const platform::DateParts& p) const {
    return IsoText(p.year, p.month, p.day, p.hour, p.minute, p.second);
}

std::string Utilities::GetIso8601DateTime(Date dateTime, bool addTime, long milliSeconds) const {
    std::string text = std::to_string(platform::Year(dateTime)) + "-" + Two(platform::Month(dateTime)) + "-" +
                       Two(platform::Day(dateTime));
    if (!addTime) {
        return text;
    }
    text += "T" + Two(platform::Hour(dateTime)) + ":" + Two(platform::Minute(dateTime)) + ":" +
            Two(platform::Second(dateTime));
    if (milliSeconds >= 0) {
        text += "." + platform::Right("000" + std::to_string(milliSeconds), 3);
    }
    return text + "Z";
}

Date Utilities::GetSystemNow() const {
    const platform::DateParts now = platform::UtcNow().Parts();
    return Date::FromParts(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

std::string Utilities::FormatSystemTime(long) const {
    const platform::DateParts now = platform::UtcNow().Parts();
    return std::to_string(now.year) + "-" + Two(now.month) + "-" + Two(now.day) + "T" + Two(now.hour) + ":" +
           Two(now.minute) + ":" + Two(now.second) + "." + platform::Right("00" + std::to_string(now.millisecond), 3) +
           "Z";
}

std::string Utilities::GetUTCSystemNow() const {
    return FormatSystemTime(0);
}

long Utilities::GetMilliSeconds() const {
    const platform::DateParts now = platform::UtcNow().Parts();
    return now.hour * 3600000L + now.minute * 60000L + now.second * 1000L + now.millisecond;
}

Date Utilities::ParseDateTime(std::string_view text) const {
    if (platform::IsDate(Variant(text))) {
        return platform::CDate(Variant(text));
    }

    // ISO 8601 with an optional offset: the result is UTC. Fractions of a second, as feeds and
    // web services write them, are read and dropped: dates here are kept to the second.
    thread_local const platform::RegExp iso =
        MakeRegExp(R"(^(\d{4}-\d\d-\d\d)(?:T(\d\d:\d\d:\d\d)(?:\.\d+)?(?:([+-])(\d\d):(\d\d))?Z?)?$)");
    if (const auto matches = iso.Execute(text); matches.Count() > 0) {
        const auto& m = matches.Item(0);
        Date date = platform::CDate(Variant(platform::Trim(m.SubMatchText(0) + " " + m.SubMatchText(1))));
        const std::string hours = m.SubMatchText(2) + m.SubMatchText(3);
        if (!hours.empty()) {
            date = platform::DateAdd("h", -platform::CLng(Variant(hours)), date);
            date = platform::DateAdd("n", -platform::CLng(Variant(m.SubMatchText(2) + m.SubMatchText(4))), date);
        }
        return date;
    }

    // RFC 822: optional weekday, then a numeric offset or a zone name (or a comment).
    thread_local const platform::RegExp rfc822 =
        MakeRegExp(R"(^(?:[^,]+, )?(\d+ \w+ \d+ \d\d:\d\d:\d\d)( [+-]\d{4})?(?: (.*))?$)");
    if (const auto matches = rfc822.Execute(text); matches.Count() > 0) {
        const auto& m = matches.Item(0);
        if (!platform::IsDate(Variant(m.SubMatchText(0)))) {
            return NotSetDate();
        }
        Date date = platform::CDate(Variant(m.SubMatchText(0)));
        const std::string& offset = m.SubMatchText(1); // " +hhmm"
        if (!offset.empty()) {
            // Hours and minutes of the offset, so that +0530 moves by five and a half hours.
            const long sign = offset[1] == '-' ? -1 : 1;
            const long minutes = std::stol(offset.substr(2, 2)) * 60 + std::stol(offset.substr(4, 2));
            date = platform::DateAdd("n", -sign * minutes, date);
        } else if (const auto hours = ZoneHours(m.SubMatchText(2))) {
            date = platform::DateAdd("h", -*hours, date);
        }
        return date;
    }

    thread_local const platform::RegExp isoLoose = MakeRegExp(R"(^(\d{4}-\d\d-\d\d)(?:T(\d\d).(\d\d).(\d\d)Z?)?$)");
    if (const auto matches = isoLoose.Execute(text); matches.Count() > 0) {
        const auto& m = matches.Item(0);
        std::string dateText = m.SubMatchText(0);
        if (!m.SubMatchText(1).empty()) {
            dateText += " " + m.SubMatchText(1) + ":" + m.SubMatchText(2) + ":" + m.SubMatchText(3);
        }
        return platform::CDate(Variant(dateText));
    }
    return NotSetDate();
}

DateRangeTexts Utilities::GetDateFromRequest(std::string_view fromName, std::string_view toName) const {
    IUtility* utility = Utility();
    auto field = [&](std::string_view name, std::string_view suffix, long defaultValue) {
        const Variant value = RequestField(utility, std::string(name) + std::string(suffix));
        return IntegerValue(value.IsNull() ? std::string() : platform::CStr(value), defaultValue);
    };
    const long currentYear = platform::Year(platform::Now());

    // Keys that sort as the two ends of the range; a missing month or day (-1) sorts first.
    auto key = [&](std::string_view name, const std::array<long, 5>& defaults) {
        std::string text = platform::Right("000" + std::to_string(field(name, "_Year_ID", defaults[0])), 4);
        static constexpr std::array<std::string_view, 4> kSuffixes = {"_Month_ID", "_Day_ID", "_Hour_ID", "_Minute_ID"};
        for (std::size_t i = 0; i < kSuffixes.size(); ++i) {
            text += platform::Right("0" + std::to_string(field(name, kSuffixes[i], defaults[i + 1])), 2);
        }
        return platform::Replace(text, "-1", "00");
    };
    // A side without year, month and day sets no bound; only two bounds are put in order, so
    // that a range with an end alone keeps that end however early it lies.
    auto hasBound = [&](std::string_view name) {
        return field(name, "_Year_ID", -1) != -1 || field(name, "_Month_ID", -1) != -1 ||
               field(name, "_Day_ID", -1) != -1;
    };
    std::string from(fromName), to(toName);
    if (hasBound(from) && hasBound(to) && key(from, {currentYear, -1, -1, 0, 0}) > key(to, {9999, 13, 32, 99, 99})) {
        std::swap(from, to);
    }

    auto periodText = [&](const std::string& name, bool isEnd) -> std::string {
        long year = field(name, "_Year_ID", -1);
        long month = field(name, "_Month_ID", -1);
        long day = field(name, "_Day_ID", -1);
        if (year == -1 && month == -1 && day == -1) {
            return {};
        }
        if (year == -1) {
            year = currentYear;
        }
        if (month == -1) {
            month = isEnd ? 12 : 1;
        }
        if (day == -1) {
            day = isEnd ? 32 : 1;
        }
        const long hour = std::clamp(field(name, "_Hour_ID", isEnd ? 23 : 0), 0L, 23L);
        const long minute = std::clamp(field(name, "_Minute_ID", isEnd ? 59 : 0), 0L, 59L);
        const long second = isEnd ? 59 : 0;

        const std::string yearText = platform::Right("000" + std::to_string(year), 4);
        std::string dateText = yearText + "-" + platform::Right("0" + std::to_string(month), 2) + "-" +
                               platform::Right("0" + std::to_string(day), 2);
        if (!platform::IsDate(Variant(dateText))) {
            // The last day of the month: the day before the first of the month that follows.
            const Date last = platform::DateAdd(
                "d", -1, platform::DateSerial(platform::CLng(Variant(yearText)), static_cast<int>(month) + 1, 1));
            dateText = platform::CStr(Variant(last));
        }
        // Minutes and seconds in two digits, the form the platform's date conversion reads.
        const std::string text = dateText + " " + std::to_string(hour) + ":" + Two(static_cast<int>(minute)) + ":" +
                                 Two(static_cast<int>(second));
        return platform::CStr(Variant(platform::CDate(Variant(text))));
    };
    return DateRangeTexts{periodText(from, false), periodText(to, true)};
}

} // namespace wq
