/*
 * Turns one `eventdelay` row into a due time and lets callers edit, save or delete that row. The
 * row is read once, by the first call that needs its fields; getters and setters then work on the
 * copy in memory, and Update writes it back. ComputeDueTime picks a base date, then looks for a
 * period text and shifts the base by it. Values taken from a record or a query arrive as text and
 * must pass a format check before they count. The delete methods and GetQueryInstanceRs need just
 * the id and do not load the row.
 */
#include "core/events/wqEventDelay.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/regexp/RegExp.h"

#include <cctype>

namespace wq {

namespace {

std::string N(long value) { return std::to_string(value); }

long LongOf(platform::Recordset& rs, std::string_view column) {
    return Common::ToLong(rs.Fields()[std::string(column)].Value(), 0);
}

// The `type` of the formtemplateinstance rows whose baseid is a delay id. GetQueryInstanceRs
// spells the same number out in its SQL, so the two must change together.
constexpr long kDelayInstanceType = 11;

// A missing dictionary, a missing key, Null and Empty all give an empty string, which
// ComputeDueTime takes as "no date" or "no adjustment".
std::string TextOf(const platform::Dictionary* dict, const std::string& key) {
    if (!dict) {
        return {};
    }
    const platform::Variant* value = dict->LookupString(key);
    return value && !value->IsNull() && !value->IsEmpty() ? platform::CStr(*value) : std::string();
}

// Reads `count` digits at `pos` into `number`.
bool Digits(std::string_view text, std::size_t& pos, std::size_t count, int& number) {
    // Checked before any character is read, so a short text fails without running past its end. On
    // failure `pos` stays where it was, but `number` may hold a partial value.
    if (pos + count > text.size()) {
        return false;
    }
    number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        // "2024" builds up as 2, 20, 202, 2024.
        number = number * 10 + (c - '0');
    }
    pos += count;
    return true;
}

} // namespace

// Walks the text once from left to right with `pos` as the cursor: first the shape, then the
// ranges. `date` is assigned only on success, so the caller's value survives a refusal.
bool wqEventDelay::IsDateText(std::string_view text, platform::Date& date) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The order within the condition matters: each `pos >= text.size()` test guards the
    // `text[pos++]` after it. Digit counts are fixed, so "2024-5-01" fails at the month, where
    // "5-" is not two digits.
    if (!Digits(text, pos, 4, year) || pos >= text.size() || text[pos++] != '-' || !Digits(text, pos, 2, month) ||
        pos >= text.size() || text[pos++] != '-' || !Digits(text, pos, 2, day)) {
        return false;
    }
    // A text that ends after the day is complete and keeps the time 00:00:00. Anything further
    // must start with one space and a two-digit hour, so a trailing space alone is refused.
    if (pos < text.size()) {
        if (text[pos++] != ' ' || !Digits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
            !Digits(text, pos, 2, minute)) {
            return false;
        }
        if (pos < text.size() && (text[pos++] != ':' || !Digits(text, pos, 2, second))) {
            return false;
        }
        // Refuses leftovers, such as the "Z" in "2024-05-01 10:30:00Z".
        if (pos != text.size()) {
            return false;
        }
    }
    // The month is tested before DaysInMonth is called, so that call only sees 1 to 12.
    // "2023-02-29" has the right shape but fails here, as that February has 28 days. No lower
    // bound is needed for the time parts, since digits cannot give a negative number.
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > platform::DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return false;
    }
    date = platform::Date::FromParts(year, month, day, hour, minute, second);
    return true;
}

void wqEventDelay::Load() {
    if (loaded_) {
        return;
    }
    // Set before the query, so an id without a row is looked up once and not again on every
    // access.
    loaded_ = true;
    const std::string id = N(delayId_);
    // The first half finds a delay that a part of type 1 points to through integervalue and takes
    // the feature from the part's event. The second half finds one still held in tempassign, where
    // ownerid is the feature. A UNION takes its column names from the first SELECT, so ownerid is
    // read as "featureid" too.
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT ed.*, e.featureid AS featureid FROM eventdelay ed INNER JOIN eventpart ep ON ed.delayid = "
        "ep.integervalue INNER JOIN event e ON ep.eventid = e.eventid WHERE ed.delayid = " +
        id +
        " AND ep.eventparttype = 1 UNION SELECT ed.*, ta.ownerid FROM eventdelay ed INNER JOIN tempassign ta ON "
        "ed.delayid = ta.assignid WHERE delayid = " +
        id + " AND ta.assigntype = 2;");
    if (!rs || rs->Eof()) {
        return; // zero fields: type 0, no adjustment, due now
    }
    featureId_ = LongOf(*rs, "featureid");
    delayUntilType_ = LongOf(*rs, "delayuntiltype");
    const platform::Variant date = rs->Fields()["delayuntildate"].Value();
    // A NULL column becomes a default Date rather than being passed to CDate.
    delayUntilDate_ = date.IsNull() ? platform::Date{} : platform::CDate(date);
    delayUntilNextType_ = LongOf(*rs, "delayuntilnexttype");
    delayUntilFormFieldId_ = LongOf(*rs, "delayuntilformfieldid");
    delayUntilQueryInstanceId_ = LongOf(*rs, "delayuntilqueryinstanceid");
    delayUntilQueryFieldId_ = LongOf(*rs, "delayuntilqueryfieldid");
    adjustByType_ = LongOf(*rs, "adjustbytype");
    adjustByTimespan_ = Common::GetFieldStr(rs->Fields()["adjustbytimespan"]);
    adjustByFormFieldId_ = LongOf(*rs, "adjustbyformfieldid");
    adjustByQueryInstanceId_ = LongOf(*rs, "adjustbyqueryinstanceid");
    adjustByQueryFieldId_ = LongOf(*rs, "adjustbyqueryfieldid");
    // Any nonzero number counts as true; Update stores true as -1.
    subtractAdjustBy_ = LongOf(*rs, "subtractadjustby") != 0;
}

// Defines a getter and a setter for one field. The setter loads before it assigns, because a Load
// that came later would overwrite the new value with the stored one.
#define WQ_DELAY_FIELD(Type, Name, member)                                                                            \
    Type wqEventDelay::Name() {                                                                                        \
        Load();                                                                                                        \
        return member;                                                                                                 \
    }                                                                                                                  \
    void wqEventDelay::Name(Type value) {                                                                              \
        Load();                                                                                                        \
        member = value;                                                                                                \
    }
WQ_DELAY_FIELD(long, DelayUntilType, delayUntilType_)
WQ_DELAY_FIELD(platform::Date, DelayUntilDate, delayUntilDate_)
WQ_DELAY_FIELD(long, DelayUntilNextType, delayUntilNextType_)
WQ_DELAY_FIELD(long, DelayUntilFormFieldId, delayUntilFormFieldId_)
WQ_DELAY_FIELD(long, DelayUntilQueryInstanceId, delayUntilQueryInstanceId_)
WQ_DELAY_FIELD(long, DelayUntilQueryFieldId, delayUntilQueryFieldId_)
WQ_DELAY_FIELD(bool, SubtractAdjustBy, subtractAdjustBy_)
WQ_DELAY_FIELD(long, AdjustByType, adjustByType_)
WQ_DELAY_FIELD(long, AdjustByFormFieldId, adjustByFormFieldId_)
WQ_DELAY_FIELD(long, AdjustByQueryInstanceId, adjustByQueryInstanceId_)
WQ_DELAY_FIELD(long, AdjustByQueryFieldId, adjustByQueryFieldId_)
#undef WQ_DELAY_FIELD

long wqEventDelay::DelayId() {
    Load();
    return delayId_;
}

long wqEventDelay::FeatureId() {
    Load();
    return featureId_;
}

std::string wqEventDelay::AdjustByTimespan() {
    Load();
    return adjustByTimespan_;
}

void wqEventDelay::AdjustByTimespan(std::string_view value) {
    Load();
    if (value.empty()) {
        adjustByTimespan_.clear();
        return;
    }
    auto regExp = Common::NewPeriodRegExp();
    // A text that is no period is dropped without a signal: the old value stays, and a caller who
    // needs to know must read it back. Only an empty text clears the period.
    if (regExp->Test(value)) {
        adjustByTimespan_ = std::string(value);
    }
}

void wqEventDelay::Update() {
    // All columns are written below, so those the caller did not set must first hold their stored
    // values.
    Load();
    Utility()->SiteDB()->ExecuteQuery(
        "UPDATE eventdelay SET delayuntiltype = " + N(delayUntilType_) + ", delayuntildate = '" +
        Common::SqlDateTime(platform::Variant(delayUntilDate_)) + "', delayuntilnexttype = " + N(delayUntilNextType_) +
        ", delayuntilformfieldid = " + N(delayUntilFormFieldId_) +
        ", delayuntilqueryinstanceid = " + N(delayUntilQueryInstanceId_) +
        ", delayuntilqueryfieldid = " + N(delayUntilQueryFieldId_) + ", subtractadjustby = " +
        (subtractAdjustBy_ ? "-1" : "0") + ", adjustbytype = " + N(adjustByType_) + ", adjustbytimespan = '" +
        Common::SqlEscape(platform::Variant(adjustByTimespan_)) + "', adjustbyformfieldid = " +
        N(adjustByFormFieldId_) + ", adjustbyqueryinstanceid = " + N(adjustByQueryInstanceId_) +
        ", adjustbyqueryfieldid = " + N(adjustByQueryFieldId_) + " WHERE delayid = " + N(delayId_) + ";");
}

// Opens no transaction of its own, so that wqEventPart::DeleteRows can run it within the one that
// removes the part.
void wqEventDelay::DeleteRows() {
    auto utility = Utility();
    auto db = utility->SiteDB();
    const std::string instances = Common::CleanIdList(
        utility->DataBases()->GetCommaSeparatedListFromQuery(
            "SELECT formtemplateinstanceid FROM formtemplateinstance WHERE baseid = " + N(delayId_) +
                " AND type = " + N(kDelayInstanceType) + ";",
            "formtemplateinstanceid", db.get()),
        "");
    // With no placed queries the list is empty and there is nothing to hand over.
    if (!instances.empty()) {
        utility->Features()->FormTemplateInstances()->DeleteInstanceList(instances);
    }
    db->ExecuteQuery("DELETE FROM eventdelay WHERE delayid = " + N(delayId_) + ";");
}

void wqEventDelay::Delete() {
    auto utility = Utility();
    DbTransaction transaction(utility->SiteDB(), utility.get());
    DeleteRows();
    transaction.Commit();
}

std::shared_ptr<platform::Recordset> wqEventDelay::GetQueryInstanceRs() {
    return Utility()->SiteDB()->RunQuery("SELECT formtemplateinstanceid, name FROM formtemplateinstance WHERE baseid = " +
                                         N(delayId_) + " AND type = 11;");
}

std::string wqEventDelay::QueryFieldValue(long instanceId, long fieldId, std::string_view fireParameters) {
    // An id below 1 means that no query or no field was chosen. The empty result then leaves the
    // due time at its fallback.
    if (instanceId < 1 || fieldId < 1) {
        return {};
    }
    auto page = Utility()->Features()->FormTemplates()->GetOutputPageForInstanceId(instanceId, fireParameters, true);
    if (!page) {
        return {};
    }
    // The value is taken into a local string before the page is shut down.
    std::string value = page->GetFirstRecordFieldValue(fieldId);
    page->ShutDown();
    return value;
}

platform::Date wqEventDelay::ComputeDueTime(std::string_view fireParameters,
                                            const platform::Dictionary* recordValues) {
    Load();
    // Read once, so the fallback base and the "next" calculations start from the same moment.
    const platform::Date now = platform::Now();
    platform::Date base = now;
    platform::Date date;
    // Only a usable source replaces `base`. An unreadable date, an unknown type and
    // EventDelayUntilNow all leave it at the current time.
    switch (delayUntilType_) {
    case EventDelayUntilExplicit:
        // Taken as stored: a date in the past gives a due time in the past unless the adjustment
        // moves it on.
        base = delayUntilDate_;
        break;
    case EventDelayUntilFormField:
        // The record's values are keyed by field id: field 42 is looked up as "field_42_src".
        if (IsDateText(TextOf(recordValues, "field_" + N(delayUntilFormFieldId_) + "_src"), date)) {
            base = date;
        }
        break;
    case EventDelayUntilQueryField:
        if (IsDateText(QueryFieldValue(delayUntilQueryInstanceId_, delayUntilQueryFieldId_, fireParameters), date)) {
            base = date;
        }
        break;
    case EventDelayUntilNext: {
        const platform::DateParts parts = now.Parts();
        if (delayUntilNextType_ == EventDelayNextMonth) {
            // December must roll the year over: from 2024-12-15 the base is 2025-01-01, from
            // 2024-05-31 it is 2024-06-01.
            base = parts.month == 12 ? platform::Date::FromParts(parts.year + 1, 1, 1)
                                     : platform::Date::FromParts(parts.year, parts.month + 1, 1);
        } else if (delayUntilNextType_ == EventDelayNextYear) {
            base = platform::Date::FromParts(parts.year + 1, 1, 1);
        } else {
            // Covers EventDelayNextDay and any unknown value. Adding one to the day number crosses
            // month ends by itself: 2024-05-31 14:30 gives 2024-06-01 00:00.
            base = platform::Date::FromDayAndTime(now.DayNumber() + 1, 0);
        }
        break;
    }
    default:
        break;
    }
    std::string adjustment;
    // An unknown type leaves the adjustment empty, and the base is returned unshifted.
    switch (adjustByType_) {
    case EventDelayAdjustByTimespan:
        adjustment = adjustByTimespan_;
        break;
    case EventDelayAdjustByFormField:
        adjustment = TextOf(recordValues, "field_" + N(adjustByFormFieldId_) + "_src");
        break;
    case EventDelayAdjustByQueryField:
        adjustment = QueryFieldValue(adjustByQueryInstanceId_, adjustByQueryFieldId_, fireParameters);
        break;
    default:
        break;
    }
    if (adjustment.empty()) {
        return base;
    }
    // A record's or query's value that is no period leaves the base as it is.
    auto regExp = Common::NewPeriodRegExp();
    if (!regExp->Test(adjustment)) {
        return base;
    }
    // The flag chooses the direction. With a base of 2024-06-01 and the period "0-0-2 0:0:0",
    // subtracting gives 2024-05-30 and adding gives 2024-06-03.
    return Common::AddPeriodWithRegExp(base, adjustment, subtractAdjustBy_, *regExp);
}

} // namespace wq
