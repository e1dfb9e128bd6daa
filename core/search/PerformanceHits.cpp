// Page-hit recording and the monthly page-hit tables.

#include "core/search/Performance.h"

#include "core/common/Utilities.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/ISiteFeature.h"
#include "core/users/User.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Strings.h"

#include <charconv>
#include <vector>

namespace wq {

namespace {

// The declaration of a page-hit table, before and after its full name.
constexpr std::string_view kTableHead = "CREATE TABLE IF NOT EXISTS ";
// The defaults fill in what the roll-up rows leave out: InsertPageHit gives them no integer_value,
// referer, linktext or linkquerystring, and their memo_value, which has no default, becomes NULL.
// An eventid of 0 marks the row of a hit itself; a roll-up row holds the pagehitid of its hit
// there, so eventid_idx finds the rows that belong to one hit.
constexpr std::string_view kTableBody = " ("
                                        "pagehitid BIGINT NOT NULL AUTO_INCREMENT,"
                                        "featureid INT NOT NULL DEFAULT 0,"
                                        "parentid INT NOT NULL DEFAULT 0,"
                                        "navigationid INT NOT NULL DEFAULT 0,"
                                        "childid INT NOT NULL DEFAULT 0,"
                                        "userid BIGINT NOT NULL DEFAULT 0,"
                                        "ipaddress VARCHAR(20) NOT NULL DEFAULT '',"
                                        "hittime DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00',"
                                        "integer_value INT NOT NULL DEFAULT 0,"
                                        "memo_value LONGTEXT,"
                                        "referer VARCHAR(255) NOT NULL DEFAULT '',"
                                        "languageid INT NOT NULL DEFAULT 0,"
                                        "accesstype INT NOT NULL DEFAULT 0,"
                                        "eventid BIGINT NOT NULL DEFAULT 0,"
                                        "ancestors VARCHAR(255) NOT NULL DEFAULT '',"
                                        "linktext VARCHAR(50) NOT NULL DEFAULT '',"
                                        "linkquerystring VARCHAR(255) NOT NULL DEFAULT '',"
                                        "servername VARCHAR(100) NOT NULL DEFAULT '',"
                                        "PRIMARY KEY  (pagehitid),"
                                        "INDEX hittimeidx(hittime), "
                                        "INDEX eventid_idx(eventid)"
                                        ");";

// An item of a navigation route as a whole number, as VB's CLng reads the digits: 0 for anything else.
long RouteNode(const std::string& item) {
    // from_chars leaves the node untouched when the item does not begin with a number or the
    // number does not fit, so this 0 is the answer on failure and the call's result need not be
    // read.
    long node = 0;
    std::from_chars(item.data(), item.data() + item.size(), node);
    return node;
}

// The route with ",<node>," replaced by "," wherever it occurs: the route above the node.
std::string WithoutNode(std::string_view route, long node) {
    // The commas on both sides make the match a whole item: node 1 leaves ",12," alone. The one
    // comma put back keeps the neighbours apart, so "0,5,12," without 5 is "0,12,". A first item
    // with no comma before it is not matched.
    return platform::Replace(route, "," + std::to_string(node) + ",", ",");
}

} // namespace

// Gives the ancestors of the hit's own row, and the text RollUpRows starts from: "0,5,12," for
// node 12 becomes "0,5,".
std::string Performance::HitRowAncestors(std::string_view route, long navigationId) {
    return WithoutNode(route, navigationId);
}

// Climbs the route from the feature's parent to the root. For "0,5,12," and node 12 the rows are
// node 5 with parent 0, child 12 and ancestors "0,", then node 0 with parent 0, child 5 and
// ancestors "0,".
std::vector<Performance::RollUpRow> Performance::RollUpRows(std::string_view route, long navigationId) {
    std::vector<RollUpRow> rows;
    const std::vector<std::string> items = platform::Split(route, ",");
    // The closing comma of a route leaves an empty last item: "0,5," splits into three items and
    // gives one row, while "0," splits into two and has no node above it. The test also keeps the
    // unsigned size minus 2 below from wrapping.
    if (items.size() < 3) {
        return rows;
    }
    std::string ancestors = HitRowAncestors(route, navigationId);
    // The index is unsigned, so it is lowered inside the condition and the loop ends after item 0
    // without a negative value. The first pass is at size minus 3, the feature's parent, so
    // items[i + 1] goes no further than the feature's own item.
    for (std::size_t i = items.size() - 2; i-- > 0;) {
        RollUpRow row;
        row.navigationId = RouteNode(items[i]);
        row.parentId = i == 0 ? 0 : RouteNode(items[i - 1]);
        row.childId = RouteNode(items[i + 1]);
        // Works on the text left by the pass before, so the ancestors shrink as the walk climbs. A
        // leading "0," has no comma before it and stays.
        ancestors = WithoutNode(ancestors, row.navigationId);
        row.ancestors = ancestors;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The name goes in as it stands, so it has to carry its database already. IF NOT EXISTS lets two
// visits declare the same month's table without the later one failing.
std::string Performance::PageHitTableDeclaration(std::string_view fullTableName) {
    return std::string(kTableHead) + std::string(fullTableName) + std::string(kTableBody);
}

// A hit in March 2024 belongs in pagehit_2024_03. The padding makes the order of the names the
// order of the months, which GetPageHitTablesRs relies on when it sorts.
std::string Performance::PageHitTableOf(platform::Date date) {
    const Utilities utilities;
    return "pagehit_" + utilities.ZeroPad(static_cast<std::int16_t>(platform::Year(date)), 4) + "_" +
           utilities.ZeroPad(static_cast<std::int16_t>(platform::Month(date)), 2);
}

void Performance::LogPageHit(std::shared_ptr<ISiteFeature> feature, std::shared_ptr<User> user,
                             std::string_view serverName, std::string_view ipAddress, std::string_view referer,
                             long integerValue, std::string_view memoValue, std::string_view linkText,
                             std::string_view linkQueryString, long languageId, long accessType) {
    // A visitor without a user is recorded under user id 0.
    const long userId = user ? user->UserId() : 0;
    InsertPageHit(feature, userId, serverName, ipAddress, referer, integerValue, memoValue, linkText, linkQueryString,
                  languageId, accessType);
}

// Writes the hit's own row first and then the roll-up rows, which need its id. Returns that id, or
// 0 when the hit could not be recorded.
std::int64_t Performance::InsertPageHit(const std::shared_ptr<ISiteFeature>& feature, long userId,
                                        std::string_view serverName, std::string_view ipAddress,
                                        std::string_view referer, long integerValue, std::string_view memoValue,
                                        std::string_view linkText, std::string_view linkQueryString, long languageId,
                                        long accessType) {
    if (!feature || Stopped()) {
        return 0;
    }
    const long siteId = feature->SiteId();
    if (siteId < 1) {
        return 0; // no site database to record in
    }
    auto db = Db();
    auto databases = Utility()->DataBases();
    if (!db || !databases) {
        return 0;
    }
    // Read once, so that the month in the table name agrees with hittime even when a month ends
    // during the call, and the roll-up rows carry the same time as their hit.
    const platform::Date hitTime = platform::Now();
    const std::string table = "wq_" + std::to_string(siteId) + "." + GetPageHitTableName(hitTime);
    const std::string route = feature->Ancestors();
    const long featureId = feature->FeatureId();
    const std::string hitAncestors = HitRowAncestors(route, feature->NavigationId());

    auto hit = databases->GetInsertUpdateQueryBuilder();
    hit->TableName(table);
    hit->AddStringUpdateParam("servername", serverName);
    hit->AddLongUpdateParam("featureid", featureId);
    hit->AddLongUpdateParam("navigationid", feature->NavigationId());
    hit->AddLongUpdateParam("parentid", feature->ParentId());
    // The hit's own row is the end of the path and has no child; a roll-up row names the next node
    // down towards the feature.
    hit->AddLongUpdateParam("childid", 0);
    hit->AddLongUpdateParam("userid", userId);
    hit->AddStringUpdateParam("ipaddress", ipAddress);
    hit->AddStringUpdateParam("ancestors", hitAncestors);
    hit->AddLongUpdateParam("integer_value", integerValue);
    hit->AddStringUpdateParam("memo_value", memoValue);
    hit->AddStringUpdateParam("linktext", linkText);
    hit->AddStringUpdateParam("linkquerystring", linkQueryString);
    // An empty referer is left out and the column default stands; a long one is cut to
    // kRefererLength.
    if (!referer.empty()) {
        hit->AddStringUpdateParam("referer", platform::Left(referer, kRefererLength));
    }
    hit->AddLongUpdateParam("languageid", languageId);
    hit->AddLongUpdateParam("accesstype", accessType);
    hit->AddDateUpdateParam("hittime", hitTime);
    hit->AddLongUpdateParam("eventid", 0);
    // The month's table is made by its first hit: the insert fails quietly for want of it.
    hit->ShutDownOnError(false);
    hit->ExecuteInsertQuery(*db);
    // Any failed insert leads here, not just one for want of the table. A table that exists is
    // left as it is, and the second insert then shows whether the hit can be stored.
    if (hit->ErrorOccurred()) {
        CreatePageHitTable(table);
        if (Stopped()) {
            return 0;
        }
        // The table has been asked for by now, so another failure is no longer expected and may
        // shut down. The builder runs again with the parameters it was given above.
        hit->ShutDownOnError(true);
        hit->ExecuteInsertQuery(*db);
        if (hit->ErrorOccurred() || Stopped()) {
            return 0;
        }
    }
    hit->ShutDown();
    // The id this insert got back: the roll-up rows name their own hit, whatever other visits insert.
    const std::int64_t pageHitId = db->LastGeneratedId();

    // One roll-up row for each node above the feature, from its parent up to the root, in one insert.
    const std::vector<RollUpRow> rows = RollUpRows(route, feature->NavigationId());
    if (rows.empty()) {
        return pageHitId;
    }
    auto rollUp = databases->GetInsertUpdateQueryBuilder();
    rollUp->TableName(table);
    for (const RollUpRow& row : rows) {
        // The rows are walked by reference, so comparing addresses finds the first one, which
        // needs no new row started before it.
        if (&row != &rows.front()) {
            rollUp->NextInsertRow();
        }
        rollUp->AddStringUpdateParam("servername", serverName);
        // This stays the feature that was hit; only navigationid, parentid, childid and ancestors
        // change from node to node.
        rollUp->AddLongUpdateParam("featureid", featureId);
        rollUp->AddLongUpdateParam("navigationid", row.navigationId);
        rollUp->AddLongUpdateParam("parentid", row.parentId);
        rollUp->AddLongUpdateParam("childid", row.childId);
        rollUp->AddLongUpdateParam("userid", userId);
        rollUp->AddStringUpdateParam("ipaddress", ipAddress);
        rollUp->AddLongUpdateParam("languageid", languageId);
        rollUp->AddLongUpdateParam("accesstype", accessType);
        rollUp->AddDateUpdateParam("hittime", hitTime);
        rollUp->AddLongUpdateParam("eventid", static_cast<long>(pageHitId)); // keeps all 64 bits
        rollUp->AddStringUpdateParam("ancestors", row.ancestors);
    }
    rollUp->ExecuteInsertQuery(*db);
    rollUp->ShutDown();
    return pageHitId;
}

// Reports no outcome: InsertPageHit learns it from Stopped and from its second insert.
void Performance::CreatePageHitTable(std::string_view fullTableName) {
    if (auto db = Db()) {
        db->ExecuteQuery(PageHitTableDeclaration(fullTableName));
    }
}

std::string Performance::GetPageHitTableName(platform::Date date) const {
    return PageHitTableOf(date);
}

std::shared_ptr<platform::Recordset> Performance::GetPageHitTablesRs(long siteId) {
    auto db = Db();
    auto rs = db ? db->RunQuery("SHOW TABLES FROM wq_" + std::to_string(siteId) + " LIKE 'pagehit%';") : nullptr;
    // The server does not promise an order; its readers walk the names oldest month first.
    if (rs && rs->State() == platform::adStateOpen && rs->Fields().Count() > 0) {
        // SHOW TABLES names its column after the database and the pattern, so the name is taken
        // from the first field; the brackets are for the spaces and parentheses in it.
        rs->Sort("[" + rs->Fields()[std::size_t{0}].Name() + "]");
    }
    return rs;
}

} // namespace wq
