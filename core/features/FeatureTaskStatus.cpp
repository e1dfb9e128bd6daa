// The task status of features and the site maps built on it (Features, see Features.h).
#include "core/common/FieldValues.h"
#include "core/features/Feature.h"
#include "core/features/FeatureSql.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/RequestDocument.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"

namespace wq {

namespace {

using featuresql::Quoted;
using featuresql::Table;
using featuresql::Upsert;

// The condition that selects a task's rows: the feature and type, and the token when one is given.
std::string TaskRows(long featureId, FeatureTaskTypeEnum taskType, std::string_view token) {
    std::string condition =
        " WHERE featureid = " + std::to_string(featureId) + " AND type = " + std::to_string(taskType);
    if (!token.empty()) {
        condition += " AND token = " + Quoted(token);
    }
    return condition;
}

} // namespace

void Features::SetFeatureTaskStatus(long siteId, long featureId, FeatureTaskTypeEnum taskType,
                                    FeatureTaskStatusEnum status, std::string_view token, long returnCode) {
    auto db = siteId >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string table = Table(siteId, "taskstatus");
    Upsert(*db,
           "UPDATE " + table + " SET status = " + std::to_string(status) + ", returncode = " +
               std::to_string(returnCode) + ", statustime = NOW()" + TaskRows(featureId, taskType, token) + ";",
           "INSERT INTO " + table + "(featureid, type, status, returncode, statustime, token) VALUES(" +
               std::to_string(featureId) + ", " + std::to_string(taskType) + ", " + std::to_string(status) + ", " +
               std::to_string(returnCode) + ", NOW(), " + Quoted(token) + ");");
}

long Features::GetFeatureTaskStatus(long siteId, long featureId, FeatureTaskTypeEnum taskType, std::string_view token) {
    auto db = siteId >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return FeatureTaskStatusNone;
    }
    return Utility()->DataBases()->GetLongFromQuery("SELECT status FROM " + Table(siteId, "taskstatus") +
                                                        TaskRows(featureId, taskType, token) + ";",
                                                    "status", db.get(), FeatureTaskStatusNone);
}

long Features::TakeFeatureTaskReturnCode(long siteId, long featureId, FeatureTaskTypeEnum taskType,
                                         std::string_view token, bool deleteRows) {
    auto db = siteId >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    const std::string rows = TaskRows(featureId, taskType, token);
    auto rs = db->RunQuery("SELECT returncode FROM " + Table(siteId, "taskstatus") + rows + ";");
    if (!rs) {
        return 0;
    }
    const bool found = !rs->Eof();
    const long code = found ? FieldLong(rs->Fields()["returncode"]) : 0;
    rs->Close();
    if (found && deleteRows) {
        db->ExecuteQuery("DELETE FROM " + Table(siteId, "taskstatus") + rows + ";");
    }
    return code;
}

void Features::DeleteFeatureTaskStatus(long siteId, long featureId, FeatureTaskTypeEnum taskType,
                                       std::string_view token) {
    if (auto db = siteId >= 1 && Utility() ? Utility()->SiteDB() : nullptr) {
        db->ExecuteQuery("DELETE FROM " + Table(siteId, "taskstatus") + TaskRows(featureId, taskType, token) + ";");
    }
}

void Features::SetTaskStatus(Feature& feature, FeatureTaskTypeEnum taskType, FeatureTaskStatusEnum status) {
    SetFeatureTaskStatus(feature.SiteId(), feature.FeatureId(), taskType, status, "", 0);
}

long Features::GetTaskStatus(Feature& feature, FeatureTaskTypeEnum taskType) {
    return GetFeatureTaskStatus(feature.SiteId(), feature.FeatureId(), taskType, "");
}

void Features::BuildSiteMap(Feature& feature) {
    if (feature.ComponentId() != SiteTreeComponent || !Utility() || Utility()->IsShutDown()) {
        return;
    }
    const long siteId = feature.SiteId();
    const long featureId = feature.FeatureId();
    if (GetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeBuildSiteMap, "") == FeatureTaskStatusRunning ||
        !Utility() || Utility()->IsShutDown()) {
        return;
    }
    // The status is the site-map program's business: it is not written here.
    if (auto background = Utility()->BackgroundService()) {
        background->QueueRequest(RequestElement(
            "BuildSiteMap", {{"SiteId", std::to_string(siteId)}, {"FeatureId", std::to_string(featureId)}}));
    }
}

void Features::DeleteSiteMap(long siteId, long featureId) {
    auto db = siteId >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const long deleted = db->ExecuteQuery("DELETE FROM " + Table(siteId, "taskstatus") +
                                          TaskRows(featureId, FeatureTaskTypeBuildSiteMap, "") + ";");
    auto sites = Utility()->Sites();
    if (deleted < 1 || !sites) {
        return;
    }
    const std::string file = platform::Paths::WQPath() + "/wwwroot/sites/" + std::to_string(siteId) + "/sitemap-" +
                             std::to_string(featureId) + ".xml";
    const platform::FileSystem fs;
    if (fs.FileExists(file)) {
        fs.DeleteFile(file, true);
    }
    auto site = sites->GetSite(siteId);
    site->RebuildRobotsTxt();
    site->ShutDown();
}

} // namespace wq
