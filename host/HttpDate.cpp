#include "host/HttpDate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

namespace wq::host {

namespace {

// English names whatever the process's locale: HTTP dates are never localised.
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::optional<int> Month(std::string_view name) {
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (kMonths[i] == name) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "HH:MM:SS" into the time fields.
bool ParseClock(std::string_view text, std::tm& tm) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') {
        return false;
    }
    const auto h = Number(text.substr(0, 2));
    const auto m = Number(text.substr(3, 2));
    const auto s = Number(text.substr(6, 2));
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60) {
        return false;
    }
    tm.tm_hour = *h;
    tm.tm_min = *m;
    tm.tm_sec = *s;
    return true;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) {
            words.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

} // namespace

std::string HttpDate::Format(std::time_t time) {
    // The same time is written again and again (a file's Last-Modified): the last one is kept per thread.
    thread_local std::time_t lastTime = -1;
    thread_local std::string lastText;
    if (time == lastTime) {
        return lastText;
    }
    std::tm tm{};
    ::gmtime_r(&time, &tm);
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                                kDays[static_cast<std::size_t>(tm.tm_wday)].data(), tm.tm_mday,
                                kMonths[static_cast<std::size_t>(tm.tm_mon)].data(), tm.tm_year + 1900, tm.tm_hour,
                                tm.tm_min, tm.tm_sec);
    lastTime = time;
    lastText.assign(text, static_cast<std::size_t>(n));
    return lastText;
}

std::optional<std::time_t> HttpDate::Parse(std::string_view text) {
    const auto words = Words(text);
    std::tm tm{};
    std::optional<int> day, month, year;
    if (words.size() == 6 && words[5] == "GMT") {
        // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
        day = Number(words[1]);
        month = Month(words[2]);
        year = Number(words[3]);
        if (!ParseClock(words[4], tm)) {
            return std::nullopt;
        }
    } else if (words.size() == 4 && words[3] == "GMT" && words[1].size() == 9) {
        // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
        day = Number(words[1].substr(0, 2));
        month = Month(words[1].substr(3, 3));
        year = Number(words[1].substr(7, 2));
        if (year) {
            *year += *year < 70 ? 2000 : 1900;
        }
        if (!ParseClock(words[2], tm)) {
            return std::nullopt;
        }
    } else if (words.size() == 5) {
        // asctime: "Sun Nov  6 08:49:37 1994"
        month = Month(words[1]);
        day = Number(words[2]);
        year = Number(words[4]);
        if (!ParseClock(words[3], tm)) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    if (!day || !month || !year || *day < 1 || *day > 31 || *year < 1970) {
        return std::nullopt;
    }
    tm.tm_mday = *day;
    tm.tm_mon = *month;
    tm.tm_year = *year - 1900;
    return ::timegm(&tm);
}

std::string HttpDate::LocalDateTime(std::time_t time) {
    std::tm tm{};
    ::localtime_r(&time, &tm);
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(text, static_cast<std::size_t>(n));
}

} // namespace wq::host
