// The names of months and week days that a query page's dates are written with: settings of the template's
// feature, read once per page.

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
    auto feature = Utility()->Features()->GetFeature(templateId_);
    // Filled into copies, so that a failed read leaves the page as it was and the next call reads again. The keys
    // are those the installation's default settings and the pages' date scripts use: the number first.
    Common::MonthNames months;
    Common::DayNames days;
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
    for (int kind = 0; kind < 2; ++kind) {
        for (int n = 0; n < 7; ++n) {
            days[kind][n] = platform::CStr(feature->GetSetting(names.days[kind][n]));
        }
        for (int n = 0; n < 12; ++n) {
            months[kind][n] = platform::CStr(feature->GetSetting(names.months[kind][n]));
        }
    }
    feature->ShutDown();
    monthNames_ = std::move(months);
    dayNames_ = std::move(days);
    calendarNamesLoaded_ = true;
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
