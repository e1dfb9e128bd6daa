#include "platform/automation/Date.h"

#include "platform/automation/Error.h"

#include <cmath>

namespace wq::platform {

namespace {
constexpr std::int64_t MsPerDay = 86'400'000;
// Days from 1970-01-01 to 1899-12-30.
constexpr std::int64_t OleEpochOffset = 25569;
} // namespace

bool IsLeapYear(int y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) noexcept {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Howard Hinnant's days_from_civil, shifted to the OLE epoch.
std::int64_t DaysFromCivil(int year, int month, int day) noexcept {
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + OleEpochOffset;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) noexcept {
    const std::int64_t z = days - OleEpochOffset + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

Date Date::FromDayAndTime(std::int64_t dayNumber, std::int64_t ms) {
    const double fraction = static_cast<double>(ms) / static_cast<double>(MsPerDay);
    const double whole = static_cast<double>(dayNumber);
    return Date{dayNumber >= 0 ? whole + fraction : whole - fraction};
}

Date Date::FromParts(const DateParts& p) {
    if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
        p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999)
        throw Error(ErrorNumber::InvalidProcedureCall, "Date", "Invalid procedure call or argument");
    const std::int64_t ms = ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond;
    return FromDayAndTime(DaysFromCivil(p.year, p.month, p.day), ms);
}

std::int64_t Date::DayNumber() const {
    // The integer part is the day (truncated towards zero); the fraction's magnitude is the time.
    const double day = std::trunc(value);
    std::int64_t d = static_cast<std::int64_t>(day);
    if (std::llround(std::fabs(value - day) * MsPerDay) >= MsPerDay) ++d;
    return d;
}

std::int64_t Date::MillisecondOfDay() const {
    const double day = std::trunc(value);
    const std::int64_t ms = std::llround(std::fabs(value - day) * MsPerDay);
    return ms >= MsPerDay ? 0 : ms;
}

DateParts Date::Parts() const {
    DateParts p;
    CivilFromDays(DayNumber(), p.year, p.month, p.day);
    std::int64_t ms = MillisecondOfDay();
    p.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.second = static_cast<int>(ms % 60);
    ms /= 60;
    p.minute = static_cast<int>(ms % 60);
    p.hour = static_cast<int>(ms / 60);
    return p;
}

} // namespace wq::platform
