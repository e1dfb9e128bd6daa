#pragma once
// The calendar view of a placed query: one month as a grid of day cells, each holding the records (events) whose
// start and finish cover that day, under a pager row that moves to the previous or next month or to a chosen month
// and year. Stored dates and the present time are shifted by the view feature's GMTOffset (hours, minutes kept);
// the queried period is shifted back. One query per month: the events of the whole grid, sorted by start and name.
//
// The pager's request keys (each followed by the instance id): PageCalendar ("1"), Offset (months from the default
// month), ExplicitMonth ("1" when Month and Year name the month), Month, Year. A month outside 1-12, a year outside
// 1000-9999 or an offset leaving those years shows the default month.
//
// Configure, GetMonthView once, ShutDown.

#include "core/common/Common.h"
#include "platform/automation/Date.h"
#include "platform/xml/XmlNode.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace wq {
class Feature;
class FormTemplateInstance;
class FormTemplateView;
class QueryOutputPage;
} // namespace wq

namespace wq::page {

class WqClass;

// An event that runs over several days, carried from cell to cell while the grid is written.
class CalendarViewEvent {
public:
    void Configure(std::string_view key, platform::Date startDate, platform::Date finishDate, std::string_view text) {
        key_ = key;
        startDate_ = startDate;
        finishDate_ = finishDate;
        text_ = text;
    }
    platform::Date StartDate() const noexcept { return startDate_; }
    platform::Date FinishDate() const noexcept { return finishDate_; }
    const std::string& Text() const noexcept { return text_; }
    const std::string& Key() const noexcept { return key_; }

private:
    std::string key_;
    platform::Date startDate_, finishDate_;
    std::string text_;
};

class CalendarView {
public:
    virtual ~CalendarView() = default;
    virtual void Configure(WqClass& page, FormTemplateView& view, QueryOutputPage& outputPage,
                           FormTemplateInstance* instance);
    virtual std::string GetMonthView();
    virtual void ShutDown();

    // The first day of the shown month and its offset in months from the default month (after Configure).
    platform::Date ShownMonth() const noexcept { return firstOfMonth_; }
    long MonthOffset() const noexcept { return monthOffset_; }

private:
    platform::Date ToLocalTime(platform::Date date) const;
    void LoadShownMonth();
    std::string GetLinkBase();
    std::string GetDayEventsHtml(platform::Date cellDate, const std::string& cellClass);
    std::string GetEventRowHtml(platform::Date cellDate, platform::Date start, const std::string& description) const;
    // An event record of the document: its start and finish in local time and its description html, read once.
    struct EventRecord {
        platform::Date start, finish;
        std::string description;
    };
    // The records that have a start that reads as a date, in document order.
    void LoadEvents();
    // The unformatted value of a date field read as a local date; false when it does not read as a date.
    bool ReadDate(const platform::XmlNode* field, platform::Date& date) const;
    std::string Encode(std::string_view text) const;
    std::string MonthName(long monthIndex) const; // any whole month count: index mod 12
    std::string Key(std::string_view name) const { return std::string(name) + std::to_string(instanceId_); }

    WqClass* page_ = nullptr;               // not owned
    QueryOutputPage* outputPage_ = nullptr; // not owned
    std::shared_ptr<Feature> viewFeature_;
    long instanceId_ = 0;

    long firstDayOfWeek_ = 1, navType_ = 0, explicitYearRange_ = 0, timeFormat_ = 0, dayLabelType_ = 0,
         monthLabelType_ = 0;
    bool showStartTimes_ = false, showMonthNames_ = false;
    long gmtOffsetMinutes_ = 0;
    std::string previousLink_, nextLink_;
    std::string styleSheetId_; // of the view feature, read once per output
    long eventNameFieldId_ = 0, startFieldId_ = 0, finishFieldId_ = 0;

    platform::Date defaultDate_, firstOfMonth_;
    long monthOffset_ = 0;
    bool shownMonthKnown_ = false;
    std::array<std::string, 12> monthNames_;

    platform::XmlDocumentPtr records_;
    std::vector<EventRecord> events_;
    std::size_t cursor_ = 0;
    std::vector<CalendarViewEvent> carried_;
    long keyCounter_ = 0;
};

} // namespace wq::page
