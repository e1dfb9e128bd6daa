// Sites: exporting a site into a zip archive in the background (the request, its progress, cancel, download and
// removal), with the logical dump of its database and copies of its master rows.

#include "core/features/Features.h"
#include "core/request/data/ByteArrSafeRs.h"
#include "core/request/data/DB.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/RequestDocument.h"
#include "core/sites/Site.h"
#include "core/sites/SiteArchive.h"
#include "core/sites/SiteDump.h"
#include "core/sites/Sites.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"

#include <filesystem>
#include <system_error>

namespace wq {

namespace {

namespace fs = std::filesystem;

// Result codes stored with the task row once its status is complete. Complete therefore means that
// the job has ended, not that it worked: 0 stands for a made archive, -1 for a ZipFolder that
// failed, -2 for a site that may not be exported and -999 for an export broken off by an
// exception.
constexpr long kExportMade = 0;
constexpr long kPackingFailed = -1;
constexpr long kNotExportable = -2;
constexpr long kExportError = -999;

// The master tables an archive carries copies of ("wq_" + name), in this order: the table, and for the tables
// whose rows belong to the site through an account, the joined table and its column.
struct MasterTable {
    const char* name;
    const char* joined;
    const char* joinColumn;
};
// ImportIntoRow and ImportMasterRows look for these tables by their wq_ names and drop them after
// use. A table added here stays behind in the imported site's database unless the import reads and
// drops it too.
constexpr MasterTable kMasterTables[] = {
    {"site", nullptr, nullptr},
    {"domain", nullptr, nullptr},
    {"account", nullptr, nullptr},
    {"accountinvoice", "account", "accountid"},
    {"accountpayment", "account", "accountid"},
    {"schedule", nullptr, nullptr},
};

// The work folder and the archive of a job lie here side by side as <token> and <token>.zip. The
// delete, notify and clean-up methods build these paths again from the token, so a change of
// layout has to reach all of them.
std::string ExportsFolder(const std::string& root) {
    return root + "/sites_secure/SiteExports";
}

} // namespace

// Accepts the 8-4-4-4-12 form with hex digits of either case. A GUID in braces (38 characters) or
// without dashes (32) already fails on its length.
bool Sites::IsDashedGuid(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (dash ? c != '-' : !hex) {
            return false;
        }
    }
    return true;
}

// Whether the site may be exported is decided later, in Bg_ExportSite, which reads ExportSiteId
// back from the request. A refusal shows as result -2 on the completed task.
std::string Sites::ExportSite(long featureId, long exportSiteId) {
    return QueueJob(featureId, FeatureTaskTypeExportSite, "ExportSite",
                    {{"ExportSiteId", std::to_string(exportSiteId)}}, {}, true);
}

// Throws for a malformed token or an unfinished export, where CancelExport and DeleteExport return
// quietly, so callers must expect an Error. The task row stays as it is; the archive file is what
// gets scheduled for deletion.
void Sites::NotifyOfExportDownload(long featureId, std::string_view token) {
    // Only a finished export of the requesting site has an archive to delete.
    if (!IsDashedGuid(token) || JobStatus(featureId, FeatureTaskTypeExportSite, token) != FeatureTaskStatusComplete) {
        throw Error(ErrorNumber::PathFileAccessError, "Sites", "There is no finished export of that token.");
    }
    Utility()->FileManagement()->ScheduleFileDelete(ExportsFolder(Utility()->GetVisit()->WQPath()) + "/" +
                                                    std::string(token) + ".zip");
}

// What cancelling does depends on how far the job has got. A requested job has made no files yet,
// so removing its row is enough: Bg_ExportSite then finds no requested status and returns. A
// running job is just marked, and Bg_ExportSite acts on the mark after packing by deleting the
// archive and the row itself.
void Sites::CancelExport(long featureId, std::string_view exportToken) {
    if (!IsDashedGuid(exportToken)) {
        return;
    }
    switch (JobStatus(featureId, FeatureTaskTypeExportSite, exportToken)) {
    case FeatureTaskStatusRunning:
        Utility()->Features()->SetFeatureTaskStatus(RequestingSiteId(), featureId, FeatureTaskTypeExportSite,
                                                    FeatureTaskStatusCancelled, exportToken, 0);
        break;
    case FeatureTaskStatusComplete:
        DeleteExport(featureId, exportToken);
        NotifyOfExportDownload(featureId, exportToken);
        break;
    case FeatureTaskStatusRequested:
        Utility()->Features()->DeleteFeatureTaskStatus(RequestingSiteId(), featureId, FeatureTaskTypeExportSite,
                                                       exportToken);
        break;
    default:
        break;
    }
}

// The status test here saves a request for a token without a task (status 0). Bg_DeleteSiteExport
// tests again for a complete export, so a request queued for a running one changes nothing.
// Without a background service nothing is queued.
void Sites::DeleteExport(long featureId, std::string_view exportToken) {
    if (!IsDashedGuid(exportToken) || JobStatus(featureId, FeatureTaskTypeExportSite, exportToken) == 0) {
        return;
    }
    if (auto background = Utility()->BackgroundService()) {
        background->QueueRequest(RequestElement("DeleteSiteExport", {{"SiteId", std::to_string(RequestingSiteId())},
                                                                     {"FeatureId", std::to_string(featureId)},
                                                                     {"Token", std::string(exportToken)}}));
    }
}

void Sites::Bg_DeleteSiteExport(platform::XmlDocument& request) {
    const long siteId = RequestLong(request, "SiteId");
    const long featureId = RequestLong(request, "FeatureId");
    const std::string token = RequestText(request, "Token");
    auto features = Utility() ? Utility()->Features() : nullptr;
    if (!IsDashedGuid(token) || !features || Stopped() ||
        features->GetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeExportSite, token) !=
            FeatureTaskStatusComplete) {
        return;
    }
    // The file goes before the row, because the row's complete status is what admits a delete
    // request. Were the row removed first and the file deletion broken off, a repeated request
    // would return early and leave the archive.
    Utility()->FileManagement()->DeleteFileByPath(ExportsFolder(Utility()->GetVisit()->WQPath()) + "/" + token +
                                                  ".zip");
    features->DeleteFeatureTaskStatus(siteId, featureId, FeatureTaskTypeExportSite, token);
}

// Collects the site's folders, a dump of its database and its master rows in a work folder named
// after the token, then zips that folder. It starts from the requested status alone, so a repeated
// request for a running or finished token returns at once. Exceptions in the main part are
// reported and end in CleanUpExportError.
void Sites::Bg_ExportSite(platform::XmlDocument& request) {
    const long siteId = RequestLong(request, "SiteId");
    const long featureId = RequestLong(request, "FeatureId");
    const long exportSiteId = RequestLong(request, "ExportSiteId");
    const std::string token = RequestText(request, "Token");
    auto features = Utility() ? Utility()->Features() : nullptr;
    // A token names the work folder and the archive: only a GUID stays inside the exports folder.
    if (!IsDashedGuid(token) || !features || Stopped() ||
        features->GetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeExportSite, token) !=
            FeatureTaskStatusRequested) {
        return;
    }
    features->SetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeExportSite, FeatureTaskStatusRunning, token, 0);
    if (Stopped()) {
        return;
    }
    // Only a site below the requesting site, or the requesting site itself when it may export itself.
    {
        auto exportSite = GetSite(exportSiteId);
        // Worked out before ShutDown because it asks the site object. With requesting site 5,
        // exporting 5 needs SelfExport, while exporting 9 needs 9 to be a descendant of 5.
        const bool allowed = exportSite->SiteId() > 0 &&
                             (exportSiteId == siteId ? exportSite->SelfExport() : exportSite->IsDescendantOf(siteId));
        exportSite->ShutDown();
        if (Stopped()) {
            return;
        }
        if (!allowed) {
            features->SetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeExportSite, FeatureTaskStatusComplete,
                                           token, kNotExportable);
            return;
        }
    }

    Visit* visit = Utility()->GetVisit();
    const std::string root = visit->WQPath();
    const std::string exports = ExportsFolder(root);
    const std::string work = exports + "/" + token;
    const std::string archive = work + ".zip";
    // position tells the error report which step was reached. temporaryId is above 0 while a
    // temporary database may exist, and CleanUpExportError drops that database by it.
    long position = 0;
    long temporaryId = 0;
    try {
        fs::create_directories(exports);
        // create_directory returns false for a folder that is already there, so files of another
        // run cannot get mixed into this archive.
        if (!fs::create_directory(work)) {
            throw Error(ErrorNumber::PathFileAccessError, "Sites", "the work folder exists already");
        }
        position = 2;
        auto files = Utility()->FileManagement();
        for (const SiteArchiveFolder& folder : kSiteArchiveFolders) {
            const std::string source = root + folder.folder + std::to_string(exportSiteId);
            if (fs::is_directory(source)) {
                files->GetFso().CopyFolder(source, work + "/" + folder.archiveName, true);
            }
        }
        position = 3;
        temporaryId = CopySiteDatabase(exportSiteId, 0, true);
        StopWhenVisitEnded(Stopped());
        // The master rows must be in the temporary database before SiteDump::Write runs, as the
        // dump is what carries them into the archive.
        ExportMasterData(exportSiteId, temporaryId);
        StopWhenVisitEnded(Stopped());
        fs::create_directory(work + "/data");
        auto db = SiteDb();
        platform::Connection* connection = db ? db->Conn() : nullptr;
        StopWhenVisitEnded(connection == nullptr);
        SiteDump::Write(*connection, "wq_" + std::to_string(temporaryId), work + "/data");
        db->ExecuteQuery("DROP DATABASE IF EXISTS wq_" + std::to_string(temporaryId) + ";");
        StopWhenVisitEnded(Stopped());
        // Cleared after the drop and the visit check: an exception before this line leaves the id
        // set, and the clean-up repeats the drop, which IF EXISTS allows.
        temporaryId = 0;
        position = 4;
        const long returnCode = files->ZipFolder(work, archive) ? kExportMade : kPackingFailed;
        position = 5;
        files->DeleteFolderByPath(work);
        position = 6;
        // A cancel is noticed here, after packing, so a cancelled export still runs through the
        // whole job before its archive is removed.
        if (features->GetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeExportSite, token) ==
            FeatureTaskStatusCancelled) {
            files->DeleteFileByPath(archive);
            features->DeleteFeatureTaskStatus(siteId, featureId, FeatureTaskTypeExportSite, token);
        } else {
            // The archive lives for one hour: made at 14:20, it is due for deletion at 15:20. The
            // deletion is scheduled before the status turns complete, so an archive reported as
            // finished already has its end set.
            files->ScheduleFileDeleteAt(archive, platform::DateAdd("h", 1, platform::Now()));
            features->SetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeExportSite, FeatureTaskStatusComplete,
                                           token, returnCode);
        }
        StopWhenVisitEnded(Stopped());
    } catch (const std::exception& caught) {
        // Error carries a number and a source of its own; other exceptions, such as those of
        // std::filesystem, are reported as InternalError with an empty source.
        const auto* error = dynamic_cast<const Error*>(&caught);
        if (Visit* reporting = Utility() ? Utility()->GetVisit() : nullptr) {
            reporting->ReportError("Sites", "Bg_ExportSite", "error during export", error ? error->Source() : "",
                                   std::to_string(error ? error->Number() : ErrorNumber::InternalError) + ": " +
                                       caught.what() + "; lErrorPos: " + std::to_string(position));
        }
        CleanUpExportError(siteId, featureId, temporaryId, token);
    }
}

// Called from the catch block of Bg_ExportSite, so it lets no exception out. A temporaryId of 0
// means that there is no database to drop. The row ends as complete with -999, so whoever watches
// the status sees the job end.
void Sites::CleanUpExportError(long siteId, long featureId, long temporaryId, std::string_view token) {
    if (token.empty() || !IsDashedGuid(token)) {
        return;
    }
    try {
        // The files go even when the visit has ended; the database and the row need its connection.
        const std::string exports = ExportsFolder(platform::Paths::WQPath());
        RemoveQuietly(exports + "/" + std::string(token));
        RemoveQuietly(exports + "/" + std::string(token) + ".zip");
        auto db = SiteDb();
        if (!db || Stopped()) {
            return;
        }
        if (temporaryId > 0) {
            db->ExecuteQuery2("DROP DATABASE IF EXISTS wq_" + std::to_string(temporaryId) + ";", false);
        }
        Utility()->Features()->SetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeExportSite,
                                                    FeatureTaskStatusComplete, token, kExportError);
    } catch (...) {
        // Silent: what is not done yet stays undone.
    }
}

// Recreates each master table in the temporary database under its wq_ name and copies the rows of
// the one site. It returns quietly when the visit ends; Bg_ExportSite checks for that right after
// the call.
void Sites::ExportMasterData(long exportSiteId, long temporaryId) {
    auto db = SiteDb();
    if (!db) {
        return;
    }
    const std::string temporary = "wq_" + std::to_string(temporaryId);
    const std::string site = std::to_string(exportSiteId);
    for (const MasterTable& table : kMasterTables) {
        const std::string name = table.name;
        std::string statement;
        if (auto create = db->GetByteArrSafeRs("SHOW CREATE TABLE wq_wendquill." + name + ";")) {
            if (!create->Eof()) {
                statement = create->FieldStringValByIdx(1);
            }
            create->CloseRs();
        }
        // The statement is the second column of SHOW CREATE TABLE, and the first match in it is
        // the table's own name: "CREATE TABLE `site`" becomes "CREATE TABLE `wq_site`".
        const std::size_t at = statement.find(name);
        if (Stopped() || at == std::string::npos) {
            return;
        }
        statement.insert(at, "wq_");
        db->ExecuteQuery_WithSiteId(temporaryId, statement);

        // Both lists name the same columns in the same order, as INSERT pairs them by position.
        // The t1 prefix is needed because accountid occurs in both joined tables and would be
        // ambiguous.
        std::string plain;
        std::string prefixed;
        if (auto columns = db->GetByteArrSafeRs("DESCRIBE wq_wendquill." + name + ";")) {
            for (; !columns->Eof(); columns->MoveNext()) {
                const std::string column = "`" + columns->FieldStringValByIdx(0) + "`";
                plain += (plain.empty() ? "" : ",") + column;
                prefixed += (prefixed.empty() ? "" : ",") + ("t1." + column);
            }
            columns->CloseRs();
        }
        if (Stopped() || plain.empty()) {
            return;
        }
        std::string copy = "INSERT INTO " + temporary + ".wq_" + name + "(" + plain + ") SELECT " + prefixed +
                           " FROM wq_wendquill." + name + " t1 ";
        // For accountinvoice and site 12 the statement ends in "INNER JOIN wq_wendquill.account t2
        // ON t1.accountid = t2.accountid WHERE t2.siteid = 12;", for domain in "WHERE t1.siteid =
        // 12;".
        if (table.joined) {
            copy += "INNER JOIN wq_wendquill." + std::string(table.joined) + " t2 ON t1." + table.joinColumn +
                    " = t2." + table.joinColumn + " WHERE t2.siteid = " + site + ";";
        } else {
            copy += "WHERE t1.siteid = " + site + ";";
        }
        db->ExecuteQuery(copy);
    }
}

} // namespace wq
