// Performance blocks and day aggregates: which days of a route and kind of count are aggregated, and the
// aggregating itself, a day a call.

#include "core/search/Performance.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/crypto/Digest.h"

#include <optional>

namespace wq {

namespace {

// Lets the same day query run over a month's table or over "pagehit".
constexpr std::string_view kTablePlaceholder = "#PageHitTableName#";

// Cuts off the time of day, so that block bounds and loop days compare as whole days.
platform::Date DayOf(platform::Date date) {
    return platform::DateSerial(platform::Year(date), platform::Month(date), platform::Day(date));
}

platform::Date NextDay(platform::Date day) {
    return platform::DateAdd("d", 1, day);
}

// A date as the quoted SQL text of the statements.
std::string Quoted(platform::Date date) {
    return "'" + Common::SqlDateTime(platform::Variant(date)) + "'";
}

std::string Escaped(std::string_view text) {
    return Common::SqlEscape(platform::Variant(text));
}

// A block found by a look-up: its id and last day.
struct Block {
    long id = 0;
    platform::Date dateTo;
};

// The first row of a block look-up; nothing when there is none. `failed` tells a failed statement.
std::optional<Block> FirstBlock(DB& db, const std::string& query, bool& failed) {
    auto rs = db.RunQuery(query);
    // Kept apart from "no block": a caller that took a failed look-up for an empty one would go on
    // to create a block for days that may be covered already.
    failed = rs == nullptr;
    if (!rs || rs->State() != platform::adStateOpen || rs->Eof()) {
        return std::nullopt;
    }
    return Block{Common::ToLong(rs->Fields()["blockid"].Value(), 0), platform::CDate(rs->Fields()["dateto"].Value())};
}

// The node clause of a route other than "0,": its own direct hits, under its parent route.
std::string NodeClause(const std::string& route) {
    if (route == "0,") {
        return {};
    }
    // Route "0,12,5," is cut to "0,12,5" and split at its last comma into node 5 and parent route
    // "0,12,". The parent route is not escaped here, which relies on CheckedRoute having admitted
    // only digits and commas.
    const std::string withoutLast = route.substr(0, route.size() - 1);
    const std::size_t comma = withoutLast.rfind(',');
    const std::string node = withoutLast.substr(comma + 1);
    const std::string parentRoute = withoutLast.substr(0, comma + 1);
    return "OR (ancestors = '" + parentRoute + "' AND navigationid = " + std::to_string(Common::ToLong(node, 0)) +
           " AND eventid = 0) ";
}

// The day query of the kind, the table still a placeholder.
std::string DayQuery(platform::Date day, const std::string& route, bool hitCounts) {
    // The range is half open: a hit at midnight belongs to the day it starts, and none falls
    // between two days or into both. The first condition takes rows directly under the route, the
    // node clause adds the route's own node.
    const std::string where = "FROM " + std::string(kTablePlaceholder) + " WHERE hittime >= " + Quoted(day) + " " +
                              "AND hittime < " + Quoted(NextDay(day)) + " " + "AND ((ancestors = '" + Escaped(route) +
                              "' AND navigationid > 0) " + NodeClause(route) + ")";
    if (hitCounts) {
        // The day and route are selected as constants so that the columns line up with the insert
        // list in PrepareData. The aliases are what AddDayAggregates reads.
        return "SELECT " + Quoted(day) + " AS hitday, " + "'" + Escaped(route) + "' AS pageroute, " +
               "navigationid, linktext, linkquerystring, COUNT(pagehitid) AS hitcount " + where +
               " GROUP BY navigationid, linktext, linkquerystring;";
    }
    // DISTINCT leaves one row for a user, node and link, however many hits the user made that day.
    return "SELECT DISTINCT " + Quoted(day) + " AS hitday, " + "'" + Escaped(route) + "' AS pageroute, " +
           "navigationid, userid, linktext, linkquerystring " + where + ";";
}

} // namespace

void Performance::PurgeData() {
    auto db = Db();
    if (!db) {
        return;
    }
    for (const char* statement :
         {"DELETE FROM featureperformanceday;", "DELETE FROM userperformanceday;", "DELETE FROM performanceblock;"}) {
        db->ExecuteQuery(statement);
        // A failed statement ends the visit, so the remaining deletes are skipped.
        if (Stopped()) {
            return;
        }
    }
}

bool Performance::DataReady(platform::Date from, platform::Date to, std::string_view pageRoute, long performanceType) {
    const std::string route = CheckedRoute(pageRoute);
    auto db = Db();
    if (!db) {
        return false;
    }
    // One block has to span the whole range; two adjoining blocks do not count. PrepareData
    // therefore merges neighbours as it closes gaps. Unlike there, the dates are not cut to whole
    // days here.
    auto rs = db->RunQuery("SELECT blockid FROM performanceblock WHERE datefrom <= " + Quoted(from) +
                           " AND dateto >= " + Quoted(to) + " AND pageroute = '" + Escaped(route) +
                           "' AND type = " + std::to_string(performanceType) + " AND locked = 0;");
    return rs && rs->State() == platform::adStateOpen && !rs->Eof();
}

// Extends coverage from the first day onwards, one day a call, so callers repeat it until it gives
// true. Example: for 1 to 5 March with blocks 1-2 and 4-5, the day is 3 March; the first block is
// widened to 1-5, the second deleted, and the result is false because day 3 is not the last. The
// next call finds the range covered and gives true.
bool Performance::PrepareData(platform::Date from, platform::Date to, std::string_view pageRoute,
                              long performanceType) {
    const std::string route = CheckedRoute(pageRoute);
    auto db = Db();
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return false;
    }
    const std::string kind = std::to_string(performanceType);
    const bool hitCounts = performanceType == PageHitPerformanceType;
    const platform::Date first = DayOf(from);
    platform::Date last = DayOf(to);
    const platform::Date today = platform::Today();
    if (last >= today) {
        last = platform::DateAdd("d", -1, today); // the current day is never aggregated
    }

    // One visit at a time works on a route and kind: no day is aggregated twice and no block is merged away under
    // another visit. Held until the end of the call, after the transaction's end.
    const DbNamedLock lock(db,
                           "wq_perf_" + std::to_string(Utility()->ContextSiteId()) + "_" +
                               platform::Digest::Md5Hex(route + "|" + kind),
                           0);
    // Another visit is at work on this route and kind; the caller can try again later.
    if (!lock.Held()) {
        return false;
    }
    // Ends both look-ups, so blocks of other routes or kinds are never joined.
    const std::string ofRoute = "AND pageroute = '" + Escaped(route) + "' AND type = " + kind + ";";
    bool failed = false;
    // The block that already covers the first day, if there is one.
    const auto a = FirstBlock(*db,
                              "SELECT blockid, dateto FROM performanceblock WHERE datefrom <= " + Quoted(first) +
                                  " AND dateto >= " + Quoted(first) + " " + ofRoute,
                              failed);
    if (failed) {
        return false;
    }
    // The first day not covered: the one after that block, or the start of the range.
    const platform::Date day = a ? NextDay(DayOf(a->dateTo)) : first;
    // Also reached when the range starts today or later, since the last day was moved back to
    // yesterday; nothing is aggregated then.
    if (day > last) {
        return true;
    }
    // A block that starts right after the day would adjoin once the day is done, so it is merged
    // in the same step.
    const auto b = FirstBlock(
        *db, "SELECT blockid, dateto FROM performanceblock WHERE datefrom = " + Quoted(NextDay(day)) + " " + ofRoute,
        failed);
    if (failed) {
        return false;
    }
    const platform::Date newEnd = b ? DayOf(b->dateTo) : day;

    // The block's widening, the day's rows and the unlocking stand or fall together.
    DbTransaction transaction(db, Utility());
    // The id of the block that ends up covering the day, whichever branch runs; the unlocking at
    // the end needs it.
    long block = 0;
    if (a) {
        // Fewer than one row means the statement failed or the block is locked. Returning here
        // leaves the transaction uncommitted.
        if (db->ExecuteQuery("UPDATE performanceblock SET locked = -1, dateto = " + Quoted(newEnd) +
                             " WHERE blockid = " + std::to_string(a->id) + " AND locked = 0;") < 1) {
            return false;
        }
        // The widened block now spans the following one, which must go or its days would be
        // covered twice.
        if (b && db->ExecuteQuery("DELETE FROM performanceblock WHERE blockid = " + std::to_string(b->id) + ";") < 0) {
            return false;
        }
        block = a->id;
    } else if (b) {
        // No block before the day: the following one is stretched back by a day instead.
        if (db->ExecuteQuery("UPDATE performanceblock SET locked = -1, datefrom = " + Quoted(day) +
                             " WHERE blockid = " + std::to_string(b->id) + " AND locked = 0;") < 1) {
            return false;
        }
        block = b->id;
    } else {
        // No neighbour on either side: a new block covers just this day and starts out locked, so
        // DataReady does not accept it yet.
        if (db->ExecuteQuery("INSERT INTO performanceblock(datefrom, dateto, pageroute, type, locked) VALUES(" +
                             Quoted(day) + ", " + Quoted(day) + ", '" + Escaped(route) + "'," + kind + ",  -1);") < 0) {
            return false;
        }
        // Read right after the insert, before another statement can change the last generated id.
        block = static_cast<long>(db->LastGeneratedId());
    }

    // The day's table; the single table of earlier versions stands in for the months before the first month table.
    const std::string table = GetPageHitTableName(day);
    const bool tableExists = databases->TableExists("", table, db.get());
    // A missing table and a failed check both look like false. Without this test a failure would
    // mark the day as done with no rows.
    if (Stopped()) {
        return false;
    }
    // For a day in January the month argument is 0, which has to give December of the year before.
    const platform::Date monthBefore = platform::DateSerial(platform::Year(day), platform::Month(day) - 1, 1);
    bool useOld = false;
    // The old table is consulted only when the month before has no table of its own, which makes
    // this the first month table or an earlier month.
    if (!databases->TableExists("", GetPageHitTableName(monthBefore), db.get()) && !Stopped()) {
        useOld = databases->TableExists("", "pagehit", db.get());
    }
    if (Stopped()) {
        return false;
    }
    const std::string query = DayQuery(day, route, hitCounts);
    // The column order must match the select list of DayQuery for the same kind.
    const std::string into = hitCounts ? "INSERT INTO featureperformanceday(hitday, pageroute, navigationid, linktext, "
                                         "linkquerystring, hitcount) "
                                       : "INSERT INTO userperformanceday(hitday, pageroute, navigationid, userid, "
                                         "linktext, linkquerystring) ";
    // With neither table there is nothing to copy, yet the day still counts as aggregated and its
    // block is unlocked below.
    if (tableExists || useOld) {
        if (db->ExecuteQuery(into + platform::Replace(query, kTablePlaceholder, tableExists ? table : "pagehit")) < 0) {
            return false;
        }
        // In the changeover month both tables can hold hits of the day. The month's rows are in
        // already, so the old ones are merged key by key instead of by a plain insert, which would
        // give a key two rows.
        if (tableExists && useOld) {
            AddDayAggregates(query, hitCounts);
            if (Stopped()) {
                return false;
            }
        }
    }
    // Unlocking comes last and in the same transaction, so a block becomes ready only together
    // with its rows.
    if (db->ExecuteQuery("UPDATE performanceblock SET locked = 0 WHERE blockid = " + std::to_string(block) + ";") < 0 ||
        !transaction.Commit()) {
        return false;
    }
    // A merge can complete the range and still give false here; the next call then reports it
    // complete.
    return day == last;
}

// Merges row by row: an update is tried first, and only a key it does not match is inserted.
// PrepareData calls it inside its transaction, after the month table's rows are in.
void Performance::AddDayAggregates(std::string_view dayQuery, bool hitCounts) {
    auto db = Db();
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return;
    }
    auto rs = db->RunQuery(platform::Replace(dayQuery, kTablePlaceholder, "pagehit"));
    if (!rs || rs->State() != platform::adStateOpen) {
        return;
    }
    const std::string table = hitCounts ? "featureperformanceday" : "userperformanceday";
    for (; !rs->Eof(); rs->MoveNext()) {
        auto& fields = rs->Fields();
        const platform::Variant hitDay = fields["hitday"].Value();
        const std::string pageRoute = Common::GetFieldStr(fields["pageroute"]);
        const long navigationId = Common::ToLong(fields["navigationid"].Value(), 0);
        const std::string linkText = Common::GetFieldStr(fields["linktext"]);
        const std::string linkQueryString = Common::GetFieldStr(fields["linkquerystring"]);
        // The one column that differs by kind: a number of hits to add, or the user who is part of
        // the key.
        const long value = Common::ToLong(fields[hitCounts ? "hitcount" : "userid"].Value(), 0);

        auto update = databases->GetInsertUpdateQueryBuilder();
        update->TableName(table);
        std::string where;
        if (hitCounts) {
            // The prefix makes the update add to the stored value: a row with 7 hits that meets 3
            // more becomes 10.
            update->AddLongUpdateParam("hitcount", value, "hitcount + ");
        } else {
            // Sets the user id to the value the condition already demands, so the row does not
            // change; the statement serves to find out whether the key exists.
            update->AddLongUpdateParam("userid", value);
            where = "userid = " + std::to_string(value) + " AND ";
        }
        where += "hitday = '" + Common::SqlDateTime(hitDay) + "' AND pageroute = '" + Escaped(pageRoute) +
                 "' AND navigationid = " + std::to_string(navigationId) + " AND linktext = '" + Escaped(linkText) +
                 "' AND linkquerystring = '" + Escaped(linkQueryString) + "' ";
        update->WhereClause(where);
        // The connection counts matched rows, so a user's key that is there already is found too.
        const long matched = update->ExecuteUpdateQuery(*db);
        update->ShutDown();
        // Tested before the count is used, so that a failed update is not taken for a missing key
        // and followed by an insert.
        if (Stopped()) {
            return;
        }
        if (matched > 0) {
            continue;
        }
        // No row has this key yet, so it is inserted with the same values the condition above
        // compared.
        auto insert = databases->GetInsertUpdateQueryBuilder();
        insert->TableName(table);
        insert->AddDateUpdateParam("hitday", platform::CDate(hitDay));
        insert->AddStringUpdateParam("pageroute", pageRoute);
        insert->AddLongUpdateParam("navigationid", navigationId);
        insert->AddStringUpdateParam("linktext", linkText);
        insert->AddStringUpdateParam("linkquerystring", linkQueryString);
        insert->AddLongUpdateParam(hitCounts ? "hitcount" : "userid", value);
        insert->ExecuteInsertQuery(*db);
        insert->ShutDown();
        if (Stopped()) {
            return;
        }
    }
}

} // namespace wq
