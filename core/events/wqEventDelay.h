#pragma once
// One delay of an event tree (a row of `eventdelay`): until when the walk waits before it runs the delay part's
// children. The due time is a base (now, a fixed date, a date of the fired record, of a placed query, or the start
// of the next day, month or year) moved forwards or backwards by a period (fixed, of the record, of a query).

#include "core/common/Manager.h"

#include "platform/automation/Date.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Dictionary;
class Recordset;
} // namespace wq::platform

namespace wq {

enum EventDelayUntilTypeEnum : long {
    EventDelayUntilNow = 0,
    EventDelayUntilExplicit = 1,
    EventDelayUntilFormField = 2,
    EventDelayUntilQueryField = 3,
    EventDelayUntilNext = 4,
};
enum EventDelayUntilNextTypeEnum : long { EventDelayNextDay = 0, EventDelayNextMonth = 1, EventDelayNextYear = 2 };
enum EventDelayAdjustByTypeEnum : long {
    EventDelayAdjustByTimespan = 0,
    EventDelayAdjustByFormField = 1,
    EventDelayAdjustByQueryField = 2,
};

class wqEventDelay : public Manager {
public:
    void ConfigureDelay(IUtility* utility, long delayId) {
        Configure(utility);
        delayId_ = delayId;
        loaded_ = false;
    }

    long DelayId();
    long FeatureId();
    long DelayUntilType();
    void DelayUntilType(long value);
    platform::Date DelayUntilDate();
    void DelayUntilDate(platform::Date value);
    long DelayUntilNextType();
    void DelayUntilNextType(long value);
    long DelayUntilFormFieldId();
    void DelayUntilFormFieldId(long value);
    long DelayUntilQueryInstanceId();
    void DelayUntilQueryInstanceId(long value);
    long DelayUntilQueryFieldId();
    void DelayUntilQueryFieldId(long value);
    bool SubtractAdjustBy();
    void SubtractAdjustBy(bool value);
    long AdjustByType();
    void AdjustByType(long value);
    std::string AdjustByTimespan();
    // Kept only when the text is a period "y-m-d h:n:s" (each a whole number, may be negative) or empty.
    void AdjustByTimespan(std::string_view value);
    long AdjustByFormFieldId();
    void AdjustByFormFieldId(long value);
    long AdjustByQueryInstanceId();
    void AdjustByQueryInstanceId(long value);
    long AdjustByQueryFieldId();
    void AdjustByQueryFieldId(long value);

    // Writes every column.
    void Update();
    // Deletes the delay with its placed queries, in one transaction.
    void Delete();
    // internal: the rows of Delete inside the caller's transaction.
    void DeleteRows();
    std::shared_ptr<platform::Recordset> GetQueryInstanceRs();

    // The due time for the fire parameters and the record values (nullptr: none).
    platform::Date ComputeDueTime(std::string_view fireParameters, const platform::Dictionary* recordValues);

    // Whether the text is a date: yyyy-mm-dd, optionally followed by hh:nn or hh:nn:ss, naming a valid date and
    // time; the date it names in `date`.
    static bool IsDateText(std::string_view text, platform::Date& date);

private:
    void Load();
    std::string QueryFieldValue(long instanceId, long fieldId, std::string_view fireParameters);

    long delayId_ = 0;
    long featureId_ = 0;
    long delayUntilType_ = 0;
    platform::Date delayUntilDate_{};
    long delayUntilNextType_ = 0;
    long delayUntilFormFieldId_ = 0;
    long delayUntilQueryInstanceId_ = 0;
    long delayUntilQueryFieldId_ = 0;
    bool subtractAdjustBy_ = false;
    long adjustByType_ = 0;
    std::string adjustByTimespan_;
    long adjustByFormFieldId_ = 0;
    long adjustByQueryInstanceId_ = 0;
    long adjustByQueryFieldId_ = 0;
    bool loaded_ = false;
};

} // namespace wq
