// Hourly site statistics: the web-server logs and the page views of the sites, counted up to a crunch time into
// the statistics periods of wq_wendquill.sitestats.

#include "core/search/Performance.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Sites.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/os/StopRequest.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace wq {

namespace {

// GetCrunchQueries spells these three markers out again inside its SQL text, so a change here must
// be made there too; otherwise Replace finds nothing and the marker goes to the database as it
// stands.
constexpr std::string_view kSiteIdPlaceholder = "#####SITEID#####";
constexpr std::string_view kTablePlaceholder = "#PageHitTableName#";
constexpr std::string_view kLastCrunchPlaceholder = "#####LASTCRUNCH#####";
// Megabytes are decimal here: 1500000 bytes are stored as 1.5.
constexpr double kBytesPerMegabyte = 1000000.0;
// How long a run waits for another run of the crunch to end.
std::atomic<long> gCrunchLockSeconds{30};

std::string SqlText(platform::Date date) {
    return Common::SqlDateTime(platform::Variant(date));
}

// Empty text is refused explicitly, because all_of is true for an empty range.
bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A site's web-server log table: "wq_" and the site id.
bool IsLogTable(std::string_view name) {
    // "wq_12" passes; "wq_" and "wq_12_old" do not. The test is needed although the tables are
    // listed with LIKE 'wq_%', since the underscore in a LIKE pattern stands for any single
    // character. What follows the prefix is used as the site id in the SQL text.
    return name.size() > 3 && name.substr(0, 3) == "wq_" && AllDigits(name.substr(3));
}

// A monthly page-hit table: "pagehit_<yyyy>_<mm>".
bool IsMonthTable(std::string_view name) {
    // The length is tested first, which keeps name[12] and the substr calls in range. Year and
    // month have a fixed width, so comparing two such names as text compares their months:
    // "pagehit_2023_12" sorts before "pagehit_2024_01".
    return name.size() == 15 && name.substr(0, 8) == "pagehit_" && AllDigits(name.substr(8, 4)) && name[12] == '_' &&
           AllDigits(name.substr(13, 2));
}

// Copies the first column into memory, so callers can run further queries while they walk through
// the values. A recordset that is not open gives an empty list, and an open one is left at its
// end.
std::vector<std::string> FirstColumn(platform::Recordset& rs) {
    std::vector<std::string> values;
    if (rs.State() != platform::adStateOpen) {
        return values;
    }
    for (; !rs.Eof(); rs.MoveNext()) {
        values.push_back(Common::GetFieldStr(rs.Fields()[std::size_t{0}]));
    }
    return values;
}

} // namespace

// The value is loaded when a run asks for its lock, so a change reaches later runs and not one
// that is already waiting.
void Performance::CrunchLockWait(long seconds) {
    gCrunchLockSeconds = seconds;
}

// Counts all sites, without cutting a period, up to the start of the current hour. Requests of the
// hour in progress stay for a later run. Errors are reported here and do not reach the caller.
void Performance::PrepareHourlySiteStats() {
    try {
        const platform::Date now = platform::Now();
        // At 14:37:22 this takes off 37 minutes and then 22 seconds, giving 14:00:00. Minute and
        // second come from the one reading in now, so a run that passes a full hour cannot mix two
        // times.
        const platform::Date hour =
            platform::DateAdd("s", -platform::Second(now), platform::DateAdd("n", -platform::Minute(now), now));
        PrepareSiteStats(hour, false, false, "", "");
    } catch (const Error& e) {
        Report("PrepareHourlySiteStats", "", e.Source(), e.Description());
    }
}

// Works in two passes: bandwidth from the log tables first, then the page views site by site. With
// listedSites both lists are counted, but only the sites of the second one can have their period
// cut at the crunch time. Lists "3,5" and "8" with cut set count sites 3, 5 and 8 and cut only the
// period of 8.
void Performance::PrepareSiteStats(platform::Date crunchTime, bool cut, bool listedSites, std::string_view firstSites,
                                   std::string_view secondSites) {
    try {
        auto db = Db();
        if (!db) {
            return;
        }
        const std::string first = Common::CleanIdList(firstSites);
        const std::string second = Common::CleanIdList(secondSites);
        std::string siteList;
        if (listedSites) {
            siteList = first;
            if (!second.empty()) {
                // The comma is added only between two non-empty lists; a leading one would give
                // Split an empty item further down.
                siteList += (first.empty() ? "" : ",") + second;
            }
            // An empty selection means that there is nothing to count; it must not fall through to
            // a run over all sites.
            if (siteList.empty()) {
                return;
            }
        }
        // One crunch at a time: the hourly run and the restarts of the site administration count the same rows.
        const DbNamedLock lock(db, "wq_sitestats", gCrunchLockSeconds.load());
        // Giving up loses no figures: the log rows are still in their tables and the recorded
        // crunch times are unchanged, so a later run counts the same rows. A wait that ended
        // because the service stops is not reported.
        if (!lock.Held()) {
            if (!Stopped()) {
                Report("PrepareSiteStats", "", "Performance",
                       "Another run of the site statistics holds the lock wq_sitestats; nothing was counted.");
            }
            return;
        }
        const std::string crunchText = SqlText(crunchTime);
        // The templates are built once per run. They differ between sites only in the markers,
        // which are filled in for each table.
        const std::string ownRequests = GetCrunchQueries(0, crunchText, cut, second);
        const std::string sitesRequests = GetCrunchQueries(1, crunchText, cut, second);

        auto tables = db->RunQuery("SHOW TABLES FROM wq_logs LIKE 'wq_%';");
        if (!tables) {
            return;
        }
        // The commas at both ends make the search match whole ids: in ",12,5," the text ",2," is
        // not found, so site 2 is not taken for site 12.
        const std::string listed = "," + siteList + ",";
        for (const std::string& table : FirstColumn(*tables)) {
            if (!IsLogTable(table)) {
                continue; // not a site's log
            }
            const std::string siteId = table.substr(3);
            if (listedSites && listed.find("," + siteId + ",") == std::string::npos) {
                continue;
            }
            // A table whose counting fails inside LogData is left uncommitted and the loop goes on
            // with the next one. An Error thrown by CrunchLogTable itself is caught only at the
            // end of this method and so ends the whole run.
            CrunchLogTable(db, table, siteId, crunchText, ownRequests, sitesRequests);
            // A stop of the service ends the crunch here, between two sites, each counted whole in its transaction.
            if (Stopped() || platform::StopRequest::Requested()) {
                return;
            }
        }

        const std::string pageViews = GetCrunchQueries(2, crunchText, cut, second);
        if (listedSites) {
            for (const std::string& item : platform::Split(siteList, ",")) {
                // An item that converts to 0 is passed over, as CrunchPageHitLogsForSite takes ids
                // from 1 upwards.
                CrunchPageHitLogsForSite(Common::ToLong(platform::Variant(item), 0), pageViews, crunchTime);
                if (Stopped() || platform::StopRequest::Requested()) {
                    return;
                }
            }
            return;
        }
        auto sites = Utility() ? Utility()->Sites() : nullptr;
        auto live = sites ? sites->GetSiteListRs(false, false) : nullptr;
        if (!live || live->State() != platform::adStateOpen) {
            return;
        }
        // The ids are read to the end before the first site is counted, so the site list is not
        // being walked while the counting runs its own queries.
        std::vector<long> siteIds;
        for (; !live->Eof(); live->MoveNext()) {
            siteIds.push_back(Common::ToLong(live->Fields()["siteid"].Value(), 0));
        }
        for (const long siteId : siteIds) {
            CrunchPageHitLogsForSite(siteId, pageViews, crunchTime);
            if (Stopped() || platform::StopRequest::Requested()) {
                return;
            }
        }
    } catch (const Error& e) {
        Report("PrepareSiteStats", "", e.Source(), e.Description());
    }
}

// The order of the steps matters. The site's own requests are counted and deleted first, because
// the rewriting of the targets would cut seven characters from them too. What is left has targets
// under "/sites/": "/sites/42/img/a.gif" becomes "42/img/a.gif" and then "42/", which MySQL reads
// as 42 when it compares it with the numeric site id. A return before Commit leaves the log rows
// in place for a later run.
void Performance::CrunchLogTable(const std::shared_ptr<DB>& db, const std::string& table, const std::string& siteId,
                                 const std::string& crunchText, const std::string& ownRequests,
                                 const std::string& sitesRequests) {
    const std::string name = "wq_logs." + table;
    const std::string upToCrunch = "WHERE logtime <= '" + crunchText + "'";
    // The rows up to the crunch time are locked first, so the web server's new rows wait and none slips in between a
    // count and its delete; a failure rolls the table's counting back whole.
    DbTransaction transaction(db, Utility());
    if (!db->RunQuery("SELECT COUNT(*) FROM " + name + " WHERE LogTime <= '" + crunchText + "' FOR UPDATE;")) {
        return;
    }
    if (!LogData(platform::Replace(ownRequests, kSiteIdPlaceholder, siteId), true)) {
        return;
    }
    for (const std::string& statement :
         {"DELETE FROM " + name + " " + upToCrunch + " AND LEFT(target, 7) <> '/sites/';",
          "UPDATE " + name + " SET target = MID(target, 8) " + upToCrunch + ";",
          "UPDATE " + name + " SET target=LEFT(target, INSTR(target, '/')) " + upToCrunch + ";"}) {
        // Only a negative result is a failure. Zero is normal, for instance when a log holds no
        // requests under "/sites/".
        if (db->ExecuteQuery(statement) < 0) {
            return;
        }
    }
    // This count relies on the targets rewritten just above; on the raw paths the join with the
    // site table would not find the ids.
    if (!LogData(platform::Replace(sitesRequests, kSiteIdPlaceholder, siteId), true)) {
        return;
    }
    // This also removes rows whose target named no existing site: the inner join left them out of
    // the count, and they would otherwise be read again by each later run.
    if (db->ExecuteQuery("DELETE FROM " + name + " " + upToCrunch + ";") < 0) {
        return;
    }
    transaction.Commit();
}

// Kind 0 counts the traffic of a site's own log, kind 1 the requests in that log that belong to
// other sites, and kind 2 the page views. All three return the same column names, with zeros for
// what they do not measure, so that LogData can read any of them.
std::string Performance::GetCrunchQueries(long kind, std::string_view crunchTime, bool cut,
                                          std::string_view secondSites) const {
    if (kind < 0 || kind > 2) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Performance", "Invalid crunch kind");
    }
    const std::string t(crunchTime);
    const std::string column = kind == 2 ? "ph.hittime" : "l.logtime";
    // A period is a calendar day: a request at 2024-05-03 14:20 falls in the one from 00:00:00 to
    // 23:59:59 of that day.
    const std::string dayStart = "DATE_FORMAT(" + column + ", '%Y-%m-%d 00:00:00') ";
    const std::string dayEnd = "DATE_ADD(" + dayStart + ", INTERVAL '23:59:59' HOUR_SECOND) ";
    // The fallback "0" keeps the IN list from being empty, which MySQL would reject as a syntax
    // error.
    const std::string cutSites = Common::CleanIdList(secondSites, "0");

    std::string query = "SELECT s.siteid, s.parentsiteid, s.parentsiteuserid, s.ancestors, ";
    query += "CAST(" + dayStart + " AS CHAR(20)) AS periodstart, ";
    query += "CAST(" + dayEnd + " AS CHAR(20)) AS periodfinish, ";
    if (cut) {
        // Only the day of the crunch itself is shortened. With a crunch at 14:00 on 3 May, rows of
        // 3 May get the hard finish 14:00:00, while rows of 2 May keep 23:59:59, since that day
        // ended before the crunch.
        query += "IF(DATE_ADD('" + t + "', INTERVAL 0 SECOND) < " + dayEnd + " AND " + "s.siteid IN(" + cutSites +
                 "), '" + t + "', CAST(" + dayEnd + " AS CHAR(20)) ) ";
    } else {
        query += "CAST(" + dayEnd + " AS CHAR(20)) ";
    }
    query += "AS hardperiodfinish, ";
    if (kind == 2) {
        query += "COUNT(ph.pagehitid) AS pagehits, 0 AS bytessent, 0 AS bytesrecvd "
                 "FROM wq_#####SITEID#####.#PageHitTableName# ph ";
        query += "INNER JOIN wq_wendquill.site s ON s.siteid=#####SITEID##### ";
        // Half-open: a view at exactly the last crunch time was counted by that crunch.
        query += "WHERE ph.eventid = 0 AND ph.hittime > '#####LASTCRUNCH#####' AND ph.hittime <= '" + t + "' ";
    } else {
        query += "0 AS pagehits, SUM(l.bytessent) AS bytessent,  SUM(l.bytesrecvd) AS bytesrecvd "
                 "FROM wq_logs.wq_#####SITEID##### l ";
        // Kind 1 credits a row to the site its target names, the others to the site that owns the
        // table.
        query += kind == 1 ? "INNER JOIN wq_wendquill.site s ON s.siteid=l.target "
                           : "INNER JOIN wq_wendquill.site s ON s.siteid=#####SITEID##### ";
        query += "WHERE l.LogTime <= '" + t + "' ";
        // Requests under "/sites/" are left to kind 1; without this condition their bytes would be
        // counted twice.
        if (kind == 0) {
            query += "AND LEFT(l.target, 7) <> '/sites/' ";
        }
    }
    // Gives one row per site and day, so a crunch that covers 23:50 and 00:10 adds to two periods.
    query +=
        "GROUP BY s.siteid, s.parentsiteid, s.parentsiteuserid, s.ancestors, DATE_FORMAT(" + column + ", '%Y%m%d');";
    return query;
}

// Adds each row of the query to the matching period in sitestats, or opens a new period. Running
// the same query twice would add its figures twice, so the callers wrap it in a transaction
// together with the step that marks the rows as counted. False tells them to leave that
// transaction uncommitted; a query without rows is a success.
bool Performance::LogData(std::string_view selectDataQuery, bool logBandwidth) {
    try {
        auto db = Db();
        auto databases = Utility() ? Utility()->DataBases() : nullptr;
        if (!db || !databases) {
            return false;
        }
        auto rs = db->RunQuery(selectDataQuery);
        if (!rs) {
            return false;
        }
        for (; rs->State() == platform::adStateOpen && !rs->Eof(); rs->MoveNext()) {
            auto& fields = rs->Fields();
            const long siteId = Common::ToLong(fields["siteid"].Value(), 0);
            const platform::Variant periodStart = fields["periodstart"].Value();
            const std::string s = Common::SqlDateTime(periodStart);
            const std::string f = Common::SqlDateTime(fields["periodfinish"].Value());
            const platform::Date hardFinish = platform::CDate(fields["hardperiodfinish"].Value());
            const std::string h = SqlText(hardFinish);
            double sent = 0;
            double received = 0;
            long pageHits = 0;
            if (logBandwidth) {
                // A busy day moves more than 2^31 bytes: the sums are read whole.
                sent = static_cast<double>(platform::CLngLng(fields["bytessent"].Value())) / kBytesPerMegabyte;
                received = static_cast<double>(platform::CLngLng(fields["bytesrecvd"].Value())) / kBytesPerMegabyte;
            } else {
                pageHits = Common::ToLong(fields["pagehits"].Value(), 0);
            }

            auto builder = databases->GetInsertUpdateQueryBuilder();
            builder->AddDoubleUpdateParam("megabytes", sent + received, "megabytes + ");
            builder->AddDoubleUpdateParam("mbsent", sent, "mbsent + ");
            builder->AddDoubleUpdateParam("mbrecvd", received, "mbrecvd + ");
            builder->AddLongUpdateParam("pagehits", pageHits, "pagehits + ");
            // Besides adding the figures, the update may move the end of the period. When a cut is
            // asked for, a row that ran to 23:59:59 is found by its old end and closed at the
            // crunch time.
            builder->AddDateUpdateParam("periodfinish", hardFinish);
            builder->TableName("wq_wendquill.sitestats");
            builder->WhereClause("periodstart >= '" + s + "' AND (periodfinish='" + f + "' OR periodfinish='" + h +
                                 "') AND siteid=" + std::to_string(siteId));
            const long matched = builder->ExecuteUpdateQuery(*db);
            // Asked before matched is used, so that a zero from a stopping service is not taken
            // for a missing period.
            if (Stopped()) {
                return false;
            }
            // No period fits, so a new one is opened after the latest one of that day that ends
            // earlier. If a cut closed the day's period at 14:00:00, the next uncut run looks for
            // 23:59:59, finds no row, and inserts one from 14:00:01 to 23:59:59.
            if (matched == 0) {
                auto latest = db->RunQuery(
                    "SELECT MAX(ss.periodfinish) AS periodstart FROM wq_wendquill.sitestats ss WHERE "
                    "ss.siteid=" +
                    std::to_string(siteId) + " AND ss.periodstart >='" + s + "' AND ss.periodfinish < '" + h + "';");
                if (!latest) {
                    return false;
                }
                // MAX over no rows still returns one row holding NULL. In that case the new period
                // starts with the day.
                const platform::Variant previous =
                    latest->Eof() ? platform::Variant() : latest->Fields()[std::size_t{0}].Value();
                const platform::Date start = previous.IsNull() || previous.IsEmpty()
                                                 ? platform::CDate(periodStart)
                                                 : platform::DateAdd("s", 1, platform::CDate(previous));
                // The builder still holds the figures and the end of the period from the update;
                // only the columns that a new row needs in addition are set here.
                builder->AddLongUpdateParam("siteid", siteId, "");
                builder->AddLongUpdateParam("parentsiteid", Common::ToLong(fields["parentsiteid"].Value(), 0), "");
                builder->AddLongUpdateParam("parentsiteuserid", Common::ToLong(fields["parentsiteuserid"].Value(), 0),
                                            "");
                builder->AddStringUpdateParam("ancestors", Common::GetFieldStr(fields["ancestors"]));
                builder->AddDateUpdateParam("periodstart", start);
                builder->ExecuteInsertQuery(*db);
                if (Stopped()) {
                    return false;
                }
            }
            builder->ShutDown();
        }
        return true;
    } catch (const Error& e) {
        Report("LogData",
               "p_sSelectDataQuery: " + std::string(selectDataQuery) +
                   "\r\nlogBandwidth: " + (logBandwidth ? "True" : "False"),
               e.Source(), e.Description());
        return false;
    }
}

// Page views stay in their tables after counting, unlike the log rows. The crunch time recorded
// per site in pagehitslastcrunched is what keeps them from being counted again, so it must move
// together with the figures.
void Performance::CrunchPageHitLogsForSite(long siteId, std::string_view queryTemplate, platform::Date crunchTime) {
    try {
        if (siteId < 1) {
            return;
        }
        auto db = Db();
        auto databases = Utility() ? Utility()->DataBases() : nullptr;
        if (!db || !databases) {
            return;
        }
        const std::string id = std::to_string(siteId);
        // A site without a recorded crunch gets NotSetDate as its lower bound, both for the view
        // times and for the first month.
        const platform::Date lastCrunch = databases->GetDateFromQuery(
            "SELECT s.crunchtime FROM wq_wendquill.pagehitslastcrunched s WHERE s.siteid = " + id +
                " ORDER BY crunchtime DESC LIMIT 1;",
            "crunchtime", db.get(), Utilities::NotSetDate());
        // Nothing is newer than a crunch time already recorded: counting again from an earlier one would count
        // twice.
        if (Stopped() || !(crunchTime > lastCrunch)) {
            return;
        }
        const Utilities utilities;
        const std::string query = platform::Replace(platform::Replace(queryTemplate, kSiteIdPlaceholder, id),
                                                    kLastCrunchPlaceholder, utilities.GetIsoDateTime(lastCrunch));
        auto tables = GetPageHitTablesRs(siteId);
        if (!tables) {
            return;
        }
        const std::vector<std::string> names = FirstColumn(*tables);
        // The months from the last crunch's to the crunch's, oldest first; months without a table are passed over.
        const std::string firstMonth = GetPageHitTableName(lastCrunch);
        const std::string lastMonth = GetPageHitTableName(crunchTime);
        std::vector<std::string> counted;
        for (const std::string& name : names) {
            // With the last crunch on 30 April at 23:00 and this one on 1 May at 01:00, the tables
            // of both months are read; the time limits in the query pick the right rows from each.
            if (IsMonthTable(name) && name >= firstMonth && name <= lastMonth) {
                counted.push_back(name);
            }
        }
        // The table without a month in its name is counted whatever the range, again limited only
        // by the times in the query.
        if (std::find(names.begin(), names.end(), "pagehit") != names.end()) {
            counted.emplace_back("pagehit");
        }
        // The crunch time is not recorded in this case, so a later run starts again from the same
        // last crunch.
        if (counted.empty()) {
            return;
        }
        // The site's tables and its crunch time stand or fall together.
        DbTransaction transaction(db, Utility());
        for (const std::string& table : counted) {
            if (!LogData(platform::Replace(query, kTablePlaceholder, table), false)) {
                return;
            }
        }
        const std::string crunchText = SqlText(crunchTime);
        const long matched = db->ExecuteQuery("UPDATE wq_wendquill.pagehitslastcrunched SET crunchtime='" + crunchText +
                                              "' WHERE siteid=" + id + ";");
        // The first crunch of a site has no row to update and inserts one.
        if (matched == 0) {
            db->ExecuteQuery("INSERT INTO wq_wendquill.pagehitslastcrunched(siteid, crunchtime) VALUES(" + id + ", '" +
                             crunchText + "');");
        }
        // If the service stopped on the way, neither figures nor crunch time are committed, and
        // the next run counts the same views from the old time.
        if (!Stopped()) {
            transaction.Commit();
        }
    } catch (const Error& e) {
        Report("CrunchPageHitLogsForSite", "", e.Source(), e.Description());
    }
}

} // namespace wq
