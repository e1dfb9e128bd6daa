// Performance reports over the day aggregates, and the usage averages of a site.

#include "core/search/Performance.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

// Reads page hits and visitor counts from the day tables for a page route and a range of days, and
// works out a site's average daily use. The performance type picks both the table and the way of
// counting, so the two must be chosen together. Each reader that takes a route first calls
// GetNavigationIdFilter, then asks for the connection, and then joins text fragments into one
// query. The condition fragments end in a space because nothing is put between them. Without a
// connection the recordset readers return null.
std::string Quoted(platform::Date date) {
    return "'" + Common::SqlDateTime(platform::Variant(date)) + "'";
}

// Only escapes the text; the caller has to put the quotes around it.
std::string Escaped(std::string_view text) {
    return Common::SqlEscape(platform::Variant(text));
}

// Any type other than PageHitPerformanceType is counted as visitors, so an unknown value gives a
// visitor report, not an error.
bool HitCounts(long performanceType) {
    return performanceType == PageHitPerformanceType;
}

// Distinct users do not add up across groups: a user who came on three days counts once on each
// day, but once in the total for the period. Hit counts can be added up.
std::string CountExpression(long performanceType) {
    return HitCounts(performanceType) ? "SUM(ph.hitcount)" : "COUNT(DISTINCT ph.userid)";
}

std::string AggregateTable(long performanceType) {
    return HitCounts(performanceType) ? "featureperformanceday" : "userperformanceday";
}

// The count and the table of the per-page and total readers.
std::string CountFrom(long performanceType) {
    return HitCounts(performanceType) ? "SUM(ph.hitcount) as count FROM featureperformanceday ph "
                                      : "COUNT(DISTINCT ph.userid) AS count FROM userperformanceday ph ";
}

} // namespace

// Narrows a query to the last node of the route when sectionDefault is set: "0,5,12," gives "AND
// ph.navigationid = 12 ". The route goes through CheckedRoute first, even when the result is
// empty, so the readers should go on calling this before they build their query.
std::string Performance::GetNavigationIdFilter(std::string_view pageRoute, bool sectionDefault) const {
    const std::string route = CheckedRoute(pageRoute);
    // The root route "0," is not narrowed, whatever sectionDefault says.
    if (!sectionDefault || route == "0,") {
        return {};
    }
    const std::string withoutLast = route.substr(0, route.size() - 1);
    // With only one item rfind finds no comma, and npos plus 1 is 0, so the whole text is taken as
    // the node.
    const std::string node = withoutLast.substr(withoutLast.rfind(',') + 1);
    // Turning the item into a number means it needs neither quotes nor escaping in the SQL.
    return "AND ph.navigationid = " + std::to_string(Common::ToLong(platform::Variant(node), 0)) + " ";
}

namespace {

// "WHERE ph.pageroute = ... AND ph.hitday BETWEEN ... " and the node restriction.
std::string PeriodCondition(platform::Date from, platform::Date to, const std::string& route,
                            const std::string& nodeFilter) {
    // The route must match exactly, so pages below it do not count unless their rows carry the
    // same pageroute. BETWEEN takes in both the first and the last day.
    return "WHERE ph.pageroute = '" + Escaped(route) + "' " + "AND ph.hitday BETWEEN " + Quoted(from) + " AND " +
           Quoted(to) + " " + nodeFilter;
}

std::string LinkRestriction(std::string_view linkQueryString, std::string_view column = "ph.linkquerystring") {
    // An empty query string means no restriction, so rows of every link are counted, not just rows
    // without one.
    return linkQueryString.empty() ? std::string()
                                   : "AND " + std::string(column) + " = '" + Escaped(linkQueryString) + "' ";
}

} // namespace

std::shared_ptr<platform::Recordset>
Performance::GetFeaturePerformanceRs2(platform::Date from, platform::Date to, std::string_view pageRoute,
                                      long performanceType, std::string_view linkQueryString, bool sectionDefault) {
    const std::string filter = GetNavigationIdFilter(pageRoute, sectionDefault);
    const std::string route(pageRoute);
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    // The left joins keep the counts of pages that are gone: without a navigation or feature row
    // the name and section come from removedfeature, and featureid is 0. A link text, where there
    // is one, goes before both names as the title.
    return db->RunQuery(
        "SELECT CASE WHEN ph.linktext <> '' THEN ph.linktext ELSE COALESCE(rf.featurename, f.featurename, '') END AS "
        "title, COALESCE(f.featureid, 0) AS featureid, COALESCE(f.section, rf.section, 0) AS section, "
        "n.parentid, ph.navigationid, ph.linkquerystring, " +
        CountFrom(performanceType) +
        "LEFT JOIN navigation n ON ph.navigationid = n.navigationid "
        "LEFT JOIN feature f ON n.featureid = f.featureid "
        "LEFT JOIN removedfeature rf ON ph.navigationid = rf.navigationid " +
        PeriodCondition(from, to, route, filter) + LinkRestriction(linkQueryString) +
        "GROUP BY ph.navigationid, f.featureid, rf.featureid, ph.linkquerystring ORDER BY title;");
}

std::shared_ptr<platform::Recordset> Performance::GetDayPerformanceRs2(platform::Date from, platform::Date to,
                                                                       std::string_view pageRoute, long performanceType,
                                                                       std::string_view linkQueryString,
                                                                       bool sectionDefault) {
    const std::string filter = GetNavigationIdFilter(pageRoute, sectionDefault);
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    // Only days that have rows come back, so a caller that draws a full period has to fill in the
    // missing days itself.
    return db->RunQuery("SELECT " + CountExpression(performanceType) + " AS count, ph.hitday FROM " +
                        AggregateTable(performanceType) + " ph " +
                        PeriodCondition(from, to, std::string(pageRoute), filter) + LinkRestriction(linkQueryString) +
                        "GROUP BY ph.hitday ORDER BY ph.hitday;");
}

std::shared_ptr<platform::Recordset>
Performance::GetTotalPerformanceRs2(platform::Date from, platform::Date to, std::string_view pageRoute,
                                    long performanceType, std::string_view linkQueryString, bool sectionDefault) {
    const std::string filter = GetNavigationIdFilter(pageRoute, sectionDefault);
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    // Without GROUP BY there is one row even when nothing matches. SUM then gives NULL for page
    // hits, while COUNT gives 0 for visitors.
    return db->RunQuery("SELECT " + CountFrom(performanceType) +
                        PeriodCondition(from, to, std::string(pageRoute), filter) +
                        LinkRestriction(linkQueryString, "linkquerystring") + ";");
}

std::string Performance::GetLinkTextByQueryString2(platform::Date from, platform::Date to, std::string_view pageRoute,
                                                   long performanceType, std::string_view linkQueryString,
                                                   bool sectionDefault) {
    const std::string filter = GetNavigationIdFilter(pageRoute, sectionDefault);
    auto db = Db();
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return {};
    }
    // A link's text may change over time; the newest day in the period that has a text decides.
    // Here an empty query string is compared like any other, unlike in LinkRestriction.
    return databases->GetStringFromQuery(
        "SELECT linktext FROM " + AggregateTable(performanceType) + " ph WHERE ph.pageroute = '" + Escaped(pageRoute) +
            "' AND linktext <> '' AND ph.hitday BETWEEN " + Quoted(from) + " AND " + Quoted(to) + " " + filter +
            "AND ph.linkquerystring = '" + Escaped(linkQueryString) + "' ORDER BY ph.hitday DESC LIMIT 1;",
        "linktext", db.get());
}

// Gives averages per day, not sums, over the sites whose ancestors include this site. Both outputs
// keep the caller's values when there is no connection or no matching period, so the caller must
// set them beforehand.
void Performance::GetSiteUsageTotals(long siteId, double& megabytes, long& pageHits) {
    auto db = Db();
    if (!db) {
        return;
    }
    const platform::Date now = platform::Now();
    const platform::Date since = platform::DateAdd("d", -7, now);
    // Only periods that lie wholly between a week ago and now are summed; one that finishes later
    // than now is left out.
    auto rs =
        db->RunQuery("SELECT SUM(ss.pagehits) AS pagehits, SUM(ss.megabytes) AS megabytes, s.creationdate "
                     "FROM wq_wendquill.site s INNER JOIN wq_wendquill.site sdesc "
                     "ON sdesc.ancestors LIKE CONCAT('%,', s.siteid, ',%') "
                     "INNER JOIN wq_wendquill.sitestats ss ON sdesc.siteid = ss.siteid "
                     "AND ss.periodstart >= " +
                     Quoted(since) + " AND ss.periodstart > s.creationdate AND ss.periodfinish <= " + Quoted(now) +
                     " WHERE s.siteid = " + std::to_string(siteId) + " GROUP BY s.creationdate;");
    if (!rs || rs->State() != platform::adStateOpen || rs->Eof()) {
        return;
    }
    auto& fields = rs->Fields();
    std::int64_t days = platform::DateDiff("d", platform::CDate(fields["creationdate"].Value()), now);
    // A young site is averaged over its own age: created three days ago, 100 hits are divided by
    // 3, not 7. A site created today gives 0 days, which is raised to 1 so that the divisions
    // below work.
    if (days >= 8) {
        days = 7;
    } else if (days < 1) {
        days = 1;
    }
    const double hits = platform::CDbl(fields["pagehits"].Value());
    megabytes = platform::CDbl(fields["megabytes"].Value()) / static_cast<double>(days);
    pageHits = static_cast<long>(Common::RoundUp(hits / static_cast<double>(days)));
}

} // namespace wq
