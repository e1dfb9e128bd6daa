#pragma once
// The statistics manager of a visit (Features.Performance): it records page hits into the monthly page-hit tables of
// the site databases, builds the day aggregates of the performance reports and reads them, and turns the sites'
// web-server logs and page views into the statistics periods of wq_wendquill.sitestats, hour by hour and when a
// site's place in the tree changes. Its only state is the service locator; everything runs on the visit's site
// database (IUtility.SiteDB), the master and log tables named in full.
//
// Failures: a statement that fails is reported by the database layer and ends the visit; the member then stops and
// gives its "nothing" value (0, false, nullptr, ""). The statistics crunch members report errors of their own steps
// (module "Performance") and end; the recording, the blocks and the reports raise them to the caller. A page route
// that is not "0," followed by ids each ending in "," raises 5 ("Invalid page route") before any statement.
//
// Concurrency: recording needs nothing shared (each hit's roll-up rows carry the id its own insert got back). One
// route and kind is prepared by one visit at a time (a named server lock), in one transaction. The crunch is one run
// at a time installation-wide (the named lock "wq_sitestats"); each log table's counting and each site's page-view
// counting is one transaction, so a failure leaves nothing half counted.

#include "core/common/Manager.h"
#include "platform/automation/Date.h"
#include "platform/automation/Dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class DB;
class ISiteFeature;
class User;

namespace platform {
class Recordset;
}

// The kind of count of the performance blocks, aggregates and reports.
enum PerformanceTypeEnum : long {
    PageHitPerformanceType = 0,   // hits per feature
    UniqueUserPerformanceType = 1 // distinct users (any value but 0 counts users)
};

class Performance : public Manager {
public:
    // ---- information dictionaries of background jobs
    // A new, empty information dictionary for a background job.
    virtual std::shared_ptr<platform::Dictionary> NewInfoDictionary();
    // Takes the dictionary a job was given and returns the one it is to use: the given one.
    virtual std::shared_ptr<platform::Dictionary> TakeInfoDictionary(std::shared_ptr<platform::Dictionary> given);

    // ---- the members that do nothing: 0 and ""
    long GetMinPageHitId(long siteId, platform::Date minHitTime, platform::Date maxHitTime);
    long GetMaxPageHitId(long siteId, platform::Date minHitTime, platform::Date maxHitTime);
    long GetTotalSitePageHits2(long siteId, platform::Date startDate, platform::Date finishDate, long minPageHitId = 0,
                               long maxPageHitId = 0);
    std::string GetLinkTextByLinkQueryString(std::string_view linkQueryString);

    // ---- page hits (the monthly tables "pagehit_<yyyy>_<mm>" of wq_<site id>)
    // Records one page view of the feature by the user (nullptr: anonymous, user id 0). Nothing without a feature or
    // for a feature whose site id is below 1, and nothing once the visit has shut down.
    virtual void LogPageHit(std::shared_ptr<ISiteFeature> feature, std::shared_ptr<User> user,
                            std::string_view serverName, std::string_view ipAddress, std::string_view referer,
                            long integerValue, std::string_view memoValue, std::string_view linkText,
                            std::string_view linkQueryString, long languageId, long accessType);
    // Writes the hit row (the month's table made when the insert fails for want of it) and, when navigation nodes lie
    // above the feature, their roll-up rows in one insert: at most two statements, no read. Gives the hit row's id;
    // 0 when nothing was recorded.
    std::int64_t InsertPageHit(const std::shared_ptr<ISiteFeature>& feature, long userId, std::string_view serverName,
                               std::string_view ipAddress, std::string_view referer, long integerValue,
                               std::string_view memoValue, std::string_view linkText, std::string_view linkQueryString,
                               long languageId, long accessType);
    // "CREATE TABLE IF NOT EXISTS <table> (...)" with the page-hit columns; the table named in full.
    void CreatePageHitTable(std::string_view fullTableName);
    // The monthly page-hit table of the date: "pagehit_<yyyy>_<mm>".
    std::string GetPageHitTableName(platform::Date date) const;
    // One row per page-hit table of the site database ("pagehit" and the monthly ones), the name in
    // the first field, sorted by name; nullptr when the statement failed.
    std::shared_ptr<platform::Recordset> GetPageHitTablesRs(long siteId);

    // ---- the rows of one page view, shared with the host's page-hit writer, which writes many at once
    static constexpr long kRefererLength = 255; // the referer column keeps its first 255 characters
    // The page-hit table of the date, as GetPageHitTableName names it.
    static std::string PageHitTableOf(platform::Date date);
    // The statement CreatePageHitTable runs.
    static std::string PageHitTableDeclaration(std::string_view fullTableName);
    // The ancestors text of a hit row: the feature's route without its own node (the route of its parent).
    static std::string HitRowAncestors(std::string_view route, long navigationId);
    // One roll-up row: a node above the feature, its parent and the next node down towards the feature, and the
    // route above the node.
    struct RollUpRow {
        long navigationId = 0;
        long parentId = 0;
        long childId = 0;
        std::string ancestors;
    };
    // The roll-up rows of a hit on the feature at the end of `route`, from its parent up to the root (none for a
    // route without ids).
    static std::vector<RollUpRow> RollUpRows(std::string_view route, long navigationId);

    // ---- performance blocks and day aggregates of the visit's site
    // Deletes every aggregate row and block.
    void PurgeData();
    // Whether one unlocked block of the route and kind covers the dates as given.
    bool DataReady(platform::Date from, platform::Date to, std::string_view pageRoute, long performanceType);
    // Aggregates at most one more day of the range (which ends yesterday at the latest) for the route and kind. True
    // when the range is complete (already, or with the day just prepared); false while days remain, when another
    // visit works on the route and kind, after a merge with the following block, and when a statement failed.
    bool PrepareData(platform::Date from, platform::Date to, std::string_view pageRoute, long performanceType);
    // Adds the rows of the day query (its table placeholder still in it) run over the table "pagehit" of earlier
    // versions to the aggregates: hit counts are added to a key's count, a user's key keeps its one row.
    void AddDayAggregates(std::string_view dayQuery, bool hitCounts);

    // ---- reports over the day aggregates (the visit's site), and usage averages
    // title, featureid, section, parentid, navigationid, linkquerystring, count; by title.
    std::shared_ptr<platform::Recordset> GetFeaturePerformanceRs2(platform::Date from, platform::Date to,
                                                                  std::string_view pageRoute, long performanceType,
                                                                  std::string_view linkQueryString,
                                                                  bool sectionDefault);
    // count, hitday; one row per day with rows, in day order.
    std::shared_ptr<platform::Recordset> GetDayPerformanceRs2(platform::Date from, platform::Date to,
                                                              std::string_view pageRoute, long performanceType,
                                                              std::string_view linkQueryString, bool sectionDefault);
    // One row with count (NULL for hit counts over no rows).
    std::shared_ptr<platform::Recordset> GetTotalPerformanceRs2(platform::Date from, platform::Date to,
                                                                std::string_view pageRoute, long performanceType,
                                                                std::string_view linkQueryString, bool sectionDefault);
    // The latest non-empty link text recorded for the link query string; "" when none.
    std::string GetLinkTextByQueryString2(platform::Date from, platform::Date to, std::string_view pageRoute,
                                          long performanceType, std::string_view linkQueryString, bool sectionDefault);
    // "AND ph.navigationid = <node> " for the route's own node when sectionDefault is set and the route is not "0,";
    // else "".
    std::string GetNavigationIdFilter(std::string_view pageRoute, bool sectionDefault) const;
    // The site's (and its descendants') average megabytes and page hits a day over the last week of finished
    // periods; both left as they are when there are none.
    void GetSiteUsageTotals(long siteId, double& megabytes, long& pageHits);

    // ---- hourly site statistics (wq_wendquill.sitestats)
    // Counts everything logged and viewed up to the start of the current hour.
    virtual void PrepareHourlySiteStats();
    // Counts the log tables and page views up to the crunch time: every log table and every live site, or with
    // `listedSites` only the sites of the two comma lists; with `cut` the periods of the second list's sites end at
    // the crunch time.
    void PrepareSiteStats(platform::Date crunchTime, bool cut, bool listedSites, std::string_view firstSites,
                          std::string_view secondSites);
    // How long PrepareSiteStats waits for another run of the crunch to end: 30 seconds unless a test shortens it.
    // Process-wide.
    static void CrunchLockWait(long seconds);
    // The crunch query template of the kind (0: the log's own requests, 1: those through "/sites/", 2: page views)
    // with its placeholders "#####SITEID#####", "#PageHitTableName#" and "#####LASTCRUNCH#####".
    std::string GetCrunchQueries(long kind, std::string_view crunchTime, bool cut, std::string_view secondSites) const;
    // Adds the rows of the ready crunch query to the sites' periods; false after an error (reported).
    bool LogData(std::string_view selectDataQuery, bool logBandwidth);
    // Counts the site's page views since its last crunch time up to the crunch time and records the crunch time.
    void CrunchPageHitLogsForSite(long siteId, std::string_view queryTemplate, platform::Date crunchTime);

    // ---- period restarts and usage reports
    // Brings the statistics of the sites of both lists up to `moment`; each site of the second list then has a
    // period that ends exactly at `moment` (an empty second list only brings them up to date).
    virtual void PrepareInterimSiteStats(std::string_view firstSites, std::string_view secondSites,
                                         platform::Date moment);
    // siteid, sitename, pagehits, megabytes per child of the site while it was a child there; by sitename. `path` is
    // the ids above the site without outer commas. Raises 70 for a site outside the visit's site's branch.
    std::shared_ptr<platform::Recordset> GetSiteStatsRs(long siteId, std::string_view path, platform::Date startDate,
                                                        platform::Date finishDate);
    // The same columns, counted over the billing periods of each child's subtree. Raises 70 as above.
    std::shared_ptr<platform::Recordset> GetChildSiteStatsRs(long siteId, std::string_view path,
                                                             platform::Date startDate, platform::Date finishDate);

private:
    // The visit's site database; nullptr after shut-down.
    Service<DB> Db() const;
    bool Stopped() const;
    // Visit.ReportError with module "Performance", mail not suppressed.
    void Report(std::string_view method, std::string_view message, std::string_view source,
                std::string_view description) const;
    // The page route, checked; raises 5 when it is not "0," followed by ids each ending in ",".
    static std::string CheckedRoute(std::string_view pageRoute);
    // The per-log-table step of PrepareSiteStats: counts and deletes the rows up to the crunch time in one
    // transaction.
    void CrunchLogTable(const std::shared_ptr<DB>& db, const std::string& table, const std::string& siteId,
                        const std::string& crunchTime, const std::string& ownRequests,
                        const std::string& sitesRequests);
    // Raises 70 unless the site is the visit's site or below it (any site when none is bound).
    void CheckReportRight(long siteId) const;
};

} // namespace wq
