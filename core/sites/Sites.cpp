#include "core/sites/Sites.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/request/data/ByteArrSafeRs.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/installation/Installation.h"
#include "core/request/installation/OSVersion.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/sites/SiteSchema.h"
#include "core/users/UserGroups.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/os/Guid.h"

#include <cstdint>
#include <limits>

namespace wq {

namespace {

// Whether a listed site is suspended for any reason but a background transaction.
constexpr const char* kCurrentlySuspended =
    "(s.suspended OR s.autosuspended OR s.upstreamautosuspended OR s.expirydate < NOW()) AS currentlysuspended";

std::string DatabaseName(long siteId) {
    return "wq_" + std::to_string(siteId);
}

// INSERT ... SELECT of every column of the source table by name, ids included.
void CopyTableRows(DB& db, long sourceSiteId, long targetSiteId, std::string_view tableName) {
    const std::string source = DatabaseName(sourceSiteId) + "." + std::string(tableName);
    const std::string target = DatabaseName(targetSiteId) + "." + std::string(tableName);
    auto columns = db.GetByteArrSafeRs("DESCRIBE " + source);
    if (!columns) {
        return;
    }
    std::string list;
    while (!columns->Eof()) {
        if (!list.empty()) {
            list += ",";
        }
        list += columns->FieldStringValByIdx(0);
        columns->MoveNext();
    }
    if (!list.empty()) {
        db.ExecuteQuery("INSERT INTO " + target + "(" + list + ") SELECT " + list + " FROM " + source);
    }
    columns->CloseRs();
}

} // namespace

std::string Sites::GetGUID(bool insertDashes) {
    try {
        const auto guid = platform::Guid::New();
        return insertDashes ? guid.Text() : guid.Compact();
    } catch (const Error&) {
        return {};
    }
}

bool Sites::GetSingleServerOs() {
    return !OSVersion().SupportsMultipleServers();
}

void Sites::PurgeTemplateUsers() {
    auto rs = RunQuery("SELECT siteid FROM wq_wendquill.site WHERE deleted = 0 AND template = -1;");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto userGroups = Utility() ? Utility()->UserGroups() : nullptr;
        if (!userGroups) {
            return; // a failed statement has ended the visit
        }
        userGroups->EmptyOwnerAndResellerGroups(FieldLong(rs->Fields()["siteid"]));
    }
}

std::string Sites::GetUsersChildSiteList(long parentSiteId, long parentSiteUserId) {
    auto db = SiteDb();
    if (!db) {
        return {};
    }
    return Utility()->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT siteid FROM wq_wendquill.site WHERE parentsiteid=" + std::to_string(parentSiteId) +
            " AND parentsiteuserid=" + std::to_string(parentSiteUserId) + ";",
        "siteid", db.get());
}

std::shared_ptr<Site> Sites::GetSite(long siteId) {
    auto site = std::make_shared<Site>();
    site->Configure(Utility(), siteId);
    return site;
}

std::shared_ptr<platform::Recordset> Sites::GetUserSiteRs(long siteId) {
    const std::string id = std::to_string(siteId);
    return RunQuery(
        "SELECT DISTINCT u.userid, u.firstname, u.lastname, u.username, s.siteid, s.sitename, s.sitemanagerfeatureid, "
        "s.sitestarted, s.template, s.deleted, " +
        std::string(kCurrentlySuspended) +
        ", cs.siteid IS NOT NULL AS haschildsite FROM wq_wendquill.site s INNER JOIN wq_" + id +
        ".security u ON s.parentsiteuserid = u.userid LEFT JOIN wq_wendquill.site cs ON s.siteid = cs.parentsiteid AND "
        "cs.harddeleted = 0 WHERE s.parentsiteid = " +
        id + " AND s.deleted = 0 AND s.transaction = 0 ORDER BY u.firstname, u.lastname, u.username, s.sitename;");
}

std::shared_ptr<platform::Recordset> Sites::GetRecycleSiteRs(long siteId) {
    return RunQuery("SELECT s.siteid, s.sitename, s.sitestarted, s.template, s.deleted, " +
                    std::string(kCurrentlySuspended) +
                    " FROM wq_wendquill.site s WHERE s.parentsiteid = " + std::to_string(siteId) +
                    " AND s.deleted = -1 AND s.harddeleted = 0 AND transaction = 0 ORDER BY s.sitename;");
}

std::shared_ptr<platform::Recordset> Sites::GetTemplateSiteRs(long siteId) {
    return RunQuery("SELECT s.siteid, s.sitename, s.sitestarted, " + std::string(kCurrentlySuspended) +
                    " FROM wq_wendquill.site s WHERE s.parentsiteid = " + std::to_string(siteId) +
                    " AND s.template = -1 AND s.deleted = 0 AND s.harddeleted = 0  AND s.transaction = 0 "
                    "ORDER BY s.sitename;");
}

long Sites::GetSiteId(std::string_view ipAddress, long port, std::string_view domainName) {
    auto db = SiteDb();
    if (!db) {
        return 0;
    }
    return Utility()->DataBases()->GetLongFromQuery(
        "SELECT siteid FROM wq_wendquill.domain WHERE domainname = '" +
            Common::SqlEscape(platform::Variant(domainName)) + "' AND ipaddress = '" +
            Common::SqlEscape(platform::Variant(ipAddress)) + "' AND tcpport = " + std::to_string(port) + ";",
        "siteid", db.get(), 0);
}

std::shared_ptr<platform::Recordset> Sites::GetSiteListPageRs(bool includeDeleted, bool includeHardDeleted, long offset,
                                                              long count) {
    std::string conditions;
    if (!includeDeleted) {
        conditions += "AND deleted = 0 ";
    }
    if (!includeHardDeleted) {
        conditions += "AND harddeleted = 0 ";
    }
    conditions += "AND transaction = 0 ";
    std::string query =
        "SELECT siteid, parentsiteid FROM wq_wendquill.site WHERE " + conditions.substr(4) + "ORDER BY siteid ";
    if (count >= 1 || offset >= 1) {
        query += "LIMIT " + std::to_string(offset) + ", " + std::to_string(count) + ";";
    }
    return RunQuery(query);
}

std::shared_ptr<platform::Recordset> Sites::GetSiteListRs(bool includeDeleted, bool includeHardDeleted) {
    return GetSiteListPageRs(includeDeleted, includeHardDeleted, 0, 0);
}

Service<DB> Sites::SiteDb() const {
    return Utility() ? Utility()->SiteDB() : nullptr;
}

std::shared_ptr<platform::Recordset> Sites::RunQuery(const std::string& query) const {
    auto db = SiteDb();
    return db ? db->RunQuery(query) : nullptr;
}

// ---------------------------------------------------------------- site databases

void Sites::CreateSiteDatabase(long siteId) {
    // The connection is held for the whole run: a failed statement shuts the visit down, and the
    // remaining statements still run, as they always have.
    auto db = SiteDb();
    if (!db) {
        return;
    }
    db->ExecuteQuery("CREATE DATABASE " + DatabaseName(siteId));
    for (const auto& statement : SiteSchema::CreationStatements(siteId)) {
        if (statement.qualified) {
            db->ExecuteQuery(statement.sql);
        } else {
            db->ExecuteQuery_WithSiteId(siteId, statement.sql);
        }
    }
}

long Sites::TemporarySiteId(platform::Date now, long n) {
    const std::int64_t stamp = platform::Day(now) * 1000000LL + platform::Hour(now) * 10000LL +
                               platform::Minute(now) * 100LL + platform::Second(now);
    const std::string digits = std::to_string(stamp) + std::to_string(n);
    if (n < 0 || digits.size() > 10 || std::stoll(digits) > std::numeric_limits<std::int32_t>::max()) {
        throw Error(ErrorNumber::Overflow, "Sites", "Overflow");
    }
    return static_cast<long>(std::stoll(digits));
}

long Sites::CopySiteDatabase(long sourceSiteId, long targetSiteId, bool useTemporaryId) {
    auto db = SiteDb();
    if (!db) {
        return 0;
    }
    long targetId = targetSiteId;
    // The webmaster's name is read before anything can fail: a failed statement shuts the visit
    // down, after which the installation row can no longer be read, and the copy must not keep
    // the webmaster's credentials then.
    std::string webmaster;
    if (useTemporaryId) {
        auto installation = Utility()->Installation();
        webmaster = installation ? installation->WebmasterUsername() : std::string();

        // A name is free when no database has it and our CREATE DATABASE succeeds: a copy started
        // in the same second may take a name between the two, and then this one moves on.
        auto databases = Utility()->DataBases();
        const platform::Date now = platform::Now();
        for (long n = 0;; ++n) {
            targetId = TemporarySiteId(now, n);
            const std::string name = DatabaseName(targetId);
            if (databases->DatabaseExists(name, db.get())) {
                continue;
            }
            if (db->ExecuteQuery2("CREATE DATABASE " + name, false) >= 0) {
                break;
            }
            if (databases->DatabaseExists(name, db.get())) {
                continue;
            }
            // Not a name taken by another copy: run it once more through the reporting path, so
            // the failure is reported and the visit shut down as for any failed statement.
            db->ExecuteQuery("CREATE DATABASE " + name);
            break;
        }
    } else {
        db->ExecuteQuery("CREATE DATABASE " + DatabaseName(targetId));
    }

    const std::string source = DatabaseName(sourceSiteId);
    if (auto tables = db->RunQuery("SHOW TABLES FROM " + source)) {
        while (!tables->Eof()) {
            const std::string table = platform::CStr(tables->Fields()[std::size_t{0}].Value());
            std::string definition;
            if (auto create = db->GetByteArrSafeRs("SHOW CREATE TABLE " + source + "." + table)) {
                if (!create->Eof()) {
                    definition = create->FieldStringValByIdx(1);
                }
                create->CloseRs();
            }
            // The reported statement names the table alone, so it is made in the target.
            db->ExecuteQuery_WithSiteId(targetId, definition);
            // On the connection held for the whole copy: once a statement has failed, the visit
            // hands out no connection any more, and the copy still goes on.
            // The cached pages, and the log-in tokens, which belong to the source site's browsers alone.
            if (table != "htmlcache" && table != "logintoken" && table != "passwordreset") {
                CopyTableRows(*db, sourceSiteId, targetId, table);
            }
            tables->MoveNext();
        }
        tables->Close();
    }

    if (useTemporaryId) {
        db->ExecuteQuery("UPDATE " + DatabaseName(targetId) + ".security SET username = '', password = '' " +
                         "WHERE username = '" + Common::SqlEscape(platform::Variant(webmaster)) + "'");
    }
    return targetId;
}

void Sites::CopySiteTableRows(long sourceSiteId, long targetSiteId, std::string_view tableName) {
    if (auto db = SiteDb()) {
        CopyTableRows(*db, sourceSiteId, targetSiteId, tableName);
    }
}

} // namespace wq
