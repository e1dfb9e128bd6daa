// The site jobs of the registry that run in the background: their requests, progress and return
// codes, log-data deletion and the transaction flag of sites (Sites, see Sites.h).
#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/Visit.h"
#include "core/search/Performance.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/RequestDocument.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <algorithm>

namespace wq {

namespace {

std::string SqlDate(platform::Date date) {
    return Common::SqlDateTime(platform::Variant(date));
}

} // namespace

// ---------------------------------------------------------------- common to the jobs

bool Sites::Stopped() const {
    return !Utility() || Utility()->IsShutDown();
}

bool Sites::InBackgroundTask() const {
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    return visit && visit->IsBackgroundTask();
}

long Sites::RequestingSiteId() const {
    auto site = Utility() ? Utility()->Site() : nullptr;
    return site ? site->SiteId() : 0;
}

std::string Sites::QueueJob(long featureId, FeatureTaskTypeEnum taskType, std::string_view tag,
                            const std::vector<std::pair<std::string_view, std::string>>& more, std::string_view content,
                            bool tokenLast) {
    // No bound site names no database for the status row: nothing is requested.
    const long siteId = RequestingSiteId();
    auto features = Utility() ? Utility()->Features() : nullptr;
    auto background = Utility() ? Utility()->BackgroundService() : nullptr;
    if (siteId < 1 || !features || !background || Stopped()) {
        return {};
    }
    const std::string token = GetGUID(true);
    if (token.empty()) {
        return {};
    }
    features->SetFeatureTaskStatus(siteId, featureId, taskType, FeatureTaskStatusRequested, token, 0);
    if (Stopped()) {
        return {};
    }
    std::vector<std::pair<std::string_view, std::string>> attributes = {{"SiteId", std::to_string(siteId)},
                                                                        {"FeatureId", std::to_string(featureId)}};
    if (!tokenLast) {
        attributes.emplace_back("Token", token);
    }
    attributes.insert(attributes.end(), more.begin(), more.end());
    if (tokenLast) {
        attributes.emplace_back("Token", token);
    }
    // A request that could not be written (reported) would leave the page polling a job that
    // never runs: its row goes again and the page gets no token.
    if (background->QueueRequest(RequestElement(tag, attributes, content)).empty()) {
        features->DeleteFeatureTaskStatus(siteId, featureId, taskType, token);
        return {};
    }
    return token;
}

FeatureTaskStatusEnum Sites::JobStatus(long featureId, FeatureTaskTypeEnum taskType, std::string_view token) {
    auto features = Utility() ? Utility()->Features() : nullptr;
    const long siteId = RequestingSiteId();
    if (!features || Stopped()) {
        return FeatureTaskStatusNone;
    }
    return static_cast<FeatureTaskStatusEnum>(features->GetFeatureTaskStatus(siteId, featureId, taskType, token));
}

long Sites::CompletedReturnCode(long featureId, FeatureTaskTypeEnum taskType, std::string_view token, bool deleteRow) {
    if (JobStatus(featureId, taskType, token) != FeatureTaskStatusComplete || Stopped()) {
        return 0;
    }
    return Utility()->Features()->TakeFeatureTaskReturnCode(RequestingSiteId(), featureId, taskType, token, deleteRow);
}

// ---------------------------------------------------------------- requests and progress

std::string Sites::DeletePageHits(long, long, platform::Date) {
    return {};
}

std::string Sites::SetSiteTransOff(long, long, bool) {
    return {};
}

std::string Sites::SetSiteTransOff2(long featureId, long objSiteId, bool start, bool clearLogs) {
    return QueueJob(
        featureId, FeatureTaskTypeSetSiteTransOff, "SetSiteTransOff",
        {{"ObjSiteId", std::to_string(objSiteId)}, {"Start", start ? "1" : "0"}, {"ClearLogs", clearLogs ? "1" : "0"}});
}

std::string Sites::QueueDeleteLogData(long featureId, long objSiteId, platform::Date finishDate) {
    return QueueJob(featureId, FeatureTaskTypeDeletePageHits, "DeleteLogData",
                    {{"ObjSiteId", std::to_string(objSiteId)}, {"FinishDate", SqlDate(finishDate)}});
}

FeatureTaskStatusEnum Sites::CheckImportSiteProgress(long featureId, std::string_view token) {
    return JobStatus(featureId, FeatureTaskTypeImportSite, token);
}

FeatureTaskStatusEnum Sites::CheckExportSiteProgress(long featureId, std::string_view token) {
    return JobStatus(featureId, FeatureTaskTypeExportSite, token);
}

FeatureTaskStatusEnum Sites::GetExportStatus(long featureId, std::string_view token) {
    return JobStatus(featureId, FeatureTaskTypeExportSite, token);
}

FeatureTaskStatusEnum Sites::CheckSetSiteTransOffProgress(long featureId, std::string_view token) {
    return JobStatus(featureId, FeatureTaskTypeSetSiteTransOff, token);
}

FeatureTaskStatusEnum Sites::CheckDeleteLogDataProgress(long featureId, std::string_view token) {
    const FeatureTaskStatusEnum status = JobStatus(featureId, FeatureTaskTypeDeletePageHits, token);
    if (status == FeatureTaskStatusComplete && !Stopped()) {
        Utility()->Features()->DeleteFeatureTaskStatus(RequestingSiteId(), featureId, FeatureTaskTypeDeletePageHits,
                                                       token);
    }
    return status;
}

long Sites::GetCompletedImportReturnCode(long featureId, std::string_view token) {
    return CompletedReturnCode(featureId, FeatureTaskTypeImportSite, token, true);
}

long Sites::GetCompletedExportReturnCode(long featureId, std::string_view token) {
    return CompletedReturnCode(featureId, FeatureTaskTypeExportSite, token, false);
}

long Sites::GetCompletedSetSiteTransOffReturnCode(long featureId, std::string_view token) {
    return CompletedReturnCode(featureId, FeatureTaskTypeSetSiteTransOff, token, true);
}

// ---------------------------------------------------------------- the background runners

void Sites::Bg_DeleteLogData(platform::XmlDocument& request) {
    if (!InBackgroundTask()) {
        return;
    }
    const long siteId = RequestLong(request, "SiteId");
    const long featureId = RequestLong(request, "FeatureId");
    const long objSiteId = RequestLong(request, "ObjSiteId");
    const std::string token = RequestRequiredText(request, "Token");
    const platform::Date finishDate = RequestDate(request, "FinishDate");
    DeleteSiteLogData(objSiteId, finishDate);
    if (Stopped()) {
        return; // the failed statement is reported; the request stays requested
    }
    Utility()->Features()->SetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeDeletePageHits,
                                                FeatureTaskStatusComplete, token, 0);
}

void Sites::Bg_SetSiteTransOff(platform::XmlDocument& request) {
    const long siteId = RequestLongOrZero(request, "SiteId");
    const long featureId = RequestLongOrZero(request, "FeatureId");
    const long objSiteId = RequestLongOrZero(request, "ObjSiteId");
    const bool start = RequestFlag(request, "Start");
    const bool clearLogs = RequestFlag(request, "ClearLogs");
    const std::string token = RequestText(request, "Token");
    // Only the requesting site and the sites below it are its to change.
    auto objSite = GetSite(objSiteId);
    const bool outsideBranch = objSite->SiteId() != 0 && objSiteId != siteId && !objSite->IsDescendantOf(siteId);
    objSite->ShutDown();
    if (Stopped()) {
        return;
    }
    long returnCode = -1;
    if (!outsideBranch) {
        returnCode = Bg_TakeSiteOutOfTransaction(objSiteId, start, clearLogs) ? objSiteId : 0;
        if (Stopped()) {
            return;
        }
    }
    Utility()->Features()->SetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeSetSiteTransOff,
                                                FeatureTaskStatusComplete, token, returnCode);
}

void Sites::DeleteSiteLogData(long siteId, platform::Date finishDate) {
    auto db = InBackgroundTask() ? SiteDb() : nullptr;
    auto features = Utility() ? Utility()->Features() : nullptr;
    if (!db || !features) {
        return;
    }
    const std::string database = "wq_" + std::to_string(siteId);
    const std::string until = "'" + SqlDate(finishDate) + "'";
    // Each statement runs only while the ones before it did.
    const auto run = [&](const std::string& statement) {
        db->ExecuteQuery(statement);
        return !Stopped();
    };
    if (!run("DELETE FROM " + database + ".removedfeature WHERE removetime <= " + until + ";")) {
        return;
    }

    // The page-hit tables in name order, which is month order: whole months before the finish
    // date's go, that month keeps its later rows, later months are not reached.
    auto performance = features->Performance();
    const std::string lastTable = performance->GetPageHitTableName(finishDate);
    auto tables = performance->GetPageHitTablesRs(siteId);
    if (Stopped()) {
        return;
    }
    std::vector<std::string> names;
    for (; tables && tables->State() == platform::adStateOpen && !tables->Eof(); tables->MoveNext()) {
        names.push_back(platform::CStr(tables->Fields()[std::size_t{0}].Value()));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& table : names) {
        if (table > lastTable) {
            break;
        }
        if (table < lastTable) {
            if (!run("DROP TABLE " + database + "." + table + ";")) {
                return;
            }
            continue;
        }
        if (!run("DELETE FROM " + database + "." + table + " WHERE hittime <= " + until +
                 " AND hittime <> '1000-01-01';")) {
            return;
        }
        // The trimmed table is optimised once the month after the current one has begun.
        const platform::Date now = platform::Now();
        features->SetScheduledTask(siteId, 0, FeatureTaskTypeOptimizeTable, "", table,
                                   platform::DateSerial(platform::Year(now), platform::Month(now) + 1, 2));
        if (Stopped()) {
            return;
        }
    }

    for (const auto& [table, column] : {std::pair<const char*, const char*>{"performanceblock", "dateto"},
                                        {"featureperformanceday", "hitday"},
                                        {"userperformanceday", "hitday"}}) {
        const std::string name = database + "." + table;
        if (!run("DELETE FROM " + name + " WHERE " + column + " <= " + until + ";") ||
            !run("OPTIMIZE TABLE " + name + ";")) {
            return;
        }
    }
}

bool Sites::SetTransactionFlag(long siteId, bool transaction, std::string_view procedure, std::string_view message) {
    if (!InBackgroundTask()) {
        if (Visit* visit = Utility() ? Utility()->GetVisit() : nullptr) {
            visit->ReportError("Sites", procedure, std::string(message) + std::to_string(siteId), "", "");
        }
        return false;
    }
    auto db = SiteDb();
    if (!db) {
        return false;
    }
    auto builder = Utility()->DataBases()->GetInsertUpdateQueryBuilder();
    builder->AddBoolUpdateParam("transaction", transaction);
    builder->TableName("wq_wendquill.site");
    builder->WhereClause("siteid = " + std::to_string(siteId));
    const long rows = builder->ExecuteUpdateQuery(*db);
    builder->ShutDown();
    return rows >= 1;
}

bool Sites::Bg_TakeSiteOutOfTransaction(long siteId, bool start, bool clearLogs) {
    const bool changed = SetTransactionFlag(siteId, false, "Bg_TakeSiteOutOfTransaction",
                                            "attempt to take site out of transaction made outside of bg service: ");
    if (!InBackgroundTask() || Stopped()) {
        return false;
    }
    if (clearLogs) {
        DeleteSiteLogData(siteId, platform::Now());
        if (Stopped()) {
            return false;
        }
    }
    if (changed && start) {
        auto site = GetSite(siteId);
        site->StartSite();
        site->ShutDown();
    }
    return changed && !Stopped();
}

bool Sites::Bg_PutSiteInTransaction(long siteId) {
    return SetTransactionFlag(siteId, true, "Bg_PutSiteInTransaction",
                              "attempt to put site in transaction made outside of bg service: ") &&
           !Stopped();
}

} // namespace wq
