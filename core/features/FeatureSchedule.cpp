// The installation-wide schedule of timed work (Features, see Features.h).
#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/events/wqEvents.h"
#include "core/features/FeatureSql.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/os/FolderLock.h"
#include "platform/os/StopRequest.h"
#include "platform/regexp/RegExp.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

namespace wq {

namespace {

using featuresql::Quoted;

constexpr const char* kSchedulePattern = "^(\\d) (\\d+) (\\d+) (\\d+) (\\d+)(?: (\\d+) (\\d+) (\\d+) (\\d+) (\\d+))?$";

// Task types whose handler belongs to a subsystem not built yet: their rows are neither run nor
// changed, so they run once it is.
constexpr long kUnbuiltTaskTypes[] = {FeatureTaskTypeEventWakeup, FeatureTaksTypeFireEventPart};

// The condition of a schedule row's key: site, feature, task type and the text when there is one.
std::string ScheduleKey(long siteId, long featureId, long taskType, std::string_view text) {
    std::string condition = " WHERE siteid = " + std::to_string(siteId) +
                            " AND featureid = " + std::to_string(featureId) +
                            " AND tasktype = " + std::to_string(taskType);
    if (!text.empty()) {
        condition += " AND text = " + Quoted(text);
    }
    return condition;
}

// The ten numbers of a schedule string, the last five 0 when absent; nothing when the string is no
// schedule or a number does not fit 32 bits.
std::optional<std::array<long, 10>> ScheduleFields(std::string_view schedule) {
    platform::RegExp pattern;
    pattern.Pattern(kSchedulePattern);
    const auto matches = pattern.Execute(schedule);
    if (matches.Count() != 1) {
        return std::nullopt;
    }
    std::array<long, 10> fields{};
    for (long i = 0; i < 10; ++i) {
        const platform::Variant group = matches.Item(0).SubMatches(i);
        if (group.IsEmpty()) {
            continue;
        }
        const std::string digits = platform::CStr(group);
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size()) {
            return std::nullopt;
        }
        fields[static_cast<std::size_t>(i)] = value;
    }
    return fields;
}

bool IsNotSet(platform::Date date) {
    return date == Utilities::NotSetDate();
}

platform::Date AddHoursAndMinutes(platform::Date date, long hours, long minutes) {
    return platform::DateAdd("n", static_cast<double>(minutes),
                             platform::DateAdd("h", static_cast<double>(hours), date));
}

platform::Date DateOnly(platform::Date date) {
    return platform::DateSerial(platform::Year(date), platform::Month(date), platform::Day(date));
}

// The full path of a path below the installation folder as file management stores it (the root
// cut off, so it begins with "/"); raises 75 unless it lies strictly inside the installation.
std::string InstallationPath(std::string_view relative) {
    const std::string root = platform::Paths::WQPath();
    std::string full = std::filesystem::path(root + platform::Paths::Local(relative)).lexically_normal().string();
    while (full.size() > 1 && full.back() == '/') {
        full.pop_back();
    }
    if (full.size() <= root.size() || full.compare(0, root.size(), root) != 0 || full[root.size()] != '/' ||
        !platform::Paths::IsInside(root, full)) {
        platform::RaiseFileError(ErrorNumber::PathFileAccessError, "Features", relative, "outside the installation");
    }
    return full;
}

bool IsTableName(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

} // namespace

// ---------------------------------------------------------------- computing run times

platform::Date Features::BuildScheduleDate(long year, long month, long day, long hour, long minute) {
    if (year < 100 || year > 9999) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Features",
                    "The year " + std::to_string(year) + " lies outside 100 to 9999.");
    }
    platform::Date date = platform::DateAdd(
        "d", static_cast<double>(day) - 1,
        platform::DateAdd("m", static_cast<double>(month) - 1, platform::DateSerial(static_cast<int>(year), 1, 1)));
    // The day ran past the end of its month: the last day of the month before.
    if (platform::Day(date) != day) {
        date = platform::DateAdd("d", -platform::Day(date), date);
    }
    return AddHoursAndMinutes(date, hour, minute);
}

bool Features::GetNextRepeatTime(platform::Date& start, long interval, long unit, long endMode, long endHours,
                                 long endMinutes) {
    if (interval <= 0) {
        return false;
    }
    platform::Date stop;
    if (endMode != 0) {
        stop = AddHoursAndMinutes(start, endHours, endMinutes);
    } else {
        // The stop time of day on the start's day, or on the next when the start is at or after it.
        stop = AddHoursAndMinutes(DateOnly(start), endHours, endMinutes);
        const long hour = platform::Hour(start);
        if (hour > endHours || (hour == endHours && platform::Minute(start) >= endMinutes)) {
            stop = platform::DateAdd("d", 1, stop);
        }
    }
    const platform::Date now = platform::Now();
    if (!(stop > now)) {
        return false;
    }
    const char* units = unit == 1 ? "h" : "n";
    const std::int64_t crossed = platform::DateDiff(units, start, now);
    const std::int64_t steps = crossed / interval + 1;
    const platform::Date candidate =
        platform::DateAdd(units, static_cast<double>(steps) * static_cast<double>(interval), start);
    if (candidate < stop) {
        start = candidate;
        return true;
    }
    return false;
}

platform::Date Features::GetNextRunTime(std::string_view schedule) {
    const platform::Date notSet = Utilities::NotSetDate();
    const auto fields = ScheduleFields(schedule);
    if (!fields) {
        return notSet;
    }
    const auto [kind, month, day, hour, minute, interval, unit, endMode, endHours, endMinutes] = *fields;
    try {
        const platform::Date now = platform::Now();
        const platform::Date today = DateOnly(now);
        const long year = platform::Year(now);
        const long thisMonth = platform::Month(now);
        platform::Date start;
        switch (kind) {
        case 0:
            start = AddHoursAndMinutes(today, hour, minute);
            break;
        case 1:
            start = AddHoursAndMinutes(
                platform::DateAdd("d", static_cast<double>(day) - platform::Weekday(today), today), hour, minute);
            break;
        case 2:
            start = BuildScheduleDate(year, thisMonth, day, hour, minute);
            break;
        case 3:
            start = BuildScheduleDate(year, month, day, hour, minute);
            break;
        default:
            return notSet;
        }
        if (start < now && !GetNextRepeatTime(start, interval, unit, endMode, endHours, endMinutes)) {
            // No repetition left in this period: the start of the next one.
            switch (kind) {
            case 0:
                start = platform::DateAdd("d", 1, start);
                break;
            case 1:
                start = platform::DateAdd("d", 7, start);
                break;
            case 2:
                start = BuildScheduleDate(year, thisMonth + 1, day, hour, minute);
                break;
            default:
                start = BuildScheduleDate(year + 1, month, day, hour, minute);
                break;
            }
        }
        return start;
    } catch (const Error& e) {
        // A date outside the years the calendar holds is no next run.
        if (e.Number() == ErrorNumber::InvalidProcedureCall || e.Number() == ErrorNumber::Overflow) {
            return notSet;
        }
        throw;
    }
}

// ---------------------------------------------------------------- writing rows

void Features::SetScheduledTask(long siteId, long featureId, FeatureTaskTypeEnum taskType, std::string_view schedule,
                                std::string_view text, platform::Date nextRunTime) {
    const platform::Date next = IsNotSet(nextRunTime) ? GetNextRunTime(schedule) : nextRunTime;
    auto db = IsNotSet(next) || !Utility() ? nullptr : Utility()->SiteDB();
    if (!db) {
        return;
    }
    const std::string nextText = "'" + Common::SqlDateTime(platform::Variant(next)) + "'";
    featuresql::Upsert(*db,
                       "UPDATE wq_wendquill.schedule SET schedule = " + Quoted(schedule) +
                           ", nextruntime = " + nextText + ScheduleKey(siteId, featureId, taskType, text) + ";",
                       "INSERT INTO wq_wendquill.schedule(siteid, featureid, tasktype, schedule, nextruntime, text) "
                       "VALUES(" +
                           std::to_string(siteId) + ", " + std::to_string(featureId) + ", " + std::to_string(taskType) +
                           ", " + Quoted(schedule) + ", " + nextText + ", " + Quoted(text) + ");");
}

void Features::DeleteScheduledTask(long siteId, long featureId, FeatureTaskTypeEnum taskType, std::string_view text) {
    if (auto db = Utility() ? Utility()->SiteDB() : nullptr) {
        db->ExecuteQuery("DELETE FROM wq_wendquill.schedule" + ScheduleKey(siteId, featureId, taskType, text) + ";");
    }
}

// ---------------------------------------------------------------- running

bool Features::ScheduledRowRuns(long siteId, long taskType) {
    if (std::find(std::begin(kUnbuiltTaskTypes), std::end(kUnbuiltTaskTypes), taskType) !=
        std::end(kUnbuiltTaskTypes)) {
        return false;
    }
    if (siteId <= 0) {
        return taskType == FeatureTaskTypeFileManagementDeleteFile ||
               taskType == FeatureTaskTypeFileManagementDeleteFolder;
    }
    auto sites = Utility() ? Utility()->Sites() : nullptr;
    if (!sites) {
        return false;
    }
    auto site = sites->GetSite(siteId);
    const bool runs = !site->CurrentlySuspended() && site->SiteStarted();
    site->ShutDown();
    return runs;
}

void Features::RunScheduledTasks() {
    const auto stopped = [this] { return !Utility() || Utility()->IsShutDown(); };
    if (stopped()) {
        return;
    }
    // The schedule job's folder is the lock that keeps a second run out.
    const std::string lockFolder = platform::Paths::WQPath() + "/BackgroundService/schedule";
    const platform::FileSystem fs;
    if (!fs.FolderExists(lockFolder)) {
        fs.CreateFolders(lockFolder);
    }
    const platform::FolderLock lock(lockFolder);
    if (!lock.Held()) {
        return;
    }
    const platform::Date now = platform::Now();
    const std::string nowText = "'" + Common::SqlDateTime(platform::Variant(now)) + "'";
    auto db = Utility()->SiteDB();
    auto rs = db ? db->RunQuery("SELECT siteid, featureid, tasktype, schedule, text FROM wq_wendquill.schedule WHERE "
                                "nextruntime <= " +
                                nowText + ";")
                 : nullptr;
    // A stop of the service ends the run before the next row; the rows left run at the next pass.
    for (; rs && !rs->Eof() && !stopped() && !platform::StopRequest::Requested(); rs->MoveNext()) {
        auto& fields = rs->Fields();
        const long siteId = FieldLong(fields["siteid"]);
        const long taskType = FieldLong(fields["tasktype"]);
        if (!ScheduledRowRuns(siteId, taskType) || stopped()) {
            continue;
        }
        const long featureId = FieldLong(fields["featureid"]);
        const std::string text = FieldText(fields["text"]);
        // The row moves on before its task runs, so a task that fails waits for its next time.
        const platform::Date next = GetNextRunTime(FieldText(fields["schedule"]));
        if (!IsNotSet(next)) {
            db->ExecuteQuery("UPDATE wq_wendquill.schedule SET nextruntime = '" +
                             Common::SqlDateTime(platform::Variant(next)) + "', lastruntime = " + nowText +
                             ScheduleKey(siteId, featureId, taskType, text) + ";");
        } else {
            DeleteScheduledTask(siteId, featureId, static_cast<FeatureTaskTypeEnum>(taskType), text);
        }
        if (stopped()) {
            return;
        }
        Visit* visit = Utility()->GetVisit();
        try {
            RunScheduledTask(siteId, featureId, taskType, text);
        } catch (const Error& e) {
            if (visit && !stopped()) {
                visit->ReportError("Features", "RunTask", "SiteId", e.Source(),
                                   std::to_string(e.Number()) + " - " + e.Description());
            }
        } catch (const std::exception& e) {
            if (visit && !stopped()) {
                visit->ReportError("Features", "RunTask", "SiteId", "Features", std::string("0 - ") + e.what());
            }
        }
    }
    if (!stopped() && !platform::StopRequest::Requested()) {
        RunDailyPass(lockFolder);
    }
}

void Features::RunDailyPass(const std::string& lockFolder) {
    // The marker file's time is the last daily pass; the folder lock held by the caller keeps it to one run. It
    // lies in the state folder beside the schedule folder: any file in the schedule folder asks for a schedule run
    // and is deleted after it, and keeps the schedule markers from being written.
    const std::filesystem::path state = std::filesystem::path(lockFolder).parent_path() / "state";
    std::error_code error;
    std::filesystem::create_directories(state, error);
    const std::filesystem::path marker = state / "dailypass";
    const auto last = std::filesystem::last_write_time(marker, error);
    if (!error && std::filesystem::file_time_type::clock::now() - last < std::chrono::hours(24)) {
        return;
    }
    if (auto users = Utility()->Users()) {
        users->DeleteExpiredLoginTokensOfAllSites();
    }
    if (!Utility() || Utility()->IsShutDown()) {
        return; // a failed pass runs again at the next background pass
    }
    std::ofstream(marker, std::ios::trunc) << "";
    std::filesystem::last_write_time(marker, std::filesystem::file_time_type::clock::now(), error);
}

void Features::RunScheduledTask(long siteId, long featureId, long taskType, const std::string& text) {
    auto utility = Utility();
    switch (taskType) {
    case FeatureTaskTypeBuildSiteMap:
        utility->BackgroundService()->RunSiteMapScript(siteId, featureId);
        break;
    case FeatureTaskTypeLoadEmailForms:
        utility->BackgroundService()->RunLoadEmailFormsScript(siteId, featureId);
        break;
    case FeatureTaskTypeLoadDorrimetBase:
        utility->BackgroundService()->RunLoadDorrimetBaseScript(siteId, featureId);
        break;
    case FeatureTaskTypeFileManagementDeleteFile:
        utility->FileManagement()->DeleteFileByPath(InstallationPath(text));
        break;
    case FeatureTaskTypeFileManagementDeleteFolder:
        utility->FileManagement()->DeleteFolderByPath(InstallationPath(text));
        break;
    case FeatureTaskTypeEventWakeup:
    case FeatureTaksTypeFireEventPart:
        if (Visit* visit = utility->GetVisit()) {
            visit->Events()->RunWakeUp(siteId, featureId, text, taskType);
        }
        break;
    case FeatureTaskTypeExternalLookup:
        DataFeeds()->PerformScheduledLookUp(siteId, featureId);
        break;
    case FeatureTaskTypeOptimizeTable: {
        // The name goes into the statement: only a plain table name is taken.
        if (!IsTableName(text)) {
            throw Error(ErrorNumber::InvalidProcedureCall, "Features", "Not a table name: " + text);
        }
        auto db = utility->SiteDB();
        const std::string database = "wq_" + std::to_string(siteId);
        if (db && utility->DataBases()->TableExists(database, text, db.get()) && !utility->IsShutDown()) {
            db->ExecuteQuery2("OPTIMIZE TABLE " + database + ".`" + text + "`;", false);
        }
        break;
    }
    default:
        break; // no scheduled work of its own
    }
}

} // namespace wq
