// Statistics period restarts, and the usage reports of a reseller's child sites.

#include "core/search/Performance.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/sites/WebServerRights.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace wq {

namespace {

// Ends site statistics periods at a chosen moment, and reports the use made of a site's child
// sites between two dates. PrepareInterimSiteStats runs PrepareSiteStats first, then gives the
// sites of its second list a period ending at the moment where they still have none. The reports
// sum whole periods that lie inside their dates, so where a period ends decides whether it is
// counted. Both reports call CheckReportRight before they ask for the connection, and it refuses
// by throwing.
constexpr long kPermissionDenied = 70;

// Returns the bare text; the queries below put the quotes around it.
std::string SqlText(platform::Date date) {
    return Common::SqlDateTime(platform::Variant(date));
}

// The midnight that ends the date's day: the reports take the whole of their last day.
std::string DayAfter(platform::Date date) {
    // DateSerial carries a day past the month's end into the next month: 31 January becomes day
    // 32, which is 1 February. The queries compare with "less than", so a period finishing on 31
    // January at 23:59:59 is in.
    return SqlText(platform::DateSerial(platform::Year(date), platform::Month(date), platform::Day(date) + 1));
}

bool SameDay(platform::Date a, platform::Date b) {
    return platform::Year(a) == platform::Year(b) && platform::Month(a) == platform::Month(b) &&
           platform::Day(a) == platform::Day(b);
}

// The ids above the reporting site, then the site: "<path>,<id>," (without the path's comma when it is empty).
std::string PathAndSite(std::string_view path, long siteId) {
    // Path "1,4" and site 9 give "1,4,9,"; an empty path gives "9,". There is no leading comma, so
    // the queries supply it.
    const std::string escaped = Common::SqlEscape(platform::Variant(path));
    return (escaped.empty() ? std::string() : escaped + ",") + std::to_string(siteId) + ",";
}

} // namespace

void Performance::PrepareInterimSiteStats(std::string_view firstSites, std::string_view secondSites,
                                          platform::Date moment) {
    try {
        const std::string first = Common::CleanIdList(firstSites);
        const std::string second = Common::CleanIdList(secondSites);
        // This must come before the query below, which looks for the sites still without a period
        // ending at the moment.
        PrepareSiteStats(moment, !second.empty(), true, first, second);
        auto db = Db();
        if (second.empty() || !db || Stopped()) {
            return;
        }
        const std::string m = SqlText(moment);
        // The first join looks for a period that ends exactly at the moment, and ss.siteid IS NULL
        // keeps the sites that have none. The second join finds the latest finish of each such
        // site, or NULL when it has no periods.
        auto rs = db->RunQuery(
            "SELECT s.siteid, s.parentsiteid, s.parentsiteuserid, s.ancestors, MAX(ss2.periodfinish) AS "
            "lastperiodfinish FROM wq_wendquill.site s LEFT JOIN wq_wendquill.sitestats ss ON s.siteid=ss.siteid "
            "AND ss.periodfinish='" +
            m +
            "' LEFT JOIN wq_wendquill.sitestats ss2 ON s.siteid=ss2.siteid WHERE ss.siteid IS NULL AND s.siteid "
            "IN(" +
            second + ") GROUP BY s.siteid;");
        if (!rs || rs->State() != platform::adStateOpen) {
            return;
        }
        const platform::Date dayStart =
            platform::DateSerial(platform::Year(moment), platform::Month(moment), platform::Day(moment));
        for (; !rs->Eof(); rs->MoveNext()) {
            auto& fields = rs->Fields();
            const std::string siteId = std::to_string(Common::ToLong(fields["siteid"].Value(), 0));
            const platform::Variant last = fields["lastperiodfinish"].Value();
            // Midnight is the start unless the site already has a period that finished earlier on
            // the same day.
            platform::Date start = dayStart;
            if (!last.IsNull() && !last.IsEmpty() && SameDay(platform::CDate(last), moment)) {
                const platform::Date lastFinish = platform::CDate(last);
                if (lastFinish > moment) {
                    // The day's open period got nothing from the crunch: it ends at the moment instead.
                    db->ExecuteQuery("UPDATE wq_wendquill.sitestats SET periodfinish='" + m +
                                     "' WHERE siteid=" + siteId + " AND periodfinish='" + SqlText(lastFinish) + "';");
                    if (Stopped()) {
                        return;
                    }
                    // The open period now ends at the moment, so no new one is inserted; the loop
                    // still moves to the next record.
                    continue;
                }
                // Starts one second after the last finish so that periods do not overlap: with a
                // finish at 09:59:59 and a moment of 15:00:00, the new period runs from 10:00:00
                // to 15:00:00.
                start = platform::DateAdd("s", 1, lastFinish);
            }
            // No page hits or megabytes are given, so those columns take their defaults. The
            // ancestors are copied from the site, so the period keeps the path the site has now.
            db->ExecuteQuery("INSERT INTO wq_wendquill.sitestats(siteid, parentsiteid, parentsiteuserid, ancestors, "
                             "periodstart, periodfinish) VALUES(" +
                             siteId + ", " + std::to_string(Common::ToLong(fields["parentsiteid"].Value(), 0)) + ", " +
                             std::to_string(Common::ToLong(fields["parentsiteuserid"].Value(), 0)) + ", '" +
                             Common::SqlEscape(fields["ancestors"].Value()) + "', '" + SqlText(start) + "', '" + m +
                             "');");
            if (Stopped()) {
                return;
            }
        }
    } catch (const Error& e) {
        // The error goes to Report and is not thrown on from here; periods written before it are
        // not undone by this code.
        Report("PrepareInterimSiteStats", "", e.Source(), e.Description());
    }
}

// Returns quietly when the report is allowed and throws otherwise, so callers have no result to
// test.
void Performance::CheckReportRight(long siteId) const {
    auto sites = Utility() ? Utility()->Sites() : nullptr;
    if (!sites) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Performance", "The visit has shut down.");
    }
    // Without a context site there is no branch to compare with, and the report is allowed.
    if (Utility()->ContextSiteId() <= 0) {
        return;
    }
    auto site = sites->GetSite(siteId);
    // The branch is tested while the site is still in use, before its ShutDown. A site that was
    // not found counts as not allowed.
    const bool allowed = site && IsInBoundSitesBranch(Utility(), *site);
    if (site) {
        site->ShutDown();
    }
    // Tested before the permission, so that a visit that stopped during the lookup is reported as
    // such and not as a denied right.
    if (Stopped()) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Performance", "The visit has shut down.");
    }
    if (!allowed) {
        throw Error(kPermissionDenied, "Performance", "Permission denied");
    }
}

std::shared_ptr<platform::Recordset> Performance::GetSiteStatsRs(long siteId, std::string_view path,
                                                                 platform::Date startDate, platform::Date finishDate) {
    CheckReportRight(siteId);
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    const std::string id = std::to_string(siteId);
    // ss1 picks the periods of the direct children, and ss2 adds up the periods inside them for
    // the child and all sites below it. For path "1,4", site 9 and child 12 the prefix is
    // ",1,4,9,12,", which also matches ",1,4,9,12,30,"; its closing comma keeps site 120 out.
    return db->RunQuery("SELECT s.siteid, s.sitename, SUM(ss2.pagehits) AS pagehits, SUM(ss2.megabytes) AS megabytes "
                        "FROM wq_wendquill.site s "
                        "INNER JOIN wq_wendquill.sitestats ss1 ON s.siteid=ss1.siteid "
                        "INNER JOIN wq_wendquill.sitestats ss2 ON ss2.ancestors LIKE CONCAT(ss1.ancestors, '%') "
                        "AND ss2.periodstart >= ss1.periodstart AND ss2.periodfinish <= ss1.periodfinish "
                        "WHERE ss1.periodstart >= '" +
                        SqlText(startDate) + "' AND ss1.periodfinish < '" + DayAfter(finishDate) +
                        "' AND ss1.ancestors=CONCAT('," + PathAndSite(path, siteId) +
                        "', ss1.siteid, ',') AND ss1.parentsiteid=" + id +
                        " GROUP BY s.siteid, s.sitename ORDER BY s.sitename;");
}

std::shared_ptr<platform::Recordset> Performance::GetChildSiteStatsRs(long siteId, std::string_view path,
                                                                      platform::Date startDate,
                                                                      platform::Date finishDate) {
    CheckReportRight(siteId);
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    // Here the billing details decide which child a site's use belongs to: for path "1,4", site 9
    // and child 12 their ancestors must contain ",1,4,9,12,". A period counts only when it lies
    // within the start and finish dates of that billing record, so use under another record's path
    // goes to that path.
    return db->RunQuery("SELECT s.siteid, s.sitename, SUM(ss.pagehits) AS pagehits, SUM(ss.megabytes) AS megabytes "
                        "FROM wq_wendquill.site s "
                        "INNER JOIN wq_wendquill.sitebillingdetails sbd ON sbd.ancestors "
                        "LIKE CONCAT('%,', '" +
                        PathAndSite(path, siteId) +
                        "', s.siteid, ',%') "
                        "INNER JOIN wq_wendquill.sitestats ss ON ss.siteid = sbd.siteid "
                        "WHERE ss.periodstart >= '" +
                        SqlText(startDate) + "' AND ss.periodfinish < '" + DayAfter(finishDate) +
                        "' AND ss.periodstart >= sbd.startdate AND ss.periodfinish <= sbd.finishdate "
                        "GROUP BY s.siteid ORDER BY s.sitename;");
}

} // namespace wq
