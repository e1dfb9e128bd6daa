// The names of months and week days that a query page's dates are written with: settings of the template's
// feature, read once per page (by the record document's dates only the kinds their formats write).

#include "core/queries/QueryOutputPage.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/IUtility.h"
#include "platform/automation/Conversions.h"

#include <array>
#include <string>

namespace wq {

void QueryOutputPage::LoadCalendarNames() {
    if (calendarNamesLoaded_)
        return;
    LoadCalendarNames(Common::DateFormat::kShortDayNames | Common::DateFormat::kLongDayNames |
                      Common::DateFormat::kShortMonthNames | Common::DateFormat::kLongMonthNames);
    calendarNamesLoaded_ = true;
}

void QueryOutputPage::LoadCalendarNames(unsigned kinds) {
    kinds &= ~calendarKindsLoaded_;
    if (kinds == 0)
        return;
    auto feature = Utility()->Features()->GetFeature(templateId_);
    // Filled into copies, so that a failed read leaves the page as it was and the next call reads again. The keys
    // are those the installation's default settings and the pages' date scripts use: the number first.
    Common::MonthNames months = monthNames_;
    Common::DayNames days = dayNames_;
    // The 38 setting names, made once a process.
    static const struct Names {
        std::array<std::array<std::string, 7>, 2> days;
        std::array<std::array<std::string, 12>, 2> months;
        Names() {
            for (int n = 0; n < 7; ++n) {
                days[0][n] = std::to_string(n) + "ShortDay";
                days[1][n] = std::to_string(n) + "LongDay";
            }
            for (int n = 0; n < 12; ++n) {
                months[0][n] = std::to_string(n) + "ShortMonth";
                months[1][n] = std::to_string(n) + "LongMonth";
            }
        }
    } names;
    // kind 0 short, 1 long
    const unsigned dayBits[2] = {Common::DateFormat::kShortDayNames, Common::DateFormat::kLongDayNames};
    const unsigned monthBits[2] = {Common::DateFormat::kShortMonthNames, Common::DateFormat::kLongMonthNames};
    for (int kind = 0; kind < 2; ++kind) {
        if (kinds & dayBits[kind]) {
            for (int n = 0; n < 7; ++n)
                days[kind][n] = platform::CStr(feature->GetSetting(names.days[kind][n]));
        }
        if (kinds & monthBits[kind]) {
            for (int n = 0; n < 12; ++n)
                months[kind][n] = platform::CStr(feature->GetSetting(names.months[kind][n]));
        }
    }
    feature->ShutDown();
    monthNames_ = std::move(months);
    dayNames_ = std::move(days);
    calendarKindsLoaded_ |= kinds;
}

const Common::MonthNames& QueryOutputPage::GetMonthArr() {
    LoadCalendarNames();
    return monthNames_;
}

const Common::DayNames& QueryOutputPage::GetDayArr() {
    LoadCalendarNames();
    return dayNames_;
}

} // namespace wq
