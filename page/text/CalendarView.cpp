/*
 * Draws one month of dated records as an HTML calendar: a pager above a grid of whole weeks.
 * Configure reads the view's settings, picks the month from the request and narrows and sorts the
 * query to the days of the grid; GetMonthView then turns the resulting records into events and
 * walks the cells in date order. That walk shares a cursor over the sorted events and a list of
 * events still running, so cells cannot be drawn out of order or alone. Stored dates are shifted
 * by the configured offset as they are read, and the query period is shifted the opposite way.
 */
#include "page/text/CalendarView.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateView.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/EmbedParam.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include "core/common/Patterns.h"

#include <algorithm>
#include <cmath>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "CalendarView";
// Months are counted as year * 12 + month - 1. These limits keep a requested month within
// four-digit years.
constexpr long kMinMonthIndex = 1000 * 12;      // January 1000
constexpr long kMaxMonthIndex = 9999 * 12 + 11; // December 9999

// May 2024 gives 2024 * 12 + 5 - 1 = 24292, so the difference of two indexes is the number of
// month boundaries between them, whatever the days.
long MonthIndex(platform::Date date) {
    return static_cast<long>(platform::Year(date)) * 12 + platform::Month(date) - 1;
}
// The inverse of MonthIndex for indexes from zero up: 24292 / 12 is 2024 and the remainder 4 is
// May.
platform::Date FirstOfMonthIndex(long index) {
    return platform::Date::FromParts(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, 1);
}
std::int64_t DayOf(platform::Date date) {
    return date.DayNumber();
}
platform::Date Midnight(platform::Date date) {
    return platform::Date::FromDayAndTime(date.DayNumber(), 0);
}
// Keeps the time of day, so a midnight stays a midnight.
platform::Date AddDays(platform::Date date, std::int64_t days) {
    return platform::Date::FromDayAndTime(date.DayNumber() + days, date.MillisecondOfDay());
}
// Adds minutes across day boundaries. The day count is rounded down, not towards zero, so the time
// left over is never negative: 00:30 less 60 minutes is -1800000 ms, which gives day -1 and
// 84600000 ms, or 23:30 of the day before.
platform::Date AddMinutes(platform::Date date, long minutes) {
    if (minutes == 0) {
        return date;
    }
    constexpr std::int64_t kDay = 86400000;
    const std::int64_t ms = date.MillisecondOfDay() + static_cast<std::int64_t>(minutes) * 60000;
    const std::int64_t days = ms >= 0 ? ms / kDay : -((-ms + kDay - 1) / kDay);
    return platform::Date::FromDayAndTime(date.DayNumber() + days, ms - days * kDay);
}

// A label setting: 0 (also empty) long names, 1 short, 2 the first character of the long names, others short.
template <std::size_t N>
std::array<std::string, N> PickLabels(const std::array<std::array<std::string, N>, 2>& names, long type) {
    // The second row of the names holds the long forms and the first the short ones; type 2 starts
    // from the long forms and cuts them below.
    std::array<std::string, N> labels = type == 0 || type == 2 ? names[1] : names[0];
    if (type == 2) {
        for (std::string& label : labels) {
            // the first character, a whole UTF-8 sequence
            std::size_t length = label.empty() ? 0 : 1;
            // Bytes of the form 10xxxxxx continue a UTF-8 character. A two-byte first letter
            // therefore keeps both bytes, where a cut at one byte would leave invalid text.
            while (length < label.size() && (static_cast<unsigned char>(label[length]) & 0xC0) == 0x80) {
                ++length;
            }
            label.resize(length);
        }
    }
    return labels;
}

} // namespace

std::string CalendarView::Encode(std::string_view text) const {
    return page_->ScriptingContext()->HTMLEncode(text);
}

// Applied to the default date, the current time and every event date, so that all of them fall on
// cells by the same clock.
platform::Date CalendarView::ToLocalTime(platform::Date date) const {
    return AddMinutes(date, gmtOffsetMinutes_);
}

// Keeps plain pointers to the page and the output page, so both must outlive this object's use up
// to ShutDown. The order inside matters: the offset is needed for the default date, the default
// date for the month, and the month for the query period.
void CalendarView::Configure(WqClass& page, FormTemplateView& view, QueryOutputPage& outputPage,
                             FormTemplateInstance* instance) {
    page_ = &page;
    viewFeature_ = page.Visit()->Features()->GetFeature(view.FeatureId());
    outputPage_ = &outputPage;
    instanceId_ = instance ? instance->InstanceId() : 0;

    Feature& feature = *viewFeature_;
    const auto number = [&](std::string_view name, long defaultValue) {
        return Common::ToLong(feature.GetSetting(name), defaultValue);
    };
    // On for a non-zero number or one of the three spellings of true listed here; other text
    // counts as off.
    const auto flag = [&](std::string_view name) {
        const platform::Variant value = feature.GetSetting(name);
        const std::string text = platform::CStr(value);
        return Common::ToLong(value, 0) != 0 || text == "True" || text == "true" || text == "TRUE";
    };
    firstDayOfWeek_ = number("FirstDayOfWeek", 1);
    // The value is passed to Weekday and used to index the day names, so it has to stay within 1
    // to 7.
    if (firstDayOfWeek_ < 1 || firstDayOfWeek_ > 7) {
        firstDayOfWeek_ = 1;
    }
    showStartTimes_ = flag("ShowStartTimes");
    navType_ = number("NavType", 0);
    // At most 50 years either way, which limits the year list to 101 entries.
    explicitYearRange_ = std::clamp(number("ExplicitYearRange", 0), 0L, 50L);
    timeFormat_ = number("TimeFormat", 0);
    // empty is 0 (long names); a text that is no number is "any other value" (short names)
    const auto labelType = [&](std::string_view name) {
        return platform::CStr(feature.GetSetting(name)).empty() ? 0L : number(name, 1);
    };
    dayLabelType_ = labelType("DayLabelType");
    monthLabelType_ = labelType("MonthLabelType");
    showMonthNames_ = flag("ShowPreviousNextMonthNames");
    previousLink_ = platform::CStr(feature.GetSetting("PreviousLink"));
    nextLink_ = platform::CStr(feature.GetSetting("NextLink"));
    // hours, fractions kept to the minute (a zone such as +5:30)
    const platform::Variant offsetSetting = feature.GetSetting("GMTOffset");
    const double offsetHours = platform::IsNumeric(offsetSetting) ? platform::CDbl(offsetSetting) : 0.0;
    // 5.5 hours become 330 minutes. A value that is not finite or lies beyond 24 hours either way
    // counts as no offset.
    gmtOffsetMinutes_ = std::isfinite(offsetHours) && std::fabs(offsetHours) <= 24
                            ? static_cast<long>(std::lround(offsetHours * 60))
                            : 0;

    const platform::Variant defaultSetting = feature.GetSetting("DefaultDate");
    platform::Date defaultDate =
        platform::IsDate(defaultSetting) ? platform::CDate(defaultSetting) : Common::RelativeDate(defaultSetting);
    defaultDate_ = ToLocalTime(defaultDate);

    const platform::XmlDocumentPtr viewDom = view.GetXmlDom();
    const platform::XmlNodePtr root = viewDom ? viewDom->documentElement() : nullptr;
    // Yields 0 when the view has no document or lacks the attribute; the code below and the event
    // methods take 0 as "no such field".
    const auto fieldId = [&](std::string_view name) {
        const std::optional<std::string> value = root ? root->getAttribute(name) : std::nullopt;
        return value ? Common::ToLong(platform::Variant(*value), 0) : 0L;
    };
    eventNameFieldId_ = fieldId("EventNameFormTemplateFieldId");
    startFieldId_ = fieldId("StartDateFormTemplateFieldId");
    finishFieldId_ = fieldId("FinishDateFormTemplateFieldId");

    LoadShownMonth();

    // the grid: whole weeks from the column of the first day to that of the last
    const platform::Date first = firstOfMonth_;
    const long daysInMonth = platform::DaysInMonth(platform::Year(first), platform::Month(first));
    const platform::Date last = AddDays(first, daysInMonth - 1);
    const int fdw = static_cast<int>(firstDayOfWeek_);
    // Weekday counts from the configured first day, starting at 1. With weeks from Sunday, 1 May
    // 2024 is a Wednesday (4), so the grid starts three days earlier on 28 April; 31 May is a
    // Friday (6), so it ends one day later on 1 June.
    const platform::Date firstColumn = AddDays(first, -(platform::Weekday(first, fdw) - 1));
    const platform::Date lastColumn = AddDays(last, (7 - platform::Weekday(last, fdw)) % 7);
    // The bounds are local midnights moved back to stored time: with an offset of 330 minutes, 28
    // April 00:00 becomes 27 April 18:30. The end is the midnight after the last column, so that
    // the last day is covered in full.
    outputPage.AddEventPeriodCriteria(startFieldId_, finishFieldId_, AddMinutes(firstColumn, -gmtOffsetMinutes_),
                                      AddMinutes(AddDays(lastColumn, 1), -gmtOffsetMinutes_));
    // GetDayEventsHtml stops at the first event of a later day, so it depends on records arriving
    // in order of start; the name settles the order of equal starts.
    if (startFieldId_ > 0) {
        outputPage.AddSortOverride(startFieldId_, true);
    }
    if (eventNameFieldId_ > 0) {
        outputPage.AddSortOverride(eventNameFieldId_, true);
    }
    records_ = outputPage.GetExpandedDom3(0, std::to_string(startFieldId_) + "," + std::to_string(finishFieldId_));
}

// Works once per object; later calls return at the flag. A request without this calendar's
// PageCalendar value of 1 shows the month of the default date.
void CalendarView::LoadShownMonth() {
    if (shownMonthKnown_) {
        return;
    }
    shownMonthKnown_ = true;
    const long defaultIndex = MonthIndex(defaultDate_);
    long offset = 0;
    if (page_->wqRequest(Key("PageCalendar")) == "1") {
        // the base is the default date's day, so the offset counts month boundaries from it
        long target = defaultIndex;
        if (page_->wqRequest(Key("ExplicitMonth")) == "1") {
            const long month = Common::ToLong(platform::Variant(page_->wqRequest(Key("Month"))), 0);
            const long year = Common::ToLong(platform::Variant(page_->wqRequest(Key("Year"))), 0);
            // A month or year out of range leaves the target at the default month.
            if (month >= 1 && month <= 12 && year >= 1000 && year <= 9999) {
                target = year * 12 + month - 1;
            }
        } else {
            const long requested = Common::ToLong(platform::Variant(page_->wqRequest(Key("Offset"))), 0);
            // The limits are moved by the default index instead of adding the request to it, so a
            // huge number cannot overflow the sum. From May 2024 the accepted offsets run from
            // -12292 to 95707; others fall back to the default month.
            if (requested >= kMinMonthIndex - defaultIndex && requested <= kMaxMonthIndex - defaultIndex) {
                target = defaultIndex + requested;
            }
        }
        // An explicit month is turned into an offset too, because the pager links count from it:
        // August 2024 chosen over a default of May 2024 gives 3, and the links carry 2 and 4.
        offset = target - defaultIndex;
    }
    monthOffset_ = offset;
    firstOfMonth_ = FirstOfMonthIndex(defaultIndex + offset);
}

// Reads the labels that GetMonthView fills first. The double remainder wraps any index into 0 to
// 11, so neighbours across a year end work and -1 would give December.
std::string CalendarView::MonthName(long monthIndex) const {
    return monthNames_[static_cast<std::size_t>(((monthIndex % 12) + 12) % 12)];
}

// The page's address without this calendar's own parameters, ready for new ones to be appended.
// The pattern is anchored at both ends, so a longer name that merely contains one of these is
// kept. The result ends in exactly one joining character, "?" or "&", which GetMonthView cuts off
// for the form's action.
std::string CalendarView::GetLinkBase() {
    const platform::RegExp ignore =
        patterns::MakeRegExp("^(" + Key("PageCalendar") + "|" + Key("Offset") + "|" + Key("ExplicitMonth") + "|" +
                             Key("Month") + "|" + Key("Year") + ")$");
    std::string rest = page_->GetFilteredQueryString(ignore, true);
    std::string base = page_->Url() + "?" + rest;
    if (!rest.empty()) {
        base += "&";
    }
    return base;
}

// Needs a completed Configure and raises an error before it or after ShutDown. The style sheet id
// and month labels are stored first because the helper methods read them.
std::string CalendarView::GetMonthView() {
    if (!page_ || !outputPage_ || !viewFeature_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    WqClass& page = *page_;
    styleSheetId_ = std::to_string(viewFeature_->StyleSheetId());
    const std::string& ss = styleSheetId_;
    const std::string id = std::to_string(instanceId_);
    monthNames_ = PickLabels(outputPage_->GetMonthArr(), monthLabelType_);
    const auto dayNames = PickLabels(outputPage_->GetDayArr(), dayLabelType_);

    const platform::Date first = firstOfMonth_;
    const long shownIndex = MonthIndex(first);
    const int fdw = static_cast<int>(firstDayOfWeek_);
    const long weekday = platform::Weekday(first, fdw);
    const long daysInMonth = platform::DaysInMonth(platform::Year(first), platform::Month(first));

    // the pager
    const std::string linkBase = GetLinkBase();
    std::string html = "<table class=\"CalendarPager" + ss + "\"><form id=\"Pager\" action=\"" +
                       Encode(linkBase.substr(0, linkBase.size() - 1)) +
                       "\" method=\"post\" style=\"margin: 0px;\"><tr>";
    const std::string encodedBase = Encode(linkBase);
    // Navigation type 0 shows only the month's title, 2 puts month and year lists between the two
    // links, and any other value puts the plain title between them.
    if (navType_ != 0) {
        std::string label = Encode(previousLink_);
        if (showMonthNames_) {
            label += MonthName(shownIndex - 1);
        }
        // The parameter names written here and in the form must match what Key produces, or
        // LoadShownMonth will not find them.
        html += "<td class=\"Previous\"><a href=\"" + encodedBase + "PageCalendar" + id + "=1&amp;Offset" + id + "=" +
                std::to_string(monthOffset_ - 1) + "\">" + label + "</a></td>";
    }
    const long year = platform::Year(first);
    if (navType_ != 2) {
        html += "<td class=\"Date\">" + MonthName(shownIndex) + " " + std::to_string(year) + "</td>";
    } else {
        // The two hidden values send the submitted form into the explicit branch of
        // LoadShownMonth, which then reads the Month and Year lists.
        html += "<td class=\"Date\"><input type=\"hidden\" name=\"PageCalendar" + id +
                "\" value=\"1\" /><input type=\"hidden\" name=\"ExplicitMonth" + id +
                "\" value=\"1\" /><select name=\"Month" + id + "\">";
        const long month = platform::Month(first);
        for (long m = 1; m <= 12; ++m) {
            html += "<option value=\"" + std::to_string(m) + "\"" + (m == month ? " selected=\"selected\"" : "") + ">" +
                    MonthName(m - 1) + "</option>";
        }
        html += "</select><select name=\"Year" + id + "\">";
        // With a range of 2 in 2024 the list runs from 2022 to 2026; at the ends it stops at the
        // years LoadShownMonth accepts.
        for (long y = std::max(1000L, year - explicitYearRange_); y <= std::min(9999L, year + explicitYearRange_);
             ++y) {
            html += "<option value=\"" + std::to_string(y) + "\"" + (y == year ? " selected=\"selected\"" : "") + ">" +
                    std::to_string(y) + "</option>";
        }
        html += "</select><input type=\"submit\" value=\"Go\" /></td>";
    }
    if (navType_ != 0) {
        std::string label = showMonthNames_ ? MonthName(shownIndex + 1) : std::string();
        label += Encode(nextLink_);
        html += "<td class=\"Next\"><a href=\"" + encodedBase + "PageCalendar" + id + "=1&amp;Offset" + id + "=" +
                std::to_string(monthOffset_ + 1) + "\">" + label + "</a></td>";
    }
    html += "</tr></form></table>";

    // the grid
    html += "<table class=\"CalendarGrid" + ss + "\"><tr>";
    for (long j = 0; j < 7; ++j) {
        // With a first day of 2, the columns take names 1 to 6 and then wrap to 0.
        html += "<th>" + dayNames[static_cast<std::size_t>((firstDayOfWeek_ - 1 + j) % 7)] + "</th>";
    }
    html += "</tr>";
    const platform::Date today = Midnight(gmtOffsetMinutes_ == 0 ? platform::Now() : ToLocalTime(platform::Now()));
    // Rounds up to whole weeks: 31 days starting on weekday 4 give (31 + 4 - 1 + 6) / 7 = 5 rows,
    // so 35 cells.
    const long cells = 7 * ((daysInMonth + weekday - 1 + 6) / 7);
    LoadEvents();
    // The walk starts afresh with each call, so a second call does not continue from a used-up
    // cursor.
    cursor_ = 0;
    carried_.clear();
    keyCounter_ = 0;
    std::string row;
    for (long k = 1; k <= cells; ++k) {
        // Cell number "weekday" is the first of the month; with weekday 4, cell 1 is three days
        // before it.
        const platform::Date date = AddDays(first, k - weekday);
        std::string cellClass;
        if (DayOf(date) == DayOf(today)) {
            cellClass = "CurrentDay";
        } else {
            // Cells before the first or after the last day belong to neighbouring months. For May
            // 2024 these are cells 1 to 3 and cell 35.
            if (k < weekday || k >= daysInMonth + weekday) {
                cellClass = "OffView";
            }
            // Adding the first day gives the true day of the week, with remainders 1 and 0 for
            // days 1 and 7. With a first day of 2, the weekend thus falls on cells 6 and 7 of each
            // row.
            cellClass += ((k + firstDayOfWeek_ - 1) % 7) > 1 ? "Weekday" : "Weekend";
        }
        row += "<td class=\"" + cellClass + "Content\"><div class=\"CellLabel\">" +
               std::to_string(platform::Day(date)) + "</div>";
        if (startFieldId_ > 0) {
            row += GetDayEventsHtml(date, cellClass);
        }
        row += "</td>";
        if (k % 7 == 0) {
            html += "<tr>" + row + "</tr>";
            row.clear();
        }
    }
    // Events that run on past the last cell are still held here and are dropped.
    carried_.clear();
    html += "</table>";
    page.AddStyleSheet(ss, "");
    return html;
}

// Takes the raw "unformatted" value, not display text. On a missing field or a value that is no
// date it returns false and leaves the target untouched.
bool CalendarView::ReadDate(const platform::XmlNode* field, platform::Date& date) const {
    if (!field) {
        return false;
    }
    const platform::Variant text(field->getAttribute("unformatted").value_or(""));
    if (!platform::IsDate(text)) {
        return false;
    }
    date = ToLocalTime(platform::CDate(text));
    return true;
}

// Keeps the order of the records, which the day cells rely on.
void CalendarView::LoadEvents() {
    events_.clear();
    if (!records_ || startFieldId_ <= 0) {
        return;
    }
    TextFormatter& formatter = page_->TextFormatterObject();
    const std::string startId = std::to_string(startFieldId_);
    const std::string finishId = finishFieldId_ > 0 ? std::to_string(finishFieldId_) : std::string();
    const std::string nameId = eventNameFieldId_ > 0 ? std::to_string(eventNameFieldId_) : std::string();
    for (const platform::XmlNodePtr& record : records_->selectNodes("//Record")) {
        // the record's fields by their ids, in one pass over its children
        platform::XmlNodePtr start, finish, name;
        for (platform::XmlNodePtr child = record->firstChild(); child; child = child->nextSibling()) {
            if (child->nodeType() != 1 || child->nodeName() != "Field") {
                continue;
            }
            const std::string id = child->getAttribute("FieldId").value_or("");
            // The first field with a matching id wins. The name is tested separately, so one field
            // can serve as both a date and the name.
            if (!start && id == startId) {
                start = child;
            } else if (!finish && !finishId.empty() && id == finishId) {
                finish = child;
            }
            if (!name && !nameId.empty() && id == nameId) {
                name = child;
            }
        }
        EventRecord event;
        if (!ReadDate(start.get(), event.start)) {
            continue; // no start: not an event
        }
        // Without a readable finish the event lasts only its starting day.
        if (!ReadDate(finish.get(), event.finish)) {
            event.finish = event.start;
        }
        if (name) {
            EmbedParam param = formatter.CreateEmbedParam(record->getAttribute("ParameterString").value_or(""));
            // The description is made as HTML here once and inserted as it stands in each cell the
            // event covers.
            event.description = formatter.GetQueryFieldElHtml(*name, 0, false, &param, nullptr, "");
        }
        events_.push_back(std::move(event));
    }
}

// Must be called once per cell in date order, since it moves the shared cursor. Running events
// come first, then those newly reached. An event from 3 to 5 May is read on the 3rd, carried, and
// shown again on the 4th and 5th.
std::string CalendarView::GetDayEventsHtml(platform::Date cellDate, const std::string& cellClass) {
    const std::int64_t day = DayOf(cellDate);
    std::string rows;
    for (auto event = carried_.begin(); event != carried_.end();) {
        rows += GetEventRowHtml(cellDate, event->StartDate(), event->Text());
        // The row is already added, so an event ending on this day is shown one last time before
        // it leaves the list.
        event = DayOf(event->FinishDate()) <= day ? carried_.erase(event) : event + 1;
    }
    for (; cursor_ < events_.size(); ++cursor_) {
        const EventRecord& record = events_[cursor_];
        // Compares with "later than", not "other than", so events begun before the grid are picked
        // up in its first cell.
        if (DayOf(record.start) > day) {
            break; // a later day's event: it waits for its cell
        }
        rows += GetEventRowHtml(cellDate, record.start, record.description);
        // A finish on or before this day means nothing is carried, so an event whose finish
        // precedes its start appears once.
        if (DayOf(record.finish) > day) {
            CalendarViewEvent event;
            event.Configure("key" + std::to_string(keyCounter_++), record.start, record.finish, record.description);
            carried_.push_back(std::move(event));
        }
    }
    if (rows.empty()) {
        return {};
    }
    return "<table class=\"Calendar" + cellClass + "Events" + styleSheetId_ + "\">" + rows + "</table>";
}

std::string CalendarView::GetEventRowHtml(platform::Date cellDate, platform::Date start,
                                          const std::string& description) const {
    // The time appears only in the cell of the starting day, as on later days the start lies
    // before the cell's midnight. A start at exactly 00:00 is shown without a time.
    if (showStartTimes_ && start > Midnight(cellDate)) {
        const long hour = platform::Hour(start);
        const long minute = platform::Minute(start);
        std::string shownHour = std::to_string(hour);
        std::string period;
        if (timeFormat_ == 12) {
            // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM; any format but 12 shows
            // the hour from 0 to 23.
            shownHour = std::to_string(hour % 12 == 0 ? 12 : hour % 12);
            period = std::string("<td class=\"EventTime\">") + (hour >= 12 ? "PM" : "AM") + "&nbsp;</td>";
        }
        return "<tr class=\"CalendarCellEntry\"><td class=\"EventTime\" style=\"text-align:right;\">" + shownHour +
               "</td><td class=\"EventTime\">:</td><td class=\"EventTime\">" + (minute < 10 ? "0" : "") +
               std::to_string(minute) + "&nbsp;</td>" + period + "<td class=\"EventDesc\">" + description +
               "</td></tr>";
    }
    return "<tr class=\"CalendarCellEntry\"><td colspan=\"4\" class=\"EventDesc\">" + description + "</td></tr>";
}

// Shuts the view's feature down before letting go of it; the page and output page are only
// forgotten, being owned elsewhere. The check on the feature lets a second call pass without
// effect.
void CalendarView::ShutDown() {
    records_.reset();
    events_.clear();
    carried_.clear();
    if (viewFeature_) {
        viewFeature_->ShutDown();
        viewFeature_.reset();
    }
    outputPage_ = nullptr;
    page_ = nullptr;
}

} // namespace wq::page
