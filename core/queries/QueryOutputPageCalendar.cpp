// The names of months and week days that a query page's dates are written with: settings of the template's
// feature, read once per page (by the record document's dates only the kinds their formats write), and kept with the
// shared settings they were read from.

#include "core/queries/QueryOutputPage.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/IUtility.h"
#include "platform/automation/Conversions.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace wq {

namespace {

// The names read from a shared settings dictionary (Feature::SharedSettingsDict), kept while it lives: it never
// changes (changed settings are read into a new one, whose names are read anew), so what is kept cannot go stale.
// A page still reads the dictionary itself each time, and so records what it read.
class KeptCalendarNames {
public:
    static constexpr std::size_t kLargest = 256;

    static KeptCalendarNames& Instance() {
        static KeptCalendarNames kept;
        return kept;
    }
    // The kinds asked for, copied into the names, when they were kept for this very dictionary.
    bool Find(const std::shared_ptr<const platform::Dictionary>& settings, unsigned kinds, Common::MonthNames& months,
              Common::DayNames& days) {
        const std::lock_guard lock(mutex_);
        const auto found = entries_.find(settings.get());
        if (found == entries_.end() || found->second.settings.lock() != settings ||
            (found->second.kinds & kinds) != kinds)
            return false;
        Copy(found->second.months, found->second.days, kinds, months, days);
        return true;
    }
    // Keeps the kinds of the names, read from the dictionary, beside those kept for it before.
    void Keep(const std::shared_ptr<const platform::Dictionary>& settings, unsigned kinds,
              const Common::MonthNames& months, const Common::DayNames& days) {
        const std::lock_guard lock(mutex_);
        if (entries_.size() >= kLargest)
            std::erase_if(entries_, [](const auto& entry) { return entry.second.settings.expired(); });
        auto found = entries_.find(settings.get());
        if (found != entries_.end() && found->second.settings.lock() != settings) {
            entries_.erase(found); // another dictionary that stood at the same place
            found = entries_.end();
        }
        if (found == entries_.end()) {
            if (entries_.size() >= kLargest)
                return;
            found = entries_.emplace(settings.get(), Entry{settings, 0, {}, {}}).first;
        }
        Copy(months, days, kinds, found->second.months, found->second.days);
        found->second.kinds |= kinds;
    }

private:
    struct Entry {
        std::weak_ptr<const platform::Dictionary> settings;
        unsigned kinds = 0;
        Common::MonthNames months;
        Common::DayNames days;
    };
    static void Copy(const Common::MonthNames& fromMonths, const Common::DayNames& fromDays, unsigned kinds,
                     Common::MonthNames& months, Common::DayNames& days) {
        // index 0 short, 1 long
        if (kinds & Common::DateFormat::kShortDayNames)
            days[0] = fromDays[0];
        if (kinds & Common::DateFormat::kLongDayNames)
            days[1] = fromDays[1];
        if (kinds & Common::DateFormat::kShortMonthNames)
            months[0] = fromMonths[0];
        if (kinds & Common::DateFormat::kLongMonthNames)
            months[1] = fromMonths[1];
    }
    std::mutex mutex_;
    std::map<const platform::Dictionary*, Entry> entries_;
};

} // namespace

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
    const auto shared = feature->SharedSettingsDict();
    if (shared && KeptCalendarNames::Instance().Find(shared, kinds, months, days)) {
        feature->ShutDown();
        monthNames_ = std::move(months);
        dayNames_ = std::move(days);
        calendarKindsLoaded_ |= kinds;
        return;
    }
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
    if (shared)
        KeptCalendarNames::Instance().Keep(shared, kinds, months, days);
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
