// Sites: importing a site archive as a new site below a parent site in the background; the master rows carried in
// its dump, and the reset of its webmaster user.

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/request/data/ByteArrSafeRs.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUpdater.h"
#include "core/request/visit/Visit.h"
#include "core/sites/RequestDocument.h"
#include "core/sites/Site.h"
#include "core/sites/SiteArchive.h"
#include "core/sites/SiteDump.h"
#include "core/sites/Sites.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/crypto/DataProtection.h"
#include "platform/scripting/Paths.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace wq {

namespace {

namespace fs = std::filesystem;

// Refusals are negative because a successful import stores the new site's id, which is above 0, in
// the same place. The codes up to the unpacking and folder checks arise before a site row exists;
// -5 and -6 arise after it, when RemoveFailedImport has to undo the work. -11 can come from either
// stage: from SiteDump::Check before the row, or from SiteDump::Load after it.
constexpr long kNoFile = -2;
constexpr long kNoData = -3;
constexpr long kNoWeb = -4;
constexpr long kNewerVersion = -5;
constexpr long kNoSiteRow = -6;
constexpr long kNotZip = -7;
constexpr long kNotUnpacked = -8;
constexpr long kParentRefused = -10;
constexpr long kDumpRefused = -11;
constexpr long kImportError = -999;

// The schedule rows an imported site keeps: the site-map, e-mail-form and mail-archive loads and the feature tasks
// that name nothing but the site's features. File and folder deletions (5, 6) name a path, optimisations (13) a
// table, which an archive must not choose.
constexpr std::string_view kImportedTaskTypes = "0,1,2,8,9,10";

// An archive waits here under its file name and is unpacked into a sibling folder of the same name
// without ".zip".
std::string ImportsFolder(const std::string& root) {
    return root + "/sites_secure/SiteImports";
}

// A bare file name: no folder separator, no "..".
bool IsBareFileName(std::string_view name) {
    // Bg_ImportSite and CleanUpImportError append the name to the imports folder and delete what
    // they find there, so it has to denote a direct child of that folder. Two dots are refused
    // anywhere in the name, which also rules out "a..b.zip".
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name != ".";
}

// Renames the folder, or copies it and removes the source where the two lie on different filesystems.
void MoveFolder(const fs::path& source, const fs::path& target) {
    // Any rename error leads to the copy, not just one about different filesystems. The source is
    // removed after the copy has returned; a copy that fails throws and leaves the source in
    // place.
    std::error_code error;
    fs::rename(source, target, error);
    if (error) {
        fs::copy(source, target, fs::copy_options::recursive);
        fs::remove_all(source);
    }
}

std::string Quoted(std::string_view name) {
    return "`" + std::string(name) + "`";
}

// The names of a comma list, each once.
std::vector<std::string> SplitList(std::string_view list) {
    // Empty pieces are dropped and the order is kept: "a,,b" gives a and b, and "" gives an empty
    // list. A name listed twice comes out twice.
    std::vector<std::string> names;
    for (const std::string& name : platform::Split(list, ",")) {
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

// The attribute of the XML element the text holds; "" when it is no element or has no such attribute.
std::string XmlAttributeOf(const std::string& xml, const char* attribute) {
    // Broken XML, a missing root and a missing attribute all end as "", so the caller cannot tell
    // them apart and needs no error handling of its own.
    auto dom = platform::XmlDocument::Create();
    if (!dom->loadXML(xml) || dom->parseError().errorCode != 0 || !dom->documentElement()) {
        return {};
    }
    return dom->documentElement()->getAttribute(attribute).value_or("");
}

// Empties (or deletes the row of) every listed secret of the imported site that is protected text and does not open
// under this installation's key; one UPDATE or DELETE per row, naming the row and the old value. The features of
// those rows, for the report (each once, ascending).
std::set<long> ClearForeignSecrets(DB& db, Databases& databases, const std::string& database) {
    // Whether a secret is foreign is found out by trying to open it: the Error thrown by Unprotect
    // marks the row for clearing. Text that is not protected, and text that opens, stays as it is.
    const platform::DataProtection protection;
    const auto quoted = [](const std::string& text) { return "'" + Common::SqlEscape(platform::Variant(text)) + "'"; };
    std::set<long> features;
    for (const SiteArchiveSecret& secret : kSiteArchiveSecrets) {
        if (!databases.TableExists(database, secret.table, &db)) {
            continue;
        }
        // A table of an older shape without the secret's column (or the row's feature column) holds no such secret.
        const std::string table = database + "." + secret.table;
        // featureColumn may be a plain column or an SQL expression. A "(" marks the expression,
        // which cannot be looked up as a column and so skips that check. The text "<database>" in
        // it is replaced further down by the imported database's name.
        const bool plainFeatureColumn = std::string_view(secret.featureColumn).find('(') == std::string_view::npos;
        if (!databases.ColumnExists(table, secret.column, &db) ||
            (plainFeatureColumn && !databases.ColumnExists(table, secret.featureColumn, &db))) {
            continue;
        }
        const std::vector<std::string> keys = SplitList(secret.rowColumns);
        const std::string featureColumn = platform::Replace(secret.featureColumn, "<database>", database);
        std::string select = "SELECT " + featureColumn + " AS wq_feature, " + secret.column;
        for (const std::string& key : keys) {
            select += ", " + key;
        }
        select += " FROM " + database + "." + secret.table + " WHERE " + secret.column + " <> ''";
        if (*secret.condition != '\0') {
            select += " AND " + std::string(secret.condition);
        }
        struct Row {
            long feature;
            std::string value;
            std::vector<std::string> keys;
        };
        // The rows are read out completely before the first change, so no UPDATE or DELETE runs
        // while the result over the same table is still being walked.
        std::vector<Row> rows;
        auto rs = db.RunQuery(select + ";");
        StopWhenVisitEnded(!rs);
        for (; !rs->Eof(); rs->MoveNext()) {
            auto& f = rs->Fields();
            Row row{FieldLong(f["wq_feature"]), FieldText(f[secret.column]), {}};
            for (const std::string& key : keys) {
                row.keys.push_back(FieldText(f[key]));
            }
            rows.push_back(std::move(row));
        }
        for (const Row& row : rows) {
            // With xmlAttribute set, the column holds an XML element and the secret is one
            // attribute of it. row.value keeps the whole column text, because the WHERE clause
            // below compares against that and not against the attribute.
            const std::string secretText =
                *secret.xmlAttribute == '\0' ? row.value : XmlAttributeOf(row.value, secret.xmlAttribute);
            if (!platform::DataProtection::IsProtectedText(secretText)) {
                continue;
            }
            try {
                (void)protection.Unprotect(secretText);
                // Reached when Unprotect did not throw: the secret opens with this installation's
                // key and the row is left alone.
                continue;
            } catch (const Error&) {
                // made under another key (or damaged): it cannot be used here
            }
            // Names the row as it was read. For a secret column pw with the value X and a row
            // column userid of 7 it begins " WHERE pw = 'X' AND userid = '7'". A row whose value
            // has changed since then no longer matches.
            std::string where = " WHERE " + std::string(secret.column) + " = " + quoted(row.value);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                where += " AND " + keys[i] + " = " + quoted(row.keys[i]);
            }
            if (secret.condition[0] != '\0') {
                where += " AND " + std::string(secret.condition);
            }
            const std::string table = database + "." + secret.table;
            // ExecuteQuery reports failure by a negative result. It is treated like an ended
            // visit, so the import does not go on with a secret that could not be cleared.
            StopWhenVisitEnded(db.ExecuteQuery(secret.deleteRow ? "DELETE FROM " + table + where + ";"
                                                                : "UPDATE " + table + " SET " + secret.column +
                                                                      " = ''" + where + ";") < 0);
            if (row.feature > 0) {
                features.insert(row.feature); // a temporary event part belongs to no feature yet
            }
        }
    }
    return features;
}

} // namespace

// Picks the name under which an archive is to be put into the imports folder, where Bg_ImportSite
// looks for it. An error in creating the folder is ignored here. The result is empty when no GUID
// could be made, so callers have to test for that.
std::string Sites::GetImportZipFileName() {
    const std::string guid = GetGUID(true);
    if (Visit* visit = Utility() ? Utility()->GetVisit() : nullptr) {
        std::error_code ignored;
        fs::create_directories(ImportsFolder(visit->WQPath()), ignored);
    }
    return guid.empty() ? std::string() : guid + ".zip";
}

// parentSiteUserId also carries the kind of import: Bg_ImportSite reads -1 as a template and -2 as
// a deleted site. The file name is read back there as the text of the request's root element.
std::string Sites::ImportSite(long featureId, long parentSiteId, long parentSiteUserId, std::string_view zipFile) {
    return QueueJob(
        featureId, FeatureTaskTypeImportSite, "ImportSite",
        {{"ParentSiteId", std::to_string(parentSiteId)}, {"ParentSiteUserId", std::to_string(parentSiteUserId)}},
        zipFile);
}

// Works in three stretches: checks of the archive before the new site exists; then a new site row
// with its database, folders and master rows; then secrets, users and bindings before the site
// leaves its transaction. code is 0 or a refusal during the checks and the new site's id from
// InsertSiteRow on, until a later refusal replaces it. It runs from the requested status alone, so
// a repeated request for a running or finished token returns at once.
void Sites::Bg_ImportSite(platform::XmlDocument& request) {
    const long siteId = RequestLong(request, "SiteId");
    const long featureId = RequestLong(request, "FeatureId");
    const long parentSiteId = RequestLong(request, "ParentSiteId");
    const long requestedUserId = RequestLong(request, "ParentSiteUserId");
    const std::string token = RequestText(request, "Token");
    const auto root = request.documentElement();
    const std::string fileName = root ? root->text() : std::string();
    // -1 and -2 are kinds of import and not users, so both become user 0 below. A value such as 42
    // is kept as the user's id and gives an ordinary import.
    const bool isTemplate = requestedUserId == -1;
    const bool isDeleted = requestedUserId == -2;
    const long parentSiteUserId = requestedUserId < 0 ? 0 : requestedUserId;

    auto features = Utility() ? Utility()->Features() : nullptr;
    if (!features || Stopped() ||
        features->GetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeImportSite, token) !=
            FeatureTaskStatusRequested) {
        return;
    }
    features->SetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeImportSite, FeatureTaskStatusRunning, token, 0);
    if (Stopped()) {
        return;
    }
    // Stores the job's end: a refusal code or the new site's id. Once the visit has ended it does
    // nothing.
    const auto complete = [&](long code) {
        if (!Stopped()) {
            features->SetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeImportSite, FeatureTaskStatusComplete,
                                           token, code);
        }
    };

    Visit* visit = Utility()->GetVisit();
    const std::string wqPath = visit->WQPath();
    const std::string imports = ImportsFolder(wqPath);
    const std::string archive = imports + "/" + fileName;
    // "3F2A.zip" unpacks into "3F2A". A name of four characters or fewer, such as ".zip" itself,
    // gives an empty path, which is refused below as kNotZip.
    const std::string work = fileName.size() > 4 ? imports + "/" + fileName.substr(0, fileName.size() - 4) : "";
    auto files = Utility()->FileManagement();

    // The archive's checks, in order; the archive goes after them whatever they found.
    std::error_code status;
    // symlink_status does not follow links, so a symbolic link is not a regular file here and
    // counts as no file. With the error_code overload a missing file leads to this branch as well,
    // instead of an exception.
    if (!IsBareFileName(fileName) || !fs::is_regular_file(fs::symlink_status(archive, status))) {
        complete(kNoFile);
        return;
    }
    long code = 0;
    std::vector<SiteDumpTable> tables;
    // The first failing test decides the code. The question whether a site may be created below
    // the parent comes before any unpacking, and the tests for data and web look into the folder
    // that UnzipToNewFolder has just made.
    if (siteId < 1 || parentSiteId < 1 || !MayCreateBelow(parentSiteId, parentSiteUserId, siteId)) {
        code = kParentRefused;
    } else if (!fileName.ends_with(".zip") || work.empty() || work == imports + "/") {
        code = kNotZip;
    } else if (!files->UnzipToNewFolder(archive, work)) {
        code = kNotUnpacked;
    } else if (!fs::is_directory(work + "/data")) {
        code = kNoData;
    } else if (!fs::is_directory(work + "/web")) {
        code = kNoWeb;
    } else {
        // Nothing of the dump reaches the server before all of it has been checked.
        try {
            // The result is kept because SiteDump::Load later works from these checked tables.
            tables = SiteDump::Check(work + "/data");
        } catch (const std::exception& refused) {
            // A data folder that cannot even be read is refused as well.
            visit->ReportError("Sites", "Bg_ImportSite", std::string("site archive refused: ") + refused.what());
            RemoveQuietly(work);
            code = kDumpRefused;
        }
    }
    files->DeleteFileByPath(archive);
    // When the visit has ended without a refusal, code is still 0, and complete then stores
    // nothing.
    if (code != 0 || Stopped()) {
        complete(code);
        return;
    }

    long position = 0;
    std::shared_ptr<platform::XmlDocument> domains;
    try {
        // The row has to come first, because its id names everything that follows: the database
        // wq_<id> and the site's folders. The name "[import]" stands in the row until
        // ImportIntoRow writes the one from the archive.
        code = InsertSiteRow(parentSiteId, parentSiteUserId, "[import]", platform::Date::FromParts(3000, 1, 1), 0,
                             isTemplate, isDeleted, false);
        StopWhenVisitEnded(Stopped() || code <= 0);
        const long newId = code;
        const std::string id = std::to_string(newId);
        const std::string database = "wq_" + id;
        auto db = SiteDb();
        StopWhenVisitEnded(!db);

        // The database from the dump, then the folders.
        db->ExecuteQuery("CREATE DATABASE " + database + ";");
        platform::Connection* connection = db->Conn();
        // The connection is dereferenced in the next step, so the import must not get past this
        // line with a null one.
        StopWhenVisitEnded(Stopped() || connection == nullptr);
        try {
            SiteDump::Load(*connection, database, tables);
        } catch (const SiteDumpRefused& refused) {
            visit->ReportError("Sites", "Bg_ImportSite", "site archive refused: " + refused.Description());
            code = kDumpRefused;
        }
        // The dump has been loaded or refused by now, so its files are no longer needed whichever
        // way the import goes on.
        RemoveQuietly(work + "/data");
        if (code > 0) {
            for (const SiteArchiveFolder& folder : kSiteArchiveFolders) {
                const std::string source = work + "/" + folder.archiveName;
                if (!fs::is_directory(source)) {
                    continue;
                }
                const std::string target = wqPath + folder.folder + id;
                // A folder left under the same id has to go first: a rename onto a folder with
                // content fails, and the copy that follows would mix old files with new ones. The
                // parent folder is created because a rename does not make it.
                RemoveQuietly(target);
                fs::create_directories(fs::path(target).parent_path());
                MoveFolder(source, target);
            }

            // The version the archive was made with.
            position = 1;
            double version = 0;
            // Asking for the table first turns a dump without wq_site into the code -6 instead of
            // a failing query. A wq_site without a row gets the same code.
            if (!Utility()->DataBases()->TableExists(database, "wq_site", db.get())) {
                code = kNoSiteRow;
            } else {
                auto rs = db->RunQuery("SELECT version FROM " + database + ".wq_site;");
                StopWhenVisitEnded(!rs);
                if (rs->Eof()) {
                    code = kNoSiteRow;
                } else {
                    version = platform::CDbl(rs->Fields()["version"].Value());
                    // The import can bring an older site up to date but not take a newer one back.
                    // With version 12 installed, an archive of 13 is refused with -5, one of 12 is
                    // taken as it is, and one of 11 is updated in ImportIntoRow.
                    if (version > Utility()->Installation()->Version()) {
                        code = kNewerVersion;
                    }
                }
            }
            if (code > 0) {
                domains = ImportIntoRow(newId, version, position);
            }
        }
        // Refusals found after the row was made end here. RemoveFailedImport takes the new id, as
        // code no longer holds it.
        if (code < 0) {
            RemoveFailedImport(newId);
            RemoveQuietly(work);
            complete(code);
            return;
        }

        // Secrets protected under another installation's key cannot be used here: they are emptied and the
        // features that need them named once.
        const std::set<long> needSecrets = ClearForeignSecrets(*db, *Utility()->DataBases(), database);
        StopWhenVisitEnded(Stopped());
        // One report names all affected features. The set is sorted, so features 9 and 4 are
        // listed as "4, 9".
        if (!needSecrets.empty()) {
            std::string list;
            for (const long feature : needSecrets) {
                list += (list.empty() ? "" : ", ") + std::to_string(feature);
            }
            visit->ReportError("Sites", "Bg_ImportSite",
                               "site " + id + ": enter the secrets of features " + list +
                                   " again; they were protected under another installation's key");
        }

        // Follows ImportIntoRow, so the user tables of an older site have been through the update
        // before they are queried and changed.
        ResetImportedSiteUsers(parentSiteId, parentSiteUserId, newId);
        StopWhenVisitEnded(Stopped());
        auto site = GetSite(newId);
        if (!isDeleted) {
            site->OpenFirstBillingPeriod();
        }
        // A template is granted to its parent site. Its groups are emptied after
        // ResetImportedSiteUsers has added the parent's users, so the emptying works on the final
        // members.
        if (isTemplate) {
            SetGrant(parentSiteId, 0, SiteGrantSiteTemplate, newId, true, false);
            Utility()->UserGroups()->EmptyOwnerAndResellerGroups(newId);
        }
        StopWhenVisitEnded(Stopped());
        // The archive's bindings are asked for as the site's own update request; what is bound elsewhere stays out.
        if (domains) {
            site->UpdateServerBindings(domains->xml());
        }
        site->ShutDown();
        QueueWebServerUpdate(newId, "CreateAncestorVirtuals");
        StopWhenVisitEnded(Stopped());
        // ImportIntoRow uses the positions 2 to 8; 100 and 101 mark the closing steps, so the
        // report tells the two stretches apart.
        position = 100;
        Bg_TakeSiteOutOfTransaction(newId, true, isTemplate);
        StopWhenVisitEnded(Stopped());
        position = 101;
        files->DeleteFolderByPath(work);
        // Stored last, after the site has left its transaction, so whoever reads a positive result
        // finds the import finished.
        complete(newId);
    } catch (const std::exception& caught) {
        const auto* error = dynamic_cast<const Error*>(&caught);
        // The utility and the visit are asked for again, because an ended visit is one of the
        // reasons for arriving here.
        if (Visit* reporting = Utility() ? Utility()->GetVisit() : nullptr) {
            reporting->ReportError(
                "Sites", "Bg_ImportSite",
                "error during import; lPos: " + std::to_string(position) + "; lTemp: " + std::to_string(code),
                error ? error->Source() : "",
                std::to_string(error ? error->Number() : ErrorNumber::InternalError) + ": " + caught.what() + ";");
        }
        // If InsertSiteRow gave no id, code is not positive, and RemoveFailedImport then returns
        // without touching a database or a row.
        CleanUpImportError(siteId, featureId, code, token, fileName);
    }
}

// Moves the master data the archive carries out of the imported database: wq_site goes into the
// row made before, and the other tables go through ImportMasterRows. position is a reference so
// that the caller's error report can name the step reached. The result is the request for the
// site's domains, or null when there are none.
std::shared_ptr<platform::XmlDocument> Sites::ImportIntoRow(long newId, double version, long& position) {
    auto db = SiteDb();
    StopWhenVisitEnded(!db);
    const std::string id = std::to_string(newId);
    const std::string database = "wq_" + id;
    const bool older = version < Utility()->Installation()->Version();
    const auto updater = [&] {
        auto component = Utility()->GetVisit()->CreateUpdater();
        if (!component) {
            throw Error(ErrorNumber::CannotCreateObject, "Sites", "The update component could not be made.");
        }
        return component;
    };
    // An older site is updated in two parts around the copying: UpdateImportMasterData before the
    // wq_ copies are read, and UpdateSite after their rows have reached the master tables. With
    // equal versions both are skipped.
    if (older) {
        position = 2;
        updater()->UpdateImportMasterData(newId, version);
        StopWhenVisitEnded(Stopped());
    }
    position = 3;
    auto rs = db->RunQuery("SELECT siteid, sitename, description, previewimage, logonfeatureid, layoutfeatureid, "
                           "sitemanagerfeatureid, sitefeatureid, defaultfeatureid, version, querycachettl FROM " +
                           database + ".wq_site;");
    // The fields are read right below, so an ended visit and an empty wq_site both have to stop
    // the import here.
    StopWhenVisitEnded(!rs || rs->Eof());
    auto& f = rs->Fields();
    auto builder = Utility()->DataBases()->GetInsertUpdateQueryBuilder();
    builder->AddStringUpdateParam("sitename", FieldText(f["sitename"]));
    builder->AddStringUpdateParam("description", FieldText(f["description"]));
    for (const char* column : {"logonfeatureid", "layoutfeatureid", "sitemanagerfeatureid", "sitefeatureid",
                               "defaultfeatureid", "querycachettl"}) {
        builder->AddLongUpdateParam(column, FieldLong(f[column]));
    }
    position = 4;
    // The preview image's path contains the old site's id as a folder. With old id 12 and new id
    // 57, "/x/12/a.png" becomes "/x/57/a.png". The slashes on both sides keep the 12 in "/112/"
    // from being replaced.
    const std::string oldId = "/" + std::to_string(FieldLong(f["siteid"])) + "/";
    position = 5;
    builder->AddStringUpdateParam("previewimage",
                                  platform::Replace(FieldText(f["previewimage"]), oldId, "/" + id + "/"));
    builder->TableName("wq_wendquill.site");
    // An update, because InsertSiteRow has already made the row; the id inside the archive is not
    // taken over.
    builder->WhereClause("siteid = " + id);
    builder->ExecuteUpdateQuery(*db);
    builder->ShutDown();
    StopWhenVisitEnded(Stopped());
    position = 6;
    auto domains = ImportMasterRows(newId);
    StopWhenVisitEnded(Stopped());
    if (older) {
        position = 7;
        auto component = updater();
        component->UpdateSite(newId, version);
        component->ShutDown();
        StopWhenVisitEnded(Stopped());
    }
    // wq_site is a copy for the transport and does not stay in the site's database. It goes after
    // UpdateSite has run, while ImportMasterRows has already dropped the other copies.
    db->ExecuteQuery("DROP TABLE " + database + ".wq_site;");
    position = 8;
    StopWhenVisitEnded(Stopped());
    return domains;
}

// Schedule and account rows are inserted into the master tables under the new site's id. Domains
// are not: they come back as an update request, which Bg_ImportSite passes to
// UpdateServerBindings. Null means either no domains or an ended visit, so the caller checks the
// visit after the call.
std::shared_ptr<platform::XmlDocument> Sites::ImportMasterRows(long newSiteId) {
    auto db = SiteDb();
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return nullptr;
    }
    const std::string id = std::to_string(newSiteId);
    const std::string database = "wq_" + id;
    const auto has = [&](const char* table) { return databases->TableExists(database, table, db.get()); };
    // The master table's own columns that the imported copy has too, but the excluded ones, back-quoted.
    const auto shared = [&](const std::string& master, const std::string& copy, std::string_view excluded) {
        // Naming just the columns both tables have lets a copy with extra or missing columns still
        // be inserted. Names are compared without regard to case and written as the master table
        // spells them: master a,b,c with c excluded and a copy B,C,D give "`b`".
        const std::vector<std::string> own = SplitList(GetColumnListExcept(master, excluded));
        std::set<std::string> carried;
        for (const std::string& name : SplitList(GetColumnListExcept(copy, ""))) {
            carried.insert(platform::LCase(name));
        }
        std::string list;
        for (const std::string& name : own) {
            if (carried.contains(platform::LCase(name))) {
                list += (list.empty() ? "" : ",") + Quoted(name);
            }
        }
        return list;
    };

    // Domains: the elements of the site's update request.
    std::shared_ptr<platform::XmlDocument> domains;
    if (has("wq_domain")) {
        auto doc = platform::XmlDocument::Create();
        auto root = doc->appendChild(doc->createElement("WebServerUpdate"));
        root->setAttribute("SiteId", newSiteId);
        root->setAttribute("Type", "Update");
        auto list = root->appendChild(doc->createElement("Domains"));
        long count = 0;
        for (auto rs = db->RunQuery("SELECT * FROM " + database + ".wq_domain;"); rs && !rs->Eof(); rs->MoveNext()) {
            auto& f = rs->Fields();
            auto domain = list->appendChild(doc->createElement("Domain"));
            domain->text(FieldText(f["domainname"]));
            domain->setAttribute("IpAddress", FieldText(f["ipaddress"]));
            domain->setAttribute("TcpPort", FieldLong(f["tcpport"]));
            // The flags can be stored as -1 for true, and the request takes 1: labs turns -1 into
            // 1 and leaves 0 as it is.
            domain->setAttribute("DefaultDomain", std::labs(FieldLong(f["defaultdomain"])));
            domain->setAttribute("RedirectToDefault", std::labs(FieldLong(f["redirecttodefault"])));
            domain->setAttribute("placeholder", std::labs(FieldLong(f["placeholder"])));
            ++count;
        }
        db->ExecuteQuery("DROP TABLE " + database + ".wq_domain;");
        // An empty wq_domain leaves the result null, so the caller sends no request for bindings.
        if (count > 0) {
            domains = doc;
        }
    }
    if (Stopped()) {
        return nullptr;
    }

    if (has("wq_schedule")) {
        // siteid is left out of the shared columns because the statement below appends it with the
        // new site's id as a constant.
        const std::string columns = shared("wq_wendquill.schedule", database + ".wq_schedule", "siteid");
        if (!columns.empty()) {
            // kImportedTaskTypes goes into the IN list as it stands, so it has to remain a comma
            // list of numbers. A row of type 5, for instance, is not copied and disappears with
            // the dropped table.
            db->ExecuteQuery("INSERT INTO wq_wendquill.schedule(" + columns + ",siteid) SELECT " + columns + "," + id +
                             " FROM " + database + ".wq_schedule WHERE tasktype IN (" +
                             std::string(kImportedTaskTypes) + ");");
        }
        db->ExecuteQuery("DROP TABLE " + database + ".wq_schedule;");
    }

    if (has("wq_account")) {
        // accountid is excluded so that the master table gives each account a new id; the old one
        // could already belong to another site's account.
        const std::string accountColumns = shared("wq_wendquill.account", database + ".wq_account", "accountid,siteid");
        // The invoice and payment columns are the same for each account, so they are worked out
        // once before the loop. An empty list, from a missing table or from no shared columns,
        // skips the insert below.
        const std::string invoiceColumns =
            has("wq_accountinvoice")
                ? shared("wq_wendquill.accountinvoice", database + ".wq_accountinvoice", "accountinvoiceid,accountid")
                : "";
        const std::string paymentColumns =
            has("wq_accountpayment")
                ? shared("wq_wendquill.accountpayment", database + ".wq_accountpayment", "accountpaymentid,accountid")
                : "";
        // The ids are collected first, so the inserts below do not run while this result is still
        // open.
        std::vector<long> accounts;
        for (auto rs = db->RunQuery("SELECT accountid FROM " + database + ".wq_account;"); rs && !rs->Eof();
             rs->MoveNext()) {
            accounts.push_back(FieldLong(rs->Fields()["accountid"]));
        }
        for (const long account : accounts) {
            if (Stopped()) {
                return nullptr;
            }
            const std::string old = std::to_string(account);
            // Accounts are copied one at a time, because the invoices and payments of each need
            // its new id. Without shared columns the commas drop out as well, leaving "(siteid)
            // SELECT 57" for a new site 57.
            db->ExecuteQuery("INSERT INTO wq_wendquill.account(" + accountColumns +
                             (accountColumns.empty() ? "" : ",") + "siteid) SELECT " + accountColumns +
                             (accountColumns.empty() ? "" : ",") + id + " FROM " + database +
                             ".wq_account WHERE accountid = " + old + ";");
            // Has to follow the account's insert directly, as the inserts below would change the
            // last id. If old account 8 became 31, the invoices and payments with accountid 8 are
            // inserted with 31.
            const std::string added = std::to_string(db->GetLastInsertId());
            for (const auto& [table, columns] :
                 {std::pair<std::string, const std::string*>{"accountinvoice", &invoiceColumns},
                  {"accountpayment", &paymentColumns}}) {
                if (!columns->empty()) {
                    db->ExecuteQuery("INSERT INTO wq_wendquill." + table + "(" + *columns + ",accountid) SELECT " +
                                     *columns + "," + added + " FROM " + database + ".wq_" + table +
                                     " WHERE accountid = " + old + ";");
                }
            }
        }
    }
    // Outside the block above, so invoice and payment copies go even when the dump has no
    // wq_account. IF EXISTS covers the missing ones.
    for (const char* table : {"wq_account", "wq_accountinvoice", "wq_accountpayment"}) {
        db->ExecuteQuery("DROP TABLE IF EXISTS " + database + "." + table + ";");
    }
    return Stopped() ? nullptr : domains;
}

// Gives the names in the table's own order, joined by commas and without back-quotes. Excluded
// names must match exactly, case included. Without a connection or a result from DESCRIBE the list
// is empty, which ImportMasterRows takes as nothing to copy.
std::string Sites::GetColumnListExcept(std::string_view table, std::string_view excluded) {
    auto db = SiteDb();
    if (!db) {
        return {};
    }
    const std::vector<std::string> left = SplitList(excluded);
    std::string list;
    if (auto rs = db->GetByteArrSafeRs("DESCRIBE " + std::string(table) + ";")) {
        for (; !rs->Eof(); rs->MoveNext()) {
            const std::string name = rs->FieldStringValByIdx(0);
            if (std::find(left.begin(), left.end(), name) == left.end()) {
                list += (list.empty() ? "" : ",") + name;
            }
        }
        rs->CloseRs();
    }
    return list;
}

// Gives the imported site this installation's webmaster log-in and adds the parent site's users.
// When no user is in the webmaster group the query gives its default of 0; the log-in part is then
// skipped, but the parent's users are still added.
void Sites::ResetImportedSiteUsers(long parentSiteId, long parentSiteUserId, long newSiteId) {
    auto db = SiteDb();
    if (!db || Stopped()) {
        return;
    }
    const std::string n = "wq_" + std::to_string(newSiteId);
    const long userId = Utility()->DataBases()->GetLongFromQuery(
        "SELECT s.userid FROM " + n + ".security s INNER JOIN " + n + ".usergroup ug ON s.userid = ug.userid " +
            "INNER JOIN " + n + ".group_table gt ON ug.groupid = gt.groupid WHERE gt.groupname = 'webmaster';",
        "userid", db.get(), 0);
    if (userId > 0) {
        // The installation's webmaster log-in, its hash copied as stored. An archive carries no other user of that
        // name (the export blanks it); one that does would offer a second webmaster log-in with a password of the
        // archive's choosing, so such a user is blanked as the export blanks it.
        auto installation = Utility()->Installation();
        const std::string name = Common::SqlEscape(platform::Variant(installation->WebmasterUsername()));
        const std::string id = std::to_string(userId);
        // Runs before the name is given to the webmaster. It leaves out that user's own row, which
        // may carry the name already.
        db->ExecuteQuery("UPDATE " + n + ".security SET username = '', password = '' WHERE username = '" + name +
                         "' AND userid <> " + id + ";");
        db->ExecuteQuery("UPDATE " + n + ".security SET username = '" + name + "', password = '" +
                         Common::SqlEscape(platform::Variant(installation->WebmasterPassword())) +
                         "' WHERE userid = " + id + ";");
    }
    if (Stopped()) {
        return;
    }
    auto users = Utility()->Users();
    auto owner = users->GetFirstUserInGroup(parentSiteId, "owner");
    std::shared_ptr<User> owningUser;
    // Template and deleted imports arrive with user 0, so owningUser stays null and
    // AddParentUsersToSite receives a null pointer for it. The shared pointers keep both users
    // alive during that call.
    if (parentSiteUserId > 0) {
        owningUser = users->GetUser(parentSiteId, parentSiteUserId, "", "");
    }
    AddParentUsersToSite(newSiteId, owner.get(), owningUser.get());
}

void Sites::ResetSiteWebmasterUser(long parentSiteId, long parentSiteUserId, long newSiteId) {
    ResetImportedSiteUsers(parentSiteId, parentSiteUserId, newSiteId);
}

// Undoes an import at whatever step it broke off: IF EXISTS and the WHERE clauses allow for parts
// that were never made. An id of 0 or less means that there is no site row, so nothing is removed.
// Database errors need the visit's connection to be handled, so an ended visit returns at the top.
void Sites::RemoveFailedImport(long newSiteId) {
    auto db = SiteDb();
    if (!db || Stopped() || newSiteId <= 0) {
        return;
    }
    const std::string id = std::to_string(newSiteId);
    db->ExecuteQuery2("DROP DATABASE IF EXISTS wq_" + id + ";", false);
    const std::string wqPath = platform::Paths::WQPath();
    for (const SiteArchiveFolder& folder : kSiteArchiveFolders) {
        RemoveQuietly(wqPath + folder.folder + id);
    }
    // The master rows the import had made go with it; the row stays, out of the lists for good.
    for (const std::string& statement :
         {"DELETE FROM wq_wendquill.schedule WHERE siteid = " + id + ";",
          "DELETE i FROM wq_wendquill.accountinvoice i INNER JOIN wq_wendquill.account a ON i.accountid = a.accountid "
          "WHERE a.siteid = " +
              id + ";",
          "DELETE p FROM wq_wendquill.accountpayment p INNER JOIN wq_wendquill.account a ON p.accountid = a.accountid "
          "WHERE a.siteid = " +
              id + ";",
          "DELETE FROM wq_wendquill.account WHERE siteid = " + id + ";",
          "UPDATE wq_wendquill.site SET deleted = -1, harddeleted = -1, transaction = 0 WHERE siteid = " + id + ";"}) {
        // The order of the statements counts: invoices and payments are found through their
        // accounts' rows, so the accounts may go after them and not before.
        db->ExecuteQuery(statement);
        if (Stopped()) {
            return;
        }
    }
}

// Called from the catch block of Bg_ImportSite, so its own exceptions are reported and not passed
// on. The files come first because they need no connection, then the site, then the status, which
// ends as complete with -999. A file name that is empty or not bare leaves the files untouched.
void Sites::CleanUpImportError(long siteId, long featureId, long newSiteId, std::string_view token,
                               std::string_view fileName) {
    try {
        if (!token.empty() && IsBareFileName(fileName)) {
            const std::string imports = ImportsFolder(platform::Paths::WQPath());
            RemoveQuietly(imports + "/" + std::string(fileName));
            // Cuts the last four characters just as Bg_ImportSite does to name its work folder;
            // the two have to stay alike, or the unpacked files would remain.
            if (fileName.size() > 4) {
                RemoveQuietly(imports + "/" + std::string(fileName.substr(0, fileName.size() - 4)));
            }
        }
        RemoveFailedImport(newSiteId);
        if (Utility() && !Stopped()) {
            Utility()->Features()->SetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeImportSite,
                                                        FeatureTaskStatusComplete, token, kImportError);
        }
    } catch (const std::exception& caught) {
        const auto* error = dynamic_cast<const Error*>(&caught);
        if (Visit* visit = Utility() ? Utility()->GetVisit() : nullptr) {
            visit->ReportError("Sites", "CleanUpImportError", "", error ? error->Source() : "",
                               std::to_string(error ? error->Number() : ErrorNumber::InternalError) + ": " +
                                   caught.what() + ";");
        }
    }
}

} // namespace wq
